// What the first pass over the data file learns: the collection's name and,
// for every SIT record, its line, its number and where its samples begin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/opened_file.h"
#include "data/record_census.h"

namespace tensavg {

struct SiteEntry {
  std::int64_t SiteLine = 0;    // 1-based line of the SIT record; 0 for none
  float SiteNumber = 0;         // the number the SIT record gives
  std::int64_t BodyOffset = 0;  // byte offset of the start of line SiteLine + 1
};

struct SiteIndex {
  std::string CollectionName;
  std::vector<SiteEntry> entries;  // entries[k - 1] is site k
  RecordCensus census;             // what the records of the file are
  // The file as the first pass read it: a site is loaded only from that file.
  FileIdentity file;

  int SiteCount() const { return static_cast<int>(entries.size()); }
  // Entry k for k in 1..SiteCount; the empty entry (line 0) otherwise.
  SiteEntry Entry(int k) const {
    if (k < 1 || k > SiteCount()) return SiteEntry{};
    return entries[static_cast<std::size_t>(k - 1)];
  }
};

}  // namespace tensavg
