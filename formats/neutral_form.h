// The specimens of one file of the field's formats, as read: the neutral form
// every reader fills and the program turns into sites of samples.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tensor/sym_tensor.h"

namespace tensavg {

class WorkerPool;  // platform/ordered_work.h: the threads a reading runs on

enum class InputFormat { Unknown, Collection, Magic, Asc, K15, S };

// The system a tensor's axes are in. Specimen: the specimen's own X, Y, Z;
// geographic: x north, y east, z down; tilt: geographic after the bedding is
// turned back to horizontal.
enum class CoordSystem { Specimen = 0, Geographic = 1, Tilt = 2 };
constexpr int kCoordSystems = 3;

// The specimen's X axis: azimuth clockwise from north and plunge positive
// down, in degrees. Its Y axis stays horizontal at azimuth + 90.
struct Orientation {
  double azimuth = 0, plunge = 0;
};

// Bedding: the direction of dip (strike + 90) and the dip, in degrees.
struct Bedding {
  double dipDirection = 0, dip = 0;
};

struct Specimen {
  std::string name;    // the bytes of the file, trimmed
  std::string sample;  // empty where the file names none
  std::string site;    // empty where the file names none
  // The tensor in each system the file gives, as read (order xx,yy,zz,xy,yz,xz).
  std::array<std::optional<SymTensor>, kCoordSystems> tensors;
  // False where the file does not say which system its tensor is in (s files):
  // then the tensor is in tensors[Specimen] and is used as given.
  bool frameStated = true;
  // Normalised: the tensor is dimensionless (trace 1 or 3) and kmean carries
  // the size. Otherwise it is in the file's units and kmean is trace / 3.
  // Either way the principal values are PrincipalScale() x the eigenvalues.
  bool normalised = true;
  double kmean = 1;  // mean susceptibility, the file's units (SI where it says)
  std::optional<Orientation> orientation;
  std::optional<Bedding> bedding;
  bool good = true;  // MagIC result_quality: false for `b`
  int line = 0;      // 1-based line of the specimen's first row or block line
  int repeat = 1;    // 1 for the first specimen of its name, 2 for the next...

  // The factor from any given tensor's eigenvalues to principal values:
  // 3 kmean / trace (the trace is the same in every system).
  double PrincipalScale() const;
  // The name, with `#n` after it for the n-th repeat (n >= 2).
  std::string Label() const;
};

// A message about one line of a file (line 0: the file as a whole).
struct Problem {
  std::string file;
  int line = 0;
  std::string text;
};

// "file:line: text" (or "file: text" for line 0).
std::string ProblemText(const Problem& problem);

struct SpecimenSet {
  InputFormat format = InputFormat::Unknown;
  std::vector<Specimen> specimens;  // in file order
  std::vector<Problem> problems;    // lines that could not be read, or a refused file
  std::vector<Problem> warnings;    // read, but the user should know
  bool refused = false;             // the file as a whole is not of the format
};

// Takes the specimens of each piece of a file, in file order, on the thread
// that read the piece, so that the program can turn them into samples there
// instead of holding every specimen of the file. `piece` counts from 0 in
// file order; lines and names are final, repeat numbers need not be (see
// SpecimenPieces::repeats), and lines may be counted from the piece's first
// line (see SpecimenPieces::lineOffsets). Called for different pieces at once.
using PieceUse = std::function<void(std::size_t piece, std::vector<Specimen>& specimens)>;

// A repeat number learnt after its specimen was handed to a PieceUse.
struct LateRepeat {
  std::uint32_t piece, index;  // the piece, and the specimen's place in it
  int repeat;
};

// A SpecimenSet as its file was read, in pieces: `head` holds everything but
// the specimens, which are in `pieces`, one list per piece, in file order,
// unless a PieceUse took them.
struct SpecimenPieces {
  SpecimenSet head;
  std::vector<std::vector<Specimen>> pieces;  // empty where a PieceUse took them
  // Where a PieceUse took them: each specimen whose repeat is 2 or more and
  // was not yet numbered so when it was handed over.
  std::vector<LateRepeat> repeats;
  // Where a PieceUse was given lines counted in each piece: the lines before
  // each piece, to be added. Empty where the lines were the file's.
  std::vector<int> lineOffsets;
};

// The pieces' specimens in one list, after the head.
SpecimenSet JoinedSet(SpecimenPieces pieces);

}  // namespace tensavg
