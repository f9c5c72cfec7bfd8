// Specimens grouped into sites.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "formats/neutral_form.h"

namespace tensavg {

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
                                     const std::regex* pattern, const std::string& fileName,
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
SiteKey SiteKeyOf(const Specimen& specimen, const std::string& fileSite, const std::regex* pattern);

// GroupSites from the keys of the specimens `indices` of `specimens` (one
// key each, in that order), reporting the problems in order. The sites list
// the positions in `indices`.
std::vector<SpecimenSite> GroupByKeys(const std::vector<Specimen>& specimens,
                                      const std::vector<int>& indices,
                                      const std::vector<SiteKey>& keys, const std::string& fileName,
                                      std::vector<Problem>& problems);

// The pattern of `--site-pattern` (ECMAScript syntax); nullopt, with the
// reason in `error`, when it is not a valid expression.
std::optional<std::regex> CompileSitePattern(const std::string& text, std::string& error);

// The name a file's own site takes: the file's name without folder or the
// last extension.
std::string FileSiteName(const std::string& path);

}  // namespace tensavg
