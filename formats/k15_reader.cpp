// K15 files: per specimen a header `name [az pl [strike dip]]` and three lines
// of five readings, the fifteen positions of the static design. The tensor is
// the least-squares fit s = (A^T A)^-1 A^T k, written out below; its trace is
// the sum of the readings / 5 and the mean susceptibility is the mean reading.
#include <array>

#include "formats/piece_read.h"
#include "formats/reader_support.h"
#include "formats/readers.h"
#include "formats/text_scan.h"

namespace tensavg {

namespace {

using Readings = std::array<double, 15>;

// k[0] is position 1.
SymTensor FitFifteen(const Readings& k) {
  // The weights of each diagonal term add up to 20 (8 x 3 + 8 - 6 x 2), so fifteen equal readings
  // of 1 give xx = yy = zz = 1 and a trace of 3, which is 15 / 5.
  const double xx = (3 * (k[0] + k[1] + k[3] + k[4] + k[10] + k[11] + k[13] + k[14]) + 8 * k[2] -
                     2 * (k[5] + k[6] + k[7] + k[8] + k[9] + k[12])) /
                    20;
  const double yy = (3 * (k[0] + k[1] + k[3] + k[4] + k[5] + k[6] + k[8] + k[9]) + 8 * k[7] -
                     2 * (k[2] + k[10] + k[11] + k[12] + k[13] + k[14])) /
                    20;
  const double zz = (3 * (k[5] + k[6] + k[8] + k[9] + k[10] + k[11] + k[13] + k[14]) + 8 * k[12] -
                     2 * (k[0] + k[1] + k[2] + k[3] + k[4] + k[7])) /
                    20;
  // Each shear term uses four readings of its own block of five, two added and two subtracted, so
  // a constant offset in the readings cancels out.
  const double xy = (-k[0] + k[1] - k[3] + k[4]) / 4;
  const double yz = (-k[5] + k[6] - k[8] + k[9]) / 4;
  const double xz = (-k[10] + k[11] - k[13] + k[14]) / 4;
  return {xx, yy, zz, xy, yz, xz};
}

bool IsBlank(std::string_view line) {
  return TrimBlanks(line).empty();
}

// Looks at the first field alone, so a header whose name is itself a number, such as 101, also
// passes; ReadPiece tells the two apart by counting rows.
bool StartsWithNumber(std::string_view line) {
  FieldCursor fields(line);
  std::string_view first;
  return fields.Next(first) && ParseDouble(first).has_value();
}

// One specimen being gathered.
struct Pending {
  Specimen specimen;
  Readings readings{};
  int rows = 0;
  bool bad = false;  // already reported; its readings are skipped
};

// Closes the gathered specimen: it is either moved into the set or reported and dropped. The move
// empties pending.specimen, so StartSpecimen must run before pending is used again.
void Finish(Pending& pending, SpecimenSet& set, const std::string& file) {
  if (pending.bad) return;
  if (pending.rows < 3) {
    AddProblem(set, file, pending.specimen.line,
               "specimen " + Quoted(pending.specimen.name) + " has " +
                   std::to_string(pending.rows * 5) + " of its 15 readings: left out");
    return;
  }
  const SymTensor s = FitFifteen(pending.readings);
  const double trace = s.Trace();
  const std::optional<SymTensor> unit = UnitTrace(s);
  if (ClassifyTrace(trace) == TraceKind::Invalid || !unit) {
    AddProblem(set, file, pending.specimen.line,
               "specimen " + Quoted(pending.specimen.name) +
                   ": the readings' trace is zero or negative: left out");
    return;
  }
  Specimen& specimen = pending.specimen;
  // The stored tensor is the unit-trace one and the size goes into kmean: readings adding up to 30
  // have trace 6 and kmean 2, their mean.
  specimen.tensors[static_cast<int>(CoordSystem::Specimen)] = *unit;
  specimen.kmean = trace / 3;
  set.specimens.push_back(std::move(specimen));
}

void StartSpecimen(std::string_view line, int number, Pending& pending, SpecimenSet& set,
                   const std::string& file) {
  // Clears the readings, row count and bad mark of the previous specimen, which would otherwise
  // carry over.
  pending = Pending{};
  pending.specimen.line = number;
  FieldCursor fields(line);
  std::string_view name;
  fields.Next(name);
  pending.specimen.name.assign(name);
  double angles[4] = {};
  const int count = ReadNumbers(fields.Rest(), angles, 4);
  // One or three numbers would leave half a pair of angles, so they are refused like a field that
  // is not a number, which gives a negative count.
  if (count < 0 || count == 1 || count == 3 || count > 4) {
    AddProblem(set, file, number,
               "specimen header needs a name and 0, 2 or 4 numbers (azimuth, plunge, strike, "
               "dip): specimen " +
                   Quoted(name) + " left out");
    // The specimen stays open though refused, so that the reading lines after it are consumed
    // without a report for each.
    pending.bad = true;
    return;
  }
  if (count >= 2) pending.specimen.orientation = Orientation{angles[0], angles[1]};
  // The header gives the strike, while Bedding wants the dip direction, 90 degrees on. A strike of
  // 300 becomes 390, unwrapped, which RotateToTilt treats as 30 because it takes only the sine and
  // cosine.
  if (count == 4) pending.specimen.bedding = Bedding{angles[2] + 90, angles[3]};
}

// A line that does not begin with a number always starts a specimen, so the
// file may be cut before any such line.
void ReadPiece(std::string_view bytes, bool first, const std::string& file, PieceRead& out) {
  SpecimenSet& set = out.set;
  LineCursor lines(bytes, first);
  std::string_view line;
  Pending pending;
  bool open = false;
  while (lines.Next(line)) {
    if (IsBlank(line)) continue;
    const int number = lines.LineNumber();
    // After three rows the next line that is not blank is a header even if it begins with a
    // number. Before that, a line beginning with text cuts the specimen short, and Finish reports
    // how many readings it had.
    if (!open || pending.rows == 3 || !StartsWithNumber(line)) {
      if (open) Finish(pending, set, file);
      StartSpecimen(line, number, pending, set, file);
      open = true;
      continue;
    }
    double values[5];
    const int count = ReadNumbers(line, values, 5);
    // Only the first faulty line of a specimen is reported, as bad is set from then on.
    if (!pending.bad && count != 5) {
      AddProblem(set, file, number,
                 count < 0 ? "a reading is not a number: specimen " +
                                 Quoted(pending.specimen.name) + " left out"
                           : "a line of readings needs 5 numbers, not " + std::to_string(count) +
                                 ": specimen " + Quoted(pending.specimen.name) + " left out");
      pending.bad = true;
    }
    if (count == 5 && !pending.bad) {
      for (int i = 0; i < 5; ++i) pending.readings[pending.rows * 5 + i] = values[i];
    }
    // Faulty lines count as well. Otherwise a bad specimen would never reach three rows, and a
    // following header with a numeric name would be taken for readings.
    ++pending.rows;
  }
  // No header follows the last specimen to close it, so it is closed here.
  if (open) Finish(pending, set, file);
  out.lines = lines.LineNumber();
}

}  // namespace

LineReading K15Reading(const std::string& file) {
  // The first lambda marks where the file may be cut. A header with a numeric name does not
  // qualify, since alone it looks like readings; it stays inside a piece, where the row count
  // identifies it. The second captures file by value because it is returned and may outlive the
  // caller's string.
  return {InputFormat::K15, 4,
          [](std::string_view line) { return !IsBlank(line) && !StartsWithNumber(line); },
          [file](std::string_view piece, bool first, PieceRead& out) {
            ReadPiece(piece, first, file, out);
          }};
}

SpecimenPieces ReadK15(std::string_view bytes, const std::string& file, const PieceUse* use) {
  return ReadInPieces(bytes, K15Reading(file), use);
}

}  // namespace tensavg
