// The kind table: for each kind, the keys of its body and the function that writes the body.
#include "model/element_kinds.h"

#include <cmath>
#include <cstring>

namespace hst::kinds {
namespace {

using json::fail;
using json::Value;

template <typename T>
void append(std::vector<uint8_t>& body, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  body.insert(body.end(), bytes, bytes + sizeof(T));
}

void appendText(std::vector<uint8_t>& body, const std::string& text) {
  body.insert(body.end(), text.begin(), text.end());
  body.push_back(0);
}

// [x, y] or [x, y, z].
Point3 point(const Value& value, const std::string& pointer) {
  if (!value.is_array() || value.size() < 2 || value.size() > 3)
    fail(pointer, "expected a point [x, y] or [x, y, z]");
  Point3 p{json::number(value[0], json::child(pointer, 0)), json::number(value[1], json::child(pointer, 1)),
           0.0};
  if (value.size() == 3) p.z = json::number(value[2], json::child(pointer, 2));
  return p;
}

Point3 pointOr(const Value& element, const std::string& pointer, const char* key) {
  const Value* value = json::member(element, key);
  return value == nullptr ? Point3{0, 0, 0} : point(*value, json::child(pointer, key));
}

std::vector<Point3> points(const Value& element, const std::string& pointer, size_t least, size_t most) {
  const std::string at = json::child(pointer, "points");
  const Value& list = json::array(json::require(element, pointer, "points"), at);
  if (list.size() < least || list.size() > most) {
    std::string count =
        least == most ? "exactly " + std::to_string(least) : "at least " + std::to_string(least);
    fail(at, "expected " + count + " points, not " + std::to_string(list.size()));
  }
  std::vector<Point3> out;
  for (size_t i = 0; i < list.size(); ++i) out.push_back(point(list[i], json::child(at, i)));
  return out;
}

double positive(const Value& value, const std::string& pointer) {
  double d = json::number(value, pointer);
  if (d <= 0) fail(pointer, "expected a number above 0");
  return d;
}

// "radius": r for a circle, or "radii": [primary, secondary].
void radii(const Value& element, const std::string& pointer, double* primary, double* secondary) {
  const Value* radius = json::member(element, "radius");
  const Value* both = json::member(element, "radii");
  if ((radius == nullptr) == (both == nullptr)) fail(pointer, "expected one of \"radius\" and \"radii\"");
  if (radius != nullptr) {
    *primary = *secondary = positive(*radius, json::child(pointer, "radius"));
    return;
  }
  const std::string at = json::child(pointer, "radii");
  if (!both->is_array() || both->size() != 2) fail(at, "expected [primary, secondary]");
  *primary = positive((*both)[0], json::child(at, 0));
  *secondary = positive((*both)[1], json::child(at, 1));
}

// A text without zero characters, which would end it early for every reader.
const std::string& plainText(const Value& element, const std::string& pointer, const char* key) {
  const std::string at = json::child(pointer, key);
  const std::string& text = json::string(json::require(element, pointer, key), at);
  if (text.find('\0') != std::string::npos) fail(at, "a zero character is not allowed");
  return text;
}

void writeLine(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  std::vector<Point3> p = points(element, pointer, 2, 2);
  append(body, LineBody{p[0], p[1]});
}

void writePoints(const Value& element, const std::string& pointer, std::vector<uint8_t>& body, size_t least) {
  std::vector<Point3> p = points(element, pointer, least, SIZE_MAX);
  append(body, PointsBody{static_cast<uint32_t>(p.size()), 0});
  for (const Point3& each : p) append(body, each);
}

void writeLineString(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  writePoints(element, pointer, body, 2);
}

void writeShape(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  writePoints(element, pointer, body, 3);
}

void writeEllipse(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  EllipseBody e{};
  e.center = point(json::require(element, pointer, "center"), json::child(pointer, "center"));
  radii(element, pointer, &e.primaryRadius, &e.secondaryRadius);
  e.rotationDeg = json::numberOr(element, pointer, "rotation", 0.0);
  append(body, e);
}

void writeArc(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  ArcBody a{};
  a.center = point(json::require(element, pointer, "center"), json::child(pointer, "center"));
  radii(element, pointer, &a.primaryRadius, &a.secondaryRadius);
  a.rotationDeg = json::numberOr(element, pointer, "rotation", 0.0);
  a.startDeg = json::numberOr(element, pointer, "start", 0.0);
  const std::string at = json::child(pointer, "sweep");
  a.sweepDeg = json::number(json::require(element, pointer, "sweep"), at);
  if (a.sweepDeg == 0 || std::fabs(a.sweepDeg) > 360)
    fail(at, "expected a sweep from -360 to 360 other than 0");
  append(body, a);
}

void writeText(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  TextBody t{};
  const std::string& text = plainText(element, pointer, "string");
  t.origin = pointOr(element, pointer, "origin");
  t.height = positive(json::require(element, pointer, "height"), json::child(pointer, "height"));
  const Value* width = json::member(element, "width");
  t.width = width == nullptr ? t.height : positive(*width, json::child(pointer, "width"));
  t.rotationDeg = json::numberOr(element, pointer, "rotation", 0.0);
  t.font = static_cast<uint32_t>(json::integerOr(element, pointer, "font", 0, 65535, 0));
  t.justification = static_cast<uint32_t>(json::integerOr(element, pointer, "justification", 0, 255, 0));
  t.byteCount = static_cast<uint32_t>(text.size());
  append(body, t);
  appendText(body, text);
}

void writeCell(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  CellBody c{};
  const std::string& name = plainText(element, pointer, "name");
  c.origin = pointOr(element, pointer, "origin");
  c.nameBytes = static_cast<uint32_t>(name.size());
  append(body, c);
  appendText(body, name);
}

const char* const kPointsKeys[] = {"points", nullptr};
const char* const kEllipseKeys[] = {"center", "radius", "radii", "rotation", nullptr};
const char* const kArcKeys[] = {"center", "radius", "radii", "rotation", "start", "sweep", nullptr};
const char* const kTextKeys[] = {"string",   "origin", "height",        "width",
                                 "rotation", "font",   "justification", nullptr};
const char* const kCellKeys[] = {"name", "origin", "components", nullptr};

}  // namespace

static_assert(sizeof(Point3) == 24 && sizeof(LineBody) == 48 && sizeof(PointsBody) == 8);
static_assert(sizeof(EllipseBody) == 48 && sizeof(ArcBody) == 64 && sizeof(TextBody) == 64);
static_assert(sizeof(CellBody) == 32);

const KindDef kKinds[] = {
    {"line", kLine, false, kPointsKeys, writeLine},
    {"lineString", kLineString, false, kPointsKeys, writeLineString},
    {"shape", kShape, false, kPointsKeys, writeShape},
    {"ellipse", kEllipse, false, kEllipseKeys, writeEllipse},
    {"arc", kArc, false, kArcKeys, writeArc},
    {"text", kText, false, kTextKeys, writeText},
    {"cell", kCell, true, kCellKeys, writeCell},
    {nullptr, 0, false, nullptr, nullptr},
};

const KindDef* findKind(const std::string& kind) {
  for (const KindDef* k = kKinds; k->kind != nullptr; ++k)
    if (kind == k->kind) return k;
  return nullptr;
}

const KindDef* findKindByType(uint32_t type) {
  for (const KindDef* k = kKinds; k->kind != nullptr; ++k)
    if (type == k->type) return k;
  return nullptr;
}

}  // namespace hst::kinds
