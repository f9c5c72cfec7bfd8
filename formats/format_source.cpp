#include "formats/format_source.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>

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

namespace {

// The part of a site one piece of the file holds: the site's name, for a
// site of its own (a name the pattern does not match) what to report, and
// its samples in file order, with those whose values a float cannot hold
// left out and reported.
struct PartSite {
  std::string name;
  bool own = false;
  Problem problem;  // for a site of its own
  std::vector<Sample> samples;
  std::vector<Problem> dropped;
};

struct PieceSites {
  std::vector<PartSite> parts;  // in the order of their first specimen in the piece
  int asGiven = 0, missing = 0;
};

}  // namespace

FormatSource::FormatSource(std::string fileName, const SpecimenSet& set, CoordSystem system,
                           const std::regex* pattern)
    : FormatSource(std::move(fileName), OnePiece(set), system, pattern, nullptr) {}

FormatSource::FormatSource(std::string fileName, SpecimenPieces set, CoordSystem system,
                           const std::regex* pattern, const TextDecoder* names)
    : fileName_(std::move(fileName)),
      collectionName_(std::filesystem::path(fileName_).filename().string()) {
  messages_ = std::move(set.head.problems);
  messages_.insert(messages_.end(), set.head.warnings.begin(), set.head.warnings.end());

  // Each piece's specimens become samples on a core of their own, grouped
  // into the parts of sites the piece holds: a specimen's names decoded, its
  // tensor in the system, its site's name and its sample (an eigen
  // decomposition) depend on that specimen alone. The specimens are let go
  // as the piece is done.
  // The pieces are taken a few hundred specimens at a time, so that every
  // core has a share of a file read in few pieces.
  const std::string fileSite = FileSiteName(fileName_);
  constexpr std::size_t kSpecimensAtOnce = 256;
  struct Span {
    std::size_t piece, begin, end;
  };
  std::vector<Span> spans;
  for (std::size_t p = 0; p < set.pieces.size(); ++p) {
    const std::size_t n = set.pieces[p].size();
    for (std::size_t b = 0; b < n; b += kSpecimensAtOnce) {
      spans.push_back({p, b, std::min(n, b + kSpecimensAtOnce)});
    }
  }
  std::vector<PieceSites> pieces(spans.size());
  RunEach(spans.size(), WorkThreads(16), [&](std::size_t i) {
    std::optional<TextDecoder> decoder;
    if (names) decoder.emplace(*names);
    PieceSites& out = pieces[i];
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<Specimen>& piece = set.pieces[spans[i].piece];
    for (std::size_t k = spans[i].begin; k < spans[i].end; ++k) {
      Specimen specimen = std::move(piece[k]);
      if (decoder) {
        for (std::string* name : {&specimen.name, &specimen.sample, &specimen.site}) {
          *name = decoder->Decode(*name);
        }
      }
      // Only the specimens that have a tensor in the system are grouped, so
      // that no site is left without samples by the ones left out.
      const TensorChoice choice = TensorIn(specimen, system);
      out.asGiven += choice.source == TensorSource::AsGiven;
      if (choice.source == TensorSource::Missing) {
        ++out.missing;
        continue;
      }
      SiteKey key = SiteKeyOf(specimen, fileSite, pattern);
      PartSite* part = nullptr;
      if (key.own) {
        // A site of its own even if another unmatched specimen has the same name.
        part = &out.parts.emplace_back();
        part->name = std::move(key.name);
        part->own = true;
        part->problem = {fileName_, specimen.line, std::move(key.problem)};
      } else {
        const auto [entry, fresh] = byName.try_emplace(key.name, out.parts.size());
        if (fresh) out.parts.emplace_back().name = std::move(key.name);
        part = &out.parts[entry->second];
      }
      Sample sample = SampleOf(specimen, choice.tensor);
      if (FitsFloat(sample.ani)) {
        part->samples.push_back(std::move(sample));
      } else {
        part->dropped.push_back({fileName_, specimen.line,
                                 "specimen \"" + specimen.Label() +
                                     "\": its principal values are beyond the range of the "
                                     "values the program keeps: left out"});
      }
    }
  });
  RunEach(set.pieces.size(), WorkThreads(16), [&](std::size_t p) { set.pieces[p] = {}; });

  int asGiven = 0, missing = 0;
  for (const PieceSites& piece : pieces) {
    asGiven += piece.asGiven;
    missing += piece.missing;
  }
  const std::vector<Problem> notes = SystemNotes(asGiven, missing, system, fileName_);
  messages_.insert(messages_.end(), notes.begin(), notes.end());

  // The parts become sites in the order of their first specimen: the pieces
  // in order, and in each the parts in the order they were started.
  struct Place {
    std::size_t site, offset;
  };
  std::vector<std::vector<Place>> places(pieces.size());
  std::vector<std::size_t> sizes;
  std::unordered_map<std::string_view, std::size_t> bySite;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    for (PartSite& part : pieces[p].parts) {
      std::size_t site = sites_.size();
      if (part.own) {
        messages_.push_back(std::move(part.problem));
      } else {
        // The parts outlive the map, so their names can be its keys.
        site = bySite.try_emplace(part.name, site).first->second;
      }
      if (site == sites_.size()) {
        sites_.push_back({part.name, {}});
        sizes.push_back(0);
      }
      places[p].push_back({site, sizes[site]});
      sizes[site] += part.samples.size();
    }
  }
  // The samples moved into their sites' tables on every core.
  RunEach(sites_.size(), WorkThreads(16),
          [&](std::size_t k) { sites_[k].table.samples.resize(sizes[k]); });
  RunEach(pieces.size(), WorkThreads(16), [&](std::size_t p) {
    for (std::size_t i = 0; i < pieces[p].parts.size(); ++i) {
      std::vector<Sample>& samples = pieces[p].parts[i].samples;
      std::move(samples.begin(), samples.end(),
                sites_[places[p][i].site].table.samples.begin() +
                    static_cast<std::ptrdiff_t>(places[p][i].offset));
      samples = {};
    }
  });
  // Then those left out, in the order of their sites.
  std::vector<std::vector<const std::vector<Problem>*>> dropped(sites_.size());
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    for (std::size_t i = 0; i < pieces[p].parts.size(); ++i) {
      if (!pieces[p].parts[i].dropped.empty()) {
        dropped[places[p][i].site].push_back(&pieces[p].parts[i].dropped);
      }
    }
  }
  for (const auto& ofSite : dropped) {
    for (const std::vector<Problem>* problems : ofSite) {
      messages_.insert(messages_.end(), problems->begin(), problems->end());
    }
  }
  RunEach(pieces.size(), WorkThreads(16), [&](std::size_t p) { pieces[p] = PieceSites{}; });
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
