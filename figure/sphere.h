// Directions on the unit sphere for the figure's net: x north, y east, z down.
// The net is the equal-area (Lambert) projection of the lower hemisphere,
// radius 1 at the primitive circle: rho = sqrt(2) sin(theta / 2) with theta
// the angle from the vertical, x_net = rho sin D (east), y_net = rho cos D
// (north). Axes are lines, so an upward direction is drawn as its opposite.
// Everything is in double; the figure's resolution is far coarser.
#pragma once

#include <vector>

#include "figure/figure_data.h"

namespace tensavg::figure {

struct Vec {
  double x = 0, y = 0, z = 0;
};

struct NetXY {
  double x = 0, y = 0;  // east and north, the primitive circle of radius 1
};

Vec ToVector(const FigureDirection& d);
FigureDirection ToDirection(const Vec& v);
// The lower-hemisphere point of the axis through v, projected.
NetXY ProjectAxis(const Vec& v);
NetXY ProjectAxis(const FigureDirection& d);

// The points of a confidence region: the intersection of the sphere with the
// elliptic cone about the centre whose half-angles are the region's, i.e.
// centre + tan(A) cos(t) a + tan(B) sin(t) b normalised, for `count` values
// of t around the circle; a and b are the two directions made perpendicular
// to the centre and to each other. Not projected: still on both hemispheres.
std::vector<Vec> EllipsePoints(const FigureEllipse& ellipse, int count);

// A curve of directions as drawn on the net: cut into pieces wherever it
// crosses the horizontal. The part on the upper hemisphere is drawn folded,
// so each piece ends on the primitive circle and the next starts at the
// opposite point. A closed curve that never
// crosses stays one piece whose first point is repeated at its end.
std::vector<std::vector<NetXY>> ProjectCurve(const std::vector<Vec>& points, bool closed);

}  // namespace tensavg::figure
