// The entities of the DXF import that are paths and meshes: LWPOLYLINE, POLYLINE (and its meshes), SPLINE,
// LEADER and MESH, with the vertex path that a hatch's polyline loop shares.
#include "dxf/importer.h"

#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>

namespace hst::dxf {

// The points of groups `code`, code + 10, code + 20 of [begin, end), in order; a missing y or z is 0.
void pointsOf(const Group* begin, const Group* end, int code, std::vector<Point>* out) {
  out->clear();
  for (const Group* g = begin; g != end; ++g)
    if (g->code == code) {
      Point p{g->number, 0, 0};
      if (g + 1 != end && g[1].code == code + 10) p.y = g[1].number;
      if (g + 2 < end && g[1].code == code + 10 && g[2].code == code + 20) p.z = g[2].number;
      out->push_back(p);
    }
}

// The order and poles of a B-spline of `degree` given by its control points, or else by the points it
// passes through (`fit`: a drawn spline often holds only these). False when they make no B-spline.
bool bsplineOf(int degree, const std::vector<Point>& control, std::vector<Point>& fit, bool closed,
               int* order, std::vector<Point>* poles) {
  constexpr size_t kMaxPoles = HST_MAX_ELEMENT_BYTES / sizeof(Point);  // more never fit an element
  if (!control.empty()) {
    *order = degree + 1;
    *poles = control;
    return *order >= 2 && *order <= 15 && control.size() >= static_cast<size_t>(*order);
  }
  // A closed curve through the fit points comes back to the first.
  if (closed && fit.size() >= 2 &&
      (fit.front().x != fit.back().x || fit.front().y != fit.back().y || fit.front().z != fit.back().z))
    fit.push_back(fit.front());
  if (fit.size() < 2 || fit.size() > kMaxPoles || degree < 1 || degree > 14) return false;
  degree = std::min(degree, static_cast<int>(fit.size()) - 1);
  *order = degree + 1;
  *poles = interpolatingPoles(fit, degree);
  return true;
}

void Importer::onLwPolyline(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::vector<Point>& points = points_;
  std::vector<double>& bulges = bulges_;
  points.clear();
  bulges.clear();
  const double elevation = r.number(38, 0);
  for (const Group* g = r.begin; g != r.end; ++g) {
    if (g->code == 10) {
      points.push_back(Point{g->number, 0, elevation});
      bulges.push_back(0);
    } else if (g->code == 20 && !points.empty()) {
      points.back().y = g->number;
    } else if (g->code == 42 && !bulges.empty()) {
      bulges.back() = g->number;
    }
  }
  path(r, points, bulges, (static_cast<int>(r.number(70, 0)) & 1) != 0, x, topLevel, 0);
}

void Importer::onPolyline(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const int flags = static_cast<int>(r.number(70, 0));
  if ((flags & (16 | 64)) != 0) return polyMesh(e, flags, x, topLevel);
  std::vector<Point>& points = points_;
  std::vector<double>& bulges = bulges_;
  points.clear();
  bulges.clear();
  for (const Record& v : e.subs) {
    if ((static_cast<int>(v.number(70, 0)) & 16) != 0) continue;  // a spline frame point
    points.push_back(pointOf(v, 10));
    bulges.push_back(v.number(42, 0));
  }
  path(r, points, bulges, (flags & 1) != 0, x, topLevel, 0);
}

// The element of one vertex path (LWPOLYLINE, POLYLINE, a hatch's polyline loop): straight or with arc
// segments.
void Importer::path(const Record& r, const std::vector<Point>& points, const std::vector<double>& bulges,
                    bool closed, const Xform& x, bool topLevel, uint16_t properties) {
  size_t n = points.size();
  if (closed && n >= 2 && std::fabs(points[0].x - points[n - 1].x) < 1e-12 &&
      std::fabs(points[0].y - points[n - 1].y) < 1e-12 && std::fabs(points[0].z - points[n - 1].z) < 1e-12)
    --n;  // the closing vertex repeats the first
  if (n < 2) return other(r, topLevel);
  const size_t segments = closed ? n : n - 1;
  bool curved = false;
  for (size_t i = 0; i < segments; ++i) curved = curved || std::fabs(bulges[i]) >= 1e-9;
  if (!curved) {
    if (closed && n < 3) closed = false;
    placed_.clear();
    for (size_t i = 0; i < n; ++i) placed_.push_back(at(x, points[i]));
    put(common(r, topLevel), closed ? model::kinds::kShape : model::kinds::kLineString, properties,
        [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
    return;
  }
  const uint32_t pos =
      put(common(r, topLevel), closed ? model::kinds::kComplexShape : model::kinds::kComplexString,
          properties, [](std::vector<uint8_t>& out) {
            model::kinds::encodeFixed(out, model::kinds::ComplexBody{0, 0});
          });
  b_.openComponents(pos);
  for (size_t i = 0; i < segments && !full(); ++i) {
    const Point& p = points[i];
    const Point& q = points[(i + 1) % n];
    const double bulge = bulges[i];
    const double chord = std::hypot(q.x - p.x, q.y - p.y);
    if (std::fabs(bulge) < 1e-9 || chord == 0) {  // a bulge too small to make a finite arc is straight
      line(common(r, false), at(x, p), at(x, q));
      continue;
    }
    // The included angle is 4 atan(bulge); the centre lies off the chord's middle.
    const double sweep = 4 * std::atan(bulge);
    const double offset = (1 - bulge * bulge) / (4 * bulge);
    Point center{(p.x + q.x) / 2 - (q.y - p.y) * offset, (p.y + q.y) / 2 + (q.x - p.x) * offset, p.z};
    const double radius = chord / (2 * std::fabs(std::sin(sweep / 2)));
    const double start = std::atan2(p.y - center.y, p.x - center.x) * 180 / kPi;
    double sweepDeg = sweep * 180 / kPi;
    if (x.det() < 0) sweepDeg = -sweepDeg;
    const double placedRadius = radius * x.scale();
    if (!(placedRadius > 0)) {  // a cell scaled to nothing
      other(r, false);
      continue;
    }
    arc(common(r, false), 0, at(x, center), placedRadius, placedRadius, 0, x.angle(fin(start)), sweepDeg);
  }
  b_.closeComponents();
}

// SPLINE: a B-spline element of the control points (10), or of the fit points (11) when there are none.
void Importer::onSpline(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const bool closed = (static_cast<int>(r.number(70, 0)) & 1) != 0;
  pointsOf(r.begin, r.end, 10, &points_);
  pointsOf(r.begin, r.end, 11, &fit_);
  int order = 0;
  if (!bsplineOf(static_cast<int>(r.number(71, 3)), points_, fit_, closed, &order, &poles_))
    return other(r, topLevel);
  placed_.clear();
  for (const Point& pole : poles_) placed_.push_back(at(x, pole));
  // Poles made from fit points describe an open curve that ends where it started.
  const bool periodic = closed && !points_.empty();
  put(common(r, topLevel), model::kinds::kBsplineCurve, 0, [&](std::vector<uint8_t>& out) {
    model::kinds::encodeBsplineCurve(out, static_cast<uint32_t>(order), periodic, placed_.data(),
                                     placed_.size());
  });
}

// LEADER: a line string through its vertices. Its text is an MTEXT entity of its own.
void Importer::onLeader(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  pointsOf(r.begin, r.end, 10, &points_);
  if (points_.size() < 2) return other(r, topLevel);
  placed_.clear();
  for (const Point& p : points_) placed_.push_back(at(x, p));
  put(common(r, topLevel), model::kinds::kLineString, 0,
      [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
}

// A mesh element from vertices and faces (indices from 0), or an unmapped element when they make none.
void Importer::meshElement(const Record& r, const std::vector<Point>& vertices,
                           const std::vector<std::vector<int>>& faces, const Xform& x, bool topLevel) {
  std::vector<int32_t> indices;
  bool any = false;
  for (const std::vector<int>& face : faces) {
    bool valid = face.size() >= 3;
    for (int i : face) valid = valid && i >= 0 && static_cast<size_t>(i) < vertices.size();
    if (!valid) continue;
    any = true;
    indices.insert(indices.end(), face.begin(), face.end());
    indices.push_back(-1);
  }
  if (vertices.size() < 3 || !any) return other(r, topLevel);
  placed_.clear();
  for (const Point& p : vertices) placed_.push_back(at(x, p));
  put(common(r, topLevel), model::kinds::kMesh, 0, [&](std::vector<uint8_t>& out) {
    model::kinds::encodeMesh(out, placed_.data(), placed_.size(), indices.data(), indices.size());
  });
}

// MESH: 92 vertex count and 10/20/30 vertices, then 93 and the faces as 90 groups: a count, its indices.
void Importer::onMesh(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::vector<Point> vertices;
  std::vector<std::vector<int>> faces;
  const Group* g = r.begin;
  while (g != r.end && g->code != 92) ++g;
  for (; g != r.end && g->code != 93; ++g)
    if (g->code == 10) {
      vertices.push_back(Point{g->number, 0, 0});
    } else if (g->code == 20 && !vertices.empty()) {
      vertices.back().y = g->number;
    } else if (g->code == 30 && !vertices.empty()) {
      vertices.back().z = g->number;
    }
  if (g != r.end) ++g;
  while (g != r.end && g->code == 90) {
    const int count = static_cast<int>(g->number);
    std::vector<int> face;
    for (++g; g != r.end && g->code == 90 && static_cast<int>(face.size()) < count; ++g)
      face.push_back(static_cast<int>(g->number));
    faces.push_back(std::move(face));
  }
  meshElement(r, vertices, faces, x, topLevel);
}

// A POLYLINE polygon mesh (flag 16: M by N vertices, 71 and 72) or polyface mesh (flag 64: vertices, then
// face records whose 71 to 74 give vertex numbers from 1, negative for a hidden edge).
void Importer::polyMesh(const Entity& e, int flags, const Xform& x, bool topLevel) {
  std::vector<Point> vertices;
  std::vector<std::vector<int>> faces;
  if ((flags & 64) != 0) {
    for (const Record& v : e.subs) {
      const int vertexFlags = static_cast<int>(v.number(70, 0));
      if ((vertexFlags & 64) != 0) {
        vertices.push_back(pointOf(v, 10));
      } else if ((vertexFlags & 128) != 0) {
        std::vector<int> face;
        for (int code = 71; code <= 74; ++code) {
          const int index = std::abs(static_cast<int>(v.number(code, 0)));
          if (index != 0) face.push_back(index - 1);
        }
        faces.push_back(std::move(face));
      }
    }
  } else {
    for (const Record& v : e.subs) vertices.push_back(pointOf(v, 10));
    const int m = static_cast<int>(e.main.number(71, 0)), n = static_cast<int>(e.main.number(72, 0));
    if (m >= 2 && n >= 2 && static_cast<size_t>(m) * static_cast<size_t>(n) <= vertices.size())
      for (int i = 0; i + 1 < m; ++i)
        for (int j = 0; j + 1 < n; ++j)
          faces.push_back({i * n + j, i * n + j + 1, (i + 1) * n + j + 1, (i + 1) * n + j});
  }
  meshElement(e.main, vertices, faces, x, topLevel);
}

}  // namespace hst::dxf
