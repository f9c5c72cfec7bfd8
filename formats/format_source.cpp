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

// Runs body(k) for k = 0 .. count - 1 on every core, `chunk` indices at a
// time; body must touch nothing but what belongs to its k.
template <class Body>
void ForEachIndex(std::size_t count, std::size_t chunk, const Body& body) {
  const std::size_t chunks = (count + chunk - 1) / chunk;
  RunEach(chunks, WorkThreads(16), [&](std::size_t c) {
    const std::size_t end = std::min(count, (c + 1) * chunk);
    for (std::size_t k = c * chunk; k < end; ++k) body(k);
  });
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

  // Each specimen's tensor in the system and its site's name depend on that
  // specimen alone: found on every core.
  const std::size_t count = set.specimens.size();
  std::vector<TensorChoice> choices(count);
  std::vector<SiteKey> keys(count);
  const std::string fileSite = FileSiteName(fileName_);
  ForEachIndex(count, 256, [&](std::size_t k) {
    choices[k] = TensorIn(set.specimens[k], system);
    if (choices[k].source != TensorSource::Missing) {
      keys[k] = SiteKeyOf(set.specimens[k], fileSite, pattern);
    }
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
  keys = {};
  const std::vector<Problem> notes = SystemNotes(asGiven, missing, system, fileName_);
  messages_.insert(messages_.end(), notes.begin(), notes.end());
  const std::vector<SpecimenSite> sites =
      GroupByKeys(set.specimens, kept, keptKeys, fileName_, messages_);
  keptKeys = {};

  // The samples (each an eigen decomposition), built in their sites' tables
  // on every core, a few hundred at a time, so that one large site is shared
  // out as well as many small ones.
  const auto specimenAt = [&](int position) {
    return static_cast<std::size_t>(kept[static_cast<std::size_t>(position)]);
  };
  sites_.resize(sites.size());
  ForEachIndex(sites.size(), 1, [&](std::size_t p) {
    sites_[p].name = sites[p].name;
    sites_[p].table.samples.resize(sites[p].specimens.size());
  });
  constexpr std::size_t kSamplesAtOnce = 256;
  struct Span {
    std::size_t site, begin, end;
  };
  std::vector<Span> spans;
  for (std::size_t p = 0; p < sites.size(); ++p) {
    const std::size_t n = sites[p].specimens.size();
    for (std::size_t b = 0; b < n; b += kSamplesAtOnce) {
      spans.push_back({p, b, std::min(n, b + kSamplesAtOnce)});
    }
  }
  ForEachIndex(spans.size(), 1, [&](std::size_t i) {
    const Span& span = spans[i];
    std::vector<Sample>& samples = sites_[span.site].table.samples;
    for (std::size_t j = span.begin; j < span.end; ++j) {
      const std::size_t k = specimenAt(sites[span.site].specimens[j]);
      samples[j] = SampleOf(set.specimens[k], choices[k].tensor);
    }
  });
  // Then, in file order, those whose values a float cannot hold are left out.
  for (std::size_t p = 0; p < sites.size(); ++p) {
    std::vector<Sample>& samples = sites_[p].table.samples;
    std::size_t to = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (!FitsFloat(samples[i].ani)) {
        const Specimen& specimen = set.specimens[specimenAt(sites[p].specimens[i])];
        messages_.push_back({fileName_, specimen.line,
                             "specimen \"" + specimen.Label() +
                                 "\": its principal values are beyond the range of the values "
                                 "the program keeps: left out"});
        continue;
      }
      if (to != i) samples[to] = std::move(samples[i]);
      ++to;
    }
    samples.resize(to);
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
