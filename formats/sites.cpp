/*
 * Gives each specimen a site key and gathers specimens with equal keys into sites. GroupSites
 * makes the keys with SiteKeyOf, which searches the specimen's name when there is a pattern, and
 * hands them to GroupByKeys, which keeps the sites in order of first appearance. A pattern is
 * compiled by std::regex first and then read by ReadQuick into a list of steps. If that reading
 * succeeds, Search tries the steps with MatchFrom from each start in turn; otherwise it calls
 * std::regex_search.
 */
#include "formats/sites.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace tensavg {

namespace {

// The regular expression search recurses about once per character: a name of
// some hundred thousand characters would run it out of stack.
constexpr std::size_t kLongestSearchedName = 1024;

}  // namespace

// The problem travels in the key instead of being reported here, so keys can be found in any order
// while GroupByKeys still reports in specimen order. Without a pattern `own` stays false, so
// specimens that name no site share `fileSite`.
SiteKey SiteKeyOf(const Specimen& specimen, const std::string& fileSite,
                  const SitePattern* pattern) {
  if (!pattern) return {specimen.site.empty() ? fileSite : specimen.site, false, {}};
  if (specimen.name.size() > kLongestSearchedName) {
    return {specimen.name, true,
            "a name of " + std::to_string(specimen.name.size()) +
                " characters is too long for the site pattern: it is a site of its own"};
  }
  if (std::optional<std::string> site = pattern->Search(specimen.name)) {
    return {std::move(*site), false, {}};
  }
  return {specimen.name, true,
          "the site pattern does not match the name \"" + specimen.name +
              "\": it is a site of its own"};
}

std::vector<SpecimenSite> GroupByKeys(const std::vector<Specimen>& specimens,
                                      const std::vector<int>& indices,
                                      const std::vector<SiteKey>& keys, const std::string& fileName,
                                      std::vector<Problem>& problems) {
  std::vector<SpecimenSite> sites;
  std::unordered_map<std::string_view, int> byName;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    // `keys[k]` belongs to `indices[k]`, so there must be a key for each index. With indices {4,
    // 9} and both keys named `A`, the result is one site listing 0 and 1, not 4 and 9.
    const SiteKey& key = keys[k];
    // Such a key stays out of `byName`: a site the pattern names `A` and an unmatched specimen
    // called `A` remain two sites.
    if (key.own) {
      problems.push_back({fileName, specimens[indices[k]].line, key.problem});
      // A site of its own even if another unmatched specimen has the same name.
      sites.push_back({key.name, {static_cast<int>(k)}});
      continue;
    }
    // The keys outlive the map, so their names can be its keys.
    const auto [entry, fresh] = byName.try_emplace(key.name, static_cast<int>(sites.size()));
    if (fresh) sites.push_back({key.name, {}});
    // The map holds a position, not a pointer, because `sites` may move its elements as it grows.
    sites[entry->second].specimens.push_back(static_cast<int>(k));
  }
  return sites;
}

std::vector<SpecimenSite> GroupSites(const SpecimenSet& set, const std::string& fileSite,
                                     const SitePattern* pattern, const std::string& fileName,
                                     std::vector<Problem>& problems) {
  // Here the indices are 0, 1, 2 and so on, so the positions GroupByKeys lists are also indices
  // into `set.specimens`.
  std::vector<int> indices(set.specimens.size());
  std::vector<SiteKey> keys;
  keys.reserve(indices.size());
  for (std::size_t k = 0; k < indices.size(); ++k) {
    indices[k] = static_cast<int>(k);
    keys.push_back(SiteKeyOf(set.specimens[k], fileSite, pattern));
  }
  return GroupByKeys(set.specimens, indices, keys, fileName, problems);
}

std::optional<SitePattern> CompileSitePattern(const std::string& text, std::string& error) {
  return SitePattern::Compile(text, error);
}

std::optional<SitePattern> SitePattern::Compile(const std::string& text, std::string& error) {
  std::optional<SitePattern> pattern;
  try {
    // std::regex compiles even the patterns that will not need it, so it alone decides what is
    // valid and words the error. The temporary is needed because std::optional cannot reach the
    // private constructor.
    pattern.emplace(SitePattern(std::regex(text, std::regex::ECMAScript)));
  } catch (const std::regex_error& e) {
    error = e.what();
    return std::nullopt;
  }
  // ReadQuick may give up halfway: `\d+|x` leaves one step behind before the `|` is refused.
  // Clearing the steps makes Quick() false; the anchors and group bounds may keep their values,
  // since only the quick search reads them.
  if (!pattern->ReadQuick(text)) {
    pattern->steps_.clear();
    pattern->quickEmpty_ = false;
  }
  return pattern;
}

bool SitePattern::ReadQuick(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  for (const char c : text) {
    // With plain ASCII only, each `char` of the pattern is non-negative, which the range
    // comparison and the table indexing below rely on.
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') return false;
  }
  if (i < n && text[i] == '^') {
    start_ = true;
    ++i;
  }
  const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
  const auto isWord = [&](int c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  const std::string_view literalEscapes = "\\^$.|?*+()[]{}-/";
  const std::string_view special = "\\^$.|?*+()[]{}";
  bool groupOpen = false, groupDone = false;
  while (i < n) {
    const char c = text[i];
    if (c == '(') {
      if (groupOpen || groupDone || (i + 1 < n && text[i + 1] == '?')) return false;
      groupOpen = true;
      // Group bounds are counted in steps: `\w+(\d)x` gives begin 1 and end 2.
      groupBegin_ = static_cast<int>(steps_.size());
      ++i;
      continue;
    }
    if (c == ')') {
      if (!groupOpen) return false;
      groupOpen = false;
      groupDone = true;
      groupEnd_ = static_cast<int>(steps_.size());
      ++i;
      // A repeated or optional group is left to std::regex.
      if (i < n && std::string_view("?*+{").find(text[i]) != std::string_view::npos) return false;
      continue;
    }
    if (c == '$') {
      if (i + 1 != n || groupOpen) return false;
      end_ = true;
      ++i;
      continue;
    }
    Step step;
    if (c == '\\') {
      if (i + 1 >= n) return false;
      const char e = text[i + 1];
      if (e == 'd') {
        for (int k = 0; k < 256; ++k) step.chars[k] = isDigit(k);
      } else if (e == 'w') {
        for (int k = 0; k < 256; ++k) step.chars[k] = isWord(k);
      } else if (literalEscapes.find(e) != std::string_view::npos) {
        step.chars[static_cast<unsigned char>(e)] = true;
      } else {
        return false;
      }
      i += 2;
    } else if (c == '.') {
      step.chars.fill(true);
      step.chars['\n'] = step.chars['\r'] = false;
      ++i;
    } else if (c == '[') {
      // Plain characters and ranges a-z, perhaps negated; nothing escaped.
      std::size_t k = i + 1;
      const bool negated = k < n && text[k] == '^';
      if (negated) ++k;
      const std::size_t first = k;
      std::array<bool, 256> in{};
      while (k < n && text[k] != ']') {
        const char a = text[k];
        // An escape, or a `[` that could open a named class such as `[:alpha:]`, is left to
        // std::regex.
        if (a == '\\' || a == '[') return false;
        // A dash stands for itself only first or last.
        if (a == '-' && k != first && (k + 1 >= n || text[k + 1] != ']')) return false;
        if (a != '-' && k + 2 < n && text[k + 1] == '-' && text[k + 2] != ']') {
          const char b = text[k + 2];
          if (b == '\\' || b == '[' || b == '-' || b < a) return false;
          for (int x = a; x <= b; ++x) in[static_cast<std::size_t>(x)] = true;
          k += 3;
        } else {
          in[static_cast<unsigned char>(a)] = true;
          ++k;
        }
      }
      if (k >= n || k == first) return false;
      // `!=` flips the table for a negated class: in `[^0-9]` the digits become false and every
      // other byte true.
      for (int x = 0; x < 256; ++x) step.chars[x] = in[static_cast<std::size_t>(x)] != negated;
      i = k + 1;
    } else if (special.find(c) != std::string_view::npos) {
      return false;
    } else {
      step.chars[static_cast<unsigned char>(c)] = true;
      ++i;
    }
    if (i < n && (text[i] == '+' || text[i] == '*' || text[i] == '?')) {
      // `+` becomes 1 to no limit, `*` 0 to no limit and `?` 0 to 1.
      step.least = text[i] == '+' ? 1 : 0;
      step.most = text[i] == '?' ? 1 : -1;
      ++i;
      // Lazy and counted repeats are left to std::regex.
      if (i < n && (text[i] == '?' || text[i] == '{' || text[i] == '+' || text[i] == '*')) {
        return false;
      }
    } else if (i < n && text[i] == '{') {
      return false;
    }
    steps_.push_back(step);
  }
  if (groupOpen) return false;
  // Tells a pattern read in full with no steps from one that was refused, as both leave `steps_`
  // empty.
  quickEmpty_ = steps_.empty();
  return true;
}

// Step `step` on from `at`, each repeat taking as many characters as it can
// and giving them back one by one, as the regular expression's search
// tries them; `end` the match's end, `groupAt` its group's bounds.
bool SitePattern::MatchFrom(std::size_t step, std::size_t at, const std::string& name,
                            std::size_t& end, std::size_t groupAt[2]) const {
  // Failed tries overwrite these bounds too, but the successful path writes last. For `(\w+)\d` on
  // `AB12`, the group first ends at 4, where `\d` finds nothing; one character is given back, the
  // end becomes 3, and the group is `AB1`.
  if (static_cast<int>(step) == groupBegin_) groupAt[0] = at;
  if (static_cast<int>(step) == groupEnd_) groupAt[1] = at;
  if (step == steps_.size()) {
    if (end_ && at != name.size()) return false;
    end = at;
    return true;
  }
  const Step& s = steps_[step];
  // Capped by what is left of the name, so the scan cannot run past its end.
  const std::size_t most =
      s.most < 0 ? name.size() - at : std::min<std::size_t>(name.size() - at, s.most);
  std::size_t taken = 0;
  while (taken < most && s.chars[static_cast<unsigned char>(name[at + taken])]) ++taken;
  // Runs from `taken` down to `least`, both included; if fewer than `least` were taken, the body
  // is not entered and the step fails.
  for (std::size_t k = taken + 1; k-- > static_cast<std::size_t>(s.least);) {
    if (MatchFrom(step + 1, at + k, name, end, groupAt)) return true;
    if (k == 0) break;
  }
  return false;
}

std::optional<std::string> SitePattern::Search(const std::string& name) const {
  if (!Quick()) {
    std::smatch match;
    if (!std::regex_search(name, match, regex_)) return std::nullopt;
    // A group that took no part in the match gives the whole match: `(a)?b` on `b` yields `b`.
    return match.size() > 1 && match[1].matched ? match[1].str() : match[0].str();
  }
  // The start may equal the name's length, so a pattern that can match nothing also matches an
  // empty name.
  for (std::size_t from = 0; from <= name.size(); ++from) {
    std::size_t end = 0, groupAt[2] = {0, 0};
    if (MatchFrom(0, from, name, end, groupAt)) {
      if (groupBegin_ >= 0) return name.substr(groupAt[0], groupAt[1] - groupAt[0]);
      return name.substr(from, end - from);
    }
    // With `^` only the start at 0 counts.
    if (start_) break;
  }
  return std::nullopt;
}

// Only the last extension goes: `data/K1.a.asc` gives `K1.a`. A name whose only dot comes first is
// kept whole.
std::string FileSiteName(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace tensavg
