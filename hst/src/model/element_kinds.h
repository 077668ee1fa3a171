// The element kinds a design file can hold, and the layout of each kind's body.
//
// An element in a model's store is its HstElementHeader (hst/element.h) followed by the body of its kind,
// padded with zeros to a multiple of 8 bytes, so that every element, and every header, starts 8-byte aligned.
// The bodies below are the host's own layout, read by the host's element services; a plug-in reads only the
// header offsets that hst/element.h fixes. Coordinates and sizes are in units of resolution, angles in
// degrees, text UTF-8.
//
// Adding a kind: its type number, its body struct here, and one row of the kind table in element_kinds.cc
// with the keys it reads and the function that writes its body.
#pragma once

#include <hst/element.h>

#include "model/design_json.h"

#include <cstdint>
#include <vector>

namespace hst::kinds {

// Element types with a body the host knows.
enum ElementType : uint16_t {
  kCell = 2,
  kLine = 3,
  kLineString = 4,
  kShape = 6,
  kEllipse = 15,
  kArc = 16,
  kText = 17,
};

struct Point3 {
  double x, y, z;
};

// Type 3.
struct LineBody {
  Point3 start;
  Point3 end;
};

// Types 4 and 6: `count` points follow. A shape is closed: its last point joins its first.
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

// Type 2: `nameBytes` bytes of UTF-8 name and a terminator follow. The cell's components follow the cell in
// file order, each flagged HST_ELEMENT_COMPLEX_COMPONENT; the header's componentCount counts all of them,
// those of nested cells included, so the whole cell spans the header and the next componentCount elements.
struct CellBody {
  Point3 origin;
  uint32_t nameBytes;
  uint32_t reserved;
  // char name[nameBytes + 1];
};

// Writes the body of one element from its JSON object `element` (at `pointer`) to `body`. Throws DesignError.
using BodyWriter = void (*)(const json::Value& element, const std::string& pointer,
                            std::vector<uint8_t>& body);

struct KindDef {
  const char* kind;         // the "kind" key's value
  uint16_t type;            // element type number
  bool complex;             // takes "components"
  const char* const* keys;  // body keys besides the common ones, ending with null
  BodyWriter write;
};

// The kind named `kind`, or null.
const KindDef* findKind(const std::string& kind);

// The kind whose type number is `type`, or null (such a type needs "kind", not "type").
const KindDef* findKindByType(uint32_t type);

// Every kind, for the documentation check in the tests; ends with a row whose kind is null.
extern const KindDef kKinds[];

}  // namespace hst::kinds
