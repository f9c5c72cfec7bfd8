// UTF-8, the encoding of every text the program holds once it has been read:
// names from the data file, the screen's text rows, the CSV and JSON reports.
//
// A character is one code point; the screen gives each one text cell. Bytes
// that are not valid UTF-8 (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF) count as one character each, U+FFFD, so that text
// of unknown origin (a file name from the command line) still shows one cell
// per stray byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tensavg {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Length of the valid UTF-8 sequence that begins at text[i] (1 for an ASCII
// byte), or 0 when the bytes there do not form one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// The character that begins at text[i], advancing i past it: a valid
// sequence gives its code point, any other byte U+FFFD and advances by one.
char32_t NextCharacter(std::string_view text, std::size_t& i);

bool IsValidUtf8(std::string_view text);

// Characters in `text`, counted as NextCharacter steps through them.
std::size_t CharacterCount(std::string_view text);

// The first `count` characters of `text` (all of it when it has fewer).
std::string_view CharacterPrefix(std::string_view text, std::size_t count);

// Appends the UTF-8 form of `c`, a code point of at most U+10FFFF that is not
// a surrogate.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace tensavg
