// Reading a large file in pieces on several threads against reading a small
// one whole: a file made of N copies of a small one must read as N copies of
// its reading, line numbers counted on, repeats numbered over the whole file
// and a warning the file gives once given once. The copies make the file
// large enough to be cut (over 1 MB), with cuts falling in every part of a
// record.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>

#include "formats/format_source.h"
#include "formats/piece_read.h"
#include "formats/readers.h"
#include "formats/sites.h"
#include "test_formats_support.h"
#include "test_support.h"

namespace tensavg {
namespace {

constexpr std::size_t kLargeBytes = 3u << 20;

int LineCount(std::string_view bytes) {
  return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
}

// `head` once, then `body` repeated to kLargeBytes; `small` is head + body.
struct Copies {
  std::string small, large;
  int copies = 0, bodyLines = 0;
};
Copies MakeCopies(const std::string& head, const std::string& body) {
  Copies c;
  c.small = head + body;
  c.large = head;
  while (c.large.size() < kLargeBytes) {
    c.large += body;
    ++c.copies;
  }
  c.bodyLines = LineCount(body);
  return c;
}

// `once`: texts of the warnings the file gives only once.
void ExpectCopies(InputFormat format, const Copies& c, const std::vector<std::string>& once) {
  SCOPED_TRACE(FormatName(format));
  const SpecimenSet one = ReadSpecimens(c.small, "f", format, nullptr);
  const SpecimenSet all = ReadSpecimens(c.large, "f", format, nullptr);
  ASSERT_FALSE(one.specimens.empty());
  ASSERT_EQ(all.specimens.size(), one.specimens.size() * c.copies);
  ASSERT_EQ(all.problems.size(), one.problems.size() * c.copies);

  std::map<std::string, int> seen;
  for (int i = 0; i < c.copies; ++i) {
    const int shift = i * c.bodyLines;
    for (std::size_t j = 0; j < one.specimens.size(); ++j) {
      const Specimen& want = one.specimens[j];
      const Specimen& got = all.specimens[i * one.specimens.size() + j];
      // A specimen named by its line number is named by its new line.
      const bool byLine = want.name == std::to_string(want.line);
      ASSERT_EQ(got.name, byLine ? std::to_string(want.line + shift) : want.name);
      ASSERT_EQ(got.line, want.line + shift);
      ASSERT_EQ(got.repeat, ++seen[got.name]) << got.name;
      ASSERT_EQ(got.kmean, want.kmean);
      ASSERT_EQ(got.good, want.good);
      for (int s = 0; s < kCoordSystems; ++s) {
        ASSERT_EQ(got.tensors[s].has_value(), want.tensors[s].has_value());
        if (want.tensors[s]) {
          ASSERT_EQ(got.tensors[s]->xy, want.tensors[s]->xy);
        }
      }
    }
    for (std::size_t j = 0; j < one.problems.size(); ++j) {
      const Problem& want = one.problems[j];
      const Problem& got = all.problems[i * one.problems.size() + j];
      ASSERT_EQ(got.line, want.line + shift);
      ASSERT_EQ(got.text, want.text);
    }
  }
  for (const std::string& text : once) {
    int count = 0;
    for (const Problem& w : all.warnings) count += w.text.find(text) != std::string::npos;
    EXPECT_EQ(count, 1) << text;
  }
}

// Files of each format with what its readers must get right in pieces: the
// small file is head + body, the large one the body repeated.
struct PieceCase {
  InputFormat format;
  std::string head, body;
  std::vector<std::string> once;  // texts of the warnings the file gives only once
};

std::vector<PieceCase> PieceCases() {
  using test::FileBytes;
  using test::Fixture;
  std::vector<PieceCase> cases;
  // s: named and unnamed lines, CR LF endings, bad lines, an absolute
  // tensor, whose warning the file gives once, and one whose values are
  // beyond a float.
  cases.push_back({InputFormat::S,
                   "",
                   FileBytes(Fixture("synthetic.s")) + "0.34 0.33 0.33 0 0 0\r\n"
                                                       "bad 0.3 x 0.3 0 0 0\n"
                                                       "\n"
                                                       "3.4 3.3 3.2 0 0 0\r\n"
                                                       "huge 3.4e39 3.3e39 3.2e39 0 0 0\n"
                                                       "0.3 0.3\n",
                   {"neither 1 nor 3"}});

  // K15: a specimen with a bad header, one cut short, a numeric name after
  // a complete specimen, and readings beyond a float.
  cases.push_back({InputFormat::K15,
                   "",
                   FileBytes(Fixture("synthetic.k15")) +
                       "QC1 10 20 30\n"
                       "1 1 1 1 1\n1 1 1 1 1\n1 1 1 1 1\n"
                       "QC2\n"
                       "1 1 1 1 1\n"
                       "QC3 0 0\n"
                       "1 1 1.1 1 1\n1 1 1 1 1\n1 1 1 1 1\n"
                       "QC4\n"
                       "1e39 1e39 1.1e39 1e39 1e39\n1e39 1e39 1e39 1e39 1e39\n"
                       "1e39 1e39 1e39 1e39 1e39\n",
                   {}});

  // ASC: the fixture's blocks, one cut short and one without a name.
  std::string asc = FileBytes(Fixture("synthetic.asc"));
  const std::size_t geograph = asc.find("Geograph");
  const std::string firstBlock = asc.substr(0, asc.find('\n', geograph) + 1);
  asc += firstBlock.substr(0, firstBlock.find("Specimen  D")) + "\n";
  asc += "          ANISOTROPY OF SUSCEPTIBILITY    Program SAFYR ver.2.6\n" +
         firstBlock.substr(firstBlock.find('\n') + 1);
  cases.push_back({InputFormat::Asc, "", asc, {}});

  // MagIC: frames of one specimen on several rows, bad and skipped rows.
  cases.push_back(
      {InputFormat::Magic,
       "tab\tspecimens\n"
       "specimen\tsample\tsite\taniso_s\taniso_s_mean\taniso_tilt_correction\tresult_quality\n",
       "A1\tA\tS1\t0.34:0.33:0.33:0.01:0:0\t1e-3\t-1\tg\n"
       "B1\tB\tS1\t0.34:0.33:0.33:0.02:0:0\t1e-3\t0\tb\n"
       "A1\tA\tS1\t0.34:0.33:0.33:0.03:0:0\t1e-3\t0\tg\n"
       "C1\tC\tS2\t0.34:0.33:x:0.04:0:0\t1e-3\t0\tg\n"
       "D1\tD\tS2\t\t\t0\tg\n"
       "E1\tE\tS2\t1.02:0.99:0.99:0.05:0:0\tnone\t100\tg\r\n",
       {}});
  // MagIC after a byte order mark, every line ended by CR LF: the table's
  // rows begin after its header however the header is ended.
  cases.push_back({InputFormat::Magic,
                   "\xEF\xBB\xBFtab\tspecimens\r\n"
                   "specimen\taniso_s\taniso_tilt_correction\r\n",
                   "F1\t0.34:0.33:0.33:0.01:0:0\t-1\r\n"
                   "F1\t0.34:0.33:0.33:0.03:0:0\t0\r\n"
                   "G1\t0.34:0.33:0.33:0.02:0:0\t0\r\n",
                   {}});
  return cases;
}

TEST(FormatPieces, LargeFilesReadAsCopiesOfSmallOnes) {
  for (const PieceCase& c : PieceCases()) {
    ASSERT_FALSE(c.body.empty());
    ExpectCopies(c.format, MakeCopies(c.head, c.body), c.once);
  }
}

void ExpectSameSites(const FormatSource& got, const FormatSource& want) {
  ASSERT_EQ(got.SiteCount(), want.SiteCount());
  for (int k = 1; k <= want.SiteCount(); ++k) {
    ASSERT_EQ(got.Identity(k).name, want.Identity(k).name);
    const SampleTable a = got.LoadSite(k), b = want.LoadSite(k);
    ASSERT_EQ(a.SampleCount(), b.SampleCount()) << want.Identity(k).name;
    for (int n = 1; n <= b.SampleCount(); ++n) {
      const Sample &x = a.At(n), &y = b.At(n);
      ASSERT_EQ(x.SampleLabel, y.SampleLabel);
      ASSERT_EQ(x.Name, y.Name);
      ASSERT_EQ(x.Selected, y.Selected);
      ASSERT_EQ(std::memcmp(&x.ani, &y.ani, sizeof x.ani), 0) << y.SampleLabel;
      ASSERT_EQ(x.Orient1, y.Orient1);
      ASSERT_EQ(x.tensor.has_value(), y.tensor.has_value());
      if (y.tensor) {
        ASSERT_EQ(x.tensor->xz, y.tensor->xz);
      }
    }
  }
  ASSERT_EQ(got.Messages().size(), want.Messages().size());
  for (std::size_t i = 0; i < want.Messages().size(); ++i) {
    EXPECT_EQ(ProblemText(got.Messages()[i]), ProblemText(want.Messages()[i]));
  }
}

// A large file read straight into sites, each piece turned into samples as
// it is read, gives what its specimens read whole give: the same sites,
// samples (repeats marked afterwards), and messages with the file's lines,
// with and without a site pattern, in two systems.
TEST(FormatPieces, SourcesReadFromFilesInPiecesAsFromTheirSpecimens) {
  testing::TempDir dir;
  std::string error;
  const SitePattern pattern = *CompileSitePattern("^([A-Z]+)", error);
  for (const PieceCase& c : PieceCases()) {
    SCOPED_TRACE(FormatName(c.format));
    const std::string path = (dir / (std::string(FormatName(c.format)) + ".txt")).string();
    testing::WriteFile(path, MakeCopies(c.head, c.body).large);
    const SpecimenSet whole = ReadSpecimenFile(path, c.format);
    for (const CoordSystem system : {CoordSystem::Geographic, CoordSystem::Specimen}) {
      for (const SitePattern* p : {static_cast<const SitePattern*>(nullptr), &pattern}) {
        Problem refusal;
        const std::unique_ptr<FormatSource> read =
            FormatSource::Read(path, c.format, {}, system, p, nullptr, refusal);
        ASSERT_TRUE(read);
        ExpectSameSites(*read, FormatSource(path, whole, system, p));
        if (c.format == InputFormat::S && system == CoordSystem::Specimen) {
          // Every specimen kept: the sites are those GroupSites makes.
          std::vector<Problem> misses;
          const std::vector<SpecimenSite> sites =
              GroupSites(whole, FileSiteName(path), p, path, misses);
          ASSERT_EQ(read->SiteCount(), static_cast<int>(sites.size()));
          for (std::size_t k = 0; k < sites.size(); ++k) {
            ASSERT_EQ(read->Identity(static_cast<int>(k) + 1).name, sites[k].name);
          }
        }
      }
    }
  }
}

TEST(FormatPieces, CutsFallBeforeRecordStartsOnly) {
  const std::string bytes = "a\nb\r\nc\rX1\nd\nX2\r\nX3";
  const auto isX = [](std::string_view line) { return line.starts_with("X"); };
  // Every cut is a line start whose line begins a record, increasing.
  EXPECT_EQ(PieceCuts(bytes, 1, isX), (std::vector<std::size_t>{7, 12, 16}));
  EXPECT_EQ(PieceCuts(bytes, 9, isX), (std::vector<std::size_t>{12}));
  // A CR LF pair is never split, and there is no cut where no record starts.
  EXPECT_EQ(PieceCuts("a\r\nb\r\n", 2, [](std::string_view) { return true; }),
            (std::vector<std::size_t>{3}));
  EXPECT_TRUE(PieceCuts("aaaa\nbbbb\n", 2, isX).empty());
}

}  // namespace
}  // namespace tensavg
