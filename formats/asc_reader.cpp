// The measuring program's ASC output: one block per measurement, opened by a
// line with the specimen's name before `ANISOTROPY OF SUSCEPTIBILITY`. Each
// part of a block is found by its keyword, never by counting lines, since the
// blank lines between parts vary between program versions. The tensors are
// normed (trace 3) and come as line pairs with fixed columns:
//   Specimen  D         10     257     111        1.0215   0.9861   0.9924
//   system    I         17      52      33        0.0083  -0.0046   0.0112
// the label in columns 1-8, D or I in column 11, then three axes and three
// components: x11 x22 x33 on the D line, x12 x23 x13 on the I line.
#include <cmath>

#include "formats/piece_read.h"
#include "formats/reader_support.h"
#include "formats/readers.h"
#include "formats/text_scan.h"

namespace tensavg {

namespace {

constexpr std::string_view kBlockHeader = "ANISOTROPY OF SUSCEPTIBILITY";

// The warnings the file gives once.
enum OnceWarning { kOrientationAssumed, kBeddingAssumed };

// What the block's lines have said so far.
struct Block {
  Specimen specimen;
  bool open = false;
  std::optional<double> azimuth, dip;
  std::array<int, 4> op{};
  bool opRead = false;
  std::optional<Bedding> beddingFromF1;
  // Keyword lines whose values come on the next line that holds numbers.
  bool awaitTypes = false, awaitMean = false, meanFirst = false;
  // A D line read, waiting for its I line.
  int pendingSystem = -1, pendingLine = 0;
  double pendingDiagonal[3] = {};
};

// The system of a label; -1 for systems not read (Paleo 2, Tecto 1...).
int SystemOfLabel(std::string_view label) {
  label = TrimBlanks(label);
  if (label == "Specimen") return static_cast<int>(CoordSystem::Specimen);
  if (label == "Geograph") return static_cast<int>(CoordSystem::Geographic);
  if (label == "Paleo 1") return static_cast<int>(CoordSystem::Tilt);
  return -1;
}

// 'D' or 'I' for a system line, else 0.
char SystemLineKind(std::string_view line) {
  if (line.size() < 12 || line[8] != ' ' || line[9] != ' ' || line[11] != ' ') return 0;
  return line[10] == 'D' || line[10] == 'I' ? line[10] : 0;
}

// The three components after column 11 (the last three of six numbers).
bool ReadComponents(std::string_view line, double out[3]) {
  double values[6];
  if (ReadNumbers(line.substr(11), values, 6) != 6) return false;
  for (int i = 0; i < 3; ++i) out[i] = values[3 + i];
  return true;
}

class AscReader {
 public:
  AscReader(const std::string& file, PieceRead& out) : file_(file), out_(out), set_(out.set) {}

  void Line(std::string_view line, int number) {
    if (line.empty()) return;  // half the lines of a block
    const std::size_t header = line.find(kBlockHeader);
    if (header != std::string_view::npos) {
      Finish();
      Start(line, header, number);
      return;
    }
    if (!block_.open) return;
    // Trailing blanks change none of the tests below.
    const std::string_view trimmed = WithoutLeadingBlanks(line);
    if (trimmed.empty()) return;
    if (const char kind = SystemLineKind(line)) {
      SystemLine(line, kind, number);
    } else if (trimmed.starts_with("Azi")) {
      AziLine(line);
    } else if (trimmed.starts_with("Dip")) {
      FieldCursor fields(line);
      std::string_view word, value;
      if (fields.Next(word) && fields.Next(value)) block_.dip = ParseDouble(value);
    } else if (trimmed.starts_with("T1") && line.find("F1") != std::string_view::npos) {
      block_.awaitTypes = true;
    } else if (trimmed.starts_with("Field") && line.find("Mean") != std::string_view::npos) {
      block_.awaitMean = true;
      block_.meanFirst = false;
    } else if (trimmed.starts_with("Mean") && line.find("Norming") != std::string_view::npos) {
      block_.awaitMean = true;
      block_.meanFirst = true;
    } else if (block_.awaitTypes) {
      TypeLine(line, number);
    } else if (block_.awaitMean) {
      MeanLine(line, number);
    }
  }

  void Finish() {
    if (!block_.open) return;
    Block& b = block_;
    if (b.pendingSystem >= 0) CutShort(b.pendingLine);
    Specimen& s = b.specimen;
    bool any = false;
    for (const auto& t : s.tensors) any = any || t.has_value();
    if (!any) {
      AddProblem(set_, file_, s.line,
                 "block " + Quoted(s.name) +
                     " is cut short: it has no complete D/I line pair; "
                     "left out");
      b = Block{};
      return;
    }
    if (b.azimuth && b.dip) {
      s.orientation =
          Orientation{std::fmod(*b.azimuth + 30.0 * b.op[0] - 30.0 * b.op[2] + 720, 360),
                      b.op[1] == 90 ? *b.dip - 90 : *b.dip};
      const bool known =
          b.op == std::array<int, 4>{12, 90, 12, 90} || (b.op == std::array<int, 4>{6, 0, 6, 0});
      if (!known && !s.tensors[static_cast<int>(CoordSystem::Geographic)] && !warnedOp_) {
        out_.once.emplace_back(set_.warnings.size(), kOrientationAssumed);
        AddWarning(set_, file_, s.line,
                   "orientation convention assumed for orientation parameters " +
                       std::to_string(b.op[0]) + " " + std::to_string(b.op[1]) + " " +
                       std::to_string(b.op[2]) + " " + std::to_string(b.op[3]));
        warnedOp_ = true;
      }
    }
    if (b.beddingFromF1) {
      s.bedding = b.beddingFromF1;
      if (!s.tensors[static_cast<int>(CoordSystem::Tilt)] && !warnedBedding_) {
        out_.once.emplace_back(set_.warnings.size(), kBeddingAssumed);
        AddWarning(set_, file_, s.line,
                   "bedding convention assumed: the first foliation read as strike/dip");
        warnedBedding_ = true;
      }
    }
    set_.specimens.push_back(std::move(s));
    b = Block{};
  }

 private:
  void Start(std::string_view line, std::size_t header, int number) {
    block_.open = true;
    block_.specimen.line = number;
    block_.specimen.name.assign(TrimBlanks(line.substr(0, header)));
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
      AddWarning(set_, file_, number,
                 "the name line starts with blanks: the block before it is broken and the name " +
                     Quoted(block_.specimen.name) + " is suspect");
    }
    if (block_.specimen.name.empty()) {
      // Named by its line number once the pieces are put together.
      AddWarning(set_, file_, number, "a block without a name is named by its line number");
    }
  }

  void AziLine(std::string_view line) {
    FieldCursor fields(line);
    std::string_view field;
    fields.Next(field);
    if (fields.Next(field)) block_.azimuth = ParseDouble(field);
    while (fields.Next(field) && field != ":") {
    }
    int read = 0;
    for (; read < 4 && fields.Next(field); ++read) {
      const std::optional<double> value = ParseDouble(field);
      if (!value || std::fabs(*value) > 1e6) break;
      block_.op[read] = static_cast<int>(*value);
    }
    block_.opRead = read == 4;
  }

  void TypeLine(std::string_view line, int number) {
    block_.awaitTypes = false;
    FieldCursor fields(line);
    std::string_view code, foliation;
    if (!fields.Next(code) || !fields.Next(foliation) || code == "00") return;
    const std::size_t slash = foliation.find('/');
    const std::optional<double> strike = ParseDouble(foliation.substr(0, slash));
    const std::optional<double> dip =
        slash == std::string_view::npos ? std::nullopt : ParseDouble(foliation.substr(slash + 1));
    if (!strike || !dip) {
      AddProblem(
          set_, file_, number,
          "the first foliation " + Quoted(foliation) + " is not two numbers x/y: bedding not read");
      return;
    }
    block_.beddingFromF1 = Bedding{std::fmod(*strike + 90, 360), *dip};
  }

  void MeanLine(std::string_view line, int number) {
    double values[16];
    FieldCursor fields(line);
    std::string_view field;
    if (!fields.Next(field) || !ParseDouble(field)) return;  // a line of column units
    block_.awaitMean = false;
    // `300 F1 87.15E-06 ...` has a word in the second place: read after it.
    const int count = ReadNumericFields(line, values, 16);
    const int at = block_.meanFirst ? 0 : count - 5;
    if (at < 0 || at >= count || !(values[at] > 0)) {
      AddProblem(set_, file_, number, "no mean susceptibility on the line: values stay normed");
      return;
    }
    block_.specimen.kmean = values[at];
  }

  void SystemLine(std::string_view line, char kind, int number) {
    double components[3];
    if (kind == 'D') {
      if (block_.pendingSystem >= 0) CutShort(block_.pendingLine);
      const int system = SystemOfLabel(line.substr(0, 8));
      if (system < 0) return;
      if (!ReadComponents(line, components)) {
        AddProblem(set_, file_, number, "the D line's axes and components are not six numbers");
        return;
      }
      block_.pendingSystem = system;
      block_.pendingLine = number;
      for (int i = 0; i < 3; ++i) block_.pendingDiagonal[i] = components[i];
      return;
    }
    const int system = block_.pendingSystem;
    block_.pendingSystem = -1;
    if (system < 0) return;
    if (!ReadComponents(line, components)) {
      AddProblem(set_, file_, number, "the I line's axes and components are not six numbers");
      return;
    }
    const double* d = block_.pendingDiagonal;
    const SymTensor s{d[0], d[1], d[2], components[0], components[1], components[2]};
    if (ClassifyTrace(s.Trace()) == TraceKind::Invalid) {
      AddProblem(set_, file_, block_.pendingLine,
                 "the tensor's trace is zero, negative or not finite: system left out");
      return;
    }
    block_.specimen.tensors[system] = s;
  }

  void CutShort(int line) {
    block_.pendingSystem = -1;
    AddProblem(set_, file_, line, "a D line without its I line: system left out");
  }

  const std::string& file_;
  PieceRead& out_;
  SpecimenSet& set_;
  Block block_;
  bool warnedOp_ = false, warnedBedding_ = false;
};

}  // namespace

LineReading AscReading(const std::string& file) {
  // A block header line always starts a block: the file may be cut before one.
  return {InputFormat::Asc, 3,
          [](std::string_view line) { return line.find(kBlockHeader) != std::string_view::npos; },
          [file](std::string_view piece, bool first, PieceRead& out) {
            AscReader reader(file, out);
            // Blocks run to some 900 bytes: room for blocks of 768, so that the
            // list is not moved as it grows.
            out.set.specimens.reserve(piece.size() / 768 + 1);
            LineCursor lines(piece, first);
            std::string_view line;
            while (lines.Next(line)) reader.Line(line, lines.LineNumber());
            reader.Finish();
            out.lines = lines.LineNumber();
          }};
}

SpecimenPieces ReadAsc(std::string_view bytes, const std::string& file, const PieceUse* use) {
  return ReadInPieces(bytes, AscReading(file), use);
}

}  // namespace tensavg
