#include "screen/site_band.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace tensavg {

namespace {

constexpr int kTitleColumn = 24;
constexpr std::string_view kTitle = "MEDIAS DE ANISOTROPIA - COLECAO ";
constexpr std::string_view kHelpLine =
    "<Up>, <Dn> e <ENTER>, <L>etra ou <N>umero (de-)seleciona   <G>rava media   <F>im";
constexpr int kBandRow = 2;
constexpr int kHelpRow = 30;
constexpr int kSitesAfterCurrent = 10;
constexpr int kColumnStep = 6;
constexpr int kFirstNumberColumn = 8;
// Row 1 after the title and all of row 2: the band is written over row 2, so
// a longer name would only spill onto the rows of the sample screen.
constexpr std::size_t kLongestShownName =
    static_cast<std::size_t>(kTextColumns - (kTitleColumn - 1) + kTextColumns) - kTitle.size();

}  // namespace

void DrawSiteList(Display& display, const SiteSource& source, int currentSite) {
  const int siteCount = source.SiteCount();

  display.ClearScreen();
  display.PrintTab(kTitleColumn);
  display.PrintText(kTitle, false);
  display.PrintText(std::string_view(source.CollectionName()).substr(0, kLongestShownName), true);

  // Row 30 is filled exactly; ending the line there would scroll the screen.
  display.MoveCursor(kHelpRow, 1);
  display.PrintText(kHelpLine, false);

  // Written so that a current site near the int range cannot overflow.
  const int last =
      currentSite > siteCount - kSitesAfterCurrent ? siteCount : currentSite + kSitesAfterCurrent;

  display.MoveCursor(kBandRow, 1);
  display.PrintText(std::string(kTextColumns, ' '), false);
  display.MoveCursor(kBandRow, kFirstNumberColumn + kColumnStep - 1);
  display.PrintText("<", false);
  display.MoveCursor(kBandRow, 1);
  display.PrintText(currentSite == 1 ? "<Home>" : "<<PgDn>", true);

  for (int i = currentSite; i <= last; ++i) {
    display.MoveCursor(kBandRow, (i - currentSite) * kColumnStep + kFirstNumberColumn);
    display.PrintUsing("#####", {source.Identity(i).number}, false);
  }

  // A current site past the last one (not reachable from the keys) lists
  // nothing and puts the marker where the first number would be.
  const int listed = std::max(0, last - currentSite + 1);
  display.MoveCursor(kBandRow, listed * kColumnStep + kFirstNumberColumn);
  display.PrintText(last == siteCount ? " <End>" : "<PgUp>>", true);
}

}  // namespace tensavg
