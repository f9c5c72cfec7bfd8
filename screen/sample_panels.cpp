// The text panels of the sample screen.
//
// Layout, rows and columns from 1: the sample list on rows 3 to 16, columns 1
// to 13; the current-sample panel on rows 17 to 22; the mean panel on rows 24
// to 29. Both panels put the value in columns 6 to 13, the declination under
// "Decl." and the inclination under "Incl.", and mark the intermediate value
// on a bar that runs from the maximum (column 4) to the minimum (column 24).

#include "screen/sample_panels.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/number_format.h"
#include "screen/screen_layout.h"
#include "tensor/sample_parameters.h"

namespace tensavg {

namespace {

constexpr int kListTopRow = 3;
constexpr int kListBlankLastRow = 17;  // the list is blanked one row further
constexpr int kListBlankWidth = 14;
constexpr int kCurrentMarkColumn = 13;

constexpr int kSamplePanelRow = 17;
constexpr int kMeanPanelRow = 24;
constexpr int kPanelWidth = 29;

constexpr std::string_view kSampleHeading = "Amostra atual: Decl.  Incl.";
constexpr std::string_view kMeanHeading = "*Media atual:  Decl.  Incl.";
constexpr std::string_view kAxisLabels[3] = {"MAX: ", "MED: ", "MIN: "};
constexpr std::string_view kSampleValues = "#####.## ###.## ###.##";
constexpr std::string_view kMeanValues = "#####.##  ###.#  ###.# ";
constexpr std::string_view kBar = "MAX-----|-----|-----|-----MIN";
constexpr std::string_view kMedMark = "MED";
constexpr std::string_view kPercentLine = "  \\--------###.## % ------/";

// The values through the format, a value that is not finite leaving its
// field blank.
void PrintValues(Display& display, std::string_view format, std::initializer_list<float> values,
                 bool endLine) {
  display.PrintText(FormatUsing(format, values, NotFinite::Blank), endLine);
}

void PrintAt(Display& display, int row, int column, std::string_view text, bool endLine) {
  display.MoveCursor(row, column);
  display.PrintText(text, endLine);
}

// Column of "MED": L / (L + F) * 20 + 4, rounded half to even. It lies on the
// bar when the principal values decrease. Values out of order can put it past
// the bar, over the net, where a label would only blot out the plot: it is
// written only where it fits on the bar (columns 1 to 29). Empty otherwise,
// and when it cannot be formed.
std::optional<int> MedColumn(float L, float F) {
  const double sum = static_cast<double>(L) + static_cast<double>(F);
  if (sum == 0) return std::nullopt;
  const double p = std::nearbyint(static_cast<double>(L) / sum * 20.0 + 4.0);
  if (!(p >= 1 && p <= kPanelWidth - static_cast<int>(kMedMark.size()) + 1)) return std::nullopt;
  return static_cast<int>(p);
}

// The bar, with "MED" at the column the indices give.
void DrawBar(Display& display, int row, bool indicesDefined, float L, float F, bool endLine) {
  PrintAt(display, row, 1, kBar, false);
  const std::optional<int> column = indicesDefined ? MedColumn(L, F) : std::nullopt;
  if (column) PrintAt(display, row, *column, kMedMark, endLine);
}

// The percentage line; the value is P * 100 held in float, or blank when
// the indices are undefined.
void DrawPercentLine(Display& display, int row, bool indicesDefined, float P) {
  const float percent = indicesDefined ? static_cast<float>(static_cast<double>(P) * 100.0)
                                       : std::numeric_limits<float>::quiet_NaN();
  display.MoveCursor(row, 1);
  PrintValues(display, kPercentLine, {percent}, false);
}

// Heading, the three labels on blank rows, and two blank rows: what a panel
// shows when it has no values.
void DrawEmptyPanel(Display& display, int row, std::string_view heading) {
  const std::string blanks(kPanelWidth - kAxisLabels[0].size(), ' ');
  PrintAt(display, row, 1, heading, false);
  for (int k = 0; k < 3; ++k) {
    PrintAt(display, row + 1 + k, 1, std::string(kAxisLabels[k]) + blanks, false);
  }
  PrintAt(display, row + 4, 1, std::string(kPanelWidth, ' '), false);
  PrintAt(display, row + 5, 1, std::string(kPanelWidth, ' '), false);
}

}  // namespace

ListWindow SampleListWindow(int sampleCount, int currentSample) {
  const int rows = kSampleListRows;
  ListWindow w;
  w.first = std::max(currentSample - rows / 2, 1);
  w.last = std::min(currentSample + rows / 2, sampleCount);
  if (w.last - currentSample < currentSample - w.first) {
    w.first = std::max(w.last - rows + 1, 1);
  } else {
    w.last = std::min(w.first + rows - 1, sampleCount);
  }
  return w;
}

void DrawSampleList(Display& display, const SampleTable& table, const NavigationState& nav) {
  const int current = nav.CurrentSample;
  const ListWindow window = SampleListWindow(table.SampleCount(), current);

  const std::string blanks(kListBlankWidth, ' ');
  for (int row = kListTopRow; row <= kListBlankLastRow; ++row)
    PrintAt(display, row, 1, blanks, false);

  for (int s = window.first; s <= window.last; ++s) {
    const Sample& sample = table.At(s);
    PrintAt(display, s - window.first + kListTopRow, 1, sample.SampleLabel, false);
    if (sample.Selected) display.PrintText("*", false);
  }

  const int markRow = current - window.first + kListTopRow;
  if (markRow >= kListTopRow && markRow < kListTopRow + kSampleListRows) {
    PrintAt(display, markRow, kCurrentMarkColumn, "<", false);
  }
}

void DrawCurrentSamplePanel(Display& display, const SampleTable& table,
                            const NavigationState& nav) {
  if (nav.CurrentSample < 1 || nav.CurrentSample > table.SampleCount()) {
    DrawEmptyPanel(display, kSamplePanelRow, kSampleHeading);
    return;
  }
  const Measurement& m = table.At(nav.CurrentSample).ani;
  const float values[3][3] = {{m.K1, m.D1, m.I1}, {m.K2, m.D2, m.I2}, {m.K3, m.D3, m.I3}};

  PrintAt(display, kSamplePanelRow, 1, kSampleHeading, false);
  for (int k = 0; k < 3; ++k) {
    PrintAt(display, kSamplePanelRow + 1 + k, 1, kAxisLabels[k], false);
    PrintValues(display, kSampleValues, {values[k][0], values[k][1], values[k][2]}, false);
  }

  const SampleParams params = SampleParameters(m);
  DrawBar(display, kSamplePanelRow + 4, params.IndicesDefined, params.L, params.F, false);
  DrawPercentLine(display, kSamplePanelRow + 5, params.IndicesDefined, params.P);
}

void ShowMeanPanel(Display& display, const SiteMean& mean) {
  DrawEmptyPanel(display, kMeanPanelRow, kMeanHeading);
  // A mean whose sums overflowed has Count > 1 but nothing to show.
  if (!mean.Valid() || !mean.Defined) return;

  PrintAt(display, kMeanPanelRow, 1, kMeanHeading, false);
  for (int k = 0; k < 3; ++k) {
    PrintAt(display, kMeanPanelRow + 1 + k, 1, kAxisLabels[k], false);
    PrintValues(display, kMeanValues, {mean.Shown[k], mean.axes[k].D, mean.axes[k].I}, true);
  }
  DrawBar(display, kMeanPanelRow + 4, mean.IndicesDefined, mean.L, mean.F, true);
  DrawPercentLine(display, kMeanPanelRow + 5, mean.IndicesDefined && std::isfinite(mean.P), mean.P);
}

}  // namespace tensavg
