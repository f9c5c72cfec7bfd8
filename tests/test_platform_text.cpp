// Text encodings: stepping through UTF-8, decoding the data file's names, and
// the screen's cells for characters beyond ASCII.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/font.h"
#include "platform/offscreen_host.h"
#include "platform/text/text_decoder.h"
#include "platform/text/utf8.h"

namespace tensavg {
namespace {

TEST(Utf8, CountsCharactersAndCountsEachStrayByteAsOne) {
  struct Case {
    std::string text;
    bool valid;
    std::size_t characters;
    std::string firstTwo;
  };
  const std::vector<Case> cases = {
      {"abc", true, 3, "ab"},
      {"\xC3\xA9t\xC3\xA9", true, 3, "\xC3\xA9t"},                                 // été
      {"\xE2\x82\xAC\xF0\x9F\x98\x80!", true, 3, "\xE2\x82\xAC\xF0\x9F\x98\x80"},  // 3 and 4 bytes
      {"\xE9t\xE9", false, 3, "\xE9t"},                                            // Latin-1 bytes
      {"\xC0\xAF"
       "a",
       false, 3, "\xC0\xAF"},                      // overlong '/'
      {"\xED\xA0\x80", false, 3, "\xED\xA0"},      // a surrogate
      {"\xF4\x90\x80\x80", false, 4, "\xF4\x90"},  // above U+10FFFF
      {"\xC3", false, 1, "\xC3"},                  // cut short
      {"", true, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    EXPECT_EQ(CharacterCount(c.text), c.characters);
    EXPECT_EQ(CharacterPrefix(c.text, 2), c.firstTwo);
  }
  std::size_t i = 0;
  EXPECT_EQ(NextCharacter("\xE2\x82\xAC", i), U'\u20AC');
  EXPECT_EQ(i, 3u);
  i = 0;
  EXPECT_EQ(NextCharacter("\xE9", i), kReplacementCharacter);
  EXPECT_EQ(i, 1u);
  for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) {
    std::string text;
    AppendUtf8(text, c);
    std::size_t at = 0;
    EXPECT_EQ(NextCharacter(text, at), c);
    EXPECT_EQ(at, text.size());
  }
}

TEST(TextDecoder, EachEncodingGivesItsCharactersInUtf8) {
  struct Case {
    TextEncoding encoding;
    std::string bytes;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      // Detection, field by field: valid UTF-8 as it is, anything else Latin-1.
      {TextEncoding::Detect, "Jos\xC3\xA9", "Jos\xC3\xA9"},
      {TextEncoding::Detect, "Jos\xE9", "Jos\xC3\xA9"},
      {TextEncoding::Detect, "\xC3\xA9\xE9", "\xC3\x83\xC2\xA9\xC3\xA9"},
      {TextEncoding::Detect, "A-1\x01", "A-1\x01"},  // ASCII, controls included, as it is
      {TextEncoding::Utf8, "Jos\xC3\xA9", "Jos\xC3\xA9"},
      {TextEncoding::Utf8, "Jos\xE9", "Jos\xEF\xBF\xBD"},
      {TextEncoding::Latin1, "Jos\xC3\xA9", "Jos\xC3\x83\xC2\xA9"},
      {TextEncoding::Latin1, "\xA3\xFF", "\xC2\xA3\xC3\xBF"},
      {TextEncoding::Cp1252, "\x80 \x93x\x94 \x8A",
       "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC5\xA0"},
      {TextEncoding::Cp1252, "a\x81z", "a\xEF\xBF\xBDz"},  // a byte cp1252 leaves undefined
      {TextEncoding::Cp850, "\x82\x87\xA5", "\xC3\xA9\xC3\xA7\xC3\x91"},              // é ç Ñ
      {TextEncoding::Cp437, "\x82\x87\xA5\xE1", "\xC3\xA9\xC3\xA7\xC3\x91\xC3\x9F"},  // é ç Ñ ß
      {TextEncoding::Cp850, "\xB5", "\xC3\x81"},  // Á, where cp437 has a box-drawing piece
      {TextEncoding::Cp437, "\xB5", "\xE2\x95\xA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    TextDecoder decoder(c.encoding);
    EXPECT_EQ(decoder.Decode(c.bytes), c.utf8);
    EXPECT_EQ(decoder.Decode(c.bytes), c.utf8);  // the conversion state does not carry over
    EXPECT_EQ(TextDecoder(decoder).Decode(c.bytes), c.utf8);
  }
}

TEST(TextDecoder, NamesOfTheEncodings) {
  EXPECT_EQ(EncodingNamed("utf-8"), TextEncoding::Utf8);
  EXPECT_EQ(EncodingNamed("UTF-8"), TextEncoding::Utf8);
  EXPECT_EQ(EncodingNamed("Latin1"), TextEncoding::Latin1);
  EXPECT_EQ(EncodingNamed("cp1252"), TextEncoding::Cp1252);
  EXPECT_EQ(EncodingNamed("cp850"), TextEncoding::Cp850);
  EXPECT_EQ(EncodingNamed("cp437"), TextEncoding::Cp437);
  for (const char* bad : {"", "utf", "cp1253", "latin1 ", "ebcdic"}) {
    EXPECT_FALSE(EncodingNamed(bad)) << bad;
  }
  for (TextEncoding e :
       {TextEncoding::Latin1, TextEncoding::Cp1252, TextEncoding::Cp850, TextEncoding::Cp437}) {
    EXPECT_TRUE(TextDecoder(e).Available());
  }
}

// Every accented letter a name can bring takes one cell and shows its glyph;
// what the font does not draw shows as the box and reads as '?'.
TEST(Text, AccentedLettersTakeOneCellWithTheirGlyph) {
  OffscreenHost host({});
  Display d(host);
  d.SetScreenMode(ScreenMode::Graphics);
  d.MoveCursor(1, 1);
  d.PrintText(
      "\xC3\xA9"
      "e\xE2\x82\xAC\xE2\x84\xA2\xE9|",
      false);  // é e € ™ (no glyph), a stray byte
  const Frame& f = d.CurrentFrame();
  EXPECT_EQ(f.TextRow(1).substr(0, 9),
            "\xC3\xA9"
            "e\xE2\x82\xAC??|");
  EXPECT_EQ(d.CursorColumn(), 7);

  const auto cellHasGlyph = [&](int column, const Glyph& glyph) {
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const bool ink = glyph[y] & (0x80 >> x);
        if (f.At((column - 1) * kCellWidth + x, y) != (ink ? kWhite : kBlack)) return false;
      }
    }
    return true;
  };
  const Glyph& box = GlyphFor(U'\x01');
  EXPECT_TRUE(cellHasGlyph(1, GlyphFor(U'\u00E9')));
  EXPECT_TRUE(cellHasGlyph(3, GlyphFor(U'\u20AC')));
  EXPECT_TRUE(cellHasGlyph(4, box));
  EXPECT_TRUE(cellHasGlyph(5, box));
  for (char32_t c : {U'\u00E9', U'\u00C7', U'\u00FF', U'\u20AC', U'\u0152', U'\u201C'}) {
    EXPECT_TRUE(HasGlyph(c)) << static_cast<unsigned>(c);
    EXPECT_NE(GlyphFor(c), box) << static_cast<unsigned>(c);
  }
  EXPECT_NE(GlyphFor(U'\u00E9'), GlyphFor(U'e'));
  for (char32_t c : {U'\x7F', U'\x80', U'\x9F', U'\u0100', kReplacementCharacter}) {
    EXPECT_FALSE(HasGlyph(c)) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace tensavg
