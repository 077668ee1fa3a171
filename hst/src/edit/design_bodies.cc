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
  const void* el;
  size_t bytes;
  uint64_t elementId;

  static constexpr size_t kHead = sizeof(HstElementHeader);

  [[noreturn]] void fail() const {
    throw WriteError{"element id " + std::to_string(elementId) + ": its body is malformed"};
  }
  // The body of type Body.
  template <typename Body>
  const Body* body() const {
    const Body* b = model::kinds::body<Body>(el, bytes);
    if (b == nullptr) fail();
    return b;
  }
  std::string_view text(size_t offset, size_t count) const {
    const char* text = textAt(el, bytes, offset, count);
    if (text == nullptr) fail();
    return std::string_view(text, count);
  }
  const Point3* points(size_t offset, size_t count) const {
    if (offset + count * sizeof(Point3) > bytes) fail();
    return reinterpret_cast<const Point3*>(reinterpret_cast<const uint8_t*>(el) + offset);
  }
};

void DesignJson::string(std::string_view text) {
  if (!util::isValidUtf8(text.data(), text.size()))
    throw WriteError{"element id " + std::to_string(elementId_) +
                     ": a text that is not UTF-8 cannot be written to a design file"};
  appendJsonString(out_, text);
}

void DesignJson::number(double value) {
  if (!std::isfinite(value))
    throw WriteError{"element id " + std::to_string(elementId_) + ": a number that is not finite"};
  appendJsonNumber(out_, value);
}

void DesignJson::point(const Point3& p) {
  out_ += '[';
  number(p.x);
  out_ += ", ";
  number(p.y);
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
    std::memcpy(&each, p + i, sizeof each);
    point(each);
  }
  out_ += ']';
}

uint32_t DesignJson::bodyFields(const HstElementHeader& e, size_t bytes) {
  const BodyBytes in{&e, bytes, e.elementId};
  uint32_t displayFlat = kNoDisplayComponent;
  switch (e.type) {
    case kLine:
    case kLineString:
    case kShape:
    case kCurve:
    case kEllipse:
    case kArc:
    case kBsplineCurve:
      curveFields(e, in);
      break;
    case kText:
    case kTextNode:
      textFields(e, in);
      break;
    case kCell:
    case kSharedCell:
      cellFields(e, in);
      break;
    case kSurface:
    case kSolid:
    case kCone:
    case kBsplineSurface:
    case kMesh:
      solidFields(e, in, &displayFlat);
      break;
    case kDimension:
    case kMultiLine:
      dimensionFields(e, in);
      break;
    case kRaster:
    case kRasterAttachment:
      rasterFields(e, in);
      break;
    default:
      break;  // complex strings and shapes hold nothing but components; other types have no body
  }
  return displayFlat;
}

// Writes the fields of a line, line string, shape, curve, ellipse, arc or B-spline curve.
void DesignJson::curveFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kLine: {
      const LineBody* b = in.body<LineBody>();
      key("points");
      Point3 two[2] = {b->start, b->end};
      points(two, 2);
      break;
    }
    case kLineString:
    case kShape:
    case kCurve: {
      const PointsBody* b = in.body<PointsBody>();
      key("points");
      points(in.points(in.kHead + sizeof *b, b->count), b->count);
      break;
    }
    case kEllipse:
    case kArc: {
      const EllipseBody* b = in.body<EllipseBody>();
      key("center");
      point(b->center);
      if (b->primaryRadius == b->secondaryRadius) {
        key("radius");
        number(b->primaryRadius);
      } else {
        key("radii");
        out_ += '[';
        number(b->primaryRadius);
        out_ += ", ";
        number(b->secondaryRadius);
        out_ += ']';
      }
      key("rotation");
      number(b->rotationDeg);
      if (e.type == kArc) {
        const ArcBody* a = in.body<ArcBody>();
        key("start");
        number(a->startDeg);
        key("sweep");
        number(a->sweepDeg);
      }
      break;
    }
    case kBsplineCurve: {
      const BsplineCurveBody* b = in.body<BsplineCurveBody>();
      key("order");
      integer(b->order);
      key("closed");
      out_ += b->closed != 0 ? "true" : "false";
      key("poles");
      points(in.points(in.kHead + sizeof *b, b->poleCount), b->poleCount);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a text or text node.
void DesignJson::textFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kText: {
      const TextBody* b = in.body<TextBody>();
      key("string");
      string(in.text(in.kHead + sizeof *b, b->byteCount));
      key("origin");
      point(b->origin);
      key("height");
      number(b->height);
      key("width");
      number(b->width);
      key("rotation");
      number(b->rotationDeg);
      key("font");
      integer(b->font);
      key("justification");
      integer(b->justification);
      break;
    }
    case kTextNode: {
      const TextNodeBody* b = in.body<TextNodeBody>();
      key("origin");
      point(b->origin);
      key("height");
      number(b->height);
      key("width");
      number(b->width);
      key("rotation");
      number(b->rotationDeg);
      key("lineSpacing");
      number(b->lineSpacing);
      key("font");
      integer(b->font);
      key("justification");
      integer(b->justification);
      key("maxLineLength");
      integer(b->maxLineLength);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a cell or shared cell.
void DesignJson::cellFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kCell: {
      const CellBody* b = in.body<CellBody>();
      key("name");
      string(in.text(in.kHead + sizeof *b, b->nameBytes));
      key("origin");
      point(b->origin);
      break;
    }
    case kSharedCell: {
      const SharedCellBody* b = in.body<SharedCellBody>();
      key("name");
      string(in.text(in.kHead + sizeof *b, b->nameBytes));
      key("origin");
      point(b->origin);
      key("scale");
      number(b->scale);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a surface, solid, cone, B-spline surface or mesh; *displayFlat becomes a
// surface's or solid's display component (a flat index among its components).
void DesignJson::solidFields(const HstElementHeader& e, const BodyBytes& in, uint32_t* displayFlat) {
  switch (e.type) {
    case kSurface:
    case kSolid: {
      const SolidBody* b = in.body<SolidBody>();
      key("surfaceType");
      integer(b->surfaceType);
      *displayFlat = b->displayComponent;
      break;
    }
    case kCone: {
      const ConeBody* b = in.body<ConeBody>();
      key("base");
      point(b->base);
      key("top");
      point(b->top);
      key("baseRadius");
      number(b->baseRadius);
      key("topRadius");
      number(b->topRadius);
      break;
    }
    case kBsplineSurface: {
      const BsplineSurfaceBody* b = in.body<BsplineSurfaceBody>();
      key("uOrder");
      integer(b->uOrder);
      key("vOrder");
      integer(b->vOrder);
      key("poles");
      const Point3* poles = in.points(in.kHead + sizeof *b, size_t{b->uPoles} * b->vPoles);
      out_ += '[';
      for (uint32_t v = 0; v < b->vPoles; ++v) {
        if (v > 0) out_ += ", ";
        points(poles + size_t{v} * b->uPoles, b->uPoles);
      }
      out_ += ']';
      break;
    }
    case kMesh: {
      const MeshBody* b = in.body<MeshBody>();
      const Point3* vertices = in.points(in.kHead + sizeof *b, b->vertexCount);
      key("points");
      points(vertices, b->vertexCount);
      const size_t indexAt = in.kHead + sizeof *b + size_t{b->vertexCount} * sizeof(Point3);
      if (indexAt + size_t{b->indexCount} * sizeof(int32_t) > in.bytes) in.fail();
      key("faces");
      out_ += "[[";
      bool fresh = true;
      for (uint32_t i = 0; i < b->indexCount; ++i) {
        int32_t vertex;
        std::memcpy(&vertex, reinterpret_cast<const uint8_t*>(in.el) + indexAt + i * sizeof vertex,
                    sizeof vertex);
        if (vertex < 0) {
          out_ += i + 1 < b->indexCount ? "], [" : "";
          fresh = true;
          continue;
        }
        if (!fresh) out_ += ", ";
        fresh = false;
        integer(vertex);
      }
      out_ += "]]";
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a dimension or multi-line.
void DesignJson::dimensionFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kDimension: {
      const DimensionBody* b = in.body<DimensionBody>();
      key("dimensionKind");
      integer(b->dimensionKind);
      key("textHeight");
      number(b->textHeight);
      key("points");
      points(in.points(in.kHead + sizeof *b, b->count), b->count);
      break;
    }
    case kMultiLine: {
      const MultiLineBody* b = in.body<MultiLineBody>();
      const size_t offsetsAt = in.kHead + sizeof *b;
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
      points(in.points(offsetsAt + size_t{b->lineCount} * sizeof(double), b->pointCount), b->pointCount);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a raster or raster attachment.
void DesignJson::rasterFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kRaster: {
      const RasterBody* b = in.body<RasterBody>();
      key("columns");
      integer(b->columns);
      key("rows");
      integer(b->rows);
      key("format");
      integer(b->format);
      key("pixelSize");
      number(b->pixelSize);
      key("origin");
      point(b->origin);
      break;
    }
    case kRasterAttachment: {
      const RasterAttachmentBody* b = in.body<RasterAttachmentBody>();
      key("file");
      string(in.text(in.kHead + sizeof *b, b->fileBytes));
      key("width");
      number(b->width);
      key("height");
      number(b->height);
      key("origin");
      point(b->origin);
      break;
    }
    default:
      break;
  }
}

}  // namespace hst::edit
