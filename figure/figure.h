// Making a site's figure, the one door the program goes through: a
// FigureData of plain values in, a file out, a sentence back when it fails.
// The drawing lives in the figure module (figure_module.h), which is opened by
// the first figure made, so a run that makes none never loads cairo.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figure/figure_data.h"
#include "figure/figure_format.h"

namespace tensavg {

class FigureModule;

// "svg", "pdf" or "png", as the command line names a format; none otherwise.
std::optional<FigureFormat> ParseFigureFormat(std::string_view name);
// The format of a file by its extension (.svg, .pdf, .png in any case).
std::optional<FigureFormat> FigureFormatOf(const std::filesystem::path& file);
// ".svg", ".pdf" or ".png".
std::string_view FigureExtension(FigureFormat format);

// The file of one site's figure among a collection's:
// site-<position, 3 digits at least>-<name>.<extension>, with every byte of
// the name other than an ASCII letter, a digit, '.', '_' and '-' made '_'
// (so the name is safe on every file system and never a path).
std::string FigureFileName(int position, std::string_view siteName, FigureFormat format);

// The Hext confidence ellipses of the three mean axes from the half-angles
// e12, e13, e23 (degrees): K1's is e12 towards K2 and e13 towards K3, K2's
// e12 towards K1 and e23 towards K3, K3's e13 towards K1 and e23 towards K2.
// A half-angle that is not finite leaves its axis's ellipse out.
std::array<std::optional<FigureEllipse>, 3> HextEllipses(const FigureAxes& axes, double e12,
                                                         double e13, double e23);

// Makes figures; holds the figure module, opened by the first figure or
// panel asked for and kept until the maker goes.
class FigureMaker {
 public:
  // The module is looked for in the program's folders (FigureModuleFolders).
  FigureMaker();
  explicit FigureMaker(std::vector<std::filesystem::path> moduleFolders);
  FigureMaker(const FigureMaker&) = delete;
  FigureMaker& operator=(const FigureMaker&) = delete;
  ~FigureMaker();

  // Writes the figure of `data` to `file` in `format`, replacing the file.
  // Returns an empty string when it is written; otherwise one sentence
  // naming the file (or the missing module) and the problem. Safe to call
  // from many threads at once.
  std::string Write(const FigureData& data, const std::filesystem::path& file, FigureFormat format);

  // Fills `rgb` (kPanelBytes bytes, rows from the top) with the live view's
  // panel. Empty on success, else the problem.
  std::string DrawPanel(const FigureData& data, const PanelStatistics& stats,
                        std::vector<std::uint8_t>& rgb);

 private:
  const FigureModule* Module(std::string& error);

  std::vector<std::filesystem::path> folders_;
  std::once_flag loaded_;
  std::unique_ptr<FigureModule> module_;
  std::string loadError_;
};

}  // namespace tensavg
