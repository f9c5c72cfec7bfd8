// Specimens grouped into sites.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "formats/specimen_set.h"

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

// The pattern of `--site-pattern` (ECMAScript syntax); nullopt, with the
// reason in `error`, when it is not a valid expression.
std::optional<std::regex> CompileSitePattern(const std::string& text, std::string& error);

// The name a file's own site takes: the file's name without folder or the
// last extension.
std::string FileSiteName(const std::string& path);

}  // namespace tensavg
