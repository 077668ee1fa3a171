#include "match/typefilter.h"

#include <hst/content.h>
#include <hst/elements.h>
#include <hst/elemhandle.h>
#include <hst/elemref.h>
#include <hst/text.h>

#include <strings.h>

#include <array>
#include <cmath>
#include <cstring>

#include "app/state.h"

namespace {

constexpr int kTypeCell = 2;
constexpr int kTypeSolid = 19;
constexpr uint16_t kSolidLinkage = 21033;
constexpr uint16_t kSolidLinkageAlt = 21038;

constexpr int kNameChars = 512;       // a cell or shared-cell name, wide
constexpr int kNameBytes = 1024;      // the same as multibyte text
constexpr int kNameListBytes = 1024;  // the private copy of a name list
constexpr int kTextBytes = 2048;      // the text of a text element
constexpr int kSearchChars = 128;     // the text-node search string, wide
constexpr int kUtf16CodePage = 1200;

bool typeSelected(int type) {
  return typeBit(selectorGlobals, type);
}

// Copies a text field of the criteria record into `out`, cut to end within the field's capacity: a record
// copied in from a settings file may lack its terminator, and the next field must not be read as part of it.
void copyField(char* out, size_t outSize, const char* field, size_t capacity) {
  size_t length = strnlen(field, capacity - 1);
  if (length > outSize - 1) length = outSize - 1;
  std::memcpy(out, field, length);
  out[length] = '\0';
}

bool differs(double value, double wanted, double tolerance) {
  return std::fabs(value - wanted) > tolerance;
}

}  // namespace

bool hasSolidLinkage(const void* element) {
  return hstElement_attributePresent(element, kSolidLinkage, nullptr, 0) != 0 ||
         hstElement_attributePresent(element, kSolidLinkageAlt, nullptr, 0) != 0;
}

int nameListContains(const char* list, size_t listCapacity, const char* name) {
  char items[kNameListBytes];
  copyField(items, sizeof items, list, listCapacity);
  char* item = items;
  while (*item != '\0') {
    char* end = std::strchr(item, ',');
    if (end != nullptr) *end = '\0';
    if (*item != '\0' && strcasecmp(item, name) == 0) return 1;
    if (end == nullptr) break;
    item = end + 1;
  }
  return 0;
}

double textSizeTolerance() {
  return 0.01 * hstModelRef_getUorPerSub(hstModelRef_getActive());
}

int matchCellName(const void* element) {
  if (selectorGlobals.cellNames[0] == '\0') return 1;
  // Only the terminators are set: the buffers are large and every element of the type passes here.
  CXWChar wide[kNameChars];
  wide[0] = 0;
  hstCell_extractName(wide, kNameChars, element);
  char name[kNameBytes];
  name[0] = '\0';
  hstCnv_convertUnicodeToMultibyte(wide, -1, name, kNameBytes);
  return nameListContains(selectorGlobals.cellNames, sizeof selectorGlobals.cellNames, name);
}

int matchSharedCellName(const void* element) {
  if (selectorGlobals.sharedCellNames[0] == '\0') return 1;
  CXWChar wide[kNameChars];
  wide[0] = 0;
  hstSharedCell_extract(nullptr, nullptr, wide, kNameChars, element);
  char name[kNameBytes];
  name[0] = '\0';
  hstCnv_convertUnicodeToMultibyte(wide, -1, name, kNameBytes);
  return nameListContains(selectorGlobals.sharedCellNames, sizeof selectorGlobals.sharedCellNames, name);
}

int matchText(const void* element) {
  const double tolerance = textSizeTolerance();
  char text[kTextBytes];
  text[0] = '\0';
  HstTextParams params = {};
  int32_t just = 0;
  HstTextSize size = {};
  hstText_extract(element, text, kTextBytes, &params, &just, &size, nullptr, nullptr);

  const SelectorGlobals& c = selectorGlobals;
  if (c.textFontOn && params.font != c.textFont) return 0;
  if (c.textHeightOn && differs(size.height, c.textHeight, tolerance)) return 0;
  if (c.textWidthOn && differs(size.width, c.textWidth, tolerance)) return 0;
  if (c.textStringOn) {
    char wanted[kTextStringSize];
    copyField(wanted, sizeof wanted, c.textString, sizeof c.textString);
    if (wanted[0] != '\0' && std::strstr(text, wanted) == nullptr) return 0;
  }
  if (c.textJustOn && just != c.textJust) return 0;
  return 1;
}

int matchTextNode(const void* element, DgnModelRefP model, uint32_t filePos) {
  const double tolerance = textSizeTolerance();
  HstTextSize size = {};
  HstTextParams params = {};
  double rotation = 0.0;  // requested with the rest, not judged
  hstTextNode_extract(element, &size, &params, &rotation, nullptr);

  const SelectorGlobals& c = selectorGlobals;
  if (c.nodeFontOn && params.font != c.nodeFont) return 0;
  if (c.nodeHeightOn && differs(size.height, c.nodeHeight, tolerance)) return 0;
  if (c.nodeWidthOn && differs(size.width, c.nodeWidth, tolerance)) return 0;
  if (c.nodeJustOn && params.justification != c.nodeJust) return 0;
  if (!c.nodeStringOn) return 1;

  // The search reads the node as stored, components included, not the header copy passed in.
  ElementRefP ref = wksCache_findElemByFilePos(hstModelRef_getCache(model), filePos, 1);
  ElemHandle handle(ref, model);
  TextBlock block(handle);
  Caret begin = block.Beginning();
  Caret end = block.End();
  Caret foundStart = begin;
  Caret foundEnd = begin;
  bool found = false;
  char search[kNodeStringSize];
  copyField(search, sizeof search, c.nodeString, sizeof c.nodeString);
  CXWChar wide[kSearchChars] = {};
  CharToCXWChar(wide, search, kSearchChars);
  // Options: not whole words only, forwards, case as typed. Only the status counts.
  const StatusInt status =
      block.FindText(&found, &foundStart, &foundEnd, wide, kUtf16CodePage, false, false, true, begin, end);
  return status == 0 ? 1 : 0;
}

namespace {

int checkCellName(const void* element, DgnModelRefP, uint32_t) {
  return matchCellName(element);
}
int checkSharedCellName(const void* element, DgnModelRefP, uint32_t) {
  return matchSharedCellName(element);
}
int checkText(const void* element, DgnModelRefP, uint32_t) {
  return matchText(element);
}

// The types the filter knows: those with keywords, and tag elements. Where a check is given it must pass as
// well, and it is made only when the type's bit is set.
struct KnownType {
  int type;
  int (*check)(const void* element, DgnModelRefP model, uint32_t filePos);
};
constexpr KnownType kKnownTypes[] = {
    {2, checkCellName}, {3, nullptr},       {4, nullptr},
    {6, nullptr},       {7, matchTextNode}, {11, nullptr},
    {12, nullptr},      {14, nullptr},      {15, nullptr},
    {16, nullptr},      {17, checkText},    {18, nullptr},
    {19, nullptr},      {23, nullptr},      {24, nullptr},
    {27, nullptr},      {33, nullptr},      {35, checkSharedCellName},
    {36, nullptr},      {37, nullptr},      {87, nullptr},
    {94, nullptr},      {105, nullptr},
};

}  // namespace

int matchType(const void* element, DgnModelRefP model, uint32_t filePos) {
  // Every element asks: the rows are spread into a table by type number once, at compile time (0: unknown).
  static constexpr auto kRowByType = [] {
    std::array<uint8_t, 256> table{};
    for (size_t i = 0; i < std::size(kKnownTypes); ++i)
      table[kKnownTypes[i].type] = static_cast<uint8_t>(i + 1);
    return table;
  }();
  const int type = hstElement_getType(element);
  // A cell with a solid linkage is a solid: the solid bit alone decides, not the cell bit or the names.
  if (type == kTypeCell && hasSolidLinkage(element)) return typeSelected(kTypeSolid) ? 1 : 0;
  const int row = type >= 0 && type < 256 ? kRowByType[type] : 0;
  if (row == 0) return 0;  // a type without a keyword, whatever its bit holds
  const KnownType& known = kKnownTypes[row - 1];
  if (!typeSelected(type)) return 0;
  return known.check != nullptr ? known.check(element, model, filePos) : 1;
}
