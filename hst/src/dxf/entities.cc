// The entities of the DXF import: the {name, handler} table that picks each entity's handler (every kind
// without one becomes an element of kDxfOtherType), the writers that every handler shares, and the handlers
// of the kinds that make one plain element. Paths and meshes are in paths.cc, hatches in hatch.cc, texts in
// texts.cc, cells in cells.cc. docs/dxf.md gives the mapping.
#include "dxf/importer.h"

#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>

namespace hst::dxf {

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
  model::kinds::TextBody t{};
  t.origin = origin;
  t.height = fin(height);
  t.width = widthFactor > 0 && widthFactor != 1 ? fin(height * widthFactor) : t.height;
  t.rotationDeg = rotation;
  return put(head, model::kinds::kText, 0,
             [&](std::vector<uint8_t>& out) { model::kinds::encodeText(out, t, string); });
}

void Importer::line(const Head& head, const Point& p, const Point& q) {
  put(head, model::kinds::kLine, 0, [&](std::vector<uint8_t>& out) { model::kinds::encodeLine(out, p, q); });
}

uint32_t Importer::arc(const Head& head, uint16_t properties, const Point& center, double primary,
                       double secondary, double rotation, double start, double sweep) {
  model::kinds::ArcBody a{center, fin(primary), fin(secondary), rotation, start, sweep};
  return put(head, model::kinds::kArc, properties,
             [&](std::vector<uint8_t>& out) { model::kinds::encodeFixed(out, a); });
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

void Importer::onCircle(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  const double radius = fin(r.number(40, 0) * x.scale());
  if (!(radius > 0)) return other(r, topLevel);
  const Point center = at(x, pointOf(r, 10));
  const model::kinds::EllipseBody body{center, radius, radius, 0};
  put(common(r, topLevel), model::kinds::kEllipse, 0,
      [&](std::vector<uint8_t>& out) { model::kinds::encodeFixed(out, body); });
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
    const model::kinds::EllipseBody body{center, major, minor, rotation};
    put(common(r, topLevel), model::kinds::kEllipse, 0,
        [&](std::vector<uint8_t>& out) { model::kinds::encodeFixed(out, body); });
    return;
  }
  arc(common(r, topLevel), 0, center, major, minor, rotation, start * 180 / kPi,
      (x.det() < 0 ? -sweep : sweep) * 180 / kPi);
}

// SOLID and TRACE: a filled shape whose corners run 10, 11, 13, 12; a triangle repeats its third.
void Importer::onSolid(const Entity& e, const Xform& x, int, bool topLevel) {
  const Record& r = e.main;
  Point c[4] = {pointOf(r, 10), pointOf(r, 11), pointOf(r, 13), pointOf(r, 12)};
  placed_.clear();
  for (int i = 0; i < 4; ++i)
    if (i < 3 || c[3].x != c[2].x || c[3].y != c[2].y || c[3].z != c[2].z) placed_.push_back(at(x, c[i]));
  put(common(r, topLevel), model::kinds::kShape, HST_PROP_FILLED,
      [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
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
  put(common(r, topLevel), model::kinds::kDimension, 0, [&](std::vector<uint8_t>& out) {
    model::kinds::encodeDimension(out, kind, 0.0, placed_.data(), placed_.size());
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
  put(common(r, topLevel), model::kinds::kMultiLine, 0, [&](std::vector<uint8_t>& out) {
    model::kinds::encodeMultiLine(out, &offset, 1, placed_.data(), placed_.size());
  });
}

// 3DSOLID and BODY: a solid without components; REGION and the surfaces: a surface without components.
void Importer::onBody(const Entity& e, const Xform&, int, bool topLevel) {
  solidOrSurface(e.main, model::kinds::kSolid, topLevel);
}

void Importer::onSurface(const Entity& e, const Xform&, int, bool topLevel) {
  solidOrSurface(e.main, model::kinds::kSurface, topLevel);
}

void Importer::solidOrSurface(const Record& r, uint16_t type, bool topLevel) {
  put(common(r, topLevel), type, 0, [](std::vector<uint8_t>& out) {
    model::kinds::encodeFixed(out, model::kinds::SolidBody{model::kinds::kNoDisplayComponent, 0});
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
  model::kinds::RasterAttachmentBody body{};
  body.origin = at(x, pointOf(r, 10));
  body.width = width;
  body.height = height;
  put(common(r, topLevel), model::kinds::kRasterAttachment, 0,
      [&](std::vector<uint8_t>& out) { model::kinds::encodeRasterAttachment(out, body, name); });
}

namespace {

bool samePoint(const Point& p, const Point& q) {
  return p.x == q.x && p.y == q.y && p.z == q.z;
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
  put(common(r, topLevel), triangle ? model::kinds::kLineString : model::kinds::kShape, 0,
      [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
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
  const uint32_t pos = put(common(r, topLevel), model::kinds::kLine, 0,
                           [&](std::vector<uint8_t>& out) { model::kinds::encodeLine(out, p, p); });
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
    const model::kinds::LineBody body{start, end};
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
  put(common(r, topLevel), model::kinds::kShape, HST_PROP_FILLED,
      [&](std::vector<uint8_t>& out) { model::kinds::encodePoints(out, placed_.data(), placed_.size()); });
}

}  // namespace hst::dxf
