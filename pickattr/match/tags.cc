#include "match/tags.h"

#include <hst/elements.h>
#include <hst/text.h>

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/state.h"

namespace {

constexpr int kTagSetChars = 32;   // longest set name of a criterion
constexpr int kTagNameChars = 35;  // longest tag name of a criterion
constexpr int kTagNameBytes = 64;  // a tag's set or tag name as multibyte text
constexpr int kRowsPerCriterion = 4;
constexpr int kInfoField = 1;

// Which signs of (tag value - criterion value) satisfy each operator.
struct OperatorRow {
  int32_t code;
  bool whenLess;
  bool whenEqual;
  bool whenGreater;
};
const OperatorRow kOperators[] = {
    {kTagEqual, false, true, false},      {kTagGreater, false, false, true},
    {kTagLess, true, false, false},       {kTagGreaterOrEqual, false, true, true},
    {kTagLessOrEqual, true, true, false}, {kTagNotEqual, true, false, true},
};

// The operator applied to the sign of a difference; an unknown code never holds.
int applyOperator(int32_t code, int sign) {
  for (const OperatorRow& row : kOperators)
    if (row.code == code)
      return (sign < 0 ? row.whenLess : sign == 0 ? row.whenEqual : row.whenGreater) ? 1 : 0;
  return 0;
}

template <typename T>
int signOf(T d) {
  return d < 0 ? -1 : d > 0 ? 1 : 0;
}

const char* skipSpace(const char* text) {
  while (*text != '\0' && std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// Reads a decimal integer from the start of `text` as "%d" would, into *number. False when the text holds no
// number there. Values beyond 32 bits are held at the nearest end of the range rather than wrapped.
bool readInteger(const char* text, int64_t* number) {
  const char* start = skipSpace(text);
  char* end = nullptr;
  const long long read = std::strtoll(start, &end, 10);
  if (end == start) return false;
  *number = read < INT32_MIN ? INT32_MIN : read > INT32_MAX ? INT32_MAX : read;
  return true;
}

// Reads a decimal number with optional fraction and exponent from the start of `text` into *number. False
// when the text holds no decimal number there: no hexadecimal, infinity or not-a-number forms.
bool readDouble(const char* text, double* number) {
  const char* start = skipSpace(text);
  const char* digits = start + (*start == '+' || *start == '-' ? 1 : 0);
  const bool leadingDigit = std::isdigit(static_cast<unsigned char>(digits[0])) != 0;
  const bool leadingPoint = digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])) != 0;
  if (!leadingDigit && !leadingPoint) return false;
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    *number = 0.0;  // a decimal reading stops at the x
    return true;
  }
  *number = std::strtod(start, nullptr);
  return true;
}

// Splits "set.tag" at its first '.' into the two buffers. False when there is no '.' or a name is too long
// for a criterion: such a row names no tag.
bool splitTagName(const char* text, char (&set)[kTagSetChars + 1], char (&tag)[kTagNameChars + 1]) {
  const char* dot = std::strchr(text, '.');
  if (dot == nullptr) return false;
  const size_t setLength = static_cast<size_t>(dot - text);
  const size_t tagLength = std::strlen(dot + 1);
  if (setLength > kTagSetChars || tagLength > kTagNameChars) return false;
  std::memcpy(set, text, setLength);
  set[setLength] = '\0';
  std::memcpy(tag, dot + 1, tagLength + 1);
  return true;
}

// Draws the element's tags. Bit 37 and the guard let the tag elements pass the match while they are drawn;
// afterwards the bit is cleared rather than restored to what it was.
void drawTags(HstElmdscr* tags, DgnModelRefP model) {
  setTypeBit(selectorGlobals, kTagElementType, true);
  tagDisplayGuard = 1;
  hstElmdscr_display(tags, model, 0);
  setTypeBit(selectorGlobals, kTagElementType, false);
  tagDisplayGuard = 0;
}

}  // namespace

int compareTagValue(const HstTagValue* value, const char* valueText, int32_t operatorCode) {
  if (value == nullptr || valueText == nullptr) return 0;
  switch (value->type) {
    case HST_TAG_STRING: {
      const char* tagText = value->value.string != nullptr ? value->value.string : "";
      return applyOperator(operatorCode, signOf(strcasecmp(tagText, valueText)));
    }
    case HST_TAG_INT16:
    case HST_TAG_INT32: {
      int64_t number = 0;
      if (!readInteger(valueText, &number)) return 0;
      const int64_t tagNumber = value->type == HST_TAG_INT16 ? value->value.int16 : value->value.int32;
      return applyOperator(operatorCode, signOf(tagNumber - number));
    }
    case HST_TAG_DOUBLE: {
      double number = 0.0;
      if (!readDouble(valueText, &number)) return 0;
      return applyOperator(operatorCode, signOf(value->value.number - number));
    }
    default:
      return 0;
  }
}

int findTagValue(HstElmdscr* tags, HstTagValue** value, DgnModelRefP model, const char* setName,
                 const char* tagName) {
  for (HstElmdscr* tag = tags; tag != nullptr; tag = tag->next) {
    HstTagSpec tagSpec;
    HstTagValue* found = nullptr;
    if (hstTag_extract(&tagSpec, &found, tag->el, model, nullptr) != HST_SUCCESS) return kTagNotFound;
    char set[kTagNameBytes];
    char name[kTagNameBytes];
    hstCnv_convertUnicodeToMultibyte(tagSpec.setName, -1, set, kTagNameBytes);
    hstCnv_convertUnicodeToMultibyte(tagSpec.tagName, -1, name, kTagNameBytes);
    if (strcasecmp(set, setName) == 0 && strcasecmp(name, tagName) == 0) {
      *value = found;
      return 0;
    }
    hstTag_freeValue(found);
  }
  return kTagNotFound;
}

int matchTagCriterion(int index, int32_t* connector, HstElmdscr* tags, DgnModelRefP model,
                      const StringList* list) {
  const int row = index * kRowsPerCriterion;
  const char* name = nullptr;
  hstStringList_getMember(&name, nullptr, list, row);
  *connector = 0;
  hstStringList_getInfoField(connector, list, row + 3, kInfoField);

  char set[kTagSetChars + 1];
  char tag[kTagNameChars + 1];
  if (name == nullptr || !splitTagName(name, set, tag)) return 0;
  HstTagValue* value = nullptr;
  if (findTagValue(tags, &value, model, set, tag) != 0) return 0;

  int32_t operatorCode = 0;
  hstStringList_getInfoField(&operatorCode, list, row + 1, kInfoField);
  const char* valueText = nullptr;
  hstStringList_getMember(&valueText, nullptr, list, row + 2);
  const int result = compareTagValue(value, valueText != nullptr ? valueText : "", operatorCode);
  hstTag_freeValue(value);
  return result;
}

int matchTags(const void* element, DgnModelRefP model) {
  return matchTagsOfType(element, model, hstElement_getType(element));
}

int matchTagsOfType(const void* element, DgnModelRefP model, int type) {
  if (tagDisplayGuard != 0) return 1;
  if (type == kTagElementType) return 1;

  HstElmdscr* tags = nullptr;
  int count = 0;
  const StatusInt status = hstTag_getElementTags(&tags, &count, element, model, 0);

  const int rows = hstStringList_getCount(activeTagList);
  if (activeTagList == nullptr || rows < kRowsPerCriterion) {
    if (count != 0 && status == HST_SUCCESS) drawTags(tags, model);
    hstElmdscr_freeAll(&tags);
    return 1;
  }
  if (status != HST_SUCCESS || count == 0) {
    hstElmdscr_freeAll(&tags);
    return 0;
  }

  // Strictly left to right, without precedence: P AND Q OR R is (P AND Q) OR R.
  const int criteria = rows / kRowsPerCriterion;
  bool result = false;
  int32_t pending = kTagAnd;
  for (int i = 0; i < criteria; ++i) {
    if (pending == kTagOr && result) break;
    int32_t connector = 0;
    const bool value = matchTagCriterion(i, &connector, tags, model, activeTagList) != 0;
    if (i == 0)
      result = value;
    else if (pending == kTagAnd)
      result = result && value;
    else
      result = result || value;
    pending = connector;
  }
  if (result) drawTags(tags, model);
  hstElmdscr_freeAll(&tags);
  return result ? 1 : 0;
}
