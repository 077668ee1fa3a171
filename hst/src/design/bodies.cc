// The body readers of the design file, one per kind, in the order of the kind table.
#include "design/bodies.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

namespace hst::design {

// The body layouts and their encoders are the element kinds' own.
using namespace model::kinds;

namespace {

using json::fail;
using json::Place;
using json::Value;

// [x, y] or [x, y, z].
Point3 point(Value value, const Place& place) {
  // Any other shape is refused, [5] and [1, 2, 3, 4] included. The indexing below relies on fail
  // not returning.
  if (!value.isArray() || value.size() < 2 || value.size() > 3)
    fail(place, "expected a point [x, y] or [x, y, z]");
  // A missing z means 0, so [3, 4] becomes (3, 4, 0).
  Point3 p{json::number(value[0], Place(place, 0)), json::number(value[1], Place(place, 1)), 0.0};
  if (value.size() == 3) p.z = json::number(value[2], Place(place, 2));
  return p;
}

// The zero point stands in for an absent member only. One that is there but malformed still fails
// in point, so a mistyped origin is not quietly moved to 0, 0, 0.
Point3 pointOr(Value element, const Place& place, const char* key) {
  Value value = element.member(key);
  return !value.valid() ? Point3{0, 0, 0} : point(value, Place(place, key));
}

// Appends the points of the list `value` (at `at`) to `out`, after checking that it holds at least `least`.
void pointList(Value value, const Place& at, size_t least, std::vector<Point3>& out) {
  // What `out` already holds is kept, unlike in points, which clears first. readBsplineSurface
  // depends on this to gather its rows in one vector, so a caller that wants a fresh list has to
  // clear it beforehand.
  Value list = json::array(value, at);
  if (list.size() < least)
    fail(at, "expected at least " + std::to_string(least) + " points, not " + std::to_string(list.size()));
  for (size_t i = 0; i < list.size(); ++i) out.push_back(point(list[i], Place(at, i)));
}

// The element's "points", from `least` to `most` of them, into scratch.points.
const std::vector<Point3>& points(Value element, const Place& place, size_t least, size_t most,
                                  BodyScratch& scratch) {
  const Place at(place, "points");
  Value list = json::array(json::require(element, place, "points"), at);
  if (list.size() < least || list.size() > most) {
    // Two wordings are enough because callers ask either for an exact number (2 to 2 for a line)
    // or for a minimum with SIZE_MAX as the upper limit. A bounded range such as 3 to 8 would need
    // a third wording, as 9 points would be answered with "at least 3".
    std::string count =
        least == most ? "exactly " + std::to_string(least) : "at least " + std::to_string(least);
    fail(at, "expected " + count + " points, not " + std::to_string(list.size()));
  }
  // The vector is reused from read to read, so leftovers must go before new points are added. The
  // reference returned is to this same vector and the next call overwrites its contents, so a
  // reader encodes its points before asking for others.
  scratch.points.clear();
  for (size_t i = 0; i < list.size(); ++i) scratch.points.push_back(point(list[i], Place(at, i)));
  return scratch.points;
}

double positive(Value value, const Place& place) {
  double d = json::number(value, place);
  // Zero is refused along with the negatives; nonNegative is the variant that lets 0 through.
  if (d <= 0) fail(place, "expected a number above 0");
  return d;
}

// Member `key` of `element`, which must be there: a number above 0.
double positive(Value element, const Place& place, std::string_view key) {
  return positive(json::require(element, place, key), Place(place, key));
}

// Member `key` of `element`, a number above 0, or `fallback` where it is absent.
double positiveOr(Value element, const Place& place, std::string_view key, double fallback) {
  Value value = element.member(key);
  // The fallback is returned unchecked, so it must itself be above 0. The readers pass either 1.0
  // or a height that positive has already accepted.
  return !value.valid() ? fallback : positive(value, Place(place, key));
}

// "radius": r for a circle, or "radii": [primary, secondary].
void radii(Value element, const Place& place, double* primary, double* secondary) {
  Value radius = element.member("radius");
  Value both = element.member("radii");
  // The flags are equal when both members are present or both are absent. Neither case is
  // accepted: with two given there would be no telling which one counts.
  if (radius.valid() == both.valid()) fail(place, "expected one of \"radius\" and \"radii\"");
  if (radius.valid()) {
    *primary = *secondary = positive(radius, Place(place, "radius"));
    return;
  }
  // The order within the pair decides, not the size: [2, 5] gives a primary radius of 2 and a
  // secondary of 5.
  const Place at(place, "radii");
  if (!both.isArray() || both.size() != 2) fail(at, "expected [primary, secondary]");
  *primary = positive(both[0], Place(at, 0));
  *secondary = positive(both[1], Place(at, 1));
}

// A text without zero characters, which would end it early for every reader.
std::string_view plainText(Value element, const Place& place, const char* key) {
  const Place at(place, key);
  std::string_view text = json::string(json::require(element, place, key), at);
  if (text.find('\0') != std::string_view::npos) fail(at, "a zero character is not allowed");
  return text;
}

void readLine(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  // Asking for 2 to 2 points guarantees that p[0] and p[1] exist below.
  const std::vector<Point3>& p = points(element, place, 2, 2, scratch);
  encodeLine(body, p[0], p[1]);
}

void readPoints(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body,
                size_t least) {
  // SIZE_MAX leaves the count open at the top. Only the minimum differs between the kinds that
  // come through here: 2 for line strings and curves, 3 for shapes.
  const std::vector<Point3>& p = points(element, place, least, SIZE_MAX, scratch);
  encodePoints(body, p.data(), p.size());
}

void readLineString(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  readPoints(element, place, scratch, body, 2);
}

void readShape(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  readPoints(element, place, scratch, body, 3);
}

void readEllipse(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  EllipseBody e{};
  e.center = point(json::require(element, place, "center"), Place(place, "center"));
  radii(element, place, &e.primaryRadius, &e.secondaryRadius);
  // Optional, and not reduced to a single turn: 450 is passed on as 450.
  e.rotationDeg = json::numberOr(element, place, "rotation", 0.0);
  encodeFixed(body, e);
}

void readArc(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  ArcBody a{};
  a.center = point(json::require(element, place, "center"), Place(place, "center"));
  radii(element, place, &a.primaryRadius, &a.secondaryRadius);
  a.rotationDeg = json::numberOr(element, place, "rotation", 0.0);
  a.startDeg = json::numberOr(element, place, "start", 0.0);
  const Place at(place, "sweep");
  a.sweepDeg = json::number(json::require(element, place, "sweep"), at);
  // The sign is kept, so -90 and 90 are different arcs. A full turn of 360 or -360 is allowed,
  // while 0 and 361 are refused. Unlike start and rotation, the sweep has no default.
  if (a.sweepDeg == 0 || std::fabs(a.sweepDeg) > 360)
    fail(at, "expected a sweep from -360 to 360 other than 0");
  encodeFixed(body, a);
}

void readText(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  TextBody t{};
  std::string_view text = plainText(element, place, "string");
  t.origin = pointOr(element, place, "origin");
  t.height = positive(element, place, "height");
  // The height must be read first, because it doubles as the default width: a height of 2.5 with
  // no width gives 2.5 for both.
  t.width = positiveOr(element, place, "width", t.height);
  t.rotationDeg = json::numberOr(element, place, "rotation", 0.0);
  // The last three arguments are the lowest value, the highest value and the default. The lower
  // limit of 0 is what makes the cast to an unsigned type lossless.
  t.font = static_cast<uint32_t>(json::integerOr(element, place, "font", 0, 65535, 0));
  t.justification = static_cast<uint32_t>(json::integerOr(element, place, "justification", 0, 255, 0));
  encodeText(body, t, text);
}

void readCell(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  CellBody c{};
  std::string_view name = plainText(element, place, "name");
  // The origin may be left out but the name may not. Components are not looked at here, although
  // the key list below allows them.
  c.origin = pointOr(element, place, "origin");
  encodeCell(body, c, name);
}

void readSharedCell(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  SharedCellBody c{};
  std::string_view name = plainText(element, place, "name");
  c.origin = pointOr(element, place, "origin");
  // An absent scale means 1.0; zero and negative scales are refused, so a mirrored cell cannot be
  // expressed through this member.
  c.scale = positiveOr(element, place, "scale", 1.0);
  encodeSharedCell(body, c, name);
}

void readCurve(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  readPoints(element, place, scratch, body, 2);
}

void readTextNode(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  TextNodeBody n{};
  n.origin = pointOr(element, place, "origin");
  n.height = positive(element, place, "height");
  // As in readText, the width follows the height when it is absent, so the height has to be read
  // before it.
  n.width = positiveOr(element, place, "width", n.height);
  n.rotationDeg = json::numberOr(element, place, "rotation", 0.0);
  n.lineSpacing = json::numberOr(element, place, "lineSpacing", 0.0);
  // Checked after the default is applied, which is harmless because the default of 0 passes. Only
  // a negative spacing is refused.
  if (n.lineSpacing < 0) fail(Place(place, "lineSpacing"), "expected a number of 0 or above");
  n.font = static_cast<uint32_t>(json::integerOr(element, place, "font", 0, 65535, 0));
  n.justification = static_cast<uint32_t>(json::integerOr(element, place, "justification", 0, 255, 0));
  n.maxLineLength = static_cast<uint32_t>(json::integerOr(element, place, "maxLineLength", 0, 65535, 0));
  encodeFixed(body, n);
}

// Takes nothing from the element, so the body is the same for every complex string and complex
// shape, whatever components it has.
void readComplex(Value, const Place&, BodyScratch&, std::vector<uint8_t>& body) {
  encodeFixed(body, ComplexBody{0, 0});
}

// How many elements the JSON element `element` stands for: itself and its components, nested ones included.
// Components nested deeper than a design may hold are not counted: the reader refuses the file when it
// reaches them, and counting them first would recurse as deep as the file nests.
uint32_t elementSpan(Value element, int depth = 0) {
  // Starts at 1 for the element itself. With two components, the second of which has three plain
  // ones of its own, the result is 1 + 1 + (1 + 3) = 6.
  uint32_t count = 1;
  // Something that is not an object is not asked for members and counts as a single element.
  Value components = element.isObject() ? element.member("components") : Value();
  if (components.valid() && components.isArray() && depth < kMaxNesting)
    for (size_t i = 0; i < components.size(); ++i) count += elementSpan(components[i], depth + 1);
  return count;
}

void readSolid(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  // The "none" marker stays in place unless the element names a display component, so an absent
  // member and an index of 0 remain distinct.
  SolidBody s{kNoDisplayComponent, 0};
  s.surfaceType = static_cast<uint32_t>(json::integerOr(element, place, "surfaceType", 0, 1, 0));
  if (Value display = element.member("displayComponent"); display.valid()) {
    Value components = element.member("components");
    size_t count = components.valid() && components.isArray() ? components.size() : 0;
    // Has to come before the range check: with a count of 0 the permitted range would run from 0
    // to -1, and the message would not tell the user what is wrong.
    if (count == 0) fail(Place(place, "displayComponent"), "the element has no components");
    size_t index = static_cast<size_t>(
        json::integer(display, Place(place, "displayComponent"), 0, static_cast<int64_t>(count) - 1));
    // The index in the file counts the components of the components before it as well.
    uint32_t flat = 0;
    // Sums the spans of the components before the chosen one. If component 0 is plain and
    // component 1 holds three plain elements, index 2 becomes 1 + 4 = 5. The chosen component's
    // own contents do not count, as it comes ahead of them.
    for (size_t i = 0; i < index; ++i) flat += elementSpan(components[i]);
    s.displayComponent = flat;
  }
  encodeFixed(body, s);
}

double nonNegative(Value element, const Place& place, const char* key, double fallback) {
  Value value = element.member(key);
  // Absence is not an error here, so a reader whose member is mandatory must require it
  // separately, as readCone does for the top radius.
  if (!value.valid()) return fallback;
  double d = json::number(value, Place(place, key));
  if (d < 0) fail(Place(place, key), "expected a number of 0 or above");
  return d;
}

void readCone(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  ConeBody c{};
  c.base = point(json::require(element, place, "base"), Place(place, "base"));
  c.top = point(json::require(element, place, "top"), Place(place, "top"));
  c.baseRadius = positive(element, place, "baseRadius");
  // Called only for its check. nonNegative would turn a missing top radius into 0, and a forgotten
  // member would then silently produce a pointed cone. A 0 that is written out is accepted.
  json::require(element, place, "topRadius");
  c.topRadius = nonNegative(element, place, "topRadius", 0.0);
  encodeFixed(body, c);
}

void readBsplineCurve(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  BsplineCurveBody b{};
  // From 2 to 15, with 4 as the default. It must be read before the poles, because it sets how
  // many of them are needed.
  b.order = static_cast<uint32_t>(json::integerOr(element, place, "order", 2, 15, 4));
  b.closed = json::booleanOr(element, place, "closed", false) ? 1 : 0;
  // pointList appends, so points left by an earlier element would otherwise become poles of this
  // curve.
  scratch.points.clear();
  // At least as many poles as the order: the default order of 4 refuses a list of 3.
  pointList(json::require(element, place, "poles"), Place(place, "poles"), b.order, scratch.points);
  encodeBsplineCurve(body, b.order, b.closed != 0, scratch.points.data(), scratch.points.size());
}

void readBsplineSurface(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  BsplineSurfaceBody b{};
  b.uOrder = static_cast<uint32_t>(json::integerOr(element, place, "uOrder", 2, 15, 4));
  b.vOrder = static_cast<uint32_t>(json::integerOr(element, place, "vOrder", 2, 15, 4));
  const Place at(place, "poles");
  Value rows = json::array(json::require(element, place, "poles"), at);
  // The outer list runs along v and the inner lists along u, so the number of rows is held against
  // vOrder and the length of a row against uOrder.
  if (rows.size() < b.vOrder)
    fail(at, "expected at least " + std::to_string(b.vOrder) + " rows of poles, not " +
                 std::to_string(rows.size()));
  std::vector<Point3>& poles = scratch.points;
  poles.clear();
  for (size_t v = 0; v < rows.size(); ++v) {
    // pointList adds to the rows already gathered, so a row's length is the growth of the vector.
    // Three rows of 5 poles bring it to 5, 10 and 15, a growth of 5 every time.
    const size_t before = poles.size();
    pointList(rows[v], Place(at, v), b.uOrder, poles);
    const size_t row = poles.size() - before;
    // The first row sets the length and later ones must match it. The encoder gets one flat array
    // plus two counts, so a row of another length would shift all the poles after it. A row
    // shorter than uOrder has already failed in pointList.
    if (v > 0 && row != b.uPoles)
      fail(Place(at, v), "expected " + std::to_string(b.uPoles) + " poles, as the first row has");
    b.uPoles = static_cast<uint32_t>(row);
  }
  b.vPoles = static_cast<uint32_t>(rows.size());
  encodeBsplineSurface(body, b.uOrder, b.vOrder, b.uPoles, b.vPoles, poles.data());
}

void readMesh(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  // This refers to scratch.points, which must stay untouched until encodeMesh below. The face
  // indices go into a separate scratch vector for that reason.
  const std::vector<Point3>& vertices = points(element, place, 3, SIZE_MAX, scratch);
  const Place at(place, "faces");
  Value faces = json::array(json::require(element, place, "faces"), at);
  if (faces.empty()) fail(at, "expected at least one face");
  std::vector<int32_t>& indices = scratch.indices;
  indices.clear();
  for (size_t f = 0; f < faces.size(); ++f) {
    const Place here(at, f);
    Value face = json::array(faces[f], here);
    if (face.size() < 3) fail(here, "expected at least 3 vertex indices, not " + std::to_string(face.size()));
    // Indices count from 0, so a mesh of 4 vertices accepts 0 to 3. The check also keeps -1 out of
    // the data, where it would be mistaken for the end of a face.
    for (size_t i = 0; i < face.size(); ++i)
      indices.push_back(static_cast<int32_t>(
          json::integer(face[i], Place(here, i), 0, static_cast<int64_t>(vertices.size()) - 1)));
    // Closes the face, since faces may differ in length and no count is stored with them. Faces
    // [0, 1, 2] and [0, 2, 3] become 0 1 2 -1 0 2 3 -1.
    indices.push_back(-1);
  }
  encodeMesh(body, vertices.data(), vertices.size(), indices.data(), indices.size());
}

void readDimension(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  DimensionBody d{};
  d.dimensionKind = static_cast<uint32_t>(json::integerOr(element, place, "dimensionKind", 1, 255, 1));
  // May be absent or 0, unlike the height of a text, which must be given and be above 0.
  d.textHeight = nonNegative(element, place, "textHeight", 0.0);
  const std::vector<Point3>& p = points(element, place, 2, SIZE_MAX, scratch);
  encodeDimension(body, d.dimensionKind, d.textHeight, p.data(), p.size());
}

void readMultiLine(Value element, const Place& place, BodyScratch& scratch, std::vector<uint8_t>& body) {
  std::vector<double>& offsets = scratch.offsets;
  // Drops the offsets of an earlier element and sets the default, a single line at offset 0, which
  // stands when the member is absent.
  offsets.assign(1, 0.0);
  if (Value list = json::arrayOr(element, place, "offsets"); list.valid()) {
    const Place at(place, "offsets");
    // An empty list is an error and does not fall back to the default, so the encoder gets at
    // least one offset either way. Offsets may be negative and need not be in order.
    if (list.empty()) fail(at, "expected at least one offset");
    offsets.clear();
    for (size_t i = 0; i < list.size(); ++i) offsets.push_back(json::number(list[i], Place(at, i)));
  }
  const std::vector<Point3>& p = points(element, place, 2, SIZE_MAX, scratch);
  encodeMultiLine(body, offsets.data(), offsets.size(), p.data(), p.size());
}

void readRaster(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  RasterBody r{};
  r.origin = pointOr(element, place, "origin");
  r.pixelSize = positiveOr(element, place, "pixelSize", 1.0);
  // Both counts are required and run from 1 to 1000000, so they fit the 32-bit fields they are
  // cast to.
  r.columns = static_cast<uint32_t>(
      json::integer(json::require(element, place, "columns"), Place(place, "columns"), 1, 1000000));
  r.rows = static_cast<uint32_t>(
      json::integer(json::require(element, place, "rows"), Place(place, "rows"), 1, 1000000));
  // Only the range is checked here; a format of 0 to 255 is accepted whatever it stands for, and 1
  // is used when none is given.
  r.format = static_cast<uint32_t>(json::integerOr(element, place, "format", 0, 255, 1));
  encodeFixed(body, r);
}

void readRasterAttachment(Value element, const Place& place, BodyScratch&, std::vector<uint8_t>& body) {
  RasterAttachmentBody r{};
  std::string_view file = plainText(element, place, "file");
  r.origin = pointOr(element, place, "origin");
  // Both sizes are mandatory: in contrast to readText, the width does not fall back to the height.
  r.width = positive(element, place, "width");
  r.height = positive(element, place, "height");
  encodeRasterAttachment(body, r, file);
}

// Key lists end in a null pointer because the table below keeps no length for them. Every member a
// reader asks for is in the list of its kind, and a new one belongs there too. "components" also
// appears for kinds whose reader ignores it.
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

// In the order of kKinds.
const BodyJson kBodies[] = {
    {kLine, kPointsKeys, readLine},
    {kLineString, kPointsKeys, readLineString},
    {kShape, kPointsKeys, readShape},
    {kTextNode, kTextNodeKeys, readTextNode},
    {kCurve, kPointsKeys, readCurve},
    {kComplexString, kComplexKeys, readComplex},
    {kComplexShape, kComplexKeys, readComplex},
    {kEllipse, kEllipseKeys, readEllipse},
    {kArc, kArcKeys, readArc},
    {kText, kTextKeys, readText},
    {kSurface, kSolidKeys, readSolid},
    {kSolid, kSolidKeys, readSolid},
    {kCone, kConeKeys, readCone},
    {kBsplineSurface, kBsplineSurfaceKeys, readBsplineSurface},
    {kBsplineCurve, kBsplineKeys, readBsplineCurve},
    {kDimension, kDimensionKeys, readDimension},
    {kSharedCell, kSharedCellKeys, readSharedCell},
    {kMultiLine, kMultiLineKeys, readMultiLine},
    {kRaster, kRasterKeys, readRaster},
    {kRasterAttachment, kRasterAttachmentKeys, readRasterAttachment},
    {kMesh, kMeshKeys, readMesh},
    {kCell, kCellKeys, readCell},
};

}  // namespace

const BodyJson& bodyJson(const KindDef& kind) {
  // `kind` must be an entry of kKinds itself, not a copy: the subtraction gives its position only
  // for a reference into that array.
  const size_t index = static_cast<size_t>(&kind - kKinds);
  // With both tables in the same order this finds the row without a search. Comparing the types
  // catches a row that has shifted, and the search below then takes over.
  if (index < std::size(kBodies) && kBodies[index].type == kind.type) return kBodies[index];
  // Not in step with the kind table: a kind added there without its row here is a fault of the build.
  for (const BodyJson& each : kBodies)
    if (each.type == kind.type) return each;
  // Without a row there is no reader to return, and the function promises a reference, so it
  // cannot report the failure to its caller.
  std::abort();
}

}  // namespace hst::design
