// Reading a site's records into samples. LoadSite reads one site; the same
// loop serves any reading that walks the file site by site.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/field_reader.h"
#include "data/plain_record.h"
#include "data/sample_table.h"
#include "data/site_index.h"
#include "platform/text/text_decoder.h"

namespace tensavg {

// What carries over from one record to the next while a site is read: the
// group text of the last group record (BLO, BPB, CIL, BPC) and the fields of
// the last AMO record. A fresh state is empty texts and zero angles. The
// sample's name is decoded to UTF-8 as its AMO record is read, by `names`.
struct LoadState {
  explicit LoadState(TextEncoding encoding = TextEncoding::Detect) : names(encoding) {}

  TextDecoder names;
  std::string GroupText;
  // The group text's leading number and its label text, NumberText of it and
  // "-", taken once per group record rather than once per sample.
  float GroupNumber = 0;
  std::string GroupCore = "0-";
  std::string SampleName;
  // Its characters (not bytes), counted where it is set.
  std::size_t SampleNameCharacters = 0;
  // Whether the AMO record's S, M and A marks are the hidden mark.
  bool HiddenS = false, HiddenM = false, HiddenA = false;
  float Orient1 = 0;
  float Orient2 = 0;
};

// Site k of the index; k outside 1..SiteCount reads from the first line.
// Every loading starts from an empty reading state, so a site reads the same
// whichever sites were loaded before. Throws FileError when the file cannot
// be opened or read.
SampleTable LoadSite(const std::string& fileName, const SiteIndex& index, int k,
                     TextEncoding names = TextEncoding::Detect);

// Reads records from the reader's position, appending a sample to `table` for
// each ANI record, until a type field that is exactly "SIT" (the reader then
// stands right after that field, FieldLine() is the record's line) or the end
// of the file. With `plain`, the values of the plain ANI lines it kept for
// these bytes are taken from there (see SkipOtherRecords).
void ReadSiteBody(FieldReader& reader, LoadState& state, SampleTable& table,
                  const PlainRecords* plain = nullptr);

// The site whose records are `bytes`, the file's bytes from `begin` (its
// body's first line) on, read from the plain lines the census kept of them
// (`plain`) when those are every line from `begin` up to `bodyEnd`, where
// the record that ends the site (a SIT record, or the end of the file)
// begins: the samples ReadSiteBody gives, which replace those of `table`
// (their room reused). False, with nothing changed, when a line between is
// not among them.
bool ReadSiteFromPlainRecords(std::string_view bytes, std::int64_t begin, std::int64_t bodyEnd,
                              const PlainRecords& plain, LoadState& state, SampleTable& table);

}  // namespace tensavg
