// What cells, shared cells, texts and text nodes hold, and TextBlock.
#include <hst/content.h>
#include <hst/text.h>

#include "elements/element_bytes.h"
#include "elements/value_pool.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "util/utf.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hst::elements {
namespace {

// Also false when readHeader fails, so a caller that gets true has an element with a readable
// header.
bool isType(const void* element, uint16_t type) {
  HstElementHeader h;
  return readHeader(element, &h) && h.type == type;
}

// Appends UTF-8 text[0..bytes) to `out` as UTF-16.
void appendUtf16(std::u16string& out, const char* text, size_t bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(text);
  while (bytes > 0) {
    char32_t cp = 0;
    // The loop relies on decodeUtf8 using between 1 and `bytes` bytes: 0 would never end it, and
    // more would wrap the unsigned count.
    size_t used = util::decodeUtf8(in, bytes, &cp);
    // Code points past the 16-bit range become a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // giving 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    in += used;
    bytes -= used;
  }
}

// Appends the text of the text element `element` (nothing for another element).
void appendText(std::u16string& out, const void* element) {
  size_t bytes = 0;
  if (!isType(element, model::kinds::kText)) return;
  if (const char* text = elementString(element, &bytes)) appendUtf16(out, text, bytes);
}

// Lower-cases A to Z and the Latin-1 capitals, both 32 below their small letters (0xC9 becomes
// 0xE9). 0xD7 is the multiplication sign and has no small form. Other units come back unchanged,
// so a search that ignores case still compares them exactly.
char16_t fold(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  return c;
}

// Decides where a whole word ends for FindText. Every unit from 0xC0 up counts as part of a word,
// surrogate halves included, except the multiplication and division signs.
bool isWordUnit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace
}  // namespace hst::elements

using hst::elements::isType;

extern "C" StatusInt hstCell_extractName(CXWChar* name, int nameSize, const void* element) {
  if (name == nullptr || nameSize < 1) return HST_ERR_BAD_ARG;
  // Emptied before the element is looked at, so a wrong element leaves an empty name and not the
  // caller's old text.
  name[0] = 0;
  size_t bytes = 0;
  const char* text = nullptr;
  if (isType(element, hst::model::kinds::kCell) || isType(element, hst::model::kinds::kSharedCell))
    text = hst::elements::elementString(element, &bytes);
  // Catches both an element of another type and a cell for which elementString gives nothing.
  if (text == nullptr) return HST_ERR_BAD_ARG;
  return hstCnv_convertMultibyteToUnicode(text, static_cast<int>(bytes), name, nameSize);
}

extern "C" StatusInt hstSharedCell_extract(HstPoint3d* originP, double* scaleP, CXWChar* name, int nameSize,
                                           const void* element) {
  // A null name is allowed, for callers that want only the origin or scale; nameSize is then
  // ignored.
  if (name != nullptr && nameSize < 1) return HST_ERR_BAD_ARG;
  if (name != nullptr) name[0] = 0;
  hst::model::kinds::SharedCellBody body;
  size_t bytes = 0;
  if (!isType(element, hst::model::kinds::kSharedCell) || !hst::elements::readBody(element, &body))
    return HST_ERR_BAD_ARG;
  const char* text = hst::elements::elementString(element, &bytes);
  // Fails before the origin or scale is written, even when the caller did not ask for the name.
  if (text == nullptr) return HST_ERR_BAD_ARG;
  if (originP != nullptr) *originP = HstPoint3d{body.origin.x, body.origin.y, body.origin.z};
  if (scaleP != nullptr) *scaleP = body.scale;
  if (name == nullptr) return HST_SUCCESS;
  // The origin and scale are already written here, so they hold even if the conversion reports an
  // error.
  return hstCnv_convertMultibyteToUnicode(text, static_cast<int>(bytes), name, nameSize);
}

extern "C" StatusInt hstText_extract(const void* element, char* text, int textSize, HstTextParams* paramsP,
                                     int32_t* justificationP, HstTextSize* sizeP, HstPoint3d* originP,
                                     double* rotationP) {
  if (text != nullptr && textSize > 0) text[0] = '\0';
  hst::model::kinds::TextBody body;
  size_t bytes = 0;
  if (!isType(element, hst::model::kinds::kText) || !hst::elements::readBody(element, &body))
    return HST_ERR_BAD_ARG;
  const char* string = hst::elements::elementString(element, &bytes);
  if (string == nullptr) return HST_ERR_BAD_ARG;
  StatusInt status = HST_SUCCESS;
  if (text != nullptr && textSize > 0) {
    // One byte is kept back for the terminator: "abcdef" with textSize 4 keeps "abc" and returns
    // HST_ERR_TRUNCATED.
    size_t keep = hst::util::cutUtf8(string, bytes, static_cast<size_t>(textSize) - 1);
    std::memcpy(text, string, keep);
    text[keep] = '\0';
    // Remembered, not returned at once: the other outputs are still filled in, so they are valid
    // along with HST_ERR_TRUNCATED.
    if (keep < bytes) status = HST_ERR_TRUNCATED;
  }
  // The last three values are those hstTextNode_extract fills with line spacing, maximum line
  // length and component count; a lone text gets 0.0, 0 and 1.
  if (paramsP != nullptr)
    *paramsP =
        HstTextParams{static_cast<int32_t>(body.font), static_cast<int32_t>(body.justification), 0.0, 0, 1};
  if (justificationP != nullptr) *justificationP = static_cast<int32_t>(body.justification);
  if (sizeP != nullptr) *sizeP = HstTextSize{body.width, body.height};
  if (originP != nullptr) *originP = HstPoint3d{body.origin.x, body.origin.y, body.origin.z};
  if (rotationP != nullptr) *rotationP = body.rotationDeg;
  return status;
}

extern "C" StatusInt hstTextNode_extract(const void* element, HstTextSize* sizeP, HstTextParams* paramsP,
                                         double* rotationP, HstPoint3d* originP) {
  hst::model::kinds::TextNodeBody body;
  HstElementHeader h;
  // Body and header are both read before any output is written, so a failure leaves the outputs as
  // they were. The header is needed for componentCount.
  if (!isType(element, hst::model::kinds::kTextNode) || !hst::elements::readBody(element, &body) ||
      !hst::elements::readHeader(element, &h))
    return HST_ERR_BAD_ARG;
  if (sizeP != nullptr) *sizeP = HstTextSize{body.width, body.height};
  if (paramsP != nullptr)
    *paramsP = HstTextParams{static_cast<int32_t>(body.font), static_cast<int32_t>(body.justification),
                             body.lineSpacing, body.maxLineLength, h.componentCount};
  if (rotationP != nullptr) *rotationP = body.rotationDeg;
  if (originP != nullptr) *originP = HstPoint3d{body.origin.x, body.origin.y, body.origin.z};
  return HST_SUCCESS;
}

// --- TextBlock

TextBlock::TextBlock(const ElemHandle& element) : text_(hst::elements::takeTextBuffer()) {
  // An empty handle, or an element that is neither a text nor a text node, adds nothing to the
  // buffer.
  const HstElementHeader* header = element.GetElement();
  if (header == nullptr) return;
  if (header->type == hst::model::kinds::kText) {
    hst::elements::appendText(text_, header);
    return;
  }
  if (header->type != hst::model::kinds::kTextNode) return;
  // Tracked apart from text_, because a first line may be empty: lines "" and "B" must give "\nB",
  // which a test for an empty text_ would lose.
  bool first = true;
  auto addLine = [&](const void* line) {
    if (!isType(line, hst::model::kinds::kText)) return;
    if (!first) text_.push_back(u'\n');
    first = false;
    hst::elements::appendText(text_, line);
  };
  // A handle with a descriptor is read from its list of children; following only `next` keeps to
  // the node's direct components.
  if (const HstElmdscr* dscr = element.GetElementDescr()) {
    for (const HstElmdscr* line = dscr->firstElem; line != nullptr; line = line->next) addLine(line->el);
    return;
  }
  // In place: the node's components follow it in the model.
  DgnModelRefP model = element.GetModelRef();
  // The walk goes over everything before the node's end, nested components too, which is why each
  // one's header position is compared below.
  uint32_t end = hst::model::complexEndPosition(model, element.GetFilePos());
  for (uint32_t pos = hst::model::nextPosition(model, element.GetFilePos());
       pos != hst::model::kNoPosition && pos < end; pos = hst::model::nextPosition(model, pos)) {
    const HstElementHeader* line = hst::model::elementAt(model, pos);
    // Only the node's own lines: a component of a component would be a deeper element.
    if (hst::model::complexHeaderPosition(model, pos) == element.GetFilePos()) addLine(line);
  }
}

TextBlock::~TextBlock() {
  // Hands back the buffer the constructor took; text_ must not be used after the move.
  hst::elements::giveTextBuffer(std::move(text_));
}

StatusInt TextBlock::FindText(bool* foundP, Caret* foundStartP, Caret* foundEndP, const CXWChar* text,
                              LangCodePage codePage, bool wholeWord, bool backwards, bool matchCase,
                              const Caret& rangeStart, const Caret& rangeEnd) const {
  if (foundP != nullptr) *foundP = false;
  if (text == nullptr || codePage != HST_LANGCODEPAGE_UTF16) return HST_ERR_BAD_ARG;
  // Carets past the end are clamped to it, so later indexing stays within text_. The end is
  // exclusive.
  size_t start = std::min(rangeStart.GetPosition(), text_.size());
  size_t end = std::min(rangeEnd.GetPosition(), text_.size());
  if (end < start) return HST_ERR_BAD_ARG;
  const size_t n = hstWString_length(text);
  auto matchesAt = [&](size_t p) {
    for (size_t i = 0; i < n; ++i) {
      char16_t a = text_[p + i], b = text[i];
      if (matchCase ? a != b : hst::elements::fold(a) != hst::elements::fold(b)) return false;
    }
    if (!wholeWord) return true;
    // The neighbours are looked up in the whole text, not just the range: "cat" searched in the
    // first three units of "cats" is no whole word.
    bool before = p > 0 && hst::elements::isWordUnit(text_[p - 1]);
    bool after = p + n < text_.size() && hst::elements::isWordUnit(text_[p + n]);
    return !before && !after;
  };
  // Must come before the count below, whose unsigned subtraction would wrap for a text longer than
  // the range.
  if (n > end - start) return HST_ERR_NOT_FOUND;
  // A range of 2 to 10 with n = 3 has 6 places, 2 to 7. Forwards p runs from 2 up, backwards from
  // 10 - 3 = 7 down. An empty search text is tried first at the range's start, or at its end when
  // going backwards.
  size_t count = end - start - n + 1;  // candidate places
  for (size_t k = 0; k < count; ++k) {
    size_t p = backwards ? end - n - k : start + k;
    if (!matchesAt(p)) continue;
    if (foundP != nullptr) *foundP = true;
    if (foundStartP != nullptr) *foundStartP = Caret(p);
    if (foundEndP != nullptr) *foundEndP = Caret(p + n);
    return HST_SUCCESS;
  }
  // Only *foundP has been written by now; the caller's carets keep their old values.
  return HST_ERR_NOT_FOUND;
}

std::u16string TextBlock::ToString(const Caret& start, const Caret& end) const {
  size_t from = std::min(start.GetPosition(), text_.size());
  size_t to = std::min(end.GetPosition(), text_.size());
  // A reversed or empty range gives an empty string; the test also keeps to - from from wrapping.
  return to > from ? text_.substr(from, to - from) : std::u16string();
}
