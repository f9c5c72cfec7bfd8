// Files of the field's formats opened as sources of sites: the samples the
// screen and the report get, the same as from the same specimens written as a
// collection file, and what is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/collection_source.h"
#include "data/file_error.h"
#include "formats/format_source.h"
#include "formats/open_source.h"
#include "formats/readers.h"
#include "test_formats_support.h"

namespace tensavg {
namespace {

using test::Fixture;

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("tensavg-source-" + name)).string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool HasMessage(const std::vector<Problem>& messages, const std::string& part) {
  for (const Problem& p : messages) {
    if (p.text.find(part) != std::string::npos) return true;
  }
  return false;
}

OpenedSource Open(const std::string& path, CoordSystem system = CoordSystem::Geographic,
                  const std::string& pattern = {}, InputFormat format = InputFormat::Unknown) {
  SourceRequest request;
  request.path = path;
  request.format = format;
  request.coordinates = system;
  request.sitePattern = pattern;
  return OpenSiteSource(request);
}

// The K15 and MagIC fixtures hold the same composed specimen (QA12-3b, X axis
// at 215 plunging -30, bulk 826.8 readings or 8.268E-04 SI); the ASC block is
// the composed SAFYR one. Expected geographic axes from their composition.
TEST(FormatsSource, EachFormatGivesTheKnownSample) {
  struct Axis {
    double D, I, K;
  };
  const struct {
    const char* fixture;
    const char* site;
    const char* label;
    std::array<Axis, 3> axes;
    float orient1, orient2;
  } cases[] = {
      {"synthetic.k15",
       "synthetic",
       "QA12-3b",
       {{{52, 25, 845.3}, {144, 6, 824.9}, {246, 64, 810.2}}},
       215,
       30},
      {"magic_table.txt",
       "QA12",
       "QA12-3b",
       {{{52, 25, 845.3e-6}, {144, 6, 824.9e-6}, {246, 64, 810.2e-6}}},
       215,
       30},
      {"synthetic.asc",
       "synthetic",
       "KR0417B",
       {{{335, 41, 8.945e-5}, {98, 31, 8.663e-5}, {211, 33, 8.538e-5}}},
       143,
       59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const OpenedSource opened = Open(Fixture(c.fixture));
    ASSERT_TRUE(opened.source) << (opened.error ? ProblemText(*opened.error) : "");
    ASSERT_GE(opened.source->SiteCount(), 1);
    EXPECT_EQ(opened.source->Identity(1).name, c.site);
    EXPECT_EQ(opened.source->Identity(1).numberText, c.site);  // the report's site_number
    EXPECT_EQ(opened.source->Identity(1).number, 1);
    const Sample sample = opened.source->LoadSite(1).At(1);
    EXPECT_EQ(sample.SampleLabel, c.label);
    const Measurement& m = sample.ani;
    const std::array<std::array<float, 3>, 3> got = {
        {{m.D1, m.I1, m.K1}, {m.D2, m.I2, m.K2}, {m.D3, m.I3, m.K3}}};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(test::DeclinationGap(got[k][0], c.axes[k].D), 0, 0.6) << "axis " << k + 1;
      EXPECT_NEAR(got[k][1], c.axes[k].I, 0.6) << "axis " << k + 1;
      EXPECT_NEAR(got[k][2], c.axes[k].K, 1e-3 * c.axes[k].K) << "axis " << k + 1;
    }
    EXPECT_NEAR(sample.Orient1, c.orient1, 1e-4);
    EXPECT_NEAR(sample.Orient2, c.orient2, 1e-4);
    // The tensor is kept at the scale of the principal values.
    ASSERT_TRUE(sample.tensor);
    EXPECT_NEAR(sample.tensor->Trace(), double(m.K1) + m.K2 + m.K3, 1e-6 * m.K1);
  }
}

// A specimen name in Latin-1 (as the ASC program writes it) or in UTF-8 gives
// the same UTF-8 label; --encoding's choice reaches the format's names too.
TEST(FormatsSource, NamesAreDecodedToUtf8) {
  std::ifstream in(Fixture("synthetic.asc"), std::ios::binary);
  const std::string asc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto renamed = [&](const std::string& name) {
    std::string bytes = asc;
    for (std::size_t at; (at = bytes.find("KR0417B")) != std::string::npos;) {
      bytes.replace(at, 7, name);
    }
    return bytes;
  };
  const std::string path = TempPath("accents.asc");
  const struct {
    std::string name;
    TextEncoding encoding;
    std::string label;
  } cases[] = {{"KR\xC9"
                "17B",
                TextEncoding::Detect,
                "KR\xC3\x89"
                "17B"},
               {"KR\xC3\x89"
                "17B",
                TextEncoding::Detect,
                "KR\xC3\x89"
                "17B"},
               {"KR\x90"
                "17B",
                TextEncoding::Cp850,
                "KR\xC3\x89"
                "17B"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(path, renamed(c.name));
    SourceRequest request;
    request.path = path;
    request.names = c.encoding;
    const OpenedSource opened = OpenSiteSource(request);
    ASSERT_TRUE(opened.source) << (opened.error ? ProblemText(*opened.error) : "");
    EXPECT_EQ(opened.source->LoadSite(1).At(1).SampleLabel, c.label);
  }
  std::filesystem::remove(path);
}

// genformats writes the same specimens in each format and as a collection
// file; each format, detected, gives the collection's sites and samples.
TEST(FormatsSource, SameSamplesAsTheCollectionOfTheSameSpecimens) {
  const std::string collection = TempPath("generated.dat");
  const auto generate = [](const std::string& format, const std::string& out) {
    const std::string command = std::string(TENSAVG_GENFORMATS) + " --format " + format +
                                " --sites 3 --specimens 4 --seed 7 --out " + out;
    return std::system(command.c_str());
  };
  ASSERT_EQ(generate("collection", collection), 0);
  const CollectionSource want(collection);
  ASSERT_EQ(want.SiteCount(), 3);

  const struct {
    const char* format;
    double degrees, relative;  // ASC prints its tensors to 4 decimals
    // The file's unit of susceptibility in SI: K15 readings are in micro-SI,
    // kept as the file gives them; an s file has no mean susceptibility (0).
    double unit;
  } cases[] = {{"magic", 1e-3, 1e-6, 1},
               {"asc", 0.5, 2e-4, 1},
               {"k15", 1e-3, 1e-6, 1e-6},
               {"s", 1e-3, 1e-6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string file = TempPath(std::string("generated.") + c.format);
    ASSERT_EQ(generate(c.format, file), 0);
    const OpenedSource opened = Open(file, CoordSystem::Geographic, "^(S\\d+)-");
    ASSERT_TRUE(opened.source);
    const SiteSource& got = *opened.source;
    ASSERT_EQ(got.SiteCount(), 3);
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(got.Identity(k).name, "S" + std::to_string(k));
      const SampleTable a = got.LoadSite(k), b = want.LoadSite(k);
      ASSERT_EQ(a.SampleCount(), b.SampleCount());
      for (int n = 1; n <= a.SampleCount(); ++n) {
        const Measurement &x = a.At(n).ani, &y = b.At(n).ani;
        const double sumX = double(x.K1) + x.K2 + x.K3, sumY = double(y.K1) + y.K2 + y.K3;
        if (c.unit > 0) {
          EXPECT_NEAR(sumX * c.unit, sumY, c.relative * sumY);
        }
        for (const auto& [p, q] : {std::pair{x.K1, y.K1}, {x.K2, y.K2}, {x.K3, y.K3}}) {
          EXPECT_NEAR(p / sumX, q / sumY, c.relative);
        }
        for (const auto& [p, q] : {std::pair{x.D1, y.D1}, {x.D2, y.D2}, {x.D3, y.D3}}) {
          EXPECT_NEAR(test::DeclinationGap(p, q), 0, c.degrees);
        }
        for (const auto& [p, q] : {std::pair{x.I1, y.I1}, {x.I2, y.I2}, {x.I3, y.I3}}) {
          EXPECT_NEAR(p, q, c.degrees);
        }
      }
    }
    std::remove(file.c_str());
  }
  std::remove(collection.c_str());
}

// MagIC: `b` rows are deselected samples; asked in specimen coordinates, the
// specimens given only in geographic and tilt rows are left out with a note,
// and the site they made disappears rather than staying empty.
TEST(FormatsSource, SelectionAndSpecimensLeftOut) {
  const OpenedSource geographic = Open(Fixture("magic_table.txt"));
  ASSERT_TRUE(geographic.source);
  ASSERT_EQ(geographic.source->SiteCount(), 2);
  const SampleTable qa14 = geographic.source->LoadSite(2);
  ASSERT_EQ(qa14.SampleCount(), 2);
  EXPECT_EQ(qa14.At(1).SampleLabel, "QA14-1a");
  EXPECT_FALSE(qa14.At(1).Selected);
  EXPECT_EQ(qa14.At(2).SampleLabel, "QA14-1a#2");
  EXPECT_TRUE(qa14.At(2).Selected);
  EXPECT_TRUE(HasMessage(geographic.messages, "remanence"));

  const OpenedSource specimen = Open(Fixture("magic_table.txt"), CoordSystem::Specimen);
  ASSERT_TRUE(specimen.source);
  ASSERT_EQ(specimen.source->SiteCount(), 1);
  EXPECT_EQ(specimen.source->Identity(1).name, "QA12");
  EXPECT_TRUE(HasMessage(specimen.messages, "left out"));

  // An s file states no frame: kept as given in any system, with a warning.
  const OpenedSource s = Open(Fixture("synthetic.s"), CoordSystem::Tilt);
  ASSERT_TRUE(s.source);
  EXPECT_EQ(s.source->LoadSite(1).SampleCount(), 2);
  EXPECT_TRUE(HasMessage(s.messages, "specimen coordinates"));
}

// The report's pass over every site, on several threads, sees each site as
// LoadSite gives it, in order; a table without specimens is one empty site.
TEST(FormatsSource, EverySiteInOrderForTheReport) {
  const std::string empty = TempPath("header-only.txt");
  WriteFile(empty, "tab\tspecimens\nspecimen\tsite\taniso_s\n");
  const struct {
    std::string path;
    std::vector<std::pair<std::string, int>> sites;  // name, samples
  } cases[] = {{Fixture("magic_table.txt"), {{"QA12", 1}, {"QA14", 2}}}, {empty, {{"", 0}}}};
  for (const auto& c : cases) {
    const OpenedSource opened = Open(c.path);
    ASSERT_TRUE(opened.source);
    std::vector<std::pair<std::string, int>> seen;
    int expectedPosition = 1;
    opened.source->ForEachSite(
        [](const SiteIdentity& id, const SampleTable& table) {
          EXPECT_EQ(id.position, 0);
          return SiteText{id.name, std::to_string(table.SampleCount())};
        },
        [&](int position, const SiteText& text) {
          EXPECT_EQ(position, expectedPosition++);
          seen.emplace_back(text.before, std::stoi(text.after));
        });
    EXPECT_EQ(seen, c.sites) << c.path;
  }
  std::remove(empty.c_str());
}

// Guards against samples of zero or infinite susceptibility reaching the
// screen's float arithmetic from a mean that no float holds.
TEST(FormatsSource, PrincipalValuesBeyondTheFloatRangeAreLeftOut) {
  const std::string file = TempPath("range.txt");
  WriteFile(file,
            "tab\tspecimens\nspecimen\tsite\taniso_s\taniso_s_mean\taniso_tilt_correction\n"
            "a\tA\t0.34:0.33:0.33:0:0:0\t1e-3\t0\n"
            "tiny\tA\t0.34:0.33:0.33:0:0:0\t8.8e-60\t0\n"
            "huge\tA\t0.34:0.33:0.33:0:0:0\t1e300\t0\n");
  const OpenedSource opened = Open(file);
  ASSERT_TRUE(opened.source);
  const SampleTable table = opened.source->LoadSite(1);
  ASSERT_EQ(table.SampleCount(), 1);
  EXPECT_EQ(table.At(1).SampleLabel, "a");
  EXPECT_TRUE(HasMessage(opened.messages, "\"tiny\": its principal values are beyond"));
  EXPECT_TRUE(HasMessage(opened.messages, "\"huge\": its principal values are beyond"));
  std::remove(file.c_str());
}

TEST(FormatsSource, CollectionFilesAndRefusals) {
  const std::string collection = TempPath("col.dat");
  WriteFile(collection, "COL,\"c\"\r\nSIT,5\r\nAMO,\"a\",0,0,S,M,0,0,A,0,0\r\n");
  const OpenedSource col = Open(collection, CoordSystem::Tilt, "(x)");
  ASSERT_TRUE(col.source);
  EXPECT_NE(dynamic_cast<const CollectionSource*>(col.source.get()), nullptr);
  EXPECT_EQ(col.source->Identity(1).number, 5);
  EXPECT_TRUE(HasMessage(col.messages, "site pattern is not used"));

  const std::string empty = TempPath("empty.dat");
  WriteFile(empty, "");
  EXPECT_NE(dynamic_cast<const CollectionSource*>(Open(empty).source.get()), nullptr);

  // A file that cannot be opened is left to the collection reader, which
  // names it when it is read, as it always has.
  const OpenedSource missing = Open(TempPath("no such file"));
  ASSERT_TRUE(missing.source);
  EXPECT_THROW(missing.source->SiteCount(), FileError);

  const std::string notes = TempPath("notes.txt");
  WriteFile(notes, "hello world\n");
  const std::string sites = TempPath("sites.txt");
  WriteFile(sites, "tab\tsites\nsite\tlat\nA\t1\n");
  const struct {
    std::string path, pattern;
    InputFormat format;
    const char* expected;
  } cases[] = {
      {notes, "", InputFormat::Unknown, "expected a collection file, a MagIC specimens table"},
      {TempPath("no such file"), "", InputFormat::K15, "cannot be read"},
      {sites, "", InputFormat::Unknown, "anisotropy"},
      {Fixture("synthetic.s"), "([", InputFormat::Unknown, "not a valid regular expression"},
  };
  for (const auto& c : cases) {
    const OpenedSource opened = Open(c.path, CoordSystem::Geographic, c.pattern, c.format);
    EXPECT_FALSE(opened.source) << c.path;
    ASSERT_TRUE(opened.error) << c.path;
    EXPECT_EQ(opened.error->file, c.path);
    EXPECT_NE(opened.error->text.find(c.expected), std::string::npos) << opened.error->text;
  }
  for (const std::string& path : {collection, empty, notes, sites}) std::remove(path.c_str());
}

}  // namespace
}  // namespace tensavg
