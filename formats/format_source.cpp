#include "formats/format_source.h"

#include <cmath>
#include <filesystem>

#include "formats/coordinates.h"
#include "formats/principal.h"
#include "formats/sites.h"
#include "platform/ordered_work.h"

namespace tensavg {

namespace {

// Principal values that stayed finite, with a positive maximum, when stored
// as floats: a mean susceptibility far outside the float range does not.
bool FitsFloat(const Measurement& m) {
  return std::isfinite(m.K1) && std::isfinite(m.K2) && std::isfinite(m.K3) && m.K1 > 0;
}

}  // namespace

Sample SampleOf(const Specimen& specimen, const SymTensor& tensor) {
  const double scale = specimen.PrincipalScale();
  const std::array<PrincipalAxis, 3> axes = PrincipalAxesOf(tensor, scale);
  Sample sample;
  sample.SampleLabel = specimen.Label();
  sample.Name = sample.SampleLabel;
  sample.Selected = specimen.good;
  const std::array<double, 2> angles = CollectionOrientation(specimen);
  sample.Orient1 = static_cast<float>(angles[0]);
  sample.Orient2 = static_cast<float>(angles[1]);
  Measurement& m = sample.ani;
  m = {static_cast<float>(axes[0].D), static_cast<float>(axes[0].I), static_cast<float>(axes[0].K),
       static_cast<float>(axes[1].D), static_cast<float>(axes[1].I), static_cast<float>(axes[1].K),
       static_cast<float>(axes[2].D), static_cast<float>(axes[2].I), static_cast<float>(axes[2].K)};
  sample.tensor = SymTensor{tensor.xx * scale, tensor.yy * scale, tensor.zz * scale,
                            tensor.xy * scale, tensor.yz * scale, tensor.xz * scale};
  return sample;
}

FormatSource::FormatSource(std::string fileName, const SpecimenSet& set, CoordSystem system,
                           const std::regex* pattern)
    : fileName_(std::move(fileName)),
      collectionName_(std::filesystem::path(fileName_).filename().string()) {
  messages_ = set.problems;
  messages_.insert(messages_.end(), set.warnings.begin(), set.warnings.end());
  SystemTensors tensors = TensorsIn(set, system, fileName_);
  messages_.insert(messages_.end(), tensors.notes.begin(), tensors.notes.end());

  // Only the specimens that have a tensor in the system are grouped, so that
  // no site is left without samples by the ones left out.
  SpecimenSet kept;
  std::vector<SymTensor> keptTensors;
  kept.specimens.reserve(set.specimens.size());
  keptTensors.reserve(set.specimens.size());
  for (std::size_t k = 0; k < set.specimens.size(); ++k) {
    if (tensors.choices[k].source == TensorSource::Missing) continue;
    kept.specimens.push_back(set.specimens[k]);
    keptTensors.push_back(tensors.choices[k].tensor);
  }
  const std::vector<SpecimenSite> sites =
      GroupSites(kept, FileSiteName(fileName_), pattern, fileName_, messages_);
  sites_.reserve(sites.size());
  for (const SpecimenSite& site : sites) {
    Site& out = sites_.emplace_back();
    out.name = site.name;
    out.table.samples.reserve(site.specimens.size());
    for (const int k : site.specimens) {
      Sample sample = SampleOf(kept.specimens[k], keptTensors[k]);
      if (!FitsFloat(sample.ani)) {
        messages_.push_back({fileName_, kept.specimens[k].line,
                             "specimen \"" + kept.specimens[k].Label() +
                                 "\": its principal values are beyond the range of the values "
                                 "the program keeps: left out"});
        continue;
      }
      out.table.samples.push_back(std::move(sample));
    }
  }
}

SiteIdentity FormatSource::Identity(int k) const {
  if (sites_.empty()) return {1, 0, {}, {}};
  if (k < 1 || k > SiteCount()) k = 1;
  const std::string& name = sites_[static_cast<std::size_t>(k - 1)].name;
  return {k, static_cast<float>(k), name, name};
}

SampleTable FormatSource::LoadSite(int k) const {
  if (sites_.empty()) return {};
  if (k < 1 || k > SiteCount()) k = 1;
  return sites_[static_cast<std::size_t>(k - 1)].table;
}

void FormatSource::ForEachSite(const Summarise& summarise, const Take& take) const {
  if (sites_.empty()) {
    SiteIdentity id = Identity(1);
    id.position = 0;
    take(1, summarise(id, SampleTable{}));
    return;
  }
  const unsigned threads = WorkThreads(16);
  RunInOrder<SiteText>(
      sites_.size(), threads, 4 * std::size_t{threads},
      [&](std::size_t p) {
        SiteIdentity id = Identity(static_cast<int>(p) + 1);
        id.position = 0;  // as a one-pass reading gives it
        return summarise(id, sites_[p].table);
      },
      [&](std::size_t p, const SiteText& text) { take(static_cast<int>(p) + 1, text); });
}

}  // namespace tensavg
