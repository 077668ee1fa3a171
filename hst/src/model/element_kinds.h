// The element kinds a design can hold, and the layout of each kind's body and attribute linkages.
//
// An element in a model's store is its HstElementHeader (hst/element.h), then the body of its kind padded
// with zeros to a multiple of 8 bytes, then its attribute linkages, if any. Every element, and so every
// header and every body, starts 8-byte aligned. The bodies below are the host's own layout, read by the
// host's element services; a plug-in reads only the header offsets that hst/element.h fixes. Coordinates and
// sizes are in units of resolution, angles in degrees. A text is UTF-8: its byte count in the body, then its
// bytes and a zero terminator, right after the fixed part of the body.
//
// Attribute linkages start at word attrOffset (byte attrOffset * 2, 8-byte aligned) and run to the element's
// end (sizeWords). Each is a LinkageHeader and its data; its `sizeWords` counts the whole linkage (head, data
// and zero padding) and is a multiple of 4, so that the next one starts 8-byte aligned and the last one ends
// exactly at the element's end. attrOffset == sizeWords exactly when there are none.
//
// Complex elements (kinds with components) are followed in file order by their components, each flagged
// HST_ELEMENT_COMPLEX_COMPONENT; the header's componentCount counts all of them, those of nested complex
// elements included, so the whole element spans the header and the next componentCount elements.
//
// Tag elements (type 37) are not components: each holds a TagBody naming its host element by id. They are
// stored right after the whole (outermost) complex element that holds their host, or right after the host
// itself when it is not part of a complex element, in the order of the hosts and, for one host, of its tags.
//
// Adding a kind: its type number, its body struct and encoder here, one row of the kind table in
// element_kinds.cc, and one row of the design file's body readers in model/body_json.cc.
#pragma once

#include <hst/element.h>

#include "model/design_limits.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hst::model::kinds {

// How deep complex elements may nest in a design (cells within cells); every reader refuses more, and checks
// before it recurses.
inline constexpr int kMaxNesting = model::limits::kMaxNesting;

// Element types with a body (or components) the host knows. Every other type number is stored as a bare
// header without a body.
enum ElementType : uint16_t {
  kCell = 2,
  kLine = 3,
  kLineString = 4,
  kShape = 6,
  kTextNode = 7,
  kCurve = 11,
  kComplexString = 12,
  kComplexShape = 14,
  kEllipse = 15,
  kArc = 16,
  kText = 17,
  kSurface = 18,
  kSolid = 19,
  kCone = 23,
  kBsplineSurface = 24,
  kBsplineCurve = 27,
  kDimension = 33,
  kSharedCell = 35,
  kMultiLine = 36,
  kTag = 37,
  kRaster = 87,
  kRasterAttachment = 94,
  kMesh = 105,
};

// Linkage ids the host gives a meaning to: a cell carrying either is a solid.
constexpr uint16_t kSolidLinkage = 21033;
constexpr uint16_t kSolidLinkageAlt = 21038;

struct Point3 {
  double x, y, z;
};

// The head of one attribute linkage; `sizeWords` * 2 - 4 bytes of data and padding follow.
struct LinkageHeader {
  uint16_t id;         // linkage id, 1 to 65535
  uint16_t sizeWords;  // the whole linkage in 16-bit words, head included; a multiple of 4, at least 4
};

// Type 3.
struct LineBody {
  Point3 start;
  Point3 end;
};

// Types 4 (line string), 6 (shape) and 11 (curve): `count` points follow. A shape is closed: its last point
// joins its first. A curve passes through its points.
struct PointsBody {
  uint32_t count;
  uint32_t reserved;
  // Point3 points[count];
};

// Type 15.
struct EllipseBody {
  Point3 center;
  double primaryRadius;
  double secondaryRadius;
  double rotationDeg;
};

// Type 16: the part of the ellipse from `startDeg`, `sweepDeg` on (counter-clockwise when positive).
struct ArcBody {
  Point3 center;
  double primaryRadius;
  double secondaryRadius;
  double rotationDeg;
  double startDeg;
  double sweepDeg;
};

// Type 17: `byteCount` bytes of UTF-8 text and a terminator follow.
struct TextBody {
  Point3 origin;
  double height;
  double width;
  double rotationDeg;
  uint32_t font;
  uint32_t justification;
  uint32_t byteCount;
  uint32_t reserved;
  // char text[byteCount + 1];
};

// Type 2: `nameBytes` bytes of UTF-8 name and a terminator follow. The cell's components follow it.
struct CellBody {
  Point3 origin;
  uint32_t nameBytes;
  uint32_t reserved;
  // char name[nameBytes + 1];
};

// Type 35: a placement of a shared cell definition, by name; `nameBytes` bytes of UTF-8 name and a
// terminator follow. It may have components (then they follow it as a cell's do) or none.
struct SharedCellBody {
  Point3 origin;
  double scale;
  uint32_t nameBytes;
  uint32_t reserved;
  // char name[nameBytes + 1];
};

// Type 7: a text node. Its lines are its components, elements of type 17, in order.
struct TextNodeBody {
  Point3 origin;
  double width;   // the node's text size: character width
  double height;  // and character height
  double rotationDeg;
  double lineSpacing;  // between the lines, above 0 or 0
  uint32_t font;
  uint32_t justification;
  uint32_t maxLineLength;  // characters per line, 0 for no limit
  uint32_t reserved;
};

// Types 12 (complex string) and 14 (complex shape): their components are the open elements chained into
// one; a complex shape is closed. The body holds nothing else.
struct ComplexBody {
  uint32_t reserved0;
  uint32_t reserved1;
};

// Component index meaning "the header's own display parameters".
constexpr uint32_t kNoDisplayComponent = 0xFFFFFFFFu;

// Types 18 (surface) and 19 (solid): their components are the boundary elements. `displayComponent` says
// which component gives the element's display parameters (level, colour, style, weight): its index among the
// elements following the header (0 the first, counting in file order, those of nested complex elements
// included), or kNoDisplayComponent for the header itself.
struct SolidBody {
  uint32_t displayComponent;
  uint32_t surfaceType;  // how the boundaries make the body: 0 projection, 1 revolution (as the file says)
};

// Type 23: a cone, or a cylinder when both radii are equal.
struct ConeBody {
  Point3 base;
  Point3 top;
  double baseRadius;
  double topRadius;
};

// Type 27: `poleCount` poles (Point3) follow.
struct BsplineCurveBody {
  uint32_t order;  // 2 to 15
  uint32_t poleCount;
  uint32_t closed;  // 1 when the curve is closed
  uint32_t reserved;
  // Point3 poles[poleCount];
};

// Type 24: uPoles * vPoles poles (Point3) follow, u running fastest.
struct BsplineSurfaceBody {
  uint32_t uOrder;
  uint32_t vOrder;
  uint32_t uPoles;
  uint32_t vPoles;
  // Point3 poles[uPoles * vPoles];
};

// Type 105: `vertexCount` vertices (Point3), then `indexCount` int32 vertex indices (from 0): the faces,
// each ended by -1, then zero padding to 8 bytes.
struct MeshBody {
  uint32_t vertexCount;
  uint32_t indexCount;
  // Point3 vertices[vertexCount];
  // int32_t indices[indexCount];
};

// Type 33: `count` points follow (the points the dimension measures between, then where its line stands).
struct DimensionBody {
  uint32_t dimensionKind;  // 1 linear, 2 angular, 3 radial, ... as the file says
  uint32_t count;
  double textHeight;  // 0: the active default
  // Point3 points[count];
};

// Type 36: `lineCount` offsets (double, the distance of each parallel line from the work line), then
// `pointCount` points of the work line.
struct MultiLineBody {
  uint32_t lineCount;
  uint32_t pointCount;
  // double offsets[lineCount];
  // Point3 points[pointCount];
};

// Type 87: raster data placed at `origin`; its pixels are not stored.
struct RasterBody {
  Point3 origin;
  double pixelSize;  // units of resolution per pixel
  uint32_t columns;
  uint32_t rows;
  uint32_t format;  // 1 bitmap, 2 grey, 3 colour, ... as the file says
  uint32_t reserved;
};

// Type 94: a raster file attached at `origin`; `fileBytes` bytes of UTF-8 file name and a terminator follow.
struct RasterAttachmentBody {
  Point3 origin;
  double width;
  double height;
  uint32_t fileBytes;
  uint32_t reserved;
  // char file[fileBytes + 1];
};

// Tag value types, as tag definitions and tag elements give them.
enum TagType : uint16_t {
  kTagString = 1,
  kTagInt16 = 2,
  kTagInt32 = 3,
  kTagDouble = 4,
};

// Type 37: one tag value attached to the element with id `hostId` in the same model. The set name
// (`setBytes` bytes and a terminator), the tag name (`tagBytes` and a terminator) and, for a string value,
// the value (`stringBytes` and a terminator) follow in this order. An int16 or int32 value is in `integer`,
// a double in `number`; the other is zero.
struct TagBody {
  uint64_t hostId;
  uint16_t valueType;  // TagType
  uint16_t reserved0;
  int32_t integer;
  double number;
  uint32_t setBytes;
  uint32_t tagBytes;
  uint32_t stringBytes;
  uint32_t reserved1;
  // char setName[setBytes + 1]; char tagName[tagBytes + 1]; char string[stringBytes + 1];
};

// --- Body encoders. Each appends one body to `out` exactly as the element store holds it (the store pads it
// to 8 bytes); the design-file reader and the importers go through them, so the same content makes the same
// bytes. Counts and text lengths are filled in from the arguments. REQUIRES: the values are what the kind
// allows (finite numbers, radii and heights above 0, enough points, texts without zero bytes); the
// design-file reader checks them before it calls.

// A body that is one fixed struct: EllipseBody, ArcBody, TextNodeBody, ComplexBody, SolidBody, ConeBody,
// RasterBody.
template <typename T>
void encodeFixed(std::vector<uint8_t>& out, const T& fixed) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&fixed);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}
void encodeLine(std::vector<uint8_t>& out, const Point3& start, const Point3& end);
void encodePoints(std::vector<uint8_t>& out, const Point3* points, size_t count);  // types 4, 6, 11
void encodeText(std::vector<uint8_t>& out, TextBody fixed, std::string_view text);
void encodeCell(std::vector<uint8_t>& out, CellBody fixed, std::string_view name);
void encodeSharedCell(std::vector<uint8_t>& out, SharedCellBody fixed, std::string_view name);
void encodeBsplineCurve(std::vector<uint8_t>& out, uint32_t order, bool closed, const Point3* poles,
                        size_t count);
void encodeBsplineSurface(std::vector<uint8_t>& out, uint32_t uOrder, uint32_t vOrder, uint32_t uPoles,
                          uint32_t vPoles, const Point3* poles);
// `indices` are the faces, each ended by -1.
void encodeMesh(std::vector<uint8_t>& out, const Point3* vertices, size_t vertexCount, const int32_t* indices,
                size_t indexCount);
void encodeDimension(std::vector<uint8_t>& out, uint32_t dimensionKind, double textHeight,
                     const Point3* points, size_t count);
void encodeMultiLine(std::vector<uint8_t>& out, const double* offsets, size_t offsetCount,
                     const Point3* points, size_t pointCount);
void encodeRasterAttachment(std::vector<uint8_t>& out, RasterAttachmentBody fixed, std::string_view file);
// A tag element's body; `fixed` gives the value type and the number, the lengths are filled in. `string` is
// the value of a string tag, "" for the others.
void encodeTag(std::vector<uint8_t>& out, TagBody fixed, std::string_view setName, std::string_view tagName,
               std::string_view string);

// --- Reading an element's bytes, bounded by `bytes` (the element's whole size or less). Each returns false
// (or null) when the element is too short or inconsistent, never reading past `bytes`.
// REQUIRES: `element` is 8-byte aligned, as the store's elements and buffers from the heap are.

// The body of `element` as a T when the element is of a size to hold one, else null.
template <typename T>
const T* body(const void* element, size_t bytes) {
  if (element == nullptr || bytes < sizeof(HstElementHeader) + sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(element) + sizeof(HstElementHeader));
}

// The `count` bytes of text (and its terminator) at byte `offset` of the element, or null when they do not
// fit within `bytes` or the terminator is missing.
const char* textAt(const void* element, size_t bytes, size_t offset, size_t count);

// A tag element's fields, pointing into the element.
struct TagView {
  uint64_t hostId;
  uint16_t valueType;
  int32_t integer;
  double number;
  const char* setName;
  const char* tagName;
  const char* string;  // "" unless a string value
};
bool readTag(const void* element, size_t bytes, TagView* out);

// The name of a cell (type 2) or shared cell (35), the text of a text (17), the file of a raster attachment
// (94); null for another type or a malformed element.
const char* elementText(const void* element, size_t bytes);

// Finds the first linkage with id `id`. On success stores where its data starts and how many bytes of data
// and padding it holds (when the pointers are not null) and returns true.
bool findLinkage(const void* element, size_t bytes, uint16_t id, const uint8_t** data, size_t* dataBytes);

// True when the element carries linkage 21033 or 21038.
bool hasSolidLinkage(const void* element, size_t bytes);

// --- The kind table: the kinds with a body or components, by name and type number

struct KindDef {
  const char* kind;        // the name design files give it ("kind")
  uint16_t type;           // element type number
  bool complex;            // holds components
  uint16_t componentType;  // the only type its components may have; 0 for any
};

// The kind named `kind`, or null.
const KindDef* findKind(std::string_view kind);

// The kind whose type number is `type`, or null (such a type needs "kind", not "type").
const KindDef* findKindByType(uint32_t type);

// Every kind, in a fixed order; ends with a row whose kind is null.
extern const KindDef kKinds[];

}  // namespace hst::model::kinds
