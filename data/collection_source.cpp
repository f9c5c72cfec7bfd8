/*
 * Answers questions about single sites from one site index, which the first call of Index() builds
 * from the file and later calls reuse; Identity and LoadSite both go through it.
 */
#include "data/collection_source.h"

#include <utility>

#include "data/number_text.h"
#include "data/site_loader.h"
#include "data/site_scan.h"

namespace tensavg {

namespace {

SiteIdentity IdentityOf(const SiteIndex& index, int k) {
  SiteIdentity id;
  // A file without SIT records is one site, site 1, without a number.
  id.position = index.SiteCount() == 0 ? 1 : k;
  // Outside 1..SiteCount the number and its text keep their defaults.
  if (k >= 1 && k <= index.SiteCount()) {
    id.number = index.Entry(k).SiteNumber;
    id.numberText = NumberText(id.number);
  }
  return id;
}

}  // namespace

CollectionSource::CollectionSource(std::string fileName, PassPieces pieces, NumberCheck numbers,
                                   TextEncoding names)
    : fileName_(std::move(fileName)), pieces_(pieces), numbers_(numbers), names_(names) {}

const SiteIndex& CollectionSource::Index() const {
  // If building throws, index_ stays empty and the next call reads the file again.
  if (!index_) index_ = BuildSiteIndex(fileName_, numbers_ == NumberCheck::WholeFile, names_);
  return *index_;
}

SiteIdentity CollectionSource::Identity(int k) const {
  return IdentityOf(Index(), k);
}

SampleTable CollectionSource::LoadSite(int k) const {
  return tensavg::LoadSite(fileName_, Index(), k, names_);
}

}  // namespace tensavg
