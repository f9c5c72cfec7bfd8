// The entry points of the figure module (tensavg-figure.so), the shared
// library that holds everything drawn with cairo. It is opened by
// figure_loader.h only when a figure or the live panel is made, so a run that
// draws neither never loads cairo, fontconfig or FreeType.
//
// The data crosses as C++ structs: the module and the program are built
// together by one compiler. The version in each name changes whenever
// figure_data.h does, so a stale module is refused at load time instead of
// misreading the structs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "figure/figure_data.h"
#include "figure/figure_format.h"

#define TENSAVG_FIGURE_DRAW_SYMBOL "tensavg_draw_figure_v2"
#define TENSAVG_PANEL_DRAW_SYMBOL "tensavg_draw_panel_v1"

extern "C" {

// Writes the figure to `path` in `format` (a tensavg::FigureFormat). Returns
// 0 on success; otherwise 1 with a message naming the file and the problem in
// `error` (NUL-terminated, cut to errorSize bytes). Safe to call from many
// threads at once.
int tensavg_draw_figure_v2(const tensavg::FigureData* data, const char* path, int format,
                           char* error, std::size_t errorSize);

// Draws the live view's panel into `rgb` (kPanelBytes bytes). Returns 0 on
// success, otherwise 1 with the reason in `error`.
int tensavg_draw_panel_v1(const tensavg::FigureData* data, const tensavg::PanelStatistics* stats,
                          std::uint8_t* rgb, char* error, std::size_t errorSize);
}

using TensavgDrawFigure = decltype(&tensavg_draw_figure_v2);
using TensavgDrawPanel = decltype(&tensavg_draw_panel_v1);
