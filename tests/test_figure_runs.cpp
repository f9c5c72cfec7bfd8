// The program's figure runs: --figures in every format with its file names,
// --figure following the selection in force, the wide view's screen left as
// it is, and the errors a user can cause.
#include <cairo.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace tensavg {
namespace {

namespace fs = std::filesystem;
using testing::RunTensavg;
using testing::TempDir;

const std::string kCollection = std::string(TENSAVG_EXAMPLES) + "/collection.dat";
// The example collection's sites, in file order.
const char* const kSiteFiles[] = {"site-001-101", "site-002-102", "site-003-107", "site-004-115"};

std::string Output(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

// The words of a PDF, or "" when it does not open.
std::string PdfText(const fs::path& pdf) {
  int status = -1;
  const std::string text = Output("pdftotext '" + pdf.string() + "' - 2>/dev/null", status);
  return status == 0 ? text : std::string();
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

Picture ReadPng(const fs::path& file) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < p.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < p.width; ++x) p.pixels.push_back(row[x] & 0xFFFFFF);
    }
  }
  cairo_surface_destroy(s);
  return p;
}

TEST(FigureRuns, EveryFormatNamesEverySite) {
  const TempDir scratch;
  for (const char* format : {"svg", "pdf", "png"}) {
    SCOPED_TRACE(format);
    const fs::path folder = scratch / (std::string("made/") + format);
    for (int run = 0; run < 2; ++run) {  // the second replaces the first's files
      const auto r = RunTensavg(
          {"--figures", folder.string(), "--figure-format", format, kCollection}, scratch.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.find("tensavg"), std::string::npos) << r.err;
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), std::size(kSiteFiles));
    for (std::size_t k = 0; k < names.size(); ++k) {
      const fs::path file = folder / names[k];
      EXPECT_EQ(names[k], kSiteFiles[k] + std::string(".") + format);
      if (std::string(format) == "svg") {
        tinyxml2::XMLDocument svg;
        ASSERT_EQ(svg.LoadFile(file.c_str()), tinyxml2::XML_SUCCESS) << file;
        EXPECT_STREQ(svg.RootElement()->Name(), "svg");
      } else if (std::string(format) == "pdf") {
        int status = -1;
        EXPECT_NE(Output("pdfinfo '" + file.string() + "'", status).find("Pages:"),
                  std::string::npos);
        EXPECT_EQ(status, 0);
        EXPECT_NE(PdfText(file).find(std::string("site ") + &kSiteFiles[k][9]), std::string::npos);
      } else {
        const Picture p = ReadPng(file);
        EXPECT_GT(p.width, 1900);  // 17 cm at 300 dots per inch
        EXPECT_GT(p.height, 300);
      }
    }
  }
}

// The figure's samples are those the selection file and the keys leave
// selected, and its site the one on screen at the end of the keys.
TEST(FigureRuns, FollowTheSelectionInForce) {
  const TempDir scratch;
  const std::string selection = (scratch / "choices.csv").string();
  struct Case {
    std::vector<std::string> args;
    std::string caption;
  };
  // Site 101 has 9 samples, 102 has 12. Enter deselects the current sample.
  const Case cases[] = {
      {{"--figure", "f.pdf"}, "n = 9 of 9 samples"},
      {{"--figure", "f.pdf", "--keys", "Down Enter"}, "n = 8 of 9 samples"},
      {{"--figure", "f.pdf", "--keys", "Right"}, "site 102"},
      {{"--figure", "f.pdf", "--site", "2"}, "n = 12 of 12 samples"},
      // Deselections kept in the selection file, on the site on screen and another.
      {{"--selection", selection, "--keys", "Enter Down Enter Right Down Enter", "--png", "s.png"},
       ""},
      {{"--figure", "f.pdf", "--selection", selection}, "n = 7 of 9 samples"},
      {{"--figure", "f.pdf", "--selection", selection, "--site", "2"}, "n = 11 of 12 samples"},
      {{"--figures", "all", "--figure-format", "pdf", "--selection", selection}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(kCollection);
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
    fs::remove(scratch / "f.pdf");
    const auto r = RunTensavg(args, scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.caption.empty()) continue;
    EXPECT_NE(PdfText(scratch / "f.pdf").find(c.caption), std::string::npos)
        << PdfText(scratch / "f.pdf");
  }
  EXPECT_NE(PdfText(scratch / "all/site-001-101.pdf").find("n = 7 of 9"), std::string::npos);
  EXPECT_NE(PdfText(scratch / "all/site-002-102.pdf").find("n = 11 of 12"), std::string::npos);
  EXPECT_NE(PdfText(scratch / "all/site-003-107.pdf").find("n = 7 of 7"), std::string::npos);
}

// A site without samples, one of one sample and one with a sample whose
// tensor cannot be formed each get their figure, the caption saying so.
TEST(FigureRuns, EdgeSites) {
  const TempDir scratch;
  const std::string generated = (scratch / "edge.dat").string();
  ASSERT_EQ(std::system((std::string(TENSAVG_GENERATOR) + " --sites 3 --samples 1 --seed 2 " +
                         "--empty-site 2 --out '" + generated + "'")
                            .c_str()),
            0);
  // The example with the first sample's principal values all zero.
  std::string example = testing::ReadFile(kCollection);
  const std::string first = "ANI,101-A1,32.4,8.5,1104.61,124.7,15.5,1083.31,274.5,72.3,1005.78";
  ASSERT_NE(example.find(first), std::string::npos);
  example.replace(example.find(first), first.size(),
                  "ANI,101-A1,32.4,8.5,0,124.7,15.5,0,274.5,72.3,0");
  testing::WriteFile(scratch / "undefined.dat", example);
  struct Case {
    std::string data;
    int site;
    std::string caption;
  };
  const Case cases[] = {
      {generated, 1, "n = 1 of 1 samples"},
      {generated, 2, "n = 0 of 0 samples"},
      {(scratch / "undefined.dat").string(), 1, "n = 8 of 9 samples (1 undefined)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    const auto r = RunTensavg(
        {"--figure", "f.pdf", "--site", std::to_string(c.site), "--curves", "--grid", c.data},
        scratch.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(PdfText(scratch / "f.pdf").find(c.caption), std::string::npos)
        << PdfText(scratch / "f.pdf");
  }
}

TEST(FigureRuns, ProblemsAreNamedAndNothingIsWritten) {
  const TempDir scratch;
  testing::WriteFile(scratch / "plain", "x");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--figures", "plain"}, 1, "plain: it is not a folder"},
      {{"--figures", "plain/below"}, 1, "plain/below: it is not a folder"},
      {{"--figure", "f.svg", "--site", "9"}, 1, "--site 9: " + kCollection + " has 4 sites"},
      {{"--figure", "f.svg", "--site", "0"}, 2, "--site must be a whole number from 1 up"},
      {{"--figure", "f.txt"}, 2, "name a .svg, .pdf or .png file"},
      {{"--figure", "f.svg", "--figure-format", "pdf"}, 2, "name different formats"},
      {{"--figure", "plain/f.svg"}, 1, "plain/f.svg"},
      {{"--figure", "f.svg", "--report"}, 2, "take no --report"},
      {{"--site", "2"}, 2, "--site applies only to --figure"},
      {{"--grid", "--keys", "Esc"}, 2, "apply only to --figure and --figures"},
      {{"--figure", "f.svg", "--ellipses", "bootstrap", "--bootstrap", "0"},
       2,
       "--bootstrap 0 turns off"},
      {{"--figure", "f.svg", "--ellipses", "round"},
       2,
       "--ellipses must be hext, bootstrap or none"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back(kCollection);
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto r = RunTensavg(args, scratch.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(scratch / "f.svg"));
  }
  EXPECT_EQ(testing::ReadFile(scratch / "plain"), "x");
  // A data file whose name looks like a figure's is never written over.
  fs::copy_file(kCollection, scratch / "data.svg");
  const auto r = RunTensavg({"--figure", "data.svg", "data.svg"}, scratch.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("data.svg is the data file"), std::string::npos) << r.err;
  EXPECT_EQ(testing::ReadFile(scratch / "data.svg"), testing::ReadFile(kCollection));
}

// The wide picture's left 640 x 480 is the plain screen of the same keys, to
// the pixel, and its panel follows the selection.
TEST(FigureRuns, WideViewKeepsTheScreen) {
  const TempDir scratch;
  for (const std::string keys : {"", "Down Enter", "Right Down Space End"}) {
    SCOPED_TRACE(keys);
    for (const bool wide : {false, true}) {
      std::vector<std::string> args = {"--keys", keys, "--png", wide ? "wide.png" : "plain.png",
                                       kCollection};
      if (wide) args.insert(args.begin(), "--wide");
      const auto r = RunTensavg(args, scratch.path());
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const Picture plain = ReadPng(scratch / "plain.png");
    const Picture wide = ReadPng(scratch / "wide.png");
    ASSERT_EQ(plain.width, 640);
    ASSERT_EQ(wide.width, 1280);
    ASSERT_EQ(wide.height, 480);
    int differing = 0, panelInk = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x)
        differing += wide.pixels[y * 1280 + x] != plain.pixels[y * 640 + x];
      for (int x = 640; x < 1280; ++x) panelInk += wide.pixels[y * 1280 + x] != wide.pixels[640];
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(panelInk, 1000);  // the panel has its text, net and diagram
  }
}

}  // namespace
}  // namespace tensavg
