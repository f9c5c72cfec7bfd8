#include "platform/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/output_file.h"

namespace tensavg {
namespace {

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// Opens the output without blocking (a FIFO without a reader is refused, not waited for) and
// hands it to stdio; null, with the message in `error`, when it cannot be opened.
std::FILE* OpenForStdio(const std::string& path, OutputKind kind, std::string* error) {
  OpenedOutput opened = OpenOutput(path, kind, OpenMode::Truncate);
  if (!opened.error.empty()) {
    SetError(error, opened.error);
    return nullptr;
  }
  std::FILE* file = ::fdopen(opened.file.fd(), "wb");
  if (!file) {
    SetError(error, ShownName(path) + ": cannot open the file (" + std::strerror(errno) + ")");
    return nullptr;
  }
  opened.file.Release();
  return file;
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string* error) {
  std::vector<png_byte> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    const Rgb& c = kPalette[frame.pixels[i] & 0x0F];
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }

  std::FILE* file = OpenForStdio(path, OutputKind::Image, error);
  if (!file) return false;
  // libpng's simplified interface: it reports errors in image.message instead of jumping out.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kScreenWidth;
  image.height = kScreenHeight;
  image.format = PNG_FORMAT_RGB;
  const bool encoded =
      png_image_write_to_stdio(&image, file, 0, rgb.data(), kScreenWidth * 3, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  const bool closed = std::fclose(file) == 0;
  if (!encoded) {
    SetError(error, ShownName(path) + ": cannot write the image (" + message + ")");
    return false;
  }
  if (!closed) {
    SetError(error, ShownName(path) + ": cannot write the image (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

bool WriteTextRows(const std::string& path, const Frame& frame, std::string* error) {
  std::FILE* file = OpenForStdio(path, OutputKind::TextScreen, error);
  if (!file) return false;
  bool ok = true;
  for (int row = 1; row <= kTextRows; ++row) {
    const std::string line = frame.TextRow(row) + '\n';
    ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  }
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) {
    SetError(error,
             ShownName(path) + ": cannot write the text file (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

}  // namespace tensavg
