// MagIC 3 tab-delimited tables. Line 1 names the table (`tab<TAB>specimens`,
// also `tab delimited<TAB>specimens`), line 2 the columns in any order, then
// one record a line; an empty cell is missing. A specimen's rows in several
// frames (aniso_tilt_correction -1 specimen, 0 geographic, 100 tilt) make one
// specimen; a second row in a frame the specimen already has is a repeat
// measurement and starts a specimen of its own.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/piece_read.h"
#include "formats/reader_support.h"
#include "formats/readers.h"
#include "formats/text_scan.h"
#include "platform/fd_read.h"
#include "platform/ordered_work.h"

namespace tensavg {

namespace {

constexpr std::string_view kTableEnd = ">>>>>>>>>>";

void SplitCells(std::string_view line, std::vector<std::string_view>& cells) {
  cells.clear();
  for (;;) {
    const std::size_t tab = line.find('\t');
    cells.push_back(TrimBlanks(line.substr(0, tab)));
    if (tab == std::string_view::npos) return;
    line.remove_prefix(tab + 1);
  }
}

// The table named on line 1, or nullopt if the line does not name one.
std::optional<std::string_view> TableName(std::string_view line) {
  if (!line.starts_with("tab")) return std::nullopt;
  const std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(tab + 1);
  rest = TrimBlanks(rest.substr(0, rest.find('\t')));
  if (rest.empty()) return std::nullopt;
  return rest;
}

// Column positions by name; -1 where absent.
class Columns {
 public:
  explicit Columns(const std::vector<std::string_view>& header) {
    for (std::size_t i = 0; i < header.size(); ++i) index_.emplace(header[i], static_cast<int>(i));
  }
  int operator[](std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? -1 : found->second;
  }

 private:
  std::unordered_map<std::string_view, int> index_;
};

std::string_view Cell(const std::vector<std::string_view>& cells, int column) {
  return column >= 0 && column < static_cast<int>(cells.size()) ? cells[column]
                                                                : std::string_view{};
}

std::optional<double> NumberCell(const std::vector<std::string_view>& cells, int column) {
  const std::string_view text = Cell(cells, column);
  return text.empty() ? std::nullopt : ParseDouble(text);
}

// Six numbers separated by colons.
std::optional<SymTensor> ParseAnisoS(std::string_view text) {
  double v[6];
  if (!ReadSeparatedNumbers(text, ':', v, 6)) return std::nullopt;
  return SymTensor{v[0], v[1], v[2], v[3], v[4], v[5]};
}

struct Counts {
  int withoutTensor = 0, remanence = 0, blankFrame = 0, otherFrame = 0, normed = 0, absolute = 0;
  int deselected = 0;

  void Add(const Counts& o) {
    withoutTensor += o.withoutTensor;
    remanence += o.remanence;
    blankFrame += o.blankFrame;
    otherFrame += o.otherFrame;
    normed += o.normed;
    absolute += o.absolute;
    deselected += o.deselected;
  }
};

void WarnCount(SpecimenSet& set, const std::string& file, int count, const std::string& text) {
  if (count > 0) AddWarning(set, file, 0, std::to_string(count) + " " + text);
}

// Reads the header lines of a MagIC table; false (with a problem) if line 1
// does not name `wanted`.
bool ReadHeader(LineCursor& lines, std::string_view wanted, const std::string& file,
                std::vector<Problem>& problems, std::vector<std::string_view>& header) {
  std::string_view line;
  const std::optional<std::string_view> table = lines.Next(line) ? TableName(line) : std::nullopt;
  if (!table) {
    problems.push_back({file, 1, "not a MagIC table: line 1 is not `tab<TAB>table name`"});
    return false;
  }
  if (*table != wanted) {
    std::string text = "the MagIC table is " + Quoted(*table) + ", not " + std::string(wanted);
    if (*table == "measurements") text += ": a measurements table holds readings, not tensors";
    if (wanted == "specimens") text += ": not an anisotropy table";
    problems.push_back({file, 1, text});
    return false;
  }
  if (!lines.Next(line)) {
    problems.push_back({file, 2, "the MagIC table has no line of column names"});
    return false;
  }
  SplitCells(line, header);
  return true;
}

struct RowColumns {
  int tensor, name, sample, site, mean, unit, frame, type, quality, method;
};

// A name's place in its piece's names, half the size of a view: the rows
// of a large table are many, and each byte of them is memory the kernel
// must hand out before it is written.
struct Span {
  std::uint32_t at = 0, size = 0;

  std::string_view In(const char* base) const { return {base + at, size}; }
};

// One row of anisotropy, its names in its piece's names.
struct Row {
  Span name, sample, site;
  std::int32_t line = 0;  // in its piece
  SymTensor tensor;
  double mean = 1;
  std::int8_t system = 0;
  bool bad = false;  // result_quality b
};

// The rows of a piece of the table's body, its lines counted from 1.
// What the join of rows into specimens needs of a row, kept apart from the
// rows so that each thread joining a share of the names reads only its own.
struct RowKey {
  std::size_t hash;  // of the name, std::hash<std::string_view>
  const char* name;
  std::uint32_t size;   // of the name
  std::uint32_t index;  // the row's place in its piece
  std::int8_t system;
  bool bad;
};

// A name's share of the join among `shares` threads, from its hash's high
// bits (the table of names uses the low ones).
std::size_t ShareOf(std::size_t hash, std::size_t shares) {
  return static_cast<std::size_t>(((hash >> 32) & 0xFFFFFFFFu) * shares >> 32);
}

struct RowPiece {
  // The rows' names, copied out of the table's bytes so that those need not
  // be held: the piece's buffer is read into again for another piece.
  std::string names;
  std::vector<Row> rows;
  std::vector<std::vector<RowKey>> keys;  // the rows' keys by share
  std::vector<Problem> problems;
  Counts counts;
  int lines = 0;
  bool ended = false;  // the table's end line is in the piece: what follows is not read
};

void ReadRows(std::string_view bytes, const RowColumns& c, const std::string& file,
              std::size_t shares, RowPiece& out) {
  out.keys.resize(shares);
  LineCursor lines(bytes, false);
  // Rows of some 130 bytes: room for rows of 112, so that the list is not
  // moved as it grows; names of some 6 each.
  out.rows.reserve(bytes.size() / 112 + 1);
  out.names.reserve(bytes.size() / 16 + 1);
  const auto keep = [&out](std::string_view name) -> Span {
    if (name.empty()) return {};
    const Span span{static_cast<std::uint32_t>(out.names.size()),
                    static_cast<std::uint32_t>(name.size())};
    out.names.append(name);
    return span;
  };
  std::vector<std::string_view> cells;
  Counts& counts = out.counts;
  const auto problem = [&](int line, std::string text) {
    out.problems.push_back({file, line, std::move(text)});
  };
  std::string_view line;
  while (lines.Next(line)) {
    if (line == kTableEnd) {
      out.ended = true;
      break;
    }
    const int number = lines.LineNumber();
    if (TrimBlanks(line).empty()) continue;
    SplitCells(line, cells);
    const std::string_view tensorText = Cell(cells, c.tensor);
    if (tensorText.empty()) {
      ++counts.withoutTensor;
      continue;
    }
    const std::string_view type = Cell(cells, c.type);
    const std::string_view methods = Cell(cells, c.method);
    if ((!type.empty() && type != "AMS") || methods.find("LP-AN-ARM") != std::string_view::npos ||
        methods.find("LP-AN-TRM") != std::string_view::npos) {
      ++counts.remanence;
      continue;
    }
    int system = static_cast<int>(CoordSystem::Specimen);
    if (c.frame >= 0) {
      const std::string_view frame = Cell(cells, c.frame);
      if (frame.empty()) {
        ++counts.blankFrame;
        continue;
      }
      const std::optional<double> code = ParseDouble(frame);
      if (code == -1.0) {
        system = static_cast<int>(CoordSystem::Specimen);
      } else if (code == 0.0) {
        system = static_cast<int>(CoordSystem::Geographic);
      } else if (code == 100.0) {
        system = static_cast<int>(CoordSystem::Tilt);
      } else {
        ++counts.otherFrame;
        continue;
      }
    }
    std::optional<SymTensor> s = ParseAnisoS(tensorText);
    if (!s) {
      problem(number,
              "aniso_s " + Quoted(tensorText) + " is not six numbers s1:...:s6: row left out");
      continue;
    }
    if (Cell(cells, c.unit) == "deviatoric") {
      problem(number, "a deviatoric tensor has no trace to normalise by: row left out");
      continue;
    }
    const double trace = s->Trace();
    const TraceKind kind = ClassifyTrace(trace);
    if (kind == TraceKind::Invalid) {
      problem(number, "the trace of aniso_s is zero, negative or not finite: row left out");
      continue;
    }
    // Km: the table's mean susceptibility, else trace / 3 of an absolute
    // tensor, else 1.
    const std::optional<double> givenMean = NumberCell(cells, c.mean);
    if (!Cell(cells, c.mean).empty() && !givenMean) {
      problem(number, "aniso_s_mean is not a number: taken as 1");
    }
    double mean = givenMean.value_or(0);
    // Every row is kept at unit trace so that a specimen's frames agree.
    if (kind == TraceKind::Normed) ++counts.normed;
    if (kind == TraceKind::Absolute) {
      ++counts.absolute;
      if (!(mean > 0)) mean = trace / 3;
    }
    if (!(mean > 0)) mean = 1;
    if (kind != TraceKind::Unit) s = UnitTrace(*s);
    if (!s) {
      problem(number, "the trace of aniso_s is too small to normalise: row left out");
      continue;
    }
    const std::string_view name = Cell(cells, c.name), sample = Cell(cells, c.sample);
    const bool bad = Cell(cells, c.quality) == "b";
    const Span nameSpan = keep(name);
    // A sample named as its specimen (most are) shares the specimen's bytes.
    const Span sampleSpan = sample == name ? nameSpan : keep(sample);
    out.rows.push_back({nameSpan, sampleSpan, keep(Cell(cells, c.site)), number, *s, mean,
                        static_cast<std::int8_t>(system), bad});
  }
  out.lines = lines.LineNumber();
  // The keys once the names are all there, and no longer move, each share's
  // given its room first.
  std::vector<std::size_t> hashes(out.rows.size());
  std::vector<std::uint32_t> perShare(shares);
  for (std::size_t r = 0; r < out.rows.size(); ++r) {
    hashes[r] = std::hash<std::string_view>{}(out.rows[r].name.In(out.names.data()));
    ++perShare[ShareOf(hashes[r], shares)];
  }
  for (std::size_t share = 0; share < shares; ++share) out.keys[share].reserve(perShare[share]);
  for (std::size_t r = 0; r < out.rows.size(); ++r) {
    const Row& row = out.rows[r];
    out.keys[ShareOf(hashes[r], shares)].push_back({hashes[r], out.names.data() + row.name.at,
                                                    row.name.size, static_cast<std::uint32_t>(r),
                                                    row.system, row.bad});
  }
}

// The specimens of each name so far, chained in file order: a table open
// by its hashes' low bits, with no allocation per name.
class NameChains {
 public:
  struct Chain {
    int first = -1, last = -1;
  };

  // Room for `expected` names before the table grows (at half full).
  explicit NameChains(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected) size <<= 1;
    slots_.resize(size);
  }

  // The chain of `name`; a new one is empty, and its first specimen must be
  // given before the next Find.
  Chain& Find(std::size_t hash, std::string_view name) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    Slot& slot = SlotOf(hash, name);
    if (slot.chain.first < 0) {
      slot = {hash, name.data(), static_cast<std::uint32_t>(name.size()), {}};
      ++used_;
    }
    return slot.chain;
  }

 private:
  // Taken once its chain has a first specimen.
  struct Slot {
    std::size_t hash = 0;
    const char* name = nullptr;
    std::uint32_t size = 0;
    Chain chain;
  };

  Slot& SlotOf(std::size_t hash, std::string_view name) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.chain.first < 0 ||
          (slot.hash == hash && std::string_view(slot.name, slot.size) == name)) {
        return slot;
      }
    }
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.chain.first >= 0) SlotOf(slot.hash, {slot.name, slot.size}) = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace

MagicLinks ReadMagicLinks(std::string_view samples, const std::string& samplesName,
                          std::string_view sites, const std::string& sitesName,
                          std::vector<Problem>& messages) {
  MagicLinks links;
  std::vector<std::string_view> header, cells;
  if (!samples.empty()) {
    LineCursor lines(samples);
    if (ReadHeader(lines, "samples", samplesName, messages, header)) {
      const Columns c(header);
      const int name = c["sample"], site = c["site"], azimuth = c["azimuth"], dip = c["dip"];
      const int beddingDirection = c["bed_dip_direction"], bedding = c["bed_dip"];
      std::string_view line;
      while (lines.Next(line) && line != kTableEnd) {
        SplitCells(line, cells);
        const std::string_view sample = Cell(cells, name);
        if (sample.empty()) continue;
        MagicSample& entry = links.samples[std::string(sample)];
        if (entry.site.empty()) entry.site = Cell(cells, site);
        const auto az = NumberCell(cells, azimuth), pl = NumberCell(cells, dip);
        if (az && pl) {
          if (!entry.orientation) {
            entry.orientation = Orientation{*az, *pl};
          } else if (entry.orientation->azimuth != *az || entry.orientation->plunge != *pl) {
            messages.push_back({samplesName, lines.LineNumber(),
                                "sample " + Quoted(sample) +
                                    " has another orientation here; the first one is used"});
          }
        }
        const auto a = NumberCell(cells, beddingDirection), d = NumberCell(cells, bedding);
        if (a && d && !entry.bedding) entry.bedding = Bedding{*a, *d};
      }
    }
  }
  if (!sites.empty()) {
    LineCursor lines(sites);
    if (ReadHeader(lines, "sites", sitesName, messages, header)) {
      const Columns c(header);
      const int name = c["site"], beddingDirection = c["bed_dip_direction"], bedding = c["bed_dip"];
      std::string_view line;
      while (lines.Next(line) && line != kTableEnd) {
        SplitCells(line, cells);
        const auto a = NumberCell(cells, beddingDirection), d = NumberCell(cells, bedding);
        if (!Cell(cells, name).empty() && a && d) {
          links.siteBedding.try_emplace(std::string(Cell(cells, name)), Bedding{*a, *d});
        }
      }
    }
  }
  return links;
}

namespace {

// The columns of a specimens table from its two header lines; false, the
// set refused, where the table is not one.
bool ReadSpecimensHeader(LineCursor& lines, const std::string& file, SpecimenSet& set,
                         RowColumns& columns) {
  std::vector<std::string_view> header;
  if (!ReadHeader(lines, "specimens", file, set.problems, header)) {
    set.refused = true;
    return false;
  }
  const Columns c(header);
  const int tensorColumn = c["aniso_s"];
  if (tensorColumn < 0) {
    AddProblem(set, file, 2, "the specimens table has no aniso_s column: not an anisotropy table");
    set.refused = true;
    return false;
  }
  columns = {tensorColumn,
             c["specimen"],
             c["sample"],
             c["site"],
             c["aniso_s_mean"],
             c["aniso_s_unit"],
             c["aniso_tilt_correction"],
             c["aniso_type"],
             c["result_quality"],
             c["method_codes"]};
  return true;
}

// The specimens of the rows read, piece by piece: `out` holds the table's
// head, `shares` the threads the names were shared out among.
SpecimenPieces JoinRows(std::vector<RowPiece>& pieces, unsigned shares, SpecimenPieces out,
                        const std::string& file, const MagicLinks* links, const PieceUse* use,
                        WorkerPool* pool);

}  // namespace

SpecimenPieces ReadMagic(std::string_view bytes, const std::string& file, const MagicLinks* links,
                         const PieceUse* use, WorkerPool* pool) {
  SpecimenPieces out;
  out.head.format = InputFormat::Magic;
  LineCursor lines(bytes);
  RowColumns columns{};
  if (!ReadSpecimensHeader(lines, file, out.head, columns)) return out;

  // The rows are read in pieces on every core (each row stands alone), then
  // joined into specimens, which stay in the pieces of their first rows.
  const std::string_view body = lines.Rest();
  unsigned threads = 1;
  const std::vector<std::size_t> bounds = PieceBounds(
      body, [](std::string_view) { return true; }, threads);
  std::vector<RowPiece> pieces(bounds.size() - 1);
  // The names are shared out among the threads for their join.
  const unsigned shares = threads > 1 ? WorkThreads(16) : 1;
  RunEach(pool, pieces.size(), threads, [&](std::size_t p) {
    ReadRows(body.substr(bounds[p], bounds[p + 1] - bounds[p]), columns, file, shares, pieces[p]);
  });
  return JoinRows(pieces, shares, std::move(out), file, links, use, pool);
}

SpecimenPieces ReadMagicFile(int fd, std::uint64_t size, const std::string& file,
                             const MagicLinks* links, const PieceUse* use, WorkerPool* pool) {
  SpecimenPieces out;
  out.head.format = InputFormat::Magic;
  // The header's two lines, read whole, with the byte after them (a CR LF
  // pair is never split).
  PieceBuffer head;
  std::size_t held = 0;
  for (std::size_t want = 64 * 1024;; want *= 2) {
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(want, size));
    held = ReadUpToAt(fd, head.Room(wanted), wanted, 0).got;
    LineCursor lines(std::string_view(head.Data(), held));
    std::string_view line;
    const bool both = lines.Next(line) && lines.Next(line);
    if (held < wanted || wanted == size || (both && !lines.Rest().empty())) break;
  }
  LineCursor lines(std::string_view(head.Data(), held));
  RowColumns columns{};
  if (!ReadSpecimensHeader(lines, file, out.head, columns)) return out;
  const std::uint64_t start = held - lines.Rest().size();

  // Each piece read from the file into a buffer kept from piece to piece
  // and its rows read there, on every core.
  const std::size_t count = FilePieceCount(size, start);
  const unsigned threads = WorkThreads(16);
  std::vector<RowPiece> pieces(count);
  PieceBuffers buffers;
  const RecordStart anyLine = [](std::string_view) { return true; };
  RunEach(pool, count, threads, [&](std::size_t p) {
    PieceBuffer buffer = buffers.Take();
    ReadRows(FilePiece(fd, size, start, p, anyLine, buffer), columns, file, threads, pieces[p]);
    buffers.Give(std::move(buffer));
  });
  return JoinRows(pieces, threads, std::move(out), file, links, use, pool);
}

namespace {

SpecimenPieces JoinRows(std::vector<RowPiece>& pieces, unsigned shares, SpecimenPieces out,
                        const std::string& file, const MagicLinks* links, const PieceUse* use,
                        WorkerPool* pool) {
  SpecimenSet& set = out.head;
  // Only the pieces up to the table's end line count.
  Counts counts;
  std::size_t used = 0;
  std::vector<int> offsets;
  int offset = 2;  // the table's two header lines
  while (used < pieces.size()) {
    RowPiece& piece = pieces[used++];
    offsets.push_back(offset);
    for (Problem& problem : piece.problems) {
      problem.line += offset;
      set.problems.push_back(std::move(problem));
    }
    counts.Add(piece.counts);
    offset += piece.lines;
    if (piece.ended) break;
  }
  pieces.resize(used);

  // A row joins the first specimen of its name so far that has no tensor in
  // its row's system, else starts a new one, a repeat of the last. The names
  // are shared out among the threads by their hashes, each thread joining the
  // rows of its share through the whole table in order.
  struct Joined {
    std::array<const Row*, kCoordSystems> rows{};  // the row of each system
    int next = -1;                                 // the next specimen of the name
    int repeat = 1;
    bool bad = false;
    std::uint32_t row = 0;  // the first row's place in its piece
  };
  std::size_t rowCount = 0;
  for (const RowPiece& piece : pieces) rowCount += piece.rows.size();
  // Each share's specimens in the order of their first rows, and where each
  // piece's begin among them; a share writes nothing but its own.
  std::vector<std::vector<Joined>> joined(shares);
  std::vector<std::vector<std::size_t>> pieceStarts(shares);
  RunEach(pool, shares, shares, [&](std::size_t share) {
    NameChains byName(rowCount / shares + 1);
    std::vector<Joined>& specimens = joined[share];
    specimens.reserve(rowCount / shares + 1);
    std::vector<std::size_t>& starts = pieceStarts[share];
    starts.reserve(pieces.size() + 1);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      starts.push_back(specimens.size());
      for (const RowKey& key : pieces[p].keys[share]) {
        NameChains::Chain& chain = byName.Find(key.hash, {key.name, key.size});
        int at = -1;
        for (int k = chain.first; k >= 0; k = specimens[static_cast<std::size_t>(k)].next) {
          if (!specimens[static_cast<std::size_t>(k)].rows[key.system]) {
            at = k;
            break;
          }
        }
        if (at < 0) {
          at = static_cast<int>(specimens.size());
          Joined& fresh = specimens.emplace_back();
          fresh.row = key.index;
          if (chain.last >= 0) {
            Joined& last = specimens[static_cast<std::size_t>(chain.last)];
            last.next = at;
            fresh.repeat = last.repeat + 1;
          }
          if (chain.first < 0) chain.first = at;
          chain.last = at;
        }
        Joined& specimen = specimens[static_cast<std::size_t>(at)];
        specimen.rows[key.system] = &pieces[p].rows[key.index];
        if (key.bad) specimen.bad = true;
      }
    }
    starts.push_back(specimens.size());
  });

  // Each specimen, in the piece of its first row, with what the samples and
  // sites tables link to it.
  if (!use) out.pieces.resize(pieces.size());
  std::vector<int> deselected(pieces.size());
  RunEach(pool, pieces.size(), shares, [&](std::size_t p) {
    // The keys served the join alone.
    pieces[p].keys = {};
    // The specimens the piece's rows start, in the order of the rows.
    std::vector<const Joined*> started(pieces[p].rows.size());
    std::size_t count = 0;
    for (std::size_t share = 0; share < shares; ++share) {
      const std::size_t begin = pieceStarts[share][p], end = pieceStarts[share][p + 1];
      for (std::size_t k = begin; k < end; ++k) started[joined[share][k].row] = &joined[share][k];
      count += end - begin;
    }
    std::vector<Specimen> specimens;
    specimens.reserve(count);
    int bad = 0;
    for (std::size_t r = 0; r < started.size(); ++r) {
      if (!started[r]) continue;
      const Row& row = pieces[p].rows[r];
      const Joined& from = *started[r];
      Specimen& specimen = specimens.emplace_back();
      specimen.repeat = from.repeat;
      const char* const names = pieces[p].names.data();
      specimen.name = row.name.In(names);
      specimen.sample = row.sample.In(names);
      specimen.site = row.site.In(names);
      specimen.kmean = row.mean;
      specimen.line = row.line + offsets[p];
      for (int system = 0; system < kCoordSystems; ++system) {
        if (from.rows[system]) specimen.tensors[system] = from.rows[system]->tensor;
      }
      specimen.good = !from.bad;
      bad += !specimen.good;
      if (!links) continue;
      const auto sample = links->samples.find(specimen.sample);
      if (sample != links->samples.end()) {
        if (specimen.site.empty()) specimen.site = sample->second.site;
        specimen.orientation = sample->second.orientation;
        specimen.bedding = sample->second.bedding;
      }
      if (!specimen.bedding) {
        const auto site = links->siteBedding.find(specimen.site);
        if (site != links->siteBedding.end()) specimen.bedding = site->second;
      }
    }
    deselected[p] = bad;
    if (use) {
      (*use)(p, specimens);
    } else {
      out.pieces[p] = std::move(specimens);
    }
  });
  for (const int n : deselected) counts.deselected += n;

  WarnCount(set, file, counts.withoutTensor, "row(s) without aniso_s skipped");
  WarnCount(set, file, counts.remanence, "row(s) of remanence anisotropy (not AMS) skipped");
  WarnCount(set, file, counts.blankFrame, "row(s) with a blank aniso_tilt_correction skipped");
  WarnCount(set, file, counts.otherFrame,
            "row(s) with an aniso_tilt_correction other than -1, 0 or 100 skipped");
  WarnCount(set, file, counts.normed, "row(s) with trace 3 divided by 3");
  WarnCount(set, file, counts.absolute, "row(s) with a trace neither 1 nor 3 normalised by it");
  WarnCount(set, file, counts.deselected, "specimen(s) with result_quality b are deselected");
  return out;
}

}  // namespace

}  // namespace tensavg
