// The first pass over the data file and the loading of one site.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/collection_source.h"
#include "data/field_reader.h"
#include "data/file_error.h"
#include "data/number_text.h"
#include "data/site_loader.h"
#include "data/site_scan.h"
#include "test_support.h"

namespace tensavg {
namespace {

using testing::TempDir;
using testing::WriteFile;

const std::string kCollection = std::string(TENSAVG_FIXTURES) + "/data/collection.dat";

// A data file holding `bytes`, for the life of the object.
class DataFile {
 public:
  explicit DataFile(const std::string& bytes) : path_((dir_ / "amostras.dat").string()) {
    WriteFile(path_, bytes);
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

std::vector<std::string> Labels(const SampleTable& table) {
  std::vector<std::string> labels;
  for (const Sample& s : table.samples) labels.push_back(s.SampleLabel);
  return labels;
}

std::vector<std::int64_t> SiteLines(const SiteIndex& index) {
  std::vector<std::int64_t> lines;
  for (const SiteEntry& e : index.entries) lines.push_back(e.SiteLine);
  return lines;
}

// Site 1 of a file made of the records, each on a line of its own.
SampleTable LoadOnlySite(const std::string& records) {
  DataFile file("COL,x\r\nSIT,1\r\n" + records);
  return LoadSite(file.path(), BuildSiteIndex(file.path()), 1);
}

TEST(BuildSiteIndex, Collection) {
  const SiteIndex index = BuildSiteIndex(kCollection);
  EXPECT_EQ(index.CollectionName, "Serra do Mar, bloco 2");
  EXPECT_EQ(SiteLines(index), (std::vector<std::int64_t>{2, 10, 17}));
  ASSERT_EQ(index.SiteCount(), 3);
  EXPECT_EQ(index.Entry(1).SiteNumber, 101);
  EXPECT_EQ(index.Entry(3).SiteNumber, 103);
  EXPECT_EQ(index.Entry(0).SiteLine, 0);
  EXPECT_EQ(index.Entry(4).SiteLine, 0);
}

TEST(BuildSiteIndex, Records) {
  const struct {
    const char* name;
    std::string bytes;
    std::string collection;
    std::vector<std::int64_t> lines;
    std::vector<float> numbers;
  } cases[] = {
      {"sites on lines 2, 7 and 12",
       "COL,A\r\nSIT,1\r\n\r\nx\r\n\r\n\r\nSIT,2\r\nAMO\r\n\r\n\r\n\r\nSIT,3\r\n",
       "A",
       {2, 7, 12},
       {1, 2, 3}},
      {"a blank ends the site number", "SIT,12 Ponte\r\nSIT,Ponte,12\r\n", "", {1, 2}, {12, 0}},
      {"sit and SITE are not sites", "sit,1\r\nSITE,2\r\n SIT ,3\nSIT\t,4\n", "", {3}, {3}},
      {"a later COL replaces the name, LF line ends",
       "COL,A\nSIT,1\nCOL,\"B, C\"\n",
       "B, C",
       {2},
       {1}},
      {"no COL and no SIT", "AMO,a\r\nANI,b\r\n", "", {}, {}},
      {"a SIT type alone on its line takes its number from the next line",
       "SIT\r\n7,AMO\r\nSIT,8",
       "",
       {1, 3},
       {7, 8}},
  };
  for (const auto& c : cases) {
    DataFile file(c.bytes);
    const SiteIndex index = BuildSiteIndex(file.path());
    EXPECT_EQ(index.CollectionName, c.collection) << c.name;
    EXPECT_EQ(SiteLines(index), c.lines) << c.name;
    std::vector<float> numbers;
    for (const SiteEntry& e : index.entries) numbers.push_back(e.SiteNumber);
    EXPECT_EQ(numbers, c.numbers) << c.name;
  }
}

TEST(BuildSiteIndex, KeepsEverySite) {
  std::string bytes = "COL,big\n";
  for (int i = 1; i <= 6000; ++i)
    bytes += "SIT," + std::to_string(i) + "\nANI,a,1,2,3,4,5,6,7,8,9\n";
  DataFile file(bytes);
  const SiteIndex index = BuildSiteIndex(file.path());
  ASSERT_EQ(index.SiteCount(), 6000);
  EXPECT_EQ(index.Entry(6000).SiteLine, 2 * 6000);
  EXPECT_EQ(index.Entry(6000).SiteNumber, 6000);
  EXPECT_EQ(LoadSite(file.path(), index, 5999).SampleCount(), 1);
}

TEST(LoadSite, CollectionSites) {
  const SiteIndex index = BuildSiteIndex(kCollection);

  const SampleTable first = LoadSite(kCollection, index, 1);
  EXPECT_EQ(Labels(first), (std::vector<std::string>{" 3-B12[.m.]", " 3-B13[sma]", " 3-B13[sma]"}));
  const Sample& b12 = first.At(1);
  EXPECT_TRUE(b12.Selected);
  EXPECT_EQ(b12.Orient1, 120);
  EXPECT_EQ(b12.Orient2, 45);
  EXPECT_EQ(b12.ani.D1, 10);
  EXPECT_EQ(b12.ani.K1, 1.05f);
  EXPECT_EQ(b12.ani.K3, 0.95f);
  // Two ANI records after one AMO: same label and angles, values of their own;
  // numbers separated by blanks read the same as with commas.
  EXPECT_EQ(first.At(2).Orient1, 130);
  EXPECT_EQ(first.At(3).Orient1, 130);
  EXPECT_EQ(first.At(2).ani.D1, 11);
  EXPECT_EQ(first.At(2).ani.K3, 0.96f);
  EXPECT_EQ(first.At(3).ani.D1, 12);

  // 12A gives group 12; "Amostra" and "ani" are sample and measurement; the
  // mark xxx is not XXX; SITE and sit do not end the site; C2 has no ANI.
  const SampleTable second = LoadSite(kCollection, index, 2);
  EXPECT_EQ(Labels(second), (std::vector<std::string>{" 12-C1[s.a]"}));
  EXPECT_EQ(second.At(1).ani.K3, 9);

  EXPECT_EQ(LoadSite(kCollection, index, 3).SampleCount(), 0);
  // Line 0 reads from the start of the file up to the first site.
  EXPECT_EQ(LoadSite(kCollection, index, 0).SampleCount(), 0);
}

// Each sample's label, and the group number and name it keeps beside it
// (written "group/name").
TEST(LoadSite, LabelsGroupsAndNames) {
  const std::string ani = "ANI,x,1,2,3,4,5,6,7,8,9\r\n";
  const struct {
    std::string records;
    std::vector<std::string> labels;
    std::vector<std::string> groups;
  } cases[] = {
      {"BLO,4\r\nCIL,5\r\nAMO,A1,0,0,S,M,0,0,A,0,0\r\n" + ani, {"  5-A1[sma]"}, {"5/A1"}},
      {"BPB,A12\r\nAMO,N,0,0,XXX,XXX,0,0,XXX,0,0\r\n" + ani, {"   0-N[...]"}, {"0/N"}},
      {"BPC,-.5\r\nAMO,N,0,0,S,M,0,0,A,0,0\r\n" + ani, {" -.5-N[sma]"}, {"-.5/N"}},
      {"BLO,1E999\r\nAMO,N,0,0,S,M,0,0,A,0,0\r\n" + ani, {"1E+39-N[sma]"}, {"1E+39/N"}},
      {"BLO,123\r\nAMO,LONGNAME,0,0,S,M,0,0,A,0,0\r\n" + ani,
       {"123-LONGNAME[sma]"},
       {"123/LONGNAME"}},
      {"BLO,2\r\nAMO,N,0,0,S,M,0,0,A,0,0\r\nAMOSTRA,P,0,0,S,M,0,0,A,0,0\r\n" + ani +
           "Amo,Q,0,0,S,M,0,0,A,0,0\r\nBLO,7\r\n" + ani,
       {"   2-P[sma]", "   7-Q[sma]"},
       {"2/P", "7/Q"}},
      // Before any group or AMO record of the site: empty texts and group 0.
      {ani, {"    0-[sma]"}, {"0/"}},
      {"BLO,1\r\nAMO,N,0,0,S,M,0,0,A,0,0\r\n", {}, {}},
  };
  for (const auto& c : cases) {
    const SampleTable table = LoadOnlySite(c.records);
    EXPECT_EQ(Labels(table), c.labels) << c.records;
    std::vector<std::string> groups;
    for (const Sample& s : table.samples)
      groups.push_back(NumberText(s.GroupNumber) + "/" + s.Name);
    EXPECT_EQ(groups, c.groups) << c.records;
  }
}

TEST(LoadSite, NoSiteRecordReadsTheWholeFile) {
  DataFile file(
      "COL,x\nBLO,1\nAMO,A,0,0,S,M,0,0,A,0,0\nANI,a,1,2,3,4,5,6,7,8,9\n"
      "BLO,2\nAMO,B,0,0,S,M,0,0,A,0,0\nANI,b,1,2,3,4,5,6,7,8,9\nANI,c,1,2,3,4,5,6,7,8,9\n");
  const SiteIndex index = BuildSiteIndex(file.path());
  ASSERT_EQ(index.SiteCount(), 0);
  for (int k : {0, 1, 5}) {
    EXPECT_EQ(Labels(LoadSite(file.path(), index, k)),
              (std::vector<std::string>{"   1-A[sma]", "   2-B[sma]", "   2-B[sma]"}))
        << k;
  }
}

TEST(LoadSite, RecordsCutByTheEndOfTheFile) {
  // The nine values run out: the missing ones are 0.
  SampleTable cut = LoadOnlySite("AMO,A,0,0,S,M,0,0,A,0,0\r\nANI,a,1,2");
  ASSERT_EQ(cut.SampleCount(), 1);
  EXPECT_EQ(cut.At(1).ani.I1, 2);
  EXPECT_EQ(cut.At(1).ani.K1, 0);
  // A type field that is the last field of the file is not acted on.
  EXPECT_EQ(LoadOnlySite("AMO,A,0,0,S,M,0,0,A,0,0\r\nANI").SampleCount(), 0);
}

TEST(LoadSite, ManySamples) {
  std::string records = "BLO,1\nAMO,A,0,0,S,M,0,0,A,0,0\n";
  for (int i = 0; i < 5000; ++i) records += "ANI,a," + std::to_string(i) + ",2,3,4,5,6,7,8,9\n";
  const SampleTable table = LoadOnlySite(records);
  ASSERT_EQ(table.SampleCount(), 5000);
  EXPECT_EQ(table.At(5000).ani.D1, 4999);
}

// Whatever site was read before, a site reads the same: an ANI record before
// the site's own AMO and group records must not borrow the earlier site's.
TEST(LoadSite, ReadingStateStartsAfreshEachLoading) {
  DataFile file(
      "SIT,1\r\nBLO,3\r\nAMO,A,0,0,XXX,XXX,0,0,XXX,10,20\r\nANI,a,1,2,3,4,5,6,7,8,9\r\n"
      "SIT,2\r\nANI,b,1,2,3,4,5,6,7,8,9\r\n");
  const SiteIndex index = BuildSiteIndex(file.path());
  const SampleTable fresh = LoadSite(file.path(), index, 2);
  LoadSite(file.path(), index, 1);
  const SampleTable after = LoadSite(file.path(), index, 2);
  EXPECT_EQ(Labels(after), Labels(fresh));
  EXPECT_EQ(Labels(after), (std::vector<std::string>{"    0-[sma]"}));
  EXPECT_EQ(after.At(1).Orient1, 0);
}

// Loading through the offsets of the first pass must give what counting lines
// from the start gives, also where a record's fields run over lines.
TEST(LoadSite, OffsetLoadingMatchesReadingFromTheStart) {
  DataFile file(
      "COL,\"a\r\nb\"\r"
      "SIT\r\n"  // the number is taken from the next line, a sample of the site
      "ANI,a,1,2,3,4,5,6,7,8,9\n"
      "ANI,a,1,2,3,4,5,6,7,8,9\r\n"
      "SIT,2,\"x\ny\"\n"  // the quoted field ends on the line after
      "BLO,5\r\nAMO,\"b\r\nb\",0,0,S,M,0,0,A,3,4\r\nANI,b,1,2,3,4,5,6,7,8,9\r"
      "AMO,B,0,0,S,M,0,0,A,3,4\rANI,c,1,2,3,4,5,6,7,8,9\r\n"
      "SIT,3\r\n\r\n"
      "ANI,d,1 2 3 4 5 6 7 8 9\n"
      "SIT,4");  // last line, no line end
  const SiteIndex index = BuildSiteIndex(file.path());
  ASSERT_EQ(SiteLines(index), (std::vector<std::int64_t>{3, 6, 14, 17}));
  SiteIndex byLines = index;
  for (SiteEntry& e : byLines.entries) e.BodyOffset = 0;
  int samples = 0;
  for (int k = 0; k <= index.SiteCount(); ++k) {
    const SampleTable a = LoadSite(file.path(), index, k);
    const SampleTable b = LoadSite(file.path(), byLines, k);
    ASSERT_EQ(Labels(a), Labels(b)) << k;
    for (int n = 1; n <= a.SampleCount(); ++n) {
      EXPECT_EQ(a.At(n).Orient1, b.At(n).Orient1) << k;
      EXPECT_EQ(a.At(n).ani.K3, b.At(n).ani.K3) << k;
    }
    samples += a.SampleCount();
  }
  EXPECT_GE(samples, 4);
}

// Bytes of `count` random pieces: records, fields, blanks, tabs, quotes and
// every kind of line end.
std::string RandomRecords(std::mt19937& random, int count) {
  static const std::vector<std::string> pieces = {"\r\nSIT,", "\nSIT",
                                                  "\rANI,x,", "\r\nANI,",
                                                  "\nAMO,",   "\r\nBLO,",
                                                  "COL,",     "sit",
                                                  "1",        "2.5",
                                                  "E",        "-",
                                                  ",",        ",",
                                                  " ",        "\t",
                                                  "\"",       "\r",
                                                  "\n",       "\r\n",
                                                  "XXX",      "A",
                                                  "ani",      "12A",
                                                  "  ",       "1 2 3 4 5 6 7 8 9"};
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
  return bytes;
}

// The same on files of random records, fields and line ends.
TEST(LoadSite, OffsetLoadingMatchesOnRandomFiles) {
  std::mt19937 random(7);
  int samples = 0;
  for (int file = 0; file < 300; ++file) {
    const std::string bytes = RandomRecords(random, static_cast<int>(random() % 200));
    DataFile data(bytes);
    const SiteIndex index = BuildSiteIndex(data.path());
    SiteIndex byLines = index;
    for (SiteEntry& e : byLines.entries) e.BodyOffset = 0;
    for (int k = 0; k <= index.SiteCount(); ++k) {
      const SampleTable a = LoadSite(data.path(), index, k);
      const SampleTable b = LoadSite(data.path(), byLines, k);
      ASSERT_EQ(Labels(a), Labels(b)) << "site " << k << " of\n" << bytes;
      for (int n = 1; n <= a.SampleCount(); ++n) {
        ASSERT_EQ(a.At(n).ani.K3, b.At(n).ani.K3) << "site " << k << " of\n" << bytes;
      }
      if (k > 0) samples += a.SampleCount();
    }
  }
  EXPECT_GT(samples, 500);  // the files do hold sites with samples
}

// The index as the plain reading of every record's type field gives it,
// without any of the first pass's shortcuts; the census takes every record's
// type and the rest of its line.
SiteIndex PlainIndex(const std::string& path) {
  FieldReader reader(path);
  SiteIndex index;
  index.census.numbersChecked = true;
  while (!reader.AtEndOfFile()) {
    const std::string type = reader.ReadTextField();
    FieldHead head;
    head.size = type.size();
    type.copy(head.text, sizeof head.text);
    const RecordKind kind = KindOf(head);
    if (kind == RecordKind::Sample || kind == RecordKind::Anisotropy) {
      const bool ended = reader.EndedLine();
      std::string rest;
      reader.ReadRestOfLine(rest, std::size_t{1} << 30);
      index.census.Add(head, kind, reader.FieldLine(), CheckFields(kind, rest, ended, true));
      continue;
    }
    index.census.Add(head, kind, reader.FieldLine(), FieldCheck{});
    if (type == "COL") {
      index.CollectionName = reader.ReadTextField();
      reader.SkipRestOfLine();
    } else if (type == "SIT") {
      SiteEntry entry;
      entry.SiteLine = reader.FieldLine();
      reader.NoteStartOfLine(entry.SiteLine + 1);
      entry.SiteNumber = reader.ReadNumberField();
      reader.SkipRestOfLine();
      entry.BodyOffset = reader.StartOfNotedLine();
      if (entry.BodyOffset < 0) entry.BodyOffset = reader.Offset();
      index.entries.push_back(entry);
    } else if (!type.empty()) {
      reader.SkipRestOfLine();
    }
  }
  return index;
}

void ExpectSameTally(const LineTally& got, const LineTally& want, const char* kind,
                     const std::string& what) {
  EXPECT_EQ(got.count, want.count) << kind << ", " << what;
  EXPECT_EQ(got.firstLine, want.firstLine) << kind << ", " << what;
}

void ExpectSameCensus(const RecordCensus& a, const RecordCensus& b, const std::string& what) {
  for (const auto& [x, y, kind] :
       {std::tuple{&a.collection, &b.collection, "COL"}, std::tuple{&a.site, &b.site, "SIT"},
        std::tuple{&a.group, &b.group, "group"}, std::tuple{&a.sample, &b.sample, "AMO"},
        std::tuple{&a.anisotropy, &b.anisotropy, "ANI"},
        std::tuple{&a.unknown, &b.unknown, "unknown"},
        std::tuple{&a.tooFewFields, &b.tooFewFields, "too few"},
        std::tuple{&a.tooManyFields, &b.tooManyFields, "too many"},
        std::tuple{&a.notNumbers, &b.notNumbers, "not numbers"}}) {
    ExpectSameTally(*x, *y, kind, what);
  }
  EXPECT_EQ(CensusSummary("f", a), CensusSummary("f", b)) << what;
}

void ExpectSameIndex(const SiteIndex& got, const SiteIndex& want, const std::string& what) {
  EXPECT_EQ(got.CollectionName, want.CollectionName) << what;
  ExpectSameCensus(got.census, want.census, what);
  ASSERT_EQ(got.SiteCount(), want.SiteCount()) << what;
  for (int k = 1; k <= got.SiteCount(); ++k) {
    EXPECT_EQ(got.Entry(k).SiteLine, want.Entry(k).SiteLine) << what << ", site " << k;
    EXPECT_EQ(got.Entry(k).BodyOffset, want.Entry(k).BodyOffset) << what << ", site " << k;
    EXPECT_EQ(NumberText(got.Entry(k).SiteNumber), NumberText(want.Entry(k).SiteNumber))
        << what << ", site " << k;
  }
}

// The census the one pass over every site takes, as the report asks for it.
RecordCensus CensusOfThePass(const std::string& path, std::int64_t pieceBytes, unsigned threads) {
  RecordCensus census;
  int sites = 0;
  const bool taken = CollectionSource(path, PassPieces{pieceBytes, threads})
                         .ForEachSiteTakingCensus(
                             [](const SiteIdentity&, const SampleTable&) { return SiteText{}; },
                             [&](int, const SiteText&) { ++sites; },
                             [](const RecordCensus&) { return true; }, census);
  EXPECT_TRUE(taken);
  EXPECT_GE(sites, 1);
  EXPECT_TRUE(census.numbersChecked);
  return census;
}

// Small files of random records, some behind a byte-order mark that the
// pieces of one or two bytes lie inside, and large ones whose records cross
// the reader's chunks at every kind of place; the census of the report's one
// pass too.
TEST(BuildSiteIndex, MatchesThePlainReadingOfEveryRecord) {
  std::mt19937 random(11);
  for (int file = 0; file < 300; ++file) {
    const std::string mark = file % 4 == 0 ? "\xEF\xBB\xBF" : "";
    const std::string bytes = mark + RandomRecords(random, static_cast<int>(random() % 200));
    DataFile data(bytes);
    const SiteIndex want = PlainIndex(data.path());
    ExpectSameIndex(BuildSiteIndex(data.path(), true), want, bytes);
    // Pieces of a few bytes begin anywhere: inside quoted fields and records
    // that run over lines, between a CR and its LF.
    for (const std::int64_t piece : {1, 5, 64}) {
      ExpectSameIndex(BuildSiteIndexInPieces(data.path(), piece, 4, true), want,
                      "pieces of " + std::to_string(piece) + " bytes:\n" + bytes);
      ExpectSameCensus(CensusOfThePass(data.path(), piece, 4), want.census,
                       "the one pass in pieces of " + std::to_string(piece) + " bytes:\n" + bytes);
    }
  }
  for (int file = 0; file < 6; ++file) {
    DataFile data(RandomRecords(random, 150'000));
    const SiteIndex want = PlainIndex(data.path());
    EXPECT_GT(want.SiteCount(), 1000);
    ExpectSameIndex(BuildSiteIndex(data.path(), true), want, "large file " + std::to_string(file));
    ExpectSameIndex(BuildSiteIndexInPieces(data.path(), 20'000, 6, true), want,
                    "large file in pieces " + std::to_string(file));
    ExpectSameCensus(CensusOfThePass(data.path(), 20'000, 6), want.census,
                     "the one pass over large file " + std::to_string(file));
  }
}

// Pieces that lie inside one long line have no line of their own; finding
// that must not read the rest of the line once per piece, which grows with
// the square of the line's length (about fifteen times as long here).
TEST(BuildSiteIndex, PiecesInsideOneLongLine) {
  const std::string bytes = "COL," + std::string(32u << 20, 'x') + "\r\nSIT,7\r\nSIT,8,\"" +
                            std::string(1u << 20, 'y') + "\r\nSIT,9\"\r\nSIT,10";
  DataFile data(bytes);
  ExpectSameIndex(BuildSiteIndexInPieces(data.path(), 2048, 4), PlainIndex(data.path()),
                  "one long line");
}

TEST(DataFileFailures, NameTheFailureAndTheFile) {
  TempDir dir;
  const auto message = [](const std::string& path) {
    try {
      BuildSiteIndex(path);
    } catch (const FileError& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  const std::string missing = (dir / "amostras.dat").string();
  EXPECT_EQ(message(missing), "File not found: " + missing);
  EXPECT_THROW(LoadSite(missing, SiteIndex{}, 1), FileError);
  EXPECT_EQ(message(dir.path().string()), "Is a directory: " + dir.path().string());

  const std::string locked = (dir / "locked.dat").string();
  WriteFile(locked, "SIT,1\n");
  chmod(locked.c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(message(locked), "Permission denied: " + locked);
  }
}

}  // namespace
}  // namespace tensavg
