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
#include <cmath>
#include <cstddef>

#include "tensor/angle_table.h"
#include "tensor/double_pairs.h"
#include "tensor/sample_parameters.h"

namespace tensavg {
namespace {

#define TENSAVG_LANES inline __attribute__((always_inline))

template <int N>
struct Lanes;
template <>
struct Lanes<2> {
  using D = Double2;
  using F = Float2;
};
template <>
struct Lanes<4> {
  using D = double __attribute__((vector_size(32)));
  using F = float __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  using D = double __attribute__((vector_size(64)));
  using F = float __attribute__((vector_size(32)));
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
  // 0 in a lane while every stored value there is finite: x - x is 0 for a
  // finite x and NaN otherwise, and a NaN stays in a sum.
  F unfinite;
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

// The samples in[0..N) in lanes 0..N-1.
template <int N, class Trig>
TENSAVG_LANES void FormLanes(const Measurement* const* in, Normalisation rule, const Trig& angles,
                             LaneValues<N>& p) {
  using D = typename Lanes<N>::D;
  using F = typename Lanes<N>::F;
  // Rounding to float, and widening back, one conversion a lane. Both are
  // written out: a function returning four doubles or eight floats in one
  // register would be called differently with and without AVX, so none does.

  D K1, K2, K3;
  // The trig of each axis: cosine and sine of D, then of I.
  D dc[3], ds[3], ic[3], is[3];
  for (int j = 0; j < N; ++j) {
    const Measurement& m = *in[j];
    K1[j] = m.K1;
    K2[j] = m.K2;
    K3[j] = m.K3;
    const float Ds[3] = {m.D1, m.D2, m.D3}, Is[3] = {m.I1, m.I2, m.I3};
    for (int k = 0; k < 3; ++k) {
      const AngleTrig d = angles(Ds[k]), i = angles(Is[k]);
      dc[k][j] = d.c;
      ds[k][j] = d.s;
      ic[k][j] = i.c;
      is[k][j] = i.s;
    }
  }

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
  p.unfinite = unfinite;
}

// The tests of SampleParameters and FormSampleTensor on the lane's values;
// together they keep a sample out exactly where one of them, taken in its
// function's order, fails.
template <int N>
TENSAVG_LANES void LaneResult(const Measurement& m, Normalisation rule, const LaneValues<N>& p,
                              int lane, SampleForSums& out) {
  out = SampleForSums{};
  // Km is 0 or L + F is 0 (no shape), K1 is 0 or Det is 0, or a value is not finite.
  const float km = p.km[lane], det = p.det[lane];
  if (km == 0 || m.K1 == 0 || det == 0 || p.unfinite[lane] != 0) return;
  if (static_cast<double>(p.l[lane]) + p.f[lane] == 0) return;
  const double trace = p.trace[lane];
  if (rule == Normalisation::Trace && (trace == 0 || !std::isfinite(trace))) return;
  out.Enters = true;
  out.Km = km;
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
      LaneResult<N>(*group[j], rule, p, static_cast<int>(j), out[i + j]);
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

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TENSAVG_WIDE_LANES 1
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
  if (__builtin_cpu_supports("avx512f")) return LaneWidth::Eight;
  if (__builtin_cpu_supports("avx")) return LaneWidth::Four;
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
