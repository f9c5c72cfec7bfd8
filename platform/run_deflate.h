// A zlib stream for pictures of few colours in long runs, such as the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tensavg {

// A complete zlib stream (RFC 1950/1951) of data handed over in pieces: one block of codes made
// for its counts, each run of a repeated byte (across pieces too) as matches at distance 1, every
// other byte a literal. Written here because zlib has no mode this plain: its fastest run-length
// one takes about twice as long for a screen (close to a millisecond on one core) for the same
// size.
class RunDeflate {
 public:
  // `most`: how many bytes are added in all, at most.
  explicit RunDeflate(std::size_t most);
  RunDeflate(const RunDeflate&) = delete;
  RunDeflate& operator=(const RunDeflate&) = delete;
  ~RunDeflate();

  // The next `size` bytes of the data.
  void Add(const std::uint8_t* data, std::size_t size);
  // The longest stream of `most` bytes of data.
  static std::size_t MostStreamBytes(std::size_t most);
  // Writes the stream of everything added at `out`, which has room for MostStreamBytes of the
  // most given; returns the end of what it wrote. Once only.
  std::uint8_t* Finish(std::uint8_t* out);

 private:
  struct Counts;
  // The data as tokens, 0..255 a literal and 256 + n a match of length n; left unset until
  // written, so that only the pages written are ever touched.
  std::unique_ptr<std::uint16_t[]> tokens_;
  std::uint16_t* next_;
  std::unique_ptr<Counts> counts_;
  unsigned long adler_;
  // The byte of the run that is open (-1 before any), and how many times it repeats after its
  // literal.
  int value_ = -1;
  std::size_t run_ = 0;
};

// Appends to `out` the stream of `data` in one piece.
void AppendRunDeflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

}  // namespace tensavg
