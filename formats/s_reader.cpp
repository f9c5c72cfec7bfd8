// Plain s files: one specimen a line, `[name] x11 x22 x33 x12 x23 x13 [sigma]`.
// The file does not say which system the tensors are in.
#include "formats/piece_read.h"
#include "formats/reader_support.h"
#include "formats/readers.h"
#include "formats/text_scan.h"

namespace tensavg {

namespace {

enum OnceWarning { kAbsolute };

// Every line is read on its own, so the file may be cut before any line.
void ReadPiece(std::string_view bytes, bool first, const std::string& file, PieceRead& out) {
  SpecimenSet& set = out.set;
  LineCursor lines(bytes, first);
  std::string_view line;
  bool warnedAbsolute = false;
  while (lines.Next(line)) {
    const std::string_view text = TrimBlanks(line);
    if (text.empty()) continue;
    const int number = lines.LineNumber();
    FieldCursor fields(text);
    std::string_view first;
    fields.Next(first);
    const bool named = !ParseDouble(first).has_value();
    double values[7];
    const int count = ReadNumbers(named ? fields.Rest() : text, values, 7);
    if (count < 0) {
      AddProblem(set, file, number, "a component is not a number: line left out");
      continue;
    }
    if (count != 6 && count != 7) {
      AddProblem(set, file, number,
                 "a line needs six components (and perhaps a sigma), not " + std::to_string(count) +
                     " numbers: line left out");
      continue;
    }
    const SymTensor s{values[0], values[1], values[2], values[3], values[4], values[5]};
    const TraceKind kind = ClassifyTrace(s.Trace());
    if (kind == TraceKind::Invalid) {
      AddProblem(set, file, number, "the trace is zero, negative or not finite: line left out");
      continue;
    }
    Specimen specimen;
    // Unnamed: named by its line number once the pieces are put together.
    if (named) specimen.name = first;
    specimen.tensors[static_cast<int>(CoordSystem::Specimen)] = s;
    specimen.frameStated = false;
    specimen.line = number;
    if (kind == TraceKind::Absolute) {
      specimen.normalised = false;
      specimen.kmean = s.Trace() / 3;
      if (!warnedAbsolute) {
        out.once.emplace_back(set.warnings.size(), kAbsolute);
        AddWarning(set, file, number,
                   "tensors whose trace is neither 1 nor 3 are taken in the file's units");
        warnedAbsolute = true;
      }
    }
    set.specimens.push_back(std::move(specimen));
  }
  out.lines = lines.LineNumber();
}

}  // namespace

LineReading SFileReading(const std::string& file) {
  // Every line is read on its own: the file may be cut before any line.
  return {InputFormat::S, 1, [](std::string_view) { return true; },
          [file](std::string_view piece, bool first, PieceRead& out) {
            ReadPiece(piece, first, file, out);
          }};
}

SpecimenPieces ReadSFile(std::string_view bytes, const std::string& file, const PieceUse* use) {
  return ReadInPieces(bytes, SFileReading(file), use);
}

}  // namespace tensavg
