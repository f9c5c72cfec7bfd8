// A symmetric second-rank tensor in double, as the field's files give it.
#pragma once

namespace tensavg {

// The six independent components in the field's order s1..s6:
// xx, yy, zz, xy, yz, xz (x north, y east, z down in geographic coordinates;
// the specimen's own axes in specimen coordinates). Kept as read, in double,
// so that statistics never go through a round trip to principal axes.
struct SymTensor {
  double xx = 0, yy = 0, zz = 0, xy = 0, yz = 0, xz = 0;

  double Trace() const { return xx + yy + zz; }

  // Component by component, as a sum of tensors is taken.
  SymTensor& operator+=(const SymTensor& t) {
    xx += t.xx;
    yy += t.yy;
    zz += t.zz;
    xy += t.xy;
    yz += t.yz;
    xz += t.xz;
    return *this;
  }
};

}  // namespace tensavg
