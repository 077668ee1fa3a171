// The entities of the DXF import: each kind of entity that the host has an element for, written into the
// design builder by its handler from a {name, handler} table; every other kind becomes an element of
// kDxfOtherType. docs/dxf.md gives the mapping.
#include "dxf/importer.h"

#include "model/design_limits.h"
#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace hst::dxf {

// The bytes of an attribute's text that its tag element holds: the most that fit in one element beside the
// longest set and tag names. A longer text is cut there (at a character), as names are cut to their limits,
// rather than refusing the whole drawing over one attribute.
constexpr size_t kMaxTagText = HST_MAX_ELEMENT_BYTES - sizeof(HstElementHeader) - sizeof(kinds::TagBody) -
                               limits::kMaxTagSetName - limits::kMaxTagName - 3 - 7;

// One edge of a loop (72: 1 line, 2 circular arc, 3 elliptic arc, 4 spline): its groups by code (the
// last of a code counts), and where they lie, for the lists of a spline.
struct Edge {
  std::map<int, double> values;
  const Group* begin;
  const Group* end;
};

namespace {

using limits::kMaxTagName;
constexpr int kMaxDepth =
    limits::kMaxNesting - 2;  // cells within cells, with room for the block's own levels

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

// Writes one element of `type` whose body `write` appends; returns its position.
template <typename Write>
uint32_t Importer::put(Head head, uint16_t type, uint16_t properties, Write&& write) {
  head.header.type = type;
  head.header.properties |= properties;
  if (head.followsInsertLevel && source_ != nullptr)
    source_->insertLevelFollowers.push_back(static_cast<uint32_t>(b_.model().positions.size()));
  std::vector<uint8_t>& out = b_.startElement(head.header, head.id);
  write(out);
  return b_.finishElement();
}

// Values that the placement may have pushed past the range of a double mark the entity as unmapped.
double Importer::fin(double v) {
  if (!std::isfinite(v)) bad_ = true;
  return v;
}

Point Importer::at(const Xform& x, const Point& p) {
  Point q = x.apply(p);
  fin(q.x);
  fin(q.y);
  fin(q.z);
  // The drawing's extents, for its infinite lines.
  if (!placedAny_) {
    low_ = high_ = q;
    placedAny_ = std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
  } else if (std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) {
    low_ = Point{std::min(low_.x, q.x), std::min(low_.y, q.y), std::min(low_.z, q.z)};
    high_ = Point{std::max(high_.x, q.x), std::max(high_.y, q.y), std::max(high_.z, q.z)};
  }
  return q;
}

void Importer::other(const Record& r, bool topLevel) {
  if (topLevel) ++counts_.unmapped;
  put(common(r, topLevel), kDxfOtherType, 0, [](std::vector<uint8_t>&) {});
}

uint32_t Importer::text(const Head& head, const Point& origin, double height, double widthFactor,
                        double rotation, std::string_view string) {
  kinds::TextBody t{};
  t.origin = origin;
  t.height = fin(height);
  t.width = widthFactor > 0 && widthFactor != 1 ? fin(height * widthFactor) : t.height;
  t.rotationDeg = rotation;
  return put(head, kinds::kText, 0, [&](std::vector<uint8_t>& out) { kinds::encodeText(out, t, string); });
}

void Importer::line(const Head& head, const Point& p, const Point& q) {
  put(head, kinds::kLine, 0, [&](std::vector<uint8_t>& out) { kinds::encodeLine(out, p, q); });
}

uint32_t Importer::arc(const Head& head, uint16_t properties, const Point& center, double primary,
                       double secondary, double rotation, double start, double sweep) {
  kinds::ArcBody a{center, fin(primary), fin(secondary), rotation, start, sweep};
  return put(head, kinds::kArc, properties, [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, a); });
}

void Importer::element(const Entity& e, const Xform& x, int depth, bool topLevel) {
  using Handler = void (Importer::*)(const Entity&, const Xform&, int, bool);
  struct Kind {
    std::string_view name;  // group 0
    Handler write;
  };
  // The most frequent kinds first.
  static constexpr Kind kKinds[] = {
      {"LINE", &Importer::onLine},
      {"POINT", &Importer::onPoint},
      {"LWPOLYLINE", &Importer::onLwPolyline},
      {"POLYLINE", &Importer::onPolyline},
      {"CIRCLE", &Importer::onCircle},
      {"ARC", &Importer::onArc},
      {"ELLIPSE", &Importer::onEllipse},
      {"TEXT", &Importer::onText},
      {"MTEXT", &Importer::onMtext},
      {"INSERT", &Importer::onInsert},
      {"SPLINE", &Importer::onSpline},
      {"LEADER", &Importer::onLeader},
      {"MULTILEADER", &Importer::onMultileader},
      {"MLEADER", &Importer::onMultileader},
      {"SOLID", &Importer::onSolid},
      {"TRACE", &Importer::onSolid},
      {"DIMENSION", &Importer::onDimension},
      {"MLINE", &Importer::onMline},
      {"3DSOLID", &Importer::onBody},
      {"BODY", &Importer::onBody},
      {"REGION", &Importer::onSurface},
      {"SURFACE", &Importer::onSurface},
      {"PLANESURFACE", &Importer::onSurface},
      {"EXTRUDEDSURFACE", &Importer::onSurface},
      {"LOFTEDSURFACE", &Importer::onSurface},
      {"REVOLVEDSURFACE", &Importer::onSurface},
      {"SWEPTSURFACE", &Importer::onSurface},
      {"NURBSURFACE", &Importer::onSurface},
      {"MESH", &Importer::onMesh},
      {"HATCH", &Importer::onHatch},
      {"IMAGE", &Importer::onImage},
      {"3DFACE", &Importer::on3dFace},
      {"ATTDEF", &Importer::onAttdef},
      {"XLINE", &Importer::onRay},
      {"RAY", &Importer::onRay},
      {"WIPEOUT", &Importer::onWipeout},
      {"ACAD_TABLE", &Importer::onInsert},
      {"ARC_DIMENSION", &Importer::onDimension},
      {"LARGE_RADIAL_DIMENSION", &Importer::onDimension},
      {"TOLERANCE", &Importer::onTolerance},
      {"3DLINE", &Importer::onLine},
  };
  for (const Kind& kind : kKinds)
    if (kind.name == e.main.type) return (this->*kind.write)(e, x, depth, topLevel);
  other(e.main, topLevel);
}

void Importer::onLine(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  Point p = at(x, pointOf(r, 10));
  Point q = at(x, pointOf(r, 11));
  line(common(r, topLevel), p, q);
}

void Importer::onPoint(const Entity& e, const Xform& x, int, bool topLevel) {
  const Point p = at(x, pointOf(e.main, 10));
  line(common(e.main, topLevel), p, p);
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

void Importer::onCircle(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const double radius = fin(r.number(40, 0) * x.scale());
  if (!(radius > 0)) return other(r, topLevel);
  const Point center = at(x, pointOf(r, 10));
  const kinds::EllipseBody body{center, radius, radius, 0};
  put(common(r, topLevel), kinds::kEllipse, 0,
      [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, body); });
}

void Importer::onArc(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const double radius = fin(r.number(40, 0) * x.scale());
  if (!(radius > 0)) return other(r, topLevel);
  const Point center = at(x, pointOf(r, 10));
  double start = r.number(50, 0), end = r.number(51, 360);
  double sweep = std::fmod(end - start, 360.0);
  if (sweep <= 0) sweep += 360;
  arc(common(r, topLevel), 0, center, radius, radius, 0, x.angle(start), x.det() < 0 ? -sweep : sweep);
}

void Importer::onEllipse(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const Point axis = pointOf(r, 11);
  const double major = fin(std::hypot(axis.x, axis.y) * x.scale());
  const double minor = fin(major * r.number(40, 1));
  if (!(major > 0) || !(minor > 0)) return other(r, topLevel);
  const double rotation = x.angle(std::atan2(axis.y, axis.x) * 180 / kPi);
  const double start = r.number(41, 0), end = r.number(42, 2 * kPi);
  double sweep = std::fmod(end - start, 2 * kPi);
  if (sweep <= 1e-9) sweep += 2 * kPi;
  const bool whole = std::fabs(sweep - 2 * kPi) < 1e-9;
  const Point center = at(x, pointOf(r, 10));
  if (whole) {
    const kinds::EllipseBody body{center, major, minor, rotation};
    put(common(r, topLevel), kinds::kEllipse, 0,
        [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, body); });
    return;
  }
  arc(common(r, topLevel), 0, center, major, minor, rotation, start * 180 / kPi,
      (x.det() < 0 ? -sweep : sweep) * 180 / kPi);
}

void Importer::onText(const Entity& e, const Xform& x, int, bool topLevel) {
  textEntity(e.main, x, topLevel, 1);
}

// ATTDEF in the model space (one in a block is not drawn): its tag (2), placed as a TEXT.
void Importer::onAttdef(const Entity& e, const Xform& x, int, bool topLevel) {
  textEntity(e.main, x, topLevel, 2);
}

// TEXT and the like: a text of the string of group `stringCode` at 10, height 40, width factor 41 and
// rotation 50.
void Importer::textEntity(const Record& r, const Xform& x, bool topLevel, int stringCode) {
  double height = fin(r.number(40, 1) * x.scale());
  if (!(height > 0)) height = 1;
  const Point origin = at(x, pointOf(r, 10));
  decodeText(codec_, r.text(stringCode), &scratch_);
  text(common(r, topLevel), origin, height, r.number(41, 1), x.angle(r.number(50, 0)), scratch_);
}

// SOLID and TRACE: a filled shape whose corners run 10, 11, 13, 12; a triangle repeats its third.
void Importer::onSolid(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  Point c[4] = {pointOf(r, 10), pointOf(r, 11), pointOf(r, 13), pointOf(r, 12)};
  placed_.clear();
  for (int i = 0; i < 4; ++i)
    if (i < 3 || c[3].x != c[2].x || c[3].y != c[2].y || c[3].z != c[2].z) placed_.push_back(at(x, c[i]));
  put(common(r, topLevel), kinds::kShape, HST_PROP_FILLED,
      [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
}

void Importer::onDimension(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  // The points measured between (13, 14), then where the dimension line stands (10).
  static const uint32_t kKinds[] = {1, 1, 2, 3, 3, 2, 1};
  placed_.clear();
  for (int code : {13, 14, 15, 10})
    if (r.find(code) != nullptr) placed_.push_back(at(x, pointOf(r, code)));
  if (placed_.size() < 2) return other(r, topLevel);
  const int flag = static_cast<int>(r.number(70, 0)) & 7;
  // An arc length dimension measures along an arc; a jogged one is a radius.
  const uint32_t kind = r.type == "ARC_DIMENSION"            ? 2
                        : r.type == "LARGE_RADIAL_DIMENSION" ? 3
                        : flag < 7                           ? kKinds[flag]
                                                             : 1;
  put(common(r, topLevel), kinds::kDimension, 0, [&](std::vector<uint8_t>& out) {
    kinds::encodeDimension(out, kind, 0.0, placed_.data(), placed_.size());
  });
}

void Importer::onMline(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  placed_.clear();
  for (const Group* g = r.begin; g != r.end; ++g)
    if (g->code == 11) {
      Point p{g->number, 0, 0};
      if (g + 1 != r.end && g[1].code == 21) p.y = g[1].number;
      if (g + 2 < r.end && g[2].code == 31) p.z = g[2].number;
      placed_.push_back(at(x, p));
    }
  if (placed_.size() < 2) return other(r, topLevel);
  const double offset = 0.0;
  put(common(r, topLevel), kinds::kMultiLine, 0, [&](std::vector<uint8_t>& out) {
    kinds::encodeMultiLine(out, &offset, 1, placed_.data(), placed_.size());
  });
}

// 3DSOLID and BODY: a solid without components; REGION and the surfaces: a surface without components.
void Importer::onBody(const Entity& e, const Xform&, int, bool topLevel) {
  solidOrSurface(e.main, kinds::kSolid, topLevel);
}

void Importer::onSurface(const Entity& e, const Xform&, int, bool topLevel) {
  solidOrSurface(e.main, kinds::kSurface, topLevel);
}

void Importer::solidOrSurface(const Record& r, uint16_t type, bool topLevel) {
  put(common(r, topLevel), type, 0, [](std::vector<uint8_t>& out) {
    kinds::encodeFixed(out, kinds::SolidBody{kinds::kNoDisplayComponent, 0});
  });
}

void Importer::onImage(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const Point u = pointOf(r, 11), v = pointOf(r, 12);
  const double width = fin(std::hypot(u.x, u.y) * r.number(13, 0) * x.scale());
  const double height = fin(std::hypot(v.x, v.y) * r.number(23, 0) * x.scale());
  if (!(width > 0) || !(height > 0)) return other(r, topLevel);
  if (onePass_ && !objectsSeen_ && r.find(340) != nullptr) imageGuessed_ = true;
  auto file = imageFiles_.find(upper(trim(r.text(340))));
  const std::string_view name = file != imageFiles_.end() ? std::string_view(file->second) : "";
  kinds::RasterAttachmentBody body{};
  body.origin = at(x, pointOf(r, 10));
  body.width = width;
  body.height = height;
  put(common(r, topLevel), kinds::kRasterAttachment, 0,
      [&](std::vector<uint8_t>& out) { kinds::encodeRasterAttachment(out, body, name); });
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
    put(common(r, topLevel), closed ? kinds::kShape : kinds::kLineString, properties,
        [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
    return;
  }
  const uint32_t pos = put(common(r, topLevel), closed ? kinds::kComplexShape : kinds::kComplexString,
                           properties, [](std::vector<uint8_t>& out) {
                             kinds::encodeFixed(out, kinds::ComplexBody{0, 0});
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
  put(common(r, topLevel), kinds::kBsplineCurve, 0, [&](std::vector<uint8_t>& out) {
    kinds::encodeBsplineCurve(out, static_cast<uint32_t>(order), periodic, placed_.data(), placed_.size());
  });
}

// LEADER: a line string through its vertices. Its text is an MTEXT entity of its own.
void Importer::onLeader(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  pointsOf(r.begin, r.end, 10, &points_);
  if (points_.size() < 2) return other(r, topLevel);
  placed_.clear();
  for (const Point& p : points_) placed_.push_back(at(x, p));
  put(common(r, topLevel), kinds::kLineString, 0,
      [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
}

// MULTILEADER: a line string per leader line (its vertices, the point where it lands and the dogleg), then
// a text per line of its text. Everything is read from the context data ("300 CONTEXT_DATA{" to "301 }"),
// whose leaders are "302 LEADER{" ... "303 }" and leader lines "304 LEADER_LINE{" ... "305 }". The first
// element takes the handle, the others fresh ids.
void Importer::onMultileader(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::vector<std::vector<Point>> lines;
  size_t leaderFirstLine = 0;
  bool inContext = false, inLeader = false, inLine = false;
  Point landing{}, dogleg{};
  bool hasLanding = false;
  double doglegLength = 0;
  std::string_view textString;
  Point textAt{};
  double height = 0, rotation = 0;
  auto setCoordinate = [](Point& p, int code, int base, double v) {
    (code == base ? p.x : code == base + 10 ? p.y : p.z) = v;
  };
  for (const Group* g = r.begin; g != r.end; ++g) {
    const int c = g->code;
    if (c == 300 && trim(g->text) == "CONTEXT_DATA{") {
      inContext = true;
    } else if (!inContext) {
      continue;
    } else if (c == 302 && trim(g->text) == "LEADER{") {
      inLeader = true;
      leaderFirstLine = lines.size();
      hasLanding = false;
      doglegLength = 0;
      dogleg = Point{};
    } else if (c == 304 && inLeader && trim(g->text) == "LEADER_LINE{") {
      inLine = true;
      lines.emplace_back();
    } else if (c == 305 && inLine) {
      inLine = false;
    } else if (c == 303 && inLeader) {
      // The leader's lines run on to where it lands, and along its dogleg.
      const double length = std::hypot(dogleg.x, dogleg.y, dogleg.z);
      for (size_t i = leaderFirstLine; i < lines.size() && hasLanding; ++i) {
        lines[i].push_back(landing);
        if (doglegLength > 0 && length > 0)
          lines[i].push_back(Point{landing.x + dogleg.x / length * doglegLength,
                                   landing.y + dogleg.y / length * doglegLength,
                                   landing.z + dogleg.z / length * doglegLength});
      }
      inLeader = false;
    } else if (c == 301 && !inLeader) {
      break;  // the end of the context data
    } else if (inLine) {
      if (c == 10) lines.back().emplace_back();
      if ((c == 10 || c == 20 || c == 30) && !lines.back().empty())
        setCoordinate(lines.back().back(), c, 10, g->number);
    } else if (inLeader) {
      if (c == 10 || c == 20 || c == 30) {
        setCoordinate(landing, c, 10, g->number);
        hasLanding = true;
      } else if (c == 11 || c == 21 || c == 31) {
        setCoordinate(dogleg, c, 11, g->number);
      } else if (c == 40) {
        doglegLength = g->number;
      }
    } else if (c == 304) {
      textString = g->text;
    } else if (c == 12 || c == 22 || c == 32) {
      setCoordinate(textAt, c, 12, g->number);
    } else if (c == 41) {
      height = g->number;
    } else if (c == 42) {
      rotation = g->number * 180 / kPi;
    }
  }
  size_t written = 0;  // the first element written takes the handle
  for (const std::vector<Point>& line : lines) {
    if (full()) break;
    if (line.size() < 2) continue;
    placed_.clear();
    for (const Point& p : line) placed_.push_back(at(x, p));
    const bool first = written++ == 0;
    put(common(r, topLevel && first), kinds::kLineString, 0,
        [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
  }
  if (!trim(textString).empty()) {
    height = fin(height * x.scale());
    if (!(height > 0)) height = 1;
    const double spacing = fin(height * 5 / 3);
    rotation = x.angle(rotation);
    const double rad = rotation * kPi / 180;
    const Point origin = at(x, textAt);
    const std::vector<std::string> texts = mtextLines(codec_, textString);
    for (size_t i = 0; i < texts.size() && !full(); ++i) {
      // Each line stands one spacing below the one before, as in an MTEXT.
      const double down = spacing * static_cast<double>(i);
      const Point lineAt{fin(origin.x + down * std::sin(rad)), fin(origin.y - down * std::cos(rad)),
                         origin.z};
      const bool first = written++ == 0;
      text(common(r, topLevel && first), lineAt, height, 1, rotation, texts[i]);
    }
  }
  if (written == 0) return other(r, topLevel);
}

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
    put(common(r, topLevel), kinds::kShape, properties,
        [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
    return;
  }
  const uint32_t pos =
      put(common(r, topLevel), kinds::kComplexShape, properties, [](std::vector<uint8_t>& out) {
        kinds::encodeFixed(out, kinds::ComplexBody{0, 0});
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
      put(common(r, false), kinds::kBsplineCurve, 0, [&](std::vector<uint8_t>& out) {
        kinds::encodeBsplineCurve(out, static_cast<uint32_t>(order), periodic, placed_.data(),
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
  put(common(r, topLevel), kinds::kMesh, 0, [&](std::vector<uint8_t>& out) {
    kinds::encodeMesh(out, placed_.data(), placed_.size(), indices.data(), indices.size());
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

void Importer::onMtext(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::string all;
  for (const Group* g = r.begin; g != r.end; ++g)
    if (g->code == 3 || g->code == 1) all.append(g->text);
  double height = fin(r.number(40, 1) * x.scale());
  if (!(height > 0)) height = 1;
  double rotation = r.number(50, 0);
  if (r.find(11) != nullptr) rotation = std::atan2(r.number(21, 0), r.number(11, 1)) * 180 / kPi;
  rotation = x.angle(rotation);
  double factor = r.number(44, 1);
  if (!(factor > 0)) factor = 1;
  const double spacing = fin(height * 5 / 3 * factor);
  const Point origin = at(x, pointOf(r, 10));
  kinds::TextNodeBody node{};
  node.origin = origin;
  node.width = height;
  node.height = height;
  node.rotationDeg = rotation;
  node.lineSpacing = spacing;
  const uint32_t pos = put(common(r, topLevel), kinds::kTextNode, 0,
                           [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, node); });
  b_.openComponents(pos);
  const double rad = rotation * kPi / 180;
  const std::vector<std::string> lines = mtextLines(codec_, all);
  for (size_t i = 0; i < lines.size() && !full(); ++i) {
    // Each line stands one spacing below the one before, across the node's direction.
    const double down = spacing * static_cast<double>(i);
    const Point lineAt{fin(origin.x + down * std::sin(rad)), fin(origin.y - down * std::cos(rad)), origin.z};
    text(common(r, false), lineAt, height, 1, rotation, lines[i]);
  }
  b_.closeComponents();
}

// INSERT, and ACAD_TABLE (a table is drawn by a block of its own, inserted at 10 along the direction 11; its
// 41 and 50 mean other things).
void Importer::onInsert(const Entity& e, const Xform& x, int depth, bool topLevel) {
  const Record& r = e.main;
  const bool table = r.type == "ACAD_TABLE";
  const std::string name = plain(codec_, r.text(2));
  // A table is nothing but its block.
  if (table && blocks_.count(upper(name)) == 0) return other(r, topLevel);
  const Point origin = pointOf(r, 10);
  kinds::CellBody cell{};
  cell.origin = at(x, origin);
  const Head head = common(r, topLevel);
  const uint32_t pos =
      put(head, kinds::kCell, 0, [&](std::vector<uint8_t>& out) { kinds::encodeCell(out, cell, name); });
  b_.openComponents(pos);
  const std::string key = upper(name);
  auto found = blocks_.find(key);
  // A block that holds itself, nesting too deep or too many components: the cell stops there.
  if (found != blocks_.end() && depth < kMaxDepth && open_.count(key) == 0) {
    Block& block = found->second;
    const size_t storeBefore = b_.model().store.size();
    if (block.bytes > 0 && storeBefore + block.bytes > b_.storeLimit())
      fail(0, "block \"" + block.name + "\" would expand the drawing's elements past " +
                  storeLimitText(b_.storeLimit()));
    const double sx = table ? 1 : r.number(41, 1), sy = table ? 1 : r.number(42, 1),
                 sz = table ? 1 : r.number(43, 1);
    const double rot = table ? std::atan2(r.number(21, 0), r.number(11, 1)) : r.number(50, 0) * kPi / 180;
    Xform local;
    local.a = std::cos(rot) * sx;
    local.b = std::sin(rot) * sx;
    local.c = -std::sin(rot) * sy;
    local.d = std::cos(rot) * sy;
    local.sz = sz;
    local.tx = origin.x - (local.a * block.base.x + local.c * block.base.y);
    local.ty = origin.y - (local.b * block.base.x + local.d * block.base.y);
    local.tz = origin.z - sz * block.base.z;
    const Xform placed = x.after(local);
    open_.insert(key);
    const uint32_t outerLevel = insertLevel_;
    insertLevel_ = head.header.level;  // where the block's layer-"0" entities are drawn
    for (const Entity& child : block.entities) {
      if (child.main.type == "ATTDEF") continue;  // a definition, not drawn
      if (full()) break;
      element(child, placed, depth + 1, false);
    }
    insertLevel_ = outerLevel;
    open_.erase(key);
    block.bytes = std::max(block.bytes, b_.model().store.size() - storeBefore);
    if (depth == 0 && block.bytes > heavyBlock()) checkExpansion(key, block);
  }
  b_.closeComponents();
  const std::string set = setName(name);
  const TagSetPlan* plan = findPlan(set);
  if (plan == nullptr) return;
  std::set<std::string> given;
  for (const Record& attrib : e.subs) {
    std::string tag = cut(plain(codec_, attrib.text(2)), kMaxTagName);
    if (tag.empty() || !given.insert(tag).second) continue;
    auto kind = plan->kinds.find(tag);
    if (kind == plan->kinds.end()) continue;
    const std::string_view valueText = attrib.text(1);
    TagValue value;
    std::string owned;
    switch (kind->second) {
      case kTagInt32:
        parseInteger(valueText, &value.integer);
        break;
      case kTagDouble:
        parseDouble(valueText, &value.number);
        break;
      default:
        owned = cut(plain(codec_, valueText), kMaxTagText);
        value.text = owned;
    }
    b_.addTag(pos, set, tag, value);
  }
}

namespace {

bool samePoint(const Point& p, const Point& q) {
  return p.x == q.x && p.y == q.y && p.z == q.z;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// 3DFACE: a shape through its corners 10, 11, 12, 13; one whose fourth corner repeats the third (or is
// missing) has three, and is a line string round them, back to the first.
void Importer::on3dFace(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const Point c[4] = {pointOf(r, 10), pointOf(r, 11), pointOf(r, 12), pointOf(r, 13)};
  const bool triangle = r.find(13) == nullptr || samePoint(c[3], c[2]);
  placed_.clear();
  for (int i = 0; i < (triangle ? 3 : 4); ++i) placed_.push_back(at(x, c[i]));
  if (triangle) placed_.push_back(placed_.front());
  put(common(r, topLevel), triangle ? kinds::kLineString : kinds::kShape, 0,
      [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
}

// RAY and XLINE: a line from the point 10 along the direction 11 (both ways for an XLINE). Its length is
// known when every entity is placed: spanRays gives it the extents' diagonal.
void Importer::onRay(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const Point p = x.apply(pointOf(r, 10));
  const Point d = pointOf(r, 11);
  Point direction{x.a * d.x + x.c * d.y, x.b * d.x + x.d * d.y, x.sz * d.z};
  const double length = std::hypot(direction.x, direction.y, direction.z);
  if (!(length > 0) || !std::isfinite(length)) return other(r, topLevel);
  direction = Point{direction.x / length, direction.y / length, direction.z / length};
  fin(p.x);
  fin(p.y);
  fin(p.z);
  const uint32_t pos = put(common(r, topLevel), kinds::kLine, 0,
                           [&](std::vector<uint8_t>& out) { kinds::encodeLine(out, p, p); });
  rays_.push_back(Ray{pos, p, direction, r.type == "XLINE"});
}

// Gives each RAY and XLINE its ends: from its point (an XLINE from as far back) as far along its direction as
// the diagonal of the drawing's extents (the box of the points placed, and its own point).
void Importer::spanRays() {
  for (const Ray& ray : rays_) {
    Point low = placedAny_ ? low_ : ray.at, high = placedAny_ ? high_ : ray.at;
    low = Point{std::min(low.x, ray.at.x), std::min(low.y, ray.at.y), std::min(low.z, ray.at.z)};
    high = Point{std::max(high.x, ray.at.x), std::max(high.y, ray.at.y), std::max(high.z, ray.at.z)};
    double length = std::hypot(high.x - low.x, high.y - low.y, high.z - low.z);
    if (!(length > 0) || !std::isfinite(length)) length = 1;
    const Point& d = ray.direction;
    const Point end{ray.at.x + length * d.x, ray.at.y + length * d.y, ray.at.z + length * d.z};
    const Point start =
        ray.both ? Point{ray.at.x - length * d.x, ray.at.y - length * d.y, ray.at.z - length * d.z} : ray.at;
    if (!std::isfinite(end.x + end.y + end.z + start.x + start.y + start.z)) continue;  // left as a point
    const kinds::LineBody body{start, end};
    b_.rewriteBody(ray.pos, &body, sizeof body);
  }
}

// WIPEOUT: a filled shape through its clip boundary (14, 24: two opposite corners of a rectangle when 71 is
// 1, else a polygon), given in the pixel space of its image: (u, v) lies at 10 + (u + 0.5) U + (H - v - 0.5)
// V, with U and V the pixel vectors 11 and 12 and H the image's height in pixels (23; 1 for a wipeout).
// Without a boundary, the image's whole rectangle.
void Importer::onWipeout(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const Point origin = pointOf(r, 10), u = pointOf(r, 11), v = pointOf(r, 12);
  const double width = r.number(13, 1), height = r.number(23, 1);
  // Pixel vectors that span no area make no shape.
  const double area = std::hypot(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
  if (!(area > 0)) return other(r, topLevel);
  pointsOf(r.begin, r.end, 14, &points_);
  if (points_.empty()) {
    points_ = {Point{-0.5, -0.5, 0}, Point{width - 0.5, height - 0.5, 0}};
  }
  if (points_.size() == 2) {  // a rectangle by two corners
    const Point a = points_[0], b = points_[1];
    points_ = {a, Point{b.x, a.y, 0}, b, Point{a.x, b.y, 0}};
  }
  if (points_.size() > 3 && samePoint(points_.front(), points_.back())) points_.pop_back();
  if (points_.size() < 3) return other(r, topLevel);
  placed_.clear();
  for (const Point& p : points_) {
    const double s = p.x + 0.5, t = height - p.y - 0.5;
    placed_.push_back(at(
        x, Point{origin.x + s * u.x + t * v.x, origin.y + s * u.y + t * v.y, origin.z + s * u.z + t * v.z}));
  }
  put(common(r, topLevel), kinds::kShape, HST_PROP_FILLED,
      [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
}

// TOLERANCE: a text at 10 along the direction 11 of its string (1): its frames ("%%v") as "|", its lines
// ("^J") joined by a blank, formatting codes dropped; height $DIMTXT (1 when the header gives none).
void Importer::onTolerance(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  std::string raw(r.text(1));
  replaceAll(raw, "%%v", "|");
  replaceAll(raw, "%%V", "|");
  replaceAll(raw, "^J", "\\P");
  std::string joined;
  for (const std::string& line : mtextLines(codec_, raw)) joined += (joined.empty() ? "" : " ") + line;
  double height = fin((dimText_ > 0 ? dimText_ : 1) * x.scale());
  if (!(height > 0)) height = 1;
  const double rotation = x.angle(std::atan2(r.number(21, 0), r.number(11, 1)) * 180 / kPi);
  text(common(r, topLevel), at(x, pointOf(r, 10)), height, 1, rotation, joined);
}

}  // namespace hst::dxf
