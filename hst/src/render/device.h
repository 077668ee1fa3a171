// Device coordinates: a picture's points (pixels or points, y down), the boxes of them, the transform from
// the model's units onto them, and cutting strokes and rings to a box. Plain values, shared by every part
// of the renderer.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "render/element_index.h"

namespace hst::render {

constexpr double kPi = 3.14159265358979323846;
// Device coordinates are kept within this far of the picture: cairo holds them as 24.8 fixed point.
constexpr double kDeviceLimit = 1 << 20;
// How far past the picture a painter hands strokes to cairo: more than the widest pen (34 pixels
// highlighted) and its caps.
constexpr double kClipMargin = 40;

struct Pt {
  double x, y;
};

// World (units of resolution, y up) to device (pixels or points, y down). The difference from the centre is
// taken of halves, (x/2 - cx/2) * 2s: the same number as (x - cx) * s, but finite for any two finite
// coordinates (an imported line from -1e308 to 1e308 overflows x - cx).
struct Xform {
  double s = 1, cx = 0, cy = 0, ox = 0, oy = 0;
  Pt operator()(double x, double y) const {
    const double s2 = 2 * s;
    return {(x * 0.5 - cx * 0.5) * s2 + ox, oy - (y * 0.5 - cy * 0.5) * s2};
  }
};

struct Box {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  void add(Pt p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  void add(const Box& b) {
    if (b.x0 <= b.x1) add(Pt{b.x0, b.y0}), add(Pt{b.x1, b.y1});
  }
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// The rectangle of the model that device rectangle (x0, y0) to (x1, y1) shows.
inline WorldBox worldOf(const Xform& xf, double x0, double y0, double x1, double y1) {
  // Beyond the largest number, the box reaches as far as numbers go.
  auto finite = [](double v) { return std::clamp(v, -DBL_MAX, DBL_MAX); };
  return WorldBox{finite((x0 - xf.ox) / xf.s + xf.cx), finite(xf.cy + (xf.oy - y1) / xf.s),
                  finite((x1 - xf.ox) / xf.s + xf.cx), finite(xf.cy + (xf.oy - y0) / xf.s)};
}

// The device rectangle a painter draws within: the picture, widened by the widest pen and its caps.
struct ClipBox {
  double x0, y0, x1, y1;
  bool holds(const Pt& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  bool holds(const Box& b) const { return b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1; }
};

// Cuts segment a-b to the box (Liang-Barsky); false when nothing of it is left.
bool clipSegment(Pt& a, Pt& b, const ClipBox& box);

// Cuts a closed ring to the box (Sutherland-Hodgman), into `out` (empty when nothing is left).
void clipRing(const Pt* in, size_t n, const ClipBox& box, std::vector<Pt>& out);

}  // namespace hst::render
