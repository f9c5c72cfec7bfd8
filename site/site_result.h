// Everything the program shows or writes about one site, worked out in one
// place from the site's samples and their selection: the screen's redraw and
// the report both take their numbers from here, so the report equals the
// screen by construction.
//
// The samples enter the sums in sample order; a selected sample enters when
// its parameters and tensor are defined. The mean is formed when more than one
// sample entered (otherwise only its Count is set), and the uncertainty curves
// when the mean has finite values.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "data/sample_table.h"
#include "site/uncertainty.h"
#include "stats/site_stats.h"
#include "tensor/sample_parameters.h"
#include "tensor/site_mean.h"

namespace tensavg {

// Why a sample did not enter the mean.
enum class LeftOutReason {
  Deselected,  // the operator deselected it
  NoTensor,    // selected, but its indices or tensor cannot be formed
};
struct LeftOutSample {
  int sample = 0;  // 1-based number in the site's table
  LeftOutReason reason = LeftOutReason::Deselected;
};

// What one sample contributes: its parameters, and its normalised tensor when
// it is selected (an unselected sample's tensor is left undefined, as it is
// neither summed nor drawn).
struct SampleContribution {
  SampleParams params;
  SampleTensorResult tensor;
};

// How a site's result is formed: the normalisation of the samples' tensors
// (the mean, its panel and its curves all use it), and whether the field's
// statistics are worked out beside the mean, with or without a bootstrap.
struct SiteSettings {
  Normalisation rule = Normalisation::K1;
  bool stats = false;
  std::optional<BootstrapOptions> bootstrap;  // only with stats
};

struct SiteResult {
  int sampleCount = 0;
  std::vector<SampleContribution> contributions;  // contributions[n - 1] is sample n
  std::vector<int> entered;                       // 1-based sample numbers, in order
  std::vector<LeftOutSample> leftOut;             // every other sample, in order
  SiteSums sums;
  SiteMean mean;  // valid when mean.Count > 1
  // Empty curves unless the mean has finite values and the curves were asked for.
  MeanUncertainty uncertainty;
  Normalisation rule = Normalisation::K1;
  // The field's statistics of the same entered samples, in double, when asked
  // for and the mean is valid: they and the mean never disagree on the samples.
  std::optional<SiteStats> stats;

  int EnteredCount() const { return static_cast<int>(entered.size()); }
};

// Whether the uncertainty curves are wanted, or only their ranges (the same
// numbers, for a caller that draws nothing).
enum class CurveDetail { Curves, RangesOnly };
// Whether each sample's parameters and tensor are kept for the screen, or only
// which samples entered and which were left out (a report's row). The mean,
// the counts and the statistics are the same either way.
enum class SampleDetail { Contributions, CountsOnly };

// The result of the selected samples of `table`. `steps` are the curves'
// steps, kept by the caller so that many sites share them. `sitePosition`
// (1-based, in file order) picks the site's bootstrap stream. With RangesOnly
// the uncertainty's curves stay empty and only its range is set; with
// CountsOnly `contributions` stays empty.
SiteResult ComputeSiteResult(const SampleTable& table, const CurveSteps& steps,
                             const SiteSettings& settings = {}, int sitePosition = 1,
                             CurveDetail detail = CurveDetail::Curves,
                             SampleDetail samples = SampleDetail::Contributions);

}  // namespace tensavg
