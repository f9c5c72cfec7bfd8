// What the site sums take of many samples, several at a time.
//
// Each lane of a vector of doubles carries one sample through the very
// operations of SampleParameters (up to the shape) and of FormSampleTensor, in
// their order and at their precisions (float where a value is stored, double
// inside a formula). Only the tests that keep a sample out of the sums are
// taken afterwards, lane by lane, on the stored values: the tests are the same
// and every value they read is the same, so each result equals the one-sample
// functions' bit for bit. A lane whose sample would stop early (K1 = 0, say)
// runs on through divisions by zero and NaNs, harmlessly: its values are
// never kept.
//
// Lanes: eight on a processor with AVX-512F, four with AVX, else two (SSE2).
// None contracts a product and a sum into one rounding: the build turns
// contraction off, so no fused multiply-add is formed even where the target
// has one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/cpu_features.h"
#include "tensor/angle_table.h"
#include "tensor/double_pairs.h"
#include "tensor/sample_parameters.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TENSAVG_WIDE_LANES 1
#include <immintrin.h>
#endif

namespace tensavg {
namespace {

#define TENSAVG_LANES inline __attribute__((always_inline))

template <int N>
struct Lanes;
// Doubles D and floats F at each width, and the results of tests on them,
// all bits set in a lane where the test holds: I on floats, W on doubles.
template <>
struct Lanes<2> {
  using D = Double2;
  using F = Float2;
  using I = std::int32_t __attribute__((vector_size(8)));
  using W = std::int64_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
  using D = double __attribute__((vector_size(32)));
  using F = float __attribute__((vector_size(16)));
  using I = std::int32_t __attribute__((vector_size(16)));
  using W = std::int64_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
  using D = double __attribute__((vector_size(64)));
  using F = float __attribute__((vector_size(32)));
  using I = std::int32_t __attribute__((vector_size(32)));
  using W = std::int64_t __attribute__((vector_size(64)));
};

// The trig of an angle from the table, or worked out where there is none.
struct TableTrig {
  const DecimalAngleTable& table;
  TENSAVG_LANES AngleTrig operator()(float degrees) const { return table.Of(degrees); }
};
struct PlainTrig {
  TENSAVG_LANES AngleTrig operator()(float degrees) const { return AngleTrig(degrees); }
};

template <int N>
struct LaneValues {
  using D = typename Lanes<N>::D;
  using F = typename Lanes<N>::F;
  D trace;
  F km, l, f;
  F det;
  F T[6];  // xx, xy, xz, yy, yz, zz
  // Set in a lane whose sample enters the sums.
  typename Lanes<N>::I enters;
};

// One term pair of the component (R, C): the axis K times the two products of
// the cross product's component C of the other two axes.
template <int K, int R, int C, class D>
TENSAVG_LANES void AddTerms(const D (&s)[3][3], const D (&d)[3], D& first, D& second) {
  constexpr int u = (C + 1) % 3, v = (C + 2) % 3;
  const D* a = s[(K + 1) % 3];
  const D* b = s[(K + 2) % 3];
  const D dk = d[K] * s[K][R];
  first += dk * a[u] * b[v];
  second += dk * a[v] * b[u];
}

template <int R, int C, class D, class F>
TENSAVG_LANES void Component(const D (&s)[3][3], const D (&d)[3], const D& det, F& t) {
  D first = {}, second = {};
  AddTerms<0, R, C>(s, d, first, second);
  AddTerms<1, R, C>(s, d, first, second);
  AddTerms<2, R, C>(s, d, first, second);
  t = __builtin_convertvector(first / det - second / det, F);
}

// What each lane reads of its sample: K1, K2, K3 and the trig of each axis,
// cosine and sine of D, then of I.
template <int N>
struct LaneInput {
  using D = typename Lanes<N>::D;
  D K[3];
  D dc[3], ds[3], ic[3], is[3];
};

// The samples' values one lane at a time.
template <int N, class Trig>
TENSAVG_LANES void LoadLanes(const Measurement* const* in, const Trig& angles, LaneInput<N>& v) {
  for (int j = 0; j < N; ++j) {
    const Measurement& m = *in[j];
    v.K[0][j] = m.K1;
    v.K[1][j] = m.K2;
    v.K[2][j] = m.K3;
    const float Ds[3] = {m.D1, m.D2, m.D3}, Is[3] = {m.I1, m.I2, m.I3};
    for (int k = 0; k < 3; ++k) {
      const AngleTrig d = angles(Ds[k]), i = angles(Is[k]);
      v.dc[k][j] = d.c;
      v.ds[k][j] = d.s;
      v.ic[k][j] = i.c;
      v.is[k][j] = i.s;
    }
  }
}

#if defined(TENSAVG_WIDE_LANES)
#define TENSAVG_EIGHT_LANES __attribute__((target("avx512f"), always_inline)) inline

// An entry's cosine and sine, side by side.
static_assert(offsetof(AngleTrig, s) == sizeof(double));
TENSAVG_EIGHT_LANES __m128 EntryPair(const DecimalAngleTable::Entry* entries, int k) {
  return _mm_castpd_ps(_mm_loadu_pd(&entries[k].trig.c));
}

// The trig of eight angles, from the table where it holds them; a lane whose
// angle is not the table's (the float of its nearest tenth is another, or it
// lies outside) has its trig worked out alone, as DecimalAngleTable::Of does.
TENSAVG_EIGHT_LANES void TrigOfEight(const DecimalAngleTable& table, __m256 degrees, Lanes<8>::D& c,
                                     Lanes<8>::D& s) {
  // The nearest tenth rounded as the table's own lookup rounds it (any
  // rounding would do), and the table's float of that tenth, k / 10.
  const __m256i tenth = _mm256_cvtps_epi32(_mm256_mul_ps(degrees, _mm256_set1_ps(10.0f)));
  const __m256 angle = _mm256_div_ps(_mm256_cvtepi32_ps(tenth), _mm256_set1_ps(10.0f));
  const __m256i inside = _mm256_and_si256(
      _mm256_cmpgt_epi32(tenth, _mm256_set1_epi32(DecimalAngleTable::kLowestTenth - 1)),
      _mm256_cmpgt_epi32(_mm256_set1_epi32(DecimalAngleTable::kHighestTenth + 1), tenth));
  // The same bits: -0 is not the table's 0.
  const __m256i found = _mm256_and_si256(
      _mm256_cmpeq_epi32(_mm256_castps_si256(angle), _mm256_castps_si256(degrees)), inside);
  alignas(32) int entry[8];
  _mm256_store_si256(
      reinterpret_cast<__m256i*>(entry),
      _mm256_and_si256(_mm256_sub_epi32(tenth, _mm256_set1_epi32(DecimalAngleTable::kLowestTenth)),
                       found));
  // Each entry's (cosine, sine): lanes 0, 2, 4, 6 in `even`, 1, 3, 5, 7 in
  // `odd`, so that their low and high halves interleaved are the cosines and
  // the sines in lane order.
  const DecimalAngleTable::Entry* entries = table.Entries();
  __m512 even = _mm512_castps128_ps512(EntryPair(entries, entry[0]));
  __m512 odd = _mm512_castps128_ps512(EntryPair(entries, entry[1]));
  even = _mm512_insertf32x4(even, EntryPair(entries, entry[2]), 1);
  odd = _mm512_insertf32x4(odd, EntryPair(entries, entry[3]), 1);
  even = _mm512_insertf32x4(even, EntryPair(entries, entry[4]), 2);
  odd = _mm512_insertf32x4(odd, EntryPair(entries, entry[5]), 2);
  even = _mm512_insertf32x4(even, EntryPair(entries, entry[6]), 3);
  odd = _mm512_insertf32x4(odd, EntryPair(entries, entry[7]), 3);
  const Lanes<8>::D evenPairs = _mm512_castps_pd(even), oddPairs = _mm512_castps_pd(odd);
  c = __builtin_shufflevector(evenPairs, oddPairs, 0, 8, 2, 10, 4, 12, 6, 14);
  s = __builtin_shufflevector(evenPairs, oddPairs, 1, 9, 3, 11, 5, 13, 7, 15);
  unsigned missing = ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(found))) & 0xffu;
  while (missing) {
    const int j = __builtin_ctz(missing);
    missing &= missing - 1;
    const AngleTrig t(degrees[j]);
    c[j] = t.c;
    s[j] = t.s;
  }
}

// Eight samples' values, each field of the eight in one vector, and the
// axes' trig looked up eight angles at a time.
static_assert(sizeof(Measurement) == 9 * sizeof(float));
__attribute__((target("avx512f"), noinline)) void LoadEight(const Measurement* const* in,
                                                            const DecimalAngleTable& table,
                                                            LaneInput<8>& v) {
  // The first eight of the nine fields of the eight samples, one sample a
  // row, turned into one field a row; the ninth, K3, a lane at a time.
  __m256 r[8];
  for (int j = 0; j < 8; ++j) r[j] = _mm256_loadu_ps(&in[j]->D1);
  __m256 t[8], u[8], fields[9];
  for (int j = 0; j < 8; j += 2) {
    t[j] = _mm256_unpacklo_ps(r[j], r[j + 1]);
    t[j + 1] = _mm256_unpackhi_ps(r[j], r[j + 1]);
  }
  for (int j = 0; j < 8; j += 4) {
    u[j] = _mm256_shuffle_ps(t[j], t[j + 2], 0x44);
    u[j + 1] = _mm256_shuffle_ps(t[j], t[j + 2], 0xee);
    u[j + 2] = _mm256_shuffle_ps(t[j + 1], t[j + 3], 0x44);
    u[j + 3] = _mm256_shuffle_ps(t[j + 1], t[j + 3], 0xee);
  }
  for (int k = 0; k < 4; ++k) {
    fields[k] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
    fields[k + 4] = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
  }
  fields[8] = _mm256_setr_ps(in[0]->K3, in[1]->K3, in[2]->K3, in[3]->K3, in[4]->K3, in[5]->K3,
                             in[6]->K3, in[7]->K3);
  for (int k = 0; k < 3; ++k) {
    v.K[k] = __builtin_convertvector(fields[3 * k + 2], Lanes<8>::D);
    TrigOfEight(table, fields[3 * k], v.dc[k], v.ds[k]);
    TrigOfEight(table, fields[3 * k + 1], v.ic[k], v.is[k]);
  }
}
#endif

// The samples in[0..N) in lanes 0..N-1.
template <int N, class Trig>
TENSAVG_LANES void FormLanes(const Measurement* const* in, Normalisation rule, const Trig& angles,
                             LaneValues<N>& p) {
  using D = typename Lanes<N>::D;
  using F = typename Lanes<N>::F;
  // Rounding to float, and widening back, one conversion a lane. Both are
  // written out: a function returning four doubles or eight floats in one
  // register would be called differently with and without AVX, so none does.

  LaneInput<N> v;
#if defined(TENSAVG_WIDE_LANES)
  if constexpr (N == 8 && std::is_same_v<Trig, TableTrig>) {
    LoadEight(in, angles.table, v);
  } else {
    LoadLanes<N>(in, angles, v);
  }
#else
  LoadLanes<N>(in, angles, v);
#endif
  const D K1 = v.K[0], K2 = v.K[1], K3 = v.K[2];
  const D(&dc)[3] = v.dc;
  const D(&ds)[3] = v.ds;
  const D(&ic)[3] = v.ic;
  const D(&is)[3] = v.is;

  // SampleParameters: Km and the indices, which need only be finite here.
  p.km = __builtin_convertvector((K1 + K2 + K3) / 3, F);
  const D km = __builtin_convertvector(p.km, D);
  p.l = __builtin_convertvector((K1 - K2) / km, F);
  p.f = __builtin_convertvector((K2 - K3) / km, F);
  const F a = __builtin_convertvector((K1 - K3) / km, F);
  F unfinite = (p.km - p.km) + (p.l - p.l) + (p.f - p.f) + (a - a);

  // FormSampleTensor.
  p.trace = K1 + K2 + K3;
  const F e[3] = {__builtin_convertvector(K1 / K1, F), __builtin_convertvector(K2 / K1, F),
                  __builtin_convertvector(K3 / K1, F)};
  D s[3][3];
  for (int k = 0; k < 3; ++k) {
    const D r = __builtin_convertvector(e[k], D);
    const F v[3] = {__builtin_convertvector(r * dc[k] * ic[k], F),
                    __builtin_convertvector(r * ds[k] * ic[k], F),
                    __builtin_convertvector(r * is[k], F)};
    for (int c = 0; c < 3; ++c) {
      unfinite += v[c] - v[c];
      s[k][c] = __builtin_convertvector(v[c], D);
    }
  }

  const D x1 = s[0][0], y1 = s[0][1], z1 = s[0][2];
  const D x2 = s[1][0], y2 = s[1][1], z2 = s[1][2];
  const D x3 = s[2][0], y3 = s[2][1], z3 = s[2][2];
  p.det = __builtin_convertvector(
      x1 * y2 * z3 + x3 * y1 * z2 + x2 * y3 * z1 - (x1 * y3 * z2 + x2 * y1 * z3 + x3 * y2 * z1), F);
  unfinite += p.det - p.det;

  D d[3] = {__builtin_convertvector(e[0], D), __builtin_convertvector(e[1], D),
            __builtin_convertvector(e[2], D)};
  if (rule == Normalisation::Trace) {
    d[0] = __builtin_convertvector(__builtin_convertvector(K1 / p.trace, F), D);
    d[1] = __builtin_convertvector(__builtin_convertvector(K2 / p.trace, F), D);
    d[2] = __builtin_convertvector(__builtin_convertvector(K3 / p.trace, F), D);
  }
  const D det = __builtin_convertvector(p.det, D);
  Component<0, 0>(s, d, det, p.T[0]);
  Component<0, 1>(s, d, det, p.T[1]);
  Component<0, 2>(s, d, det, p.T[2]);
  Component<1, 1>(s, d, det, p.T[3]);
  Component<1, 2>(s, d, det, p.T[4]);
  Component<2, 2>(s, d, det, p.T[5]);
  for (const F& t : p.T) unfinite += t - t;

  // The tests of SampleParameters and FormSampleTensor on the lane's values;
  // together they keep a sample out exactly where one of them, taken in its
  // function's order, fails: Km is 0 or L + F is 0 (no shape), K1 is 0 or
  // Det is 0, or a value is not finite (`unfinite` is then NaN; x - x is 0
  // for a finite x and NaN otherwise, and a NaN stays in a sum); under the
  // trace rule, the trace is 0 or not finite.
  const D lf = __builtin_convertvector(p.l, D) + __builtin_convertvector(p.f, D);
  typename Lanes<N>::W wide = (K1 != 0) & (lf != 0);
  if (rule == Normalisation::Trace) wide &= (p.trace != 0) & (p.trace - p.trace == 0);
  p.enters = (p.km != 0) & (p.det != 0) & (unfinite == 0) &
             __builtin_convertvector(wide, typename Lanes<N>::I);
}

// Lane `lane`'s result.
template <int N>
TENSAVG_LANES void LaneResult(const LaneValues<N>& p, int lane, SampleForSums& out) {
  out = SampleForSums{};
  if (!p.enters[lane]) return;
  out.Enters = true;
  out.Km = p.km[lane];
  out.T = {p.T[0][lane], p.T[1][lane], p.T[2][lane], p.T[3][lane], p.T[4][lane], p.T[5][lane]};
}

// Every sample in groups of N; the last group's empty lanes repeat its last
// sample.
template <int N, class Trig>
TENSAVG_LANES void FormAll(std::span<const Measurement* const> in, Normalisation rule,
                           const Trig& angles, SampleForSums* out) {
  for (std::size_t i = 0; i < in.size(); i += N) {
    const Measurement* group[N];
    const std::size_t filled = in.size() - i < N ? in.size() - i : N;
    for (std::size_t j = 0; j < N; ++j) group[j] = in[i + (j < filled ? j : filled - 1)];
    LaneValues<N> p;
    FormLanes<N>(group, rule, angles, p);
    for (std::size_t j = 0; j < filled; ++j) {
      LaneResult<N>(p, static_cast<int>(j), out[i + j]);
    }
  }
}

template <int N>
TENSAVG_LANES void FormAll(std::span<const Measurement* const> in, Normalisation rule,
                           const DecimalAngleTable* angles, SampleForSums* out) {
  if (angles) {
    FormAll<N>(in, rule, TableTrig{*angles}, out);
  } else {
    FormAll<N>(in, rule, PlainTrig{}, out);
  }
}

#if defined(TENSAVG_WIDE_LANES)
__attribute__((target("avx"))) void FormAllInFours(std::span<const Measurement* const> in,
                                                   Normalisation rule,
                                                   const DecimalAngleTable* angles,
                                                   SampleForSums* out) {
  FormAll<4>(in, rule, angles, out);
}
__attribute__((target("avx512f"))) void FormAllInEights(std::span<const Measurement* const> in,
                                                        Normalisation rule,
                                                        const DecimalAngleTable* angles,
                                                        SampleForSums* out) {
  FormAll<8>(in, rule, angles, out);
}
#endif

}  // namespace

LaneWidth WidestLanes() {
#if defined(TENSAVG_WIDE_LANES)
  if (HasAvx512f()) return LaneWidth::Eight;
  if (HasAvx()) return LaneWidth::Four;
#endif
  return LaneWidth::Two;
}

void SamplesForSums(std::span<const Measurement* const> in, Normalisation rule,
                    const DecimalAngleTable* angles, std::span<SampleForSums> out,
                    LaneWidth widest) {
  const LaneWidth width = std::min(widest, WidestLanes());
#if defined(TENSAVG_WIDE_LANES)
  if (width == LaneWidth::Eight) {
    FormAllInEights(in, rule, angles, out.data());
    return;
  }
  if (width == LaneWidth::Four) {
    FormAllInFours(in, rule, angles, out.data());
    return;
  }
#endif
  FormAll<2>(in, rule, angles, out.data());
}

}  // namespace tensavg
