// Bootstrap confidence ellipses of a site's three axes (Constable and Tauxe
// 1990) from its n >= 2 unit-trace tensors.
//
// Each of nb resamples is a pseudo-site of n tensors whose mean gives
// eigenvalues tau^(b) (divided by their sum) and lower-hemisphere axes
// V_k^(b).
//   simple:     n tensors drawn with replacement (n indices per resample);
//   parametric: every tensor's six readings (see hext.h) get independent
//               N(0, sigma^2) noise, sigma the site's Hext sigma, drawn
//               specimen by specimen in the order of the readings; the
//               pseudo-tensor is not renormalised, its eigenvalues are.
// For each axis k the nb axes are put on the side of their principal
// direction (FlipToPrincipalSide), fitted with Kent's ellipse
// (KentEllipse, N = nb) and the half-angles scaled by sqrt(nb): the 95 %
// ellipse of the site's own axis V_k. The eigenvalue bounds are the sorted
// tau_k^(b) at floor(0.025 nb) and floor(0.975 nb).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "stats/eigen_double.h"
#include "tensor/sym_tensor.h"

namespace tensavg {

enum class BootstrapKind { Simple, Parametric };

struct BootstrapOptions {
  BootstrapKind kind = BootstrapKind::Simple;
  int resamples = 1000;  // nb >= 1
  std::uint64_t seed = 1;
};

// A 95 % ellipse: half-angles in degrees (zeta >= eta) with the lower-hemisphere
// direction along which each lies.
struct KentFit {
  AxisDirection mean;  // of the directions' vector sum
  double zeta = 0, eta = 0;
  AxisDirection zetaDir, etaDir;
};

struct BootstrapAxis {
  KentFit ellipse;              // half-angles scaled by sqrt(nb)
  double tauLo = 0, tauHi = 0;  // 2.5 % and 97.5 % bounds of tau_k
  double kLo = 0, kHi = 0;      // the same as 3 tau Kmean, the shown units
};

struct BootstrapResult {
  BootstrapAxis axis[3];  // max, int, min
};

// Empty when fewer than two tensors are given, when a parametric run has no
// Hext sigma (identical tensors), or when nb < 1. `sitePosition` selects the
// site's random stream (SiteStream); `kmean` is the site's mean Km, for kLo
// and kHi. The tensors should have unit trace.
std::optional<BootstrapResult> Bootstrap(std::span<const SymTensor> unitTrace, double kmean,
                                         const BootstrapOptions& options,
                                         std::uint64_t sitePosition);

// Turns every direction more than 90 degrees from the principal eigenvector of
// sum x x^T (taken in the lower hemisphere) round, in place.
void FlipToPrincipalSide(std::span<Vec3d> directions);

// Kent's (1982) 95 % ellipse of unit vectors about their mean direction, with
// the chi-square(2) 95 % point and `nn` in the divisor (the bootstrap passes
// nb and scales by sqrt(nb) afterwards). A root >= 1 gives 90 degrees.
KentFit KentEllipse(std::span<const Vec3d> directions, double nn);

}  // namespace tensavg
