// Projection: rho = sin((90 - |I|) / 2) / sin(pi / 4), x = rho sin D,
// y = rho cos D, so a horizontal direction lands on the primitive circle and a
// vertical one at the centre. Worked in double, x and y stored as float.
#include "plot/net.h"

#include <array>
#include <cmath>

#include "plot/net_constants.h"
#include "tensor/constants.h"

namespace tensavg {

double NetRadius(float inclination) {
  return std::sin((90.0 - std::fabs(static_cast<double>(inclination))) * kDegToRad / 2.0) /
         std::sin(kQuarterPi);
}

NetPoint NetPointAt(double radius, double cosDeclination, double sinDeclination) {
  return {static_cast<float>(radius * sinDeclination), static_cast<float>(radius * cosDeclination)};
}

NetPoint ProjectToNet(float declination, float inclination) {
  const double d = static_cast<double>(declination) * kDegToRad;
  return NetPointAt(NetRadius(inclination), std::cos(d), std::sin(d));
}

float PixelWidth(const Display& display, float n) {
  const WorldWindow& w = display.Window();
  return static_cast<float>(static_cast<double>(n) *
                            (static_cast<double>(w.x2) - static_cast<double>(w.x1)) /
                            (kScreenWidth - 1));
}

float PixelHeight(const Display& display, float n) {
  const WorldWindow& w = display.Window();
  return static_cast<float>(-static_cast<double>(n) *
                            (static_cast<double>(w.y2) - static_cast<double>(w.y1)) /
                            (kScreenHeight - 1));
}

namespace {

enum class Tick { Horizontal, Vertical };

// The ticks of the north-south diameter (horizontal) and of the east-west
// diameter (vertical) at inclinations 30 and 60, each with its mirror on the
// other side of the centre, and a cross at the centre.
struct TickMark {
  float declination, inclination;
  Tick tick;
  bool mirrored;
};
constexpr std::array<TickMark, 6> kTicks = {{
    {0, 30, Tick::Horizontal, true},
    {0, 60, Tick::Horizontal, true},
    {0, 90, Tick::Horizontal, false},
    {90, 30, Tick::Vertical, true},
    {90, 60, Tick::Vertical, true},
    {90, 90, Tick::Vertical, false},
}};

void DrawTick(Display& display, NetPoint c, Tick tick) {
  if (tick == Tick::Horizontal) {
    const float half = PixelWidth(display, kTickHalfLength);
    display.DrawLine(c.x - half, c.y, c.x + half, c.y);
  } else {
    const float half = PixelHeight(display, kTickHalfLength);
    display.DrawLine(c.x, c.y - half, c.x, c.y + half);
  }
}

}  // namespace

void DrawNetFrame(Display& display) {
  display.DrawLine(-1.0f, -1.0f, 1.0f, 1.0f, kBlack, LineMode::FilledBox);
  display.DrawCircle(0.0f, 0.0f, 1.0f);
  for (const TickMark& t : kTicks) {
    const NetPoint c = ProjectToNet(t.declination, t.inclination);
    DrawTick(display, c, t.tick);
    if (!t.mirrored) continue;
    if (t.tick == Tick::Horizontal) {
      DrawTick(display, {c.x, -c.y}, t.tick);
    } else {
      DrawTick(display, {-c.x, c.y}, t.tick);
    }
  }
}

}  // namespace tensavg
