// Reading a site's records into samples. LoadSite reads one site; the same
// loop serves any reading that walks the file site by site.
#pragma once

#include <string>

#include "data/field_reader.h"
#include "data/sample_table.h"

namespace tensavg {

// What carries over from one record to the next while a site is read: the
// group text of the last group record (BLO, BPB, CIL, BPC) and the fields of
// the last AMO record. A fresh state is empty texts and zero angles.
struct LoadState {
  std::string GroupText;
  std::string SampleName;
  std::string MarkS, MarkM, MarkA;
  float Orient1 = 0;
  float Orient2 = 0;
};

enum class BodyEnd { NextSite, EndOfFile };

// Reads records from the reader's position, appending a sample to `table` for
// each ANI record, until a type field that is exactly "SIT" (NextSite; the
// reader stands right after that field, FieldLine() is the record's line) or
// the end of the file (EndOfFile).
BodyEnd ReadSiteBody(FieldReader& reader, LoadState& state, SampleTable& table);

// The label of a sample: the core NumberText(group number) + "-" + name, with
// leading blanks making it six characters when shorter, then the flag group
// "[sma]" in which a mark that is exactly "XXX" shows as ".".
std::string SampleLabelFor(const LoadState& state);

}  // namespace tensavg
