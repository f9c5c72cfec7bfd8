// The marks of one sample on the net.
#pragma once

#include <optional>
#include <vector>

#include "data/sample_table.h"
#include "platform/display.h"
#include "plot/net.h"
#include "tensor/sample_parameters.h"
#include "tensor/types.h"

namespace tensavg {

// The feature that dominates the shape is white, the other dark grey.
int AxisColour(FabricShape shape);
int PlaneColour(FabricShape shape);

// `params` from SampleParameters. A selected sample with a shape and a
// defined tensor gets its plane trace and dashes; every sample its square.
void PlotSample(Display& display, const Sample& sample, const SampleParams& params);

enum class SampleMark { Trace, GeographicDash, SpecimenDash };
struct SampleDot {
  SampleMark mark;
  NetPoint at;
  int colour;
};
// PlotSample in two halves, so that the dots of many samples can be worked
// out at once and drawn in order. The dots are every dot of the trace and
// dashes, in drawing order (trace, geographic dash, specimen-frame dash), for
// the sample's SampleTensor; dots in the upper hemisphere or off any finite
// position are left out. The square at K1 is not a dot.
std::vector<SampleDot> SampleDots(const Sample& sample, const SampleParams& params,
                                  const SampleTensorResult& tensor);
// The 3 x 3 pixel square at the sample's K1, when K1 can be placed.
void DrawSampleSquare(Display& display, const Sample& sample, int colour = kDefaultColour);

}  // namespace tensavg
