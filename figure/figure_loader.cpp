/*
 * Finds the drawing library at run time, opens it and calls its two entry points through function
 * pointers. Load tries the folders in order, and the first one holding the file decides: if that
 * file fails to open or lacks a symbol, later folders are not tried. The resulting object closes
 * the library when destroyed, so it must outlive every drawing call.
 */
#include "figure/figure_loader.h"

#include <dlfcn.h>

#include <array>
#include <system_error>

namespace tensavg {
namespace {

constexpr std::size_t kErrorSize = 512;

std::string DlError() {
  const char* reason = dlerror();
  return reason ? reason : "unknown dynamic loader error";
}

}  // namespace

std::vector<std::filesystem::path> FigureModuleFolders() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The empty list makes Load report "no folder". Otherwise a program in /usr/bin yields /usr/bin
  // and then /usr/lib/tensavg.
  if (ec) return {};
  const std::filesystem::path folder = exe.parent_path();
  return {folder, (folder / ".." / "lib" / "tensavg").lexically_normal()};
}

std::unique_ptr<FigureModule> FigureModule::Load(const std::vector<std::filesystem::path>& folders,
                                                 std::string& error) {
  std::string searched;
  for (const std::filesystem::path& folder : folders) {
    const std::filesystem::path path = folder / kFigureModuleFile;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      searched += (searched.empty() ? "" : ", ") + folder.string();
      continue;
    }
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a
    // later drawing call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = "the figure library " + path.string() + " cannot be loaded (" + DlError() +
              "); figures need cairo and its fonts (Debian's libcairo2 and fonts-dejavu-core)";
      return nullptr;
    }
    // Takes the handle before the symbols are looked up, so the early return below closes the
    // library through the destructor.
    std::unique_ptr<FigureModule> module(new FigureModule(handle, path));
    module->drawFigure_ =
        reinterpret_cast<TensavgDrawFigure>(dlsym(handle, TENSAVG_FIGURE_DRAW_SYMBOL));
    module->drawPanel_ =
        reinterpret_cast<TensavgDrawPanel>(dlsym(handle, TENSAVG_PANEL_DRAW_SYMBOL));
    if (!module->drawFigure_ || !module->drawPanel_) {
      error = "the figure library " + path.string() +
              " is not the one of this program's version (" + DlError() + ")";
      return nullptr;
    }
    return module;
  }
  error = std::string("the figure library ") + kFigureModuleFile + " is not installed (looked in " +
          (searched.empty() ? std::string("no folder") : searched) + ")";
  return nullptr;
}

FigureModule::~FigureModule() {
  dlclose(handle_);
}

bool FigureModule::DrawFigure(const FigureData& data, const std::filesystem::path& path,
                              FigureFormat format, std::string& error) const {
  std::array<char, kErrorSize> message{};
  if (drawFigure_(&data, path.c_str(), static_cast<int>(format), message.data(), message.size()) ==
      0)
    return true;
  error = message.data();
  return false;
}

bool FigureModule::DrawPanel(const FigureData& data, const PanelStatistics& stats,
                             std::vector<std::uint8_t>& rgb, std::string& error) const {
  // Sized before the call because the drawing function gets only a bare pointer: 640 x 480 x 3 =
  // 921600 bytes. Old contents are overwritten with zeros, and the buffer keeps this size on
  // failure too.
  rgb.assign(kPanelBytes, 0);
  std::array<char, kErrorSize> message{};
  if (drawPanel_(&data, &stats, rgb.data(), message.data(), message.size()) == 0) return true;
  error = message.data();
  return false;
}

}  // namespace tensavg
