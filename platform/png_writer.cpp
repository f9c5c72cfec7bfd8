#include "platform/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tensavg {
namespace {

// Two pixels a byte, the left one in the high half, as a 4-bit PNG stores them.
constexpr int kPackedRowBytes = kScreenWidth / 2;
static_assert(kScreenWidth % 2 == 0);

// The screen is large areas of one colour and thin lines: zlib's fastest level
// with run-length matching and no row filter writes it about ten times faster
// than the default, and smaller.
constexpr int kScreenCompression = 1;
constexpr int kScreenStrategy = Z_RLE;
// The largest blocks zlib keeps (fewer block headers, fewer flushes) and an
// output buffer that takes the whole compressed screen in a few writes.
constexpr int kScreenMemLevel = 9;
constexpr std::size_t kScreenBufferBytes = 64 * 1024;

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// Where libpng's error handler leaves its message before jumping back.
struct PngFailure {
  char message[200] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Encodes the packed rows as a 640 x 480 palette PNG of 4-bit pixels into
// `file`. Only plain data lives across the setjmp: libpng leaves by longjmp.
bool EncodeIndexed(std::FILE* file, const std::array<png_bytep, kScreenHeight>& rows,
                   PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (!png) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (!failure.message[0])
      std::snprintf(failure.message, sizeof failure.message, "libpng failed");
    return false;
  }
  png_color palette[kPalette.size()];
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    palette[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, static_cast<int>(kPalette.size()));
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kScreenCompression);
  png_set_compression_strategy(png, kScreenStrategy);
  png_set_compression_mem_level(png, kScreenMemLevel);
  png_set_compression_buffer_size(png, kScreenBufferBytes);
  png_write_info(png, info);
  png_write_rows(png, const_cast<png_bytepp>(rows.data()), kScreenHeight);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool CloseWritten(std::FILE* file, bool encoded, const char* libpngMessage, const std::string& path,
                  std::string* error) {
  const bool closed = std::fclose(file) == 0;
  if (!encoded) {
    SetError(error, path + ": cannot write the image (" + libpngMessage + ")");
    return false;
  }
  if (!closed) {
    SetError(error, path + ": cannot write the image (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string* error) {
  std::vector<png_byte> packed(static_cast<std::size_t>(kPackedRowBytes) * kScreenHeight);
  const std::uint8_t* pixel = frame.pixels.data();
  for (png_byte& pair : packed) {
    pair = static_cast<png_byte>((pixel[0] & 0x0F) << 4 | (pixel[1] & 0x0F));
    pixel += 2;
  }
  std::array<png_bytep, kScreenHeight> rows;
  for (int y = 0; y < kScreenHeight; ++y) rows[y] = packed.data() + y * kPackedRowBytes;

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    SetError(error, path + ": cannot create the image file (" + std::strerror(errno) + ")");
    return false;
  }
  PngFailure failure;
  const bool encoded = EncodeIndexed(file, rows, failure);
  return CloseWritten(file, encoded, failure.message, path, error);
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::uint8_t* rgb,
                 std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    SetError(error, path + ": cannot create the image file (" + std::strerror(errno) + ")");
    return false;
  }
  // libpng's simplified interface: it reports errors in image.message instead of jumping out.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  const bool encoded = png_image_write_to_stdio(&image, file, 0, rgb, width * 3, nullptr) != 0;
  const std::string message = image.message;
  png_image_free(&image);
  return CloseWritten(file, encoded, message.c_str(), path, error);
}

bool WriteTextRows(const std::string& path, const Frame& frame, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    SetError(error, path + ": cannot create the text file (" + std::strerror(errno) + ")");
    return false;
  }
  bool ok = true;
  for (int row = 1; row <= kTextRows; ++row) {
    const std::string line = frame.TextRow(row) + '\n';
    ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
  }
  ok = (std::fclose(file) == 0) && ok;
  if (!ok) {
    SetError(error, path + ": cannot write the text file (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

}  // namespace tensavg
