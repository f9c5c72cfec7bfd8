// Where the sites of a collection come from. The screen, the site band and
// the report see a collection only through this interface, so a reader of
// another file format slots in beside the collection file's reader without
// changing how any of them computes.
#pragma once

#include <functional>
#include <string>

#include "data/sample_table.h"

namespace tensavg {

struct SiteIdentity {
  int position = 0;        // 1-based position in the file; 0 while not known
  float number = 0;        // the site's number as its record gives it
  std::string numberText;  // the number as text; empty for a file without site records
  std::string name;        // for formats whose sites have names; empty otherwise
};

// A site's output text, split where its position goes: a streaming pass
// learns a site's position only once the sites before it are counted.
struct SiteText {
  std::string before, after;
};

class SiteSource {
 public:
  virtual ~SiteSource() = default;

  virtual const std::string& FileName() const = 0;
  virtual const std::string& CollectionName() const = 0;
  // Sites that have a record of their own. 0: the file holds no site records
  // and is read as one unnumbered site, site 1.
  virtual int SiteCount() const = 0;
  // Site k for k in 1..SiteCount. Without site records, the one unnumbered
  // site (position 1, no number text) whatever k.
  virtual SiteIdentity Identity(int k) const = 0;
  // The samples of site k, every one selected. A site reads the same whichever
  // sites were loaded before it. Throws FileError when the file cannot be read.
  virtual SampleTable LoadSite(int k) const = 0;

  // Every site in file order, each loaded exactly as LoadSite loads it: a file
  // without site records gives its one unnumbered site. `summarise` may run on
  // several threads at once, for different sites, and sees the identity
  // without its position; `take` runs on the calling thread, in file order,
  // with the site's position. Throws FileError when the file cannot be read.
  //
  // By default each site is loaded in turn by LoadSite and summarised on the
  // calling thread, which is all a reader of small files needs; a reader that
  // can read every site in one pass over the file overrides it.
  // What the reader learnt of the file's records, for a reader that takes a
  // census; none otherwise.
  virtual const RecordCensus* Census() const { return nullptr; }

  using Summarise = std::function<SiteText(const SiteIdentity&, const SampleTable&)>;
  using Take = std::function<void(int position, const SiteText&)>;
  virtual void ForEachSite(const Summarise& summarise, const Take& take) const;

  // ForEachSite taking the census of the file's records, every number
  // checked, in the same pass, for a reader whose census otherwise costs a
  // pass of its own; `census` is what Census() would give. `goOn` is shown
  // the census before a file without site records gives its one site; false
  // ends the pass there, that site not taken. False, nothing read, for a
  // reader without such a pass.
  using GoOn = std::function<bool(const RecordCensus&)>;
  virtual bool ForEachSiteTakingCensus(const Summarise& /*summarise*/, const Take& /*take*/,
                                       const GoOn& /*goOn*/, RecordCensus& /*census*/) const {
    return false;
  }
};

}  // namespace tensavg
