#include "data/record_census.h"

#include <algorithm>
#include <array>

#include "data/number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tensavg {

namespace {

constexpr char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first three characters of the type in upper case (ASCII only, so the
// result does not depend on the locale) are `key`.
bool KeyIs(const FieldHead& type, std::string_view key) {
  if (type.size < 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (Upper(type.text[i]) != key[i]) return false;
  }
  return true;
}

// The fields after the type, in the order the loading reads them.
enum class Field { Text, Number };
constexpr std::array<Field, 10> kSampleFields{
    Field::Text,   Field::Number, Field::Number, Field::Text,   Field::Text,
    Field::Number, Field::Number, Field::Text,   Field::Number, Field::Number};
// Nine commas make the ten fields of a plain line.
constexpr std::size_t kPlainCommas = kSampleFields.size() - 1;
constexpr std::array<Field, 10> kAnisotropyFields{
    Field::Text,   Field::Number, Field::Number, Field::Number, Field::Number,
    Field::Number, Field::Number, Field::Number, Field::Number, Field::Number};

// Two heads that name the same type as far as they tell it.
bool SameHead(const FieldHead& a, const FieldHead& b) {
  const std::size_t shown = sizeof a.text;
  if (a.size > shown && b.size > shown) return std::equal(a.text, a.text + shown, b.text);
  return a.size == b.size && std::equal(a.text, a.text + std::min(a.size, shown), b.text);
}

// The type as a message shows it: its first four characters, bytes outside
// printable ASCII escaped, "..." when it is longer.
std::string HeadText(const FieldHead& head) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < std::min(head.size, sizeof head.text); ++i) {
    const auto c = static_cast<unsigned char>(head.text[i]);
    if (c == '\t') {
      text += "\\t";
    } else if (c < 0x20 || c >= 0x7F || c == '\\' || c == '\'') {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 0xF];
    } else {
      text += static_cast<char>(c);
    }
  }
  if (head.size > sizeof head.text) text += "...";
  return text;
}

std::string Count(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string AtLine(const LineTally& tally) {
  return (tally.count == 1 ? ", at line " : ", first at line ") + std::to_string(tally.firstLine);
}

// The commas of a line, and whether it has a blank or a double quote, sixteen
// bytes at a time where the processor allows: every sample line of the file
// is swept so by the first pass.
struct PlainCount {
  std::size_t commas = 0;
  bool blanksOrQuotes = false;
};
PlainCount CountPlainFields(std::string_view rest) {
  PlainCount count;
  const char* p = rest.data();
  const char* const end = p + rest.size();
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i one = _mm_set1_epi8(1);
  __m128i commas = _mm_setzero_si128();  // two sums of 64 bits
  int others = 0;
  const auto take = [&](__m128i bytes, __m128i lanes) {
    const __m128i hits = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(bytes, comma), one), lanes);
    commas = _mm_add_epi64(commas, _mm_sad_epu8(hits, _mm_setzero_si128()));
    others |= _mm_movemask_epi8(_mm_and_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, quote)), lanes));
  };
  const __m128i all = _mm_set1_epi8(-1);
  for (; end - p >= 16; p += 16) take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), all);
  // The last few bytes as the tail of the last sixteen, the lanes before
  // them (counted already) masked off.
  if (p != end && rest.size() >= 16) {
    const auto done = static_cast<char>(16 - (end - p));
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    take(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)),
         _mm_cmpgt_epi8(lane, _mm_set1_epi8(static_cast<char>(done - 1))));
    p = end;
  }
  count.commas = static_cast<std::size_t>(_mm_cvtsi128_si64(commas)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(commas, commas)));
  count.blanksOrQuotes = others != 0;
#endif
  for (; p != end; ++p) {
    count.commas += *p == ',';
    count.blanksOrQuotes = count.blanksOrQuotes || *p == ' ' || *p == '"';
  }
  return count;
}

}  // namespace

void LineTally::Merge(const LineTally& other, std::int64_t lineShift) {
  if (other.count == 0) return;
  const std::int64_t line = other.firstLine + lineShift;
  if (count == 0 || line < firstLine) firstLine = line;
  count += other.count;
}

FieldCheck CheckFields(RecordKind kind, std::string_view rest, bool typeEndedLine,
                       bool checkNumbers) {
  // Records without fields to check, and lines too long to be ten fields, are
  // told apart where every record is checked field by field.
  if ((kind != RecordKind::Sample && kind != RecordKind::Anisotropy) || rest.size() > kFieldBytes) {
    return CheckFieldsOneByOne(kind, rest, typeEndedLine, checkNumbers);
  }
  checkNumbers = checkNumbers && kind == RecordKind::Anisotropy;
  // The usual record first, in one sweep: without blanks or quotes, nine
  // commas make exactly ten fields, the last ended by the line end, and the
  // numbers are the texts between the commas after the first.
  if (!typeEndedLine) {
    const PlainCount count = CountPlainFields(rest);
    if (!count.blanksOrQuotes && count.commas == kPlainCommas) {
      return CheckPlainFields(kind, rest, checkNumbers);
    }
  }
  return CheckFieldsOneByOne(kind, rest, typeEndedLine, checkNumbers);
}

FieldCheck CheckPlainFields(RecordKind kind, std::string_view rest, bool checkNumbers) {
  FieldCheck check;
  if (!checkNumbers || kind != RecordKind::Anisotropy) return check;
  // The numbers are the texts between the commas after the first.
  const char* p = rest.data() + rest.find(',') + 1;
  const char* const end = rest.data() + rest.size();
  for (std::size_t k = 1; k < kAnisotropyFields.size(); ++k) {
    const char* comma = p;
    while (comma != end && *comma != ',') ++comma;
    if (!IsWholeNumber(std::string_view(p, static_cast<std::size_t>(comma - p)))) {
      check.allNumbers = false;
      break;
    }
    p = comma + (comma != end ? 1 : 0);
  }
  return check;
}

FieldCheck CheckFieldsOneByOne(RecordKind kind, std::string_view rest, bool typeEndedLine,
                               bool checkNumbers) {
  FieldCheck check;
  if (kind != RecordKind::Sample && kind != RecordKind::Anisotropy) return check;
  // Ten fields are never that long: the line holds something else.
  if (rest.size() > kFieldBytes) {
    check.fit = FieldFit::TooMany;
    return check;
  }
  checkNumbers = checkNumbers && kind == RecordKind::Anisotropy;
  const auto& fields = kind == RecordKind::Sample ? kSampleFields : kAnisotropyFields;
  const std::size_t n = rest.size();
  std::size_t i = 0;
  bool ended = typeEndedLine;  // a field consumed the line end
  const auto skipBlanks = [&] {
    while (i < n && rest[i] == ' ') ++i;
  };
  for (const Field field : fields) {
    if (ended) {
      check.fit = FieldFit::TooFew;  // the loading takes the rest from the next line
      return check;
    }
    skipBlanks();
    if (field == Field::Text) {
      if (i < n && rest[i] == '"') {
        const std::size_t close = rest.find('"', i + 1);
        if (close == std::string_view::npos) {
          check.fit = FieldFit::TooFew;  // the quoted text runs over the line end
          return check;
        }
        i = close + 1;
        skipBlanks();
        if (i == n) {
          ended = true;
        } else if (rest[i] == ',') {
          ++i;
        }
        continue;
      }
      const std::size_t comma = rest.find(',', i);
      ended = comma == std::string_view::npos;
      i = ended ? n : comma + 1;
      continue;
    }
    std::size_t j = i;
    while (j < n && rest[j] != ',' && rest[j] != ' ') ++j;
    const std::string_view text = rest.substr(i, j - i);
    if (checkNumbers && (text.empty() || NumberLength(text) != text.size())) {
      check.allNumbers = false;
    }
    i = j;
    if (i < n && rest[i] == ' ') skipBlanks();
    if (i == n) {
      ended = true;
    } else if (rest[i] == ',') {
      ++i;
    }
  }
  // What is left is taken as further records: harmless when it holds only
  // empty fields.
  if (!ended && rest.find_first_not_of(" ,\t", i) != std::string_view::npos) {
    check.fit = FieldFit::TooMany;
  }
  return check;
}

void RecordCensus::AddOther(const FieldHead& type, RecordKind kind, std::int64_t line) {
  switch (kind) {
    case RecordKind::None:
    case RecordKind::Sample:
    case RecordKind::Anisotropy:
      return;
    case RecordKind::Collection:
      collection.Add(line);
      return;
    case RecordKind::Site:
      site.Add(line);
      return;
    case RecordKind::Group:
      group.Add(line);
      return;
    case RecordKind::Unknown:
      unknown.Add(line);
      for (UnknownType& known : unknownTypes) {
        if (SameHead(known.head, type)) {
          known.records.Add(line);
          return;
        }
      }
      if (unknownTypes.size() < kKeptTypes) {
        UnknownType added{type, {}};
        added.records.Add(line);
        unknownTypes.push_back(added);
      }
      return;
  }
}

void RecordCensus::Merge(const RecordCensus& later, std::int64_t lineShift) {
  for (auto [mine, theirs] :
       {std::pair{&collection, &later.collection}, std::pair{&site, &later.site},
        std::pair{&group, &later.group}, std::pair{&sample, &later.sample},
        std::pair{&anisotropy, &later.anisotropy}, std::pair{&unknown, &later.unknown},
        std::pair{&tooFewFields, &later.tooFewFields},
        std::pair{&tooManyFields, &later.tooManyFields},
        std::pair{&notNumbers, &later.notNumbers}}) {
    mine->Merge(*theirs, lineShift);
  }
  for (const UnknownType& type : later.unknownTypes) {
    const auto same =
        std::find_if(unknownTypes.begin(), unknownTypes.end(),
                     [&](const UnknownType& t) { return SameHead(t.head, type.head); });
    if (same != unknownTypes.end()) {
      same->records.Merge(type.records, lineShift);
    } else if (unknownTypes.size() < kKeptTypes) {
      UnknownType shifted{type.head, {}};
      shifted.records.Merge(type.records, lineShift);
      unknownTypes.push_back(shifted);
    }
  }
}

std::string CensusSummary(const std::string& shownName, const RecordCensus& census) {
  const std::string prefix = "tensavg: " + shownName + ": ";
  if (!census.AnyRecord()) return prefix + "no records; read as an empty collection\n";
  std::vector<std::string> fields;
  if (census.tooManyFields.count > 0) {
    fields.push_back(Count(census.tooManyFields.count, "AMO or ANI record", "AMO or ANI records") +
                     " with extra fields (decimal commas?)" + AtLine(census.tooManyFields));
  }
  if (census.tooFewFields.count > 0) {
    fields.push_back(Count(census.tooFewFields.count, "AMO or ANI record", "AMO or ANI records") +
                     " with missing fields" + AtLine(census.tooFewFields));
  }
  if (census.notNumbers.count > 0) {
    fields.push_back(Count(census.notNumbers.count, "ANI record", "ANI records") +
                     " with values that are not numbers" + AtLine(census.notNumbers));
  }
  std::string summary;
  if (!fields.empty()) {
    summary = prefix;
    for (std::size_t k = 0; k < fields.size(); ++k) summary += (k ? "; " : "") + fields[k];
    summary += '\n';
  }
  if (census.unknown.count > 0) {
    std::int64_t named = 0;
    for (const UnknownType& type : census.unknownTypes) named += type.records.count;
    std::string line =
        prefix + Count(census.unknown.count, "record", "records") +
        (census.unknownTypes.size() == 1 && named == census.unknown.count ? " of unknown type "
                                                                          : " of unknown types ");
    for (std::size_t k = 0; k < census.unknownTypes.size(); ++k) {
      line += (k ? ", '" : "'") + HeadText(census.unknownTypes[k].head) + "'";
    }
    if (named < census.unknown.count) line += " and others";
    line += AtLine(census.unknown);
    if (std::any_of(census.unknownTypes.begin(), census.unknownTypes.end(),
                    [](const UnknownType& t) {
                      return std::find(t.head.text, t.head.text + sizeof t.head.text, '\t') !=
                             t.head.text + sizeof t.head.text;
                    })) {
      line += " (fields separated by tabs?)";
    }
    // A record that would be a known one under a looser rule.
    for (const UnknownType& type : census.unknownTypes) {
      for (const char* known : {"COL", "SIT"}) {
        if (KeyIs(type.head, known)) {
          line += "; '" + HeadText(type.head) + "' looks like " + known +
                  ", which is read only as written, in capitals";
        }
      }
    }
    summary += line + '\n';
  }
  return summary;
}

}  // namespace tensavg
