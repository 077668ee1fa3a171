// The two published records: the criteria record `selectorGlobals`, which is also the body of a saved query
// and so a file format (every offset, padding gap and reserved word below is part of it), and the mode record
// `selectorModeGlobals`, which is never stored. Both are single static instances that live as long as the
// plug-in; the dialog manager reads and writes their fields in place under the variable names
// "selectorGlobals" and "selectorModeGlobals", through the structure descriptions "selectorglobals" and
// "selectormodeglobals" of pickattr.rsc, which must agree with the layouts asserted here.
#pragma once

#include <hst/base.h>

#include <cstddef>
#include <cstdint>

// Capacities of the text criteria, terminator included.
constexpr size_t kTextStringSize = 128;
constexpr size_t kNodeStringSize = 128;
constexpr size_t kCellNamesSize = 512;
constexpr size_t kQueryNameSize = 128;

struct SelectorGlobals {
  int16_t typemask[8];  // element type t is bit (t-1)%16 of word (t-1)/16
  uint16_t classMask;   // bit c selects element class c
  uint16_t padding18;   // never given a value
  int32_t reserved20;   // never read or written on its own
  int32_t color;        // colour number
  int32_t colorOn;
  int32_t style;  // line style number
  int32_t styleOn;
  int32_t weight;  // line weight
  int32_t weightOn;
  int32_t filled;  // 1 filled, 0 not filled
  int32_t filledOn;
  int32_t hole;  // 1 hole, 0 solid
  int32_t holeOn;
  int32_t nonSnappable;  // 1 non-snappable, 0 snappable
  int32_t snappableOn;
  int32_t nonPlanar;  // 1 non-planar, 0 planar
  int32_t planarOn;
  int32_t viewIndependent;  // 1 view independent, 0 view dependent
  int32_t viewIndependentOn;
  int32_t attributes;  // 1 has attribute data, 0 has none
  int32_t attributesOn;
  int32_t modified;  // 1 modified, 0 not modified
  int32_t modifiedOn;
  int32_t newElement;  // 1 new, 0 not new
  int32_t newOn;
  int32_t locked;  // 1 locked, 0 not locked
  int32_t lockedOn;
  int32_t allTypesToggle;  // last action of the all-types button: 1 set all, 0 cleared all
  int32_t textFont;        // font number of text elements
  int32_t textFontOn;
  int32_t padding132;
  double textHeight;  // text height in resolution units
  int32_t textHeightOn;
  int32_t padding148;
  double textWidth;  // text width in resolution units
  int32_t textWidthOn;
  char textString[kTextStringSize];  // text that must occur in a text element
  int32_t textStringOn;
  int32_t textJust;  // justification code of text elements
  int32_t textJustOn;
  int32_t nodeFont;  // font number of text nodes
  int32_t nodeFontOn;
  double nodeHeight;  // text-node height in resolution units
  int32_t nodeHeightOn;
  int32_t padding324;
  double nodeWidth;  // text-node width in resolution units
  int32_t nodeWidthOn;
  int32_t nodeJust;  // justification code of text nodes
  int32_t nodeJustOn;
  int32_t nodeStringOn;                  // enable of the text-node string search
  char nodeString[kNodeStringSize];      // text searched for in text nodes
  char cellNames[kCellNamesSize];        // cell names separated by commas; empty: any name
  char sharedCellNames[kCellNamesSize];  // shared cell names separated by commas; empty: any name
  int32_t allLevelsToggle;               // last action of the all-levels button
  int32_t allPropertiesToggle;  // last action of the all-properties button: 1 all nine in force, 0 all out
  int32_t allClassesToggle;     // last action of the all-classes button
  int32_t reserved1516;         // never read or written on its own
};

struct SelectorModeGlobals {
  int32_t active;                  // 1: executing acts on the matches; 0: it switches the current mode off
  int32_t inclusive;               // 1: the matching elements are acted on; 0: the others are
  int32_t mode;                    // 1 location, 2 display, 3 selection
  int32_t sampleLevels;            // the sampling tool copies the element's levels
  int32_t sampleSymbology;         // ... its colour, line style and weight
  int32_t sampleType;              // ... its element type
  int32_t sampleProperties;        // ... its nine properties
  int32_t sampleClass;             // ... its element class
  char queryName[kQueryNameSize];  // name under which a saved query is added or updated
  int32_t useSavedQueries;     // 1: matching evaluates every loaded saved query instead of the live criteria
  RscFileHandle settingsFile;  // the open settings file, 0 when none
};

// A saved query as stored in a settings file (class 'SEL') and as loaded into `queryRecords`.
struct SavedQueryRecord {
  char name[kQueryNameSize];
  SelectorGlobals criteria;
  uint8_t reserved[8];  // zero when added, never read
};

enum { kModeLocation = 1, kModeDisplay = 2, kModeSelection = 3 };

constexpr int kTagElementType = 37;

// Element type t (1 to 128) is bit (t - 1) % 16 of typemask word (t - 1) / 16.
inline bool typeBit(const SelectorGlobals& criteria, int type) {
  const auto bit = static_cast<unsigned>(type - 1);  // unsigned: a shift and a mask, no sign fix-up
  return (static_cast<uint16_t>(criteria.typemask[bit / 16]) & (1u << (bit % 16))) != 0;
}

inline void setTypeBit(SelectorGlobals& criteria, int type, bool on) {
  int16_t& word = criteria.typemask[(type - 1) / 16];
  const uint16_t bit = static_cast<uint16_t>(1u << ((type - 1) % 16));
  word =
      static_cast<int16_t>(on ? (static_cast<uint16_t>(word) | bit) : (static_cast<uint16_t>(word) & ~bit));
}

// The enables of the nine property criteria.
inline constexpr int32_t SelectorGlobals::*kPropertyEnables[] = {
    &SelectorGlobals::filledOn,          &SelectorGlobals::holeOn,
    &SelectorGlobals::snappableOn,       &SelectorGlobals::planarOn,
    &SelectorGlobals::viewIndependentOn, &SelectorGlobals::attributesOn,
    &SelectorGlobals::modifiedOn,        &SelectorGlobals::newOn,
    &SelectorGlobals::lockedOn,
};

#define PICKATTR_ASSERT_OFFSET(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field " must lie at byte " #offset)

static_assert(sizeof(SelectorGlobals) == 1520, "the criteria record is 1520 bytes");
static_assert(alignof(SelectorGlobals) == 8);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, typemask, 0);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, classMask, 16);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, padding18, 18);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, reserved20, 20);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, color, 24);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, colorOn, 28);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, style, 32);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, styleOn, 36);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, weight, 40);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, weightOn, 44);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, filled, 48);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, filledOn, 52);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, hole, 56);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, holeOn, 60);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nonSnappable, 64);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, snappableOn, 68);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nonPlanar, 72);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, planarOn, 76);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, viewIndependent, 80);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, viewIndependentOn, 84);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, attributes, 88);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, attributesOn, 92);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, modified, 96);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, modifiedOn, 100);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, newElement, 104);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, newOn, 108);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, locked, 112);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, lockedOn, 116);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, allTypesToggle, 120);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textFont, 124);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textFontOn, 128);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, padding132, 132);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textHeight, 136);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textHeightOn, 144);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, padding148, 148);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textWidth, 152);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textWidthOn, 160);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textString, 164);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textStringOn, 292);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textJust, 296);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, textJustOn, 300);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeFont, 304);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeFontOn, 308);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeHeight, 312);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeHeightOn, 320);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, padding324, 324);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeWidth, 328);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeWidthOn, 336);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeJust, 340);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeJustOn, 344);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeStringOn, 348);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, nodeString, 352);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, cellNames, 480);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, sharedCellNames, 992);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, allLevelsToggle, 1504);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, allPropertiesToggle, 1508);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, allClassesToggle, 1512);
PICKATTR_ASSERT_OFFSET(SelectorGlobals, reserved1516, 1516);

static_assert(sizeof(SelectorModeGlobals) == 168, "the mode record is 168 bytes");
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, active, 0);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, inclusive, 4);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, mode, 8);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, sampleLevels, 12);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, sampleSymbology, 16);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, sampleType, 20);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, sampleProperties, 24);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, sampleClass, 28);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, queryName, 32);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, useSavedQueries, 160);
PICKATTR_ASSERT_OFFSET(SelectorModeGlobals, settingsFile, 164);

static_assert(sizeof(SavedQueryRecord) == 1656, "a saved query record is 1656 bytes");
PICKATTR_ASSERT_OFFSET(SavedQueryRecord, criteria, 128);
PICKATTR_ASSERT_OFFSET(SavedQueryRecord, reserved, 1648);
