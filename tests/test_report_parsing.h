// Readers for the report's two formats, written independently of the writer:
// an RFC 4180 CSV reader and a strict JSON reader for an array of flat objects.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tensavg::testing {

// Rows of fields; quoted fields may hold commas, quotes ("") and line ends.
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // row and field collect what is not yet finished; any records that the current line has held
  // something, which matters when field itself is empty.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Tested before the closing quote: inside a quoted field two quotes stand for one, so "a""b"
      // reads as a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
      // A quoted empty field leaves no characters, so without this a last line of just "" and no
      // line end would be lost.
      any = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\n' || c == '\r') {
      // CR LF counts as one line end; taken separately, the LF would add a row with one empty
      // field.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (quoted) throw std::runtime_error("unclosed quote in CSV");
  // Flushes a last line that has no line end. After "a," the row is not empty, so the empty field
  // behind the comma is added; after a final line end nothing is pending and no extra row appears.
  if (any || !field.empty() || !row.empty()) {
    row.push_back(field);
    rows.push_back(row);
  }
  return rows;
}

// A JSON value of the kinds the report writes. Strings are decoded to UTF-8.
struct JsonValue {
  enum class Kind { Null, Number, String, Array } kind = Kind::Null;
  std::string text;                  // the number's literal text, or the decoded string
  std::vector<std::string> strings;  // an array of strings
};
using JsonObject = std::map<std::string, JsonValue>;

// Recursive descent over the text with one cursor, i_: Objects calls Object, which calls String
// and Value, and each leaves the cursor just past what it read. Errors throw from Fail, so Objects
// returns a result only when the whole text has been read.
class JsonReader {
 public:
  explicit JsonReader(const std::string& s) : s_(s) {}

  // Each object comes with its keys in written order. A repeated key stands twice in that list,
  // while the sorted map keeps just its last value.
  std::vector<std::pair<std::vector<std::string>, JsonObject>> Objects() {
    std::vector<std::pair<std::vector<std::string>, JsonObject>> out;
    Expect('[');
    if (!Peek(']')) {
      do out.push_back(Object());
      while (Accept(','));
    }
    Expect(']');
    Space();
    if (i_ != s_.size()) Fail("text after the array");
    return out;
  }

 private:
  std::pair<std::vector<std::string>, JsonObject> Object() {
    std::vector<std::string> keys;
    JsonObject o;
    Expect('{');
    if (!Peek('}')) {
      do {
        Space();
        std::string key = String();
        Expect(':');
        keys.push_back(key);
        o[key] = Value();
      } while (Accept(','));
    }
    Expect('}');
    return {keys, o};
  }

  JsonValue Value() {
    Space();
    JsonValue v;
    // At the end of the text this compares an empty rest and does not match, so control reaches
    // the number branch, which reports the error. The words true and false and nested objects end
    // there too.
    if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
    } else if (Peek('"')) {
      v.kind = JsonValue::Kind::String;
      v.text = String();
    } else if (Accept('[')) {
      v.kind = JsonValue::Kind::Array;
      if (!Peek(']')) {
        do {
          Space();
          v.strings.push_back(String());
        } while (Accept(','));
      }
      Expect(']');
    } else {
      v.kind = JsonValue::Kind::Number;
      const std::size_t start = i_;
      if (i_ < s_.size() && s_[i_] == '-') ++i_;
      if (!Digits()) Fail("number expected");
      if (i_ < s_.size() && s_[i_] == '.') {
        ++i_;
        if (!Digits()) Fail("digits after the point");
      }
      if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
        ++i_;
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
        if (!Digits()) Fail("exponent digits");
      }
      // Kept as written, so that 1.50 and 1.5 stay distinguishable.
      v.text = s_.substr(start, i_ - start);
    }
    return v;
  }

  std::string String() {
    if (i_ >= s_.size() || s_[i_] != '"') Fail("string expected");
    ++i_;
    std::string out;
    while (true) {
      if (i_ >= s_.size()) Fail("unclosed string");
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be taken
      // for control characters below.
      const auto c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') break;
      if (c < 0x20) Fail("raw control character in a string");
      if (c == '\\') {
        if (i_ >= s_.size()) Fail("bad escape");
        const char e = s_[i_++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            if (i_ + 4 > s_.size()) Fail("short \\u escape");
            const auto cp = static_cast<std::uint32_t>(std::stoul(s_.substr(i_, 4), nullptr, 16));
            i_ += 4;
            // Leaves cp at most 0xFFFF and outside the surrogates, so the three-byte form in
            // AppendUtf8 is enough.
            if (cp >= 0xD800 && cp <= 0xDFFF) Fail("surrogate escapes are not expected here");
            AppendUtf8(out, cp);
            break;
          }
          default:
            Fail("bad escape");
        }
      } else if (c >= 0x80) {
        // Raw bytes must be well-formed UTF-8.
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // i_ is already past the lead byte, hence the - 1. A zero n marks a stray continuation
        // byte or a lead of 0xC0 or 0xC1.
        if (n == 0 || i_ - 1 + n > s_.size()) Fail("invalid UTF-8");
        out += static_cast<char>(c);
        for (int k = 1; k < n; ++k) {
          const auto b = static_cast<unsigned char>(s_[i_]);
          if (b < 0x80 || b > 0xBF) Fail("invalid UTF-8");
          out += s_[i_++];
        }
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  // The code point's size picks one, two or three bytes. 0xE7 takes two: 0xC0 | 3 gives 0xC3, and
  // 0x80 | 0x27 gives 0xA7.
  static void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool Digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  // Skips white space even when the answer is no, but leaves c itself unread. Accept and Expect
  // build on this; String does not, so its callers skip the space first.
  bool Peek(char c) {
    Space();
    return i_ < s_.size() && s_[i_] == c;
  }
  bool Accept(char c) {
    if (!Peek(c)) return false;
    ++i_;
    return true;
  }
  void Expect(char c) {
    if (!Accept(c)) Fail(std::string("expected '") + c + "'");
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(i_));
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& s_;
  std::size_t i_ = 0;
};

}  // namespace tensavg::testing
