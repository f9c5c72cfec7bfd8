// A sample on the net: the lower half of the trace of its K1-K2 plane, a dash
// along K1 in geographic coordinates, a second dash along K1 in the sample's
// own frame, and a 3 x 3 pixel square at K1.
//
// The specimen frame is reached from geographic coordinates by a turn of
// -Orient1 followed by a tilt of -Orient2; one RotateDirection with turn
// Orient1 and tilt Orient2 brings a direction back.
#include "plot/sample_marks.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "plot/net_constants.h"
#include "plot/sure_rounding.h"
#include "tensor/constants.h"
#include "tensor/directions.h"

namespace tensavg {

int AxisColour(FabricShape shape) {
  return shape == FabricShape::Oblate ? kDarkGrey : kWhite;
}

int PlaneColour(FabricShape shape) {
  return shape == FabricShape::Prolate ? kDarkGrey : kWhite;
}

namespace {

// One inclination of a dash with what its points share.
struct DashRow {
  float e;
  AngleTrig trig;
  double radius;  // NetRadius(e)
};

// What a dash's points need of their rows: the specimen-frame dash turns
// directions made from the rows' trig, the geographic dash places points at
// the rows' net radius.
enum class RowUse { Trig, Radius };

// The dash loops: declination outer, inclination inner, both bounds fixed
// before their loop; column(d, rows) for each declination, with the rows of
// inclinations, which are the same for every declination and so have their
// trig or their radius (as `use` asks; the other is left unset) taken once. A
// dash has five rows, six at most where the bounds round outwards; the rows
// are kept on the stack unless there are more. end(rows) follows the last
// column.
template <RowUse use, class F, class End>
void ForEachDashColumn(float d0, float halfWidth, float e0, F&& column, End&& end) {
  const float dLast = d0 + halfWidth;
  const float eFirst = e0 - kDashHalfHeight;
  const float eLast = e0 + kDashHalfHeight;
  constexpr std::size_t kUsualRows = 8;
  std::array<std::byte, kUsualRows * sizeof(DashRow)> room;
  std::pmr::monotonic_buffer_resource memory(room.data(), room.size());
  std::pmr::vector<DashRow> rows(&memory);
  rows.reserve(kUsualRows);
  const AngleTrig unset(0.0f);
  ForEachFloatStep(eFirst, eLast, kDashStep, [&](float e) {
    if constexpr (use == RowUse::Trig) {
      rows.push_back({e, AngleTrig(e), 0.0});
    } else {
      rows.push_back({e, unset, NetRadius(e)});
    }
  });
  ForEachFloatStep(d0 - halfWidth, dLast, kDashStep,
                   [&](float d) { column(d, std::span<const DashRow>(rows)); });
  end(std::span<const DashRow>(rows));
}
// The same without anything at the end.
template <RowUse use, class F>
void ForEachDashColumn(float d0, float halfWidth, float e0, F&& column) {
  ForEachDashColumn<use>(d0, halfWidth, e0, column, [](std::span<const DashRow>) {});
}

// The same with f(dTrig, row) for each point.
template <RowUse use, class F>
void ForEachDashStep(float d0, float halfWidth, float e0, F&& f) {
  ForEachDashColumn<use>(d0, halfWidth, e0, [&](float d, std::span<const DashRow> rows) {
    const AngleTrig dTrig(d);
    for (const DashRow& row : rows) f(dTrig, row);
  });
}

// Every mark of the sample in drawing order, handed to `sink`: the trace as
// sink.Trace(trace, s1, s2, colour), whose directions are PlanePoint(trace.s[k],
// trace.c[k], s1, s2), each drawn at its net point when its inclination is at
// least zero, the geographic dash as
// sink.GeographicDash(D1, I1, colour), whose dots are those of
// GeographicDashDots, and the specimen-frame dash as sink.SpecimenDash(d, i,
// back, colour), whose directions are those of SpecimenDashDirections, drawn
// as the trace's are.
template <class Sink>
void VisitSampleMarks(const Sample& sample, const SampleParams& params,
                      const SampleTensorResult& tensor, const TraceTrig& trace, Sink& sink) {
  if (!sample.Selected || !params.shape || !tensor.Defined) return;
  const int axisColour = AxisColour(*params.shape);
  const int planeColour = PlaneColour(*params.shape);

  // Each direction of the plane comes round twice (p at t + pi is -p); only
  // the downward half is drawn.
  sink.Trace(trace, tensor.s1, tensor.s2, planeColour);

  const Measurement& m = sample.ani;
  sink.GeographicDash(m.D1, m.I1, axisColour);

  float dSpecimen = m.D1, iSpecimen = m.I1;
  RotateDirection(dSpecimen, iSpecimen, -sample.Orient1, 0.0f);
  RotateDirection(dSpecimen, iSpecimen, 0.0f, -sample.Orient2);
  sink.SpecimenDash(dSpecimen, iSpecimen, DirectionRotation(sample.Orient1, sample.Orient2),
                    axisColour);
}

// The directions of the dash along K1 in the specimen's frame at (d, i),
// turned back by `back`: direction(p) for each, in drawing order.
template <class Direction>
void SpecimenDashDirections(float d, float i, const DirectionRotation& back,
                            Direction&& direction) {
  ForEachDashStep<RowUse::Trig>(d, kSpecimenDashHalfWidth, i,
                                [&](const AngleTrig& dTrig, const DashRow& row) {
                                  direction(back.TurnedVector(dTrig, row.trig));
                                });
}

// The dots of the geographic dash along K1 at (d1, i1): point(at) for each,
// in drawing order.
template <class Point>
void GeographicDashDots(float d1, float i1, Point&& point) {
  ForEachDashStep<RowUse::Radius>(d1, kGeographicDashHalfWidth, i1,
                                  [&](const AngleTrig& d, const DashRow& row) {
                                    if (row.e >= 0) point(NetPointAt(row.radius, d.c, d.s));
                                  });
}

// The marks as net points, through the projection's own arithmetic.
struct DotSink {
  std::vector<SampleDot>& dots;
  void GeographicDash(float d1, float i1, int colour) {
    GeographicDashDots(d1, i1, [&](NetPoint at) { Point(SampleMark::GeographicDash, at, colour); });
  }
  void Trace(const TraceTrig& trace, const Vec3& s1, const Vec3& s2, int colour) {
    for (std::size_t k = 0; k < trace.s.size(); ++k) {
      Direction(SampleMark::Trace, PlanePoint(trace.s[k], trace.c[k], s1, s2), colour);
    }
  }
  void SpecimenDash(float d, float i, const DirectionRotation& back, int colour) {
    SpecimenDashDirections(d, i, back,
                           [&](const Vec3& p) { Direction(SampleMark::SpecimenDash, p, colour); });
  }
  void Direction(SampleMark mark, const Vec3& p, int colour) {
    if (ClearlyUpward(p)) return;
    const float i = VectorInclination(p);
    if (!(i >= 0)) return;
    Point(mark, ProjectToNet(VectorDeclination(p), i), colour);
  }
  void Point(SampleMark mark, NetPoint at, int colour) {
    if (Drawable(at)) dots.push_back(SampleDot{mark, at, colour});
  }
};

// The sine and cosine of a small angle delta (radians, up to a few degrees):
// their series to the terms below 1e-16, each division by a whole number taken
// as a product with its reciprocal (a rounding more, near 1e-17).
constexpr double SmallSine(double delta) {
  const double d2 = delta * delta;
  return delta * (1 - d2 * (1.0 / 6) *
                          (1 - d2 * (1.0 / 20) * (1 - d2 * (1.0 / 42) * (1 - d2 * (1.0 / 72)))));
}
constexpr double SmallCosine(double delta) {
  const double d2 = delta * delta;
  return 1 - d2 * (1.0 / 2) * (1 - d2 * (1.0 / 12) * (1 - d2 * (1.0 / 30) * (1 - d2 * (1.0 / 56))));
}

// The cosine and sine of a + delta from those of a and of delta, by the sum
// formulas.
AngleTrig SumTrig(const AngleTrig& a, double sinDelta, double cosDelta) {
  AngleTrig t = a;
  t.c = a.c * cosDelta - a.s * sinDelta;
  t.s = a.s * cosDelta + a.c * sinDelta;
  return t;
}

// A dash's columns lie kDashStep apart, so that column k is nearly always
// k * kDashStep degrees from the first: the sine and cosine of those
// distances, taken once.
constexpr std::size_t kTabledColumns = 32;
struct ColumnStep {
  double s, c;
};
constexpr std::array<ColumnStep, kTabledColumns> kColumnSteps = [] {
  std::array<ColumnStep, kTabledColumns> steps{};
  for (std::size_t k = 0; k < kTabledColumns; ++k) {
    const double delta = static_cast<double>(k) * kDashStep * kDegToRad;
    steps[k] = {SmallSine(delta), SmallCosine(delta)};
  }
  return steps;
}();

// The cosine and sine of a + delta degrees from those of a, for |delta| up to
// a few degrees; `column` is the dash column at delta from the first.
AngleTrig NearbyTrig(const AngleTrig& a, double delta, std::size_t column) {
  if (column < kTabledColumns && delta == static_cast<double>(column) * kDashStep) {
    return SumTrig(a, kColumnSteps[column].s, kColumnSteps[column].c);
  }
  const double radians = delta * kDegToRad;
  return SumTrig(a, SmallSine(radians), SmallCosine(radians));
}

// The most columns and rows of a dash whose points are worked out together.
constexpr std::size_t kMostColumns = 32, kMostRows = 8;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TENSAVG_WIDE_SPECIMEN_DASH 1
#define TENSAVG_WIDE inline __attribute__((target("avx2"), always_inline))
// RoundsToFloatSurely for four doubles, lane by lane in the same integer and
// double steps: a bit per lane, set where it is true.
TENSAVG_WIDE int RoundSurely4(__m256d v, double bound) {
  const __m256i bits = _mm256_castpd_si256(v);
  const __m256i exponent = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
  const __m256i inRange =
      _mm256_and_si256(_mm256_cmpgt_epi64(exponent, _mm256_set1_epi64x(1023 - 126 - 1)),
                       _mm256_cmpgt_epi64(_mm256_set1_epi64x(1023 + 127 + 1), exponent));
  const __m256i dropped = _mm256_and_si256(bits, _mm256_set1_epi64x((std::int64_t{1} << 29) - 1));
  const __m256i fromMidpoint = _mm256_sub_epi64(dropped, _mm256_set1_epi64x(std::int64_t{1} << 28));
  const __m256i negative = _mm256_cmpgt_epi64(_mm256_setzero_si256(), fromMidpoint);
  const __m256i magnitude = _mm256_sub_epi64(_mm256_xor_si256(fromMidpoint, negative), negative);
  // A whole number below 2^52 as a double, exactly: its bits under those of 2^52, less 2^52.
  constexpr double kTwo52 = 4503599627370496.0;
  const __m256d count = _mm256_sub_pd(
      _mm256_castsi256_pd(_mm256_or_si256(magnitude, _mm256_castpd_si256(_mm256_set1_pd(kTwo52)))),
      _mm256_set1_pd(kTwo52));
  const __m256d unit = _mm256_castsi256_pd(
      _mm256_slli_epi64(_mm256_sub_epi64(exponent, _mm256_set1_epi64x(52)), 52));
  const __m256d sure =
      _mm256_and_pd(_mm256_castsi256_pd(inRange),
                    _mm256_cmp_pd(_mm256_mul_pd(count, unit), _mm256_set1_pd(bound), _CMP_GT_OQ));
  return _mm256_movemask_pd(sure);
}
// RotatePairBy for four pairs of floats held in doubles: the rounded (u, v).
TENSAVG_WIDE void RotatePairs4(__m256d u0, __m256d v0, const AngleTrig& a, __m128& u, __m128& v) {
  const __m256d c = _mm256_set1_pd(a.c), s = _mm256_set1_pd(a.s);
  const __m256d minusU0 = _mm256_xor_pd(u0, _mm256_set1_pd(-0.0));
  u = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(u0, c), _mm256_mul_pd(v0, s)));
  v = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(minusU0, s), _mm256_mul_pd(v0, c)));
}
#undef TENSAVG_WIDE

// The columns of a dash worked out together: each column's declination and
// the trig NearbyTrig gives it from the first column's; `fits` false once
// there are more than kMostColumns.
struct DashColumns {
  alignas(32) double cos[kMostColumns], sin[kMostColumns];
  float at[kMostColumns];
  std::size_t count = 0;
  bool fits = true;
  AngleTrig first{0.0f};
  std::optional<float> dFirst;

  void Add(float d) {
    if (count == kMostColumns) {
      fits = false;
      return;
    }
    if (!dFirst) {
      first = AngleTrig(d);
      dFirst = d;
    }
    const AngleTrig near = NearbyTrig(first, d - *dFirst, count);
    cos[count] = near.c;
    sin[count] = near.s;
    at[count++] = d;
  }
};

// The turned unit vectors of a specimen-frame dash, four columns at a time:
// for columns j to j + 3 (columnCos and columnSin their trig) and each row,
// the vector {float(c * row c), float(s * row c), float(row s)} turned by
// `back`, lane by lane as DirectionRotation::Turned turns it, into
// out[column * rows + row]. Returns a bit per column whose products are not
// all sure to round as the exact trig's would.
__attribute__((target("avx2"))) unsigned SpecimenQuad(const double* columnCos,
                                                      const double* columnSin, std::size_t j,
                                                      std::span<const DashRow> rows,
                                                      const DirectionRotation& back, double bound,
                                                      Vec3* out) {
  const __m256d c = _mm256_loadu_pd(columnCos + j), s = _mm256_loadu_pd(columnSin + j);
  const std::size_t n = rows.size();
  int sure = 0xF;
  for (std::size_t r = 0; r < n; ++r) {
    const __m256d rowCos = _mm256_set1_pd(rows[r].trig.c);
    const __m256d x = _mm256_mul_pd(c, rowCos), y = _mm256_mul_pd(s, rowCos);
    sure &= RoundSurely4(x, bound) & RoundSurely4(y, bound);
    const float zf = static_cast<float>(rows[r].trig.s);
    __m128 x1, z1, x2, y2;
    RotatePairs4(_mm256_cvtps_pd(_mm256_cvtpd_ps(x)), _mm256_set1_pd(zf), back.Tilt(), x1, z1);
    RotatePairs4(_mm256_cvtps_pd(x1), _mm256_cvtps_pd(_mm256_cvtpd_ps(y)), back.Turn(), x2, y2);
    alignas(16) float xs[4], ys[4], zs[4];
    _mm_store_ps(xs, x2);
    _mm_store_ps(ys, y2);
    _mm_store_ps(zs, z1);
    for (std::size_t l = 0; l < 4; ++l) out[(j + l) * n + r] = {xs[l], ys[l], zs[l]};
  }
  return static_cast<unsigned>(~sure & 0xF);
}
#endif

// The marks as the pixels they light, each handed to out(pixel, colour).
// Directions are gathered into runs and worked out a run at a time (see
// NetPixels::DownwardPixels); a run is finished before any later mark, so the
// order stays the drawing order.
template <class Out>
class PixelSink {
 public:
  PixelSink(Out& out, const NetPixels& net) : out_(out), net_(net) {}
  void Trace(const TraceTrig& trace, const Vec3& s1, const Vec3& s2, int colour) {
    Finish();
    net_.ForEachPlanePixel(trace.s, trace.c, s1, s2,
                           [&](std::size_t, Pixel pixel) { out_(pixel, colour); });
  }
  void Direction(SampleMark, const Vec3& p, int colour) {
    // An upward direction lights nothing: it is left out of the run rather
    // than worked out.
    if (ClearlyUpward(p)) return;
    if (count_ == kRun) Finish();
    directions_.p[count_] = p;
    colours_[count_++] = colour;
  }
  void Point(SampleMark, NetPoint at, int colour) {
    Finish();
    if (const auto pixel = net_.PointPixel(at)) out_(*pixel, colour);
  }
  // The dash's points are NetPointAt(radius, cos d, sin d) rounded to float;
  // the cosine and sine of each declination after the first are found from
  // the first's by the sum formulas, to within 1e-14, and the point is
  // taken unrounded in double: it then lies within 1e-7 of the dash's dot,
  // inside the bound that NetPixels allows. A pixel that is not certain, a
  // dash that is not near the usual angles and a window with no quick pixels
  // go through the dots themselves.
  void GeographicDash(float d1, float i1, int colour) {
    Finish();
    constexpr float kUsualAngles = 1e4f;
    if (!net_.Quick() || !(std::fabs(d1) < kUsualAngles && std::fabs(i1) < kUsualAngles)) {
      GeographicDashDots(d1, i1,
                         [&](NetPoint at) { Point(SampleMark::GeographicDash, at, colour); });
      return;
    }
    if (net_.Wide()) {
      WideGeographicDash(d1, i1, colour);
      return;
    }
    bool first = true;
    std::size_t column = 0;
    double d0 = 0;
    AngleTrig trig0(0.0f);
    ForEachDashColumn<RowUse::Radius>(
        d1, kGeographicDashHalfWidth, i1, [&](float d, std::span<const DashRow> rows) {
          if (first) {
            trig0 = AngleTrig(d);
            d0 = d;
            first = false;
          }
          const AngleTrig near = NearbyTrig(trig0, d - d0, column++);
          std::optional<AngleTrig> exact;
          for (const DashRow& row : rows) {
            if (!(row.e >= 0)) continue;
            std::optional<Pixel> pixel;
            if (!net_.QuickPointPixel(row.radius * near.s, row.radius * near.c, pixel)) {
              if (!exact) exact = AngleTrig(d);
              pixel = net_.PointPixel(NetPointAt(row.radius, exact->c, exact->s));
            }
            if (pixel) out_(*pixel, colour);
          }
        });
  }
  // The dash's columns have the cosine and sine of their declination from
  // the first column's by the sum formulas, to within 1e-14 of the exact
  // ones at the declinations taken (at most two turns); each point's
  // unturned vector is then the exact one wherever its two products round
  // surely to float (all but about one in a million), and the rest of the
  // point's arithmetic is the exact one's on the same floats. A column
  // where a product is in doubt takes its exact trig.
  void SpecimenDash(float d0, float i0, const DirectionRotation& back, int colour) {
    constexpr float kNearbyDeclinations = 720.0f;
    if (!(std::fabs(d0) < kNearbyDeclinations)) {
      SpecimenDashDirections(
          d0, i0, back, [&](const Vec3& p) { Direction(SampleMark::SpecimenDash, p, colour); });
      return;
    }
    // The trig's error and the two roundings of a product to double.
    constexpr double kProductBound = 2e-14;
#if defined(TENSAVG_WIDE_SPECIMEN_DASH)
    if (net_.Wide()) {
      WideSpecimenDash(d0, i0, back, colour, kProductBound);
      return;
    }
#endif
    bool first = true;
    std::size_t column = 0;
    double dFirst = 0;
    AngleTrig trigFirst(0.0f);
    ForEachDashColumn<RowUse::Trig>(
        d0, kSpecimenDashHalfWidth, i0, [&](float d, std::span<const DashRow> rows) {
          if (first) {
            trigFirst = AngleTrig(d);
            dFirst = d;
            first = false;
          }
          const AngleTrig near = NearbyTrig(trigFirst, d - dFirst, column++);
          std::optional<AngleTrig> exact;
          for (const DashRow& row : rows) {
            Vec3 w;
            const double x = near.c * row.trig.c, y = near.s * row.trig.c;
            if (!exact && RoundsToFloatSurely(x, kProductBound) &&
                RoundsToFloatSurely(y, kProductBound)) {
              w = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(row.trig.s)};
            } else {
              if (!exact) exact = AngleTrig(d);
              w = UnitVector(*exact, row.trig);
            }
            Direction(SampleMark::SpecimenDash, back.Turned(w), colour);
          }
        });
  }
  // GeographicDash with the quick pixels of all its points worked out a run
  // at a time (four at once where the processor allows), then taken in
  // drawing order; the same points and the same exact fallback.
  void WideGeographicDash(float d1, float i1, int colour) {
    constexpr std::size_t kMost = kMostColumns * kMostRows;
    DashColumns cols;
    ForEachDashColumn<RowUse::Radius>(
        d1, kGeographicDashHalfWidth, i1, [&](float d, std::span<const DashRow>) { cols.Add(d); },
        [&](std::span<const DashRow> rows) {
          if (!cols.fits || rows.size() > kMostRows) {
            GeographicDashDots(d1, i1,
                               [&](NetPoint at) { Point(SampleMark::GeographicDash, at, colour); });
            return;
          }
          // The points below the horizon's row limit, in drawing order.
          double x[kMost], y[kMost];
          std::uint8_t columnOf[kMost], rowOf[kMost];
          std::size_t points = 0;
          for (std::size_t k = 0; k < cols.count; ++k) {
            for (std::size_t r = 0; r < rows.size(); ++r) {
              if (!(rows[r].e >= 0)) continue;
              x[points] = rows[r].radius * cols.sin[k];
              y[points] = rows[r].radius * cols.cos[k];
              columnOf[points] = static_cast<std::uint8_t>(k);
              rowOf[points++] = static_cast<std::uint8_t>(r);
            }
          }
          std::optional<AngleTrig> exact[kMostColumns];
          QuickRun run;
          for (std::size_t first = 0; first < points; first += QuickRun::kRun) {
            const std::size_t count = std::min(QuickRun::kRun, points - first);
            net_.QuickPointAnswers(x + first, y + first, count, run);
            for (std::uint64_t left = run.shown | (~run.sure & LowBits(count)); left != 0;
                 left &= left - 1) {
              const auto j = static_cast<std::size_t>(std::countr_zero(left));
              if (run.shown >> j & 1) {
                out_(Pixel{static_cast<int>(run.columns[j]), static_cast<int>(run.rows[j])},
                     colour);
                continue;
              }
              const std::size_t k = columnOf[first + j];
              if (!exact[k]) exact[k] = AngleTrig(cols.at[k]);
              const double radius = rows[rowOf[first + j]].radius;
              if (const auto pixel =
                      net_.PointPixel(NetPointAt(radius, exact[k]->c, exact[k]->s))) {
                out_(*pixel, colour);
              }
            }
          }
        });
  }
#if defined(TENSAVG_WIDE_SPECIMEN_DASH)
  // SpecimenDash four columns at a time: the columns' trig first, then the
  // turned vectors of four columns and all rows at once, a column with a
  // product in doubt (or left over) one vector at a time with its exact trig
  // where it needs it; the directions then go in drawing order.
  void WideSpecimenDash(float d0, float i0, const DirectionRotation& back, int colour,
                        double bound) {
    DashColumns cols;
    ForEachDashColumn<RowUse::Trig>(
        d0, kSpecimenDashHalfWidth, i0, [&](float d, std::span<const DashRow>) { cols.Add(d); },
        [&](std::span<const DashRow> rows) {
          if (!cols.fits || rows.size() > kMostRows) {
            SpecimenDashDirections(d0, i0, back, [&](const Vec3& p) {
              Direction(SampleMark::SpecimenDash, p, colour);
            });
            return;
          }
          Vec3 turned[kMostColumns * kMostRows];
          const std::size_t n = rows.size();
          const auto oneByOne = [&](std::size_t k, bool exactOnly) {
            std::optional<AngleTrig> exact;
            if (exactOnly) exact = AngleTrig(cols.at[k]);
            for (std::size_t r = 0; r < n; ++r) {
              const DashRow& row = rows[r];
              Vec3 w;
              const double x = cols.cos[k] * row.trig.c, y = cols.sin[k] * row.trig.c;
              if (!exact && RoundsToFloatSurely(x, bound) && RoundsToFloatSurely(y, bound)) {
                w = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(row.trig.s)};
              } else {
                if (!exact) exact = AngleTrig(cols.at[k]);
                w = UnitVector(*exact, row.trig);
              }
              turned[k * n + r] = back.Turned(w);
            }
          };
          std::size_t k = 0;
          for (; k + 4 <= cols.count; k += 4) {
            const unsigned doubtful =
                SpecimenQuad(cols.cos, cols.sin, k, rows, back, bound, turned);
            for (std::size_t l = 0; l < 4; ++l) {
              if (doubtful >> l & 1) oneByOne(k + l, true);
            }
          }
          for (; k < cols.count; ++k) oneByOne(k, false);
          for (std::size_t m = 0; m < cols.count * n; ++m) {
            Direction(SampleMark::SpecimenDash, turned[m], colour);
          }
        });
  }
#endif
  // Works out the directions gathered so far.
  void Finish() {
    net_.ForEachDownwardPixel(std::span<const Vec3>(directions_.p, count_),
                              [&](std::size_t k, Pixel pixel) { out_(pixel, colours_[k]); });
    count_ = 0;
  }

 private:
  // A whole dash fits in one run.
  static constexpr std::size_t kRun = 256;
  Out& out_;
  const NetPixels& net_;
  // Left unset until written: a sample's sink is made for every sample.
  union Directions {
    Directions() {}
    Vec3 p[kRun];
  } directions_;
  std::array<int, kRun> colours_;
  std::size_t count_ = 0;
};

// Room for a whole trace and both dashes, so that the vector grows once.
constexpr std::size_t kUsualDots = 512;

}  // namespace

TraceTrig MakeTraceTrig() {
  TraceTrig trace;
  ForEachFloatStep(0.0f, kFullTurn, kTraceStep, [&](float t) {
    trace.s.push_back(std::sin(static_cast<double>(t)));
    trace.c.push_back(std::cos(static_cast<double>(t)));
  });
  return trace;
}

std::vector<SampleDot> SampleDots(const Sample& sample, const SampleParams& params,
                                  const SampleTensorResult& tensor, const TraceTrig& trace) {
  std::vector<SampleDot> dots;
  dots.reserve(kUsualDots);
  DotSink sink{dots};
  VisitSampleMarks(sample, params, tensor, trace, sink);
  return dots;
}

std::vector<SamplePixel> SamplePixels(const Sample& sample, const SampleParams& params,
                                      const SampleTensorResult& tensor, const TraceTrig& trace,
                                      const NetPixels& net) {
  std::vector<SamplePixel> pixels;
  pixels.reserve(kUsualDots);
  const auto keep = [&](Pixel at, int colour) { pixels.push_back(SamplePixel{at, colour}); };
  PixelSink sink(keep, net);
  VisitSampleMarks(sample, params, tensor, trace, sink);
  sink.Finish();
  return pixels;
}

void DrawSamplePixels(Display& display, const Sample& sample, const SampleParams& params,
                      const SampleTensorResult& tensor, const TraceTrig& trace,
                      const NetPixels& net) {
  const auto draw = [&](Pixel at, int colour) { display.DrawPixel(at, colour); };
  PixelSink sink(draw, net);
  VisitSampleMarks(sample, params, tensor, trace, sink);
  sink.Finish();
}

std::vector<SampleDot> SampleDots(const Sample& sample, const SampleParams& params,
                                  const SampleTensorResult& tensor) {
  return SampleDots(sample, params, tensor, MakeTraceTrig());
}

void DrawSampleSquare(Display& display, const Sample& sample, int colour) {
  // No test on the sign of I1: an upward K1 is placed mirrored, as the
  // projection places it.
  const NetPoint k1 = ProjectToNet(sample.ani.D1, sample.ani.I1);
  if (!Drawable(k1)) return;
  const float w = PixelWidth(display, kSquareHalfSize);
  const float h = PixelHeight(display, kSquareHalfSize);
  display.DrawLine(k1.x + w, k1.y + h, k1.x - w, k1.y - h, colour, LineMode::FilledBox);
}

}  // namespace tensavg
