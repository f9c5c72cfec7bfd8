// The marks of one sample on the net.
#pragma once

#include <optional>

#include "data/sample_table.h"
#include "platform/display.h"
#include "tensor/sample_parameters.h"
#include "tensor/types.h"

namespace tensavg {

int AxisColour(FabricShape shape);
int PlaneColour(FabricShape shape);

// `params` from SampleParameters. A selected sample with a shape and a
// defined tensor gets its plane trace and dashes; every sample its square.
void PlotSample(Display& display, const Sample& sample, const SampleParams& params);

}  // namespace tensavg
