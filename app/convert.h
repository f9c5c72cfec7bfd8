// --convert: the sites of any file the program reads, written as a
// collection file, for the tools and scripts that read only that format.
#pragma once

#include <ostream>

#include "app/sample_rows.h"
#include "data/site_source.h"

namespace tensavg {

struct ConvertCount {
  long samples = 0;
  long deselected = 0;  // written as ordinary samples: the format has no selection flag
};

// The COL record with the collection's name; per site a SIT record numbering
// it 1, 2, ... with its name (or its number text) as the second field; per
// sample an AMO record (its label and orientation angles) and an ANI record
// (its label and principal values and axes, from the tensor as read where
// there is one, in double, else as loaded). `chosen` stands in for the sites
// the operator chose samples of. Throws FileError when the file cannot be
// read.
ConvertCount WriteAsCollection(const SiteSource& source, std::ostream& out,
                               const ChosenTables& chosen = {});

}  // namespace tensavg
