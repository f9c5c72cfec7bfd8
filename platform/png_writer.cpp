#include "platform/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/output_file.h"
#include "platform/run_deflate.h"

namespace tensavg {
namespace {

// Two pixels a byte, the left one in the high half, as a 4-bit PNG stores
// them, after the row's filter byte (0: none).
constexpr std::size_t kPackedRowBytes = kScreenWidth / 2;
constexpr std::size_t kFilteredRowBytes = 1 + kPackedRowBytes;
static_assert(kScreenWidth % 2 == 0);

void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

std::uint8_t* PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) *out++ = static_cast<std::uint8_t>(value >> shift);
  return out;
}

// The CRC that closes a chunk whose type begins at `type` and whose data ends at `end`, put at
// `end`; returns the end of the chunk.
std::uint8_t* CloseChunk(std::uint8_t* type, std::uint8_t* end) {
  return PutBigEndian(end, static_cast<std::uint32_t>(crc32_z(
                               crc32(0L, Z_NULL, 0), type, static_cast<std::size_t>(end - type))));
}

// Puts one whole PNG chunk: length, type, data, and the CRC of type and data.
std::uint8_t* PutChunk(std::uint8_t* out, const char (&type)[5], const std::uint8_t* data,
                       std::size_t size) {
  out = PutBigEndian(out, static_cast<std::uint32_t>(size));
  std::uint8_t* const typeAt = out;
  out = std::copy(type, type + 4, out);
  out = std::copy(data, data + size, out);
  return CloseChunk(typeAt, out);
}

// Eight pixels into four bytes, (p0 << 4 | p1), (p2 << 4 | p3), ..., each
// pixel's low four bits; on a little-endian machine as one 64-bit word.
void PackEight(const std::uint8_t* pixels, std::uint8_t* out) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, pixels, sizeof w);
    constexpr std::uint64_t kLowNibbles = 0x000F000F000F000Full;
    // Each 16-bit lane holds one pair, its first pixel in the low byte.
    std::uint64_t pairs = (w & kLowNibbles) << 4 | (w >> 8 & kLowNibbles);
    pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFull;
    pairs = (pairs | pairs >> 16) & 0x00000000FFFFFFFFull;
    const auto packed = static_cast<std::uint32_t>(pairs);
    std::memcpy(out, &packed, sizeof packed);
  } else {
    for (int k = 0; k < 4; ++k) {
      out[k] = static_cast<std::uint8_t>((pixels[2 * k] & 0x0F) << 4 | (pixels[2 * k + 1] & 0x0F));
    }
  }
}
static_assert(kPackedRowBytes % 4 == 0);

// A row of pixels packed as PackEight packs them, 16 pixels at a time where
// the processor has 128-bit integer vectors.
void PackRow(const std::uint8_t* pixels, std::uint8_t* out) {
  std::size_t x = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x000F);
  for (; x + 16 <= kScreenWidth; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x));
    // Each 16-bit lane holds one pair, its first pixel in the low byte.
    const __m128i first = _mm_and_si128(v, low);
    const __m128i second = _mm_and_si128(_mm_srli_epi16(v, 8), low);
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(first, 4), second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x / 2), _mm_packus_epi16(pairs, pairs));
  }
#endif
  for (; x < kScreenWidth; x += 8) PackEight(pixels + x, out + x / 2);
}

// Bytes of the file around the pixels' stream: the signature, IHDR, PLTE, the
// IDAT chunk's length, type and CRC, and IEND.
constexpr std::size_t kFramingBytes = 8 + (12 + 13) + (12 + 3 * 16) + 12 + 12;

// The whole PNG file of the frame: a 640 x 480 palette picture of 4-bit
// pixels, the palette kPalette, its pixels in one IDAT chunk. Each row is
// packed and handed to the stream as it is made. The room is left
// uninitialised: only the pages written are touched.
struct EncodedScreen {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
};
EncodedScreen EncodeScreen(const Frame& frame) {
  constexpr std::size_t kData = kFilteredRowBytes * kScreenHeight;
  EncodedScreen png;
  png.bytes.reset(new std::uint8_t[kFramingBytes + RunDeflate::MostStreamBytes(kData)]);
  std::uint8_t* p = png.bytes.get();
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  p = std::copy(std::begin(kSignature), std::end(kSignature), p);
  std::uint8_t header[13];
  PutBigEndian(PutBigEndian(header, kScreenWidth), kScreenHeight);
  // 4 bits a pixel, palette colour, deflate, adaptive filtering, no interlace.
  const std::uint8_t kind[] = {4, 3, 0, 0, 0};
  std::copy(std::begin(kind), std::end(kind), header + 8);
  p = PutChunk(p, "IHDR", header, sizeof header);
  std::uint8_t palette[3 * 16];
  for (std::size_t k = 0; k < kPalette.size(); ++k) {
    palette[3 * k] = kPalette[k].r;
    palette[3 * k + 1] = kPalette[k].g;
    palette[3 * k + 2] = kPalette[k].b;
  }
  p = PutChunk(p, "PLTE", palette, sizeof palette);

  std::uint8_t* const idatLength = p;
  std::uint8_t* const idatType = p + 4;
  p = std::copy_n("IDAT", 4, idatType);
  RunDeflate deflate(kData);
  const std::uint8_t* pixel = frame.pixels.data();
  std::uint8_t row[kFilteredRowBytes];
  row[0] = 0;
  for (std::size_t y = 0; y < kScreenHeight; ++y, pixel += kScreenWidth) {
    PackRow(pixel, row + 1);
    deflate.Add(row, sizeof row);
  }
  std::uint8_t* const streamEnd = deflate.Finish(p);
  PutBigEndian(idatLength, static_cast<std::uint32_t>(streamEnd - p));
  p = CloseChunk(idatType, streamEnd);
  p = PutChunk(p, "IEND", nullptr, 0);
  png.size = static_cast<std::size_t>(p - png.bytes.get());
  return png;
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

bool CloseWritten(std::FILE* file, bool encoded, const char* libpngMessage, const std::string& path,
                  std::string* error) {
  const bool closed = std::fclose(file) == 0;
  if (!encoded) {
    SetError(error, ShownName(path) + ": cannot write the image (" + libpngMessage + ")");
    return false;
  }
  if (!closed) {
    SetError(error, ShownName(path) + ": cannot write the image (" + std::strerror(errno) + ")");
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string* error) {
  const EncodedScreen png = EncodeScreen(frame);
  OpenedOutput opened = OpenOutput(path, OutputKind::Image, OpenMode::Overwrite);
  if (!opened.error.empty()) {
    SetError(error, opened.error);
    return false;
  }
  int failure = WriteOver(opened.file, png.bytes.get(), png.size);
  if (const int closing = opened.file.Close(); failure == 0) failure = closing;
  if (failure != 0) {
    SetError(error, ShownName(path) + ": cannot write the image (" + std::strerror(failure) + ")");
    return false;
  }
  return true;
}

bool WriteRgbPng(const std::string& path, int width, int height, const std::uint8_t* rgb,
                 std::string* error) {
  std::FILE* file = OpenForStdio(path, OutputKind::Image, error);
  if (!file) return false;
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
