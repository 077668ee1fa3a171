// The HATCH entity of the DXF import: a filled shape per boundary loop, of polyline or edge loops.
#include "dxf/importer.h"

#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

namespace hst::dxf {

// One edge of a loop (72: 1 line, 2 circular arc, 3 elliptic arc, 4 spline): its groups by code (the
// last of a code counts), and where they lie, for the lists of a spline.
struct Edge {
  std::map<int, double> values;
  const Group* begin;
  const Group* end;
};

namespace {

void polylineLoop(const Group* g, const Group* end, std::vector<Point>& points, std::vector<double>& bulges) {
  points.clear();
  bulges.clear();
  for (; g != end; ++g) {
    if (g->code == 10) {
      points.push_back(Point{g->number, 0, 0});
      bulges.push_back(0);
    } else if (g->code == 20 && !points.empty()) {
      points.back().y = g->number;
    } else if (g->code == 42 && !bulges.empty()) {
      bulges.back() = g->number;
    }
  }
}

// The first group after the edges of an edge loop that starts at `g` (its 93 count, then each edge from its
// 72). A spline edge (72 = 4) runs through its degree, flags, counts, knots (40), control points (10, 20)
// and weights (42), and then, in drawings since R2010, its fit data: "97 <count>" followed by that many
// fit points (11, 21) and the end tangents (12, 22, 13, 23). That 97 is told from the loop's own by what
// follows it.
const Group* pastEdges(const Group* g, const Group* end) {
  if (g == end || g->code != 93) return g;
  const int count = static_cast<int>(g->number);
  ++g;
  for (int edge = 0; edge < count && g != end && g->code == 72; ++edge) {
    const int kind = static_cast<int>(g->number);
    ++g;
    if (kind != 4) {
      while (g != end && g->code != 72 && g->code != 97 && g->code != 92) ++g;
      continue;
    }
    static const int kSplineCodes[] = {94, 73, 74, 95, 96, 40, 10, 20, 42};
    while (g != end &&
           std::find(std::begin(kSplineCodes), std::end(kSplineCodes), g->code) != std::end(kSplineCodes))
      ++g;
    if (g == end || g->code != 97) continue;
    const Group* next = g + 1;
    const bool fitData =
        g->number > 0 ? next != end && next->code == 11 : next == end || next->code == 97 || next->code == 72;
    if (!fitData) continue;
    for (g = next; g != end && (g->code == 11 || g->code == 21 || g->code == 12 || g->code == 22 ||
                                g->code == 13 || g->code == 23);
         ++g) {
    }
  }
  return g;
}

// The edges of the loop [g, end), each from its 72 group.
std::vector<Edge> edgesOf(const Group* g, const Group* end) {
  std::vector<Edge> edges;
  for (; g != end; ++g) {
    if (g->code == 72) {
      if (!edges.empty()) edges.back().end = g;
      edges.push_back(Edge{{}, g, end});
    }
    if (!edges.empty()) edges.back().values[g->code] = g->number;
  }
  return edges;
}

double edgeValue(const Edge& edge, int code, double fallback) {
  auto found = edge.values.find(code);
  return found != edge.values.end() ? found->second : fallback;
}

}  // namespace

// HATCH: a filled shape per boundary loop (a polyline loop, or a loop of line, arc, elliptic arc and spline
// edges), the later ones with fresh ids; a loop that is neither external (flag 1) nor outermost (16) in a
// hatch of several loops is a hole.
void Importer::onHatch(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const Group* g = r.begin;
  while (g != r.end && g->code != 91) ++g;
  if (g == r.end) return other(r, topLevel);
  const int loops = static_cast<int>(g->number);
  ++g;
  // Every loop is checked before any is written: one that makes no shape leaves the hatch unmapped.
  struct Loop {
    const Group* begin;
    const Group* end;
    int flags;
  };
  std::vector<Loop> found;
  for (int loop = 0; loop < loops; ++loop) {
    while (g != r.end && g->code != 92) ++g;
    if (g == r.end) break;
    const int flags = static_cast<int>(g->number);
    ++g;
    const Group* begin = g;
    // A loop ends at its count of source objects (97) or the next loop; a spline edge holds a 97 of its
    // own.
    if ((flags & 2) == 0) g = pastEdges(g, r.end);
    while (g != r.end && g->code != 97 && g->code != 92) ++g;
    found.push_back(Loop{begin, g, flags});
    if (!loopUsable(found.back().begin, found.back().end, flags, x)) return other(r, topLevel);
  }
  if (found.empty()) return other(r, topLevel);
  for (size_t i = 0; i < found.size() && !full(); ++i) {
    uint16_t properties = HST_PROP_FILLED;
    if (loops > 1 && (found[i].flags & (1 | 16)) == 0) properties |= HST_PROP_HOLE;
    // The first loop's element stands for the entity: it takes the handle.
    const bool first = i == 0 && topLevel;
    if ((found[i].flags & 2) != 0) {
      polylineLoop(found[i].begin, found[i].end, points_, bulges_);
      path(r, points_, bulges_, true, x, first, properties);
    } else {
      edgeLoop(r, found[i].begin, found[i].end, x, first, properties);
    }
  }
}

// The order and poles of a spline edge; false when it makes no B-spline.
bool Importer::splineEdge(const Edge& edge, int* order) {
  pointsOf(edge.begin, edge.end, 10, &points_);
  pointsOf(edge.begin, edge.end, 11, &fit_);
  return bsplineOf(static_cast<int>(edgeValue(edge, 94, 3)), points_, fit_, false, order, &poles_);
}

// True when the loop makes a shape: a polyline of two vertices or more, or edges of known kinds with
// radii above 0 and (when all straight) three corners or more.
bool Importer::loopUsable(const Group* begin, const Group* end, int flags, const Xform& x) {
  if ((flags & 2) != 0) {
    std::vector<Point> points;
    std::vector<double> bulges;
    polylineLoop(begin, end, points, bulges);
    size_t n = points.size();
    if (n >= 2 && std::fabs(points[0].x - points[n - 1].x) < 1e-12 &&
        std::fabs(points[0].y - points[n - 1].y) < 1e-12 && std::fabs(points[0].z - points[n - 1].z) < 1e-12)
      --n;
    return n >= 2;
  }
  size_t straight = 0, curved = 0;
  for (const Edge& edge : edgesOf(begin, end)) {
    const int kind = static_cast<int>(edgeValue(edge, 72, 0));
    int order = 0;
    if (kind == 1) {
      ++straight;
    } else if (kind == 4) {
      if (!splineEdge(edge, &order)) return false;
      ++curved;
    } else if (kind == 2 || kind == 3) {
      ++curved;
      double primary = edgeValue(edge, 40, 0), secondary = primary;
      if (kind == 3) {
        primary = std::hypot(edgeValue(edge, 11, 0), edgeValue(edge, 21, 0));
        secondary = primary * edgeValue(edge, 40, 1);
      }
      if (!(primary * x.scale() > 0) || !(secondary * x.scale() > 0)) return false;
    } else {
      return false;
    }
  }
  return curved > 0 ? true : straight >= 3;
}

// A closed loop of edges as a shape, or a complex shape when it has arcs. REQUIRES: loopUsable.
void Importer::edgeLoop(const Record& r, const Group* begin, const Group* end, const Xform& x, bool topLevel,
                        uint16_t properties) {
  const std::vector<Edge> edges = edgesOf(begin, end);
  bool straight = true;
  for (const Edge& edge : edges) straight = straight && edgeValue(edge, 72, 0) == 1;
  if (straight) {
    placed_.clear();
    for (const Edge& edge : edges)
      placed_.push_back(at(x, Point{edgeValue(edge, 10, 0), edgeValue(edge, 20, 0), 0}));
    put(common(r, topLevel), model::kinds::kShape, properties,
        [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
    return;
  }
  const uint32_t pos =
      put(common(r, topLevel), model::kinds::kComplexShape, properties, [](std::vector<uint8_t>& out) {
        model::kinds::encodeFixed(out, model::kinds::ComplexBody{0, 0});
      });
  b_.openComponents(pos);
  for (const Edge& edge : edges) {
    if (full()) break;
    const int kind = static_cast<int>(edgeValue(edge, 72, 0));
    const Point p{edgeValue(edge, 10, 0), edgeValue(edge, 20, 0), 0};
    if (kind == 1) {
      const Point q{edgeValue(edge, 11, 0), edgeValue(edge, 21, 0), 0};
      line(common(r, false), at(x, p), at(x, q));
      continue;
    }
    int order = 0;
    if (kind == 4 && splineEdge(edge, &order)) {
      placed_.clear();
      for (const Point& pole : poles_) placed_.push_back(at(x, pole));
      const bool periodic = edgeValue(edge, 74, 0) != 0 && !points_.empty();
      put(common(r, false), model::kinds::kBsplineCurve, 0, [&](std::vector<uint8_t>& out) {
        model::kinds::encodeBsplineCurve(out, static_cast<uint32_t>(order), periodic, placed_.data(),
                                         placed_.size());
      });
      continue;
    }
    // A clockwise edge (73 = 0) gives its angles mirrored.
    const bool ccw = edgeValue(edge, 73, 1) != 0;
    double start = edgeValue(edge, 50, 0), stop = edgeValue(edge, 51, 360);
    if (!ccw) {
      start = -start;
      stop = -stop;
    }
    double sweep = std::fabs(std::fmod(stop - start, 360.0));
    if (sweep == 0) sweep = 360;
    if (!ccw) sweep = -sweep;
    if (x.det() < 0) sweep = -sweep;
    double primary = edgeValue(edge, 40, 0), secondary = primary, rotation = 0;
    if (kind == 3) {
      const double ax = edgeValue(edge, 11, 0), ay = edgeValue(edge, 21, 0);
      primary = std::hypot(ax, ay);
      secondary = primary * edgeValue(edge, 40, 1);
      rotation = std::atan2(ay, ax) * 180 / kPi;
    }
    arc(common(r, false), 0, at(x, p), primary * x.scale(), secondary * x.scale(), x.angle(rotation),
        x.angle(start), sweep);
  }
  b_.closeComponents();
}

}  // namespace hst::dxf
