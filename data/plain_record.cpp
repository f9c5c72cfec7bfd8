// The nine numbers of a plain ANI line, whose commas the line's sweep found.
// Most fields are short decimals such as "1867.03": up to eight bytes after
// the sign, the digits and one point. Such a field is read from one 8-byte
// load, independently of the others: the bytes that are not digits found all
// at once, the digits gathered without the point and turned into their
// integer with three multiplications (eight digits in parallel). The value is
// then that of ParseNumber's short form, the integer (below 2^24) over the
// power of ten (number_form::ShortValue). Any other field is handed to
// ParseNumberField. Written here rather than left to fast_float: a whole line,
// its sweep included, takes about the time fast_float's from_chars takes for
// the nine numbers alone (BM_PlainAniLine, some 60 ns either way), with the
// same floats.
#include "data/plain_record.h"

#include <cstring>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TENSAVG_WIDE_NUMBERS 1
#endif

#include "data/number_text.h"

namespace tensavg {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// The masks of the bytes [0, n), n from 0 to 8.
constexpr std::uint64_t kLowBytes[9] = {
    0,
    0xFFULL,
    0xFFFFULL,
    0xFFFFFFULL,
    0xFFFFFFFFULL,
    0xFFFFFFFFFFULL,
    0xFFFFFFFFFFFFULL,
    0xFFFFFFFFFFFFFFULL,
    ~std::uint64_t{0},
};

// The bytes [0, n) of x kept, the others zero (n from 0 to 8): one load
// from the table rather than a branch and a shift.
std::uint64_t LowBytes(std::uint64_t x, unsigned n) {
  return x & kLowBytes[n];
}

// The integer of the eight digit values in x (the first, most significant,
// in its lowest byte).
std::uint32_t EightDigits(std::uint64_t x) {
  x = (x * 10) + (x >> 8);  // pairs of digits in every other byte
  x = (((x & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
       (((x >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
      32;
  return static_cast<std::uint32_t>(x);
}

// The field [p, fieldEnd), when it is short: up to eight bytes after the
// sign, digits with at most one point (the bytes up to p + 9 may be read).
// False for anything else.
bool ReadShortField(const char* p, const char* fieldEnd, float& value) {
  bool negative = false;
  if (p != fieldEnd && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  if (fieldEnd - p > 8 || fieldEnd - p <= 0) return false;
  const auto length = static_cast<unsigned>(fieldEnd - p);
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  // Digits become their values 0..9; a byte is no digit when its value is
  // above 9 (bit 7 set after adding 0x76 to its low seven bits, or set in it).
  const std::uint64_t values = bytes ^ (0x30 * kEveryByte);
  const std::uint64_t other = LowBytes(
      (((values & (0x7F * kEveryByte)) + 0x76 * kEveryByte) | values) & (0x80 * kEveryByte),
      length);
  std::uint64_t digits = LowBytes(values, length);
  unsigned count = length;
  unsigned fraction = 0;
  if (other != 0) {
    // One point, and nothing else that is no digit.
    const unsigned point = static_cast<unsigned>(__builtin_ctzll(other)) / 8;
    if ((other & (other - 1)) != 0 || p[point] != '.') return false;
    count = length - 1;
    fraction = length - point - 1;
    // The fraction's digits moved down one byte, over the point.
    digits = LowBytes(values, point) |
             (LowBytes(values >> 8, count) & ~LowBytes(~std::uint64_t{0}, point));
  }
  if (count == 0) return false;
  // Leading zero digits make the count up to eight.
  const std::uint32_t integer = EightDigits(digits << (8 * (8 - count)));
  if (integer >= number_form::kExactFloatLimit) return false;
  const float magnitude = number_form::ShortValue(integer, fraction);
  value = negative ? -magnitude : magnitude;
  return true;
}

// A field that is not short, or is too near the end of the bytes to be
// read eight bytes at once, as ParseNumberField reads it.
void ReadOtherField(const char* first, const char* last, float& value, bool& allNumbers) {
  bool whole = true;
  value = ParseNumberField(std::string_view(first, static_cast<std::size_t>(last - first)), whole);
  allNumbers = allNumbers && whole;
}

#if defined(TENSAVG_WIDE_NUMBERS)
// The helpers of ReadAniNumbersWide, compiled for the same processors and
// inlined.
#define TENSAVG_WIDE inline __attribute__((target("avx2,bmi,popcnt"), always_inline))
TENSAVG_WIDE __m256i Every(std::uint64_t x) {
  return _mm256_set1_epi64x(static_cast<long long>(x));
}

TENSAVG_WIDE __m256i Addresses(const char* a, const char* b, const char* c, const char* d) {
  return _mm256_set_epi64x(reinterpret_cast<long long>(d), reinterpret_cast<long long>(c),
                           reinterpret_cast<long long>(b), reinterpret_cast<long long>(a));
}
// The eight bytes from each of a, b, c, d, one lane each.
TENSAVG_WIDE long long EightBytes(const char* p) {
  long long x;
  std::memcpy(&x, p, sizeof x);
  return x;
}
TENSAVG_WIDE __m256i EightBytes(const char* a, const char* b, const char* c, const char* d) {
  return _mm256_set_epi64x(EightBytes(d), EightBytes(c), EightBytes(b), EightBytes(a));
}

// Four fields into out[0..3] as ReadShortField reads each, in the four
// 64-bit lanes of 256-bit vectors: the same integer and power of ten, hence
// the same float. Field j runs from the byte after before[j] up to after[j];
// the nine bytes from its first may be read. A field it does not take is
// read as ReadOtherField reads it, which clears `allNumbers` for one that is
// not all a number.
TENSAVG_WIDE void ReadFourFields(const char* const* before, const char* const* after, float* out,
                                 bool& allNumbers) {
  const __m256i ones = _mm256_set1_epi64x(-1);
  const __m256i zero = _mm256_setzero_si256();
  // Every lane is put together from registers: a vector loaded from what
  // was just stored piece by piece would wait for the stores.
  const char* const* const b = before;
  // The fields' first bytes and the bytes that end them, as addresses.
  const __m256i starts = _mm256_add_epi64(Addresses(b[0], b[1], b[2], b[3]), Every(1));
  const __m256i ends = Addresses(after[0], after[1], after[2], after[3]);
  // Eight bytes from the field's first; after a sign, the seven that follow
  // it (eight after a sign are left to the other reading).
  const __m256i fromFirst = EightBytes(b[0] + 1, b[1] + 1, b[2] + 1, b[3] + 1);
  const __m256i lead = _mm256_and_si256(fromFirst, Every(0xFF));
  const __m256i minus = _mm256_cmpeq_epi64(lead, Every('-'));
  const __m256i sign = _mm256_or_si256(minus, _mm256_cmpeq_epi64(lead, Every('+')));
  const __m256i raw = _mm256_blendv_epi8(fromFirst, _mm256_srli_epi64(fromFirst, 8), sign);
  __m256i length = _mm256_add_epi64(_mm256_sub_epi64(ends, starts), sign);
  // Up to eight bytes, seven after a sign, and at least one.
  const __m256i unfitLength =
      _mm256_or_si256(_mm256_cmpgt_epi64(length, _mm256_add_epi64(Every(8), sign)),
                      _mm256_cmpgt_epi64(Every(1), length));
  length = _mm256_blendv_epi8(length, Every(1), unfitLength);
  // The bytes [0, length) of each lane.
  const __m256i inField =
      _mm256_srlv_epi64(ones, _mm256_sub_epi64(Every(64), _mm256_slli_epi64(length, 3)));
  const __m256i values = _mm256_xor_si256(raw, Every(0x30 * kEveryByte));
  // Bit 7 of each byte in the field that is no digit.
  const __m256i other = _mm256_and_si256(
      _mm256_and_si256(
          _mm256_or_si256(_mm256_add_epi64(_mm256_and_si256(values, Every(0x7F * kEveryByte)),
                                           Every(0x76 * kEveryByte)),
                          values),
          Every(0x80 * kEveryByte)),
      inField);
  // At most one of them, and that one a point.
  const __m256i points =
      _mm256_and_si256(_mm256_cmpeq_epi8(raw, _mm256_set1_epi8('.')), Every(0x80 * kEveryByte));
  const __m256i atMostOne =
      _mm256_cmpeq_epi64(_mm256_and_si256(other, _mm256_sub_epi64(other, Every(1))), zero);
  const __m256i onlyPoints = _mm256_cmpeq_epi64(_mm256_andnot_si256(points, other), zero);
  const __m256i hasPoint = _mm256_xor_si256(_mm256_cmpeq_epi64(other, zero), ones);
  // The bytes before the point (every byte without one); the fraction's
  // digits moved down one byte, over the point.
  const __m256i beforePoint = _mm256_sub_epi64(_mm256_srli_epi64(other, 7), Every(1));
  const __m256i afterPoint = _mm256_andnot_si256(beforePoint, _mm256_srli_epi64(inField, 8));
  __m256i digits = _mm256_or_si256(_mm256_and_si256(_mm256_and_si256(values, beforePoint), inField),
                                   _mm256_and_si256(_mm256_srli_epi64(values, 8), afterPoint));
  // The fraction's digits, counted by their bytes.
  const __m256i fraction = _mm256_sad_epu8(_mm256_and_si256(afterPoint, Every(kEveryByte)), zero);
  // The digit count (the length less the point), leading zero digits making
  // it up to eight.
  const __m256i count = _mm256_add_epi64(length, hasPoint);
  digits = _mm256_sllv_epi64(digits, _mm256_slli_epi64(_mm256_sub_epi64(Every(8), count), 3));
  // Eight digits, the first in the lowest byte, into their integer: pairs,
  // fours, then the two fours of each lane.
  const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
  const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
  const __m256i integer =
      _mm256_add_epi64(_mm256_mul_epu32(fours, Every(10000)), _mm256_srli_epi64(fours, 32));
  const __m256i tooLarge = _mm256_cmpgt_epi64(integer, Every(number_form::kExactFloatLimit - 1));
  const __m256i noDigit = _mm256_cmpeq_epi64(count, zero);
  const __m256i bad = _mm256_or_si256(
      _mm256_or_si256(_mm256_xor_si256(atMostOne, ones), _mm256_xor_si256(onlyPoints, ones)),
      _mm256_or_si256(_mm256_or_si256(tooLarge, noDigit), unfitLength));
  // ShortValue of each lane: the integer (below 2^24) in double, times the
  // power, rounded to float; the sign set after.
  const __m256i halves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m128i integers = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(integer, halves));
  // kReciprocalPowers[fraction], fraction 0 to 7, from two registers of
  // four: the two halves of each double picked by their 32-bit places.
  const __m256i place = _mm256_or_si256(
      _mm256_slli_epi64(fraction, 1),
      _mm256_slli_epi64(_mm256_add_epi64(_mm256_slli_epi64(fraction, 1), Every(1)), 32));
  const __m256i lowPowers =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&number_form::kReciprocalPowers[0]));
  const __m256i highPowers =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&number_form::kReciprocalPowers[4]));
  const __m256d powers = _mm256_castsi256_pd(_mm256_blendv_epi8(
      _mm256_permutevar8x32_epi32(lowPowers, place), _mm256_permutevar8x32_epi32(highPowers, place),
      _mm256_cmpgt_epi64(fraction, Every(3))));
  const __m256d magnitudes = _mm256_mul_pd(_mm256_cvtepi32_pd(integers), powers);
  const __m128i signs =
      _mm_and_si128(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(minus, halves)),
                    _mm_set1_epi32(static_cast<int>(0x80000000u)));
  _mm_storeu_ps(out, _mm_xor_ps(_mm256_cvtpd_ps(magnitudes), _mm_castsi128_ps(signs)));
  const auto unfit = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(bad)));
  if (unfit == 0) return;
  for (int j = 0; j < 4; ++j) {
    if (unfit & (1u << j)) ReadOtherField(before[j] + 1, after[j], out[j], allNumbers);
  }
}
#undef TENSAVG_WIDE

// g++ 12 takes the undefined first values inside its own 512-bit intrinsics
// for uninitialised variables once they are inlined; they are not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The helpers of ReadAniNumbersWidest, as those of the wide form.
#define TENSAVG_WIDEST \
  inline __attribute__((target("avx512f,avx512bw,avx2,bmi,popcnt"), always_inline))
TENSAVG_WIDEST __m512i Every8(std::uint64_t x) {
  return _mm512_set1_epi64(static_cast<long long>(x));
}

// Fields 0 to 7 into out[0..7] as ReadFourFields reads four, in the eight
// 64-bit lanes of 512-bit vectors, its lane masks in mask registers. Field j
// runs from the byte after commas[j] up to commas[j + 1].
TENSAVG_WIDEST void ReadEightFields(const char* const* commas, float* out, bool& allNumbers) {
  const char* const* const c = commas;
  const auto address = [](const char* a) { return reinterpret_cast<long long>(a); };
  // Put together from registers, as in ReadFourFields; the ends are the
  // commas one lane on, the ninth joined at the top.
  const __m512i before =
      _mm512_set_epi64(address(c[7]), address(c[6]), address(c[5]), address(c[4]), address(c[3]),
                       address(c[2]), address(c[1]), address(c[0]));
  const __m512i starts = _mm512_add_epi64(before, Every8(1));
  const __m512i ends = _mm512_alignr_epi64(_mm512_set1_epi64(address(c[8])), before, 1);
  const __m512i fromFirst = _mm512_set_epi64(
      EightBytes(c[7] + 1), EightBytes(c[6] + 1), EightBytes(c[5] + 1), EightBytes(c[4] + 1),
      EightBytes(c[3] + 1), EightBytes(c[2] + 1), EightBytes(c[1] + 1), EightBytes(c[0] + 1));
  const __m512i lead = _mm512_and_si512(fromFirst, Every8(0xFF));
  const __mmask8 minus = _mm512_cmpeq_epi64_mask(lead, Every8('-'));
  const __mmask8 sign = minus | _mm512_cmpeq_epi64_mask(lead, Every8('+'));
  const __m512i raw = _mm512_mask_srli_epi64(fromFirst, sign, fromFirst, 8);
  __m512i length = _mm512_mask_sub_epi64(_mm512_sub_epi64(ends, starts), sign,
                                         _mm512_sub_epi64(ends, starts), Every8(1));
  // Up to eight bytes, seven after a sign, and at least one.
  const __mmask8 unfitLength =
      _mm512_cmpgt_epi64_mask(length,
                              _mm512_mask_sub_epi64(Every8(8), sign, Every8(8), Every8(1))) |
      _mm512_cmpgt_epi64_mask(Every8(1), length);
  length = _mm512_mask_mov_epi64(length, unfitLength, Every8(1));
  // The bytes [0, length) of each lane.
  const __m512i inField = _mm512_srlv_epi64(
      _mm512_set1_epi64(-1), _mm512_sub_epi64(Every8(64), _mm512_slli_epi64(length, 3)));
  const __m512i values = _mm512_xor_si512(raw, Every8(0x30 * kEveryByte));
  // Bit 7 of each byte in the field that is no digit.
  const __m512i other = _mm512_and_si512(
      _mm512_and_si512(
          _mm512_or_si512(_mm512_add_epi64(_mm512_and_si512(values, Every8(0x7F * kEveryByte)),
                                           Every8(0x76 * kEveryByte)),
                          values),
          Every8(0x80 * kEveryByte)),
      inField);
  // At most one of them, and that one a point.
  const __m512i points = _mm512_maskz_mov_epi8(_mm512_cmpeq_epi8_mask(raw, _mm512_set1_epi8('.')),
                                               Every8(0x80 * kEveryByte));
  const __mmask8 moreThanOne = _mm512_test_epi64_mask(other, _mm512_sub_epi64(other, Every8(1)));
  const __m512i notPoint = _mm512_andnot_si512(points, other);
  const __mmask8 notPoints = _mm512_test_epi64_mask(notPoint, notPoint);
  const __mmask8 hasPoint = _mm512_test_epi64_mask(other, other);
  // The bytes before the point (every byte without one); the fraction's
  // digits moved down one byte, over the point.
  const __m512i beforePoint = _mm512_sub_epi64(_mm512_srli_epi64(other, 7), Every8(1));
  const __m512i afterPoint = _mm512_andnot_si512(beforePoint, _mm512_srli_epi64(inField, 8));
  __m512i digits = _mm512_or_si512(_mm512_and_si512(_mm512_and_si512(values, beforePoint), inField),
                                   _mm512_and_si512(_mm512_srli_epi64(values, 8), afterPoint));
  // The fraction's digits, counted by their bytes.
  const __m512i fraction =
      _mm512_sad_epu8(_mm512_and_si512(afterPoint, Every8(kEveryByte)), _mm512_setzero_si512());
  // The digit count (the length less the point), leading zero digits making
  // it up to eight.
  const __m512i count = _mm512_mask_sub_epi64(length, hasPoint, length, Every8(1));
  digits = _mm512_sllv_epi64(digits, _mm512_slli_epi64(_mm512_sub_epi64(Every8(8), count), 3));
  // Eight digits, the first in the lowest byte, into their integer.
  const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
  const __m512i fours = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
  const __m512i integer =
      _mm512_add_epi64(_mm512_mul_epu32(fours, Every8(10000)), _mm512_srli_epi64(fours, 32));
  const __mmask8 tooLarge =
      _mm512_cmpgt_epi64_mask(integer, Every8(number_form::kExactFloatLimit - 1));
  const __mmask8 noDigit = _mm512_cmpeq_epi64_mask(count, _mm512_setzero_si512());
  const auto bad =
      static_cast<unsigned>(moreThanOne | notPoints | tooLarge | noDigit | unfitLength);
  // ShortValue of each lane: the integer (below 2^24) in double, times
  // kReciprocalPowers[fraction], the sign set in double (rounding to float
  // keeps it), then rounded to float.
  const __m512d powers =
      _mm512_permutexvar_pd(fraction, _mm512_loadu_pd(&number_form::kReciprocalPowers[0]));
  const __m512d magnitudes =
      _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(integer)), powers);
  const __m512d withSigns = _mm512_castsi512_pd(
      _mm512_mask_xor_epi64(_mm512_castpd_si512(magnitudes), minus, _mm512_castpd_si512(magnitudes),
                            Every8(0x8000000000000000ULL)));
  _mm256_storeu_ps(out, _mm512_cvtpd_ps(withSigns));
  if (bad == 0) return;
  for (int j = 0; j < 8; ++j) {
    if (bad & (1u << j)) ReadOtherField(commas[j] + 1, commas[j + 1], out[j], allNumbers);
  }
}
#undef TENSAVG_WIDEST
#endif

}  // namespace

#if defined(TENSAVG_WIDE_NUMBERS)
__attribute__((target("avx2,bmi,popcnt"))) void ReadAniNumbersWide(const char* const* commas,
                                                                   const char* lineEnd,
                                                                   const char* end,
                                                                   AniValues& result) {
  // The fields' first bytes come in order: the last one's nine bytes within
  // the bytes in memory, so are all of them.
  if (end - commas[8] - 1 < 9) {
    result = ReadAniNumbers(commas, lineEnd, end);
    return;
  }
  result.allNumbers = true;
  // Fields 0 to 3 and 4 to 7 in vectors; the last eight bytes at a time.
  ReadFourFields(commas, commas + 1, result.values, result.allNumbers);
  ReadFourFields(commas + 4, commas + 5, result.values + 4, result.allNumbers);
  if (!ReadShortField(commas[8] + 1, lineEnd, result.values[8])) {
    ReadOtherField(commas[8] + 1, lineEnd, result.values[8], result.allNumbers);
  }
}

__attribute__((target("avx512f,avx512bw,avx2,bmi,popcnt"))) void ReadAniNumbersWidest(
    const char* const* commas, const char* lineEnd, const char* end, AniValues& result) {
  if (end - commas[8] - 1 < 9) {
    result = ReadAniNumbers(commas, lineEnd, end);
    return;
  }
  result.allNumbers = true;
  ReadEightFields(commas, result.values, result.allNumbers);
  if (!ReadShortField(commas[8] + 1, lineEnd, result.values[8])) {
    ReadOtherField(commas[8] + 1, lineEnd, result.values[8], result.allNumbers);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#else
void ReadAniNumbersWide(const char* const* commas, const char* lineEnd, const char* end,
                        AniValues& result) {
  result = ReadAniNumbers(commas, lineEnd, end);
}
void ReadAniNumbersWidest(const char* const* commas, const char* lineEnd, const char* end,
                          AniValues& result) {
  result = ReadAniNumbers(commas, lineEnd, end);
}

#endif

void ReadNumberPair(const char* first, const char* second, const char* lineEnd, const char* end,
                    float& x, float& y) {
  bool whole = true;
  if (end - first - 1 < 9 || !ReadShortField(first + 1, second, x)) {
    ReadOtherField(first + 1, second, x, whole);
  }
  if (end - second - 1 < 9 || !ReadShortField(second + 1, lineEnd, y)) {
    ReadOtherField(second + 1, lineEnd, y, whole);
  }
}

AniValues ReadAniNumbers(const char* const* commas, const char* lineEnd, const char* end) {
  AniValues result;
  for (int k = 0; k < 9; ++k) {
    const char* const first = commas[k] + 1;
    const char* const last = k < 8 ? commas[k + 1] : lineEnd;
    // One byte of sign and eight more are read at once.
    if (end - first >= 9 && ReadShortField(first, last, result.values[k])) continue;
    bool whole = true;
    result.values[k] =
        ParseNumberField(std::string_view(first, static_cast<std::size_t>(last - first)), whole);
    result.allNumbers = result.allNumbers && whole;
  }
  return result;
}

}  // namespace tensavg
