#include "figure/sphere.h"

#include <cmath>
#include <numbers>

namespace tensavg::figure {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

Vec Scaled(const Vec& v, double s) {
  return {v.x * s, v.y * s, v.z * s};
}
Vec Sum(const Vec& a, const Vec& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
double Dot(const Vec& a, const Vec& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec Cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec Unit(const Vec& v) {
  const double n = std::sqrt(Dot(v, v));
  return n > 0 ? Scaled(v, 1.0 / n) : v;
}

// The point where the segment from a to b crosses z = 0 (a.z and b.z of
// opposite signs), on the unit circle.
Vec HorizontalCrossing(const Vec& a, const Vec& b) {
  const double s = a.z / (a.z - b.z);
  Vec p = Sum(a, Scaled(Sum(b, Scaled(a, -1)), s));
  p.z = 0;
  return Unit(p);
}

}  // namespace

Vec ToVector(const FigureDirection& d) {
  const double D = d.declination * kDegree, I = d.inclination * kDegree;
  return {std::cos(I) * std::cos(D), std::cos(I) * std::sin(D), std::sin(I)};
}

FigureDirection ToDirection(const Vec& v) {
  const Vec u = Unit(v);
  double dec = std::atan2(u.y, u.x) / kDegree;
  if (dec < 0) dec += 360;
  return {dec, std::asin(std::fmax(-1.0, std::fmin(1.0, u.z))) / kDegree};
}

NetXY ProjectAxis(const Vec& v) {
  const Vec u = Unit(v.z < 0 ? Scaled(v, -1) : v);
  // rho = sqrt(2) sin(theta / 2) = sqrt(1 - cos theta) with cos theta = z;
  // the horizontal part (x, y) has length sin theta, so scale it by
  // rho / sin theta = 1 / sqrt(1 + z) (exact at the centre too).
  const double s = 1.0 / std::sqrt(1.0 + u.z);
  return {u.y * s, u.x * s};
}

NetXY ProjectAxis(const FigureDirection& d) {
  return ProjectAxis(ToVector(d));
}

std::vector<Vec> EllipsePoints(const FigureEllipse& e, int count) {
  const Vec c = Unit(ToVector(e.centre));
  Vec a = ToVector(e.towardsA);
  a = Unit(Sum(a, Scaled(c, -Dot(a, c))));
  // b from the cross product keeps the frame right-handed whatever side
  // towardsB was given on; its half-angle belongs to the line, not the sense.
  Vec b = Cross(c, a);
  const double ta = std::tan(e.halfAngleA * kDegree), tb = std::tan(e.halfAngleB * kDegree);
  std::vector<Vec> points;
  points.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = 2.0 * std::numbers::pi * i / count;
    points.push_back(Unit(Sum(c, Sum(Scaled(a, ta * std::cos(t)), Scaled(b, tb * std::sin(t))))));
  }
  return points;
}

std::vector<std::vector<NetXY>> ProjectCurve(const std::vector<Vec>& points, bool closed) {
  std::vector<std::vector<NetXY>> pieces;
  if (points.empty()) return pieces;
  pieces.emplace_back();
  const std::size_t segments = closed ? points.size() : points.size() - 1;
  pieces.back().push_back(ProjectAxis(points[0]));
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec& a = points[i];
    const Vec& b = points[(i + 1) % points.size()];
    if ((a.z < 0) != (b.z < 0)) {
      // A piece on the upper hemisphere is drawn folded, so it reaches the
      // primitive circle at the crossing's opposite.
      const Vec p = HorizontalCrossing(a, b);
      const Vec seenFromA = a.z < 0 ? Scaled(p, -1) : p;
      pieces.back().push_back(ProjectAxis(seenFromA));
      pieces.emplace_back();
      pieces.back().push_back(ProjectAxis(Scaled(seenFromA, -1)));
    }
    pieces.back().push_back(ProjectAxis(b));
  }
  // A closed curve cut somewhere: its last piece runs on into its first.
  if (closed && pieces.size() > 1) {
    std::vector<NetXY>& last = pieces.back();
    last.insert(last.end(), pieces.front().begin() + 1, pieces.front().end());
    pieces.front() = std::move(last);
    pieces.pop_back();
  }
  return pieces;
}

}  // namespace tensavg::figure
