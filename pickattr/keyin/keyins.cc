/*
 * Turns the argument of each key-in into fields of selectorGlobals, selectorModeGlobals or
 * levelMask, then has the dialog manager refresh the items that show them. Keywords are compared
 * whole and without regard to case, and a word that a keyword list does not know changes nothing.
 * ALL has two meanings: for types, classes and levels it fills the mask, while for colour, style,
 * weight and properties it switches the criterion off. Storing a number, a distance or a property
 * also sets its enable, so the value is in force at once. Nothing is selected or displayed here;
 * that waits for executeMode.
 */
#include "keyin/keyins.h"

#include <hst/bitmask.h>
#include <hst/dialog.h>
#include <hst/levelmask.h>
#include <hst/linestyle.h>
#include <hst/model.h>
#include <hst/units.h>
#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/fields.h"
#include "app/state.h"
#include "host/dialogs.h"

namespace {

// The main dialog's items that the key-ins resynchronise.
constexpr int kSenseItem = 102, kModeItem = 103, kActiveItem = 104;
// Item ids repeat across item types: 101 is the type list box, the level list and the colour
// toggle. A resync therefore needs the type as well as the id.
constexpr int kTypeList = 101, kLevelList = 101, kClassList = 802;
constexpr int kPropertyEnableList = 802, kPropertyValueList = 801;  // synonym lists

bool same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

struct TypeKeyword {
  const char* keyword;
  int type;
};

const TypeKeyword kTypeKeywords[] = {
    {"CELL", 2},           {"LINE", 3},          {"LINESTRING", 4},
    {"SHAPE", 6},          {"TEXTNODE", 7},      {"CURVE", 11},
    {"COMPLEXSTRING", 12}, {"COMPLEXSHAPE", 14}, {"ELLIPSE", 15},
    {"ARC", 16},           {"TEXT", 17},         {"SURFACE", 18},
    {"SOLID", 19},         {"CONE", 23},         {"BSPLINESURFACE", 24},
    {"BSPLINE", 27},       {"DIMENSION", 33},    {"SHAREDCELL", 35},
    {"MULTILINE", 36},     {"RASTER", 87},       {"RASTERATTACHMENT", 94},
    {"MESH", 105},
};

struct ClassKeyword {
  const char* keyword;
  int elementClass;
};

// The number is the bit position in classMask, so DIMENSION with 3 stands for the value 8.
const ClassKeyword kClassKeywords[] = {
    {"PRIMARY", 0},   {"PATTERNCOMPONENT", 1}, {"CONSTRUCTION", 2},
    {"DIMENSION", 3}, {"PRIMARYRULE", 4},      {"LINEARPATTERN", 5},
};

// Each property keyword names one value of one property field; its enable is the field beside it.
struct PropertyKeyword {
  const char* keyword;
  int32_t SelectorGlobals::*value;
  int32_t SelectorGlobals::*enable;
  int32_t setTo;
};

// Opposite keywords share one pair of fields and both set the enable, so each asks for a definite
// state. Some fields hold the negative: SNAPPABLE stores 0 in nonSnappable and still sets
// snappableOn to 1.
const PropertyKeyword kPropertyKeywords[] = {
    {"FILLED", &SelectorGlobals::filled, &SelectorGlobals::filledOn, 1},
    {"NONFILLED", &SelectorGlobals::filled, &SelectorGlobals::filledOn, 0},
    {"HOLE", &SelectorGlobals::hole, &SelectorGlobals::holeOn, 1},
    {"SOLID", &SelectorGlobals::hole, &SelectorGlobals::holeOn, 0},
    {"NONSNAPPABLE", &SelectorGlobals::nonSnappable, &SelectorGlobals::snappableOn, 1},
    {"SNAPPABLE", &SelectorGlobals::nonSnappable, &SelectorGlobals::snappableOn, 0},
    {"NONPLANAR", &SelectorGlobals::nonPlanar, &SelectorGlobals::planarOn, 1},
    {"PLANAR", &SelectorGlobals::nonPlanar, &SelectorGlobals::planarOn, 0},
    {"VIEWINDEPENDENT", &SelectorGlobals::viewIndependent, &SelectorGlobals::viewIndependentOn, 1},
    {"VIEWDEPENDENT", &SelectorGlobals::viewIndependent, &SelectorGlobals::viewIndependentOn, 0},
    {"ATTRIBUTES", &SelectorGlobals::attributes, &SelectorGlobals::attributesOn, 1},
    {"NOATTRIBUTES", &SelectorGlobals::attributes, &SelectorGlobals::attributesOn, 0},
    {"MODIFIED", &SelectorGlobals::modified, &SelectorGlobals::modifiedOn, 1},
    {"NOTMODIFIED", &SelectorGlobals::modified, &SelectorGlobals::modifiedOn, 0},
    {"NEW", &SelectorGlobals::newElement, &SelectorGlobals::newOn, 1},
    {"NOTNEW", &SelectorGlobals::newElement, &SelectorGlobals::newOn, 0},
    {"LOCKED", &SelectorGlobals::locked, &SelectorGlobals::lockedOn, 1},
    {"NOTLOCKED", &SelectorGlobals::locked, &SelectorGlobals::lockedOn, 0},
};

// The cast keeps the bit pattern: 0xFFFF is stored as -1, which has all 16 bits set.
void setAllTypes(uint16_t word) {
  for (int16_t& w : selectorGlobals.typemask) w = static_cast<int16_t>(word);
}

// A symbology criterion: its value and enable fields and the two items of the main dialog that show them.
struct Symbology {
  int32_t SelectorGlobals::*value;
  int32_t SelectorGlobals::*enable;
  int toggle;
  int comboBox;
};

constexpr Symbology kColor{&SelectorGlobals::color, &SelectorGlobals::colorOn, 101, -9};
constexpr Symbology kStyle{&SelectorGlobals::style, &SelectorGlobals::styleOn, 102, -7};
constexpr Symbology kWeight{&SelectorGlobals::weight, &SelectorGlobals::weightOn, 103, -5};

void resyncSymbology(const Symbology& s) {
  resyncItem(kMainDialog, HST_ITEM_TOGGLE, s.toggle);
  resyncItem(kMainDialog, HST_ITEM_COMBOBOX, s.comboBox);
}

// Touches only the enable, so switching a criterion off and on again brings back its last value.
void setEnable(const Symbology& s, int32_t on) {
  selectorGlobals.*s.enable = on;
  resyncSymbology(s);
}

// COLOR and WEIGHT: "ALL" takes the criterion out of force and keeps its value; anything else is its value.
void setValueOrAll(const Symbology& s, const char* unparsed) {
  if (same(unparsed, "ALL")) {
    selectorGlobals.*s.enable = 0;
  } else {
    selectorGlobals.*s.value = readInteger(unparsed);
    selectorGlobals.*s.enable = 1;
  }
  resyncSymbology(s);
}

// A line-style argument is a number when every character is a digit, but for a leading sign; the empty text
// and a lone sign count as numbers too (they read as 0).
bool isStyleNumber(const char* text) {
  // "-12" passes, while "3a" and "1-2" do not and are looked up as names. A style whose name is
  // all digits can therefore not be reached by name.
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  for (; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// The distance setters store only a distance the host can convert, and resynchronise only then.
void setDistance(const char* unparsed, double SelectorGlobals::*value, int32_t SelectorGlobals::*enable,
                 int dialogId, int itemId) {
  double distance = 0.0;
  if (hstString_toUors(&distance, unparsed) != HST_SUCCESS) return;
  selectorGlobals.*value = distance;
  selectorGlobals.*enable = 1;
  resyncItem(dialogId, HST_ITEM_TEXT, itemId);
}

// There is no failure path: text without leading digits reads as 0, and the criterion is still put
// in force with that value.
void setInteger(const char* unparsed, int32_t SelectorGlobals::*value, int32_t SelectorGlobals::*enable,
                int dialogId, uint32_t itemType, int itemId) {
  selectorGlobals.*value = readInteger(unparsed);
  selectorGlobals.*enable = 1;
  resyncItem(dialogId, itemType, itemId);
}

void openOrReport(int dialogId) {
  if (showOrOpenDialog(dialogId) == nullptr) reportDialogNotOpened();
}

}  // namespace

// Reads leading blanks, one optional sign and then digits up to the first other character, so
// "12abc" gives 12 and text without digits gives 0. Values outside the 32-bit range are held at
// its ends instead of wrapping.
int32_t readInteger(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  // The sign is compared and stepped over in the same expression.
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Capping after each digit keeps the 64-bit product from overflowing however long the text is.
    // The cap is 2147483648, one above INT32_MAX, so that "-2147483648" still comes out exactly;
    // the positive case is cut to 2147483647 below.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

// Sets only the flag; the filter, selection and views follow when executeMode next runs.
void keyinOn(const char*) {
  selectorModeGlobals.active = 1;
  resyncItem(kMainDialog, HST_ITEM_OPTION, kActiveItem);
}

void keyinOff(const char*) {
  selectorModeGlobals.active = 0;
  resyncItem(kMainDialog, HST_ITEM_OPTION, kActiveItem);
}

// An unknown word leaves the sense as it was, and the item is refreshed all the same.
void keyinSense(const char* unparsed) {
  if (same(unparsed, "INCLUSIVE"))
    selectorModeGlobals.inclusive = 1;
  else if (same(unparsed, "EXCLUSIVE"))
    selectorModeGlobals.inclusive = 0;
  resyncItem(kMainDialog, HST_ITEM_OPTION, kSenseItem);
}

void keyinMode(const char* unparsed) {
  if (same(unparsed, "SELECTION"))
    selectorModeGlobals.mode = kModeSelection;
  else if (same(unparsed, "DISPLAY"))
    selectorModeGlobals.mode = kModeDisplay;
  else if (same(unparsed, "LOCATION"))
    selectorModeGlobals.mode = kModeLocation;
  resyncItem(kMainDialog, HST_ITEM_OPTION, kModeItem);
}

// A list adds to the types already chosen and clears none, so an exact choice needs NONE first.
// NONE and ALL count only as the whole argument, not as entries of a list.
void keyinType(const char* unparsed) {
  if (same(unparsed, "NONE")) {
    setAllTypes(0);
  } else if (same(unparsed, "ALL")) {
    setAllTypes(0xFFFF);
  } else {
    // Tokens between commas; blanks belong to the tokens, empty tokens do not count.
    const char* p = unparsed;
    while (*p != '\0') {
      // In "LINE, ARC" the tokens are "LINE" and " ARC"; the second, four characters long with its
      // blank, matches no keyword. Comparing lengths first keeps LINE from matching the start of
      // LINESTRING.
      const char* end = std::strchr(p, ',');
      size_t length = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
      for (const TypeKeyword& k : kTypeKeywords)
        if (length > 0 && std::strlen(k.keyword) == length && strncasecmp(k.keyword, p, length) == 0)
          setTypeBit(selectorGlobals, k.type, true);
      p += length;
      // Steps over the comma, so the next pass starts on the following token; without it the loop
      // would stay on the comma for good.
      if (*p == ',') ++p;
    }
  }
  resyncItem(kMainDialog, HST_ITEM_LISTBOX, kTypeList);
}

// Only the names are written; no enable field changes, unlike in keyinTextString.
void keyinCell(const char* unparsed) {
  copyToField(selectorGlobals.cellNames, sizeof selectorGlobals.cellNames, unparsed);
  resyncItem(kCellDialog, HST_ITEM_TEXT, 201);
}

void keyinSharedCell(const char* unparsed) {
  copyToField(selectorGlobals.sharedCellNames, sizeof selectorGlobals.sharedCellNames, unparsed);
  resyncItem(kSharedCellDialog, HST_ITEM_TEXT, 301);  // the dialog's names field (a text field)
}

void keyinTextFont(const char* unparsed) {
  setInteger(unparsed, &SelectorGlobals::textFont, &SelectorGlobals::textFontOn, kTextDialog, HST_ITEM_TEXT,
             401);
}

void keyinTextHeight(const char* unparsed) {
  setDistance(unparsed, &SelectorGlobals::textHeight, &SelectorGlobals::textHeightOn, kTextDialog, 402);
}

void keyinTextWidth(const char* unparsed) {
  setDistance(unparsed, &SelectorGlobals::textWidth, &SelectorGlobals::textWidthOn, kTextDialog, 403);
}

void keyinTextJust(const char* unparsed) {
  setInteger(unparsed, &SelectorGlobals::textJust, &SelectorGlobals::textJustOn, kTextDialog, HST_ITEM_OPTION,
             401);
}

void keyinTextString(const char* unparsed) {
  copyToField(selectorGlobals.textString, sizeof selectorGlobals.textString, unparsed);
  selectorGlobals.textStringOn = 1;
  resyncItem(kTextDialog, HST_ITEM_TEXT, 406);
}

void keyinNodeFont(const char* unparsed) {
  setInteger(unparsed, &SelectorGlobals::nodeFont, &SelectorGlobals::nodeFontOn, kTextNodeDialog,
             HST_ITEM_TEXT, 501);
}

void keyinNodeHeight(const char* unparsed) {
  setDistance(unparsed, &SelectorGlobals::nodeHeight, &SelectorGlobals::nodeHeightOn, kTextNodeDialog, 502);
}

void keyinNodeWidth(const char* unparsed) {
  setDistance(unparsed, &SelectorGlobals::nodeWidth, &SelectorGlobals::nodeWidthOn, kTextNodeDialog, 503);
}

void keyinNodeJust(const char* unparsed) {
  setInteger(unparsed, &SelectorGlobals::nodeJust, &SelectorGlobals::nodeJustOn, kTextNodeDialog,
             HST_ITEM_OPTION, 501);
}

// Takes one keyword per key-in and adds its bit: PATTERNCOMPONENT on a mask of 1 gives 1 | 2 = 3.
// A comma list matches nothing here. ALL sets all 16 bits, not just the six that have keywords.
void keyinClass(const char* unparsed) {
  if (same(unparsed, "NONE")) {
    selectorGlobals.classMask = 0;
  } else if (same(unparsed, "ALL")) {
    selectorGlobals.classMask = 0xFFFF;
  } else {
    for (const ClassKeyword& k : kClassKeywords)
      if (same(unparsed, k.keyword))
        selectorGlobals.classMask = static_cast<uint16_t>(selectorGlobals.classMask | (1u << k.elementClass));
  }
  resyncItem(kPropertiesDialog, HST_ITEM_LISTBOX, kClassList);
}

// Anything but NONE and ALL goes to the host's parser with a comma as separator, the form in which
// journalLevels writes its level names.
void keyinLevel(const char* unparsed) {
  if (same(unparsed, "NONE"))
    hstBitMask_setAll(levelMask, 0);
  else if (same(unparsed, "ALL"))
    hstBitMask_setAll(levelMask, 1);
  else
    levelMask_parseString(&levelMask, 0, hstModelRef_getActive(), unparsed, ',');
  resyncItem(kMainDialog, HST_ITEM_LEVELLIST, kLevelList);
}

void keyinColor(const char* unparsed) {
  setValueOrAll(kColor, unparsed);
}
void keyinColorOn(const char*) {
  setEnable(kColor, 1);
}
void keyinColorOff(const char*) {
  setEnable(kColor, 0);
}

// The tests run from the narrowest to the widest: ALL, then a number, then a name looked up for
// the active model. ALL keeps the stored style and only drops the enable.
void keyinStyle(const char* unparsed) {
  if (same(unparsed, "ALL")) {
    selectorGlobals.styleOn = 0;
  } else if (isStyleNumber(unparsed)) {
    selectorGlobals.style = readInteger(unparsed);
    selectorGlobals.styleOn = 1;
  } else {
    int32_t number = 0;
    // The number is received in a local, so an unknown name leaves both the style and its enable
    // as they were, and no item is refreshed.
    if (hstLineStyle_numberFromName(&number, unparsed, hstModelRef_getActive(), 1) != HST_SUCCESS) return;
    selectorGlobals.style = number;
    selectorGlobals.styleOn = 1;
  }
  resyncSymbology(kStyle);
}

void keyinStyleOn(const char*) {
  setEnable(kStyle, 1);
}
void keyinStyleOff(const char*) {
  setEnable(kStyle, 0);
}

void keyinWeight(const char* unparsed) {
  setValueOrAll(kWeight, unparsed);
}
void keyinWeightOn(const char*) {
  setEnable(kWeight, 1);
}
void keyinWeightOff(const char*) {
  setEnable(kWeight, 0);
}

// An empty argument opens the dialog, ALL drops every enable in kPropertyEnables but keeps the
// values, and otherwise a single keyword sets one value with its enable.
void keyinProperties(const char* unparsed) {
  if (*unparsed == '\0') {
    showOrOpenDialog(kPropertiesDialog);  // a failure to open is not reported
  } else if (same(unparsed, "ALL")) {
    for (int32_t SelectorGlobals::*enable : kPropertyEnables) selectorGlobals.*enable = 0;
  } else {
    for (const PropertyKeyword& k : kPropertyKeywords)
      if (same(unparsed, k.keyword)) {
        selectorGlobals.*k.value = k.setTo;
        selectorGlobals.*k.enable = 1;
      }
  }
  // Both synonym lists are refreshed whichever branch ran, since a keyword changes an enable and a
  // value together.
  hstDialog_synonymsSynch(nullptr, kPropertyEnableList, nullptr);
  hstDialog_synonymsSynch(nullptr, kPropertyValueList, nullptr);
}

void keyinDialogCell(const char*) {
  openOrReport(kCellDialog);
}
void keyinDialogSharedCell(const char*) {
  openOrReport(kSharedCellDialog);
}
// The result is dropped, so a failure to open goes unreported, whereas the two cell dialogs report
// it through openOrReport.
void keyinTags(const char*) {
  showOrOpenDialog(kTagsDialog);
}
