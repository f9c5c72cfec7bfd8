// Readers of the field's anisotropy files into a SpecimenSet, from bytes in
// memory or from a file. No reader throws on bad input: every line it cannot
// read becomes a problem naming the file, the line and what is wrong, and the
// rest of the file is still read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/neutral_form.h"
#include "formats/piece_read.h"

namespace tensavg {

// The format of a file from its first lines: MagIC (`tab<TAB>table`), the
// instrument's ASC output (a line with its block header), the collection
// format (a record type such as COL, SIT, AMO or ANI first), K15 (a name and
// 0, 2 or 4 numbers, then a line of five readings), s (six or seven numbers,
// optionally led by a name); failing those, a collection file if one of the
// first lines is a record whose type begins with a record type, as the
// collection reader reads it. An empty or blank file is an empty collection.
// Anything else, files of eigenparameters among them, is Unknown.
InputFormat DetectFormat(std::string_view bytes);

// `collection`, `magic`, `asc`, `k15`, `s`; nullopt for any other name.
std::optional<InputFormat> ParseInputFormat(std::string_view name);
const char* FormatName(InputFormat format);

// What a MagIC specimens table links to: the samples table (site, the X
// axis's azimuth and dip, bedding) and the sites table (bedding).
struct MagicSample {
  std::string site;
  std::optional<Orientation> orientation;
  std::optional<Bedding> bedding;
};
struct MagicLinks {
  std::unordered_map<std::string, MagicSample> samples;
  std::unordered_map<std::string, Bedding> siteBedding;
};
// Either table may be empty bytes (absent). Problems go to `messages`.
MagicLinks ReadMagicLinks(std::string_view samples, const std::string& samplesName,
                          std::string_view sites, const std::string& sitesName,
                          std::vector<Problem>& messages);

// Each reader reads in pieces on every core and leaves the specimens in their
// pieces (JoinedSet puts them in one list), or hands them to `use`.
SpecimenPieces ReadMagic(std::string_view bytes, const std::string& fileName,
                         const MagicLinks* links, const PieceUse* use = nullptr,
                         WorkerPool* pool = nullptr);
// ReadMagic on the open regular file `fd` of `size` bytes, each piece of the
// table read on the thread that reads its rows, so that the table is never
// held whole.
SpecimenPieces ReadMagicFile(int fd, std::uint64_t size, const std::string& fileName,
                             const MagicLinks* links, const PieceUse* use = nullptr,
                             WorkerPool* pool = nullptr);
SpecimenPieces ReadAsc(std::string_view bytes, const std::string& fileName,
                       const PieceUse* use = nullptr);
SpecimenPieces ReadK15(std::string_view bytes, const std::string& fileName,
                       const PieceUse* use = nullptr);
SpecimenPieces ReadSFile(std::string_view bytes, const std::string& fileName,
                         const PieceUse* use = nullptr);
// How each line format is read in pieces (see piece_read.h).
LineReading AscReading(const std::string& fileName);
LineReading K15Reading(const std::string& fileName);
LineReading SFileReading(const std::string& fileName);

// Reads bytes of the given format, or of the recognised one for Unknown. A
// collection file gives a set of format Collection with no specimens: the
// caller reads it with the collection reader. An unrecognised file gives a
// refused set whose problem names what was expected.
SpecimenSet ReadSpecimens(std::string_view bytes, const std::string& fileName, InputFormat format,
                          const MagicLinks* links);
SpecimenPieces ReadSpecimenPieces(std::string_view bytes, const std::string& fileName,
                                  InputFormat format, const MagicLinks* links,
                                  const PieceUse* use = nullptr, WorkerPool* pool = nullptr);

// ReadSpecimens on a file. For MagIC the samples table is `samplesTable` when
// given, else `samples.txt` in the table's folder when there is one; the
// sites table is `sites.txt` beside the samples table. A file that cannot be
// opened gives a refused set naming it. `pool`, when given, lends the
// threads every stage of the reading runs on.
SpecimenSet ReadSpecimenFile(const std::string& path, InputFormat format,
                             const std::string& samplesTable = {});
SpecimenPieces ReadSpecimenFilePieces(const std::string& path, InputFormat format,
                                      const std::string& samplesTable = {},
                                      const PieceUse* use = nullptr, WorkerPool* pool = nullptr);

}  // namespace tensavg
