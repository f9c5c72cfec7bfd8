// Every statistic of one site from its selected measurements, in double: the
// mean tensor of the chosen normalisation with its principal values and axes
// and shape parameters, and Hext's and the bootstrap's statistics of the
// unit-trace tensors (whichever normalisation the mean uses).
//
//   Kmean = mean of Km_i = (K1 + K2 + K3) / 3 over the samples in the mean,
//   shown_k = lambda_k / mean(lambda) * Kmean (3 tau_k Kmean for unit trace).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "stats/bootstrap.h"
#include "stats/eigen_double.h"
#include "stats/hext.h"
#include "stats/shape.h"
#include "stats/tensor_double.h"
#include "tensor/types.h"

namespace tensavg {

struct SiteStats {
  int count = 0;          // measurements whose tensor could be formed
  SymTensor mean;         // of the normalised tensors; valid when count >= 1
  SymEigen eigen;         // of `mean`, values unscaled
  AxisDirection axes[3];  // of eigen.axis, lower hemisphere
  double kmean = 0;
  double shown[3] = {0, 0, 0};
  ShapeParams shape;                         // from eigen.value
  std::optional<HextStats> hext;             // count >= 2 and sigma > 0
  std::optional<BootstrapResult> bootstrap;  // asked for, with Hext's statistics
};

// `selected` are the measurements that enter the mean; one whose tensor cannot
// be formed (NormalisedTensor or UnitTrace empty, or Km not finite) is left
// out. With count 0 only count is meaningful. The bootstrap runs only when
// `bootstrap` is given, on the stream of `sitePosition`.
SiteStats ComputeSiteStats(std::span<const Measurement> selected, Normalisation rule,
                           const std::optional<BootstrapOptions>& bootstrap,
                           std::uint64_t sitePosition);

// One measurement as the statistics take it: its tensor under the mean's
// normalisation, at unit trace, and its Km.
struct StatsInput {
  SymTensor normalised, unitTrace;
  double km = 0;
};
// From the principal values and axes; empty when the tensor cannot be formed.
std::optional<StatsInput> StatsInputOf(const Measurement& m, Normalisation rule);
// From a tensor whose eigenvalues are the principal values (a reader's, in
// double, without the round trip through principal axes): the K1 rule
// divides by its largest eigenvalue, Km is a third of its trace.
std::optional<StatsInput> StatsInputOf(const SymTensor& t, Normalisation rule);

// The same statistics from inputs already formed.
SiteStats ComputeSiteStats(std::span<const StatsInput> inputs,
                           const std::optional<BootstrapOptions>& bootstrap,
                           std::uint64_t sitePosition);

}  // namespace tensavg
