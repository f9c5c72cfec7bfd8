// A zlib stream for pictures of few colours in long runs, such as the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tensavg {

// Appends to `out` a complete zlib stream (RFC 1950/1951) of `data`: one block of codes made for
// its counts, each run of a repeated byte as matches at distance 1, every other byte a literal.
// Written here because zlib has no mode this plain: its fastest run-length one takes about twice
// as long for a screen (close to a millisecond on one core) for the same size.
void AppendRunDeflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out);

}  // namespace tensavg
