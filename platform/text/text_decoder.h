// Text read from a file, turned into UTF-8 once, where it is read.
//
// Every supported encoding writes ASCII as ASCII, so a field of ASCII bytes
// is taken as it stands whatever the encoding. Otherwise:
//   Detect  the bytes as they are when they are valid UTF-8, else Latin-1;
//   Utf8    the bytes as they are, each byte that is not valid UTF-8 U+FFFD;
//   a code page: converted by the C library's iconv, each byte the code page
//           leaves undefined U+FFFD.
// Decoding is field by field, so a file whose names mix both kinds of bytes
// still shows each name as it was most likely written.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace tensavg {

enum class TextEncoding { Detect, Utf8, Latin1, Cp1252, Cp850, Cp437 };

// The encoding a user names: utf-8, latin1, cp1252, cp850 or cp437, in any
// case; none for any other name.
std::optional<TextEncoding> EncodingNamed(std::string_view name);
// The names EncodingNamed takes, for messages: "utf-8, latin1, ...".
std::string_view EncodingNames();

class TextDecoder {
 public:
  explicit TextDecoder(TextEncoding encoding = TextEncoding::Detect) : encoding_(encoding) {}
  ~TextDecoder();
  // A copy decodes the same way; the conversion state is its own, so copies
  // may be used on different threads.
  TextDecoder(const TextDecoder& other) : encoding_(other.encoding_) {}
  TextDecoder& operator=(const TextDecoder& other);

  TextEncoding Encoding() const { return encoding_; }
  std::string Decode(std::string_view bytes);
  // Decode with the result in `text` itself; ASCII text is left where it is.
  void DecodeInPlace(std::string& text);
  // Whether the C library can convert from this encoding (the code pages
  // need its conversion modules, which a system may lack).
  bool Available();

 private:
  // The iconv conversion from `encoding` to UTF-8, opened when first needed.
  iconv_t ConversionFrom(TextEncoding encoding);
  std::string Convert(TextEncoding encoding, std::string_view bytes);

  TextEncoding encoding_;
  TextEncoding opened_ = TextEncoding::Detect;
  iconv_t conversion_ = kNone;
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
};

}  // namespace tensavg
