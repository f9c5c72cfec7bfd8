// Specimens grouped into sites.
#pragma once

#include <array>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "formats/neutral_form.h"

namespace tensavg {

// The pattern of `--site-pattern` (ECMAScript syntax). Patterns made only
// of single characters, `\d`, `\w`, `.` and plain classes, each perhaps
// followed by `+`, `*` or `?`, with at most one group and `^` or `$`, are
// matched by a search of their own; any other by std::regex. Written by
// hand because std::regex sets up each search anew, about 1,800
// instructions a name, a tenth of reading a large file; both give the same
// matches.
class SitePattern {
 public:
  // Nullopt, with the reason in `error`, when `text` is not a valid expression.
  static std::optional<SitePattern> Compile(const std::string& text, std::string& error);

  // The first match in `name`: its first group, or the whole match if the
  // pattern has no group; nullopt where there is none.
  std::optional<std::string> Search(const std::string& name) const;
  // True where the pattern is matched without std::regex.
  bool Quick() const { return !steps_.empty() || quickEmpty_; }

 private:
  // One character of a class, perhaps repeated.
  struct Step {
    std::array<bool, 256> chars{};
    int least = 1, most = 1;  // most < 0: no limit
  };
  explicit SitePattern(std::regex regex) : regex_(std::move(regex)) {}
  bool ReadQuick(const std::string& text);
  bool MatchFrom(std::size_t step, std::size_t at, const std::string& name, std::size_t& end,
                 std::size_t groupAt[2]) const;

  std::regex regex_;
  std::vector<Step> steps_;
  bool quickEmpty_ = false;           // a quick pattern of no steps (`^`, `()`...)
  bool start_ = false, end_ = false;  // `^`, `$`
  // The group's first step and the step after it; -1 without a group.
  int groupBegin_ = -1, groupEnd_ = -1;
};

struct SpecimenSite {
  std::string name;
  std::vector<int> specimens;  // indices into SpecimenSet::specimens, in file order
};

// Sites in the order of their first specimen. Without a pattern a specimen's
// site is the one its file names, or `fileSite` (the file's name) when the
// file names none. With a pattern it is searched for in each specimen's name
// (not anchored unless it says so) and its first group, or the whole match
// if it has no group, names the site; a name it does not match is reported in
// `problems` and gets a site of its own named after the specimen, as does a
// name too long to search (over 1024 characters).
std::vector<SpecimenSite> GroupSites(const SpecimenSet& set, const std::string& fileSite,
                                     const SitePattern* pattern, const std::string& fileName,
                                     std::vector<Problem>& problems);

// One specimen's place in GroupSites, which depends on that specimen alone
// and so can be found for many specimens at once: the site's name, whether
// it is a site of its own (a name the pattern does not match or cannot
// search), and then the problem to report.
struct SiteKey {
  std::string name;
  bool own = false;
  std::string problem;  // empty unless `own`
};
SiteKey SiteKeyOf(const Specimen& specimen, const std::string& fileSite,
                  const SitePattern* pattern);

// GroupSites from the keys of the specimens `indices` of `specimens` (one
// key each, in that order), reporting the problems in order. The sites list
// the positions in `indices`.
std::vector<SpecimenSite> GroupByKeys(const std::vector<Specimen>& specimens,
                                      const std::vector<int>& indices,
                                      const std::vector<SiteKey>& keys, const std::string& fileName,
                                      std::vector<Problem>& problems);

// SitePattern::Compile.
std::optional<SitePattern> CompileSitePattern(const std::string& text, std::string& error);

// The name a file's own site takes: the file's name without folder or the
// last extension.
std::string FileSiteName(const std::string& path);

}  // namespace tensavg
