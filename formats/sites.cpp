#include "formats/sites.h"

#include <filesystem>
#include <unordered_map>

namespace tensavg {

namespace {

// The regular expression search recurses about once per character: a name of
// some hundred thousand characters would run it out of stack.
constexpr std::size_t kLongestSearchedName = 1024;

}  // namespace

SiteKey SiteKeyOf(const Specimen& specimen, const std::string& fileSite,
                  const std::regex* pattern) {
  if (!pattern) return {specimen.site.empty() ? fileSite : specimen.site, false, {}};
  if (specimen.name.size() > kLongestSearchedName) {
    return {specimen.name, true,
            "a name of " + std::to_string(specimen.name.size()) +
                " characters is too long for the site pattern: it is a site of its own"};
  }
  std::smatch match;
  if (std::regex_search(specimen.name, match, *pattern)) {
    return {match.size() > 1 && match[1].matched ? match[1].str() : match[0].str(), false, {}};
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
    const SiteKey& key = keys[k];
    if (key.own) {
      problems.push_back({fileName, specimens[indices[k]].line, key.problem});
      // A site of its own even if another unmatched specimen has the same name.
      sites.push_back({key.name, {static_cast<int>(k)}});
      continue;
    }
    // The keys outlive the map, so their names can be its keys.
    const auto [entry, fresh] = byName.try_emplace(key.name, static_cast<int>(sites.size()));
    if (fresh) sites.push_back({key.name, {}});
    sites[entry->second].specimens.push_back(static_cast<int>(k));
  }
  return sites;
}

std::vector<SpecimenSite> GroupSites(const SpecimenSet& set, const std::string& fileSite,
                                     const std::regex* pattern, const std::string& fileName,
                                     std::vector<Problem>& problems) {
  std::vector<int> indices(set.specimens.size());
  std::vector<SiteKey> keys;
  keys.reserve(indices.size());
  for (std::size_t k = 0; k < indices.size(); ++k) {
    indices[k] = static_cast<int>(k);
    keys.push_back(SiteKeyOf(set.specimens[k], fileSite, pattern));
  }
  return GroupByKeys(set.specimens, indices, keys, fileName, problems);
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
