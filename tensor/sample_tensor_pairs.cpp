// SampleTensor's T of many measurements, two at a time.
//
// Each lane of a pair of doubles carries one sample through the very
// operations of FormSampleTensor, in its order and at its precisions (float
// where a value is stored, double inside a formula); only the tests that make
// a tensor undefined are taken afterwards, lane by lane, on the stored values.
// The tests are the same and every value they read is the same, so each
// result equals SampleTensor's bit for bit. A lane whose sample would stop
// early (K1 = 0, say) runs on through divisions by zero and NaNs, harmlessly:
// its values are never kept.
#include <cmath>

#include "tensor/angle_table.h"
#include "tensor/double_pairs.h"
#include "tensor/sample_parameters.h"

namespace tensavg {
namespace {

// The trig of an angle from the table, or worked out where there is none.
struct TableTrig {
  const DecimalAngleTable& table;
  [[gnu::always_inline]] AngleTrig operator()(float degrees) const { return table.Of(degrees); }
};
struct PlainTrig {
  AngleTrig operator()(float degrees) const { return AngleTrig(degrees); }
};

// The trig of one axis of two samples: lane 0 from the first, lane 1 from
// the second.
struct AxisTrig {
  Double2 dc, ds, ic, is;
};
template <class Trig>
[[gnu::always_inline]] inline AxisTrig PairTrig(float Da, float Ia, float Db, float Ib,
                                                const Trig& trig) {
  const AngleTrig da = trig(Da), ia = trig(Ia);
  const AngleTrig db = trig(Db), ib = trig(Ib);
  return {Double2{da.c, db.c}, Double2{da.s, db.s}, Double2{ia.c, ib.c}, Double2{ia.s, ib.s}};
}

// One term pair of the component (R, C): the axis K times the two products of
// the cross product's component C of the other two axes.
template <int K, int R, int C>
[[gnu::always_inline]] inline void AddTerms(const Double2 (&s)[3][3], const Double2 (&d)[3],
                                            Double2& first, Double2& second) {
  constexpr int u = (C + 1) % 3, v = (C + 2) % 3;
  const Double2* a = s[(K + 1) % 3];
  const Double2* b = s[(K + 2) % 3];
  const Double2 dk = d[K] * s[K][R];
  first += dk * a[u] * b[v];
  second += dk * a[v] * b[u];
}

template <int R, int C>
[[gnu::always_inline]] inline Float2 Component(const Double2 (&s)[3][3], const Double2 (&d)[3],
                                               Double2 det) {
  Double2 first = {0, 0}, second = {0, 0};
  AddTerms<0, R, C>(s, d, first, second);
  AddTerms<1, R, C>(s, d, first, second);
  AddTerms<2, R, C>(s, d, first, second);
  return ToFloat(first / det - second / det);
}

struct PairValues {
  Double2 trace;
  Float2 det;
  Float2 T[6];  // xx, xy, xz, yy, yz, zz
  // 0 in a lane while the axis vectors, Det and T are all finite there: x - x
  // is 0 for a finite x and NaN otherwise, and a NaN stays in a sum.
  Float2 unfinite;
};

template <class Trig>
PairValues FormPair(const Measurement& a, const Measurement& b, Normalisation rule,
                    const Trig& angles) {
  PairValues p;
  const Double2 K1 = {a.K1, b.K1}, K2 = {a.K2, b.K2}, K3 = {a.K3, b.K3};
  p.trace = K1 + K2 + K3;
  const Float2 e[3] = {ToFloat(K1 / K1), ToFloat(K2 / K1), ToFloat(K3 / K1)};
  const AxisTrig trig[3] = {PairTrig(a.D1, a.I1, b.D1, b.I1, angles),
                            PairTrig(a.D2, a.I2, b.D2, b.I2, angles),
                            PairTrig(a.D3, a.I3, b.D3, b.I3, angles)};
  Double2 s[3][3];
  Float2 unfinite = {0, 0};
  for (int k = 0; k < 3; ++k) {
    const Double2 r = ToDouble(e[k]);
    const AxisTrig& t = trig[k];
    const Float2 v[3] = {ToFloat(r * t.dc * t.ic), ToFloat(r * t.ds * t.ic), ToFloat(r * t.is)};
    for (int c = 0; c < 3; ++c) {
      unfinite += v[c] - v[c];
      s[k][c] = ToDouble(v[c]);
    }
  }

  const Double2 x1 = s[0][0], y1 = s[0][1], z1 = s[0][2];
  const Double2 x2 = s[1][0], y2 = s[1][1], z2 = s[1][2];
  const Double2 x3 = s[2][0], y3 = s[2][1], z3 = s[2][2];
  p.det = ToFloat(x1 * y2 * z3 + x3 * y1 * z2 + x2 * y3 * z1 -
                  (x1 * y3 * z2 + x2 * y1 * z3 + x3 * y2 * z1));

  Double2 d[3] = {ToDouble(e[0]), ToDouble(e[1]), ToDouble(e[2])};
  if (rule == Normalisation::Trace) {
    d[0] = ToDouble(ToFloat(K1 / p.trace));
    d[1] = ToDouble(ToFloat(K2 / p.trace));
    d[2] = ToDouble(ToFloat(K3 / p.trace));
  }
  const Double2 det = ToDouble(p.det);
  p.T[0] = Component<0, 0>(s, d, det);
  p.T[1] = Component<0, 1>(s, d, det);
  p.T[2] = Component<0, 2>(s, d, det);
  p.T[3] = Component<1, 1>(s, d, det);
  p.T[4] = Component<1, 2>(s, d, det);
  p.T[5] = Component<2, 2>(s, d, det);
  unfinite += p.det - p.det;
  for (const Float2& t : p.T) unfinite += t - t;
  p.unfinite = unfinite;
  return p;
}

// FormSampleTensor's tests on the lane's values; together they leave a
// tensor defined exactly where none of them, taken in its order, fails.
SummedTensor LaneResult(const Measurement& m, Normalisation rule, const PairValues& p, int lane) {
  const double trace = p.trace[lane];
  const float det = p.det[lane];
  SummedTensor r;
  if (m.K1 == 0 || p.unfinite[lane] != 0 || det == 0) return r;
  if (rule == Normalisation::Trace && (trace == 0 || !std::isfinite(trace))) return r;
  r.T = {p.T[0][lane], p.T[1][lane], p.T[2][lane], p.T[3][lane], p.T[4][lane], p.T[5][lane]};
  r.Defined = true;
  return r;
}

template <class Trig>
void FormPairs(std::span<const Measurement> in, Normalisation rule, const Trig& angles,
               std::span<SummedTensor> out) {
  std::size_t i = 0;
  for (; i + 1 < in.size(); i += 2) {
    const PairValues p = FormPair(in[i], in[i + 1], rule, angles);
    out[i] = LaneResult(in[i], rule, p, 0);
    out[i + 1] = LaneResult(in[i + 1], rule, p, 1);
  }
  if (i < in.size()) {
    // The last of an odd number fills both lanes.
    const PairValues p = FormPair(in[i], in[i], rule, angles);
    out[i] = LaneResult(in[i], rule, p, 0);
  }
}

}  // namespace

void SampleTensors(std::span<const Measurement> in, Normalisation rule,
                   const DecimalAngleTable* angles, std::span<SummedTensor> out) {
  if (angles) {
    FormPairs(in, rule, TableTrig{*angles}, out);
  } else {
    FormPairs(in, rule, PlainTrig{}, out);
  }
}

}  // namespace tensavg
