// A loop over a real-valued variable in float steps, shared by every curve
// that is walked at a fixed angular step.
#pragma once

namespace tensavg {

// The loop of a real-valued variable: f(v) for v = first, then v
// plus step added in float, while v does not exceed last (fixed before the
// loop). Returns the number of values visited. Where the step is too small
// to change the running value (a declination of 1E30, say), the loop stops
// instead of running for ever. Usable in constant expressions, where f is.
template <class F>
constexpr int ForEachFloatStep(float first, float last, float step, F&& f) {
  int count = 0;
  for (float v = first; v <= last;) {
    f(v);
    ++count;
    const float next = v + step;
    if (!(next > v)) break;
    v = next;
  }
  return count;
}

}  // namespace tensavg
