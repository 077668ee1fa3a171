/*
 * Turns the body of one element into JSON fields appended to out_, choosing the fields by the
 * element's type. bodyFields() wraps the element in a BodyBytes and passes it to the writer for
 * that type, which reads the fixed struct after the header and then any text, points or indices
 * stored behind it. Sizes are checked in BodyBytes or in the writer itself, and a misfit throws
 * WriteError, as do bad text and non-finite numbers. Those last two errors take their id from
 * elementId_, which must already name the element because nothing here sets it.
 */
#include "edit/design_bodies.h"

#include "edit/json_text.h"
#include "util/utf.h"

#include <cmath>
#include <cstring>

namespace hst::edit {

using namespace model::kinds;

// The bytes of an element whose body is written, read through checks: a body that does not fit them stops
// the save.
struct DesignJson::BodyBytes {
  // Points at the element's header, not at its body, and is borrowed: the views and pointers
  // handed out below refer to these same bytes.
  const void* el;
  // The size of the whole element, header included, since every offset is compared with it from
  // the element's start.
  size_t bytes;
  // Copied from the header for the message of fail(); string() and number() report elementId_
  // instead.
  uint64_t elementId;

  // Added to each offset a writer computes: data behind the fixed body starts at kHead plus the
  // size of that body.
  static constexpr size_t kHead = sizeof(HstElementHeader);

  [[noreturn]] void fail() const {
    throw WriteError{"element id " + std::to_string(elementId) + ": its body is malformed"};
  }
  // The body of type Body.
  template <typename Body>
  const Body* body() const {
    // A null result becomes a WriteError here, so the writers use the returned pointer without
    // testing it.
    const Body* b = model::kinds::body<Body>(el, bytes);
    if (b == nullptr) fail();
    return b;
  }
  // The count is in bytes, not characters, and the result is a view into the element, not a copy.
  std::string_view text(size_t offset, size_t count) const {
    const char* text = textAt(el, bytes, offset, count);
    if (text == nullptr) fail();
    return std::string_view(text, count);
  }
  // The run may end exactly at the element's last byte. The result points into the raw element, so
  // pass it to points(), which copies each one out, rather than reading through it.
  const Point3* points(size_t offset, size_t count) const {
    if (offset + count * sizeof(Point3) > bytes) fail();
    return reinterpret_cast<const Point3*>(reinterpret_cast<const uint8_t*>(el) + offset);
  }
};

void DesignJson::string(std::string_view text) {
  // Tested before anything is appended, because JSON text has to be valid Unicode and the stored
  // bytes may be anything.
  if (!util::isValidUtf8(text.data(), text.size()))
    throw WriteError{"element id " + std::to_string(elementId_) +
                     ": a text that is not UTF-8 cannot be written to a design file"};
  appendJsonString(out_, text);
}

void DesignJson::number(double value) {
  // JSON has no way to write NaN or infinity.
  if (!std::isfinite(value))
    throw WriteError{"element id " + std::to_string(elementId_) + ": a number that is not finite"};
  appendJsonNumber(out_, value);
}

void DesignJson::point(const Point3& p) {
  out_ += '[';
  number(p.x);
  out_ += ", ";
  number(p.y);
  // A z of plain zero is left out, so (1, 2, 0) becomes two numbers. Negative zero compares equal
  // to 0, and the sign test keeps it as a third number so that its sign is not lost.
  if (p.z != 0 || std::signbit(p.z)) {
    out_ += ", ";
    number(p.z);
  }
  out_ += ']';
}

void DesignJson::points(const Point3* p, size_t count) {
  out_ += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out_ += ", ";
    Point3 each;
    // Copied bytewise since p may point into the raw element, where a Point3 need not be aligned.
    std::memcpy(&each, p + i, sizeof each);
    point(each);
  }
  out_ += ']';
}

// Returns the display component of a surface or solid, which is not written as a field here, and
// kNoDisplayComponent for every other type.
uint32_t DesignJson::bodyFields(const HstElementHeader& e, size_t bytes) {
  const BodyBytes in{&e, bytes, e.elementId};
  uint32_t displayFlat = kNoDisplayComponent;
  switch (e.type) {
    case kLine:
      lineFields(in);
      break;
    case kLineString:
    case kShape:
    case kCurve:
      pointsFields(in);
      break;
    case kEllipse:
    case kArc:
      ellipseFields(e, in);
      break;
    case kBsplineCurve:
      bsplineCurveFields(in);
      break;
    case kText:
      textFields(in);
      break;
    case kTextNode:
      textNodeFields(in);
      break;
    case kCell:
      cellFields(in);
      break;
    case kSharedCell:
      sharedCellFields(in);
      break;
    case kSurface:
    case kSolid:
      solidFields(in, &displayFlat);
      break;
    case kCone:
      coneFields(in);
      break;
    case kBsplineSurface:
      bsplineSurfaceFields(in);
      break;
    case kMesh:
      meshFields(in);
      break;
    case kDimension:
      dimensionFields(in);
      break;
    case kMultiLine:
      multiLineFields(in);
      break;
    case kRaster:
      rasterFields(in);
      break;
    case kRasterAttachment:
      rasterAttachmentFields(in);
      break;
    default:
      break;  // complex strings and shapes hold nothing but components; other types have no body
  }
  return displayFlat;
}

// Writes the fields of a line.
void DesignJson::lineFields(const BodyBytes& in) {
  const LineBody* b = in.body<LineBody>();
  key("points");
  // Both ends go into an array so that a line has the same "points" form as a line string.
  Point3 two[2] = {b->start, b->end};
  points(two, 2);
}

// Writes the fields of a line string, shape or curve (their points).
void DesignJson::pointsFields(const BodyBytes& in) {
  const PointsBody* b = in.body<PointsBody>();
  key("points");
  points(in.points(in.kHead + sizeof *b, b->count), b->count);
}

// Writes the fields of an ellipse or arc.
void DesignJson::ellipseFields(const HstElementHeader& e, const BodyBytes& in) {
  const EllipseBody* b = in.body<EllipseBody>();
  field("center", b->center);
  // An exact comparison: radii 5 and 5 give a single "radius" of 5, while 5 and 3 give "radii"
  // with the pair, primary first.
  if (b->primaryRadius == b->secondaryRadius) {
    field("radius", b->primaryRadius);
  } else {
    key("radii");
    out_ += '[';
    number(b->primaryRadius);
    out_ += ", ";
    number(b->secondaryRadius);
    out_ += ']';
  }
  field("rotation", b->rotationDeg);
  if (e.type == kArc) {
    // Reads the same bytes again as the arc's struct, with its own size check. This relies on
    // ArcBody beginning with the fields of EllipseBody, which were read above for both types.
    const ArcBody* a = in.body<ArcBody>();
    field("start", a->startDeg);
    field("sweep", a->sweepDeg);
  }
}

// Writes the fields of a B-spline curve.
void DesignJson::bsplineCurveFields(const BodyBytes& in) {
  const BsplineCurveBody* b = in.body<BsplineCurveBody>();
  field("order", b->order);
  key("closed");
  out_ += b->closed != 0 ? "true" : "false";
  key("poles");
  points(in.points(in.kHead + sizeof *b, b->poleCount), b->poleCount);
}

// Writes the fields of a text.
void DesignJson::textFields(const BodyBytes& in) {
  const TextBody* b = in.body<TextBody>();
  field("string", in.text(in.kHead + sizeof *b, b->byteCount));
  field("origin", b->origin);
  field("height", b->height);
  field("width", b->width);
  field("rotation", b->rotationDeg);
  field("font", b->font);
  field("justification", b->justification);
}

// Writes the fields of a text node.
void DesignJson::textNodeFields(const BodyBytes& in) {
  // The node's strings are not in its body; the DXF importer, for one, adds them as component
  // texts.
  const TextNodeBody* b = in.body<TextNodeBody>();
  field("origin", b->origin);
  field("height", b->height);
  field("width", b->width);
  field("rotation", b->rotationDeg);
  field("lineSpacing", b->lineSpacing);
  field("font", b->font);
  field("justification", b->justification);
  field("maxLineLength", b->maxLineLength);
}

// Writes the fields of a cell.
void DesignJson::cellFields(const BodyBytes& in) {
  const CellBody* b = in.body<CellBody>();
  field("name", in.text(in.kHead + sizeof *b, b->nameBytes));
  field("origin", b->origin);
}

// Writes the fields of a shared cell.
void DesignJson::sharedCellFields(const BodyBytes& in) {
  const SharedCellBody* b = in.body<SharedCellBody>();
  field("name", in.text(in.kHead + sizeof *b, b->nameBytes));
  field("origin", b->origin);
  field("scale", b->scale);
}

// Writes the fields of a surface or solid; *displayFlat becomes its display component (a flat index among its
// components).
void DesignJson::solidFields(const BodyBytes& in, uint32_t* displayFlat) {
  const SolidBody* b = in.body<SolidBody>();
  field("surfaceType", b->surfaceType);
  *displayFlat = b->displayComponent;
}

// Writes the fields of a cone.
void DesignJson::coneFields(const BodyBytes& in) {
  const ConeBody* b = in.body<ConeBody>();
  field("base", b->base);
  field("top", b->top);
  field("baseRadius", b->baseRadius);
  field("topRadius", b->topRadius);
}

// Writes the fields of a B-spline surface.
void DesignJson::bsplineSurfaceFields(const BodyBytes& in) {
  const BsplineSurfaceBody* b = in.body<BsplineSurfaceBody>();
  field("uOrder", b->uOrder);
  field("vOrder", b->vOrder);
  key("poles");
  // Widened before multiplying, as 70000 by 70000 poles is 4.9 billion, more than 32 bits hold.
  const Point3* poles = in.points(in.kHead + sizeof *b, size_t{b->uPoles} * b->vPoles);
  out_ += '[';
  for (uint32_t v = 0; v < b->vPoles; ++v) {
    if (v > 0) out_ += ", ";
    // One inner list per v, with u running fastest in storage: with 4 poles in u, row 2 starts at
    // pole 8.
    points(poles + size_t{v} * b->uPoles, b->uPoles);
  }
  out_ += ']';
}

// Writes the fields of a mesh.
void DesignJson::meshFields(const BodyBytes& in) {
  const MeshBody* b = in.body<MeshBody>();
  const Point3* vertices = in.points(in.kHead + sizeof *b, b->vertexCount);
  key("points");
  points(vertices, b->vertexCount);
  // The vertex indices follow directly after the last vertex.
  const size_t indexAt = in.kHead + sizeof *b + size_t{b->vertexCount} * sizeof(Point3);
  // Checks the whole index list once; the loop below reads it without further tests.
  if (indexAt + size_t{b->indexCount} * sizeof(int32_t) > in.bytes) in.fail();
  key("faces");
  // Opens the list of faces and the first face together; the closing pair after the loop ends
  // both.
  out_ += "[[";
  bool fresh = true;
  for (uint32_t i = 0; i < b->indexCount; ++i) {
    int32_t vertex;
    std::memcpy(&vertex, reinterpret_cast<const uint8_t*>(in.el) + indexAt + i * sizeof vertex,
                sizeof vertex);
    // Any negative index ends a face. It opens another only if more indices follow, so 0, 1, 2,
    // -1, 2, 3, 0, -1 gives [[0, 1, 2], [2, 3, 0]], and the same without the last -1.
    if (vertex < 0) {
      out_ += i + 1 < b->indexCount ? "], [" : "";
      fresh = true;
      continue;
    }
    // No comma goes before the first index of a face, which is what fresh marks.
    if (!fresh) out_ += ", ";
    fresh = false;
    integer(vertex);
  }
  out_ += "]]";
}

// Writes the fields of a dimension.
void DesignJson::dimensionFields(const BodyBytes& in) {
  const DimensionBody* b = in.body<DimensionBody>();
  field("dimensionKind", b->dimensionKind);
  field("textHeight", b->textHeight);
  key("points");
  points(in.points(in.kHead + sizeof *b, b->count), b->count);
}

// Writes the fields of a multi-line.
void DesignJson::multiLineFields(const BodyBytes& in) {
  const MultiLineBody* b = in.body<MultiLineBody>();
  const size_t offsetsAt = in.kHead + sizeof *b;
  // The offsets lie between the fixed body and the points, and must fit before the loop copies
  // them.
  if (offsetsAt + size_t{b->lineCount} * sizeof(double) > in.bytes) in.fail();
  key("offsets");
  out_ += '[';
  for (uint32_t i = 0; i < b->lineCount; ++i) {
    double offset;
    std::memcpy(&offset, reinterpret_cast<const uint8_t*>(in.el) + offsetsAt + i * sizeof offset,
                sizeof offset);
    if (i > 0) out_ += ", ";
    number(offset);
  }
  out_ += ']';
  key("points");
  // The points begin after the offsets: with 3 lines, 24 bytes beyond offsetsAt.
  points(in.points(offsetsAt + size_t{b->lineCount} * sizeof(double), b->pointCount), b->pointCount);
}

// Writes the fields of a raster.
void DesignJson::rasterFields(const BodyBytes& in) {
  // Describes the raster only: nothing behind the fixed body is read, and no pixels are written.
  const RasterBody* b = in.body<RasterBody>();
  field("columns", b->columns);
  field("rows", b->rows);
  field("format", b->format);
  field("pixelSize", b->pixelSize);
  field("origin", b->origin);
}

// Writes the fields of a raster attachment.
void DesignJson::rasterAttachmentFields(const BodyBytes& in) {
  const RasterAttachmentBody* b = in.body<RasterAttachmentBody>();
  field("file", in.text(in.kHead + sizeof *b, b->fileBytes));
  field("width", b->width);
  field("height", b->height);
  field("origin", b->origin);
}

}  // namespace hst::edit
