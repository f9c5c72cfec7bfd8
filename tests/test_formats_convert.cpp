// Rotations between systems, grouping into sites, and the two writers read
// back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "data/site_loader.h"
#include "data/site_scan.h"
#include "formats/coordinates.h"
#include "formats/readers.h"
#include "formats/sites.h"
#include "formats/writers.h"
#include "tensor/directions.h"
#include "test_formats_support.h"

namespace tensavg {
namespace {

using test::Fixture;
using test::kGeo;
using test::kSpec;
using test::PrincipalAxes;

// A tensor with its maximum along the specimen's X axis and minimum along Z.
constexpr SymTensor kAlongX{0.40, 0.33, 0.27, 0, 0, 0};

// The specimen X axis ends at (azimuth, plunge), and the collection's
// orientation angles (azimuth, -plunge) carry every specimen-frame axis to
// the same geographic axis as the tensor rotation does.
TEST(FormatsCoordinates, XAxisPlungeAndTheCollectionAngles) {
  // The nonzero off-diagonal terms turn the principal axes away from X, Y and Z, and the three
  // principal values differ, so each axis is distinct and can be compared one by one below.
  const SymTensor tilted{0.36, 0.34, 0.30, 0.01, -0.008, 0.005};
  const struct {
    double azimuth, plunge;
  } cases[] = {{30, 20}, {215, -30}, {143, -59}, {350, 75}, {0, 0}};
  for (const auto& c : cases) {
    const Orientation orientation{c.azimuth, c.plunge};
    // Index 0 holds the axis of the largest value, here the 0.40 along X, and index 2 the
    // smallest.
    const auto k1 = PrincipalAxes(RotateToGeographic(kAlongX, orientation), 1)[0];
    // The maximum lies along X, in whichever hemisphere it is drawn.
    const double d = c.plunge < 0 ? c.azimuth + 180 : c.azimuth;
    // An upward X axis is compared by its opposite end: azimuth 215 with plunge -30 expects
    // declination 215 + 180 = 395 and inclination 30. The sum is not brought back below 360, so
    // the angles are compared through DeclinationGap and not by plain subtraction.
    EXPECT_NEAR(test::DeclinationGap(k1.D, d), 0, 1e-9) << c.azimuth << " " << c.plunge;
    EXPECT_NEAR(k1.I, std::fabs(c.plunge), 1e-9);

    Specimen specimen;
    specimen.orientation = orientation;
    const auto angles = CollectionOrientation(specimen);
    const auto inSpecimen = PrincipalAxes(tilted, 1);
    const auto inGeographic = PrincipalAxes(RotateToGeographic(tilted, orientation), 1);
    for (int k = 0; k < 3; ++k) {
      float D = static_cast<float>(inSpecimen[k].D), I = static_cast<float>(inSpecimen[k].I);
      RotateDirection(D, I, static_cast<float>(angles[0]), static_cast<float>(angles[1]));
      if (I < 0) {  // the same axis, drawn in the lower hemisphere
        D += 180;
        I = -I;
      }
      EXPECT_NEAR(test::DeclinationGap(D, inGeographic[k].D), 0, 0.01) << k;
      EXPECT_NEAR(I, inGeographic[k].I, 0.01) << k;
    }
  }
}

// Tilt correction brings the bedding pole to the vertical and keeps the
// trace.
TEST(FormatsCoordinates, TiltCorrectionTurnsTheBeddingPoleVertical) {
  for (const Bedding bedding : {Bedding{90, 30}, Bedding{120, 20}, Bedding{305, 70}}) {
    // Minimum axis along the pole: declination dip direction + 180,
    // inclination 90 - dip.
    constexpr double kRad = 3.14159265358979323846 / 180;
    // For bedding 90/30 the pole has declination 270 and inclination 60, so p is about (0, -0.5,
    // 0.866), a unit vector.
    const double d = (bedding.dipDirection + 180) * kRad, i = (90 - bedding.dip) * kRad;
    const double p[3] = {std::cos(d) * std::cos(i), std::sin(d) * std::cos(i), std::sin(i)};
    // s = 0.35 I - 0.1 p p^T: the pole is the minimum.
    const SymTensor s{0.35 - 0.1 * p[0] * p[0], 0.35 - 0.1 * p[1] * p[1], 0.35 - 0.1 * p[2] * p[2],
                      -0.1 * p[0] * p[1],       -0.1 * p[1] * p[2],       -0.1 * p[0] * p[2]};
    // The principal values of s are 0.25 along p and 0.35 for every direction across it. The two
    // larger axes are therefore not unique, and only the minimum, index 2, can be checked.
    const SymTensor tilt = RotateToTilt(s, bedding);
    // Only the inclination is compared, because a vertical axis has no meaningful declination.
    EXPECT_NEAR(PrincipalAxes(tilt, 1)[2].I, 90, 1e-6);
    // A rotation leaves the trace at 3 * 0.35 - 0.1 = 0.95, so the tolerance covers rounding
    // alone.
    EXPECT_NEAR(tilt.Trace(), s.Trace(), 1e-15);
  }
}

// Each case asks TensorIn for one system and checks how the tensor was obtained: found in that
// system, rotated into it, passed on unrotated, or not available. TensorsIn is then checked for
// how it sums up the same outcomes over a set.
TEST(FormatsCoordinates, WhatEachAskedSystemGives) {
  Specimen onlySpecimen;
  onlySpecimen.tensors[kSpec] = kAlongX;
  Specimen oriented = onlySpecimen;
  oriented.orientation = Orientation{10, 5};
  Specimen onlyGeographic;
  onlyGeographic.tensors[kGeo] = kAlongX;
  Specimen unstated = onlySpecimen;
  // With no frame stated, even a tilt request returns the tensor as given, although the specimen
  // has neither orientation nor bedding. The oriented specimen, whose frame is not disowned, is
  // Missing in tilt for want of bedding.
  unstated.frameStated = false;
  const struct {
    const Specimen* specimen;
    CoordSystem system;
    TensorSource source;
  } cases[] = {
      {&onlySpecimen, CoordSystem::Geographic, TensorSource::AsGiven},
      {&onlySpecimen, CoordSystem::Specimen, TensorSource::Given},
      {&oriented, CoordSystem::Geographic, TensorSource::Rotated},
      {&oriented, CoordSystem::Tilt, TensorSource::Missing},  // no bedding
      {&onlyGeographic, CoordSystem::Geographic, TensorSource::Given},
      {&onlyGeographic, CoordSystem::Specimen, TensorSource::Missing},
      {&onlyGeographic, CoordSystem::Tilt, TensorSource::Missing},
      {&unstated, CoordSystem::Tilt, TensorSource::AsGiven},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TensorIn(*c.specimen, c.system).source, c.source) << static_cast<int>(c.system);
  }
  SpecimenSet set;
  // The two geographic-only specimens cannot reach tilt and share one note with their count, while
  // the third is kept as given and causes the warning.
  set.specimens = {onlyGeographic, onlyGeographic, onlySpecimen};
  const SystemTensors tilt = TensorsIn(set, CoordSystem::Tilt, "f.txt");
  ASSERT_EQ(tilt.notes.size(), 2u);  // one warning, one count of those left out
  EXPECT_NE(tilt.notes[1].text.find("2 specimen(s) left out"), std::string::npos);
}

TEST(FormatsSites, ByNameByFileAndByPattern) {
  const SpecimenSet magic = ReadSpecimenFile(Fixture("magic_table.txt"), InputFormat::Magic);
  // One list is passed to all the groupings. It must still be empty after the first two, so that
  // the size of 2 checked at the end counts the pattern's misses alone.
  std::vector<Problem> problems;
  const auto byName = GroupSites(magic, "specimens", nullptr, "specimens.txt", problems);
  ASSERT_EQ(byName.size(), 2u);
  EXPECT_EQ(byName[0].name, "QA12");
  EXPECT_EQ(byName[1].name, "QA14");
  // Sites refer to their specimens by zero-based position in the set, not by line or name.
  EXPECT_EQ(byName[1].specimens, (std::vector<int>{1, 2}));

  const SpecimenSet s = ReadSpecimenFile(Fixture("synthetic.s"), InputFormat::S);
  const auto byFile = GroupSites(s, FileSiteName(Fixture("synthetic.s")), nullptr, "", problems);
  ASSERT_EQ(byFile.size(), 1u);
  EXPECT_EQ(byFile[0].name, "synthetic");
  EXPECT_TRUE(problems.empty());

  SpecimenSet named;
  // The long name guards against the search running out of stack.
  const std::string longName = "TG003" + std::string(100000, 'a');
  for (const std::string& name :
       {std::string("TG001a"), std::string("TG002a"), std::string("TG001b"), std::string("odd"),
        std::string("xTG002c"), longName}) {
    named.specimens.push_back(Specimen{});
    named.specimens.back().name = name;
    // The specimens have a site of their own to show that a pattern takes precedence over it.
    named.specimens.back().site = "ignored";
  }
  std::string error;
  // The first group gives the site name, so TG001a and TG001b, at positions 0 and 2, both fall
  // into TG001.
  const std::optional<SitePattern> pattern = CompileSitePattern("(TG\\d+).*", error);
  ASSERT_TRUE(pattern);
  const auto byPattern = GroupSites(named, "f", &*pattern, "f.s", problems);
  // Sites come in order of first appearance: TG001, TG002, then the two names that gave no match.
  // Each of those becomes a site named after the specimen itself and adds one problem, the long
  // one even though its beginning fits the pattern.
  ASSERT_EQ(byPattern.size(), 4u);
  EXPECT_EQ(byPattern[0].name, "TG001");
  EXPECT_EQ(byPattern[0].specimens, (std::vector<int>{0, 2}));
  EXPECT_EQ(byPattern[1].specimens, (std::vector<int>{1, 4}));  // searched, not anchored
  EXPECT_EQ(byPattern[2].name, "odd");
  EXPECT_EQ(byPattern[3].name, longName);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].text.find("\"odd\""), std::string::npos);
  EXPECT_NE(problems[1].text.find("too long for the site pattern"), std::string::npos);
  EXPECT_FALSE(CompileSitePattern("(", error));
  EXPECT_FALSE(error.empty());
}

// Patterns of single characters, classes and repeats are searched without
// std::regex: the same site as std::regex's first match gives (its first
// group, else the whole match), or the same miss, for random patterns of
// that kind and names of digits, letters, dashes and odd bytes; patterns
// beyond it are left to std::regex.
TEST(FormatsSites, QuickPatternsFindWhatTheRegularExpressionFinds) {
  std::string error;
  for (const char* text : {"^(S\\d+)-", "(TG\\d+).*", "^([A-Z]+)", "^([^-]+)-", "\\w+$", ""}) {
    EXPECT_TRUE(CompileSitePattern(text, error)->Quick()) << text;
  }
  // Each of these has something outside the quick kind, such as alternation, a repeated group, a
  // counted or lazy repeat, a second group or a back-reference.
  for (const char* text : {"^(a|b)", "(\\d+)?x", "a{2}", "(?:a)", "\\d+?", "(a)(b)", "[[:digit:]]",
                           "\\bS", "[a-b-c]", "(a)\\1"}) {
    const std::optional<SitePattern> pattern = CompileSitePattern(text, error);
    // A pattern that does not compile gives no value, so Quick is asked only of those that do.
    if (pattern) {
      EXPECT_FALSE(pattern->Quick()) << text;
    }
  }
  // The fixed seed and plain remainders, instead of library distributions, give the same patterns
  // and names on every run.
  std::mt19937_64 random(3);
  const std::vector<std::string> atoms = {"S",    "a",        "-",    "_",    ".",
                                          "\\d",  "\\w",      "\\-",  "\\.",  "[A-Z]",
                                          "[^-]", "[a-c0-9]", "[-x]", "[x-]", "[^0-9_]"};
  // Line ends are included because an ECMAScript dot does not match them, and the bytes above 0x7F
  // because they are negative where char is signed.
  const std::string letters = "Sa0123-_.xbcZ\n\r\x80\xff";
  int quick = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text = random() % 2 ? "^" : "";
    const int count = 1 + static_cast<int>(random() % 5);
    // An open of -1 means no group. Otherwise the group covers one to three atoms from open up to,
    // but not including, close, and is cut at the last atom. With count 3, open 1 and close 4, the
    // parenthesis opens before atom 1 and closes after atom 2.
    const int open = static_cast<int>(random() % (count + 1)) - 1,
              close = open + 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < count; ++k) {
      if (k == open) text += '(';
      text += atoms[random() % atoms.size()];
      // Values 0 and 4 add no repeat. The sign goes in before any closing parenthesis, so an atom
      // may repeat but the group never does, which would take the pattern out of the quick kind.
      const int repeat = static_cast<int>(random() % 5);
      if (repeat == 1) text += '+';
      if (repeat == 2) text += '*';
      if (repeat == 3) text += '?';
      if (open >= 0 && k >= open && (k + 1 == close || (k + 1 == count && close > count))) {
        text += ')';
      }
    }
    if (random() % 4 == 0) text += '$';
    const std::optional<SitePattern> pattern = CompileSitePattern(text, error);
    ASSERT_TRUE(pattern) << text;
    quick += pattern->Quick();
    const std::regex regex(text, std::regex::ECMAScript);
    for (int n = 0; n < 30; ++n) {
      // Lengths run from 0 to 8, so empty names are searched too.
      std::string name(random() % 9, ' ');
      for (char& c : name) c = letters[random() % letters.size()];
      std::smatch match;
      std::optional<std::string> want;
      if (std::regex_search(name, match, regex)) {
        // A group that took part in the match counts even when its text is empty; the whole match
        // is used only when there is no such group.
        want = match.size() > 1 && match[1].matched ? match[1].str() : match[0].str();
      }
      ASSERT_EQ(pattern->Search(name), want) << text << " on " << name;
    }
  }
  // Without this count the test could pass while most patterns fell back to std::regex and were
  // merely compared with themselves.
  EXPECT_GT(quick, 3000);
}

// The export read back gives the same tensors (to its 10 digits), means,
// names and selections.
TEST(FormatsWriters, MagicExportReadsBack) {
  const SpecimenSet read = ReadSpecimenFile(Fixture("magic_table.txt"), InputFormat::Magic);
  const SystemTensors geo = TensorsIn(read, CoordSystem::Geographic, "specimens.txt");
  std::vector<MagicRow> rows;
  for (std::size_t k = 0; k < read.specimens.size(); ++k) {
    const Specimen& s = read.specimens[k];
    // Written at another scale, to show the writer normalises.
    SymTensor t = geo.choices[k].tensor;
    t = {t.xx * 2, t.yy * 2, t.zz * 2, t.xy * 2, t.yz * 2, t.xz * 2};
    rows.push_back({s.name, s.sample, s.site, t, s.kmean, 0, s.good});
  }
  // A raw tab would split the field and shift the columns after it, so the writer has to replace
  // it; the name is expected back with a space.
  rows[0].specimen = "with\ttab";
  std::ostringstream out;
  WriteMagicSpecimens(out, rows);
  // Passing Unknown leaves the format to be detected, so the export's header lines are tested as
  // well as its rows.
  const SpecimenSet back = ReadSpecimens(out.str(), "export.txt", InputFormat::Unknown, nullptr);
  ASSERT_EQ(back.format, InputFormat::Magic);
  EXPECT_TRUE(back.problems.empty());
  ASSERT_EQ(back.specimens.size(), rows.size());
  EXPECT_EQ(back.specimens[0].name, "with tab");
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const Specimen& s = back.specimens[k];
    ASSERT_TRUE(s.tensors[kGeo]);
    const SymTensor& a = *s.tensors[kGeo];
    const SymTensor& given = geo.choices[k].tensor;
    const double t = given.Trace();  // written at unit trace
    const SymTensor b{given.xx / t, given.yy / t, given.zz / t,
                      given.xy / t, given.yz / t, given.xz / t};
    for (const auto& [x, y] : {std::pair{a.xx, b.xx},
                               {a.yy, b.yy},
                               {a.zz, b.zz},
                               {a.xy, b.xy},
                               {a.yz, b.yz},
                               {a.xz, b.xz}}) {
      EXPECT_NEAR(x, y, 1e-10);
    }
    // The mean is unaffected by the doubled tensor, since it travels in a field of its own.
    EXPECT_DOUBLE_EQ(s.kmean, read.specimens[k].kmean);
    EXPECT_EQ(s.good, read.specimens[k].good);
    EXPECT_EQ(s.site, read.specimens[k].site);
    // Row 0 was renamed above, so its label can no longer equal the original.
    if (k > 0) {
      EXPECT_EQ(s.Label(), read.specimens[k].Label());
    }
  }
}

// The collection writer's output is read by the collection reader: one site
// per SIT, the samples' principal values, axes and orientation angles.
TEST(FormatsWriters, CollectionReadByTheCollectionReader) {
  const SpecimenSet k15 = ReadSpecimenFile(Fixture("synthetic.k15"), InputFormat::K15);
  // Specimen k becomes the only sample of site k, so the fixture must not hold more specimens than
  // there are sites here.
  std::vector<CollectionSite> sites(2);
  // The comma and quotes would break a comma-separated record if written unescaped.
  sites[0].name = "first, \"quoted\"";
  sites[1].name = "second";
  for (std::size_t k = 0; k < k15.specimens.size(); ++k) {
    const Specimen& s = k15.specimens[k];
    // Scaling by PrincipalScale makes the K values those of the specimen's own susceptibility, not
    // of a unit tensor.
    const auto axes =
        PrincipalAxes(TensorIn(s, CoordSystem::Geographic).tensor, s.PrincipalScale());
    const auto angles = CollectionOrientation(s);
    sites[k].samples.push_back({s.name, axes[0].D, axes[0].I, axes[0].K, axes[1].D, axes[1].I,
                                axes[1].K, axes[2].D, axes[2].I, axes[2].K, angles[0], angles[1]});
  }
  const std::string file =
      (std::filesystem::temp_directory_path() / "tensavg-formats-convert.dat").string();
  {
    // The inner block closes the stream, so that everything is written out before the file is
    // indexed.
    std::ofstream out(file, std::ios::binary);
    WriteCollection(out, "synthetic, k15", sites);
  }
  const SiteIndex index = BuildSiteIndex(file);
  EXPECT_EQ(index.CollectionName, "synthetic, k15");
  ASSERT_EQ(index.SiteCount(), 2);
  // LoadSite counts sites from 1, whereas the vector of written sites counts from 0.
  for (int k = 1; k <= 2; ++k) {
    const SampleTable table = LoadSite(file, index, k);
    ASSERT_EQ(table.samples.size(), 1u);
    const Sample& sample = table.samples[0];
    const CollectionSample& want = sites[k - 1].samples[0];
    EXPECT_NE(sample.SampleLabel.find(want.name), std::string::npos);
    // The tolerance is relative for the principal values, whose size depends on the file's unit,
    // and absolute for the angles.
    EXPECT_NEAR(sample.ani.K1, want.K1, 1e-6 * want.K1);
    EXPECT_NEAR(sample.ani.K3, want.K3, 1e-6 * want.K3);
    EXPECT_NEAR(sample.ani.D2, want.D2, 1e-3);
    EXPECT_NEAR(sample.ani.I3, want.I3, 1e-3);
    EXPECT_NEAR(sample.Orient1, want.orient1, 1e-4);
    EXPECT_NEAR(sample.Orient2, want.orient2, 1e-4);
  }
  // LoadSite is given the path again for each site, so the file has to stay until the loop is
  // done.
  std::remove(file.c_str());
}

}  // namespace
}  // namespace tensavg
