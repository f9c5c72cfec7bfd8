#include "data/census_sweep.h"

#include "data/byte_masks.h"
#include "data/record_skipper.h"
#include "platform/cpu_features.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TENSAVG_CENSUS_SWEEP 1
#endif

namespace tensavg {

namespace {

#if defined(TENSAVG_CENSUS_SWEEP)
// The masks of 64 bytes by two 32-byte compares per byte kind, or by one
// 64-byte compare.
struct Bytes256 {
  __attribute__((target("avx2,bmi,popcnt"))) static inline ByteMasks64 Of(const char* p) {
    return byte_masks::Of64On256(p);
  }
};
struct Bytes512 {
  __attribute__((target("avx512bw,bmi,popcnt"))) static inline ByteMasks64 Of(const char* p) {
    return byte_masks::Of64On512(p);
  }
};

// The bits below the lowest set bit of x (not zero).
inline std::uint64_t BelowLowest(std::uint64_t x) {
  return (x ^ (x - 1)) >> 1;
}

// The sweep of a line from p that ends within 128 bytes, with at least 128
// bytes from p in memory: into `line` (fresh), and true; false when the line
// runs on past them. Inlined into the functions built for each width below.
template <class Bytes>
__attribute__((always_inline)) inline bool SweepShortLine(const char* p, LineSweep& line) {
  const ByteMasks64 low = Bytes::Of(p);
  std::uint64_t commasLow = 0, commasHigh = 0, othersLow = 0, othersHigh = 0;
  if (low.ends != 0) {
    const std::uint64_t before = BelowLowest(low.ends);
    commasLow = low.commas & before;
    othersLow = low.others & before;
    line.lineEnd = p + __builtin_ctzll(low.ends);
  } else {
    const ByteMasks64 high = Bytes::Of(p + 64);
    if (high.ends == 0) return false;
    const std::uint64_t before = BelowLowest(high.ends);
    commasLow = low.commas;
    othersLow = low.others;
    commasHigh = high.commas & before;
    othersHigh = high.others & before;
    line.lineEnd = p + 64 + __builtin_ctzll(high.ends);
  }
  line.commas = static_cast<std::uint32_t>(__builtin_popcountll(commasLow) +
                                           __builtin_popcountll(commasHigh));
  // A blank or quote counts only after the first comma.
  if (commasLow != 0) {
    line.firstComma = p + __builtin_ctzll(commasLow);
    othersLow &= ~(commasLow ^ (commasLow - 1));
    line.blankOrQuoteAfterComma = (othersLow | othersHigh) != 0;
  } else if (commasHigh != 0) {
    line.firstComma = p + 64 + __builtin_ctzll(commasHigh);
    othersHigh &= ~(commasHigh ^ (commasHigh - 1));
    line.blankOrQuoteAfterComma = othersHigh != 0;
  }
  return true;
}

template <class Bytes>
__attribute__((always_inline)) inline LineSweep SweepCounting(const char* p, const char* end) {
  LineSweep line;
  if (end - p >= 128 && SweepShortLine<Bytes>(p, line)) return line;
  return SweepLine(p, end);
}

// Passes over the usual AMO and ANI lines and the group lines from the
// reading's position, each counted in `census` as SkipOtherRecords counts it,
// and stops at the first other line, at `limit`, or where fewer than 128
// bytes are left in memory. The usual line: its type field ended by a comma
// within 128 bytes of its start, the line end too, and for AMO and ANI ten
// commas in all and no blank or quote after the first.
template <class Bytes>
__attribute__((always_inline)) inline void PassUsualLines(FieldReader& reader, std::int64_t limit,
                                                          RecordCensus* census, bool checkNumbers) {
  const ByteWindow& window = reader.Window();
  const char* const end = window.End();
  const char* const last = window.At(limit);
  for (const char* type = window.Cursor(); type < last && end - type >= 128;) {
    LineSweep line;
    if (!SweepShortLine<Bytes>(type, line) || line.firstComma == nullptr) return;
    // The kinds taken here begin with three letters: the sweep from the
    // type's first byte counts what the one from its second does, and the
    // type's trailing blanks are trimmed as the skipper trims them.
    const char* trimmed = line.firstComma;
    while (trimmed > type && trimmed[-1] == ' ') --trimmed;
    const RecordKind kind = KindOfText(type, static_cast<std::size_t>(trimmed - type));
    const bool sample = kind == RecordKind::Sample || kind == RecordKind::Anisotropy;
    if (!sample && kind != RecordKind::Group) return;
    if (sample && (line.commas != 10 || line.blankOrQuoteAfterComma)) return;
    const char* const lineEnd = line.lineEnd;
    const char* next = lineEnd + 1;
    if (*lineEnd == '\r') {
      if (next == end) return;  // its line feed may be in the next chunk
      if (*next == '\n') ++next;
    }
    if (census) {
      // RecordCensus::Add written out for these kinds: a group line, or a line
      // of ten fields whose numbers alone are left to check. This loop runs
      // for every line of the file; the call made start-up 6 % more
      // instructions.
      const std::int64_t at = reader.Line();
      if (!sample) {
        census->group.Add(at);
      } else {
        (kind == RecordKind::Sample ? census->sample : census->anisotropy).Add(at);
        if (checkNumbers && kind == RecordKind::Anisotropy) {
          const char* const rest = line.firstComma + 1;
          const std::string_view fields(rest, static_cast<std::size_t>(lineEnd - rest));
          if (!CheckPlainFields(kind, fields, true).allNumbers) census->notNumbers.Add(at);
        }
      }
    }
    reader.PassRecordLine(next);
    type = next;
  }
}

__attribute__((target("avx2,bmi,popcnt"))) LineSweep SweepCounting256(const char* p,
                                                                      const char* end) {
  return SweepCounting<Bytes256>(p, end);
}
__attribute__((target("avx512bw,bmi,popcnt"))) LineSweep SweepCounting512(const char* p,
                                                                          const char* end) {
  return SweepCounting<Bytes512>(p, end);
}
__attribute__((target("avx2,bmi,popcnt"))) void PassUsualLines256(FieldReader& reader,
                                                                  std::int64_t limit,
                                                                  RecordCensus* census,
                                                                  bool checkNumbers) {
  PassUsualLines<Bytes256>(reader, limit, census, checkNumbers);
}
__attribute__((target("avx512bw,bmi,popcnt"))) void PassUsualLines512(FieldReader& reader,
                                                                      std::int64_t limit,
                                                                      RecordCensus* census,
                                                                      bool checkNumbers) {
  PassUsualLines<Bytes512>(reader, limit, census, checkNumbers);
}
#endif

}  // namespace

LineSweep SweepLineCounting(const char* p, const char* end, PlainLineWidth width) {
#if defined(TENSAVG_CENSUS_SWEEP)
  if (width == PlainLineWidth::kWidest) return SweepCounting512(p, end);
  if (width == PlainLineWidth::kWide) return SweepCounting256(p, end);
#else
  (void)width;
#endif
  return SweepLine(p, end);
}

void SkipToSiteOrCollection(FieldReader& reader, std::int64_t limit, RecordCensus* census,
                            bool checkNumbers, PlainLineWidth width) {
#if defined(TENSAVG_CENSUS_SWEEP)
  if (width != PlainLineWidth::kNarrow) {
    for (;;) {
      if (width == PlainLineWidth::kWidest) {
        PassUsualLines512(reader, limit, census, checkNumbers);
      } else {
        PassUsualLines256(reader, limit, census, checkNumbers);
      }
      // Any other line, one record at a time: SkipOtherRecords stops at the
      // next one, which begins at or after the byte after this one's start.
      const std::int64_t at = reader.Offset();
      if (at >= limit) return;
      SkipOtherRecords(reader, "COL", "SIT", at + 1, census, checkNumbers);
      if (reader.Offset() == at) return;
    }
  }
#endif
  SkipOtherRecords(reader, "COL", "SIT", limit, census, checkNumbers);
}

}  // namespace tensavg
