// The geometry of the DXF mapping: points of records, the placement of a block's entities in a cell, and
// the B-spline through fit points. Plain values; nothing is kept.
#pragma once

#include "dxf/groups.h"
#include "model/element_kinds.h"

#include <cmath>
#include <vector>

#pragma GCC visibility push(hidden)  // the importer's own: inlined and internalised as one

namespace hst::dxf {

using Point = model::kinds::Point3;

constexpr double kPi = 3.14159265358979323846;

// The point of groups `code`, code + 10, code + 20 of `r` (0 for each that is missing).
inline Point pointOf(const Record& r, int code) {
  return Point{r.number(code, 0), r.number(code + 10, 0), r.number(code + 20, 0)};
}

// A placement in the plane (and along z): x' = a x + c y + tx, y' = b x + d y + ty, z' = sz z + tz.
struct Xform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, sz = 1, tz = 0;

  Point apply(const Point& p) const {
    return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, sz * p.z + tz};
  }
  double det() const { return a * d - b * c; }
  double scale() const { return std::sqrt(std::fabs(det())); }
  // The angle (degrees) the direction at `deg` has after the placement.
  double angle(double deg) const {
    if (b != 0 || c != 0 || a <= 0 || d <= 0) {
      double r = deg * kPi / 180;
      double x = std::cos(r), y = std::sin(r);
      deg = std::atan2(b * x + d * y, a * x + c * y) * 180 / kPi;
    }
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360 : deg;
  }
  // This placement after `inner`.
  Xform after(const Xform& inner) const {
    Xform o;
    o.a = a * inner.a + c * inner.b;
    o.b = b * inner.a + d * inner.b;
    o.c = a * inner.c + c * inner.d;
    o.d = b * inner.c + d * inner.d;
    o.tx = a * inner.tx + c * inner.ty + tx;
    o.ty = b * inner.tx + d * inner.ty + ty;
    o.sz = sz * inner.sz;
    o.tz = sz * inner.tz + tz;
    return o;
  }
};

// The poles of the B-spline of `degree` that passes through the points `fit` in order, with the uniform
// clamped knot vector that a B-spline element implies: the curve starts at the first point and ends at the
// last. REQUIRES: 1 <= degree < fit.size().
std::vector<Point> interpolatingPoles(const std::vector<Point>& fit, int degree);

}  // namespace hst::dxf

#pragma GCC visibility pop
