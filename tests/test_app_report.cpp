// The report of every site's mean and the means file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/report.h"
#include "data/collection_source.h"
#include "data/file_error.h"
#include "data/site_source.h"
#include "test_report_parsing.h"
#include "test_support.h"

namespace tensavg {
namespace {

using testing::JsonReader;
using testing::JsonValue;
using testing::ParseCsv;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sites 101 (the four published samples), 102.5 (the first three of them),
// 103 (two identical samples), 104 (one usable sample beside two whose tensor
// cannot be formed, with a comma, a quote and a Latin-1 byte in their labels)
// and 105 (a SIT record on the last line). A sample before the first SIT
// belongs to no site.
const std::string kMeansFixture = std::string(TENSAVG_FIXTURES) + "/report/means.dat";

const char* const kHeader =
    "site,site_number,samples,selected,kmean,kmax,dec_max,inc_max,kint,dec_int,inc_int,kmin,"
    "dec_min,inc_min,L,F,P,shape,cone_min,cone_max,band_min,band_max,excluded\n";

// Column numbers of the row.
enum Column {
  kSite,
  kNumber,
  kSamples,
  kSelected,
  kKmean,
  kKmax,
  kDecMax = 6,
  kL = 14,
  kF,
  kP,
  kShape,
  kConeMin,
  kConeMax,
  kBandMin,
  kBandMax,
  kExcluded,
  kColumnCount
};

std::string Report(const std::string& file, ReportFormat format) {
  std::ostringstream out;
  WriteReport(file, format, out);
  return out.str();
}

std::vector<std::vector<std::string>> CsvReport(const std::string& file) {
  return ParseCsv(Report(file, ReportFormat::Csv));
}

double Number(const std::string& text) {
  EXPECT_FALSE(text.empty());
  return std::stod(text);
}

// Published means of the examples, each value with the number of decimals it
// is published to; the tolerance is half a unit of the last decimal.
struct Published {
  int column;
  double value;
  int decimals;
};

void ExpectPublished(const std::vector<std::string>& row, const std::vector<Published>& values) {
  for (const auto& p : values) {
    const double tolerance = 0.5 * std::pow(10.0, -p.decimals) + 1e-9;
    EXPECT_NEAR(Number(row[static_cast<std::size_t>(p.column)]), p.value, tolerance)
        << "column " << p.column;
  }
}

TEST(Report, MatchesThePublishedSiteMeans) {
  const auto rows = CsvReport(kMeansFixture);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(Report(kMeansFixture, ReportFormat::Csv).substr(0, std::string(kHeader).size()),
            kHeader);
  for (const auto& row : rows) ASSERT_EQ(row.size(), static_cast<std::size_t>(kColumnCount));

  // Four samples, the maximum axis turned into the lower hemisphere.
  const auto& four = rows[1];
  EXPECT_EQ(four[kSite], "1");
  EXPECT_EQ(four[kNumber], "101");
  EXPECT_EQ(four[kSamples], "4");
  EXPECT_EQ(four[kSelected], "4");
  ExpectPublished(four, {{kKmean, 1125, 3},
                         {kKmax, 1255.37, 2},
                         {6, 203.35, 2},
                         {7, 5.37, 2},
                         {8, 1128.51, 2},
                         {9, 112.78, 2},
                         {10, 6.02, 2},
                         {11, 991.12, 2},
                         {12, 334.81, 2},
                         {13, 81.93, 2}});
  EXPECT_EQ(four[kShape], "oblate");

  const auto& three = rows[2];
  EXPECT_EQ(three[kNumber], "102.5");
  ExpectPublished(three, {{kKmean, 1000, 3},
                          {kKmax, 1051.04, 2},
                          {6, 33.75, 2},
                          {7, 7.78, 2},
                          {8, 1003.32, 2},
                          {9, 125.37, 2},
                          {10, 11.75, 2},
                          {11, 945.64, 2},
                          {12, 270.95, 2},
                          {13, 75.85, 2},
                          {kL, 0.047716, 6},
                          {kF, 0.057678, 6},
                          {kP, 0.105394, 6}});
  EXPECT_EQ(three[kShape], "oblate");

  // Identical samples: no spread, so both curves have zero width everywhere.
  const auto& same = rows[3];
  ExpectPublished(same, {{kKmax, 1049.99, 2},
                         {6, 29.987, 3},
                         {7, 10.008, 3},
                         {8, 1000.01, 2},
                         {9, 123.612, 3},
                         {10, 19.710, 3},
                         {11, 949.99, 2},
                         {12, 274.498, 3},
                         {13, 67.704, 3},
                         {kL, 0.04998, 5},
                         {kF, 0.05002, 5},
                         {kP, 0.10000, 5}});
  EXPECT_EQ(same[kShape], "neutral");
  for (int c : {kConeMin, kConeMax, kBandMin, kBandMax}) EXPECT_EQ(same[c], "0");

  // With scatter the half-angles are positive and ordered.
  for (int c : {kConeMin, kBandMin}) {
    EXPECT_GT(Number(three[c]), 0);
    EXPECT_LE(Number(three[c]), Number(three[c + 1]));
    EXPECT_LE(Number(three[c + 1]), 45);
  }
}

TEST(Report, SiteWithoutAMeanKeepsItsCountsAndLeavesTheValuesEmpty) {
  const auto rows = CsvReport(kMeansFixture);
  ASSERT_EQ(rows.size(), 6u);
  const auto& few = rows[4];
  EXPECT_EQ(few[kNumber], "104");
  EXPECT_EQ(few[kSamples], "3");
  EXPECT_EQ(few[kSelected], "1");
  for (int c = kKmean; c < kExcluded; ++c) EXPECT_EQ(few[c], "") << "column " << c;
  // Labels without their leading blanks, the quoted field read back whole.
  EXPECT_EQ(few[kExcluded], "4-X,1[sma];4-Z\"\xe7[sma]");

  const auto& empty = rows[5];
  EXPECT_EQ(empty[kNumber], "105");
  EXPECT_EQ(empty[kSamples], "0");
  EXPECT_EQ(empty[kSelected], "0");
  EXPECT_EQ(empty[kExcluded], "");

  const std::string text = Report(kMeansFixture, ReportFormat::Csv);
  for (const char* bad : {"nan", "inf", "NaN", "Inf"}) {
    EXPECT_EQ(text.find(bad), std::string::npos) << bad;
  }
}

TEST(Report, JsonHoldsTheSameRowsAsCsv) {
  const auto csv = CsvReport(kMeansFixture);
  const std::string json = Report(kMeansFixture, ReportFormat::Json);
  const auto objects = JsonReader(json).Objects();  // throws on invalid JSON or UTF-8
  ASSERT_EQ(objects.size() + 1, csv.size());
  const auto& header = csv[0];
  for (std::size_t r = 0; r < objects.size(); ++r) {
    const auto& [keys, object] = objects[r];
    EXPECT_EQ(keys, header);
    const auto& row = csv[r + 1];
    for (std::size_t c = 0; c + 1 < header.size(); ++c) {
      const JsonValue& v = object.at(header[c]);
      if (row[c].empty()) {
        EXPECT_EQ(v.kind, JsonValue::Kind::Null) << header[c];
      } else {
        EXPECT_EQ(v.text, row[c]) << header[c];
      }
    }
    std::string joined;
    for (const auto& label : object.at("excluded").strings) {
      joined += (joined.empty() ? "" : ";") + label;
    }
    // CSV carries the label's bytes as they are; JSON turns a Latin-1 byte into
    // its character (checked below), so only ASCII labels compare byte for byte.
    const bool ascii = std::all_of(row[kExcluded].begin(), row[kExcluded].end(),
                                   [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    if (ascii) {
      EXPECT_EQ(joined, row[kExcluded]);
    }
  }
  // The Latin-1 byte of a label becomes its code point, escaped.
  EXPECT_NE(json.find("\"4-Z\\\"\\u00e7[sma]\""), std::string::npos);
}

TEST(Report, FileWithoutSiteRecordsIsOneUnnumberedSite) {
  TempDir dir;
  WriteFile(dir / "flat.dat",
            "COL,Sem pontos\r\n"
            "BLO,3\r\n"
            "AMO,A1,10,2,S,M,0,0,A,0,0\r\n"
            "ANI,a1,30.0,10.0,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
            "AMO,A2,10,2,S,M,0,0,A,0,0\r\n"
            "ANI,a2,40.0,5.0,1100,131.0,8.0,1020,277.0,80.0,900\r\n"
            "AMO,A3,10,2,S,M,0,0,A,0,0\r\n"
            "ANI,a3,20.0,15.0,1010,115.0,20.0,990,254.0,65.0,980\r\n");
  const auto rows = CsvReport((dir / "flat.dat").string());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][kSite], "1");
  EXPECT_EQ(rows[1][kNumber], "");
  EXPECT_EQ(rows[1][kSamples], "3");
  ExpectPublished(rows[1], {{kKmax, 1051.04, 2}, {6, 33.75, 2}, {kL, 0.047716, 6}});

  const auto objects =
      JsonReader(Report((dir / "flat.dat").string(), ReportFormat::Json)).Objects();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].second.at("site_number").kind, JsonValue::Kind::Null);
}

// The collection read site by site, each site loaded on its own as the screen
// loads it: the one pass that every source has unless it reads better.
class SiteBySite final : public SiteSource {
 public:
  explicit SiteBySite(const std::string& file) : collection_(file) {}
  const std::string& FileName() const override { return collection_.FileName(); }
  const std::string& CollectionName() const override { return collection_.CollectionName(); }
  int SiteCount() const override { return collection_.SiteCount(); }
  SiteIdentity Identity(int k) const override { return collection_.Identity(k); }
  SampleTable LoadSite(int k) const override { return collection_.LoadSite(k); }

 private:
  CollectionSource collection_;
};

std::string ReportAsTheScreenSeesIt(const std::string& file) {
  std::ostringstream out;
  WriteReport(SiteBySite(file), ReportFormat::Csv, out);
  return out.str();
}

// Every row is its site as the screen loads it: on files of random records,
// malformed ones included (a record that swallows the next SIT, a surplus SIT
// field, a SIT record without a number), and on a large file whose sites are
// handed to the workers in batches of every size.
TEST(Report, EveryRowIsTheSiteAsTheScreenLoadsIt) {
  const std::vector<std::string> pieces = {"\r\nSIT,1",
                                           "\nSIT",
                                           "\r\nSIT,2.5,x",
                                           "\r\nANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950",
                                           "\r\nBLO,4",
                                           "\r\nAMO,",
                                           "S,M,0,0,A,3,4",
                                           "\r\nANI,b,40,5,1100,131,8,1020,277,80,900",
                                           ",SIT",
                                           "\"",
                                           "\r",
                                           "\n",
                                           ",",
                                           " ",
                                           "COL,x",
                                           "\r\nANI,c,1 2 3 4 5 6 7 8 9"};
  std::mt19937 random(17);
  TempDir dir;
  const std::string path = (dir / "random.dat").string();
  for (int file = 0; file < 200; ++file) {
    std::string bytes;
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
    WriteFile(path, bytes);
    const std::string expected = ReportAsTheScreenSeesIt(path);
    ASSERT_EQ(Report(path, ReportFormat::Csv), expected) << bytes;
    // Cut into pieces of a few bytes, which begin anywhere: inside quoted
    // fields, between a CR and its LF, inside records that swallow the next.
    for (const std::int64_t piece : {1, 7, 40}) {
      std::ostringstream out;
      WriteReportInPieces(path, ReportFormat::Csv, out, piece, 4);
      ASSERT_EQ(out.str(), expected) << "pieces of " << piece << " bytes:\n" << bytes;
    }
  }

  std::string large = "COL,grande\r\n";
  for (int site = 1; site <= 120; ++site) {
    large += "SIT," + std::to_string(site) + "\r\n";
    const int samples = site % 7 == 0 ? 400 : static_cast<int>(random() % 40);
    for (int n = 0; n < samples; ++n) {
      large += "AMO,A" + std::to_string(n) + ",10,2,S,M,0,0,A," + std::to_string(n % 90) +
               ",5\r\nANI,a," + std::to_string(30 + n % 50) + ",10,1050,123.6,19.7," +
               std::to_string(1000 + n % 30) + ",274.5,67.7,950\r\n";
    }
  }
  WriteFile(path, large);
  const std::string expected = ReportAsTheScreenSeesIt(path);
  EXPECT_EQ(Report(path, ReportFormat::Csv), expected);
  for (const std::int64_t piece : {4'000, 50'000}) {
    std::ostringstream out;
    WriteReportInPieces(path, ReportFormat::Csv, out, piece, 8);
    EXPECT_EQ(out.str(), expected) << "pieces of " << piece << " bytes";
  }
}

// With the statistics and a bootstrap, every site's numbers come from its own
// stream: the same rows on 1, 2 or 8 threads, in pieces of any size.
TEST(Report, StatisticsDoNotDependOnThreadsOrPieces) {
  std::mt19937 random(23);
  std::string bytes = "COL,x\r\n";
  for (int site = 1; site <= 30; ++site) {
    bytes += "SIT," + std::to_string(site) + "\r\n";
    for (int n = 0; n < 3 + site % 9; ++n) {
      bytes += "AMO,A" + std::to_string(n) + ",10,2,S,M,0,0,A,0,0\r\nANI,a," +
               std::to_string(20 + random() % 30) + ",10," + std::to_string(1040 + random() % 20) +
               ",123.6,19.7," + std::to_string(990 + random() % 20) + ",274.5,67.7,950\r\n";
    }
  }
  TempDir dir;
  const std::string path = (dir / "stats.dat").string();
  WriteFile(path, bytes);
  for (const BootstrapKind kind : {BootstrapKind::Simple, BootstrapKind::Parametric}) {
    SiteSettings settings;
    settings.rule = Normalisation::Trace;
    settings.stats = true;
    settings.bootstrap = BootstrapOptions{kind, 200, 5};
    std::ostringstream whole;
    WriteReportInPieces(path, ReportFormat::Csv, whole, 1 << 20, 1, settings);
    const std::string rows = whole.str();
    ASSERT_EQ(std::count(rows.begin(), rows.end(), '\n'), 31);
    for (const unsigned threads : {2u, 8u}) {
      std::ostringstream out;
      WriteReportInPieces(path, ReportFormat::Csv, out, 64, threads, settings);
      EXPECT_EQ(out.str(), rows) << threads << " threads";
    }
  }
}

// As for the first pass: the pieces of one long line each read only their own
// bytes.
TEST(Report, PiecesInsideOneLongLine) {
  TempDir dir;
  const std::string path = (dir / "long.dat").string();
  WriteFile(path, "COL," + std::string(32u << 20, 'x') +
                      "\r\nSIT,1\r\nANI,a,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
                      "ANI,b,40,5,1100,131,8,1020,277,80,900\r\n");
  std::ostringstream pieces;
  WriteReportInPieces(path, ReportFormat::Csv, pieces, 2048, 4);
  EXPECT_EQ(pieces.str(), ReportAsTheScreenSeesIt(path));
}

TEST(Report, MissingDataFileIsAFileError) {
  TempDir dir;
  std::ostringstream out;
  const std::string missing = (dir / "absent.dat").string();
  try {
    WriteReport(missing, ReportFormat::Csv, out);
    FAIL() << "no FileError";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
}

TEST(ReportText, CsvFieldsAreQuotedOnlyWhenNeeded) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"12-A1[sma]", "12-A1[sma]"}, {"", ""},
      {"a,b", "\"a,b\""},           {"say \"x\"", "\"say \"\"x\"\"\""},
      {"cr\rlf\n", "\"cr\rlf\n\""}, {"semi;colon", "semi;colon"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvField(c.in), c.out) << c.in;
    const auto back = ParseCsv(CsvField(c.in) + "\n");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0][0], c.in);
  }
}

TEST(ReportText, JsonStringsAreAlwaysValid) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {std::string("\x01\t\n\x1f", 4), "\"\\u0001\\u0009\\u000a\\u001f\""},
      {"\xc3\xa7"
       "a",
       "\"\xc3\xa7"
       "a\""},                               // valid UTF-8 stays
      {"\xe2\x82\xac", "\"\xe2\x82\xac\""},  // three-byte sequence
      {"\xe7"
       "a",
       "\"\\u00e7a\""},                                          // Latin-1 byte
      {"\xc3", "\"\\u00c3\""},                                   // cut short at the end
      {"\xc0\x80", "\"\\u00c0\\u0080\""},                        // overlong
      {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},             // surrogate
      {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},  // above U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out);
}

TEST(ReportText, NumbersAreTheShortestTextOfTheFloat) {
  for (float v : {1125.0f, 0.047715586f, 1e-7f, 3.4e38f, -0.5f, 360.0f}) {
    const std::string text = FloatText(v);
    EXPECT_EQ(std::stof(text), v) << text;
  }
  EXPECT_EQ(FloatText(1125.0f), "1125");
  EXPECT_EQ(FloatText(0.1f), "0.1");
}

// The means file: one appended row per G, never rewriting what is there.
class MeansFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(source.SiteCount(), 5); }
  TempDir dir;
  CollectionSource source{kMeansFixture};
};

TEST_F(MeansFile, NewFileGetsTheHeaderOnceThenRows) {
  const std::string file = (dir / "means.csv").string();
  EXPECT_EQ(AppendMeanRow(file, source.Identity(2), source.LoadSite(2)),
            "");
  EXPECT_EQ(AppendMeanRow(file, source.Identity(3), source.LoadSite(3)),
            "");
  const auto rows = ParseCsv(ReadFile(file));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(ReadFile(file).substr(0, std::string(kHeader).size()), kHeader);
  const auto report = CsvReport(kMeansFixture);
  EXPECT_EQ(rows[1], report[2]);
  EXPECT_EQ(rows[2], report[3]);
}

TEST_F(MeansFile, DeselectingASampleGivesTheMeanWithoutIt) {
  SampleTable table = source.LoadSite(1);
  ASSERT_EQ(table.SampleCount(), 4);
  table.At(4).Selected = false;
  const std::string file = (dir / "means.csv").string();
  EXPECT_EQ(AppendMeanRow(file, source.Identity(1), table), "");

  const auto rows = ParseCsv(ReadFile(file));
  ASSERT_EQ(rows.size(), 2u);
  const auto& row = rows[1];
  EXPECT_EQ(row[kSite], "1");
  EXPECT_EQ(row[kNumber], "101");
  EXPECT_EQ(row[kSamples], "4");
  EXPECT_EQ(row[kSelected], "3");
  EXPECT_EQ(row[kExcluded], "4-B1[sma]");
  // Site 102.5 holds the same three samples and nothing else.
  const auto three = CsvReport(kMeansFixture)[2];
  for (int c = kKmean; c < kExcluded; ++c) EXPECT_EQ(row[c], three[c]) << "column " << c;
}

TEST_F(MeansFile, ExistingContentIsKeptAndTheRowStartsAFreshLine) {
  const std::string file = (dir / "means.csv").string();
  const std::string before = "notes kept by hand\r\nsecond line, no end";
  WriteFile(file, before);
  SampleTable table = source.LoadSite(1);
  for (auto& s : table.samples) s.Selected = false;
  EXPECT_EQ(AppendMeanRow(file, source.Identity(1), table), "");

  const std::string after = ReadFile(file);
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before);
  // A file that is not empty gets no header: only the row.
  const std::string added = after.substr(before.size());
  EXPECT_EQ(added.find("site,"), std::string::npos);
  EXPECT_EQ(added, "\n1,101,4,0,,,,,,,,,,,,,,,,,,,3-A1[sma];3-A2[sma];3-A3[.ma];4-B1[sma]\n");
}

TEST_F(MeansFile, EmptyExistingFileGetsTheHeader) {
  const std::string file = (dir / "means.csv").string();
  WriteFile(file, "");
  EXPECT_EQ(AppendMeanRow(file, source.Identity(3), source.LoadSite(3)),
            "");
  EXPECT_EQ(ReadFile(file).substr(0, std::string(kHeader).size()), kHeader);
}

TEST_F(MeansFile, UnwritableFileIsAMessageNamingIt) {
  for (const std::string& file :
       {(dir / "no-such-dir" / "means.csv").string(), dir.path().string()}) {
    const std::string error =
        AppendMeanRow(file, source.Identity(1), source.LoadSite(1));
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

TEST(MeansFileWithoutSites, RowHasNoSiteNumber) {
  TempDir dir;
  WriteFile(dir / "flat.dat",
            "AMO,A1,10,2,S,M,0,0,A,0,0\r\n"
            "ANI,a1,30.0,10.0,1050,123.6,19.7,1000,274.5,67.7,950\r\n");
  const std::string data = (dir / "flat.dat").string();
  const CollectionSource source(data);
  ASSERT_EQ(source.SiteCount(), 0);
  const std::string file = (dir / "m.csv").string();
  EXPECT_EQ(AppendMeanRow(file, source.Identity(1), source.LoadSite(1)), "");
  const auto rows = ParseCsv(ReadFile(file));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][kSite], "1");
  EXPECT_EQ(rows[1][kNumber], "");
  EXPECT_EQ(rows[1][kSamples], "1");
  EXPECT_EQ(rows[1][kSelected], "1");
}

}  // namespace
}  // namespace tensavg
