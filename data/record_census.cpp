#include "data/record_census.h"

#include <algorithm>
#include <array>

#include "data/number_text.h"

namespace tensavg {

namespace {

char Upper(char c) {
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

}  // namespace

RecordKind KindOf(const FieldHead& type) {
  if (type.Empty()) return RecordKind::None;
  if (type.Is("COL")) return RecordKind::Collection;
  if (type.Is("SIT")) return RecordKind::Site;
  if (KeyIs(type, "BLO") || KeyIs(type, "BPB") || KeyIs(type, "CIL") || KeyIs(type, "BPC")) {
    return RecordKind::Group;
  }
  if (KeyIs(type, "AMO")) return RecordKind::Sample;
  if (KeyIs(type, "ANI")) return RecordKind::Anisotropy;
  return RecordKind::Unknown;
}

void LineTally::Merge(const LineTally& other, std::int64_t lineShift) {
  if (other.count == 0) return;
  const std::int64_t line = other.firstLine + lineShift;
  if (count == 0 || line < firstLine) firstLine = line;
  count += other.count;
}

FieldCheck CheckFields(RecordKind kind, std::string_view rest, bool typeEndedLine,
                       bool checkNumbers) {
  FieldCheck check;
  if (kind != RecordKind::Sample && kind != RecordKind::Anisotropy) return check;
  // Ten fields are never that long: the line holds something else.
  if (rest.size() > kFieldBytes) {
    check.fit = FieldFit::TooMany;
    return check;
  }
  const auto& fields = kind == RecordKind::Sample ? kSampleFields : kAnisotropyFields;
  checkNumbers = checkNumbers && kind == RecordKind::Anisotropy;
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

void RecordCensus::Add(const FieldHead& type, RecordKind kind, std::int64_t line,
                       const FieldCheck& fields) {
  switch (kind) {
    case RecordKind::None:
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
    case RecordKind::Sample:
    case RecordKind::Anisotropy:
      (kind == RecordKind::Sample ? sample : anisotropy).Add(line);
      if (fields.fit == FieldFit::TooFew) tooFewFields.Add(line);
      if (fields.fit == FieldFit::TooMany) tooManyFields.Add(line);
      if (!fields.allNumbers) notNumbers.Add(line);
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
  if (!census.AnyRecord()) return prefix + "the file is empty; read as an empty collection\n";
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
