// The usual record lines taken at once (data/plain_record.h) against the
// field-by-field reading: the site loading, the census and the report's one
// pass must give the same samples, values and findings whichever way a line
// is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "data/collection_source.h"
#include "data/number_text.h"
#include "data/plain_record.h"
#include "data/record_census.h"
#include "data/site_loader.h"
#include "data/site_scan.h"
#include "test_support.h"

namespace tensavg {
namespace {

using testing::TempDir;
using testing::WriteFile;

std::string Bits(float x) {
  return std::to_string(std::bit_cast<std::uint32_t>(x));
}

// Everything a loading gives of a site, floats by their bits.
std::string Described(const SampleTable& table) {
  std::string text = "notNumbers " + std::to_string(table.notNumbers.count) + "\n";
  for (const Sample& s : table.samples) {
    const Measurement& m = s.ani;
    text += s.SampleLabel + "|" + s.Name + "|" + Bits(s.GroupNumber) + "|" + Bits(s.Orient1) + "|" +
            Bits(s.Orient2);
    for (float v : {m.D1, m.I1, m.K1, m.D2, m.I2, m.K2, m.D3, m.I3, m.K3}) text += "|" + Bits(v);
    text += "\n";
  }
  return text;
}

// Field texts that the fast paths take, refuse or must hand on.
const std::vector<std::string> kNumbers = {
    "68.0",   "-2.8",       "1867.03",   "0",        "-0",       "+7",        ".5",      "5.",
    "-.25",   "12345678",   "1234567.8", "16777215", "16777216", "123456789", "1e5",     "1.5D-3",
    "2.5d+2", "1E",         "-",         "",         ".",        "1x",        "\t3",     "3\t",
    "1..2",   "0.00000001", "99999999",  "1.2.3",    "\xe9",     "00000001",  "-00.100", "1E400"};
const std::vector<std::string> kTexts = {"B1",    "B1-1",      "",      "XXX",
                                         "\tTab", "trail ",    " lead", "\"q,u\"",
                                         "a\"b",  "\xe9t\xe9", "x y",   std::string(300, 'n')};
const std::vector<std::string> kEnds = {"\n", "\r\n", "\r"};

// The wide widths this processor has, each held to the narrow forms.
std::vector<PlainLineWidth> WideWidths() {
  std::vector<PlainLineWidth> widths;
  if (HasWideVectors()) widths.push_back(PlainLineWidth::kWide);
  if (HasWidestVectors()) widths.push_back(PlainLineWidth::kWidest);
  return widths;
}

std::string Pick(std::mt19937& random, const std::vector<std::string>& from) {
  return from[random() % from.size()];
}

// A group record as a tidy file has it: its text in any form the loading
// takes, sometimes with more fields after it.
std::string RandomGroupLine(std::mt19937& random) {
  static const std::vector<std::string> kGroupTexts = {"1", "12",  " 3",    "\t4",    "5 ", "1.5D1",
                                                       "",  "x y", "\"7\"", "8,more", "-0", "1e3"};
  return Pick(random, {"CIL", "BLO", "bpb", "BPC"}) + "," + Pick(random, kGroupTexts) +
         Pick(random, kEnds);
}

// A record line: mostly ten plain fields after the type, sometimes one more
// or one less, with a line end of any kind. A tidy line is always plain (or
// a group record), so that whole sites are of such lines.
std::string RandomRecordLine(std::mt19937& random, bool tidy = false) {
  static const std::vector<std::string> kTypes = {"ANI", "ANI", "AMO",   "AMO", "ani",
                                                  "Amo", "CIL", "BLO,7", "XYZ"};
  if (tidy) {
    if (random() % 10 == 0) return RandomGroupLine(random);
    std::string line = random() % 2 ? "ANI" : "AMO";
    for (int k = 0; k < 10; ++k) {
      std::string field = std::to_string(random() % 3600) + "." + std::to_string(random() % 100);
      if (k == 0) field = Pick(random, {"B1", "B1-1", "\tTab", "\xe9t\xe9", "XXX", ""});
      if (line[1] == 'M' && (k == 3 || k == 4 || k == 7)) field = Pick(random, {"S", "XXX", "M"});
      if (random() % 20 == 0) field = Pick(random, {"-0", "1e5", "16777216", ".5", "12345678"});
      line += "," + field;
    }
    return line + Pick(random, kEnds);
  }
  const std::string type = Pick(random, kTypes);
  const bool sample = type == "AMO" || type == "Amo";
  int fields = 10;
  if (random() % 8 == 0) fields += random() % 2 ? 1 : -1;
  std::string line = type;
  for (int k = 0; k < fields; ++k) {
    const bool text = k == 0 || (sample && (k == 3 || k == 4 || k == 7));
    // Mostly the plain forms a data file holds.
    std::string field = random() % 3 ? (text ? "S" + std::to_string(k) : "12.5")
                                     : Pick(random, text ? kTexts : kNumbers);
    if (!text && random() % 3 == 0)
      field = std::to_string(random() % 3600) + "." + std::to_string(random() % 10);
    line += "," + field;
  }
  return line + Pick(random, kEnds);
}

// The same line read field by field: a blank before the line end ends the
// last field as the line end does, but no line with one is taken at once.
std::string WithBlankBeforeLineEnd(const std::string& line) {
  // An unclosed quote would take the blank into its text.
  if (std::count(line.begin(), line.end(), '"') % 2 != 0) return line;
  const std::size_t end = line.find_first_of("\r\n");
  return line.substr(0, end) + " " + line.substr(end);
}

TEST(PlainLines, NumberFieldReadsAsParseNumber) {
  std::mt19937 random(11);
  std::vector<std::string> fields = kNumbers;
  const std::string bytes = "0123456789.-+eEdDx\t";
  for (int n = 0; n < 200000; ++n) {
    std::string field;
    const std::size_t length = random() % 12;
    for (std::size_t i = 0; i < length; ++i) field += bytes[random() % (i < 9 ? 12 : bytes.size())];
    fields.push_back(field);
  }
  for (const std::string& field : fields) {
    bool whole = false;
    std::size_t length = 0;
    const float expected = ParseNumber(field, length);
    EXPECT_EQ(Bits(ParseNumberField(field, whole)), Bits(expected)) << field;
    EXPECT_EQ(whole, !field.empty() && length == field.size()) << field;
    EXPECT_EQ(IsWholeNumber(field), whole) << field;
  }
  // An AMO line's last two fields, taken as a pair, near the end of the
  // bytes too.
  for (std::size_t k = 0; k + 1 < fields.size(); k += 2) {
    const std::string line =
        "S," + fields[k] + "," + fields[k + 1] + "\n" + std::string(random() % 12, '7');
    const char* const first = line.data() + 1;
    const char* const second = first + 1 + fields[k].size();
    float x = 0, y = 0;
    ReadNumberPair(first, second, second + 1 + fields[k + 1].size(), line.data() + line.size(), x,
                   y);
    ASSERT_EQ(Bits(x), Bits(ParseNumber(fields[k]))) << fields[k];
    ASSERT_EQ(Bits(y), Bits(ParseNumber(fields[k + 1]))) << fields[k + 1];
  }
}

// The nine values taken at once are those of the census's field-by-field
// check and of ParseNumber: on random fields, and on every short decimal of
// up to six digits with its point anywhere.
TEST(PlainLines, AniNumbersAsTheFieldByFieldCheck) {
  std::mt19937 random(12);
  std::vector<std::string> fields;
  for (int n = 0; n < 60000; ++n) {
    fields.push_back(random() % 2 ? Pick(random, kNumbers) : std::to_string(random() % 99999));
  }
  for (int n = 0; n < 1000000; n += 1 + static_cast<int>(random() % 3)) {
    std::string digits = std::to_string(n);
    const std::size_t point = random() % (digits.size() + 2);
    if (point <= digits.size()) digits.insert(point, ".");
    fields.push_back((n % 5 == 0 ? "-" : "") + digits);
  }
  for (std::string& field : fields) {
    if (field.find_first_of(" \"\r\n,") != std::string::npos) field = "1";
  }
  for (std::size_t first = 0; first + 9 <= fields.size(); first += 9) {
    std::string rest = "label";
    for (std::size_t k = 0; k < 9; ++k) rest += "," + fields[first + k];
    // Bytes after the line end, which a reading of eight bytes at once may
    // take in, as it does in a file.
    const std::string line = rest + "\n" + std::string(16, '7');
    const char* const end = line.data() + line.size();
    const LineSweep swept = SweepLine<true>(line.data(), end);
    ASSERT_EQ(swept.commas, 9u) << rest;
    const AniValues values = ReadAniNumbers(swept.commaAt, swept.lineEnd, end);
    const FieldCheck full = CheckFieldsOneByOne(RecordKind::Anisotropy, rest, false, true);
    EXPECT_EQ(values.allNumbers, full.allNumbers) << rest;
    for (const PlainLineWidth width : WideWidths()) {
      AniValues wide;
      ReadAniNumbersAt(width, swept.commaAt, swept.lineEnd, end, wide);
      EXPECT_EQ(wide.allNumbers, values.allNumbers) << rest;
      for (std::size_t k = 0; k < 9; ++k) {
        ASSERT_EQ(Bits(wide.values[k]), Bits(values.values[k]))
            << fields[first + k] << " width " << static_cast<int>(width);
      }
    }
    EXPECT_EQ(CheckPlainFields(RecordKind::Anisotropy, rest, true).allNumbers, full.allNumbers)
        << rest;
    for (std::size_t k = 0; k < 9; ++k) {
      ASSERT_EQ(Bits(values.values[k]), Bits(ParseNumber(fields[first + k]))) << fields[first + k];
    }
  }
}

// A sweep with or without the commas' positions, and the wide one, count the
// same commas, wherever in the first 128 bytes they stand, and find the same
// line end, first comma, blanks and quotes.
TEST(PlainLines, SweepCountsEveryCommaBeforeTheLineEnd) {
  std::mt19937 random(14);
  for (int n = 0; n < 40000; ++n) {
    const std::size_t length = random() % 140;
    std::string line(length, 'a');
    for (char& c : line) {
      const auto pick = random() % 16;
      if (pick < 5) c = ',';
      if (pick == 5 && random() % 8 == 0) c = random() % 2 ? ' ' : '"';
    }
    line += random() % 2 ? "\r\n" : "\n";
    line += std::string(140, random() % 2 ? ',' : ' ');  // after the line end nothing counts
    const char* const end = line.data() + line.size();
    const LineSweep counted = SweepLine(line.data(), end);
    const LineSweep placed = SweepLine<true>(line.data(), end);
    for (const PlainLineWidth width : WideWidths()) {
      LineSweep wide;
      SweepLineAt(width, line.data(), end, wide);
      const std::string where = line + " width " + std::to_string(static_cast<int>(width));
      ASSERT_EQ(wide.commas, placed.commas) << where;
      ASSERT_EQ(wide.lineEnd, placed.lineEnd) << where;
      ASSERT_EQ(wide.firstComma, placed.firstComma) << where;
      ASSERT_EQ(wide.blankOrQuoteAfterComma, placed.blankOrQuoteAfterComma) << where;
      for (std::uint32_t k = 0; k < std::min(placed.commas, LineSweep::kKeptCommas); ++k) {
        ASSERT_EQ(wide.commaAt[k], placed.commaAt[k]) << where;
      }
    }
    const auto commas = static_cast<std::uint32_t>(
        std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(length), ','));
    ASSERT_EQ(counted.commas, commas) << line;
    ASSERT_EQ(placed.commas, commas) << line;
    ASSERT_EQ(counted.lineEnd, line.data() + length);
    ASSERT_EQ(counted.firstComma, placed.firstComma);
  }
}

// Random sites of tricky lines, many of them long enough that lines cross
// the reader's chunks: the loading gives the same samples whether a line is
// taken at once or field by field, and so does the report's one pass, which
// takes the values its census converted, on pieces of any size, and a whole
// site from them when it kept every line of it.
TEST(PlainLines, LoadingTakesWhatTheFieldReaderReads) {
  std::mt19937 random(13);
  TempDir dir;
  const std::string plainPath = (dir.path() / "plain.dat").string();
  const std::string blankedPath = (dir.path() / "blanked.dat").string();
  int sites = 0;
  for (int file = 0; file < 12; ++file) {
    std::string plain = "COL,x\n", blanked = plain;
    const int siteCount = 1 + static_cast<int>(random() % 4);
    for (int site = 1; site <= siteCount; ++site) {
      plain += "SIT," + std::to_string(site) + "\r\n";
      blanked += "SIT," + std::to_string(site) + "\r\n";
      const int lines = static_cast<int>(random() % 700);
      // Every other file of tidy sites, which the one pass takes from its
      // census alone.
      const bool tidy = file % 2 == 1;
      for (int k = 0; k < lines; ++k) {
        const std::string line = RandomRecordLine(random, tidy);
        plain += line;
        blanked += WithBlankBeforeLineEnd(line);
      }
    }
    WriteFile(plainPath, plain);
    WriteFile(blankedPath, blanked);
    const SiteIndex plainIndex = BuildSiteIndex(plainPath);
    const SiteIndex blankedIndex = BuildSiteIndex(blankedPath);
    ASSERT_EQ(plainIndex.SiteCount(), blankedIndex.SiteCount());
    std::vector<std::string> loaded;
    for (int k = 1; k <= plainIndex.SiteCount(); ++k) {
      loaded.push_back(Described(LoadSite(plainPath, plainIndex, k)));
      ASSERT_EQ(loaded.back(), Described(LoadSite(blankedPath, blankedIndex, k)))
          << "site " << k << " of file " << file;
    }
    sites += plainIndex.SiteCount();
    // The one pass: only the count of the values that are not numbers is
    // compared, as it numbers a site's lines from its first.
    for (const std::int64_t pieceBytes :
         {std::int64_t{97}, std::int64_t{4096}, std::int64_t{1} << 20}) {
      const auto countOnly = [](std::string described) {
        return described.substr(described.find('\n'));
      };
      std::vector<std::string> passed;
      CollectionSource(plainPath, PassPieces{pieceBytes, 3})
          .ForEachSite(
              [&](const SiteIdentity&, const SampleTable& table) {
                return SiteText{Described(table), ""};
              },
              [&](int, const SiteText& row) { passed.push_back(row.before); });
      ASSERT_EQ(passed.size(), loaded.size());
      // The census the pass takes as it goes is that of the first pass.
      RecordCensus census;
      CollectionSource(plainPath, PassPieces{pieceBytes, 3})
          .ForEachSiteTakingCensus(
              [](const SiteIdentity&, const SampleTable&) { return SiteText{}; },
              [](int, const SiteText&) {}, [](const RecordCensus&) { return true; }, census);
      const RecordCensus whole = BuildSiteIndex(plainPath, true).census;
      EXPECT_EQ(CensusSummary("f", census), CensusSummary("f", whole));
      EXPECT_EQ(census.anisotropy.count, whole.anisotropy.count);
      EXPECT_EQ(census.notNumbers.count, whole.notNumbers.count);
      EXPECT_EQ(census.notNumbers.firstLine, whole.notNumbers.firstLine);
      for (std::size_t k = 0; k < loaded.size(); ++k) {
        EXPECT_EQ(countOnly(passed[k]), countOnly(loaded[k])) << "site " << k + 1;
        EXPECT_EQ(std::stoi(passed[k].substr(11)), std::stoi(loaded[k].substr(11)));
      }
    }
  }
  EXPECT_GT(sites, 20);
}

}  // namespace
}  // namespace tensavg
