// The marks of one sample on the net.
#pragma once

#include <optional>
#include <vector>

#include "data/sample_table.h"
#include "platform/display.h"
#include "plot/net.h"
#include "plot/net_pixels.h"
#include "tensor/sample_parameters.h"
#include "tensor/types.h"

namespace tensavg {

// The feature that dominates the shape is white, the other dark grey.
int AxisColour(FabricShape shape);
int PlaneColour(FabricShape shape);

enum class SampleMark { Trace, GeographicDash, SpecimenDash };
struct SampleDot {
  SampleMark mark;
  NetPoint at;
  int colour;
};
// A sample is drawn as its dots, then its square: the dots of many samples
// can so be worked out at once and drawn in order. `params` and `tensor` are
// the sample's SampleParameters and SampleTensor; a selected sample with a
// shape and a defined tensor has the dots of its plane trace and dashes, in
// drawing order (trace, geographic dash, specimen-frame dash), dots in the
// upper hemisphere or off any finite position left out. Every sample has its
// square.
std::vector<SampleDot> SampleDots(const Sample& sample, const SampleParams& params,
                                  const SampleTensorResult& tensor);

// The sine and cosine of each angle at which a plane trace is walked: the same
// for every sample, so a redraw works them out once.
struct TraceTrig {
  std::vector<double> s, c;
};
TraceTrig MakeTraceTrig();
// SampleDots with the trace's trig given.
std::vector<SampleDot> SampleDots(const Sample& sample, const SampleParams& params,
                                  const SampleTensorResult& tensor, const TraceTrig& trace);
// The pixels that drawing the dots of SampleDots with DrawPoint lights, in
// the same order (dots off the screen left out), found with `net`: the
// redraw's way, which spares most dots the projection's trig.
using SamplePixel = ColouredPixel;
std::vector<SamplePixel> SamplePixels(const Sample& sample, const SampleParams& params,
                                      const SampleTensorResult& tensor, const TraceTrig& trace,
                                      const NetPixels& net);
// The same pixels drawn as they are found, in the same order: the redraw's
// way on one thread.
void DrawSamplePixels(Display& display, const Sample& sample, const SampleParams& params,
                      const SampleTensorResult& tensor, const TraceTrig& trace,
                      const NetPixels& net);
// The 3 x 3 pixel square at the sample's K1, when K1 can be placed.
void DrawSampleSquare(Display& display, const Sample& sample, int colour = kDefaultColour);

}  // namespace tensavg
