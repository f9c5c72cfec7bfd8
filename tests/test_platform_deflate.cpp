// The run-length zlib stream of the screen PNG: whatever the bytes, zlib
// inflates it back to them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/run_deflate.h"

namespace tensavg {
namespace {

std::vector<std::uint8_t> Inflated(const std::vector<std::uint8_t>& stream, std::size_t size) {
  std::vector<std::uint8_t> back(size + 1);
  uLongf length = back.size();
  if (uncompress(back.data(), &length, stream.data(), stream.size()) != Z_OK) return {0xEE};
  back.resize(length);
  return back;
}

std::vector<std::uint8_t> Runs(std::initializer_list<std::pair<std::uint8_t, std::size_t>> runs) {
  std::vector<std::uint8_t> data;
  for (auto [value, count] : runs) data.insert(data.end(), count, value);
  return data;
}

TEST(RunDeflate, InflatesBackToTheData) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> noise(70000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(rng());
  // Counts doubling from symbol to symbol: a plain Huffman tree would be
  // deeper than the 15 bits deflate allows.
  std::vector<std::uint8_t> skewed;
  for (int k = 0; k < 20; ++k) {
    for (std::size_t n = 0; n < (std::size_t{1} << k); ++n) {
      skewed.push_back(static_cast<std::uint8_t>(k));
      skewed.push_back(static_cast<std::uint8_t>(100 + k));  // no runs: literals only
    }
  }
  std::vector<std::uint8_t> screenLike;
  for (int row = 0; row < 480; ++row) {
    screenLike.push_back(0);
    for (int x = 0; x < 320; ++x) {
      screenLike.push_back(x == row % 320 ? 0xF0 : (row % 50 == 0 ? 0x55 : 0x00));
    }
  }
  const struct {
    const char* what;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"one byte", {7}},
      {"two different", {0, 255}},
      {"run just short of a match", Runs({{9, 3}})},
      {"run as a shortest match", Runs({{9, 4}})},
      {"runs around the longest match", Runs({{1, 258}, {2, 259}, {3, 260}, {4, 261}, {5, 262}})},
      {"runs around two longest matches", Runs({{1, 516}, {2, 517}, {3, 518}, {4, 519}})},
      {"one long run", Runs({{0, 200000}})},
      {"noise", noise},
      {"skewed counts", skewed},
      {"screen-like rows", screenLike},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> stream;
    AppendRunDeflate(c.data.data(), c.data.size(), stream);
    EXPECT_EQ(Inflated(stream, c.data.size()), c.data) << c.what;
  }
  // Every run length up to past three longest matches, after a different byte.
  for (std::size_t length = 1; length <= 800; ++length) {
    const std::vector<std::uint8_t> data = Runs({{3, 1}, {200, length}, {3, 1}});
    std::vector<std::uint8_t> stream;
    AppendRunDeflate(data.data(), data.size(), stream);
    ASSERT_EQ(Inflated(stream, data.size()), data) << length;
  }
  // Appends after what the vector holds; runs cost little.
  std::vector<std::uint8_t> stream = {1, 2, 3};
  const std::vector<std::uint8_t> zeros(100000, 0);
  AppendRunDeflate(zeros.data(), zeros.size(), stream);
  EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.begin() + 3),
            (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_LT(stream.size(), 1000u);
  EXPECT_EQ(Inflated({stream.begin() + 3, stream.end()}, zeros.size()), zeros);
}

// Data handed over in pieces makes the stream of the whole: runs go on across
// pieces, empty pieces change nothing.
TEST(RunDeflate, PiecesMakeTheStreamOfTheWhole) {
  const std::vector<std::uint8_t> data =
      Runs({{0, 700}, {5, 1}, {0, 2}, {9, 300}, {9, 1}, {4, 3}, {0, 1000}});
  std::vector<std::uint8_t> whole;
  AppendRunDeflate(data.data(), data.size(), whole);
  for (const std::size_t piece : {1, 2, 3, 255, 321, 699, 700, 701}) {
    RunDeflate deflate(data.size());
    for (std::size_t at = 0; at < data.size(); at += piece) {
      deflate.Add(data.data() + at, std::min(piece, data.size() - at));
      deflate.Add(data.data(), 0);
    }
    std::vector<std::uint8_t> stream(RunDeflate::MostStreamBytes(data.size()));
    stream.resize(static_cast<std::size_t>(deflate.Finish(stream.data()) - stream.data()));
    EXPECT_EQ(stream, whole) << piece;
    EXPECT_EQ(Inflated(stream, data.size()), data) << piece;
  }
}

}  // namespace
}  // namespace tensavg
