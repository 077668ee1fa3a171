// hst/content.h: what cells, shared cells, texts and text nodes hold: names, texts, fonts, sizes,
// justifications; and TextBlock, the text of a text or text node as wide text with carets and search.
//
// The extraction calls read the element data they are given (hst/elements.h: never more than the element's
// size) and write into buffers the caller owns, each within the size it is given, always terminated, cut at a
// whole character (then HST_ERR_TRUNCATED). Every out pointer but the element may be null: that output is not
// requested. Sizes are in units of resolution.
#pragma once

#include <hst/base.h>
#include <hst/element.h>

HST_BEGIN_DECLS

typedef struct HstPoint3d {
  double x, y, z;
} HstPoint3d;

// A text's or text node's character size.
typedef struct HstTextSize {
  double width;   // x: character width
  double height;  // y: character height
} HstTextSize;

// Text parameters of a text or text node.
typedef struct HstTextParams {
  int32_t font;            // font number
  int32_t justification;   // justification code, as the design file gives it
  double lineSpacing;      // text node: between its lines; text: 0
  uint32_t maxLineLength;  // text node: characters per line, 0 for no limit; text: 0
  uint32_t lineCount;      // text node: its number of lines (text components); text: 1
} HstTextParams;

// Copies the name of a cell (type 2) or shared cell (35) into `name` (wide text, `nameSize` code units with
// the terminator). Returns HST_SUCCESS, HST_ERR_TRUNCATED (cut), HST_ERR_BAD_ARG (null name or element,
// nameSize below 1, another type or a malformed element; name then empty when there is room).
HST_EXPORT StatusInt hstCell_extractName(CXWChar* name, int nameSize, const void* element);

// For a shared cell (type 35): its origin, scale and name (as hstCell_extractName). Returns as
// hstCell_extractName; a null name (with any nameSize) is fine here.
HST_EXPORT StatusInt hstSharedCell_extract(HstPoint3d* originP, double* scaleP, CXWChar* name, int nameSize,
                                           const void* element);

// For a text (type 17): its text as UTF-8 into `text` (`textSize` bytes with the terminator; a null text with
// any size is fine), its parameters (font, justification; lineCount 1), its justification once more in
// *justificationP, its size, origin and rotation in degrees. Returns HST_SUCCESS, HST_ERR_TRUNCATED (text
// cut; the other outputs are written), HST_ERR_BAD_ARG (null element, another type or a malformed element;
// text then empty when there is room, nothing else written).
HST_EXPORT StatusInt hstText_extract(const void* element, char* text, int textSize, HstTextParams* paramsP,
                                     int32_t* justificationP, HstTextSize* sizeP, HstPoint3d* originP,
                                     double* rotationP);

// For a text node (type 7; the element is its header, the lines are its components): its size, its
// parameters, its rotation in degrees (an 8-byte output), its origin. Returns HST_SUCCESS, or HST_ERR_BAD_ARG
// (null element, another type or a malformed element; nothing written).
HST_EXPORT StatusInt hstTextNode_extract(const void* element, HstTextSize* sizeP, HstTextParams* paramsP,
                                         double* rotationP, HstPoint3d* originP);

HST_END_DECLS

#ifdef __cplusplus

#include <hst/elemhandle.h>

#include <string>

// Code pages of wide text handed to TextBlock.
typedef uint32_t LangCodePage;
#define HST_LANGCODEPAGE_UTF16 1200u  // the only one this host takes

// A place in a TextBlock: before the code unit at GetPosition() (End() is past the last one). Carets are
// plain values, meaningful for the block that gave them; a caret beyond a block's end counts as its end.
class HST_EXPORT Caret {
 public:
  Caret() = default;
  size_t GetPosition() const { return position_; }
  bool operator==(const Caret& other) const { return position_ == other.position_; }
  bool operator!=(const Caret& other) const { return position_ != other.position_; }

 private:
  friend class TextBlock;
  explicit Caret(size_t position) : position_(position) {}
  size_t position_ = 0;
};

// The whole text of a text element (type 17) or a text node (7: its lines in order, joined by "\n") as wide
// text, read once when the block is made. A block of any other element, or of a handle that is not valid, is
// empty (Beginning() == End()). The block owns its text and lives as long as the caller keeps it; it does
// not refer to the handle after construction.
class HST_EXPORT TextBlock {
 public:
  explicit TextBlock(const ElemHandle& element);
  ~TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  bool IsEmpty() const { return text_.empty(); }
  Caret Beginning() const { return Caret(0); }
  Caret End() const { return Caret(text_.size()); }

  // Searches for the zero-terminated `text` between `rangeStart` and `rangeEnd`. `codePage` must be
  // HST_LANGCODEPAGE_UTF16. Options: `wholeWord` - only where no letter, digit or '_' is right before or
  // after; `backwards` - the last occurrence rather than the first; `matchCase` - code units compared
  // exactly (otherwise ASCII and Latin-1 letters without regard to case). An empty `text` occurs at the range
  // start. Returns 0 when the text occurs: *foundP true, *foundStartP and *foundEndP around the occurrence;
  // HST_ERR_NOT_FOUND when it does not (*foundP false, the carets untouched); HST_ERR_BAD_ARG for a null
  // text, another code page or a range that ends before it starts. Each out pointer may be null.
  StatusInt FindText(bool* foundP, Caret* foundStartP, Caret* foundEndP, const CXWChar* text,
                     LangCodePage codePage, bool wholeWord, bool backwards, bool matchCase,
                     const Caret& rangeStart, const Caret& rangeEnd) const;

  // The text between two carets (empty when `end` is not after `start`).
  std::u16string ToString(const Caret& start, const Caret& end) const;

 private:
  std::u16string text_;
};

#endif  // __cplusplus
