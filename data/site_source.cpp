#include "data/site_source.h"

#include <algorithm>

namespace tensavg {

void SiteSource::ForEachSite(const Summarise& summarise, const Take& take) const {
  // Without site records the file is one site, site 1.
  const int count = std::max(SiteCount(), 1);
  for (int k = 1; k <= count; ++k) {
    SiteIdentity id = Identity(k);
    const int position = id.position;
    id.position = 0;  // as a one-pass reading gives it
    take(position, summarise(id, LoadSite(k)));
  }
}

}  // namespace tensavg
