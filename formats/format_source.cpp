#include "formats/format_source.h"

#include <algorithm>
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

// Runs body(k) for k = 0 .. count - 1 on every core, a chunk of indices at a
// time; body must touch nothing but what belongs to its k.
template <class Body>
void ForEachIndex(std::size_t count, const Body& body) {
  constexpr std::size_t kChunk = 256;
  const std::size_t chunks = (count + kChunk - 1) / kChunk;
  const unsigned threads = WorkThreads(16);
  RunInOrder<char>(
      chunks, threads, 4 * std::size_t{threads},
      [&](std::size_t c) {
        const std::size_t end = std::min(count, (c + 1) * kChunk);
        for (std::size_t k = c * kChunk; k < end; ++k) body(k);
        return char{};
      },
      [](std::size_t, char) {});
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

  // Each specimen's tensor in the system, its sample (the eigen decomposition)
  // and its site's name depend on that specimen alone: found on every core.
  const std::size_t count = set.specimens.size();
  std::vector<TensorChoice> choices(count);
  std::vector<Sample> samples(count);
  std::vector<SiteKey> keys(count);
  const std::string fileSite = FileSiteName(fileName_);
  ForEachIndex(count, [&](std::size_t k) {
    const Specimen& specimen = set.specimens[k];
    choices[k] = TensorIn(specimen, system);
    if (choices[k].source == TensorSource::Missing) return;
    keys[k] = SiteKeyOf(specimen, fileSite, pattern);
    samples[k] = SampleOf(specimen, choices[k].tensor);
  });

  // Only the specimens that have a tensor in the system are grouped, so that
  // no site is left without samples by the ones left out.
  int asGiven = 0, missing = 0;
  std::vector<int> kept;
  std::vector<SiteKey> keptKeys;
  kept.reserve(count);
  keptKeys.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    asGiven += choices[k].source == TensorSource::AsGiven;
    if (choices[k].source == TensorSource::Missing) {
      ++missing;
      continue;
    }
    kept.push_back(static_cast<int>(k));
    keptKeys.push_back(std::move(keys[k]));
  }
  const std::vector<Problem> notes = SystemNotes(asGiven, missing, system, fileName_);
  messages_.insert(messages_.end(), notes.begin(), notes.end());

  const std::vector<SpecimenSite> sites =
      GroupByKeys(set.specimens, kept, keptKeys, fileName_, messages_);
  sites_.reserve(sites.size());
  for (const SpecimenSite& site : sites) {
    Site& out = sites_.emplace_back();
    out.name = site.name;
    out.table.samples.reserve(site.specimens.size());
    for (const int position : site.specimens) {
      const std::size_t k = static_cast<std::size_t>(kept[static_cast<std::size_t>(position)]);
      if (!FitsFloat(samples[k].ani)) {
        messages_.push_back({fileName_, set.specimens[k].line,
                             "specimen \"" + set.specimens[k].Label() +
                                 "\": its principal values are beyond the range of the values "
                                 "the program keeps: left out"});
        continue;
      }
      out.table.samples.push_back(std::move(samples[k]));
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
