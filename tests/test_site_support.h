// Shared by the site and net tests: means built by hand.
#pragma once

#include "tensor/site_mean.h"

namespace tensavg::testing {

// A mean with principal values l1, l2, l3 along north, east and down, and the same deviation
// `sigma` in every component.
inline SiteMean DiagonalMean(float l1, float l2, float l3, float sigma) {
  SiteMean m;
  m.Count = 3;
  m.Defined = true;
  m.MeanTensor = {l1, 0, 0, l2, 0, l3};
  m.ComponentDeviations = {sigma, sigma, sigma, sigma, sigma, sigma};
  m.MeanAxes[0] = {1, 0, 0};
  m.MeanAxes[1] = {0, 1, 0};
  m.MeanAxes[2] = {0, 0, 1};
  m.shape = FabricShape::Neutral;
  return m;
}

}  // namespace tensavg::testing
