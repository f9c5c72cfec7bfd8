// Directions, per-sample parameters, sample tensors and site sums.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "tensor/angle_table.h"
#include "tensor/directions.h"
#include "tensor/sample_parameters.h"

namespace tensavg {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Distance in units in the last place between two finite floats of one sign.
int64_t UlpDistance(float a, float b) {
  int32_t ia = 0, ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  return std::llabs(static_cast<int64_t>(ia) - ib);
}

TEST(DirectionToVector, KnownVectors) {
  const Vec3 north = DirectionToVector(0, 0, 1);
  EXPECT_EQ(north.x, 1.0f);
  EXPECT_EQ(north.y, 0.0f);
  EXPECT_EQ(north.z, 0.0f);

  // Twelve-decimal pi: cos of "90 degrees" is not 0.
  const Vec3 east = DirectionToVector(90, 0, 1);
  EXPECT_NEAR(east.x, 3.97e-13, 0.005e-13);
  EXPECT_EQ(east.y, 1.0f);
  EXPECT_EQ(east.z, 0.0f);
  const Direction back = VectorToDirection(east);
  EXPECT_EQ(back.D, 90.0f);
  EXPECT_EQ(back.I, 0.0f);
  EXPECT_EQ(back.R, 1.0f);

  // A negative length gives the opposite vector.
  const Vec3 south = DirectionToVector(0, 0, -2);
  EXPECT_EQ(south.x, -2.0f);
}

TEST(VectorToDirection, QuadrantsPolesAndRounding) {
  struct Case {
    Vec3 v;
    Direction expected;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 90, 1}},
      {{0, 0, -2}, {0, -90, 2}},
      {{0, 0, 0}, {0, 0, 0}},
      {{-1, 0, 0}, {180, 0, 1}},
      {{1, -1, 0}, {315, 0, 1.4142135f}},
      {{0, 1, 0}, {90, 0, 1}},
      {{0, -1, 0}, {270, 0, 1}},
      {{1, 1, 0}, {45, 0, 1.4142135f}},
      {{-1, -1, 0}, {225, 0, 1.4142135f}},
      {{3, 0, -4}, {0, -53.130102f, 5}},
      // Just below 360 degrees: rounds to exactly 360 in float at 1e-8 ...
      {{1, -1e-8f, 0}, {360, 0, 1}},
      // ... but not at 1e-6.
      {{1, -1e-6f, 0}, {359.99994f, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.x << ", " << c.v.y << ", " << c.v.z);
    const Direction d = VectorToDirection(c.v);
    EXPECT_FLOAT_EQ(d.D, c.expected.D);
    EXPECT_FLOAT_EQ(d.I, c.expected.I);
    EXPECT_FLOAT_EQ(d.R, c.expected.R);
  }
  EXPECT_EQ(VectorToDirection({1, -1e-8f, 0}).D, 360.0f);
  EXPECT_EQ(VectorToDirection({1, -1, 0}).R, 1.4142135f);
}

TEST(VectorToDirection, RoundTripWithinOneUlp) {
  const Direction d = VectorToDirection(DirectionToVector(123.4f, 56.7f, 2.5f));
  EXPECT_LE(UlpDistance(d.D, 123.4f), 1);
  EXPECT_LE(UlpDistance(d.I, 56.7f), 1);
  EXPECT_LE(UlpDistance(d.R, 2.5f), 1);
}

TEST(RotatePair, TurnsFromVTowardsUUsingTheOldPair) {
  // (1, 0) turned by 90 degrees: v' must use the old u, not the new one.
  float u = 1, v = 0;
  RotatePair(u, v, 90);
  EXPECT_NEAR(u, 0, 1e-12);
  EXPECT_FLOAT_EQ(v, -1);

  u = 0;
  v = 1;
  RotatePair(u, v, 90);
  EXPECT_FLOAT_EQ(u, 1);
  EXPECT_NEAR(v, 0, 1e-12);
}

TEST(RotateDirection, Examples) {
  struct Case {
    float D, I, turn, tilt;
    float expectedD, expectedI, tolerance;
  };
  const Case cases[] = {
      {0, 0, 30, 0, 30, 0, 1e-5f},
      {0, 0, 0, 20, 0, -20, 1e-5f},
      // The tilt is about the east axis, which it leaves in place.
      {90, 0, 0, 20, 90, 0, 1e-5f},
      {123.4f, 35.6f, -40, 0, 83.4f, 35.6f, 1e-4f},
      {83.4f, 35.6f, 0, -25, 101.2945f, 34.5468f, 1e-4f},
      // Tilt first, then turn: not the same as the two calls above.
      {123.4f, 35.6f, -40, -25, 93.8314f, 19.7807f, 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.D << "/" << c.I << " turn " << c.turn << " tilt " << c.tilt);
    float D = c.D, I = c.I;
    RotateDirection(D, I, c.turn, c.tilt);
    EXPECT_NEAR(D, c.expectedD, c.tolerance);
    EXPECT_NEAR(I, c.expectedI, c.tolerance);
  }
}

TEST(RotateDirection, OneCallUndoesATurnThenATilt) {
  float D = 123.4f, I = 35.6f;
  RotateDirection(D, I, -40, 0);
  RotateDirection(D, I, 0, -25);
  RotateDirection(D, I, 40, 25);
  EXPECT_NEAR(D, 123.4f, 1e-5);
  EXPECT_NEAR(I, 35.6f, 1e-5);
}

// One rotation object for many directions turns each exactly as
// RotateDirection does, and the vector from taken trig is DirectionToVector's.
TEST(DirectionRotation, SameBitsAsRotateDirection) {
  const float angles[] = {0, 1e-7f, 12.5f, -40, 89.99f, 90, 180, -270.25f, 359.999f, 1e30f};
  for (float turn : angles) {
    for (float tilt : angles) {
      const DirectionRotation rotation(turn, tilt);
      for (float D : {0.0f, 33.3f, 181.0f, 359.75f, -12.0f}) {
        for (float I : {-90.0f, -1.5f, 0.0f, 45.25f, 90.0f}) {
          float d1 = D, i1 = I, d2 = D, i2 = I, d3 = 0, i3 = 0;
          RotateDirection(d1, i1, turn, tilt);
          rotation.Apply(d2, i2);
          rotation.Apply(AngleTrig(D), AngleTrig(I), d3, i3);
          EXPECT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0) << turn << " " << tilt << " " << D;
          EXPECT_EQ(std::memcmp(&i1, &i2, sizeof i1), 0) << turn << " " << tilt << " " << I;
          EXPECT_EQ(std::memcmp(&d1, &d3, sizeof d1), 0) << turn << " " << tilt << " " << D;
          EXPECT_EQ(std::memcmp(&i1, &i3, sizeof i1), 0) << turn << " " << tilt << " " << I;
          const Vec3 a = DirectionToVector(D, I, 1);
          const Vec3 b = UnitVector(AngleTrig(D), AngleTrig(I));
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << D << " " << I;
          const Direction whole = VectorToDirection(a);
          EXPECT_EQ(VectorDeclination(a), whole.D);
          EXPECT_EQ(VectorInclination(a), whole.I);
        }
      }
    }
  }
}

// The shortcut may only say "upward" where the inclination is below zero,
// down to the smallest denormal z; a -0 inclination (drawn) must not count.
TEST(ClearlyUpward, OnlyWhereTheInclinationIsNegative) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    Vec3 v;
    bool upward;
  };
  const Case cases[] = {
      {{0, 0, -1}, true},
      {{0.6f, 0.8f, -tiny}, true},
      {{31.9f, -31.9f, -tiny}, true},
      {{0, 0, -tiny}, true},
      {{1, 0, 0}, false},
      {{1, 0, -0.0f}, false},
      {{1e30f, 0, -tiny}, false},
      {{0, 40, -1}, false},
      {{0, 0, 1}, false},
      {{std::nanf(""), 0, -1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClearlyUpward(c.v), c.upward) << c.v.x << " " << c.v.y << " " << c.v.z;
    if (c.upward) {
      EXPECT_LT(VectorInclination(c.v), 0.0f);
    }
  }
  // Where it says nothing, the inclination still decides: 1E30 across and a
  // denormal below rounds to -0 degrees.
  EXPECT_FALSE(VectorInclination({1e30f, 0, -tiny}) < 0.0f);
}

bool SameTrig(const AngleTrig& a, const AngleTrig& b) {
  return std::memcmp(&a.c, &b.c, sizeof a.c) == 0 && std::memcmp(&a.s, &b.s, sizeof a.s) == 0;
}

// The table gives what AngleTrig gives, bit for bit: on its own angles, on
// their neighbouring floats, on texts of more decimals and outside its range.
TEST(DecimalAngleTable, SameBitsAsAngleTrig) {
  const DecimalAngleTable table;
  std::vector<float> angles = {
      0.0f,         -0.0f,  360.0f, -90.0f, 360.05f, -90.05f,
      1e30f,        -1e30f, 720.5f, 0.05f,  12.25f,  std::numeric_limits<float>::infinity(),
      std::nanf("")};
  for (int k = -1000; k <= 3700; ++k) {
    const float a = static_cast<float>(k) / 10.0f;
    angles.push_back(a);
    angles.push_back(std::nextafter(a, 1e9f));
    angles.push_back(std::nextafter(a, -1e9f));
  }
  for (const float a : angles) {
    EXPECT_TRUE(SameTrig(table.Of(a), AngleTrig(a))) << a;
  }
}

TEST(SampleTensor, SameBitsWithTheAngleTable) {
  const DecimalAngleTable table;
  std::mt19937 rng(16);
  std::uniform_int_distribution<int> dec(0, 3600), inc(-900, 900);
  std::uniform_real_distribution<float> k(0.5f, 2.0f), any(-400.0f, 400.0f);
  for (int n = 0; n < 2000; ++n) {
    // Angles of one decimal as files have them, and now and then any float.
    const auto d = [&] { return n % 10 == 0 ? any(rng) : static_cast<float>(dec(rng)) / 10.0f; };
    const auto i = [&] { return n % 10 == 0 ? any(rng) : static_cast<float>(inc(rng)) / 10.0f; };
    const Measurement m{d(), i(), k(rng), d(), i(), k(rng), d(), i(), k(rng)};
    for (const Normalisation rule : {Normalisation::K1, Normalisation::Trace}) {
      const SampleTensorResult a = SampleTensor(m, rule);
      const SampleTensorResult b = SampleTensor(m, rule, table);
      ASSERT_EQ(a.Defined, b.Defined);
      EXPECT_EQ(std::memcmp(&a.T, &b.T, sizeof a.T), 0) << n;
      EXPECT_EQ(std::memcmp(&a.s1, &b.s1, sizeof a.s1), 0) << n;
      EXPECT_EQ(std::memcmp(&a.s2, &b.s2, sizeof a.s2), 0) << n;
      EXPECT_EQ(std::memcmp(&a.s3, &b.s3, sizeof a.s3), 0) << n;
    }
  }
}

// Measurements as files have them and as they should not be: one-decimal
// angles, angles at and beside the table's ends, any float, axes neither
// perpendicular nor of the same sense, coplanar axes, and principal values that
// are zero, negative, equal, huge, infinite or NaN.
std::vector<Measurement> AwkwardMeasurements(int count) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> tenths(-900, 3600), pick(0, 15);
  std::uniform_real_distribution<float> k(0.5f, 2.0f), any(-400.0f, 400.0f);
  const float edges[] = {-90.0f,
                         360.0f,
                         -0.0f,
                         0.0f,
                         -90.1f,
                         360.1f,
                         std::nextafter(360.0f, 0.0f),
                         std::nextafter(-90.0f, 0.0f),
                         1e30f,
                         kNaN};
  const auto angle = [&] {
    const int p = pick(rng);
    if (p < 10) return static_cast<float>(tenths(rng)) / 10.0f;
    if (p < 13) return edges[static_cast<std::size_t>(tenths(rng) + 900) % std::size(edges)];
    return any(rng);
  };
  const float oddValues[] = {0.0f, -0.0f, -1.0f, 1e-40f, 3e38f, kInf, -kInf, kNaN};
  const auto value = [&] {
    return pick(rng) == 0 ? oddValues[static_cast<std::size_t>(tenths(rng) + 900) % 8] : k(rng);
  };
  std::vector<Measurement> out;
  for (int n = 0; n < count; ++n) {
    Measurement m{angle(), angle(), value(), angle(), angle(), value(), angle(), angle(), value()};
    if (n % 17 == 0) m.K2 = m.K1;  // L = 0
    if (n % 19 == 0) m.K3 = m.K1;  // L + F = 0
    if (n % 23 == 0) {
      m.D3 = m.D1;  // the third axis in the plane of the first two: Det = 0
      m.I3 = m.I1;
    }
    out.push_back(m);
  }
  return out;
}

// The report's path takes of each sample only what the sums take; it must be
// what the screen's path gives, bit for bit, whether or not the sample can
// enter the sums, in whichever lane it falls, on eight, four and two lanes.
TEST(SamplesForSums, SameBitsAsSampleParametersAndSampleTensor) {
  const DecimalAngleTable table;
  const std::vector<Measurement> all = AwkwardMeasurements(4007);
  std::vector<const Measurement*> pointers;
  for (const Measurement& m : all) pointers.push_back(&m);
  int enters = 0, out = 0;
  for (const LaneWidth width : {LaneWidth::Eight, LaneWidth::Four, LaneWidth::Two}) {
    if (width > WidestLanes()) {
      std::printf("this processor has no %d lanes: they are not tested\n", static_cast<int>(width));
      continue;
    }
    for (const Normalisation rule : {Normalisation::K1, Normalisation::Trace}) {
      for (const DecimalAngleTable* angles :
           {&table, static_cast<const DecimalAngleTable*>(nullptr)}) {
        // Every count modulo eight: the last lanes of a group may be empty.
        std::vector<std::size_t> counts = {1, 3};
        for (std::size_t count = all.size() - 7; count <= all.size(); ++count)
          counts.push_back(count);
        for (const std::size_t count : counts) {
          const std::span<const Measurement* const> in(pointers.data(), count);
          std::vector<SampleForSums> got(count);
          SamplesForSums(in, rule, angles, got, width);
          for (std::size_t n = 0; n < count; ++n) {
            const SampleParams params = SampleParameters(*in[n]);
            const SampleTensorResult tensor = SampleTensor(*in[n], rule);
            ASSERT_EQ(got[n].Enters, params.IndicesDefined && tensor.Defined) << n;
            if (!got[n].Enters) {
              ++out;
              continue;
            }
            ++enters;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(got[n].Km),
                      std::bit_cast<std::uint32_t>(params.Km))
                << n;
            ASSERT_EQ(std::memcmp(&got[n].T, &tensor.T, sizeof tensor.T), 0) << n;
          }
        }
      }
    }
  }
  // Most samples are ordinary; a good share of them are not.
  EXPECT_GT(enters, 2 * out);
  EXPECT_GT(out, (enters + out) / 10);
}

// The sums of many samples at once are the one-at-a-time sums, bit for bit,
// from sums that already hold a sample, with samples left out among them.
TEST(SamplesForSums, AddedAtOnceAsOneAtATime) {
  const std::vector<Measurement> all = AwkwardMeasurements(301);
  std::vector<const Measurement*> pointers;
  for (const Measurement& m : all) pointers.push_back(&m);
  std::vector<SampleForSums> samples(all.size());
  SamplesForSums(pointers, Normalisation::K1, nullptr, samples);
  SiteSums atOnce, oneByOne;
  AddToSums(atOnce, 1.0f, {0.5f, 0.1f, 0.2f, 0.3f, 0.01f, 0.2f});
  oneByOne = atOnce;
  AddEnteringToSums(atOnce, samples);
  for (const SampleForSums& s : samples) {
    if (s.Enters) AddToSums(oneByOne, s.Km, s.T);
  }
  EXPECT_GT(oneByOne.Count, 200);
  EXPECT_LT(oneByOne.Count, 302);
  EXPECT_EQ(atOnce.Count, oneByOne.Count);
  EXPECT_EQ(std::memcmp(&atOnce.SumKm, &oneByOne.SumKm, sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(&atOnce.SumT, &oneByOne.SumT, sizeof(Tensor6)), 0);
}

Measurement Values(float K1, float K2, float K3) {
  return {0, 0, K1, 90, 0, K2, 0, 90, K3};
}

TEST(SampleParameters, IndicesAndShapes) {
  struct Case {
    float K1, K2, K3;
    std::optional<FabricShape> shape;
  };
  const Case cases[] = {
      {1.10f, 1.00f, 0.95f, FabricShape::Prolate},
      // L = F = 0.05 up to rounding.
      {1.05f, 1.00f, 0.95f, FabricShape::Neutral},
      // F = 0.
      {1.10f, 1.00f, 1.00f, FabricShape::Prolate},
      // L = 0.
      {1.00f, 1.00f, 0.90f, FabricShape::Oblate},
      // Values out of order: L + F < 0, the ratio is negative.
      {0.90f, 1.00f, 1.10f, FabricShape::Neutral},
      {0.90f, 1.00f, 1.20f, FabricShape::Neutral},
      // Negative principal values still go through the formulas; Km < 0 makes
      // L + F < 0.
      {-1.0f, -2.0f, -4.0f, FabricShape::Neutral},
      // Sum above the float range: only a double intermediate keeps Km finite.
      {3e38f, 2e38f, 1e38f, FabricShape::Neutral},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.K1 << ", " << c.K2 << ", " << c.K3);
    const SampleParams p = SampleParameters(Values(c.K1, c.K2, c.K3));
    EXPECT_TRUE(p.IndicesDefined);
    EXPECT_EQ(p.shape, c.shape);
  }

  const SampleParams p = SampleParameters(Values(1.10f, 1.00f, 0.95f));
  EXPECT_FLOAT_EQ(p.Km, 1.0166667f);
  EXPECT_NEAR(p.L, 0.0983607, 5e-8);
  EXPECT_NEAR(p.F, 0.0491803, 5e-8);
  EXPECT_NEAR(p.P, 0.1475410, 5e-8);
  EXPECT_FLOAT_EQ(SampleParameters(Values(3e38f, 2e38f, 1e38f)).Km, 2e38f);
}

TEST(SampleParameters, UndefinedIndicesHaveNoShape) {
  struct Case {
    const char* what;
    float K1, K2, K3;
  };
  const Case cases[] = {
      {"Km = 0", 1, 0, -1},
      {"all zero", 0, 0, 0},
      {"isotropic", 1, 1, 1},
      {"K1 = K3 with another K2", 1, 2, 1},
      {"K1 read as 1E999", kInf, 1, 1},
      {"K3 minus inf", 1, 1, -kInf},
      {"NaN", 1, kNaN, 1},
      // Km the smallest float: the quotients overflow.
      {"indices overflow", 3e38f, -3e38f, 3e-45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SampleParams p = SampleParameters(Values(c.K1, c.K2, c.K3));
    EXPECT_FALSE(p.IndicesDefined);
    EXPECT_FALSE(p.shape.has_value());
    for (float value : {p.Km, p.L, p.F, p.P}) EXPECT_TRUE(std::isfinite(value));
  }
  // An isotropic sample keeps what could be computed.
  const SampleParams iso = SampleParameters(Values(2, 2, 2));
  EXPECT_EQ(iso.Km, 2.0f);
  EXPECT_EQ(iso.P, 0.0f);
}

TEST(ClassifyShape, TestsInOrder) {
  struct Case {
    float L, F;
    std::optional<FabricShape> shape;
  };
  const Case cases[] = {
      {0.1f, 0.05f, FabricShape::Prolate},
      {0.05f, 0.1f, FabricShape::Oblate},
      {0.05f, 0.05f, FabricShape::Neutral},
      // Ratio 0.004975: Neutral although L > F.
      {0.0101f, 0.0100f, FabricShape::Neutral},
      {0.0100f, 0.0101f, FabricShape::Neutral},
      // Ratio 0.00596: above the threshold.
      {0.01012f, 0.0100f, FabricShape::Prolate},
      // L + F < 0.
      {-0.1f, -0.2f, FabricShape::Neutral},
      {0, 0, std::nullopt},
      {0.1f, -0.1f, std::nullopt},
      {kInf, 0.1f, std::nullopt},
      {0.1f, kNaN, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.L << " F " << c.F);
    EXPECT_EQ(ClassifyShape(c.L, c.F), c.shape);
  }
}

TEST(SampleTensor, PerpendicularAxesAlongTheFrame) {
  // K1 north, K2 east, K3 down.
  const SampleTensorResult r = SampleTensor({0, 0, 1.1f, 90, 0, 1.0f, 0, 90, 0.9f});
  ASSERT_TRUE(r.Defined);
  EXPECT_FLOAT_EQ(r.T.xx, 1.0f);
  EXPECT_FLOAT_EQ(r.T.yy, 0.9090909f);
  EXPECT_FLOAT_EQ(r.T.zz, 0.8181818f);
  EXPECT_NEAR(r.T.xy, 0, 1e-7);
  EXPECT_NEAR(r.T.xz, 0, 1e-7);
  EXPECT_NEAR(r.T.yz, 0, 1e-7);
  EXPECT_FLOAT_EQ(r.s2.y, 0.9090909f);
  EXPECT_FLOAT_EQ(r.s3.z, 0.8181818f);
}

TEST(SampleTensor, ObliqueAxesGiveTheSolversExampleTensor) {
  // Two such samples make the mean tensor whose axes the solver example finds.
  const SampleTensorResult r =
      SampleTensor({30.0f, 10.0f, 1050, 123.6f, 19.7f, 1000, 274.5f, 67.7f, 950});
  ASSERT_TRUE(r.Defined);
  EXPECT_FLOAT_EQ(r.T.xx, 0.986983060836792f);
  EXPECT_FLOAT_EQ(r.T.xy, 0.02052026242017746f);
  EXPECT_FLOAT_EQ(r.T.xz, 0.0057442826218903065f);
  EXPECT_FLOAT_EQ(r.T.yy, 0.9571104049682617f);
  EXPECT_FLOAT_EQ(r.T.yz, 0.020742567256093025f);
  EXPECT_FLOAT_EQ(r.T.zz, 0.9130494594573975f);
}

TEST(SampleTensor, UndefinedMeasurementsStayOutOfTheSums) {
  struct Case {
    const char* what;
    Measurement m;
  };
  const Case cases[] = {
      {"K1 = 0", {0, 0, 0, 90, 0, 1, 0, 90, 1}},
      {"coplanar axes, Det = 0", {0, 0, 1.1f, 90, 0, 1.0f, 45, 0, 0.9f}},
      {"K2 read as 1E999", {0, 0, 1.1f, 90, 0, kInf, 0, 90, 0.9f}},
      {"declination read as 1E999", {kInf, 0, 1.1f, 90, 0, 1.0f, 0, 90, 0.9f}},
      {"NaN inclination", {0, kNaN, 1.1f, 90, 0, 1.0f, 0, 90, 0.9f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SampleTensorResult r = SampleTensor(c.m);
    EXPECT_FALSE(r.Defined);
    EXPECT_EQ(r.T.xx, 0.0f);
    EXPECT_EQ(r.s1.x, 0.0f);
    SiteSums sums;
    EXPECT_FALSE(AddSampleToSums(sums, c.m));
    EXPECT_EQ(sums.Count, 0);
    EXPECT_EQ(sums.SumKm, 0.0f);
    EXPECT_EQ(sums.SumT.xx, 0.0f);
  }
  // K1 = K3: a tensor exists (the identity) but the indices do not.
  const Measurement isotropic{0, 0, 1, 90, 0, 1, 0, 90, 1};
  EXPECT_TRUE(SampleTensor(isotropic).Defined);
  SiteSums sums;
  EXPECT_FALSE(AddSampleToSums(sums, isotropic));
  EXPECT_EQ(sums.Count, 0);
}

TEST(SiteSums, EverySelectedSampleCountsDuplicatesIncluded) {
  const Measurement m{0, 0, 1.1f, 90, 0, 1.0f, 0, 90, 0.9f};
  SiteSums sums;
  EXPECT_TRUE(AddSampleToSums(sums, m));
  EXPECT_TRUE(AddSampleToSums(sums, m));
  EXPECT_EQ(sums.Count, 2);
  EXPECT_FLOAT_EQ(sums.SumKm, 2.0f);
  EXPECT_FLOAT_EQ(sums.SumT.xx, 2.0f);
  EXPECT_FLOAT_EQ(sums.SumT.yy, 2 * 0.9090909f);
  EXPECT_FLOAT_EQ(sums.SumT.zz, 2 * 0.8181818f);

  ResetSiteSums(sums);
  EXPECT_EQ(sums.Count, 0);
  EXPECT_EQ(sums.SumKm, 0.0f);
  EXPECT_EQ(sums.SumT.xx, 0.0f);
  EXPECT_EQ(sums.SumT.zz, 0.0f);
}

TEST(SiteSums, EachAdditionIsRoundedToFloat) {
  // Km = 1, then three samples of Km about 2^-24, half an ulp of 1: each
  // rounded addition leaves 1, a sum kept wider would end near 1 + 3 * 2^-24.
  const float s = std::ldexp(1.0f, -24);
  SiteSums sums;
  ASSERT_TRUE(AddSampleToSums(sums, Values(1.1f, 1.0f, 0.9f)));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddSampleToSums(sums, Values(1.1f * s, s, 0.9f * s)));
  EXPECT_EQ(sums.Count, 4);
  EXPECT_EQ(sums.SumKm, 1.0f);
}

}  // namespace
}  // namespace tensavg
