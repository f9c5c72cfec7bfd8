// The readers of the field's formats, each on a small fixture whose tensors
// and principal axes are known, and on the bad lines each must report.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/coordinates.h"
#include "formats/readers.h"
#include "formats/text_scan.h"
#include "test_formats_support.h"

namespace tensavg {
namespace {

using test::Fixture;
using test::kGeo;
using test::kSpec;
using test::kTilt;
using test::PrincipalAxes;

// Compares the components in the order xx, yy, zz, xy, yz, xz, so expected arrays must be written
// that way, with yz before xz. A tolerance of 0 asks for exact equality, which suits components
// taken from a file unchanged; rotated or fitted tensors need a tolerance near the rounding of the
// expected figures.
void ExpectTensor(const SymTensor& got, const std::array<double, 6>& want, double tolerance) {
  const std::array<double, 6> have = {got.xx, got.yy, got.zz, got.xy, got.yz, got.xz};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(have[i], want[i], tolerance) << "component " << i + 1;
}

// One expected direction in degrees, listed in the same order as the axes PrincipalAxes returns.
struct ExpectedAxis {
  double D, I;
};

void ExpectAxes(const SymTensor& s, const std::array<ExpectedAxis, 3>& want, double degrees) {
  const auto axes = PrincipalAxes(s, 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(test::DeclinationGap(axes[k].D, want[k].D), 0, degrees) << "axis " << k + 1;
    EXPECT_NEAR(axes[k].I, want[k].I, degrees) << "axis " << k + 1;
  }
}

bool HasMessage(const std::vector<Problem>& messages, int line, const std::string& part) {
  for (const Problem& p : messages) {
    if ((line < 0 || p.line == line) && p.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// What ParseDouble gives, from from_chars alone.
std::optional<double> FromCharsNumber(std::string_view text) {
  // from_chars accepts a leading minus but no plus, so one plus is taken off first. That makes
  // "+-0.0" read as -0.0, while "++1" still starts with a plus afterwards and is refused, and a
  // lone "+" becomes empty.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  // from_chars stops quietly at the first character it cannot use, so success also needs the end
  // pointer at the end of the text: "1.5." stops after 1.5, and "0x10" after the 0. An overflow
  // such as 1e999 comes back as an error code, but "inf" and "nan" parse well and need the
  // finiteness test.
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// ParseDouble reads short decimals by a quicker path than from_chars: the
// same numbers, to the bit and sign, and the same texts refused.
TEST(FormatsNumbers, ParseDoubleAgreesWithFromChars) {
  const auto expected = FromCharsNumber;
  // The bytes are compared because == would take -0.0 and 0.0 for equal. A failed ASSERT inside a
  // lambda leaves just the lambda, so the loops below go on to the remaining texts.
  const auto same = [&](const std::string& text) {
    const std::optional<double> got = ParseDouble(text), want = expected(text);
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (got) {
      ASSERT_EQ(std::memcmp(&*got, &*want, sizeof(double)), 0) << text << " " << *got;
    }
  };
  // The texts sit on the borders of double arithmetic: 15 digits fit exactly and 16 may not,
  // 9007199254740993 is 2^53 + 1 and falls halfway between two doubles, and 1e22 is the last power
  // of ten a double holds exactly, with 1e23 just past it.
  for (const char* text : {"0",
                           "-0",
                           "+-0.0",
                           "-+1",
                           "++1",
                           "1.",
                           ".5",
                           "-.5",
                           ".",
                           "-",
                           "+",
                           "",
                           "1e",
                           "1e+",
                           "1E-06",
                           "41.27E-06",
                           "829.",
                           "0.9751",
                           "-0.0022",
                           "123456789012345",
                           "1234567890123456",
                           "0.000000000000001",
                           "9007199254740993",
                           "1e22",
                           "1e23",
                           "1e-22",
                           "1e-23",
                           "1e999",
                           "1e0000",
                           "0x10",
                           "inf",
                           "nan",
                           "1,5",
                           "1.5.",
                           "3 ",
                           " 3",
                           "1d5",
                           "00000000000000012"}) {
    same(text);
  }
  std::mt19937_64 random(7);
  // The ten digits are repeated four times, 40 characters against 5 others, so that random texts
  // are mostly digits and a fair share of them are valid numbers.
  const std::string alphabet = "0123456789012345678901234567890123456789.-+eE";
  // The length may be 0, so the texts built from these runs also include a bare "." or "-" and an
  // exponent with no digits before it, which both readings must refuse alike.
  const auto digits = [&](std::size_t most) {
    std::string text(random() % (most + 1), '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    return text;
  };
  for (int i = 0; i < 100000; ++i) {
    std::string text(1 + random() % 18, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    same(text);
    // Numbers as the files write them, about the 15 digits and the powers
    // of 22 either way where the quick path gives way.
    text = (random() % 3 == 0 ? "-" : "") + digits(9) + (random() % 4 ? "." : "") + digits(9);
    // The exponent runs from 0 to 29, and the two runs of up to 9 digits before it give at most
    // 18, so both limits are crossed in either direction.
    if (random() % 2)
      text += std::string(random() % 2 ? "E" : "e") + (random() % 2 ? "-" : "+") +
              std::to_string(random() % 30);
    same(text);
  }
}

// LineCursor looks for CRs ahead and keeps what it found: its lines are those
// of a plain split at the first LF or CR (CRLF one ending), with CRs near, far
// apart and past the look-ahead inside a long line.
TEST(FormatsLines, CrKeptAheadSplitsAsAPlainSplit) {
  const std::string longLine(70000, 'x');
  const std::string texts[] = {
      "a\nb\r\nc\rd\n\r\n\re",
      "one\n" + longLine + "\n" + longLine + "\r\nlast\r",
      longLine + longLine + "\rtail\n" + longLine + "\r" + longLine,
      "\r\r\n\n",
      "\n\nx\r\n\n\ry\n\n",
  };
  for (const std::string& text : texts) {
    std::vector<std::string> want;
    std::string_view rest = text;
    // The plain split to compare with: "b\r\nc\rd" gives b, c and d, whereas "\n\r" is two endings
    // with an empty line between. A text that ends in a line ending gives no further empty line,
    // since the loop stops once nothing is left; the first text therefore gives a, b, c, d, two
    // empty lines and e.
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
      want.emplace_back(rest.substr(0, end));
      std::size_t skip = end;
      if (skip < rest.size()) skip += rest.substr(skip).starts_with("\r\n") ? 2 : 1;
      rest.remove_prefix(skip);
    }
    std::vector<std::string> got;
    LineCursor lines(text);
    std::string_view line;
    while (lines.Next(line)) got.emplace_back(line);
    EXPECT_EQ(got, want) << text.substr(0, 40);
  }
}

// ReadNumbers reads each field as it finds it: the counts and numbers a
// field-by-field reading gives.
TEST(FormatsNumbers, ReadNumbersReadsEachWholeField) {
  // The count is the number of fields on the line, even past the room in the output, or -1 when a
  // field that should be stored is not a number. In the last case three numbers are stored and
  // "junk" and "beyond" are counted unread, giving 5. The values list may be shorter than the
  // output; just its entries are compared.
  struct Case {
    const char* line;
    int count;
    std::vector<double> values;
  };
  const Case cases[] = {
      {"", 0, {}},
      {"  1.0215\t-0.0046  +3 ", 3, {1.0215, -0.0046, 3}},
      {"41.27E-06 1e0001 1e400", -1, {}},
      {"41.27E-06 1e0001 7", 3, {41.27e-6, 10, 7}},
      {"1 2 3x", -1, {}},
      {"1 2,5", -1, {}},
      {"1 ++2", -1, {}},
      {"1234567890123456789 2", 2, {1234567890123456789.0, 2}},
      {"1 2 3 junk beyond", 5, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    double out[3] = {};
    EXPECT_EQ(ReadNumbers(c.line, out, 3), c.count) << c.line;
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(out[i], c.values[i]) << c.line;
  }
}

// The digits and blanks are read 8 bytes at a time inside a line: lines of
// fields as the files write them, and of any bytes, give the fields, numbers
// and counts of a field-by-field from_chars reading, to the bit.
TEST(FormatsNumbers, ReadNumbersAgreesWithFromCharsOnRandomLines) {
  std::mt19937_64 random(11);
  // The last two bytes have their high bit set, which a reader taking 8 bytes at a time must not
  // mistake for digits or blanks. There is no blank here, so a junk field stays one field.
  const std::string junk = "0123456789.-+eE:x\x80\xff";
  const auto digits = [&](std::size_t most) {
    std::string text(random() % (most + 1), '0');
    for (char& c : text) c = static_cast<char>('0' + random() % 10);
    return text;
  };
  // Makes one field of four kinds: a decimal with up to 17 digits and at times an exponent, a run
  // of up to 20 digits, which can exceed a 64-bit integer, junk, or a short number with an
  // optional plus. The second and fourth kinds can come out empty.
  const auto field = [&]() -> std::string {
    switch (random() % 4) {
      case 0: {  // a MagIC or ASC number
        std::string text = (random() % 3 == 0 ? "-" : "") + digits(3) + "." + digits(14);
        if (random() % 4 == 0) text += (random() % 2 ? "E-" : "e+") + std::to_string(random() % 25);
        return text;
      }
      case 1:
        return digits(20);
      case 2: {
        std::string text(1 + random() % 12, ' ');
        for (char& c : text) c = junk[random() % junk.size()];
        return text;
      }
      default:
        return (random() % 2 ? "+" : "") + digits(6) + (random() % 2 ? "." : "") + digits(6);
    }
  };
  // Lines get 0 to 8 fields, so some hold more than the output has room for and test the counting
  // of unread fields.
  constexpr int kCapacity = 6;
  for (int i = 0; i < 1000000; ++i) {
    std::string line;
    std::vector<std::string> fields(random() % 9);
    for (std::string& f : fields) {
      // Up to 11 extra blanks, then one that is certain between fields, let a run of blanks start
      // and end at varied places within the 8-byte steps. The first field may have no blank before
      // it, and up to 9 spaces may trail the last.
      line.append(random() % 3 ? random() % 12 : 0, random() % 5 ? ' ' : '\t');
      if (!line.empty() || random() % 2) line += ' ';
      f = field();
      line += f;
    }
    line.append(random() % 10, ' ');
    // The expected reading of the fields as the blanks split them.
    std::vector<std::string_view> split;
    // The expected fields are cut from the finished line and not taken from the generated list,
    // because an empty generated field leaves no trace on the line and must not be counted.
    for (std::size_t at = 0; at < line.size();) {
      if (line[at] == ' ' || line[at] == '\t') {
        ++at;
        continue;
      }
      const std::size_t stop = std::min(line.find_first_of(" \t", at), line.size());
      split.emplace_back(std::string_view(line).substr(at, stop - at));
      at = stop;
    }
    // Starts from the full number of fields and falls to -1 only for a bad field among the first
    // six. With 8 fields of which the seventh is junk, the expected count is still 8. At -1 the
    // comparison of values below does not run, so what the output holds after a refusal is left
    // open.
    int count = static_cast<int>(split.size());
    double want[kCapacity] = {};
    for (int k = 0; k < count && k < kCapacity; ++k) {
      const std::optional<double> value = FromCharsNumber(split[static_cast<std::size_t>(k)]);
      if (!value) {
        count = -1;
        break;
      }
      want[k] = *value;
    }
    double got[kCapacity] = {};
    ASSERT_EQ(ReadNumbers(line, got, kCapacity), count) << line;
    for (int k = 0; k < count && k < kCapacity; ++k) {
      ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof(double)), 0) << line << " field " << k;
    }
    // The same fields one by one, and the numbers among them.
    FieldCursor cursor(line);
    std::string_view next;
    std::vector<double> numbers;
    for (const std::string_view f : split) {
      ASSERT_TRUE(cursor.Next(next) && next == f) << line;
      const std::optional<double> value = FromCharsNumber(f);
      // ReadNumericFields passes over fields that are not numbers and returns how many it stored,
      // at most the capacity. For "1 x 2" it is expected to give 2, with 1 and 2 side by side,
      // where ReadNumbers gives -1.
      if (value && numbers.size() < kCapacity) numbers.push_back(*value);
    }
    ASSERT_FALSE(cursor.Next(next)) << line;
    ASSERT_EQ(ReadNumericFields(line, got, kCapacity), static_cast<int>(numbers.size())) << line;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      ASSERT_EQ(std::memcmp(&got[k], &numbers[k], sizeof(double)), 0) << line << " number " << k;
    }
  }
}

// MagIC's colon-separated tensors are read as each number is found: the
// same numbers and the same texts refused as cutting at every separator,
// trimming and ParseDouble give, on random texts of 5 to 7 pieces.
TEST(FormatsNumbers, SeparatedNumbersAsCutAtEachSeparator) {
  // Demands exactly six pieces: a missing colon is an error before the sixth, and a colon still
  // present at the sixth is one too. Five pieces thus fail at i = 4 and seven at i = 5. A piece
  // that is empty after trimming is refused by ParseDouble.
  const auto cutEach = [](std::string_view text, double* out) {
    for (int i = 0; i < 6; ++i) {
      const std::size_t colon = text.find(':');
      if ((colon == std::string_view::npos) != (i == 5)) return false;
      const std::optional<double> value = ParseDouble(TrimBlanks(text.substr(0, colon)));
      if (!value) return false;
      out[i] = *value;
      if (colon != std::string_view::npos) text.remove_prefix(colon + 1);
    }
    return true;
  };
  std::mt19937_64 random(5);
  const std::string junk = "0123456789.-+eE \tx";
  for (int i = 0; i < 300000; ++i) {
    std::string text;
    const int pieces = 5 + static_cast<int>(random() % 3);
    for (int k = 0; k < pieces; ++k) {
      if (k > 0) text += ':';
      // About one piece in eight is 0 to 5 characters of junk, so empty pieces, stray blanks and
      // broken numbers occur. The rest are mostly well formed, or six good pieces in a row would
      // be too rare to test the values.
      if (random() % 8 == 0) {
        for (int n = static_cast<int>(random() % 6); n > 0; --n)
          text += junk[random() % junk.size()];
        continue;
      }
      if (random() % 10 == 0) text += ' ';
      text += random() % 4 == 0 ? "-" : random() % 20 == 0 ? "+" : "";
      text += std::to_string(random() % 3) + "." + std::to_string(random() % 100000000000u);
      if (random() % 10 == 0) text += "e-0" + std::to_string(random() % 10);
      if (random() % 10 == 0) text += '\t';
    }
    // Both arrays start uninitialised and may be partly filled after a refusal, so they are
    // compared only when both readings succeeded and wrote six numbers.
    double got[6], want[6];
    const bool read = ReadSeparatedNumbers(text, ':', got, 6);
    ASSERT_EQ(read, cutEach(text, want)) << text;
    if (read) {
      ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << text;
    }
  }
}

TEST(FormatsRecognise, FromTheFirstLines) {
  // A byte order mark before "tab" does no harm, and blank input counts as an empty collection.
  // For K15 the name line matters: a name alone or with two angles is accepted, but one angle
  // leaves the file Unknown. Nine numbers on a line are not taken for the six of an S tensor.
  const struct {
    const char* bytes;
    InputFormat format;
  } cases[] = {
      {"tab\tspecimens\nspecimen\taniso_s\n", InputFormat::Magic},
      {"\xEF\xBB\xBFtab delimited\tspecimens\r\n", InputFormat::Magic},
      {"AB1   ANISOTROPY OF SUSCEPTIBILITY   Program SUFAR\n", InputFormat::Asc},
      {"COL,\"Serra\",1994\nSIT,1\n", InputFormat::Collection},
      {"\n  \n", InputFormat::Collection},  // blank: an empty collection
      {"", InputFormat::Collection},
      {"ab1 215 -30\n1 2 3 4 5\n1 2 3 4 5\n1 2 3 4 5\n", InputFormat::K15},
      {"ab1\n1 2 3 4 5\n", InputFormat::K15},
      {"0.34 0.33 0.33 0 0 0\n", InputFormat::S},
      {"s1 0.34 0.33 0.33 0 0 0 0.001\n", InputFormat::S},
      // Eigenparameters (tau D I three times) are not read.
      {"0.34 10 5 0.33 100 3 0.33 220 84\n", InputFormat::Unknown},
      {"hello world\n", InputFormat::Unknown},
      {"Serra Geral, 1994\nAMOSTRA,A1,0,0\nANI,x,1,2,3\n", InputFormat::Collection},
      {"ab1 215\n1 2 3 4 5\n", InputFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectFormat(c.bytes), c.format) << c.bytes;
  EXPECT_EQ(ParseInputFormat("k15"), InputFormat::K15);
  EXPECT_EQ(ParseInputFormat("K15"), std::nullopt);
}

TEST(FormatsRecognise, UnknownFileIsRefusedNamingWhatWasExpected) {
  const SpecimenSet set =
      ReadSpecimens("hello world\n", "notes.txt", InputFormat::Unknown, nullptr);
  EXPECT_TRUE(set.refused);
  ASSERT_EQ(set.problems.size(), 1u);
  EXPECT_EQ(set.problems[0].file, "notes.txt");
  EXPECT_NE(set.problems[0].text.find("MagIC specimens table"), std::string::npos);
  // A file that cannot be read gives a refused set like an unrecognised one, so callers have one
  // flag to test.
  const SpecimenSet missing = ReadSpecimenFile(Fixture("no such file"), InputFormat::Unknown);
  EXPECT_TRUE(missing.refused);
}

TEST(FormatsMagic, SpecimensWithTheirFramesSamplesAndSites) {
  const SpecimenSet set = ReadSpecimenFile(Fixture("magic_table.txt"), InputFormat::Unknown);
  ASSERT_EQ(set.format, InputFormat::Magic);
  EXPECT_TRUE(set.problems.empty()) << ProblemText(set.problems.front());
  ASSERT_EQ(set.specimens.size(), 3u);

  const Specimen& a = set.specimens[0];
  EXPECT_EQ(a.name, "QA12-3b");
  EXPECT_EQ(a.site, "QA12");  // through the samples table
  // Lines count from 1: the table line and the column names are 1 and 2, so the first row is 3.
  EXPECT_EQ(a.line, 3);
  ASSERT_TRUE(a.tensors[kSpec] && a.orientation && a.bedding);
  EXPECT_FALSE(a.tensors[kGeo]);
  EXPECT_DOUBLE_EQ(a.orientation->azimuth, 215);
  EXPECT_DOUBLE_EQ(a.orientation->plunge, -30);
  EXPECT_DOUBLE_EQ(a.bedding->dipDirection, 120);  // from the sites table
  EXPECT_DOUBLE_EQ(a.kmean, 8.268e-4);
  EXPECT_TRUE(a.good);

  // Rows in two frames make one specimen; a second row in a frame is a repeat.
  const Specimen& b = set.specimens[1];
  EXPECT_EQ(b.Label(), "QA14-1a");
  EXPECT_FALSE(b.good);
  ASSERT_TRUE(b.tensors[kGeo] && b.tensors[kTilt]);
  ExpectTensor(*b.tensors[kTilt], {0.34, 0.33, 0.33, 0.001, 0, 0}, 1e-12);
  const Specimen& c = set.specimens[2];
  EXPECT_EQ(c.Label(), "QA14-1a#2");
  EXPECT_TRUE(c.good);
  ASSERT_TRUE(c.tensors[kGeo]);
  ExpectTensor(*c.tensors[kGeo], {0.34, 0.33, 0.33, 0.001, 0, 0}, 1e-12);  // trace 3 divided

  for (const char* warning : {"1 row(s) without aniso_s", "1 row(s) of remanence",
                              "1 row(s) with trace 3", "1 specimen(s) with result_quality b"}) {
    EXPECT_TRUE(HasMessage(set.warnings, 0, warning)) << warning;
  }
}

TEST(FormatsMagic, SpecimenRowRotatedToGeographicAndTilt) {
  const SpecimenSet set = ReadSpecimenFile(Fixture("magic_table.txt"), InputFormat::Magic);
  ASSERT_FALSE(set.specimens.empty());
  const Specimen& a = set.specimens[0];
  const TensorChoice geo = TensorIn(a, CoordSystem::Geographic);
  EXPECT_EQ(geo.source, TensorSource::Rotated);
  ExpectTensor(geo.tensor, {0.334996, 0.335804, 0.329200, 0.002883, 0.004548, 0.002889}, 2e-6);
  ExpectAxes(geo.tensor, {{{52, 25}, {144, 6}, {246, 64}}}, 1);
  const TensorChoice tilt = TensorIn(a, CoordSystem::Tilt);
  EXPECT_EQ(tilt.source, TensorSource::Rotated);
  ExpectAxes(tilt.tensor, {{{58, 16}, {325, 13}, {198, 69}}}, 1);
  // K = 3 tau Km.
  const auto axes = PrincipalAxes(geo.tensor, a.PrincipalScale());
  // Dividing by the mean leaves a ratio to check: 845.3 / 826.8 is about 1.0224, which is 3 times
  // a tau of about 0.3408. The K15 test expects the same 845.3 and 810.2 about a mean of 826.8.
  EXPECT_NEAR(axes[0].K / 8.268e-4, 845.3 / 826.8, 2e-4);
  EXPECT_NEAR(axes[2].K / 8.268e-4, 810.2 / 826.8, 2e-4);
}

TEST(FormatsMagic, GivenSamplesTableAndSiteColumnFirst) {
  const std::string table = test::FileBytes(Fixture("magic_table.txt"));
  std::vector<Problem> messages;
  // The samples table is handed in as text and the sites table is empty. As the given table has
  // just sample and site columns, the first specimen ends without the orientation it has when the
  // fixture is read by its path.
  const MagicLinks links = ReadMagicLinks(
      "tab\tsamples\nsample\tsite\nQA12-3\tOTHER\nQA14-1\tOTHER\n", "s.txt", "", "", messages);
  const SpecimenSet set = JoinedSet(ReadMagic(table, "specimens.txt", &links));
  ASSERT_EQ(set.specimens.size(), 3u);
  EXPECT_EQ(set.specimens[0].site, "OTHER");
  EXPECT_EQ(set.specimens[1].site, "QA14");  // the specimens table's own column wins
  EXPECT_FALSE(set.specimens[0].orientation);
  EXPECT_TRUE(messages.empty());
}

TEST(FormatsMagic, TablesThatAreNotAnisotropyAreRefused) {
  const struct {
    const char* bytes;
    const char* part;
  } cases[] = {
      {"tab\tmeasurements\nspecimen\tmeasurement\n", "readings, not tensors"},
      {"tab\tsites\nsite\n", "not an anisotropy table"},
      {"tab\tspecimens\nspecimen\tsample\n", "no aniso_s column"},
      {"specimen\taniso_s\n", "not a MagIC table"},
  };
  for (const auto& c : cases) {
    const SpecimenSet set = ReadSpecimens(c.bytes, "t.txt", InputFormat::Magic, nullptr);
    EXPECT_TRUE(set.refused) << c.bytes;
    EXPECT_TRUE(HasMessage(set.problems, -1, c.part)) << c.bytes;
  }
}

TEST(FormatsAsc, BlocksWithSystemsRepeatsAndACutBlock) {
  const SpecimenSet set = ReadSpecimenFile(Fixture("synthetic.asc"), InputFormat::Unknown);
  ASSERT_EQ(set.format, InputFormat::Asc);
  ASSERT_EQ(set.specimens.size(), 2u);
  const Specimen& a = set.specimens[0];
  EXPECT_EQ(a.Label(), "KR0417B");
  EXPECT_EQ(set.specimens[1].Label(), "KR0417B#2");
  EXPECT_DOUBLE_EQ(a.kmean, 87.15e-6);
  ASSERT_TRUE(a.tensors[kSpec] && a.tensors[kGeo]);
  EXPECT_FALSE(a.tensors[kTilt]);
  // The ASC components are kept as printed, hence tolerance 0: their diagonal adds up to 3, where
  // a MagIC row with trace 3 is divided down to 1. Code that uses the tensor's size must go
  // through PrincipalScale, and the three susceptibilities expected below average the block's
  // mean, 8.715e-5.
  ExpectTensor(*a.tensors[kGeo], {1.0017, 0.9944, 1.0039, -0.0114, -0.0033, 0.0202}, 0);
  const auto axes = PrincipalAxes(*a.tensors[kGeo], a.PrincipalScale());
  const double want[3][3] = {{335, 41, 8.945e-5}, {98, 31, 8.663e-5}, {211, 33, 8.538e-5}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(test::DeclinationGap(axes[k].D, want[k][0]), 0, 1) << k;
    EXPECT_NEAR(axes[k].I, want[k][1], 1) << k;
    EXPECT_NEAR(axes[k].K, want[k][2], 0.002e-5) << k;
  }
  // Azi 143, Dip 31 with O.P. 12 90 12 90: the X axis at 143, plunging -59;
  // rotating the specimen tensor gives the printed geographic one.
  ASSERT_TRUE(a.orientation);
  EXPECT_DOUBLE_EQ(a.orientation->azimuth, 143);
  EXPECT_DOUBLE_EQ(a.orientation->plunge, -59);
  // The wider tolerance allows for the four decimals printed: both the tensor being rotated and
  // the one compared with it are already rounded.
  const SymTensor rotated = RotateToGeographic(*a.tensors[kSpec], *a.orientation);
  ExpectTensor(rotated, {1.0017, 0.9944, 1.0039, -0.0114, -0.0033, 0.0202}, 2e-4);
  // The repeat has only the specimen system, unoriented (O.P. 6 0 6 0): the
  // identity.
  const Specimen& b = set.specimens[1];
  ASSERT_TRUE(b.orientation);
  const TensorChoice geo = TensorIn(b, CoordSystem::Geographic);
  EXPECT_EQ(geo.source, TensorSource::Rotated);
  ExpectTensor(geo.tensor, {1.0215, 0.9861, 0.9924, 0.0083, -0.0046, 0.0112}, 1e-12);
  // The block cut short gives one problem and no specimen, while the two whole blocks before it
  // are kept.
  ASSERT_EQ(set.problems.size(), 1u);
  EXPECT_EQ(set.problems[0].line, 89);
  EXPECT_NE(set.problems[0].text.find("cut short"), std::string::npos);
}

TEST(FormatsK15, FifteenReadingsToTheLeastSquaresTensor) {
  const SpecimenSet set = ReadSpecimenFile(Fixture("synthetic.k15"), InputFormat::Unknown);
  ASSERT_EQ(set.format, InputFormat::K15);
  EXPECT_TRUE(set.problems.empty());
  ASSERT_EQ(set.specimens.size(), 2u);
  const Specimen& a = set.specimens[0];
  ASSERT_TRUE(a.tensors[kSpec] && a.orientation && a.bedding);
  ExpectTensor(*a.tensors[kSpec], {0.340086, 0.332829, 0.327084, 0.002217, -0.001109, 0.001310},
               1e-6);
  EXPECT_NEAR(a.kmean, 826.8, 1e-9);
  ExpectAxes(*a.tensors[kSpec], {{{15, 4}, {284, 14}, {121, 75}}}, 1);
  EXPECT_DOUBLE_EQ(a.bedding->dipDirection, 120);  // strike 30 + 90
  const auto axes = PrincipalAxes(TensorIn(a, CoordSystem::Geographic).tensor, a.PrincipalScale());
  EXPECT_NEAR(axes[0].K, 845.3, 0.05);
  EXPECT_NEAR(axes[1].K, 824.9, 0.05);
  EXPECT_NEAR(axes[2].K, 810.2, 0.05);
  ExpectAxes(TensorIn(a, CoordSystem::Tilt).tensor, {{{58, 16}, {325, 13}, {198, 69}}}, 1);
  // A name alone: unoriented, kept in specimen coordinates.
  const Specimen& b = set.specimens[1];
  EXPECT_FALSE(b.orientation);
  // Without an orientation the tensor is handed back unrotated and marked AsGiven, so callers must
  // look at the source before taking the result as geographic.
  EXPECT_EQ(TensorIn(b, CoordSystem::Geographic).source, TensorSource::AsGiven);
  // Readings 3 and 13 (along x and z) differ: s = diag(1.1, 1.0, 0.9), trace 3.
  ExpectTensor(*b.tensors[kSpec], {1.1 / 3, 1.0 / 3, 0.9 / 3, 0, 0, 0}, 1e-12);
}

TEST(FormatsS, NamedAndUnnamedLines) {
  const SpecimenSet set = ReadSpecimenFile(Fixture("synthetic.s"), InputFormat::Unknown);
  ASSERT_EQ(set.format, InputFormat::S);
  ASSERT_EQ(set.specimens.size(), 2u);
  // An S line without a name takes its line number as name. The format does not say which
  // coordinates it uses, so frameStated stays false, and with no mean given kmean is 1.
  EXPECT_EQ(set.specimens[0].name, "1");  // by its line
  EXPECT_EQ(set.specimens[1].name, "S2");
  EXPECT_FALSE(set.specimens[0].frameStated);
  ExpectTensor(*set.specimens[0].tensors[kSpec],
               {0.342118, 0.331407, 0.326475, 0.004213, -0.000870, 0.001935}, 0);
  EXPECT_DOUBLE_EQ(set.specimens[0].kmean, 1);
  const SystemTensors geo = TensorsIn(set, CoordSystem::Geographic, "synthetic.s");
  EXPECT_EQ(geo.choices[1].source, TensorSource::AsGiven);
  // The note is made once for the set, although neither of its two specimens could be rotated.
  ASSERT_EQ(geo.notes.size(), 1u);
  EXPECT_NE(geo.notes[0].text.find("specimen coordinates"), std::string::npos);
}

// Every malformed line is reported with its file and line, and the good
// lines around it are still read.
TEST(FormatsBadInput, EachMalformedLineIsReportedAndTheRestRead) {
  const std::string tensorHeader =
      "tab\tspecimens\nspecimen\taniso_s\taniso_tilt_correction\n"
      "good\t0.34:0.33:0.33:0:0:0\t0\n";
  const std::string k15Good = "ok\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n";
  const std::string asc = test::FileBytes(Fixture("synthetic.asc"));
  // Takes the first block: the search starts at 1 to pass over the name that opens the file and
  // stops at the repeat's name.
  const std::string ascGood = asc.substr(0, asc.find("KR0417B", 1));
  const struct {
    InputFormat format;
    std::string bytes;
    int line;
    const char* part;
    std::size_t specimens;
  } cases[] = {
      {InputFormat::Magic, tensorHeader + "x\t0.34:abc:0.33:0:0:0\t0\n", 4, "not six numbers", 1},
      {InputFormat::Magic, tensorHeader + "x\t0.34:0.33:0.33:0:0\t0\n", 4, "not six numbers", 1},
      {InputFormat::Magic, tensorHeader + "x\t0:0:0:0.1:0:0\t0\n", 4, "trace", 1},
      {InputFormat::Magic, tensorHeader + "x\t1e308:1e308:1e308:0:0:0\t0\n", 4, "trace", 1},
      {InputFormat::Magic, tensorHeader + "x\t0.3:0.3:0.4:0:0:0\t\n", 0, "blank", 1},
      {InputFormat::Magic, tensorHeader + "x\t0.3:0.3:0.4:0:0:0\t50\n", 0, "other than", 1},
      {InputFormat::S, "0.34 0.33 x 0 0 0\n0.34 0.33 0.33 0 0 0\n", 1, "not a number", 1},
      {InputFormat::S, "0.34 0.33 0.33 0 0\n0.34 0.33 0.33 0 0 0\n", 1, "six components", 1},
      {InputFormat::S, "0 0 0 0.1 0 0\n0.34 0.33 0.33 0 0 0\n", 1, "trace", 1},
      {InputFormat::K15, "a\n1 1 1 1 1\n1 1 x 1 1\n1 1 1 1 1\n" + k15Good, 3, "not a number", 1},
      {InputFormat::K15, "a\n1 1 1 1 1\n1 1 1 1\n1 1 1 1 1\n" + k15Good, 3, "needs 5", 1},
      {InputFormat::K15, "a\n1 1 1 1 1\n1 1 1 1 1\n" + k15Good, 1, "10 of its 15", 1},
      {InputFormat::K15, "a 10\n1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n" + k15Good, 1, "0, 2 or 4", 1},
      {InputFormat::K15, "a\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n" + k15Good, 1, "trace", 1},
      {InputFormat::Asc, ascGood.substr(0, ascGood.find("system    I")) + "\n" + ascGood, 38,
       "without its I line", 1},
  };
  for (const auto& c : cases) {
    const SpecimenSet set = ReadSpecimens(c.bytes, "bad.dat", c.format, nullptr);
    EXPECT_EQ(set.specimens.size(), c.specimens) << c.bytes;
    const auto& messages = c.line == 0 ? set.warnings : set.problems;
    EXPECT_TRUE(HasMessage(messages, c.line, c.part)) << c.bytes;
    for (const Problem& p : set.problems) EXPECT_EQ(p.file, "bad.dat");
  }
}

}  // namespace
}  // namespace tensavg
