// A file of the field's formats as a source of sites: its specimens, read and
// grouped once, become samples of the screen and the report.
//
// Each specimen's tensor in the asked system gives a sample: the principal
// values (the scale of the file's tensor times its eigenvalues) and axes in
// double, each stored as the float nearest to it, which is what the
// collection reader gives for the same value written out in full; the
// orientation angles of the collection's AMO record; the specimen's label
// (its name, `#n` on repeats) as the sample's label and name; and the tensor
// itself, scaled so that its eigenvalues are the principal values, in double.
// A specimen the file marks bad (MagIC `b`) is a deselected sample; one whose
// principal values do not fit a float is left out and reported.
//
// Sites are numbered 1, 2, ... in the order of their first specimen; the
// site's name stands both as its name and where a collection's site number
// text goes, so that the report names it.
//
// Read from a file, each piece of it becomes samples on the thread that read
// it, grouped into the parts of sites the piece holds, and the specimens are
// let go; the parts are joined into sites once the file is read. A site may
// span pieces or be interleaved with others (a site pattern or a site column
// can put its specimens anywhere in the file), so no site is known to be
// complete before the end of the file: the source holds every site's
// samples, for the screen as for the report, but never the file's specimens
// or, for ASC, K15 and s files, its bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/site_source.h"
#include "formats/neutral_form.h"
#include "formats/sites.h"
#include "platform/ordered_work.h"
#include "platform/text/text_decoder.h"

namespace tensavg {

class FormatSource final : public SiteSource {
 public:
  // `pattern`, when given, names each specimen's site from its name (see
  // GroupSites). Specimens that cannot be had in `system` are left out.
  FormatSource(std::string fileName, const SpecimenSet& set, CoordSystem system,
               const SitePattern* pattern);
  ~FormatSource() override;

  // Reads the file at `path` (see ReadSpecimenFile) straight into sites:
  // each piece of the file becomes samples on the core that read it, so the
  // file's specimens are never all held at once. `names`, when given,
  // decodes the specimens' names first. Null, with why in `refusal`, for a
  // file that is refused.
  static std::unique_ptr<FormatSource> Read(const std::string& path, InputFormat format,
                                            const std::string& samplesTable, CoordSystem system,
                                            const SitePattern* pattern, const TextDecoder* names,
                                            Problem& refusal);

  const std::string& FileName() const override { return fileName_; }
  const std::string& CollectionName() const override { return collectionName_; }
  int SiteCount() const override { return static_cast<int>(sites_.size()); }
  SiteIdentity Identity(int k) const override;
  SampleTable LoadSite(int k) const override;
  // Summarises the sites, already held, on every core (the threads the file
  // was read on), without copying them.
  void ForEachSite(const Summarise& summarise, const Take& take) const override;

  // What the user should be told about the file, in order: lines that could
  // not be read, warnings, the coordinate notes and the site pattern's misses.
  const std::vector<Problem>& Messages() const { return messages_; }

 private:
  struct Site {
    std::string name;
    SampleTable table;
  };
  class Builder;
  explicit FormatSource(std::string fileName);

  std::string fileName_, collectionName_;
  std::vector<Site> sites_;
  std::vector<Problem> messages_;
  // The threads the file was read on, kept for its summaries; none for a
  // source made from specimens already read.
  std::unique_ptr<WorkerPool> pool_;
};

// The sample of one specimen whose tensor in the wanted system is `tensor`.
Sample SampleOf(const Specimen& specimen, const SymTensor& tensor);

}  // namespace tensavg
