// The body encoders, the kind table and the bounded readers of element bytes.
#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace hst::model::kinds {
namespace {

// Copies the object's memory as it stands, so the struct layout is the stored layout. The body
// structs name their filler as reserved fields, which keeps indeterminate padding bytes out of the
// store.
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

// The terminator is written here but is not part of the byte count the encoders store; textAt
// expects it just past the counted bytes.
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

// `fixed` is taken by value, so filling in the length leaves the caller's struct alone. The text
// "abc" gives byteCount 3 and appends 64 + 4 = 68 bytes, which the store pads to 72.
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
  // Widened before multiplying: 70000 by 70000 poles would overflow 32 bits.
  appendArray(out, poles, size_t{uPoles} * vPoles);
}

// The vertices go first so that their doubles stay 8-byte aligned; the 4-byte indices may then end
// off a multiple of 8. With 4 vertices and 5 indices the body is 8 + 96 + 20 = 124 bytes before
// the store's padding.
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

// The three texts lie end to end, and readTag finds each one from the lengths before it, so their
// order must match there. An empty string still writes its terminator: set "A", tag "BC" and no
// string add 2 + 3 + 1 = 6 bytes.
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

// These sizes are part of the element layout: a field added or reordered with new padding would
// shift what follows the fixed part, and most such changes stop the build here. Every body size is
// a multiple of 8, so points and doubles placed right after one are aligned.
static_assert(sizeof(Point3) == 24 && sizeof(LineBody) == 48 && sizeof(PointsBody) == 8);
static_assert(sizeof(EllipseBody) == 48 && sizeof(ArcBody) == 64 && sizeof(TextBody) == 64);
static_assert(sizeof(CellBody) == 32 && sizeof(SharedCellBody) == 40 && sizeof(TextNodeBody) == 72);
static_assert(sizeof(ComplexBody) == 8 && sizeof(SolidBody) == 8 && sizeof(ConeBody) == 64);
static_assert(sizeof(BsplineCurveBody) == 16 && sizeof(BsplineSurfaceBody) == 16 && sizeof(MeshBody) == 8);
static_assert(sizeof(DimensionBody) == 16 && sizeof(MultiLineBody) == 8 && sizeof(RasterBody) == 48);
static_assert(sizeof(RasterAttachmentBody) == 48 && sizeof(TagBody) == 40 && sizeof(LinkageHeader) == 4);

// Both lookups scan to the null row, so it must stay last. Tags (type 37) have no row, so neither
// lookup finds them.
const KindDef kKinds[] = {
    {"line", kLine, false, 0},
    {"lineString", kLineString, false, 0},
    {"shape", kShape, false, 0},
    {"textNode", kTextNode, true, kText},
    {"curve", kCurve, false, 0},
    {"complexString", kComplexString, true, 0},
    {"complexShape", kComplexShape, true, 0},
    {"ellipse", kEllipse, false, 0},
    {"arc", kArc, false, 0},
    {"text", kText, false, 0},
    {"surface", kSurface, true, 0},
    {"solid", kSolid, true, 0},
    {"cone", kCone, false, 0},
    {"bsplineSurface", kBsplineSurface, false, 0},
    {"bspline", kBsplineCurve, false, 0},
    {"dimension", kDimension, false, 0},
    {"sharedCell", kSharedCell, true, 0},
    {"multiLine", kMultiLine, false, 0},
    {"raster", kRaster, false, 0},
    {"rasterAttachment", kRasterAttachment, false, 0},
    {"mesh", kMesh, false, 0},
    {"cell", kCell, true, 0},
    {nullptr, 0, false, 0},
};

// Compares in place, as `kind` need not be zero-terminated. Both names must end together:
// "lineString" stops matching the "line" row after 4 characters and goes on to its own row. An
// empty name matches nothing.
const KindDef* findKind(std::string_view kind) {
  for (const KindDef* k = kKinds; k->kind != nullptr; ++k) {
    size_t i = 0;
    while (i < kind.size() && k->kind[i] != '\0' && k->kind[i] == kind[i]) ++i;
    if (i == kind.size() && k->kind[i] == '\0') return k;
  }
  return nullptr;
}

// `type` stays 32 bits wide for the comparison; cut to 16 bits, 65539 would pass for 3, a line.
const KindDef* findKindByType(uint32_t type) {
  for (const KindDef* k = kKinds; k->kind != nullptr; ++k)
    if (type == k->type) return k;
  return nullptr;
}

// --- Reading element bytes

const char* textAt(const void* element, size_t bytes, size_t offset, size_t count) {
  // The offset is checked first so that the subtraction cannot wrap. `>=` keeps one byte for the
  // terminator: with 100 bytes and offset 90, a count of 9 fits and 10 does not.
  if (element == nullptr || offset > bytes || count >= bytes - offset) return nullptr;
  const char* text = static_cast<const char*>(element) + offset;
  return text[count] == '\0' ? text : nullptr;
}

// Walks the three texts in the order encodeTag wrote them. `out` is written only once all of them
// have checked out, and may be null when only validity matters. The view's pointers last no longer
// than the element's bytes.
bool readTag(const void* element, size_t bytes, TagView* out) {
  const auto* h = static_cast<const HstElementHeader*>(element);
  const TagBody* t = body<TagBody>(element, bytes);
  // body() has to succeed before the type is read, since it is what rejects a null or short
  // element.
  if (t == nullptr || h->type != kTag) return false;
  size_t at = sizeof(HstElementHeader) + sizeof(TagBody);
  const char* set = textAt(element, bytes, at, t->setBytes);
  if (set == nullptr) return false;
  // Widened before adding 1, as a length of 0xFFFFFFFF would wrap to 0 in 32 bits. textAt has
  // already shown that this text fits, so `at` stays within the element.
  at += size_t{t->setBytes} + 1;
  const char* tag = textAt(element, bytes, at, t->tagBytes);
  if (tag == nullptr) return false;
  at += size_t{t->tagBytes} + 1;
  const char* string = textAt(element, bytes, at, t->stringBytes);
  if (string == nullptr) return false;
  if (out != nullptr) *out = TagView{t->hostId, t->valueType, t->integer, t->number, set, tag, string};
  return true;
}

// Each of the four types keeps its text right after its own fixed body, so only the body size and
// the length field differ. The result points into the element.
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
  // The element's own size and the caller's bound both limit the walk, whichever is smaller.
  size_t end = std::min(bytes, size_t{h->sizeWords} * 2);
  size_t at = size_t{h->attrOffset} * 2;
  while (at < end && end - at >= sizeof(LinkageHeader)) {
    LinkageHeader link;
    // Copied out, so reading the head does not depend on the alignment of `at`.
    std::memcpy(&link, base + at, sizeof link);
    size_t size = size_t{link.sizeWords} * 2;
    // A size of 0 would also leave `at` in place and loop forever.
    if (size < sizeof link || size > end - at) return false;  // malformed: stop rather than run past
    if (link.id == id) {
      // The data begins 4 bytes into an 8-byte aligned linkage, so it is itself only 4-byte
      // aligned; copy a double out rather than reading it through a cast. A linkage of 4 words
      // yields 4 bytes here.
      if (data != nullptr) *data = base + at + sizeof link;
      if (dataBytes != nullptr) *dataBytes = size - sizeof link;
      return true;
    }
    at += size;
  }
  return false;
}

// Tests only for presence, hence the null outputs. The element type is not looked at, so a caller
// interested in cells must check that itself.
bool hasSolidLinkage(const void* element, size_t bytes) {
  return findLinkage(element, bytes, kSolidLinkage, nullptr, nullptr) ||
         findLinkage(element, bytes, kSolidLinkageAlt, nullptr, nullptr);
}

}  // namespace hst::model::kinds
