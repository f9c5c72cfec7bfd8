// The collection file as a source of sites: the site index of its first
// pass, each site loaded from where its records begin, and the one-pass
// reading of every site in pieces on every core.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "data/site_index.h"
#include "data/site_source.h"
#include "platform/text/text_decoder.h"

namespace tensavg {

// How the one pass over every site is cut: pieces of `pieceBytes`, read on
// up to `threads` threads. The sites do not depend on either.
struct PassPieces {
  std::int64_t pieceBytes = 256 * 1024;  // a few dozen sites of a few hundred samples
  unsigned threads = 0;                  // 0: every core, up to 16
};

// How far the first pass checks the file: its records and their fields, or
// also every number of every ANI record (a whole-file check, which a site's
// loading otherwise makes for that site only).
enum class NumberCheck { PerSite, WholeFile };

class CollectionSource final : public SiteSource {
 public:
  // Names are decoded to UTF-8 by `names` as they are read.
  explicit CollectionSource(std::string fileName, PassPieces pieces = {},
                            NumberCheck numbers = NumberCheck::PerSite,
                            TextEncoding names = TextEncoding::Detect);

  const std::string& FileName() const override { return fileName_; }
  const std::string& CollectionName() const override { return Index().CollectionName; }
  int SiteCount() const override { return Index().SiteCount(); }
  SiteIdentity Identity(int k) const override;
  SampleTable LoadSite(int k) const override;
  // Reads the file once and does not need the index (see collection_pass.cpp).
  void ForEachSite(const Summarise& summarise, const Take& take) const override;
  // The same pass with the census of the first pass in it; the index is not
  // read.
  bool ForEachSiteTakingCensus(const Summarise& summarise, const Take& take, const GoOn& goOn,
                               RecordCensus& census) const override;

  // The first pass, read when first asked for (not from several threads at
  // once); throws FileError when the file cannot be opened or read.
  const SiteIndex& Index() const;
  const RecordCensus* Census() const override { return &Index().census; }

 private:
  std::string fileName_;
  PassPieces pieces_;
  NumberCheck numbers_;
  TextEncoding names_;
  mutable std::optional<SiteIndex> index_;

  void Pass(const Summarise& summarise, const Take& take, const GoOn* goOn,
            RecordCensus* census) const;
};

}  // namespace tensavg
