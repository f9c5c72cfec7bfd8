#include "formats/sites.h"

#include <filesystem>
#include <unordered_map>

namespace tensavg {

namespace {

// The regular expression search recurses about once per character: a name of
// some hundred thousand characters would run it out of stack.
constexpr std::size_t kLongestSearchedName = 1024;

}  // namespace

std::vector<SpecimenSite> GroupSites(const SpecimenSet& set, const std::string& fileSite,
                                     const std::regex* pattern, const std::string& fileName,
                                     std::vector<Problem>& problems) {
  std::vector<SpecimenSite> sites;
  std::unordered_map<std::string, int> byName;
  auto add = [&](const std::string& site, int specimen) {
    const auto [entry, fresh] = byName.try_emplace(site, static_cast<int>(sites.size()));
    if (fresh) sites.push_back({site, {}});
    sites[entry->second].specimens.push_back(specimen);
  };
  std::smatch match;
  for (int k = 0; k < static_cast<int>(set.specimens.size()); ++k) {
    const Specimen& specimen = set.specimens[k];
    if (!pattern) {
      add(specimen.site.empty() ? fileSite : specimen.site, k);
      continue;
    }
    if (specimen.name.size() > kLongestSearchedName) {
      problems.push_back({fileName, specimen.line,
                          "a name of " + std::to_string(specimen.name.size()) +
                              " characters is too long for the site pattern: it is a site of "
                              "its own"});
      sites.push_back({specimen.name, {k}});
      continue;
    }
    if (std::regex_search(specimen.name, match, *pattern)) {
      add(match.size() > 1 && match[1].matched ? match[1].str() : match[0].str(), k);
      continue;
    }
    problems.push_back({fileName, specimen.line,
                        "the site pattern does not match the name \"" + specimen.name +
                            "\": it is a site of its own"});
    // A site of its own even if another unmatched specimen has the same name.
    sites.push_back({specimen.name, {k}});
  }
  return sites;
}

std::optional<std::regex> CompileSitePattern(const std::string& text, std::string& error) {
  try {
    return std::regex(text, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    error = e.what();
    return std::nullopt;
  }
}

std::string FileSiteName(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace tensavg
