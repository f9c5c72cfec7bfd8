// The table of every sample of a collection (--samples), one row per sample,
// in the report's one streaming pass:
//   site,site_number,sample,label,selected,defined,kmean,kmax,dec_max,inc_max,
//   kint,dec_int,inc_int,kmin,dec_min,inc_min,L,F,P,shape,
//   k1_k2,k2_k3,k1_k3,pj,t,u,q,e
// kmax..inc_min are the values as the file gives them (K1, D1, I1, ...), kmean
// their mean; L, F, P and shape are the sample's own, as the sample panel
// shows them; the ratios and Jelinek's parameters are in double, 7 significant
// digits. `selected` and `defined` are 1 or 0; `defined`: the sample's tensor
// can be formed, so it can enter a mean.
// Undefined values are empty in CSV and null in JSON.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/report.h"
#include "data/site_source.h"
#include "formats/neutral_form.h"

namespace tensavg {

// The sites the operator chose samples of (see app/saved_work.h), by
// position, with the choices applied: they stand in place of the sites as
// loaded.
using ChosenTables = std::map<int, SampleTable>;

void WriteSampleTable(const SiteSource& source, ReportFormat format, std::ostream& out,
                      const ChosenTables& chosen = {});
// The same for the collection file `dataFile`, its names decoded by `names`.
void WriteSampleTable(const std::string& dataFile, ReportFormat format, std::ostream& out,
                      TextEncoding names = TextEncoding::Detect);

// The same samples as a MagIC 3 specimens table (formats/writers.h): the
// label as specimen and sample, the site's name (or number), the tensor as
// read where the file gave one, else formed from the principal values and
// axes, `tiltCorrection` of `system`, result_quality b for a deselected
// sample. A sample whose tensor cannot be formed is left out, and the count
// of them is written in one line to `err`.
void WriteMagicSampleTable(const SiteSource& source, CoordSystem system, std::ostream& out,
                           std::ostream& err, const ChosenTables& chosen = {});

std::vector<std::string> SampleColumns();

}  // namespace tensavg
