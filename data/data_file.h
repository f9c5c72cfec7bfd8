// Reading the data file: the first pass that builds the site index and the
// loading of one site's samples.
#pragma once

#include <string>
#include <string_view>

#include "data/sample_table.h"
#include "data/site_index.h"

namespace tensavg {

// Throws FileError when the file cannot be opened or read.
SiteIndex BuildSiteIndex(const std::string& fileName);
// Site k of the index; k outside 1..SiteCount reads from the first line.
// Throws FileError when the file cannot be opened or read.
SampleTable LoadSite(const std::string& fileName, const SiteIndex& index, int k);

// The number conversion of the reader: sign, digits, point, exponent (E or D);
// text that does not begin with a number gives 0. Rounded to float.
float ParseNumber(std::string_view text);
// x written without a leading blank; ParseNumber reads it back exactly.
std::string NumberText(float x);

}  // namespace tensavg
