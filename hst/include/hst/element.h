// hst/element.h: the element data layout.
//
// An element is a run of bytes in a model, at most HST_MAX_ELEMENT_BYTES long, that starts with the fixed
// header below. Its size is counted in 16-bit words. A few offsets are read directly by plug-ins and never
// move:
//   byte 2   the 16-bit flags word; bit 0x4000 marks a component of the complex element whose header precedes
//   it; byte 4   the element's size in words (unsigned 32-bit); byte 8   the word offset at which its
//   attribute linkages start (unsigned 32-bit); less than the size exactly
//            when the element carries attribute data;
//   byte 16  the element id, 64-bit;
//   byte 40  a 16-bit word whose bit 0x2000 marks a non-planar and bit 0x4000 a non-snappable element.
// The other fields are the host's own: read them through the element services rather than by offset.
#pragma once

#include <hst/base.h>

#define HST_MAX_ELEMENT_BYTES 131072

// Bits of HstElementHeader::flags.
#define HST_ELEMENT_COMPLEX_COMPONENT 0x4000u  // a component of the preceding complex element
#define HST_ELEMENT_DELETED 0x8000u            // deleted: scans skip it

// Bits of HstElementHeader::properties.
#define HST_PROP_LOCKED 0x0001u
#define HST_PROP_NEW 0x0002u
#define HST_PROP_MODIFIED 0x0004u
#define HST_PROP_VIEW_INDEPENDENT 0x0008u
#define HST_PROP_HOLE 0x0010u
#define HST_PROP_FILLED 0x0020u

// Bits of HstElementHeader::snapPlanar.
#define HST_ELEMENT_NON_PLANAR 0x2000u
#define HST_ELEMENT_NON_SNAPPABLE 0x4000u

// Colour, line-style and weight values that mean "take it from the level" or "from the enclosing cell".
#define HST_COLOR_BYLEVEL 0xFFFFFFFFu
#define HST_COLOR_BYCELL 0xFFFFFFFEu
#define HST_STYLE_BYLEVEL 0x7FFFFFFF
#define HST_STYLE_BYCELL 0x7FFFFFFE
#define HST_WEIGHT_BYLEVEL 0xFFFFFFFFu
#define HST_WEIGHT_BYCELL 0xFFFFFFFEu

typedef struct HstElementHeader {
  uint16_t type;            //  0: element type, 1 to 128 for the kinds the host knows
  uint16_t flags;           //  2: HST_ELEMENT_COMPLEX_COMPONENT, HST_ELEMENT_DELETED
  uint32_t sizeWords;       //  4: the whole element's size in 16-bit words
  uint32_t attrOffset;      //  8: word offset of the attribute linkages; == sizeWords when there are none
  uint32_t level;           // 12: level id in the element's model
  uint64_t elementId;       // 16: unique within the model
  uint32_t color;           // 24: colour number, or HST_COLOR_BYLEVEL / HST_COLOR_BYCELL
  int32_t style;            // 28: line style number, or HST_STYLE_BYLEVEL / HST_STYLE_BYCELL
  uint32_t weight;          // 32: line weight, or HST_WEIGHT_BYLEVEL / HST_WEIGHT_BYCELL
  uint16_t elementClass;    // 36: element class, 0 to 15 and beyond
  uint16_t properties;      // 38: HST_PROP_* bits
  uint16_t snapPlanar;      // 40: HST_ELEMENT_NON_PLANAR, HST_ELEMENT_NON_SNAPPABLE
  uint16_t componentCount;  // 42: number of components that follow a complex header
  uint32_t reserved;        // 44: zero
} HstElementHeader;         // 48 bytes; the kind-specific body follows

#ifdef __cplusplus
static_assert(sizeof(HstElementHeader) == 48, "element header is 48 bytes");
static_assert(offsetof(HstElementHeader, flags) == 2);
static_assert(offsetof(HstElementHeader, sizeWords) == 4);
static_assert(offsetof(HstElementHeader, attrOffset) == 8);
static_assert(offsetof(HstElementHeader, elementId) == 16);
static_assert(offsetof(HstElementHeader, snapPlanar) == 40);
#endif
