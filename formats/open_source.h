// Opening a data file of any format the program reads as a source of sites.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/site_source.h"
#include "formats/neutral_form.h"
#include "platform/text/text_decoder.h"

namespace tensavg {

// The format of a file from its content (see DetectFormat in readers.h),
// looking at its first bytes only, so that a large collection file is not
// read for it. Nullopt when the file cannot be opened or is not a regular
// file (a FIFO is never opened here).
std::optional<InputFormat> DetectFileFormat(const std::string& path);

struct SourceRequest {
  std::string path;
  InputFormat format = InputFormat::Unknown;  // Unknown: detected from the content
  CoordSystem coordinates = CoordSystem::Geographic;
  std::string sitePattern;   // ECMAScript; empty: the sites the file names
  std::string samplesTable;  // MagIC: empty looks for samples.txt beside the table
  // A collection file's first pass checks every ANI value too (the census of
  // data/record_census.h), not only those of the sites loaded.
  bool checkEveryNumber = false;
  TextEncoding names = TextEncoding::Detect;  // how the names in the file are decoded
};

struct OpenedSource {
  std::unique_ptr<SiteSource> source;  // null when refused
  std::optional<Problem> error;        // why it was refused
  std::vector<Problem> messages;       // for standard error: bad lines, warnings, notes
};

// A collection file gives the collection reader (which reads the file as it
// always has: coordinates and pattern do not apply, and a pattern is noted);
// the other formats are read in pieces, their names decoded to UTF-8, and
// grouped into sites (FormatSource::Read). Refused, with an error naming the
// file (and the line where there is one) and what was expected: a file of a named format that
// cannot be read (one whose format is to be recognised and cannot be opened goes to the collection
// reader, which reports it as it always has), a file of no known format, a MagIC table that is not
// one of anisotropy, a site pattern that is not a valid expression.
OpenedSource OpenSiteSource(const SourceRequest& request);

}  // namespace tensavg
