#include "screen/site_band.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "screen/screen_layout.h"

namespace tensavg {

namespace {

constexpr int kTitleColumn = 24;
constexpr std::string_view kTitle = "MEDIAS DE ANISOTROPIA - COLECAO ";
constexpr std::string_view kHelpLine =
    "<Up>, <Dn> e <ENTER>, <L>etra ou <N>umero (de-)seleciona   <G>rava media   <F>im";
constexpr int kBandRow = 2;
constexpr int kHelpRow = 30;
constexpr int kFirstNumberColumn = 8;
// Row 1 after the title and all of row 2: the band is written over row 2, so
// a longer name would only spill onto the rows of the sample screen.
constexpr std::size_t kLongestShownName =
    static_cast<std::size_t>(kTextColumns - (kTitleColumn - 1) + kTextColumns) - kTitle.size();

// A named site in its five columns, as the numbers are: right-aligned, only
// as much of the name as fits (cut between characters), so it never runs
// into the next.
std::string SiteCellText(std::string_view name) {
  constexpr std::size_t kCell = kSiteColumnStep - 1;
  std::size_t cut = std::min(name.size(), kCell);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  const std::string_view shown = name.substr(0, cut);
  return std::string(kCell - shown.size(), ' ') + std::string(shown);
}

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
  display.MoveCursor(kBandRow, kFirstNumberColumn + kSiteColumnStep - 1);
  display.PrintText("<", false);
  display.MoveCursor(kBandRow, 1);
  display.PrintText(currentSite == 1 ? "<Home>" : "<<PgDn>", true);

  for (int i = currentSite; i <= last; ++i) {
    display.MoveCursor(kBandRow, (i - currentSite) * kSiteColumnStep + kFirstNumberColumn);
    const SiteIdentity site = source.Identity(i);
    if (site.name.empty()) {
      display.PrintUsing("#####", {site.number}, false);
    } else {
      display.PrintText(SiteCellText(site.name), false);
    }
  }

  // A current site past the last one (not reachable from the keys) lists
  // nothing and puts the marker where the first number would be.
  const int listed = std::max(0, last - currentSite + 1);
  display.MoveCursor(kBandRow, listed * kSiteColumnStep + kFirstNumberColumn);
  display.PrintText(last == siteCount ? " <End>" : "<PgUp>>", true);
}

}  // namespace tensavg
