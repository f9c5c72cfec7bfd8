#include "platform/run_deflate.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <utility>

namespace tensavg {
namespace {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kEndOfBlock = 256;
// Literals 0..255, the end of the block, length codes 257..285.
constexpr int kSymbols = 286;
constexpr int kLongestCode = 15;
// Length codes 257..284: base lengths and extra bits (285 is 258 alone).
constexpr int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 13,  15,  17,  19,  23,
                               27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227};
constexpr int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// The order in which the code-length code's lengths are sent.
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                      11, 4,  12, 3, 13, 2, 14, 1, 15};

// A match length's symbol and extra bits.
struct LengthSymbol {
  int symbol = 0;
  std::uint32_t extra = 0;
  std::uint32_t extraBits = 0;
};

const std::array<LengthSymbol, kMaxMatch + 1>& LengthSymbols() {
  static const auto table = [] {
    std::array<LengthSymbol, kMaxMatch + 1> t{};
    for (int length = kMinMatch; length <= kMaxMatch; ++length) {
      if (length == kMaxMatch) {
        t[length] = {285, 0, 0};
        continue;
      }
      int i = 27;
      while (kLengthBase[i] > length) --i;
      t[length] = {257 + i, static_cast<std::uint32_t>(length - kLengthBase[i]),
                   static_cast<std::uint32_t>(kLengthExtra[i])};
    }
    return t;
  }();
  return table;
}

// The Adler-32 check of `size` more bytes after `adler`, 16 bytes at a time
// where the processor has 128-bit integer vectors. For a block of n bytes x_t,
// a grows by their sum and b by n a + sum (n - t) x_t; over the 16-byte pieces
// of a block that is 16 a for each piece, 16 times the sum of what came before
// each piece, and each piece's bytes weighted 16 down to 1. zlib's own loop
// takes about five times as long for a screen's rows.
std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* p, std::size_t size) {
  constexpr std::uint32_t kModulus = 65521;
  // The most bytes between two reductions, as zlib takes them.
  constexpr std::size_t kBlock = 5552;
  std::uint64_t a = adler & 0xFFFF, b = adler >> 16;
  while (size > 0) {
    std::size_t n = std::min(size, kBlock);
    size -= n;
#if defined(__SSE2__)
    const std::size_t pieces = n / 16;
    if (pieces > 0) {
      const __m128i zero = _mm_setzero_si128();
      const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i lastWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i sums = zero, before = zero, weighted = zero;
      for (std::size_t k = 0; k < pieces; ++k, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        before = _mm_add_epi32(before, sums);
        sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
        weighted =
            _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), lastWeights));
      }
      alignas(16) std::uint32_t lanes[3][4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), before);
      _mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
      const std::uint64_t sum = std::uint64_t{lanes[0][0]} + lanes[0][2];
      const std::uint64_t sumBefore = std::uint64_t{lanes[1][0]} + lanes[1][2];
      const std::uint64_t sumWeighted =
          std::uint64_t{lanes[2][0]} + lanes[2][1] + lanes[2][2] + lanes[2][3];
      b += 16 * pieces * a + 16 * sumBefore + sumWeighted;
      a += sum;
      n -= 16 * pieces;
    }
#endif
    for (; n > 0; --n) {
      a += *p++;
      b += a;
    }
    a %= kModulus;
    b %= kModulus;
  }
  return static_cast<std::uint32_t>(b << 16 | a);
}

// Huffman code lengths for the counts, none longer than kLongestCode. Rare
// symbols are made less rare until the tree is shallow enough.
std::array<int, kSymbols> CodeLengths(std::array<std::uint64_t, kSymbols> counts) {
  std::array<int, kSymbols> lengths{};
  for (;;) {
    lengths.fill(0);
    // Nodes: leaves 0..kSymbols-1, inner nodes after them.
    std::vector<int> parent(2 * kSymbols, -1);
    using Entry = std::pair<std::uint64_t, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
    for (int s = 0; s < kSymbols; ++s) {
      if (counts[s] > 0) queue.push({counts[s], s});
    }
    int next = kSymbols;
    while (queue.size() > 1) {
      const Entry a = queue.top();
      queue.pop();
      const Entry b = queue.top();
      queue.pop();
      parent[a.second] = parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    int longest = 0;
    for (int s = 0; s < kSymbols; ++s) {
      if (counts[s] == 0) continue;
      for (int node = s; parent[node] >= 0; node = parent[node]) ++lengths[s];
      longest = std::max(longest, lengths[s]);
    }
    if (longest <= kLongestCode) return lengths;
    for (std::uint64_t& c : counts) {
      if (c > 0) c = (c + 1) / 2;
    }
  }
}

// Canonical codes for the lengths (RFC 1951, 3.2.2), bit-reversed, as
// Huffman codes are sent from their highest bit.
std::array<std::uint32_t, kSymbols> CanonicalCodes(const std::array<int, kSymbols>& lengths) {
  std::array<int, kLongestCode + 1> perLength{};
  for (int length : lengths) ++perLength[length];
  perLength[0] = 0;
  std::array<std::uint32_t, kLongestCode + 2> next{};
  std::uint32_t code = 0;
  for (int bits = 1; bits <= kLongestCode; ++bits) {
    code = (code + static_cast<std::uint32_t>(perLength[bits - 1])) << 1;
    next[bits] = code;
  }
  std::array<std::uint32_t, kSymbols> codes{};
  for (int s = 0; s < kSymbols; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    const std::uint32_t c = next[length]++;
    std::uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= ((c >> i) & 1u) << (length - 1 - i);
    codes[s] = reversed;
  }
  return codes;
}

// Collects bits lowest first into a buffer sized beforehand for the worst case,
// with room for eight bytes more: each Put stores the eight bytes of what is
// pending, without a test, and keeps the bits of the last byte not yet whole.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}
  // `count` bits at most 56.
  void Put(std::uint32_t bits, std::uint32_t count) {
    pending_ |= static_cast<std::uint64_t>(bits) << count_;
    count_ += count;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &pending_, sizeof pending_);
    } else {
      for (std::size_t i = 0; i < sizeof pending_; ++i) {
        out_[i] = static_cast<std::uint8_t>(pending_ >> (8 * i));
      }
    }
    const std::uint32_t whole = count_ & ~7u;
    out_ += whole / 8;
    // Shifting a 64-bit value by 64 is undefined; by 56 at most here.
    pending_ = whole == 64 ? 0 : pending_ >> whole;
    count_ -= whole;
  }
  // Writes what is left, the last byte padded with zero bits; returns the end.
  std::uint8_t* Flush() {
    if (count_ > 0) *out_++ = static_cast<std::uint8_t>(pending_);
    return out_;
  }

 private:
  std::uint8_t* out_;
  std::uint64_t pending_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace

struct RunDeflate::Counts {
  std::array<std::uint64_t, kSymbols> of{};
};

RunDeflate::RunDeflate(std::size_t most)
    : tokens_(new std::uint16_t[most + 2]),
      next_(tokens_.get()),
      counts_(std::make_unique<Counts>()),
      adler_(adler32(0L, Z_NULL, 0)) {}

RunDeflate::~RunDeflate() = default;

void RunDeflate::Add(const std::uint8_t* data, std::size_t size) {
  adler_ = Adler32(static_cast<std::uint32_t>(adler_), data, size);
  // The state in locals for the loop: the counts' stores cannot then be taken to change it.
  const auto& lengthSymbols = LengthSymbols();
  std::uint64_t* const counts = counts_->of.data();
  std::uint16_t* token = next_;
  int value = value_;
  std::size_t run = run_;
  // A run's literal is counted when the run ends, with the literals that end it: one update
  // of its count rather than two in a row, the second waiting on the first.
  const auto literal = [&](std::uint8_t v) { *token++ = v; };
  // Sends the repeats of the open run: matches while three or more are left, then the last
  // one or two as literals, written without a test (the token buffer has room for two more).
  const auto endRun = [&] {
    while (run >= kMinMatch) {
      // A long run is split so that what is left is still a whole match.
      std::size_t length = std::min<std::size_t>(run, kMaxMatch);
      if (run > kMaxMatch && run - kMaxMatch < kMinMatch) length = run - kMinMatch;
      ++counts[lengthSymbols[length].symbol];
      *token++ = static_cast<std::uint16_t>(256 + length);
      run -= length;
    }
    const auto v = static_cast<std::uint8_t>(value);
    token[0] = token[1] = v;
    token += run;
    counts[v] += run + (value >= 0 ? 1 : 0);
    run = 0;
  };
  // Where the bytes change: each such byte is a literal, and the bytes up to the next change
  // repeat it. Found 16 bytes at a time as a mask, bit t for byte at + t.
  const auto changes = [&](std::size_t at, std::size_t n) {
    unsigned mask = 0;
#if defined(__SSE2__)
    if (n == 16) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i before =
          at > 0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at - 1))
                 : _mm_or_si128(_mm_slli_si128(here, 1), _mm_cvtsi32_si128(value & 0xFF));
      mask = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before))) & 0xFFFFu;
      if (at == 0 && value < 0) mask |= 1;
      return mask;
    }
#endif
    for (std::size_t t = 0; t < n; ++t) {
      const std::size_t i = at + t;
      const bool change = i > 0 ? data[i] != data[i - 1] : (value < 0 || data[0] != value);
      mask |= static_cast<unsigned>(change) << t;
    }
    return mask;
  };
  // The last literal's place in this piece; before the piece, the open run goes on into it.
  std::ptrdiff_t last = -1;
  for (std::size_t at = 0; at < size; at += 16) {
    for (unsigned mask = changes(at, std::min<std::size_t>(16, size - at)); mask != 0;
         mask &= mask - 1) {
      const auto i = static_cast<std::ptrdiff_t>(at) + __builtin_ctz(mask);
      run += static_cast<std::size_t>(i - last - 1);
      endRun();
      value = data[i];
      literal(static_cast<std::uint8_t>(value));
      last = i;
    }
  }
  run += static_cast<std::size_t>(static_cast<std::ptrdiff_t>(size) - last - 1);
  if (!data) endRun();
  next_ = token;
  value_ = value;
  run_ = run;
}

std::size_t RunDeflate::MostStreamBytes(std::size_t most) {
  // Every byte a literal of the longest code, plus the header, the tables, the check and the
  // bit writer's last store.
  return 2 + (most * kLongestCode + 7) / 8 + 512 + 4 + 8;
}

std::uint8_t* RunDeflate::Finish(std::uint8_t* out) {
  Add(nullptr, 0);
  const auto& lengthSymbols = LengthSymbols();
  std::array<std::uint64_t, kSymbols>& counts = counts_->of;
  const std::uint16_t* const tokensEnd = next_;
  counts[kEndOfBlock] = 1;
  // A code needs two symbols at least.
  if (std::count_if(counts.begin(), counts.end(), [](std::uint64_t c) { return c > 0; }) < 2) {
    counts[0] = std::max<std::uint64_t>(counts[0], 1);
  }
  const std::array<int, kSymbols> lengths = CodeLengths(counts);
  const std::array<std::uint32_t, kSymbols> codes = CanonicalCodes(lengths);
  // Each token's bits: a literal's code, or a length's code, its extra bits
  // and distance code 0 (one zero bit).
  std::array<std::uint32_t, 256 + kMaxMatch + 1> tokenBits{};
  std::array<std::uint8_t, 256 + kMaxMatch + 1> tokenCount{};
  for (int v = 0; v < 256; ++v) {
    tokenBits[v] = codes[v];
    tokenCount[v] = static_cast<std::uint8_t>(lengths[v]);
  }
  for (int length = kMinMatch; length <= kMaxMatch; ++length) {
    const LengthSymbol& l = lengthSymbols[length];
    const auto n = static_cast<std::uint32_t>(lengths[l.symbol]);
    tokenBits[256 + length] = codes[l.symbol] | l.extra << n;
    tokenCount[256 + length] = static_cast<std::uint8_t>(n + l.extraBits + 1);
  }

  std::uint8_t* p = out;
  // zlib header: deflate with a 32 KB window, the fastest level; 0x7801 is a
  // multiple of 31 as the header check requires.
  *p++ = 0x78;
  *p++ = 0x01;
  BitWriter bits(p);
  bits.Put(0b101, 3);           // the final block, dynamic codes
  bits.Put(kSymbols - 257, 5);  // HLIT: all 286 literal/length codes
  bits.Put(2 - 1, 5);           // HDIST: distance codes 0 and 1, one bit each
  bits.Put(19 - 4, 4);          // HCLEN: all 19 code-length codes
  // The code-length code: lengths 0..15 each in four bits, the repeat codes
  // 16..18 unused.
  for (int symbol : kCodeLengthOrder) bits.Put(symbol < 16 ? 4 : 0, 3);
  const auto putLength = [&](int length) {
    // Code for `length` among 16 four-bit codes: the canonical code is length
    // itself, sent from its highest bit.
    std::uint32_t reversed = 0;
    for (int i = 0; i < 4; ++i)
      reversed |= ((static_cast<std::uint32_t>(length) >> i) & 1u) << (3 - i);
    bits.Put(reversed, 4);
  };
  for (int length : lengths) putLength(length);
  putLength(1);  // distance code 0: distance 1
  putLength(1);  // distance code 1 (distance 2, unused), so the distance code is complete

  for (const std::uint16_t* t = tokens_.get(); t != tokensEnd; ++t) {
    bits.Put(tokenBits[*t], tokenCount[*t]);
  }
  bits.Put(codes[kEndOfBlock], static_cast<std::uint32_t>(lengths[kEndOfBlock]));
  p = bits.Flush();
  for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<std::uint8_t>(adler_ >> shift);
  return p;
}

void AppendRunDeflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
  RunDeflate deflate(size);
  deflate.Add(data, size);
  // Left uninitialised: only the pages written are touched, and copied out once its length is
  // known.
  const std::unique_ptr<std::uint8_t[]> stream(new std::uint8_t[RunDeflate::MostStreamBytes(size)]);
  out.insert(out.end(), stream.get(), deflate.Finish(stream.get()));
}

}  // namespace tensavg
