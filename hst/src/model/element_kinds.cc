// The kind table: for each kind, the keys of its body and the function that writes the body.
#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hst::kinds {
namespace {

template <typename T>
void append(std::vector<uint8_t>& body, const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  body.insert(body.end(), bytes, bytes + sizeof(T));
}

template <typename T>
void appendArray(std::vector<uint8_t>& body, const T* values, size_t count) {
  if (count == 0) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(values);
  body.insert(body.end(), bytes, bytes + count * sizeof(T));
}

void appendText(std::vector<uint8_t>& body, std::string_view text) {
  body.insert(body.end(), text.begin(), text.end());
  body.push_back(0);
}

}  // namespace

// --- Body encoders

void encodeLine(std::vector<uint8_t>& out, const Point3& start, const Point3& end) {
  append(out, LineBody{start, end});
}

void encodePoints(std::vector<uint8_t>& out, const Point3* points, size_t count) {
  append(out, PointsBody{static_cast<uint32_t>(count), 0});
  appendArray(out, points, count);
}

void encodeText(std::vector<uint8_t>& out, TextBody fixed, std::string_view text) {
  fixed.byteCount = static_cast<uint32_t>(text.size());
  append(out, fixed);
  appendText(out, text);
}

void encodeCell(std::vector<uint8_t>& out, CellBody fixed, std::string_view name) {
  fixed.nameBytes = static_cast<uint32_t>(name.size());
  append(out, fixed);
  appendText(out, name);
}

void encodeSharedCell(std::vector<uint8_t>& out, SharedCellBody fixed, std::string_view name) {
  fixed.nameBytes = static_cast<uint32_t>(name.size());
  append(out, fixed);
  appendText(out, name);
}

void encodeBsplineCurve(std::vector<uint8_t>& out, uint32_t order, bool closed, const Point3* poles,
                        size_t count) {
  append(out, BsplineCurveBody{order, static_cast<uint32_t>(count), closed ? 1u : 0u, 0});
  appendArray(out, poles, count);
}

void encodeBsplineSurface(std::vector<uint8_t>& out, uint32_t uOrder, uint32_t vOrder, uint32_t uPoles,
                          uint32_t vPoles, const Point3* poles) {
  append(out, BsplineSurfaceBody{uOrder, vOrder, uPoles, vPoles});
  appendArray(out, poles, size_t{uPoles} * vPoles);
}

void encodeMesh(std::vector<uint8_t>& out, const Point3* vertices, size_t vertexCount, const int32_t* indices,
                size_t indexCount) {
  append(out, MeshBody{static_cast<uint32_t>(vertexCount), static_cast<uint32_t>(indexCount)});
  appendArray(out, vertices, vertexCount);
  appendArray(out, indices, indexCount);
}

void encodeDimension(std::vector<uint8_t>& out, uint32_t dimensionKind, double textHeight,
                     const Point3* points, size_t count) {
  append(out, DimensionBody{dimensionKind, static_cast<uint32_t>(count), textHeight});
  appendArray(out, points, count);
}

void encodeMultiLine(std::vector<uint8_t>& out, const double* offsets, size_t offsetCount,
                     const Point3* points, size_t pointCount) {
  append(out, MultiLineBody{static_cast<uint32_t>(offsetCount), static_cast<uint32_t>(pointCount)});
  appendArray(out, offsets, offsetCount);
  appendArray(out, points, pointCount);
}

void encodeRasterAttachment(std::vector<uint8_t>& out, RasterAttachmentBody fixed, std::string_view file) {
  fixed.fileBytes = static_cast<uint32_t>(file.size());
  append(out, fixed);
  appendText(out, file);
}

void encodeTag(std::vector<uint8_t>& out, TagBody fixed, std::string_view setName, std::string_view tagName,
               std::string_view string) {
  fixed.setBytes = static_cast<uint32_t>(setName.size());
  fixed.tagBytes = static_cast<uint32_t>(tagName.size());
  fixed.stringBytes = static_cast<uint32_t>(string.size());
  append(out, fixed);
  appendText(out, setName);
  appendText(out, tagName);
  appendText(out, string);
}

namespace {

using json::fail;
using json::Value;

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
  encodeLine(body, p[0], p[1]);
}

void writePoints(const Value& element, const std::string& pointer, std::vector<uint8_t>& body, size_t least) {
  std::vector<Point3> p = points(element, pointer, least, SIZE_MAX);
  encodePoints(body, p.data(), p.size());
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
  encodeFixed(body, e);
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
  encodeFixed(body, a);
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
  encodeText(body, t, text);
}

void writeCell(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  CellBody c{};
  const std::string& name = plainText(element, pointer, "name");
  c.origin = pointOr(element, pointer, "origin");
  encodeCell(body, c, name);
}

void writeSharedCell(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  SharedCellBody c{};
  const std::string& name = plainText(element, pointer, "name");
  c.origin = pointOr(element, pointer, "origin");
  const Value* scale = json::member(element, "scale");
  c.scale = scale == nullptr ? 1.0 : positive(*scale, json::child(pointer, "scale"));
  encodeSharedCell(body, c, name);
}

void writeCurve(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  writePoints(element, pointer, body, 2);
}

void writeTextNode(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  TextNodeBody n{};
  n.origin = pointOr(element, pointer, "origin");
  n.height = positive(json::require(element, pointer, "height"), json::child(pointer, "height"));
  const Value* width = json::member(element, "width");
  n.width = width == nullptr ? n.height : positive(*width, json::child(pointer, "width"));
  n.rotationDeg = json::numberOr(element, pointer, "rotation", 0.0);
  n.lineSpacing = json::numberOr(element, pointer, "lineSpacing", 0.0);
  if (n.lineSpacing < 0) fail(json::child(pointer, "lineSpacing"), "expected a number of 0 or above");
  n.font = static_cast<uint32_t>(json::integerOr(element, pointer, "font", 0, 65535, 0));
  n.justification = static_cast<uint32_t>(json::integerOr(element, pointer, "justification", 0, 255, 0));
  n.maxLineLength = static_cast<uint32_t>(json::integerOr(element, pointer, "maxLineLength", 0, 65535, 0));
  encodeFixed(body, n);
}

void writeComplex(const Value&, const std::string&, std::vector<uint8_t>& body) {
  encodeFixed(body, ComplexBody{0, 0});
}

// How many elements the JSON element `element` stands for: itself and its components, nested ones included.
// Components nested deeper than a design may hold are not counted: the reader refuses the file when it
// reaches them, and counting them first would recurse as deep as the file nests.
uint32_t elementSpan(const Value& element, int depth = 0) {
  uint32_t count = 1;
  const Value* components = element.is_object() ? json::member(element, "components") : nullptr;
  if (components != nullptr && components->is_array() && depth < kinds::kMaxNesting)
    for (const Value& each : *components) count += elementSpan(each, depth + 1);
  return count;
}

void writeSolid(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  SolidBody s{kNoDisplayComponent, 0};
  s.surfaceType = static_cast<uint32_t>(json::integerOr(element, pointer, "surfaceType", 0, 1, 0));
  if (const Value* display = json::member(element, "displayComponent")) {
    const Value* components = json::member(element, "components");
    size_t count = components != nullptr && components->is_array() ? components->size() : 0;
    if (count == 0) fail(json::child(pointer, "displayComponent"), "the element has no components");
    size_t index = static_cast<size_t>(json::integer(*display, json::child(pointer, "displayComponent"), 0,
                                                     static_cast<int64_t>(count) - 1));
    // The index in the file counts the components of the components before it as well.
    uint32_t flat = 0;
    for (size_t i = 0; i < index; ++i) flat += elementSpan((*components)[i]);
    s.displayComponent = flat;
  }
  encodeFixed(body, s);
}

double nonNegative(const Value& element, const std::string& pointer, const char* key, double fallback) {
  const Value* value = json::member(element, key);
  if (value == nullptr) return fallback;
  double d = json::number(*value, json::child(pointer, key));
  if (d < 0) fail(json::child(pointer, key), "expected a number of 0 or above");
  return d;
}

void writeCone(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  ConeBody c{};
  c.base = point(json::require(element, pointer, "base"), json::child(pointer, "base"));
  c.top = point(json::require(element, pointer, "top"), json::child(pointer, "top"));
  c.baseRadius = positive(json::require(element, pointer, "baseRadius"), json::child(pointer, "baseRadius"));
  json::require(element, pointer, "topRadius");
  c.topRadius = nonNegative(element, pointer, "topRadius", 0.0);
  encodeFixed(body, c);
}

std::vector<Point3> pointList(const Value& value, const std::string& at, size_t least) {
  const Value& list = json::array(value, at);
  if (list.size() < least)
    fail(at, "expected at least " + std::to_string(least) + " points, not " + std::to_string(list.size()));
  std::vector<Point3> out;
  for (size_t i = 0; i < list.size(); ++i) out.push_back(point(list[i], json::child(at, i)));
  return out;
}

void writeBsplineCurve(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  BsplineCurveBody b{};
  b.order = static_cast<uint32_t>(json::integerOr(element, pointer, "order", 2, 15, 4));
  b.closed = json::booleanOr(element, pointer, "closed", false) ? 1 : 0;
  std::vector<Point3> poles =
      pointList(json::require(element, pointer, "poles"), json::child(pointer, "poles"), b.order);
  encodeBsplineCurve(body, b.order, b.closed != 0, poles.data(), poles.size());
}

void writeBsplineSurface(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  BsplineSurfaceBody b{};
  b.uOrder = static_cast<uint32_t>(json::integerOr(element, pointer, "uOrder", 2, 15, 4));
  b.vOrder = static_cast<uint32_t>(json::integerOr(element, pointer, "vOrder", 2, 15, 4));
  const std::string at = json::child(pointer, "poles");
  const Value& rows = json::array(json::require(element, pointer, "poles"), at);
  if (rows.size() < b.vOrder)
    fail(at, "expected at least " + std::to_string(b.vOrder) + " rows of poles, not " +
                 std::to_string(rows.size()));
  std::vector<Point3> poles;
  for (size_t v = 0; v < rows.size(); ++v) {
    std::vector<Point3> row = pointList(rows[v], json::child(at, v), b.uOrder);
    if (v > 0 && row.size() != b.uPoles)
      fail(json::child(at, v), "expected " + std::to_string(b.uPoles) + " poles, as the first row has");
    b.uPoles = static_cast<uint32_t>(row.size());
    poles.insert(poles.end(), row.begin(), row.end());
  }
  b.vPoles = static_cast<uint32_t>(rows.size());
  encodeBsplineSurface(body, b.uOrder, b.vOrder, b.uPoles, b.vPoles, poles.data());
}

void writeMesh(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  std::vector<Point3> vertices = points(element, pointer, 3, SIZE_MAX);
  const std::string at = json::child(pointer, "faces");
  const Value& faces = json::array(json::require(element, pointer, "faces"), at);
  if (faces.empty()) fail(at, "expected at least one face");
  std::vector<int32_t> indices;
  for (size_t f = 0; f < faces.size(); ++f) {
    const std::string here = json::child(at, f);
    const Value& face = json::array(faces[f], here);
    if (face.size() < 3) fail(here, "expected at least 3 vertex indices, not " + std::to_string(face.size()));
    for (size_t i = 0; i < face.size(); ++i)
      indices.push_back(static_cast<int32_t>(
          json::integer(face[i], json::child(here, i), 0, static_cast<int64_t>(vertices.size()) - 1)));
    indices.push_back(-1);
  }
  encodeMesh(body, vertices.data(), vertices.size(), indices.data(), indices.size());
}

void writeDimension(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  DimensionBody d{};
  d.dimensionKind = static_cast<uint32_t>(json::integerOr(element, pointer, "dimensionKind", 1, 255, 1));
  d.textHeight = nonNegative(element, pointer, "textHeight", 0.0);
  std::vector<Point3> p = points(element, pointer, 2, SIZE_MAX);
  encodeDimension(body, d.dimensionKind, d.textHeight, p.data(), p.size());
}

void writeMultiLine(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  std::vector<double> offsets{0.0};
  if (const Value* list = json::arrayOr(element, pointer, "offsets")) {
    const std::string at = json::child(pointer, "offsets");
    if (list->empty()) fail(at, "expected at least one offset");
    offsets.clear();
    for (size_t i = 0; i < list->size(); ++i) offsets.push_back(json::number((*list)[i], json::child(at, i)));
  }
  std::vector<Point3> p = points(element, pointer, 2, SIZE_MAX);
  encodeMultiLine(body, offsets.data(), offsets.size(), p.data(), p.size());
}

void writeRaster(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  RasterBody r{};
  r.origin = pointOr(element, pointer, "origin");
  const Value* pixel = json::member(element, "pixelSize");
  r.pixelSize = pixel == nullptr ? 1.0 : positive(*pixel, json::child(pointer, "pixelSize"));
  r.columns = static_cast<uint32_t>(
      json::integer(json::require(element, pointer, "columns"), json::child(pointer, "columns"), 1, 1000000));
  r.rows = static_cast<uint32_t>(
      json::integer(json::require(element, pointer, "rows"), json::child(pointer, "rows"), 1, 1000000));
  r.format = static_cast<uint32_t>(json::integerOr(element, pointer, "format", 0, 255, 1));
  encodeFixed(body, r);
}

void writeRasterAttachment(const Value& element, const std::string& pointer, std::vector<uint8_t>& body) {
  RasterAttachmentBody r{};
  const std::string& file = plainText(element, pointer, "file");
  r.origin = pointOr(element, pointer, "origin");
  r.width = positive(json::require(element, pointer, "width"), json::child(pointer, "width"));
  r.height = positive(json::require(element, pointer, "height"), json::child(pointer, "height"));
  encodeRasterAttachment(body, r, file);
}

const char* const kPointsKeys[] = {"points", nullptr};
const char* const kEllipseKeys[] = {"center", "radius", "radii", "rotation", nullptr};
const char* const kArcKeys[] = {"center", "radius", "radii", "rotation", "start", "sweep", nullptr};
const char* const kTextKeys[] = {"string",   "origin", "height",        "width",
                                 "rotation", "font",   "justification", nullptr};
const char* const kCellKeys[] = {"name", "origin", "components", nullptr};
const char* const kSharedCellKeys[] = {"name", "origin", "scale", "components", nullptr};
const char* const kTextNodeKeys[] = {"origin", "height",        "width",         "rotation",   "lineSpacing",
                                     "font",   "justification", "maxLineLength", "components", nullptr};
const char* const kComplexKeys[] = {"components", nullptr};
const char* const kSolidKeys[] = {"components", "displayComponent", "surfaceType", nullptr};
const char* const kConeKeys[] = {"base", "top", "baseRadius", "topRadius", nullptr};
const char* const kBsplineKeys[] = {"order", "poles", "closed", nullptr};
const char* const kBsplineSurfaceKeys[] = {"uOrder", "vOrder", "poles", nullptr};
const char* const kMeshKeys[] = {"points", "faces", nullptr};
const char* const kDimensionKeys[] = {"dimensionKind", "textHeight", "points", nullptr};
const char* const kMultiLineKeys[] = {"offsets", "points", nullptr};
const char* const kRasterKeys[] = {"origin", "pixelSize", "columns", "rows", "format", nullptr};
const char* const kRasterAttachmentKeys[] = {"file", "origin", "width", "height", nullptr};

}  // namespace

static_assert(sizeof(Point3) == 24 && sizeof(LineBody) == 48 && sizeof(PointsBody) == 8);
static_assert(sizeof(EllipseBody) == 48 && sizeof(ArcBody) == 64 && sizeof(TextBody) == 64);
static_assert(sizeof(CellBody) == 32 && sizeof(SharedCellBody) == 40 && sizeof(TextNodeBody) == 72);
static_assert(sizeof(ComplexBody) == 8 && sizeof(SolidBody) == 8 && sizeof(ConeBody) == 64);
static_assert(sizeof(BsplineCurveBody) == 16 && sizeof(BsplineSurfaceBody) == 16 && sizeof(MeshBody) == 8);
static_assert(sizeof(DimensionBody) == 16 && sizeof(MultiLineBody) == 8 && sizeof(RasterBody) == 48);
static_assert(sizeof(RasterAttachmentBody) == 48 && sizeof(TagBody) == 40 && sizeof(LinkageHeader) == 4);

const KindDef kKinds[] = {
    {"line", kLine, false, 0, kPointsKeys, writeLine},
    {"lineString", kLineString, false, 0, kPointsKeys, writeLineString},
    {"shape", kShape, false, 0, kPointsKeys, writeShape},
    {"textNode", kTextNode, true, kText, kTextNodeKeys, writeTextNode},
    {"curve", kCurve, false, 0, kPointsKeys, writeCurve},
    {"complexString", kComplexString, true, 0, kComplexKeys, writeComplex},
    {"complexShape", kComplexShape, true, 0, kComplexKeys, writeComplex},
    {"ellipse", kEllipse, false, 0, kEllipseKeys, writeEllipse},
    {"arc", kArc, false, 0, kArcKeys, writeArc},
    {"text", kText, false, 0, kTextKeys, writeText},
    {"surface", kSurface, true, 0, kSolidKeys, writeSolid},
    {"solid", kSolid, true, 0, kSolidKeys, writeSolid},
    {"cone", kCone, false, 0, kConeKeys, writeCone},
    {"bsplineSurface", kBsplineSurface, false, 0, kBsplineSurfaceKeys, writeBsplineSurface},
    {"bspline", kBsplineCurve, false, 0, kBsplineKeys, writeBsplineCurve},
    {"dimension", kDimension, false, 0, kDimensionKeys, writeDimension},
    {"sharedCell", kSharedCell, true, 0, kSharedCellKeys, writeSharedCell},
    {"multiLine", kMultiLine, false, 0, kMultiLineKeys, writeMultiLine},
    {"raster", kRaster, false, 0, kRasterKeys, writeRaster},
    {"rasterAttachment", kRasterAttachment, false, 0, kRasterAttachmentKeys, writeRasterAttachment},
    {"mesh", kMesh, false, 0, kMeshKeys, writeMesh},
    {"cell", kCell, true, 0, kCellKeys, writeCell},
    {nullptr, 0, false, 0, nullptr, nullptr},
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

// --- Reading element bytes

const char* textAt(const void* element, size_t bytes, size_t offset, size_t count) {
  if (element == nullptr || offset > bytes || count >= bytes - offset) return nullptr;
  const char* text = static_cast<const char*>(element) + offset;
  return text[count] == '\0' ? text : nullptr;
}

bool readTag(const void* element, size_t bytes, TagView* out) {
  const auto* h = static_cast<const HstElementHeader*>(element);
  const TagBody* t = body<TagBody>(element, bytes);
  if (t == nullptr || h->type != kTag) return false;
  size_t at = sizeof(HstElementHeader) + sizeof(TagBody);
  const char* set = textAt(element, bytes, at, t->setBytes);
  if (set == nullptr) return false;
  at += size_t{t->setBytes} + 1;
  const char* tag = textAt(element, bytes, at, t->tagBytes);
  if (tag == nullptr) return false;
  at += size_t{t->tagBytes} + 1;
  const char* string = textAt(element, bytes, at, t->stringBytes);
  if (string == nullptr) return false;
  if (out != nullptr) *out = TagView{t->hostId, t->valueType, t->integer, t->number, set, tag, string};
  return true;
}

const char* elementText(const void* element, size_t bytes) {
  if (element == nullptr || bytes < sizeof(HstElementHeader)) return nullptr;
  const size_t start = sizeof(HstElementHeader);
  switch (static_cast<const HstElementHeader*>(element)->type) {
    case kCell:
      if (const CellBody* c = body<CellBody>(element, bytes))
        return textAt(element, bytes, start + sizeof *c, c->nameBytes);
      return nullptr;
    case kSharedCell:
      if (const SharedCellBody* c = body<SharedCellBody>(element, bytes))
        return textAt(element, bytes, start + sizeof *c, c->nameBytes);
      return nullptr;
    case kText:
      if (const TextBody* t = body<TextBody>(element, bytes))
        return textAt(element, bytes, start + sizeof *t, t->byteCount);
      return nullptr;
    case kRasterAttachment:
      if (const RasterAttachmentBody* r = body<RasterAttachmentBody>(element, bytes))
        return textAt(element, bytes, start + sizeof *r, r->fileBytes);
      return nullptr;
    default:
      return nullptr;
  }
}

bool findLinkage(const void* element, size_t bytes, uint16_t id, const uint8_t** data, size_t* dataBytes) {
  if (element == nullptr || bytes < sizeof(HstElementHeader)) return false;
  const auto* h = static_cast<const HstElementHeader*>(element);
  const auto* base = static_cast<const uint8_t*>(element);
  size_t end = std::min(bytes, size_t{h->sizeWords} * 2);
  size_t at = size_t{h->attrOffset} * 2;
  while (at < end && end - at >= sizeof(LinkageHeader)) {
    LinkageHeader link;
    std::memcpy(&link, base + at, sizeof link);
    size_t size = size_t{link.sizeWords} * 2;
    if (size < sizeof link || size > end - at) return false;  // malformed: stop rather than run past
    if (link.id == id) {
      if (data != nullptr) *data = base + at + sizeof link;
      if (dataBytes != nullptr) *dataBytes = size - sizeof link;
      return true;
    }
    at += size;
  }
  return false;
}

bool hasSolidLinkage(const void* element, size_t bytes) {
  return findLinkage(element, bytes, kSolidLinkage, nullptr, nullptr) ||
         findLinkage(element, bytes, kSolidLinkageAlt, nullptr, nullptr);
}

}  // namespace hst::kinds
