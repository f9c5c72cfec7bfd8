// Opens the figure module when the first figure is made. It is looked for in
// the executable's folder (a build tree) and then in ../lib/tensavg/ beside
// it (where the package installs it). Either failure (no module, or a module
// whose cairo or fontconfig cannot be loaded) comes back as one sentence the
// user can act on.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "figure/figure_data.h"
#include "figure/figure_format.h"
#include "figure/figure_module.h"

namespace tensavg {

constexpr const char* kFigureModuleFile = "tensavg-figure.so";

// The folders searched, in order: the running executable's folder and
// ../lib/tensavg relative to it.
std::vector<std::filesystem::path> FigureModuleFolders();

class FigureModule {
 public:
  // The module from the first folder holding it; null, with the reason in
  // `error`, when none does or it cannot be loaded.
  static std::unique_ptr<FigureModule> Load(const std::vector<std::filesystem::path>& folders,
                                            std::string& error);

  FigureModule(const FigureModule&) = delete;
  FigureModule& operator=(const FigureModule&) = delete;
  ~FigureModule();

  // Writes one figure. False, with a message naming the file, when it
  // cannot. May be called from many threads.
  bool DrawFigure(const FigureData& data, const std::filesystem::path& path, FigureFormat format,
                  std::string& error) const;
  // Fills `rgb` (resized to kPanelBytes) with the live view's panel.
  bool DrawPanel(const FigureData& data, const PanelStatistics& stats,
                 std::vector<std::uint8_t>& rgb, std::string& error) const;

  const std::filesystem::path& Path() const { return path_; }

 private:
  FigureModule(void* handle, std::filesystem::path path)
      : handle_(handle), path_(std::move(path)) {}

  void* handle_;
  std::filesystem::path path_;
  TensavgDrawFigure drawFigure_ = nullptr;
  TensavgDrawPanel drawPanel_ = nullptr;
};

}  // namespace tensavg
