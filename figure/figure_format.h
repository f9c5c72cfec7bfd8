// The file formats of a figure; the values cross into the figure module as
// they are, so they are fixed.
#pragma once

namespace tensavg {

enum class FigureFormat : int {
  kSvg = 0,
  kPdf = 1,
  kPng = 2,  // 300 dots per inch
};

}  // namespace tensavg
