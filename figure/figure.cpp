/*
 * Turns a site's data into a figure file or a panel picture, names such files, and sets up the
 * Hext ellipses, while the drawing itself is left to a module opened on demand. Write and
 * DrawPanel both go through Module, which loads on the first request and hands later ones the same
 * result. Errors travel as text, an empty string meaning success. The naming and format helpers
 * are free functions that share no state with the maker.
 */
#include "figure/figure.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "figure/figure_loader.h"

namespace tensavg {
namespace {

bool SafeInFileName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::optional<FigureEllipse> Ellipse(const FigureDirection& centre, double halfA,
                                     const FigureDirection& towardsA, double halfB,
                                     const FigureDirection& towardsB) {
  if (!std::isfinite(halfA) || !std::isfinite(halfB)) return std::nullopt;
  return FigureEllipse{centre, halfA, towardsA, halfB, towardsB};
}

}  // namespace

std::optional<FigureFormat> ParseFigureFormat(std::string_view name) {
  if (name == "svg") return FigureFormat::kSvg;
  if (name == "pdf") return FigureFormat::kPdf;
  if (name == "png") return FigureFormat::kPng;
  return std::nullopt;
}

std::optional<FigureFormat> FigureFormatOf(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // Needed before substr(1), which strips the dot. A file called just ".svg" has no extension for
  // std::filesystem and ends here.
  if (extension.empty()) return std::nullopt;
  for (char& c : extension) c = Lower(c);
  return ParseFigureFormat(std::string_view(extension).substr(1));
}

std::string_view FigureExtension(FigureFormat format) {
  switch (format) {
    case FigureFormat::kSvg:
      return ".svg";
    case FigureFormat::kPdf:
      return ".pdf";
    case FigureFormat::kPng:
      return ".png";
  }
  return "";
}

std::string FigureFileName(int position, std::string_view siteName, FigureFormat format) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", position);
  std::string name = std::string("site-") + number + "-";
  // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores. Position 7 and name
  // "A/1" as SVG give site-007-A_1.svg.
  for (char c : siteName) name += SafeInFileName(c) ? c : '_';
  name += FigureExtension(format);
  return name;
}

std::array<std::optional<FigureEllipse>, 3> HextEllipses(const FigureAxes& axes, double e12,
                                                         double e13, double e23) {
  return {Ellipse(axes[0], e12, axes[1], e13, axes[2]),
          Ellipse(axes[1], e12, axes[0], e23, axes[2]),
          Ellipse(axes[2], e13, axes[0], e23, axes[1])};
}

FigureMaker::FigureMaker() : FigureMaker(FigureModuleFolders()) {}

FigureMaker::FigureMaker(std::vector<std::filesystem::path> moduleFolders)
    : folders_(std::move(moduleFolders)) {}

// Defined here because unique_ptr needs the complete FigureModule to delete it, and the header
// only declares that class.
FigureMaker::~FigureMaker() = default;

const FigureModule* FigureMaker::Module(std::string& error) {
  // A failed load also returns normally, so it counts as done: it is not retried, and every later
  // call reports the same loadError_. After this line both members are only read, so threads need
  // no further lock.
  std::call_once(loaded_, [this] { module_ = FigureModule::Load(folders_, loadError_); });
  if (!module_) error = loadError_;
  return module_.get();
}

std::string FigureMaker::Write(const FigureData& data, const std::filesystem::path& file,
                               FigureFormat format) {
  std::string error;
  const FigureModule* module = Module(error);
  if (!module) return "cannot write the figure " + file.string() + ": " + error;
  // The bool can be dropped because DrawFigure sets error only on failure.
  module->DrawFigure(data, file, format, error);
  return error;
}

std::string FigureMaker::DrawPanel(const FigureData& data, const PanelStatistics& stats,
                                   std::vector<std::uint8_t>& rgb) {
  std::string error;
  const FigureModule* module = Module(error);
  if (module) module->DrawPanel(data, stats, rgb, error);
  return error;
}

}  // namespace tensavg
