// The outline of each element kind: curves in chords fine enough for their size on the picture, the
// compound kinds (dimensions, multi-lines, cones, surfaces, meshes) as the lines they are seen as from above.
#include "render/outline.h"

#include <algorithm>
#include <cstdio>

namespace hst::render {
namespace {

// Justifications (docs/views.md): across = code / 3 % 3 (left, centre, right), up = code % 3 (baseline,
// middle, top).
constexpr uint32_t kLeftBaseline = 0, kLeftTop = 2, kCentreMiddle = 4;

// Segments for a curve of `pixels` device length: enough that a chord strays by under a quarter pixel.
int segmentsFor(double radiusPixels, double sweepRad) {
  const double r = std::max(radiusPixels, 0.0);
  // A chord over the angle step strays r * (1 - cos(step / 2)) from its arc, and setting that to
  // 0.25 gives this step. At r = 100 it is about 0.1415 radians, so a full circle takes 45
  // segments. For a pixel or less, quarter turns will do.
  const double step = r > 1 ? 2 * std::acos(std::max(0.0, 1 - 0.25 / r)) : kPi / 2;
  // The upper bound wins over the quarter pixel: a full circle stays at 720 segments once its
  // radius passes about 26,000 pixels.
  return std::clamp(static_cast<int>(std::ceil(std::fabs(sweepRad) / step)), 2, 720);
}

// Steps the parameter evenly over the sweep in the ellipse's own axes, then turns each point by
// rotDeg and moves it to the centre. startDeg and sweepDeg are parameter angles, which differ from
// directions seen from the centre when a and b differ.
void ellipseArc(Outline& o, const Point3& c, double a, double b, double rotDeg, double startDeg,
                double sweepDeg, bool closed) {
  const double rot = rotDeg * kPi / 180, start = startDeg * kPi / 180, sweep = sweepDeg * kPi / 180;
  // At the same step, a chord of the ellipse strays no more than one of a circle with the larger
  // radius.
  const int n = o.segments(segmentsFor(std::max(a, b) * o.scale(), sweep));
  const double cr = std::cos(rot), sr = std::sin(rot);
  o.begin();
  for (int i = 0; i <= n; ++i) {
    // The last point of a full turn is the first one again; close() joins the run instead.
    if (closed && i == n) break;
    const double t = start + sweep * i / n;
    const double x = a * std::cos(t), y = b * std::sin(t);
    o.add(c.x + x * cr - y * sr, c.y + x * sr + y * cr);
  }
  if (closed) o.close();
}

// A uniform B-spline of `order` over `count` poles (clamped at both ends, or periodic when closed), at
// parameter t in [0, 1]: de Boor's evaluation.
Point3 bsplinePoint(const Point3* poles, size_t count, int order, bool closed, double t) {
  const int k = order;
  // When closed, the first k - 1 poles come round again at the end: 5 poles of order 4 count as 8,
  // and pole() wraps the index.
  const size_t n = closed ? count + static_cast<size_t>(k - 1) : count;  // poles, wrapped when closed
  auto pole = [&](size_t i) { return poles[i % count]; };
  // Open, 5 poles of order 4 have the knots 0 0 0 0 1 2 2 2 2; the repeats make the curve start
  // and end on its end poles. Closed, the knots are the plain integers.
  auto knot = [&](long i) -> double {
    if (closed) return static_cast<double>(i);
    const long last = static_cast<long>(n) - k + 1;  // spans
    return static_cast<double>(std::clamp(i - (k - 1), 0L, last));
  };
  const long spans = closed ? static_cast<long>(count) : static_cast<long>(n) - k + 1;
  const double u = closed ? (k - 1) + t * static_cast<double>(spans) : t * static_cast<double>(spans);
  long span = closed ? static_cast<long>(std::floor(u)) : static_cast<long>(std::floor(u)) + (k - 1);
  // At t = 1 the floor lands one past the last span. With 5 open poles of order 4, u = 2 gives
  // span 5, which is brought back to 4.
  span = std::clamp(span, static_cast<long>(k - 1), static_cast<long>(n) - 1);
  // Both callers turn away orders above 15, and fewer poles than the order, before they come here;
  // this array and the pole indexes rely on that.
  Point3 d[16];
  for (int j = 0; j < k; ++j) d[j] = pole(static_cast<size_t>(span - (k - 1) + j));
  // Each round blends neighbours in place. j runs downwards so that d[j - 1] still holds the
  // previous round's value when d[j] is made from it.
  for (int r = 1; r < k; ++r)
    for (int j = k - 1; j >= r; --j) {
      const long i = span - (k - 1) + j;
      const double lo = knot(i), hi = knot(i + k - r);
      // Equal knots would make the divisor zero, so they give 0 instead.
      const double alpha = hi > lo ? (u - lo) / (hi - lo) : 0.0;
      d[j] = Point3{(1 - alpha) * d[j - 1].x + alpha * d[j].x, (1 - alpha) * d[j - 1].y + alpha * d[j].y,
                    (1 - alpha) * d[j - 1].z + alpha * d[j].z};
    }
  return d[k - 1];
}

// Length in plan, with z left out. Fewer than two points give 0, which puts the callers at their
// lower bound.
double polygonPixels(const Outline& o, const Point3* p, size_t n) {
  double length = 0;
  for (size_t i = 1; i < n; ++i) length += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return length * o.scale();
}

void bsplineCurve(Outline& o, const Point3* poles, size_t count, int order, bool closed) {
  // Returning before begin() means that a refused curve leaves no empty run behind.
  if (count == 0 || order < 2 || order > 15 || count < static_cast<size_t>(order)) return;
  // About one chord for every 3 pixels of the control polygon: 600 pixels ask for 200.
  const int n = o.segments(std::clamp(static_cast<int>(polygonPixels(o, poles, count) / 3), 8, 2000));
  o.begin();
  for (int i = 0; i <= n; ++i) {
    if (closed && i == n) break;
    o.add(bsplinePoint(poles, count, order, closed, static_cast<double>(i) / n));
  }
  if (closed) o.close();
}

// A curve through its points: Catmull-Rom between each pair.
void interpolatingCurve(Outline& o, const Point3* p, size_t n) {
  if (n < 2) return;
  o.begin();
  o.add(p[0]);
  for (size_t i = 0; i + 1 < n; ++i) {
    // At either end the missing neighbour is replaced by the end point itself, so two points are
    // enough.
    const Point3& p0 = p[i == 0 ? 0 : i - 1];
    const Point3 &p1 = p[i], &p2 = p[i + 1];
    const Point3& p3 = p[i + 2 < n ? i + 2 : n - 1];
    const int steps = o.segments(std::clamp(static_cast<int>(polygonPixels(o, &p[i], 2) / 3), 2, 200));
    // s starts at 1 because the pair's first point is already in the run, from the add above or
    // from the last step of the pair before.
    for (int s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps, t2 = t * t, t3 = t2 * t;
      auto blend = [&](double a, double b, double c, double d) {
        // This is b at t = 0 and c at t = 1, so the curve passes through the points, while a and d
        // only shape it between them. For 0, 0, 10, 20 at t = 0.5 it gives 4.375.
        return 0.5 *
               (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      o.add(blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y));
    }
  }
}

// A dimension: extension lines from the measured points to the dimension line through the last point, the
// line itself with ticks, and its value (the distance in sub-units) above its middle.
void dimension(Outline& o, const model::kinds::DimensionBody& d, const Point3* p, double uorPerSub) {
  const size_t n = d.count;
  if (n < 2) return;
  // With three points or more the last one only places the line, so 4 points make two dimensions
  // in a row. With two, both are measured and the line runs straight between them.
  const size_t measured = n >= 3 ? n - 1 : n;
  const Point3& place = p[n - 1];
  for (size_t i = 0; i + 1 < measured; ++i) {
    const Point3 &a = p[i], &b = p[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    // Coincident points have no direction to divide out.
    if (len == 0) continue;
    const double ux = dx / len, uy = dy / len;
    // The offset of the dimension line: the part of (place - a) across the measured direction.
    const double off = n >= 3 ? (place.x - a.x) * -uy + (place.y - a.y) * ux : 0.0;
    // For a = (0, 0), b = (100, 0) and the last point at (30, 20), off is 20 and the line runs
    // from (0, 20) to (100, 20).
    const Point3 qa{a.x - uy * off, a.y + ux * off, 0}, qb{b.x - uy * off, b.y + ux * off, 0};
    if (off != 0) {
      o.begin(), o.add(a), o.add(qa);
      o.begin(), o.add(b), o.add(qb);
    }
    o.begin(), o.add(qa), o.add(qb);
    // Without a height of its own the text follows the measured length: 100 units give a height of
    // 4 and a tick of 2.
    const double height = d.textHeight > 0 ? d.textHeight : len / 25;
    const double tick = height * 0.5;
    for (const Point3& q : {qa, qb}) {
      o.begin();
      // The tick crosses the line at 45 degrees, centred on its end.
      o.add(q.x - (ux + uy) * tick, q.y - (uy - ux) * tick);
      o.add(q.x + (ux + uy) * tick, q.y + (uy - ux) * tick);
    }
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", len / uorPerSub);
    // The value goes on the far side of the line from the measured points, so it stays clear of
    // the extension lines.
    const double side = off >= 0 ? 1 : -1;
    double angle = std::atan2(uy, ux) * 180 / kPi;
    // atan2 gives -180 to 180, and half a turn is added to what would read upside down: -135
    // becomes 45. The limits lie just off 90 so that vertical lines read at 90 whichever way they
    // were measured.
    if (angle > 90.0001 || angle < -89.9999) angle += 180;  // keep the value upright
    const Point3 mid{(qa.x + qb.x) / 2 - uy * height * 0.8 * side,
                     (qa.y + qb.y) / 2 + ux * height * 0.8 * side, 0};
    o.ownedText(mid, height, angle, kCentreMiddle, value);
  }
}

// Offset polylines of a multi-line's work line, one per offset, with mitred corners.
void multiLine(Outline& o, const double* offsets, size_t lines, const Point3* p, size_t n) {
  if (n < 2) return;
  for (size_t l = 0; l < lines; ++l) {
    o.begin();
    for (size_t i = 0; i < n; ++i) {
      // The unit normal to the left of the direction from a to b, so positive offsets lie on the
      // left of the work line. Coincident points give a zero normal instead of a division by zero.
      auto normal = [&](size_t a, size_t b) {
        const double dx = p[b].x - p[a].x, dy = p[b].y - p[a].y, len = std::hypot(dx, dy);
        return len > 0 ? Pt{-dy / len, dx / len} : Pt{0, 0};
      };
      Pt nrm;
      if (i == 0) {
        nrm = normal(0, 1);
      } else if (i == n - 1) {
        nrm = normal(n - 2, n - 1);
      } else {
        const Pt a = normal(i - 1, i), b = normal(i, i + 1);
        Pt m{a.x + b.x, a.y + b.y};
        const double dot = m.x * a.x + m.y * a.y;
        // Dividing by the dot product lengthens the normal so that both neighbouring lines keep
        // their full offset. At a right-angled corner with normals (0, 1) and (-1, 0), m is (-1,
        // 1) and dot is 1, so the corner moves by 1.41 times the offset. When the line doubles
        // back, the sum vanishes and the first normal is used.
        nrm = std::fabs(dot) > 1e-9 ? Pt{m.x / dot, m.y / dot} : a;
      }
      o.add(p[i].x + nrm.x * offsets[l], p[i].y + nrm.y * offsets[l]);
    }
  }
}

// A cone seen from above: the circles at both ends (ellipses when its axis leans) and the two lines that
// join them at the sides.
void cone(Outline& o, const model::kinds::ConeBody& c) {
  const double ax = c.top.x - c.base.x, ay = c.top.y - c.base.y, az = c.top.z - c.base.z;
  const double len = std::sqrt(ax * ax + ay * ay + az * az), flat = std::hypot(ax, ay);
  // How far the end circles flatten in plan: an upright axis gives 1, one lying flat gives 0. An
  // axis of (3, 0, 4) gives 0.8, so a radius of 10 is drawn as 10 by 8.
  const double squash = len > 0 ? std::fabs(az) / len : 1.0;
  // The added 90 degrees puts the long axis of the ellipse across the direction in which the cone
  // leans.
  const double rotDeg = flat > 0 ? std::atan2(ay, ax) * 180 / kPi + 90 : 0.0;
  const double rot = rotDeg * kPi / 180;
  struct End {
    Point3 c;
    double r;
  };
  for (const End& e : {End{c.base, c.baseRadius}, End{c.top, c.topRadius}}) {
    // A pointed end has no circle; the side lines below still meet there.
    if (e.r <= 0) continue;
    // The floor keeps a sliver of width when the axis lies flat.
    ellipseArc(o, e.c, e.r, std::max(e.r * squash, e.r * 1e-3), rotDeg, 0, 360, true);
  }
  for (double side : {1.0, -1.0}) {
    o.begin();
    // The side lines join the ends of the long axes, at the same angle as the ellipses.
    o.add(c.base.x + side * c.baseRadius * std::cos(rot), c.base.y + side * c.baseRadius * std::sin(rot));
    o.add(c.top.x + side * c.topRadius * std::cos(rot), c.top.y + side * c.topRadius * std::sin(rot));
  }
}

// A B-spline surface as a wire frame: its four edges and three lines across each way.
void bsplineSurface(Outline& o, const model::kinds::BsplineSurfaceBody& b, const Point3* poles) {
  const size_t nu = b.uPoles, nv = b.vPoles;
  const int ku = static_cast<int>(b.uOrder), kv = static_cast<int>(b.vOrder);
  // bsplinePoint needs these limits in both directions.
  if (ku < 2 || kv < 2 || ku > 15 || kv > 15 || nu < static_cast<size_t>(ku) || nv < static_cast<size_t>(kv))
    return;
  std::vector<Point3> column(nv), row(nu);
  auto surfacePoint = [&](double u, double v) {
    // Each row of nu poles is first reduced to its point at u, and those nv points then serve as
    // the poles of a curve in v. The u index therefore runs fastest in the pole array.
    for (size_t j = 0; j < nv; ++j) column[j] = bsplinePoint(poles + j * nu, nu, ku, false, u);
    return bsplinePoint(column.data(), nv, kv, false, v);
  };
  const int steps = 24;
  for (int line = 0; line <= 4; ++line) {
    const double fixed = line / 4.0;
    for (int way = 0; way < 2; ++way) {
      o.begin();
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        o.add(way == 0 ? surfacePoint(t, fixed) : surfacePoint(fixed, t));
      }
    }
  }
}

// origin is the corner with the smallest x and y when w and h are positive.
void rectangle(Outline& o, const Point3& origin, double w, double h) {
  o.begin();
  o.add(origin.x, origin.y), o.add(origin.x + w, origin.y), o.add(origin.x + w, origin.y + h),
      o.add(origin.x, origin.y + h);
  o.close();
}

// A shared cell placed without components (its definition is not in the file): a cross and its name.
bool placementOutline(Outline& o, const HstElementHeader* e, size_t bytes) {
  using namespace model::kinds;
  if (const SharedCellBody* c = body<SharedCellBody>(e, bytes)) {
    if (e->componentCount != 0) return false;
    const char* name = textAt(e, bytes, kHead + sizeof *c, c->nameBytes);
    // Dividing by the scale makes the arm 8 pixels long at any zoom; the name's height and width
    // are set the same way.
    const double arm = 8 / o.scale();
    o.begin(), o.add(c->origin.x - arm, c->origin.y), o.add(c->origin.x + arm, c->origin.y);
    o.begin(), o.add(c->origin.x, c->origin.y - arm), o.add(c->origin.x, c->origin.y + arm);
    if (name != nullptr && c->nameBytes != 0)
      o.text(Point3{c->origin.x + arm, c->origin.y + arm, 0}, 10 / o.scale(), 8 / o.scale(), 0, 0, name,
             c->nameBytes);
    return true;
  }
  return false;
}

// A raster: its rectangle and its size.
bool rasterOutline(Outline& o, const HstElementHeader* e, size_t bytes) {
  using namespace model::kinds;
  if (const RasterBody* r = body<RasterBody>(e, bytes)) {
    const double w = r->columns * r->pixelSize, h = r->rows * r->pixelSize;
    rectangle(o, r->origin, w, h);
    char name[64];
    std::snprintf(name, sizeof name, "raster %ux%u", r->columns, r->rows);
    // The label's height is a fortieth of the shorter side, so it grows with the raster: 2000 by
    // 1000 units give 25. It also serves as the margin from the corner.
    const double size = std::min(w, h) / 40;
    o.ownedText(Point3{r->origin.x + size, r->origin.y + h - size, 0}, size, 0, kLeftTop, name);
    return true;
  }
  return false;
}

// A raster attachment: its rectangle and its file.
bool attachmentOutline(Outline& o, const HstElementHeader* e, size_t bytes) {
  using namespace model::kinds;
  if (const RasterAttachmentBody* r = body<RasterAttachmentBody>(e, bytes)) {
    rectangle(o, r->origin, r->width, r->height);
    const char* file = textAt(e, bytes, kHead + sizeof *r, r->fileBytes);
    const double size = std::min(r->width, r->height) / 40;
    // A file name that can't be read costs only the label; the rectangle is already in the
    // outline.
    if (file != nullptr)
      o.ownedText(Point3{r->origin.x + size, r->origin.y + size, 0}, size, 0, kLeftBaseline, file);
    return true;
  }
  return false;
}

// A mesh: each face as a closed run of its vertices.
bool meshOutline(Outline& o, const HstElementHeader* e, size_t bytes) {
  using namespace model::kinds;
  if (const MeshBody* m = body<MeshBody>(e, bytes)) {
    const Point3* v = trailing<Point3>(e, bytes, kHead + sizeof *m, m->vertexCount);
    // The indexes follow directly after the vertex array, so their offset depends on vertexCount.
    const int32_t* idx = trailing<int32_t>(
        e, bytes, kHead + sizeof *m + size_t{m->vertexCount} * sizeof(Point3), m->indexCount);
    if (v == nullptr || idx == nullptr) return false;
    bool open = false;
    for (uint32_t i = 0; i < m->indexCount; ++i) {
      // A negative index ends a face: 0 1 2 -1 2 3 0 -1 makes two triangles. Testing open keeps
      // repeated or leading marks from closing a run that was never begun.
      if (idx[i] < 0) {
        if (open) o.close();
        open = false;
        continue;
      }
      // An index past the vertices is passed over, and the face goes on with its other corners.
      // Negative ones are already gone, so the cast keeps the value.
      if (static_cast<uint32_t>(idx[i]) >= m->vertexCount) continue;
      if (!open) o.begin(), open = true;
      o.add(v[idx[i]]);
    }
    // The last face need not be followed by a negative index.
    if (open) o.close();
    return true;
  }
  return false;
}

}  // namespace

// Picks the outline by element type, after checking that the body and the arrays behind it could
// be had from the element's bytes. Each false return comes before anything is added to o, so a
// caller that gets false finds the outline as it was.
bool outlineOf(Outline& o, const HstElementHeader* e, size_t bytes, double uorPerSub) {
  using namespace model::kinds;
  switch (e->type) {
    case kLine:
      if (const LineBody* l = body<LineBody>(e, bytes)) {
        o.begin(), o.add(l->start), o.add(l->end);
        return true;
      }
      return false;
    // The three kinds share one body and point array; they differ in that a curve is smoothed
    // through its points and a shape is closed.
    case kLineString:
    case kShape:
    case kCurve:
      if (const PointsBody* pb = body<PointsBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *pb, pb->count);
        if (p == nullptr || pb->count < 2) return false;
        if (e->type == kCurve)
          interpolatingCurve(o, p, pb->count);
        else
          o.polyline(p, pb->count, e->type == kShape);
        return true;
      }
      return false;
    case kEllipse:
      if (const EllipseBody* b = body<EllipseBody>(e, bytes)) {
        ellipseArc(o, b->center, b->primaryRadius, b->secondaryRadius, b->rotationDeg, 0, 360, true);
        return true;
      }
      return false;
    case kArc:
      if (const ArcBody* b = body<ArcBody>(e, bytes)) {
        ellipseArc(o, b->center, b->primaryRadius, b->secondaryRadius, b->rotationDeg, b->startDeg,
                   b->sweepDeg, false);
        return true;
      }
      return false;
    case kText:
      if (const TextBody* t = body<TextBody>(e, bytes)) {
        const char* s = textAt(e, bytes, kHead + sizeof *t, t->byteCount);
        if (s == nullptr) return false;
        o.text(t->origin, t->height, t->width, t->rotationDeg, t->justification, s, t->byteCount);
        return true;
      }
      return false;
    case kSharedCell:
      return placementOutline(o, e, bytes);
    case kCone:
      if (const ConeBody* c = body<ConeBody>(e, bytes)) {
        cone(o, *c);
        return true;
      }
      return false;
    case kBsplineSurface:
      if (const BsplineSurfaceBody* b = body<BsplineSurfaceBody>(e, bytes)) {
        // The pole count is widened before multiplying, so that the product is not limited to the
        // fields' own type.
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *b, size_t{b->uPoles} * b->vPoles);
        if (p == nullptr) return false;
        bsplineSurface(o, *b, p);
        return true;
      }
      return false;
    case kBsplineCurve:
      if (const BsplineCurveBody* b = body<BsplineCurveBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *b, b->poleCount);
        if (p == nullptr) return false;
        bsplineCurve(o, p, b->poleCount, static_cast<int>(b->order), b->closed != 0);
        return true;
      }
      return false;
    case kDimension:
      if (const DimensionBody* d = body<DimensionBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *d, d->count);
        if (p == nullptr) return false;
        dimension(o, *d, p, uorPerSub);
        return true;
      }
      return false;
    case kMultiLine:
      if (const MultiLineBody* m = body<MultiLineBody>(e, bytes)) {
        const double* off = trailing<double>(e, bytes, kHead + sizeof *m, m->lineCount);
        // The offsets come first and the points after them, so the start of the points moves with
        // lineCount.
        const size_t pointsAt = kHead + sizeof *m + size_t{m->lineCount} * sizeof(double);
        const Point3* p = trailing<Point3>(e, bytes, pointsAt, m->pointCount);
        if (off == nullptr || p == nullptr) return false;
        multiLine(o, off, m->lineCount, p, m->pointCount);
        return true;
      }
      return false;
    case kRaster:
      return rasterOutline(o, e, bytes);
    case kRasterAttachment:
      return attachmentOutline(o, e, bytes);
    case kMesh:
      return meshOutline(o, e, bytes);
    default:
      return false;
  }
}

}  // namespace hst::render
