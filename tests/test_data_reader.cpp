// The field reader and the number conversions of the data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data/field_reader.h"
#include "data/number_text.h"
#include "test_support.h"

namespace tensavg {
namespace {

using testing::TempDir;
using testing::WriteFile;

struct Field {
  std::string text;
  std::int64_t line;
  bool operator==(const Field&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Field& f) {
  return out << "{\"" << f.text << "\", line " << f.line << "}";
}

// Every text field of the bytes, with the line each one begins on.
std::vector<Field> TextFields(const std::string& bytes) {
  TempDir dir;
  WriteFile(dir / "f.dat", bytes);
  FieldReader reader((dir / "f.dat").string());
  std::vector<Field> fields;
  while (!reader.AtEndOfFile()) {
    std::string text = reader.ReadTextField();
    fields.push_back({text, reader.FieldLine()});
  }
  return fields;
}

TEST(FieldReader, TextFields) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<Field> expected;
  } cases[] = {
      {"CR LF, CR alone and LF alone each end one line",
       "a,b\r\nc\rd\ne\r\n\nf",
       {{"a", 1}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"", 5}, {"f", 6}}},
      {"LF CR is two line ends, CR LF one", "a\n\rb\r\nc", {{"a", 1}, {"", 2}, {"b", 3}, {"c", 4}}},
      {"a quoted field keeps commas and leading blanks",
       "COL,  \" Serra, Norte \"  ,x",
       {{"COL", 1}, {" Serra, Norte ", 1}, {"x", 1}}},
      {"a character after the closing quote begins the next field",
       "\"ab\"cd,e",
       {{"ab", 1}, {"cd", 1}, {"e", 1}}},
      {"a quoted field runs over line ends, which still count",
       "\"a\r\nb\",c\r\nd",
       {{"a\r\nb", 1}, {"c", 2}, {"d", 3}}},
      {"a quote that never closes runs to the end of the file",
       "x,\"abc,\ndef",
       {{"x", 1}, {"abc,\ndef", 1}}},
      {"blanks before, tabs at the start and blanks at the end are removed",
       "  \t\t a b  ,c\t ,\td",
       {{" a b", 1}, {"c\t", 1}, {"d", 1}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextFields(c.bytes), c.expected) << c.name;
  }
}

TEST(FieldReader, NumberFieldsEndAtCommasBlanksOrLineEnds) {
  TempDir dir;
  WriteFile(dir / "f.dat", "1 2,3 , 4  5\r\n6.5 Name,rest\r\n  7  \r\n8");
  FieldReader reader((dir / "f.dat").string());
  for (float expected : {1.0f, 2.0f, 3.0f, 4.0f}) {
    EXPECT_EQ(reader.ReadNumberField(), expected);
    EXPECT_EQ(reader.Line(), 1);
  }
  EXPECT_EQ(reader.ReadNumberField(), 5.0f);
  EXPECT_EQ(reader.Line(), 2);
  // A blank ends the number; the name after it is the next field.
  EXPECT_EQ(reader.ReadNumberField(), 6.5f);
  EXPECT_EQ(reader.ReadTextField(), "Name");
  reader.SkipRestOfLine();
  EXPECT_EQ(reader.ReadNumberField(), 7.0f);
  // The number consumed the line end, so the line after it is not skipped.
  reader.SkipRestOfLine();
  EXPECT_EQ(reader.ReadNumberField(), 8.0f);
  EXPECT_TRUE(reader.AtEndOfFile());
}

TEST(FieldReader, SkipRestOfLine) {
  TempDir dir;
  WriteFile(dir / "f.dat", "a,b,c\r\nd\r\ne,f\rg");
  FieldReader reader((dir / "f.dat").string());
  EXPECT_EQ(reader.ReadTextField(), "a");
  reader.SkipRestOfLine();
  // The field "d" consumed its line end: skipping must not lose line 3.
  EXPECT_EQ(reader.ReadTextField(), "d");
  reader.SkipRestOfLine();
  reader.SkipRestOfLine();
  EXPECT_EQ(reader.ReadTextField(), "e");
  EXPECT_EQ(reader.Line(), 3);
  reader.SkipRestOfLine();
  EXPECT_EQ(reader.ReadTextField(), "g");
  reader.SkipRestOfLine();  // at the end of the file: nothing to do
  EXPECT_TRUE(reader.AtEndOfFile());
}

TEST(FieldReader, FieldsAfterTheEndOfTheFileAreEmpty) {
  TempDir dir;
  WriteFile(dir / "f.dat", "ANI,x,1  ");
  FieldReader reader((dir / "f.dat").string());
  EXPECT_EQ(reader.ReadTextField(), "ANI");
  EXPECT_EQ(reader.ReadTextField(), "x");
  EXPECT_EQ(reader.ReadNumberField(), 1.0f);
  EXPECT_TRUE(reader.AtEndOfFile());
  EXPECT_EQ(reader.ReadNumberField(), 0.0f);
  EXPECT_EQ(reader.ReadTextField(), "");
  EXPECT_EQ(reader.Offset(), 9);
}

// Guards the refill of the buffer between the CR and the LF of one line end.
TEST(FieldReader, LineEndSplitAcrossReadChunks) {
  for (std::size_t length : {65534u, 65535u, 65536u}) {
    const std::string first(length, 'a');
    const auto fields = TextFields(first + "\r\nb\r\nc");
    ASSERT_EQ(fields.size(), 3u) << length;
    EXPECT_EQ(fields[0].text, first);
    EXPECT_EQ(fields[1], (Field{"b", 2})) << length;
    EXPECT_EQ(fields[2], (Field{"c", 3})) << length;
  }
}

TEST(FieldReader, StartsAtAnOffsetWithItsLineNumber) {
  TempDir dir;
  WriteFile(dir / "f.dat", "a\r\nb\r\nc,d\r\ne");
  FieldReader reader((dir / "f.dat").string(), 6, 3);
  EXPECT_EQ(reader.ReadTextField(), "c");
  EXPECT_EQ(reader.FieldLine(), 3);
  reader.SkipRestOfLine();
  EXPECT_EQ(reader.ReadTextField(), "e");
  EXPECT_EQ(reader.FieldLine(), 4);

  FieldReader past((dir / "f.dat").string(), 1000, 9);
  EXPECT_TRUE(past.AtEndOfFile());
}

// The head of every field, read by ReadFieldHead, against the whole field
// read by ReadTextField, on random bytes: small files, and large ones whose
// fields and line ends cross the reader's chunks.
TEST(FieldReader, FieldHeadsReadAsTextFieldsDo) {
  const std::vector<std::string> pieces = {"SIT", "ANI", "AMOS", ",",  ",", " ",    "\t",
                                           "\"",  "\r",  "\n",   "ab", "x", "\r\n", "  a b "};
  std::mt19937 random(5);
  TempDir dir;
  for (int file = 0; file < 200; ++file) {
    std::string bytes;
    const int count = file < 195 ? static_cast<int>(random() % 100) : 60'000;
    for (int i = 0; i < count; ++i) bytes += pieces[random() % pieces.size()];
    WriteFile(dir / "f.dat", bytes);
    FieldReader heads((dir / "f.dat").string());
    FieldReader texts((dir / "f.dat").string());
    while (!texts.AtEndOfFile()) {
      const FieldHead head = heads.ReadFieldHead();
      const std::string text = texts.ReadTextField();
      ASSERT_EQ(head.size, text.size()) << bytes;
      ASSERT_EQ(std::string_view(head.text, std::min(head.size, sizeof head.text)),
                std::string_view(text).substr(0, 4))
          << bytes;
      ASSERT_EQ(head.Is(text), text.size() <= 4) << bytes;
      ASSERT_EQ(heads.FieldLine(), texts.FieldLine()) << bytes;
      ASSERT_EQ(heads.Offset(), texts.Offset()) << bytes;
      // Both know alike whether the field ended its line: a record's rest is
      // skipped the same way after either.
      if (random() % 4 == 0) {
        heads.SkipRestOfLine();
        texts.SkipRestOfLine();
        ASSERT_EQ(heads.Offset(), texts.Offset()) << bytes;
        ASSERT_EQ(heads.Line(), texts.Line()) << bytes;
      }
    }
    EXPECT_TRUE(heads.AtEndOfFile());
  }
}

// A reader over bytes already in memory reads them as the file reader reads
// the file, and goes on in the file only when told there is more.
TEST(FieldReader, ReadsBytesInMemory) {
  TempDir dir;
  const std::string bytes = "a,b\r\nc\r\nd,\"e\r\nf\",g\r\nh";
  const std::string path = (dir / "f.dat").string();
  WriteFile(path, "xx\r\n" + bytes);
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    const std::string_view held = std::string_view(bytes).substr(0, cut);
    FieldReader file(path, 4, 2);
    FieldReader memory(held, 4, 2, std::make_shared<const OpenedFile>(path));
    FieldReader alone(held, 4, 2, nullptr);
    while (!file.AtEndOfFile()) {
      ASSERT_EQ(memory.ReadTextField(), file.ReadTextField()) << cut;
      ASSERT_EQ(memory.FieldLine(), file.FieldLine()) << cut;
      ASSERT_EQ(memory.Offset(), file.Offset()) << cut;
      if (alone.Offset() < 4 + static_cast<std::int64_t>(cut)) alone.ReadTextField();
    }
    EXPECT_TRUE(memory.AtEndOfFile());
    EXPECT_TRUE(alone.AtEndOfFile()) << cut;
    EXPECT_EQ(alone.Offset(), 4 + static_cast<std::int64_t>(cut));
  }
}

// Kept bytes stay readable, the same as in the file, however many chunks are
// read after them.
TEST(FieldReader, KeepsBytesFromAnOffset) {
  TempDir dir;
  std::string bytes;
  std::mt19937 random(3);
  for (int line = 0; bytes.size() < 300'000; ++line) {
    bytes += "ANI," + std::to_string(line) + std::string(random() % 3000, 'x') + "\r\n";
  }
  const std::string path = (dir / "f.dat").string();
  WriteFile(path, bytes);
  FieldReader reader(path);
  std::int64_t kept = 0;
  reader.KeepFrom(kept);
  while (!reader.AtEndOfFile()) {
    reader.ReadTextField();
    reader.SkipRestOfLine();
    const std::int64_t now = reader.Offset();
    ASSERT_EQ(reader.Kept(kept, now), std::string_view(bytes).substr(kept, now - kept));
    // Now and then the kept bytes begin at the line just read: after a few
    // lines, or after more than the room the reader sets aside.
    if (random() % 20 == 0) {
      kept = now;
      reader.KeepFrom(kept);
    }
  }
}

// Fields of a hundred megabytes, across thousands of chunks. A quadratic step
// would take hours on a line this long, so the test would not end within
// ctest's time limit; the reader's speed itself is measured in benchmarks/.
TEST(FieldReader, LongLineReadsInLinearTime) {
  TempDir dir;
  const std::size_t length = 100u << 20;
  {
    std::string bytes = "X,";
    bytes.append(length, 'a');
    bytes += "\r\nY,";
    bytes.append(length / 2, '7');
    bytes += " 1\r\nZ";
    WriteFile(dir / "f.dat", bytes);
  }
  FieldReader reader((dir / "f.dat").string());
  EXPECT_EQ(reader.ReadTextField(), "X");
  EXPECT_EQ(reader.ReadTextField().size(), length);
  EXPECT_EQ(reader.ReadTextField(), "Y");
  EXPECT_TRUE(std::isinf(reader.ReadNumberField()));
  EXPECT_EQ(reader.ReadNumberField(), 1.0f);
  EXPECT_EQ(reader.ReadTextField(), "Z");
}

TEST(ParseNumber, Forms) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* text;
    float expected;
  } cases[] = {
      {"12", 12},
      {"-3.5", -3.5f},
      {"+.5", 0.5f},
      {"5.", 5},
      {"007", 7},
      {"1E3", 1000},
      {"1e3", 1000},
      {"1D-2", 0.01f},
      {"2d+2", 200},
      {"1E", 1},  // an exponent letter without digits is not part of it
      {"1E+", 1},
      {"1.5.5", 1.5f},
      {"12A", 12},
      {"12-B3", 12},
      {"A12", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"-.E5", 0},
      {" 5", 0},  // the field reader has removed blanks already
      {"0.1", 0.1f},
      {"0.0001E4", 1},
      {"1000000000000000000000000000000E-30", 1},
      // Halfway between two floats in double, just above it in decimal:
      // rounding through double would give 1.
      {"1.0000000596046448", 1.00000012f},
      {"3.4028235E38", std::numeric_limits<float>::max()},
      {"3.4028236E38", inf},  // past the halfway point to the next power of two
      {"1E-45", std::numeric_limits<float>::denorm_min()},
      {"1E999", inf},
      {"-1E999", -inf},
      {"1E99999999999999999999999", inf},
      {"1E-999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseNumber(c.text), c.expected) << c.text;
  }
  EXPECT_TRUE(std::signbit(ParseNumber("-1E-999")));
  // Exactly halfway between 1 and the next float: ties go to even, and a digit
  // far beyond the halfway point still decides.
  const std::string halfway = "1.000000059604644775390625";
  EXPECT_EQ(ParseNumber(halfway), 1.0f);
  EXPECT_EQ(ParseNumber(halfway + std::string(5000, '0') + "1"), 1.00000012f);
}

// Short plain numbers agree with a correctly rounded conversion of the same
// text, at and around every limit of the short form: eight significant digits,
// 2^24, ten digits after the point, leading zeros, signs.
TEST(ParseNumber, ShortFormsAreCorrectlyRounded) {
  std::vector<std::string> texts = {
      "16777215",  "16777216",   "16777217",    "99999999",     "100000001",    "1677721.5",
      "1677721.7", "16777217e0", ".0000000001", ".00000000001", "0.1",          "0.3",
      "1867.03",   "-2.8",       "+342.5",      "000000012.75", "0.0000012345", "1234567.8",
      "12345678.", "-0.0",       "1.5E3",       "1.5D-3",       "12,5",         "7 ",
      "3.14.15",   "2.2250738",  "3.4028235",   "99999999.9",   "0.999999999",  "8388609.5",
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, 99'999'999);
  std::uniform_int_distribution<int> point(0, 11);
  for (int k = 0; k < 20000; ++k) {
    std::string digits = std::to_string(mantissa(rng));
    const int places = std::min<int>(point(rng), static_cast<int>(digits.size()));
    digits.insert(digits.size() - static_cast<std::size_t>(places), ".");
    texts.push_back((k % 2 ? "-" : "") + digits);
  }
  for (const std::string& text : texts) {
    // The number is the longest prefix of the reader's form.
    std::string number = text[0] == '+' ? text.substr(1) : text;
    for (char& c : number) {
      if (c == 'D') c = 'e';
    }
    float expected = 0;
    std::from_chars(number.data(), number.data() + number.size(), expected);
    const float got = ParseNumber(text);
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << text << ": " << got << " instead of " << expected;
  }
}

// A number split by the refill of the buffer, and blanks after a number that
// run into the next chunk, read as when they lie whole in one chunk.
TEST(FieldReader, NumberFieldsAcrossReadChunks) {
  constexpr std::size_t kChunk = 64 * 1024;
  for (std::size_t pad = kChunk - 6; pad <= kChunk + 1; ++pad) {
    const std::string head(pad, 'x');
    TempDir dir;
    WriteFile(dir / "f.dat", head + "\n-12.375   ,7   \r\n8.5\r");
    FieldReader reader((dir / "f.dat").string());
    EXPECT_EQ(reader.ReadTextField(), head);
    EXPECT_EQ(reader.ReadNumberField(), -12.375f) << pad;
    EXPECT_EQ(reader.Line(), 2);
    EXPECT_EQ(reader.ReadNumberField(), 7.0f) << pad;
    EXPECT_EQ(reader.Line(), 3);
    EXPECT_EQ(reader.ReadNumberField(), 8.5f) << pad;
    EXPECT_EQ(reader.Line(), 4);
    EXPECT_TRUE(reader.AtEndOfFile());
  }
}

// SkipRestOfLine and SkipToLine find each kind of line end, also where a
// carriage return comes before a later line feed in the same chunk. Skipping
// does not look at quotes: a quoted field with a line end is cut there.
TEST(FieldReader, SkipsFindEveryLineEnd) {
  struct Case {
    std::string bytes;
    std::vector<std::string> firsts;  // first field of each line after skipping
  };
  const Case cases[] = {
      {"a,1,2\nb,3\nc", {"a", "b", "c"}},
      {"a,1\rb,\"q\nq\"\r\nc,2", {"a", "b", "q\"", "c"}},
      {"a\r\rb\n\nc", {"a", "", "b", "", "c"}},
      {"a,x\ry\nb", {"a", "y", "b"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "f.dat", c.bytes);
    FieldReader reader((dir / "f.dat").string());
    std::vector<std::string> firsts;
    while (!reader.AtEndOfFile()) {
      firsts.push_back(reader.ReadTextField());
      reader.SkipRestOfLine();
    }
    EXPECT_EQ(firsts, c.firsts) << c.bytes;
    FieldReader counted((dir / "f.dat").string());
    counted.SkipToLine(static_cast<std::int64_t>(c.firsts.size()));
    EXPECT_EQ(counted.ReadTextField(), c.firsts.back()) << c.bytes;
  }
}

TEST(NumberText, Forms) {
  const struct {
    float value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {-0.0f, "0"},
      {7, "7"},
      {-12, "-12"},
      {9999999, "9999999"},
      {1e7f, "1E+07"},
      {1.5e7f, "1.5E+07"},
      {12345678, "1.2345678E+07"},  // seven digits would read back as 12345680
      {0.5f, ".5"},
      {-0.25f, "-.25"},
      {2.5f, "2.5"},
      {0.1f, ".1"},
      {1.0e-4f, ".0001"},
      {1.0e-5f, "1E-05"},
      {1234567.5f, "1234567.5"},
      {0.3f, ".3"},
      {3.14159265f, "3.1415927"},
      {std::numeric_limits<float>::max(), "3.4028235E+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45"},
      {std::numeric_limits<float>::infinity(), "1E+39"},
      {-std::numeric_limits<float>::infinity(), "-1E+39"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value), c.expected) << c.value;
  }
  EXPECT_EQ(NumberText(std::numeric_limits<float>::quiet_NaN()), "NAN");
}

// The group commands take labels apart with these two conversions.
TEST(NumberText, ReadsBackAsTheSameFloatAndTheSameText) {
  std::mt19937 random(20240611);
  std::vector<float> values;
  for (int i = 0; i < 300000; ++i) {
    const std::uint32_t bits = random();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
  }
  std::uniform_real_distribution<float> ordinary(-1e8f, 1e8f);
  for (int i = 0; i < 100000; ++i) values.push_back(ordinary(random));
  for (int e = -149; e <= 127; ++e) values.push_back(std::ldexp(1.0f, e));
  // Both sides of the change from digits to the exponent form.
  for (float v = 9999990; v < 10000010; v = std::nextafter(v, 2e7f)) values.push_back(v);
  values.push_back(std::numeric_limits<float>::infinity());
  values.push_back(-std::numeric_limits<float>::infinity());

  int failures = 0;
  for (float v : values) {
    const std::string text = NumberText(v);
    const float back = ParseNumber(text);
    if (back != v || NumberText(back) != text) {
      if (++failures <= 10) ADD_FAILURE() << v << " -> " << text << " -> " << back;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace tensavg
