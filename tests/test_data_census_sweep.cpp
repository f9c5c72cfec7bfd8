// The first pass's wide sweep of the lines between sites, each width pinned
// to the narrow sweep and to the general record skipper.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/census_sweep.h"
#include "data/record_skipper.h"
#include "test_support.h"

namespace tensavg {
namespace {

// The widths this processor runs (the narrow one always).
std::vector<PlainLineWidth> Widths() {
  std::vector<PlainLineWidth> widths = {PlainLineWidth::kNarrow};
  const PlainLineWidth widest = WidestLineForms();
  if (widest != PlainLineWidth::kNarrow) widths.push_back(PlainLineWidth::kWide);
  if (widest == PlainLineWidth::kWidest) widths.push_back(PlainLineWidth::kWidest);
  return widths;
}

void ExpectSameSweep(const char* p, const char* end, PlainLineWidth width,
                     const std::string& what) {
  const LineSweep narrow = SweepLine(p, end);
  const LineSweep wide = SweepLineCounting(p, end, width);
  ASSERT_EQ(wide.lineEnd, narrow.lineEnd) << what;
  ASSERT_EQ(wide.firstComma, narrow.firstComma) << what;
  ASSERT_EQ(wide.commas, narrow.commas) << what;
  ASSERT_EQ(wide.blankOrQuoteAfterComma, narrow.blankOrQuoteAfterComma) << what;
}

// Lines whose end, commas, blanks and quotes fall on either side of the 64-
// and 128-byte words, and lines longer than both; each followed by bytes that
// must not count.
TEST(CensusSweep, EveryWidthSweepsAsTheNarrowOne) {
  const std::string tricky[] = {
      "",
      ",",
      "\r\n",
      "ANI,x,1,2,3,4,5,6,7,8,9",
      "AMO, B1,1,2",
      "AMO \",1",
      "\"AMO,1",
      std::string(63, 'a') + ",",
      std::string(64, 'a') + ", \"",
      std::string(62, ',') + "\r",
      std::string(63, 'a') + "\r\n",
      std::string(127, ','),
      std::string(127, 'a') + " ",
      std::string(126, 'a') + ",\"",
      std::string(128, 'a'),
      std::string(64, ' ') + "," + std::string(70, ' '),
      std::string(300, ','),
  };
  for (const PlainLineWidth width : Widths()) {
    for (const std::string& text : tricky) {
      for (const char* tail : {"\n", "\r\n", "\r", ""}) {
        const std::string line = text + tail + std::string(200, ',');
        ExpectSameSweep(line.data(), line.data() + line.size(), width, text);
        // The same bytes as the last of those in memory.
        const std::string cut = text + tail;
        ExpectSameSweep(cut.data(), cut.data() + cut.size(), width, text);
      }
    }
    // Random bytes of the kinds that count, at every offset from an aligned
    // start and of every length near a 16-, 32-, 64- or 128-byte boundary.
    std::mt19937 random(31);
    const char kinds[] = {'a', 'a', 'a', ',', ',', ' ', '"', '\r', '\n'};
    alignas(64) char bytes[512];
    for (int n = 0; n < 3000; ++n) {
      for (char& c : bytes) c = kinds[random() % sizeof kinds];
      const std::size_t offset = static_cast<std::size_t>(n) % 64;
      for (std::size_t boundary : {16u, 32u, 64u, 128u, 192u}) {
        for (std::size_t length = boundary - 2; length <= boundary + 2; ++length) {
          // Line ends made rarer, so that lines run past the boundaries.
          for (std::size_t i = 0; i + 1 < length; ++i) {
            char& c = bytes[offset + i];
            if ((c == '\r' || c == '\n') && random() % 8 != 0) c = 'a';
          }
          ExpectSameSweep(bytes + offset, bytes + offset + length, width, std::to_string(n));
        }
      }
    }
  }
}

// A file of usual and odd lines, in every line end, long enough to be read
// in many chunks.
std::string TrickyFile(std::mt19937& random) {
  const std::string usual[] = {
      "AMO,B1,10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      "ANI,B1-1,68.0,58.0,2039.67,342.5,-2.8,1867.03,254.2,31.9,1798.43",
      "ani,B1-2,68.0,58.0,2039.67,342.5,-2.8,1867.03,254.2,31.9,1798.43",
      "Amo,B2,1,2,S,M,3,1,A,1,1",
  };
  const std::string odd[] = {
      "ANI,B1-1,68.0,58.0,2039.67,342.5,-2.8,1867.O3,254.2,31.9,1798.43",  // not a number
      "ANI,B1-1,68.0,58.0,2039.67,342.5,-2.8,1867.03,254.2,31.9",          // too few
      "AMO,B1,10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3,7",                    // too many
      "AMO,B 1,10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      "AMO,\"B,1\",10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      "AMO ,B1,10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      " AMO,B1,10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      "AMOSTRA,B1,10.14,2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      "AMO,B1," + std::string(150, '1') + ",2.51,S,M,4.6,2.1,XXX,164.6,50.3",
      "ANI",
      "AMO,",
      "",
      "CIL,1,Grupo 1",
      "Cilindro ,2,Grupo 2",
      "BPB",
      "XYZ,1,2",
      "SIT,84,Ponto 1",
      "COL,\"Colecao\"",
      "SITE,1",
  };
  const char* const ends[] = {"\n", "\r\n", "\r"};
  std::string file = "COL,x\n";
  for (int n = 0; n < 6000; ++n) {
    const bool isOdd = random() % 6 == 0;
    file += isOdd ? odd[random() % std::size(odd)] : usual[random() % std::size(usual)];
    file += ends[random() % 8 == 0 ? 1 + random() % 2 : 0];
  }
  return file + usual[1];  // the last line without a line end
}

struct Pass {
  RecordCensus census;
  std::vector<std::int64_t> stops;  // offset and line of each record passed to the caller
};

// The first pass's loop over the file, with the given skipping of the
// records between sites; what it stops at is taken field by field.
template <class Skip>
Pass PassOver(const std::string& path, bool checkNumbers, Skip skip) {
  Pass pass;
  FieldReader reader(path);
  for (;;) {
    skip(reader, &pass.census, checkNumbers);
    if (reader.AtEndOfFile()) return pass;
    pass.stops.push_back(reader.Offset());
    pass.stops.push_back(reader.Line());
    const FieldHead type = reader.ReadFieldHead();
    pass.census.Add(type, KindOf(type), reader.FieldLine(), FieldCheck{});
    if (!reader.EndedLine()) reader.SkipRestOfLine();
  }
}

void ExpectSameTally(const LineTally& a, const LineTally& b, const char* what) {
  EXPECT_EQ(a.count, b.count) << what;
  EXPECT_EQ(a.firstLine, b.firstLine) << what;
}

// Guards the wide pass against counting a line, or stopping at a record,
// otherwise than the general skipper does, across chunk ends and CR LF pairs
// cut by them.
TEST(CensusSweep, EveryWidthPassesOverTheRecordsAsTheSkipper) {
  std::mt19937 random(7);
  testing::TempDir dir;
  for (int file = 0; file < 3; ++file) {
    const std::string path = (dir / ("f" + std::to_string(file) + ".dat")).string();
    testing::WriteFile(path, TrickyFile(random));
    for (const bool checkNumbers : {false, true}) {
      const Pass general =
          PassOver(path, checkNumbers, [](FieldReader& r, RecordCensus* c, bool n) {
            SkipOtherRecords(r, "COL", "SIT", std::numeric_limits<std::int64_t>::max(), c, n);
          });
      for (const PlainLineWidth width : Widths()) {
        const Pass wide =
            PassOver(path, checkNumbers, [&](FieldReader& r, RecordCensus* c, bool n) {
              SkipToSiteOrCollection(r, std::numeric_limits<std::int64_t>::max(), c, n, width);
            });
        EXPECT_EQ(wide.stops, general.stops);
        const RecordCensus &a = wide.census, &b = general.census;
        ExpectSameTally(a.collection, b.collection, "COL");
        ExpectSameTally(a.site, b.site, "SIT");
        ExpectSameTally(a.group, b.group, "group");
        ExpectSameTally(a.sample, b.sample, "AMO");
        ExpectSameTally(a.anisotropy, b.anisotropy, "ANI");
        ExpectSameTally(a.unknown, b.unknown, "unknown");
        ExpectSameTally(a.tooFewFields, b.tooFewFields, "too few");
        ExpectSameTally(a.tooManyFields, b.tooManyFields, "too many");
        ExpectSameTally(a.notNumbers, b.notNumbers, "not numbers");
        ASSERT_EQ(a.unknownTypes.size(), b.unknownTypes.size());
        for (std::size_t k = 0; k < a.unknownTypes.size(); ++k) {
          EXPECT_EQ(a.unknownTypes[k].head.size, b.unknownTypes[k].head.size);
          ExpectSameTally(a.unknownTypes[k].records, b.unknownTypes[k].records, "type");
        }
      }
      EXPECT_GT(general.census.sample.count, 2000);
      if (checkNumbers) {
        EXPECT_GT(general.census.notNumbers.count, 0);
      }
    }
  }
}

}  // namespace
}  // namespace tensavg
