// The census of the data file's records: how a record's type is taken, and
// the fields of AMO and ANI records measured as the loading reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "data/number_text.h"
#include "data/record_census.h"
#include "data/site_loader.h"
#include "data/site_scan.h"
#include "test_support.h"

namespace tensavg {
namespace {

FieldHead Head(const std::string& type) {
  FieldHead head;
  head.size = type.size();
  type.copy(head.text, sizeof head.text);
  return head;
}

TEST(RecordCensus, KindsAsTheReadersTakeThem) {
  const struct {
    const char* type;
    RecordKind kind;
  } cases[] = {
      {"COL", RecordKind::Collection}, {"SIT", RecordKind::Site},
      {"BLO", RecordKind::Group},      {"bpb", RecordKind::Group},
      {"Cilindro", RecordKind::Group}, {"BPC", RecordKind::Group},
      {"AMOSTRA", RecordKind::Sample}, {"amo", RecordKind::Sample},
      {"Ani", RecordKind::Anisotropy}, {"", RecordKind::None},
      {"sit", RecordKind::Unknown},    {"SITE", RecordKind::Unknown},
      {"col", RecordKind::Unknown},    {"AN", RecordKind::Unknown},
      {"1.5", RecordKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOf(Head(c.type)), c.kind) << c.type;
}

TEST(RecordCensus, FieldsOfSampleAndAnisotropyRecords) {
  const struct {
    RecordKind kind;
    const char* rest;  // after "ANI," or "AMO,"
    FieldFit fit;
    bool allNumbers;
  } cases[] = {
      {RecordKind::Anisotropy, "x,30,10,1050,123.6,19.7,1000,274.5,67.7,950", FieldFit::Exact,
       true},
      {RecordKind::Anisotropy, "x, 30 10 1050 123.6 19.7 1000 274.5 67.7 950  ", FieldFit::Exact,
       true},
      {RecordKind::Anisotropy, "\"a,b\",30,10,1050,123.6,19.7,1000,274.5,67.7,950,",
       FieldFit::Exact, true},
      // Decimal commas between blanks: each value splits in two.
      {RecordKind::Anisotropy, "x 30,5 10,2 1050,3 123,6 19,7 1000,1 274,5 67,7 950,2",
       FieldFit::TooMany, true},
      // Decimal commas between semicolons.
      {RecordKind::Anisotropy, "5;10,2;1050,3;123,6;19,7;1000,1;274,5;67,7;950,2", FieldFit::TooFew,
       false},
      {RecordKind::Anisotropy, "x,30,10,1050,123.6,19.7,1000,274.5,67.7", FieldFit::TooFew, true},
      {RecordKind::Anisotropy, "x,30,10,1050,123.6,19.7,1000,274.5,67.7,950,12", FieldFit::TooMany,
       true},
      {RecordKind::Anisotropy, "x,30,ten,1050,123.6,19.7,1000,274.5,67.7,950", FieldFit::Exact,
       false},
      {RecordKind::Anisotropy, "x,30,,1050,123.6,19.7,1000,274.5,67.7,950", FieldFit::Exact, false},
      {RecordKind::Anisotropy, "x,30,10E,1050,123.6,19.7,1000,274.5,67.7,950", FieldFit::Exact,
       false},
      {RecordKind::Anisotropy, "\"runs on", FieldFit::TooFew, true},
      {RecordKind::Sample, "A1,0,0,S,M,0,0,A,10,20", FieldFit::Exact, true},
      {RecordKind::Sample, "A 1,0 0,S S,M,0,0,A,10 20", FieldFit::Exact, true},
      {RecordKind::Sample, "A1,0,0,S,M,0,0,A,10", FieldFit::TooFew, true},
      {RecordKind::Sample, "A1,0,0,S,M,0,0,A,10,20,x", FieldFit::TooMany, true},
      // Only ANI values are checked as numbers.
      {RecordKind::Sample, "A1,a,b,S,M,c,d,A,e,f", FieldFit::Exact, true},
  };
  for (const auto& c : cases) {
    const FieldCheck check = CheckFields(c.kind, c.rest, false, true);
    EXPECT_EQ(check.fit, c.fit) << c.rest;
    EXPECT_EQ(check.allNumbers, c.allNumbers) << c.rest;
  }
  EXPECT_EQ(CheckFields(RecordKind::Anisotropy, "", true, true).fit, FieldFit::TooFew);
  EXPECT_EQ(CheckFields(RecordKind::Anisotropy, std::string(kFieldBytes + 1, ' '), false, true).fit,
            FieldFit::TooMany);
  // Without the number check every record counts as all numbers.
  EXPECT_TRUE(CheckFields(RecordKind::Anisotropy, "x,a,b,c,d,e,f,g,h,i", false, false).allNumbers);
}

// The sweep that takes the usual record at once measures its fields and
// numbers as the field-by-field reading does, on lines of every length
// around the sixteen bytes of a sweep.
TEST(RecordCensus, QuickSweepMeasuresFieldsAsTheFullReading) {
  std::mt19937 random(5);
  // Half the lines without blanks or quotes, whose nine commas the sweep takes.
  const std::string plain = ",,,1x\t.E5", any = plain + " \"";
  int usual = 0;
  for (int n = 0; n < 20000; ++n) {
    const std::string& bytes = n % 2 ? plain : any;
    std::string rest;
    const std::size_t length = 9 + random() % 60;
    for (std::size_t i = 0; i < length; ++i) rest += bytes[random() % bytes.size()];
    usual += std::count(rest.begin(), rest.end(), ',') == 9 && &bytes == &plain;
    for (const RecordKind kind : {RecordKind::Sample, RecordKind::Anisotropy}) {
      for (const bool numbers : {false, true}) {
        const FieldCheck swept = CheckFields(kind, rest, false, numbers);
        const FieldCheck full = CheckFieldsOneByOne(kind, rest, false, numbers);
        EXPECT_EQ(swept.fit, full.fit) << rest;
        EXPECT_EQ(swept.allNumbers, full.allNumbers) << rest;
      }
    }
  }
  EXPECT_GT(usual, 200);
}

// NumberLength takes exactly the prefix ParseNumber reads, and ParseNumber
// gives that length as it reads.
TEST(NumberLength, IsThePrefixParseNumberReads) {
  const struct {
    const char* text;
    std::size_t length;
  } cases[] = {{"12", 2},           {"-3.5", 4},  {"+.5", 3},    {"5.", 2},
               {"1E5", 3},          {"1e+5x", 4}, {"2.5D-3", 6}, {"1E", 1},
               {"1E+", 1},          {".", 0},     {"-", 0},      {"", 0},
               {"x1", 0},           {"1,5", 1},   {"12A", 2},    {"0.5.5", 3},
               {"123456789.5", 11}, {"1.5D3,", 5}};
  for (const auto& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(NumberLength(text), c.length) << text;
    EXPECT_EQ(ParseNumber(text.substr(0, c.length)), ParseNumber(text)) << text;
    std::size_t read = 99;
    EXPECT_EQ(ParseNumber(text, read), ParseNumber(text)) << text;
    EXPECT_EQ(read, c.length) << text;
  }
}

// The number check of a loaded site counts its ANI records with a value
// that is not a number, on the line of the record.
TEST(RecordCensus, LoadedSiteCountsValuesThatAreNotNumbers) {
  testing::TempDir dir;
  testing::WriteFile(dir / "f.dat",
                     "SIT,1\r\nANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
                     "ANI,x,30,1O,1050,123.6,19.7,1000,274.5,67.7,950\r\n"
                     "ANI,x,30,10,1050,123.6,19.7,1000,274.5,67.7,\r\n");
  const std::string path = (dir / "f.dat").string();
  const SampleTable table = LoadSite(path, BuildSiteIndex(path), 1);
  EXPECT_EQ(table.SampleCount(), 3);
  EXPECT_EQ(table.notNumbers.count, 2);
  EXPECT_EQ(table.notNumbers.firstLine, 3);
}

TEST(RecordCensus, SummaryNamesTheFindingsAndTheirFirstLines) {
  RecordCensus census;
  const FieldCheck many{FieldFit::TooMany, true};
  census.Add(Head("COL"), RecordKind::Collection, 1, {});
  census.Add(Head("ANI"), RecordKind::Anisotropy, 17, many);
  census.Add(Head("ANI"), RecordKind::Anisotropy, 19, many);
  for (const int line : {4, 9, 30}) census.Add(Head("sit"), RecordKind::Unknown, line, {});
  EXPECT_EQ(CensusSummary("c.dat", census),
            "tensavg: c.dat: 2 AMO or ANI records with extra fields (decimal commas?), first at "
            "line 17\n"
            "tensavg: c.dat: 3 records of unknown type 'sit', first at line 4; 'sit' looks like "
            "SIT, which is read only as written, in capitals\n");
  EXPECT_EQ(CensusSummary("e.dat", RecordCensus{}),
            "tensavg: e.dat: no records; read as an empty collection\n");
}

}  // namespace
}  // namespace tensavg
