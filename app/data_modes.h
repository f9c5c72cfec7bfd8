// Opening the data file, whatever its format, for every mode, and the modes
// that run without a display: --report, --samples and --convert.
#pragma once

#include <memory>
#include <ostream>

#include "app/options.h"
#include "data/site_source.h"
#include "site/site_result.h"

namespace tensavg {

// The sites of the data file, read as --input-format says or as its content
// shows, in the asked coordinates and with the site pattern; what the reader
// has to say (lines it could not read, warnings, notes) goes to `err`, one
// line each. Null, with the reason on `err`, when the file is refused: a
// file of none of the formats, a bad site pattern, a MagIC table that is not
// one of anisotropy.
std::unique_ptr<SiteSource> OpenData(const Options& options, std::ostream& err);

// --report, --samples or --convert on the data file, with the choices of
// --selection. Returns the exit status.
int RunWithoutDisplay(const Options& options, const SiteSettings& settings, std::ostream& out,
                      std::ostream& err);

}  // namespace tensavg
