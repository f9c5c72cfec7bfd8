/*
 * Turns text fields into UTF-8, with iconv doing the work for the single-byte code pages. Decode
 * passes ASCII through, then picks by encoding: keep valid UTF-8, repair it, or call Convert.
 * Convert gets its iconv descriptor from ConversionFrom, which opens it on first use and keeps it
 * in the decoder for later fields. Since that descriptor carries state between calls, one decoder
 * must not be used by two threads at once.
 */
#include "platform/text/text_decoder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/text/utf8.h"

namespace tensavg {
namespace {

struct NamedEncoding {
  std::string_view name;  // as the user writes it
  const char* iconvName;  // as the C library knows it
  TextEncoding encoding;
};

// EncodingNamed lowers only the user's letters, so the names here must be lower case.
// EncodingNames repeats them by hand and has to be kept in step.
constexpr std::array kEncodings{
    NamedEncoding{"utf-8", "UTF-8", TextEncoding::Utf8},
    NamedEncoding{"latin1", "ISO-8859-1", TextEncoding::Latin1},
    NamedEncoding{"cp1252", "CP1252", TextEncoding::Cp1252},
    NamedEncoding{"cp850", "IBM850", TextEncoding::Cp850},
    NamedEncoding{"cp437", "IBM437", TextEncoding::Cp437},
};

const char* IconvName(TextEncoding encoding) {
  for (const NamedEncoding& e : kEncodings) {
    if (e.encoding == encoding) return e.iconvName;
  }
  // Detect has no row in the table and ends here, as Latin-1.
  return "ISO-8859-1";
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Valid UTF-8 kept, every other byte U+FFFD.
std::string RepairedUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    // A broken sequence is replaced byte by byte: E2 82 41 gives two U+FFFD and then "A", because
    // 82 cannot begin a sequence either.
    const std::size_t n = Utf8SequenceLength(bytes, i);
    if (n == 0) {
      AppendUtf8(out, kReplacementCharacter);
      ++i;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

}  // namespace

std::optional<TextEncoding> EncodingNamed(std::string_view name) {
  for (const NamedEncoding& e : kEncodings) {
    if (std::equal(name.begin(), name.end(), e.name.begin(), e.name.end(),
                   [](char a, char b) { return LowerAscii(a) == b; })) {
      return e.encoding;
    }
  }
  return std::nullopt;
}

std::string_view EncodingNames() {
  return "utf-8, latin1, cp1252, cp850, cp437";
}

TextDecoder::~TextDecoder() {
  if (conversion_ != kNone) iconv_close(conversion_);
}

// With equal encodings the open descriptor is kept, as it still fits. Otherwise it is closed here
// and the next conversion opens its own; the descriptor of `other` is never shared, or both
// destructors would close it.
TextDecoder& TextDecoder::operator=(const TextDecoder& other) {
  if (this != &other && encoding_ != other.encoding_) {
    if (conversion_ != kNone) iconv_close(conversion_);
    conversion_ = kNone;
    encoding_ = other.encoding_;
  }
  return *this;
}

iconv_t TextDecoder::ConversionFrom(TextEncoding encoding) {
  if (conversion_ != kNone && opened_ != encoding) {
    iconv_close(conversion_);
    conversion_ = kNone;
  }
  if (conversion_ == kNone) {
    // A failed open leaves kNone, so the next call tries again.
    conversion_ = iconv_open("UTF-8", IconvName(encoding));
    opened_ = encoding;
  }
  return conversion_;
}

bool TextDecoder::Available() {
  if (encoding_ == TextEncoding::Detect || encoding_ == TextEncoding::Utf8) return true;
  return ConversionFrom(encoding_) != kNone;
}

std::string TextDecoder::Convert(TextEncoding encoding, std::string_view bytes) {
  const iconv_t conversion = ConversionFrom(encoding);
  // A single-byte character takes at most three bytes in UTF-8, as does U+FFFD.
  std::string out(3 * bytes.size(), '\0');
  if (conversion == kNone) {
    out.clear();
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      AppendUtf8(out, b < 0x80 ? b : kReplacementCharacter);
    }
    return out;
  }
  std::string in(bytes);  // iconv's input pointer is not const
  char* inAt = in.data();
  std::size_t inLeft = in.size();
  char* outAt = out.data();
  std::size_t outLeft = out.size();
  // Puts the kept descriptor back in its initial state, so nothing carries over from the previous
  // field.
  iconv(conversion, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0 &&
         iconv(conversion, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1)) {
    // iconv stops at the offending byte with the pointers already moved past what it converted, so
    // the loop resumes after it. Three bytes of room remain for each unread byte, so the
    // replacement fits.
    if (errno != EILSEQ && errno != EINVAL) break;
    // A byte the code page does not define.
    std::memcpy(outAt, "\xEF\xBF\xBD", 3);
    outAt += 3;
    outLeft -= 3;
    ++inAt;
    --inLeft;
  }
  out.resize(static_cast<std::size_t>(outAt - out.data()));
  return out;
}

void TextDecoder::DecodeInPlace(std::string& text) {
  // Decode builds a separate string before the assignment, so its view of `text` stays valid while
  // it reads.
  if (!IsAscii(text)) text = Decode(text);
}

std::string TextDecoder::Decode(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  switch (encoding_) {
    case TextEncoding::Detect:
      if (IsValidUtf8(bytes)) return std::string(bytes);
      return Convert(TextEncoding::Latin1, bytes);
    case TextEncoding::Utf8:
      return RepairedUtf8(bytes);
    default:
      return Convert(encoding_, bytes);
  }
}

}  // namespace tensavg
