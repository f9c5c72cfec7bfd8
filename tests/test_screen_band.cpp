// Rows 1, 2 and 30 of the screen: title, band of site numbers, help line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "screen/site_band.h"
#include "test_host.h"

namespace tensavg {
namespace {

// Sites 1..count numbered 101, 102, ... unless numbers are given.
class BandSource : public SiteSource {
 public:
  explicit BandSource(int siteCount, std::string name = "TESTE") : name_(std::move(name)) {
    for (int k = 1; k <= siteCount; ++k) numbers_.push_back(static_cast<float>(100 + k));
  }
  explicit BandSource(std::vector<float> numbers) : name_("TESTE"), numbers_(std::move(numbers)) {}
  // Named sites, as the field's formats give them.
  explicit BandSource(std::vector<std::string> names)
      : name_("TESTE"), numbers_(names.size(), 0), names_(std::move(names)) {}

  const std::string& FileName() const override { return name_; }
  const std::string& CollectionName() const override { return name_; }
  int SiteCount() const override { return static_cast<int>(numbers_.size()); }
  SiteIdentity Identity(int k) const override {
    SiteIdentity id;
    id.position = k;
    if (k >= 1 && k <= SiteCount()) id.number = numbers_[static_cast<std::size_t>(k - 1)];
    if (k >= 1 && k <= static_cast<int>(names_.size()))
      id.name = names_[static_cast<std::size_t>(k - 1)];
    return id;
  }
  SampleTable LoadSite(int) const override { return {}; }
  void ForEachSite(const Summarise&, const Take&) const override {}

 private:
  std::string name_;
  std::vector<float> numbers_;
  std::vector<std::string> names_;
};

// `text` from column `column`, blanks elsewhere, as 80 characters.
std::string RowWith(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(kTextColumns, ' ');
  for (const auto& [column, text] : parts) row.replace(column - 1, text.size(), text);
  return row;
}

// Row 2 with `count` consecutive site numbers from `first`: the k-th in
// columns 8 + 6k to 12 + 6k, "<" in column 13, the right marker after them.
std::string Band(const std::string& left, int first, int count, const std::string& right) {
  std::string row(kTextColumns, ' ');
  row.replace(0, left.size(), left);
  row[12] = '<';
  for (int k = 0; k < count; ++k) {
    const std::string number = std::to_string(first + k);
    row.replace(static_cast<std::size_t>(12 + 6 * k) - number.size(), number.size(), number);
  }
  row.replace(static_cast<std::size_t>(7 + 6 * count), right.size(), right);
  return row;
}

TEST(DrawSiteList, TitleAndHelpLine) {
  testing::TestHost host;
  Display display(host);
  DrawSiteList(display, BandSource(3, "Serra do Mar"), 1);
  const Frame& frame = display.CurrentFrame();
  EXPECT_EQ(frame.TextRow(1), RowWith({{24, "MEDIAS DE ANISOTROPIA - COLECAO Serra do Mar"}}));
  EXPECT_EQ(frame.TextRow(30),
            "<Up>, <Dn> e <ENTER>, <L>etra ou <N>umero (de-)seleciona   <G>rava media   <F>im");
  for (int row = 3; row < 30; ++row) EXPECT_EQ(frame.TextRow(row), std::string(80, ' ')) << row;
}

TEST(DrawSiteList, BandLayouts) {
  const struct {
    int siteCount;
    int current;
    std::string row;
  } cases[] = {
      {25, 1, Band("<Home>", 101, 11, "<PgUp>>")},
      {25, 15, Band("<<PgDn>", 115, 11, " <End>")},
      {25, 20, Band("<<PgDn>", 120, 6, " <End>")},
      {1, 1, RowWith({{1, "<Home>   101<"}, {14, " <End>"}})},
      // The right marker lands on the "<" of the missing current site.
      {0, 1, RowWith({{1, "<Home>"}, {8, " <End>"}})},
      // After End on a file without sites: entry 0 is written as 0.
      {0, 0, RowWith({{1, "<<PgDn>    0<"}, {14, " <End>"}})},
  };
  for (const auto& c : cases) {
    testing::TestHost host;
    Display display(host);
    DrawSiteList(display, BandSource(c.siteCount), c.current);
    EXPECT_EQ(display.CurrentFrame().TextRow(2), c.row)
        << c.siteCount << " sites, current " << c.current;
  }
}

TEST(DrawSiteList, SiteNumbersAreRoundedIntoFiveColumns) {
  testing::TestHost host;
  Display display(host);
  DrawSiteList(display, BandSource({7, 12.6f, -45}), 1);
  EXPECT_EQ(display.CurrentFrame().TextRow(2), RowWith({{1, "<Home>     7<   13   -45  <End>"}}));
}

// A name takes the number's five columns, right-aligned, cut to fit and
// never inside a UTF-8 character.
TEST(DrawSiteList, SiteNamesStayInTheirCells) {
  testing::TestHost host;
  Display display(host);
  const std::vector<std::string> names{"QA12", "Serra do Mar", "B", "abcd\xC3\xA7"};
  DrawSiteList(display, BandSource(names), 1);
  EXPECT_EQ(display.CurrentFrame().TextRow(2),
            RowWith({{1, "<Home>  QA12<Serra     B  abcd  <End>"}}));
}

// Row 2 is cleared after the title, so a long name shows only on row 1, and
// a very long one must not run over the rest of the screen.
TEST(DrawSiteList, LongCollectionName) {
  testing::TestHost host;
  Display display(host);
  DrawSiteList(display, BandSource(2, std::string(100000, 'N')), 2);
  const Frame& frame = display.CurrentFrame();
  EXPECT_EQ(frame.TextRow(1).substr(55), std::string(25, 'N'));
  EXPECT_EQ(frame.TextRow(2), RowWith({{1, "<<PgDn>  102< <End>"}}));
  EXPECT_EQ(frame.TextRow(3), std::string(80, ' '));
}

}  // namespace
}  // namespace tensavg
