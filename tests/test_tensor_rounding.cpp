// Every rounding point of the anisotropy arithmetic: the program against a
// plain transcription of its formulas.
//
// Each formula below is written out once more, term by term in the order the
// formula reads, with the same rounding points (double inside a formula, float
// where a value is stored). The program must agree with it bit for bit on a
// table of measured-looking inputs; any reordering, extra or missing rounding,
// or a different constant shows up as a mismatch.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "tensor/constants.h"
#include "tensor/directions.h"
#include "tensor/principal_axes.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"
#include "test_rounding_support.h"

namespace tensavg {
namespace {

namespace written {

using testing::Stored;

// The product 180 * f is 3.141592653589, the same shortened pi that PrincipalAxes below uses in
// its angles. It lies about 8e-13 under pi; a full-precision constant could tip a float rounding
// and break the bit-for-bit match.
constexpr double f = 0.01745329251993889;  // degrees to radians
constexpr double g = 57.29577951309679;    // radians to degrees

// Axes are x north, y east and z down. The products run left to right from r, and a negative R
// gives the opposite vector. With the shortened pi, D = 90, I = 0, R = 1 leaves x at about 4e-13
// instead of 0.
Vec3 DirectionToVector(float D, float I, float R) {
  const double d = D, i = I, r = R;
  return {Stored(r * std::cos(d * f) * std::cos(i * f)),
          Stored(r * std::sin(d * f) * std::cos(i * f)), Stored(r * std::sin(i * f))};
}

// The quadrant is chosen from the signs of x and y because atan(y / x) alone cannot tell opposite
// vectors apart. D can come out as exactly 360: for (1, -1e-8, 0) the sum is 360 - 5.7e-7, which
// rounds to 360 as a float.
Direction VectorToDirection(Vec3 v) {
  const double x = v.x, y = v.y, z = v.z;
  double D;
  if (x > 0 && y >= 0) {
    D = std::atan(y / x) * g;
  } else if (x > 0 && y < 0) {
    D = std::atan(y / x) * g + 360;
  } else if (x < 0) {
    D = std::atan(y / x) * g + 180;
  } else {
    D = y > 0 ? 90 : y < 0 ? 270 : 0;
  }
  // H is rounded to float before z is divided by it, so the inclination carries that rounding; H
  // kept in double would change bits. The H == 0 case gives vertical vectors 90 or -90 and spares
  // the zero vector a 0 / 0.
  const float H = Stored(std::sqrt(x * x + y * y));
  double I;
  if (H == 0) {
    I = z > 0 ? 90 : z < 0 ? -90 : 0;
  } else {
    I = std::atan(z / H) * g;
  }
  return {Stored(D), Stored(I), Stored(std::sqrt(x * x + y * y + z * z))};
}

// Turns the pair in place; a positive angle carries v towards u, so (0, 1) turned by 90 becomes
// about (1, 0). Both old values are copied first because u is overwritten before v is worked out.
void RotatePair(float& u, float& v, float angle) {
  const double a = angle * f;
  const double u0 = u, v0 = v;
  u = Stored(u0 * std::cos(a) + v0 * std::sin(a));
  v = Stored(-u0 * std::sin(a) + v0 * std::cos(a));
}

// The tilt acts in the north-down plane and must come before the turn about the vertical, since
// the two do not commute. The minus sign makes a positive turn increase the declination: D = 0, I
// = 0 with turn 90 and tilt 0 gives D of about 90. Each step passes through float.
void RotateDirection(float& D, float& I, float turn, float tilt) {
  Vec3 p = written::DirectionToVector(D, I, 1);
  written::RotatePair(p.x, p.z, tilt);
  written::RotatePair(p.x, p.y, -turn);
  const Direction out = written::VectorToDirection(p);
  D = out.D;
  I = out.I;
}

struct Params {
  float Km, L, F;
};

Params SampleParameters(const Measurement& m) {
  // Widening K1 makes the whole sum run in double. L and F then divide by Km as already rounded to
  // float. For 1050, 1000, 950: Km = 1000 and L = F = 0.05.
  const float Km = Stored((static_cast<double>(m.K1) + m.K2 + m.K3) / 3);
  return {Km, Stored((static_cast<double>(m.K1) - m.K2) / Km),
          Stored((static_cast<double>(m.K2) - m.K3) / Km)};
}

// The axes enter with lengths e1, e2, e3 instead of 1. That scale cancels, because the matching
// row of the inverse matrix is longer by 1 / e_k, so the result is still V diag(e) V^-1 for unit
// axes. Its rounding does depend on the lengths. For K = 1050, 1000, 950 the e are 1, 0.95238 and
// 0.90476.
Tensor6 SampleTensor(const Measurement& m) {
  const float e1 = Stored(static_cast<double>(m.K1) / m.K1);
  const float e2 = Stored(static_cast<double>(m.K2) / m.K1);
  const float e3 = Stored(static_cast<double>(m.K3) / m.K1);
  const Vec3 s1 = written::DirectionToVector(m.D1, m.I1, e1);
  const Vec3 s2 = written::DirectionToVector(m.D2, m.I2, e2);
  const Vec3 s3 = written::DirectionToVector(m.D3, m.I3, e3);
  const double x1 = s1.x, y1 = s1.y, z1 = s1.z, x2 = s2.x, y2 = s2.y, z2 = s2.z;
  const double x3 = s3.x, y3 = s3.y, z3 = s3.z;
  // The three positive products are summed before the three negative ones are taken off, and the
  // result is rounded to float. Det must not be 0, as it is for coplanar axes; the tests assert
  // that the program accepts a sample before they compare its tensor.
  const float Det = Stored(x1 * y2 * z3 + x3 * y1 * z2 + x2 * y3 * z1 -
                           (x1 * y3 * z2 + x2 * y1 * z3 + x3 * y2 * z1));
  // Each cross-product component is a first product minus a second; both are
  // kept as their two factors so that every four-factor product
  // e_k * s_k[r] * factor * factor is formed left to right.
  const auto four = [](double e, double s, double p, double q) { return e * s * p * q; };
  const double S1[3] = {x1, y1, z1}, S2[3] = {x2, y2, z2}, S3[3] = {x3, y3, z3};
  // Component c of s2 x s3 is the product of the pair c1f[c] minus that of c1s[c]. In the same way
  // c2 holds s3 x s1 and c3 holds s1 x s2. Divided by Det, these are the rows of the inverse of
  // the matrix with columns s1, s2, s3.
  const double c1f[3][2] = {{y2, z3}, {z2, x3}, {x2, y3}},
               c1s[3][2] = {{z2, y3}, {x2, z3}, {y2, x3}};
  const double c2f[3][2] = {{y3, z1}, {z3, x1}, {x3, y1}},
               c2s[3][2] = {{z3, y1}, {x3, z1}, {y3, x1}};
  const double c3f[3][2] = {{y1, z2}, {z1, x2}, {x1, y2}},
               c3s[3][2] = {{z1, y2}, {x1, z2}, {y1, x2}};
  const auto T = [&](int r, int c) {
    const double first = four(e1, S1[r], c1f[c][0], c1f[c][1]) +
                         four(e2, S2[r], c2f[c][0], c2f[c][1]) +
                         four(e3, S3[r], c3f[c][0], c3f[c][1]);
    const double second = four(e1, S1[r], c1s[c][0], c1s[c][1]) +
                          four(e2, S2[r], c2s[c][0], c2s[c][1]) +
                          four(e3, S3[r], c3s[c][0], c3s[c][1]);
    // Two divisions and then a subtraction: (first - second) / Det is equal on paper but rounds
    // differently.
    return Stored(first / Det - second / Det);
  };
  return {T(0, 0), T(0, 1), T(0, 2), T(1, 1), T(1, 2), T(2, 2)};
}

struct Axes {
  Vec3 V[3];
  float before[3];  // the roots before they are put in order
};

// Solves the characteristic cubic L^3 + a2 L^2 + a1 L + a0 = 0 in closed form. Shifting by a2 / 3
// removes the square term and leaves p and q, and the three real roots follow from cosines of a
// third of phi. Each axis is then a cross product of two rows of T - L I.
Axes PrincipalAxes(const Tensor6& t) {
  const double Txx = t.xx, Txy = t.xy, Txz = t.xz, Tyy = t.yy, Tyz = t.yz, Tzz = t.zz;
  const double a2 = (Txx + Tyy + Tzz) * static_cast<double>(-1.0f);
  const double a1 = -((Txy * Txy + Txz * Txz) + (Tyz * Tyz - Txx * Tyy - Tzz * Txx - Tzz * Tyy));
  const double a0 = -(Txx * Tyy * Tzz + (2 * Txy * Tyz * Txz - Txx * (Tyz * Tyz) -
                                         Tyy * (Txz * Txz) - Tzz * (Txy * Txy)));
  const double p = a1 - a2 * a2 / 3;
  const double q = (2 * a2 * a2 * a2 / 27 - a2 * a1 / 3) + a0;
  const double delta = q * q / 4 + p * p * p / 27;
  const double h = -q / 2;
  // A symmetric tensor has three real roots, so delta is zero or negative apart from rounding. The
  // absolute value keeps the square root real when rounding pushes delta slightly above zero.
  const double s = std::sqrt(std::fabs(delta));
  const double r = std::sqrt(h * h + s * s);
  // phi is the angle of the point (h, s). For h below 0 and s above 0 the arctangent is negative,
  // and adding pi moves it into the second quadrant. Since -0 != 0 is false, h = -0 also takes the
  // right angle.
  double phi = h != 0 ? std::atan(s / h) : 1.5707963267945;
  if (phi < 0) phi = phi + 3.141592653589;
  // The exponent is the float nearest to 1/3 widened to double. Writing 1.0 / 3 or calling cbrt
  // would give other bits.
  const double m = std::pow(r, 0.3333333432674408);
  // Worked for diag(3, 2, 1): a2 = -6, p = -1, q = 0, so phi is a right angle and m = 0.57735. The
  // cosines of 30, 150 and 270 degrees give 3, 1 and 2, and the last swap below puts them in the
  // order 3, 2, 1.
  float l1 = Stored(m * 2 * std::cos(phi / 3) - a2 / 3);
  float l2 = Stored(m * 2 * std::cos((phi + 6.283185307178) / 3) - a2 / 3);
  float l3 = Stored(m * 2 * std::cos((phi + 12.566370614356) / 3) - a2 / 3);
  Axes out;
  out.before[0] = l1;
  out.before[1] = l2;
  out.before[2] = l3;
  if (l3 > l1) std::swap(l1, l3);
  if (l2 > l1) std::swap(l1, l2);
  if (l3 > l2) std::swap(l2, l3);
  const float l[3] = {l1, l2, l3};
  // Sine of the angle between rows a and b from their cross product c.
  auto sine = [](double c0, double c1, double c2, const double a[3], const double b[3]) {
    const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (na == 0 || nb == 0) return 0.0;
    return std::sqrt(c0 * c0 + c1 * c1 + c2 * c2) / (na * nb);
  };
  for (int k = 0; k < 3; ++k) {
    const double L = l[k];
    Vec3 v = {Stored((Tyy - L) * (Tzz - L) - Tyz * Tyz), Stored(Txz * Tyz - (Tzz - L) * Txy),
              Stored(Txy * Tyz - (Tyy - L) * Txz)};
    // Rows 2 and 3 nearly parallel, their product not zero: the best pair.
    const double r1[3] = {Txx - L, Txy, Txz}, r2[3] = {Txy, Tyy - L, Tyz},
                 r3[3] = {Txz, Tyz, Tzz - L};
    const double s23 = sine((Tyy - L) * (Tzz - L) - Tyz * Tyz, Txz * Tyz - (Tzz - L) * Txy,
                            Txy * Tyz - (Tyy - L) * Txz, r2, r3);
    // The zero test reads the stored floats while s23 is formed in double. An exactly zero product
    // is left alone and stays north; only a small nonzero one is replaced. The limit 1e-2 is the
    // sine of about 0.57 degree.
    if ((v.x != 0 || v.y != 0 || v.z != 0) && s23 < 1e-2) {
      // These a0, a1, a2 hide the cubic's coefficients inside this block. They are the cross
      // product of rows 3 and 1, and b0, b1, b2 that of rows 1 and 2.
      const double a0 = Tyz * Txz - (Tzz - L) * Txy, a1 = (Tzz - L) * (Txx - L) - Txz * Txz,
                   a2 = Txz * Txy - Tyz * (Txx - L);
      const double b0 = Txy * Tyz - Txz * (Tyy - L), b1 = Txz * Txy - (Txx - L) * Tyz,
                   b2 = (Txx - L) * (Tyy - L) - Txy * Txy;
      const double s31 = sine(a0, a1, a2, r3, r1), s12 = sine(b0, b1, b2, r1, r2);
      // At most one of the two replacements applies: a tie goes to rows 3 and 1. If neither pair
      // reaches the limit, the product of rows 2 and 3 stands.
      if (s31 >= 1e-2 && s31 >= s12) v = {Stored(a0), Stored(a1), Stored(a2)};
      if (s12 >= 1e-2 && s12 > s31) v = {Stored(b0), Stored(b1), Stored(b2)};
    }
    const Direction d = written::VectorToDirection(v);
    out.V[k] = written::DirectionToVector(d.D, d.I, l[k]);
  }
  return out;
}

struct Mean {
  Tensor6 M;
  float Kmean, lambda[3], Shown[3], L, F, P;
  Direction axes[3];
  Vec3 m[3];
  float sigma[6];
};

// The running sum returns to float after every addition. A sum held in double to the end would
// give other bits.
float Add(float sum, float value) {
  return Stored(static_cast<double>(sum) + value);
}

// Works in two passes: the first sums Km and the tensors, the second needs the finished mean to
// take deviations from it. It expects at least two samples, since the deviations divide by Count -
// 1, and it refuses none, so the caller must pass only samples the program's sums accept.
Mean SiteMean(const std::vector<Measurement>& samples) {
  int Count = 0;
  float SumKm = 0, SumT[6] = {0, 0, 0, 0, 0, 0};
  for (const Measurement& s : samples) {
    const Tensor6 T = written::SampleTensor(s);
    const float c[6] = {T.xx, T.xy, T.xz, T.yy, T.yz, T.zz};
    Count = Count + 1;
    SumKm = Add(SumKm, written::SampleParameters(s).Km);
    for (int k = 0; k < 6; ++k) SumT[k] = Add(SumT[k], c[k]);
  }
  Mean out;
  float M[6];
  for (int k = 0; k < 6; ++k) M[k] = Stored(static_cast<double>(SumT[k]) / Count);
  out.M = {M[0], M[1], M[2], M[3], M[4], M[5]};
  out.Kmean = Stored(static_cast<double>(SumKm) / Count);
  const Axes v = written::PrincipalAxes(out.M);
  for (int k = 0; k < 3; ++k) {
    Vec3 V = v.V[k];
    if (V.z < 0) V = {-V.x, -V.y, -V.z};
    out.axes[k] = written::VectorToDirection(V);
    // lambda is the length recomputed from the stored vector, not the root itself, so it carries
    // the extra rounding. The unit vector is likewise rebuilt from the rounded D and I.
    out.lambda[k] = out.axes[k].R;
    out.m[k] = written::DirectionToVector(out.axes[k].D, out.axes[k].I, 1);
  }
  const double l1 = out.lambda[0], l2 = out.lambda[1], l3 = out.lambda[2];
  // This Km is the mean of the principal values of the mean tensor, which are relative to K1, and
  // differs from Kmean. Shown scales them back to measured size: for s1 taken twice, 0.9999946 /
  // 0.952381 * 1000 = 1049.99.
  const float Km = Stored((l1 + l2 + l3) / 3);
  for (int k = 0; k < 3; ++k) {
    out.Shown[k] = Stored(static_cast<double>(out.lambda[k]) / Km * out.Kmean);
  }
  out.L = Stored((l1 - l2) / Km);
  out.F = Stored((l2 - l3) / Km);
  out.P = Stored((l1 - l3) / Km);
  float Q[6] = {0, 0, 0, 0, 0, 0};
  for (const Measurement& s : samples) {
    const Tensor6 T = written::SampleTensor(s);
    const float c[6] = {T.xx, T.xy, T.xz, T.yy, T.yz, T.zz};
    for (int k = 0; k < 6; ++k) {
      const double d = static_cast<double>(M[k]) - c[k];
      Q[k] = Stored(Q[k] + d * d);
    }
  }
  for (int k = 0; k < 6; ++k) out.sigma[k] = Stored(std::sqrt(Q[k] / (Count - 1.0)));
  return out;
}

}  // namespace written

using testing::ExpectSame;

// EXPECT_EQ compares with ==, so 0 and -0 count as the same while a NaN fails even against another
// NaN.
void ExpectSame(Direction a, Direction b) {
  EXPECT_EQ(a.D, b.D);
  EXPECT_EQ(a.I, b.I);
  EXPECT_EQ(a.R, b.R);
}

void ExpectSame(const Tensor6& a, const Tensor6& b) {
  EXPECT_EQ(a.xx, b.xx);
  EXPECT_EQ(a.xy, b.xy);
  EXPECT_EQ(a.xz, b.xz);
  EXPECT_EQ(a.yy, b.yy);
  EXPECT_EQ(a.yz, b.yz);
  EXPECT_EQ(a.zz, b.zz);
}

// Measurements as the data files carry them: axes given to 0.1 degree, not
// quite perpendicular, principal values of a few percent anisotropy around
// 1000 or around 1.
std::vector<Measurement> Measurements(unsigned seed, int n) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dec(0, 360), inc(-30, 90), tilt(-0.5f, 0.5f);
  std::uniform_real_distribution<float> aniso(1.0f, 1.2f), scale(0.5f, 1500);
  std::vector<Measurement> out;
  for (int k = 0; k < n; ++k) {
    const float d1 = std::round(dec(rng) * 10) / 10, i1 = std::round(inc(rng) * 10) / 10;
    // d2 can pass 360, up to about 450, and is not wrapped; it is only used through sines and
    // cosines. K3 is derived from d2 and i2 before they are rounded to 0.1 degree, which is part
    // of why the axes are not quite perpendicular.
    float d2 = d1 + 90 + tilt(rng), i2 = tilt(rng) * 40;
    float d3 = 0, i3 = 0;
    // K3 roughly normal to K1 and K2, given to 0.1 degree.
    const Vec3 a = DirectionToVector(d1, i1, 1), b = DirectionToVector(d2, i2, 1);
    const Direction c =
        VectorToDirection({a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x});
    d3 = std::round((c.D + tilt(rng)) * 10) / 10;
    i3 = std::round((c.I + tilt(rng)) * 10) / 10;
    d2 = std::round(d2 * 10) / 10;
    i2 = std::round(i2 * 10) / 10;
    // Building upwards from k3 with factors of at least 1 guarantees K1 >= K2 >= K3.
    const float k3 = scale(rng), k2 = k3 * aniso(rng), k1 = k2 * aniso(rng);
    out.push_back({d1, i1, k1, d2, i2, k2, d3, i3, k3});
  }
  return out;
}

TEST(FloatRoundingAsWritten, DirectionConversionsAndRotations) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dec(-400, 400), inc(-100, 100), len(-3, 3);
  // The fixed vectors reach the branches that random ones would hardly hit: zero, vertical, due
  // east and west, due south, and a declination just under 360.
  std::vector<Vec3> vectors = {{0, 0, 0}, {0, 0, 1},  {0, 0, -2},     {-1, 0, 0},     {1, -1, 0},
                               {0, 1, 0}, {0, -1, 0}, {1, -1e-8f, 0}, {1, -1e-6f, 0}, {0, 0.5f, 3}};
  for (int k = 0; k < 20000; ++k) {
    const float D = dec(rng), I = inc(rng), R = len(rng);
    SCOPED_TRACE(::testing::Message() << D << " " << I << " " << R);
    ExpectSame(DirectionToVector(D, I, R), written::DirectionToVector(D, I, R));
    vectors.push_back(written::DirectionToVector(D, I, R));
    float d1 = D, i1 = I, d2 = D, i2 = I;
    const float turn = dec(rng) / 4, tilt = inc(rng);
    RotateDirection(d1, i1, turn, tilt);
    written::RotateDirection(d2, i2, turn, tilt);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(i1, i2);
  }
  for (const Vec3& v : vectors) ExpectSame(VectorToDirection(v), written::VectorToDirection(v));
}

TEST(FloatRoundingAsWritten, SampleParametersTensorsAndSums) {
  for (const Measurement& m : Measurements(3, 5000)) {
    SCOPED_TRACE(::testing::Message() << m.D1 << "/" << m.I1 << " " << m.K1);
    const SampleParams p = SampleParameters(m);
    const written::Params q = written::SampleParameters(m);
    EXPECT_EQ(p.Km, q.Km);
    EXPECT_EQ(p.L, q.L);
    EXPECT_EQ(p.F, q.F);
    const SampleTensorResult t = SampleTensor(m);
    ASSERT_TRUE(t.Defined);
    ExpectSame(t.T, written::SampleTensor(m));
    // The axis vector is compared too, with its length K2 / K1 rounded to float before use.
    ExpectSame(t.s2, written::DirectionToVector(
                         m.D2, m.I2, static_cast<float>(static_cast<double>(m.K2) / m.K1)));
  }
}

TEST(FloatRoundingAsWritten, PrincipalAxes) {
  std::vector<Tensor6> tensors = {
      {0.986983060836792f, 0.02052026242017746f, 0.0057442826218903065f, 0.9571104049682617f,
       0.020742567256093025f, 0.9130494594573975f},
      {3, 0, 0, 2, 0, 1},
      {2, 0.5f, 0, 2, 0, 1},
      {1, 0, 0, 1, 0, 1},
      {-1, 0, 0, -2, 0, -3},
      {0, 0, 0, 0, 0, 0},
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> diag(0.85f, 1.0f), off(-0.05f, 0.05f);
  for (int k = 0; k < 20000; ++k) {
    Tensor6 t{diag(rng), off(rng), off(rng), diag(rng), off(rng), diag(rng)};
    // Every other one nearly isotropic, where the roots are most sensitive.
    if (k % 2)
      t = {t.xx,         t.xy * 1e-3f,           t.xz * 1e-3f, t.xx + off(rng) * 1e-3f,
           t.yz * 1e-3f, t.xx + off(rng) * 1e-3f};
    tensors.push_back(t);
  }
  for (const Tensor6& t : tensors) {
    SCOPED_TRACE(::testing::Message() << t.xx << " " << t.xy << " " << t.xz << " " << t.yy << " "
                                    << t.yz << " " << t.zz);
    const PrincipalVectors v = PrincipalAxes(t);
    const written::Axes w = written::PrincipalAxes(t);
    ExpectSame(v.V1, w.V[0]);
    ExpectSame(v.V2, w.V[1]);
    ExpectSame(v.V3, w.V[2]);
  }

  // The oblique example: the roots stand as largest, smallest, middle before
  // the ordering, so only the last swap acts.
  const written::Axes oblique = written::PrincipalAxes(tensors[0]);
  EXPECT_NEAR(oblique.before[0], 0.9999946, 5e-8);
  EXPECT_NEAR(oblique.before[1], 0.9047548, 5e-8);
  EXPECT_NEAR(oblique.before[2], 0.9523935, 5e-8);
}

TEST(FloatRoundingAsWritten, SiteMeans) {
  const Measurement s1{30.0f, 10.0f, 1050, 123.6f, 19.7f, 1000, 274.5f, 67.7f, 950};
  const Measurement s2{40.0f, 5.0f, 1100, 131.0f, 8.0f, 1020, 277.0f, 80.0f, 900};
  const Measurement s3{20.0f, 15.0f, 1010, 115.0f, 20.0f, 990, 254.0f, 65.0f, 980};
  const Measurement s4{200.0f, -12.0f, 2000, 290.0f, 0.0f, 1500, 20.0f, 78.0f, 1000};
  std::vector<std::vector<Measurement>> sites = {
      {s1, s1}, {s1, s2}, {s1, s2, s3}, {s1, s2, s3, s4}};
  std::mt19937 rng(9);
  std::uniform_int_distribution<int> size(2, 8);
  for (int k = 0; k < 2000; ++k) {
    // Samples of one site share a general direction.
    const std::vector<Measurement> all = Measurements(100 + k, 1);
    std::vector<Measurement> site = Measurements(1000 + k, size(rng));
    for (Measurement& m : site) {
      // Moves D1 to within 9 degrees of the shared declination. D2 reads the new D1 and so gets
      // the same offset, which is why this line must come first: an old D1 of 300 gives +6 for
      // both.
      m.D1 = all[0].D1 + (m.D1 - 180) / 20;
      m.D2 = all[0].D2 + (m.D1 - all[0].D1);
    }
    sites.push_back(site);
  }
  int compared = 0;
  for (const std::vector<Measurement>& site : sites) {
    SCOPED_TRACE(::testing::Message() << site.size() << " samples, first " << site[0].D1);
    SiteSums sums;
    // Every sample has to be accepted, because the transcription takes them all; one refused
    // sample would leave the two sides averaging different sets.
    for (const Measurement& m : site) ASSERT_TRUE(AddSampleToSums(sums, m));
    const SiteMean mean = ComputeSiteMean(sums, site);
    const written::Mean w = written::SiteMean(site);
    if (!mean.Defined) continue;  // coplanar axes, left out by design
    ++compared;
    ExpectSame(mean.MeanTensor, w.M);
    EXPECT_EQ(mean.Kmean, w.Kmean);
    for (int k = 0; k < 3; ++k) {
      ExpectSame(mean.axes[k], w.axes[k]);
      ExpectSame(mean.MeanAxes[k], w.m[k]);
      EXPECT_EQ(mean.lambda[k], w.lambda[k]);
      EXPECT_EQ(mean.Shown[k], w.Shown[k]);
    }
    EXPECT_EQ(mean.L, w.L);
    EXPECT_EQ(mean.F, w.F);
    EXPECT_EQ(mean.P, w.P);
    ExpectSame(mean.ComponentDeviations,
               {w.sigma[0], w.sigma[1], w.sigma[2], w.sigma[3], w.sigma[4], w.sigma[5]});
  }
  // There are 2004 sites, so this fails if the skip above drops about a hundred or more and leaves
  // the test checking too little.
  EXPECT_GT(compared, 1900);
}

// Four samples of which one has an upward maximum axis: the solver's V1
// points upwards and the mean turns it round.
TEST(FloatRoundingAsWritten, FourSampleMaximumAxisIsTurnedRound) {
  const std::vector<Measurement> site = {
      {30.0f, 10.0f, 1050, 123.6f, 19.7f, 1000, 274.5f, 67.7f, 950},
      {40.0f, 5.0f, 1100, 131.0f, 8.0f, 1020, 277.0f, 80.0f, 900},
      {20.0f, 15.0f, 1010, 115.0f, 20.0f, 990, 254.0f, 65.0f, 980},
      {200.0f, -12.0f, 2000, 290.0f, 0.0f, 1500, 20.0f, 78.0f, 1000}};
  SiteSums sums;
  for (const Measurement& m : site) ASSERT_TRUE(AddSampleToSums(sums, m));
  const SiteMean mean = ComputeSiteMean(sums, site);
  // Confirms that the case really exercises the turn: the solver's axis points up, near D = 23.35
  // and I = -5.37, and the mean must report the opposite end.
  EXPECT_LT(PrincipalAxes(mean.MeanTensor).V1.z, 0);
  EXPECT_NEAR(mean.axes[0].D, 203.35, 0.005);
  EXPECT_NEAR(mean.axes[0].I, 5.37, 0.005);
  EXPECT_GT(mean.MeanAxes[0].z, 0);
}

}  // namespace
}  // namespace tensavg
