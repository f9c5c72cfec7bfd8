#include "formats/format_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "formats/coordinates.h"
#include "formats/principal.h"
#include "formats/readers.h"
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

// Turns the specimens of a file, piece by piece, into the samples of its
// sites. Each piece's specimens become samples on the thread that hands them
// over, grouped into the parts of sites the piece holds; a specimen's names
// decoded, its tensor in the system, its site's name and its sample (an
// eigen decomposition) depend on that specimen alone. Finish then joins the
// parts into sites in the order of their first specimen.
class FormatSource::Builder {
 public:
  Builder(const std::string& fileName, CoordSystem system, const SitePattern* pattern,
          const TextDecoder* names)
      : fileName_(fileName),
        fileSite_(FileSiteName(fileName)),
        system_(system),
        pattern_(pattern),
        names_(names) {}

  // May run for different pieces at once.
  void Use(std::size_t p, std::vector<Specimen>& specimens) {
    PieceSites& out = PieceAt(p);
    std::optional<TextDecoder> decoder;
    if (names_) decoder.emplace(*names_);
    std::unordered_map<std::string, std::int32_t> byName;
    out.where.reserve(specimens.size());
    // Each specimen's part first, then its sample, so that each part's
    // samples are given their room once rather than grown (and moved, into
    // fresh pages) as they come.
    struct Placed {
      std::int32_t part;  // -1: no tensor in the system
      TensorChoice choice;
    };
    std::vector<Placed> placed;
    placed.reserve(specimens.size());
    std::vector<std::size_t> counts;
    for (Specimen& specimen : specimens) {
      if (decoder) {
        for (std::string* name : {&specimen.name, &specimen.sample, &specimen.site}) {
          decoder->DecodeInPlace(*name);
        }
      }
      // Only the specimens that have a tensor in the system are grouped, so
      // that no site is left without samples by the ones left out.
      const TensorChoice choice = TensorIn(specimen, system_);
      out.asGiven += choice.source == TensorSource::AsGiven;
      if (choice.source == TensorSource::Missing) {
        ++out.missing;
        placed.push_back({-1, choice});
        continue;
      }
      SiteKey key = SiteKeyOf(specimen, fileSite_, pattern_);
      std::int32_t at = 0;
      if (key.own) {
        // A site of its own even if another unmatched specimen has the same name.
        at = static_cast<std::int32_t>(out.parts.size());
        PartSite& part = out.parts.emplace_back();
        part.name = std::move(key.name);
        part.own = true;
        part.problem = {fileName_, specimen.line, std::move(key.problem)};
      } else {
        const auto [entry, fresh] =
            byName.try_emplace(key.name, static_cast<std::int32_t>(out.parts.size()));
        if (fresh) out.parts.emplace_back().name = std::move(key.name);
        at = entry->second;
      }
      counts.resize(out.parts.size());
      ++counts[static_cast<std::size_t>(at)];
      placed.push_back({at, choice});
    }
    for (std::size_t k = 0; k < out.parts.size(); ++k) out.parts[k].samples.reserve(counts[k]);
    for (std::size_t k = 0; k < specimens.size(); ++k) {
      const Specimen& specimen = specimens[k];
      const std::int32_t at = placed[k].part;
      if (at < 0) {
        out.where.push_back({-1, 0});
        continue;
      }
      PartSite& part = out.parts[static_cast<std::size_t>(at)];
      Sample sample = SampleOf(specimen, placed[k].choice.tensor);
      if (FitsFloat(sample.ani)) {
        out.where.push_back({at, static_cast<std::int32_t>(part.samples.size())});
        part.samples.push_back(std::move(sample));
      } else {
        out.where.push_back({at, -1 - static_cast<std::int32_t>(part.dropped.size())});
        part.dropped.push_back({specimen.Label(), specimen.line});
      }
    }
    specimens = std::vector<Specimen>();  // its memory let go here
  }

  void Finish(SpecimenSet head, const std::vector<LateRepeat>& repeats,
              const std::vector<int>& lineOffsets, std::vector<FormatSource::Site>& sites,
              std::vector<Problem>& messages, WorkerPool* pool = nullptr) {
    // Lines counted in their pieces made the file's.
    for (std::size_t p = 0; p < lineOffsets.size() && p < pieces_.size(); ++p) {
      if (!pieces_[p]) continue;
      for (PartSite& part : pieces_[p]->parts) {
        if (part.own) part.problem.line += lineOffsets[p];
        for (Dropped& d : part.dropped) d.line += lineOffsets[p];
      }
    }
    // Repeats numbered after their samples were made.
    for (const LateRepeat& r : repeats) {
      if (r.piece >= pieces_.size() || !pieces_[r.piece]) continue;
      PieceSites& piece = *pieces_[r.piece];
      const auto [at, place] = piece.where[r.index];
      if (at < 0) continue;
      PartSite& part = piece.parts[static_cast<std::size_t>(at)];
      const std::string mark = "#" + std::to_string(r.repeat);
      if (place >= 0) {
        Sample& sample = part.samples[static_cast<std::size_t>(place)];
        sample.SampleLabel += mark;
        sample.Name += mark;
      } else {
        part.dropped[static_cast<std::size_t>(-1 - place)].label += mark;
      }
    }

    messages = std::move(head.problems);
    messages.insert(messages.end(), head.warnings.begin(), head.warnings.end());
    int asGiven = 0, missing = 0;
    for (const auto& piece : pieces_) {
      if (!piece) continue;
      asGiven += piece->asGiven;
      missing += piece->missing;
    }
    const std::vector<Problem> notes = SystemNotes(asGiven, missing, system_, fileName_);
    messages.insert(messages.end(), notes.begin(), notes.end());

    // The parts become sites in the order of their first specimen: the
    // pieces in order, and in each the parts in the order they were started.
    std::vector<std::vector<PartSite*>> partsOf;
    std::vector<std::size_t> sizes;
    std::unordered_map<std::string_view, std::size_t> bySite;
    for (const std::unique_ptr<PieceSites>& piece : pieces_) {
      if (!piece) continue;
      for (PartSite& part : piece->parts) {
        std::size_t site = sites.size();
        if (part.own) {
          messages.push_back(std::move(part.problem));
        } else {
          // The parts outlive the map, so their names can be its keys.
          site = bySite.try_emplace(part.name, site).first->second;
        }
        if (site == sites.size()) {
          sites.push_back({part.name, {}});
          partsOf.emplace_back();
          sizes.push_back(0);
        }
        partsOf[site].push_back(&part);
        sizes[site] += part.samples.size();
      }
    }
    // A site held whole by one part takes its samples as they are; the
    // others' are moved into their tables, the sites on every core (a file
    // read in one piece is small: on this thread).
    const unsigned threads = pieces_.size() > 1 ? WorkThreads(16) : 1;
    RunEach(pool, sites.size(), threads, [&](std::size_t k) {
      std::vector<Sample>& table = sites[k].table.samples;
      if (partsOf[k].size() == 1) {
        table = std::move(partsOf[k].front()->samples);
        return;
      }
      table.reserve(sizes[k]);
      for (PartSite* part : partsOf[k]) {
        table.insert(table.end(), std::make_move_iterator(part->samples.begin()),
                     std::make_move_iterator(part->samples.end()));
        part->samples = std::vector<Sample>();
      }
    });
    // Then those left out, in the order of their sites.
    for (const std::vector<PartSite*>& parts : partsOf) {
      for (const PartSite* part : parts) {
        for (const Dropped& d : part->dropped) {
          messages.push_back({fileName_, d.line,
                              "specimen \"" + d.label +
                                  "\": its principal values are beyond the range of the "
                                  "values the program keeps: left out"});
        }
      }
    }
  }

 private:
  struct Dropped {
    std::string label;
    int line;
  };
  // The part of a site one piece of the file holds: the site's name, for a
  // site of its own (a name the pattern does not match) what to report, and
  // its samples in file order, with those whose values a float cannot hold
  // left out.
  struct PartSite {
    std::string name;
    bool own = false;
    Problem problem;  // for a site of its own
    std::vector<Sample> samples;
    std::vector<Dropped> dropped;
  };
  struct PieceSites {
    std::vector<PartSite> parts;  // in the order of their first specimen in the piece
    // Per specimen of the piece: its part (-1: left out for want of a
    // tensor), and its place in the part's samples (or -1 - its place in
    // those dropped).
    std::vector<std::pair<std::int32_t, std::int32_t>> where;
    int asGiven = 0, missing = 0;
  };

  PieceSites& PieceAt(std::size_t p) {
    std::lock_guard lock(mutex_);
    if (pieces_.size() <= p) pieces_.resize(p + 1);
    if (!pieces_[p]) pieces_[p] = std::make_unique<PieceSites>();
    return *pieces_[p];
  }

  const std::string& fileName_;
  const std::string fileSite_;
  const CoordSystem system_;
  const SitePattern* pattern_;
  const TextDecoder* names_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<PieceSites>> pieces_;
};

FormatSource::~FormatSource() {
  // The samples were made on the pool's threads: each site let go on one of
  // them, rather than all one after another on this thread.
  if (!pool_) return;
  RunEach(pool_.get(), sites_.size(), WorkThreads(16), [&](std::size_t k) { sites_[k] = Site{}; });
}

FormatSource::FormatSource(std::string fileName)
    : fileName_(std::move(fileName)),
      collectionName_(std::filesystem::path(fileName_).filename().string()) {}

FormatSource::FormatSource(std::string fileName, const SpecimenSet& set, CoordSystem system,
                           const SitePattern* pattern)
    : FormatSource(std::move(fileName)) {
  Builder builder(fileName_, system, pattern, nullptr);
  std::vector<Specimen> specimens = set.specimens;
  builder.Use(0, specimens);
  SpecimenSet head;
  head.problems = set.problems;
  head.warnings = set.warnings;
  builder.Finish(std::move(head), {}, {}, sites_, messages_);
}

std::unique_ptr<FormatSource> FormatSource::Read(const std::string& path, InputFormat format,
                                                 const std::string& samplesTable,
                                                 CoordSystem system, const SitePattern* pattern,
                                                 const TextDecoder* names, Problem& refusal) {
  std::unique_ptr<FormatSource> source(new FormatSource(path));
  Builder builder(source->fileName_, system, pattern, names);
  const PieceUse use = [&](std::size_t p, std::vector<Specimen>& specimens) {
    builder.Use(p, specimens);
  };
  // The threads of every stage of the reading, started once.
  source->pool_ = std::make_unique<WorkerPool>(WorkThreads(16));
  SpecimenPieces set =
      ReadSpecimenFilePieces(path, format, samplesTable, &use, source->pool_.get());
  if (set.head.refused) {
    refusal = set.head.problems.empty() ? Problem{path, 0, "is not a file TENSAVG reads"}
                                        : set.head.problems.front();
    return nullptr;
  }
  builder.Finish(std::move(set.head), set.repeats, set.lineOffsets, source->sites_,
                 source->messages_, source->pool_.get());
  return source;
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
  // Every site is held already, so no thread waits for the rows before its
  // own: a thread the machine holds back delays only its site. The rows are
  // taken in order once all are made.
  std::vector<SiteText> texts(sites_.size());
  RunEach(pool_.get(), sites_.size(), WorkThreads(16), [&](std::size_t p) {
    SiteIdentity id = Identity(static_cast<int>(p) + 1);
    id.position = 0;  // as a one-pass reading gives it
    texts[p] = summarise(id, sites_[p].table);
  });
  for (std::size_t p = 0; p < texts.size(); ++p) take(static_cast<int>(p) + 1, texts[p]);
}

}  // namespace tensavg
