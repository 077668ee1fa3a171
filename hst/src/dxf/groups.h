// The group reader of ASCII DXF text. A DXF file is a list of line pairs: a group code (an integer) and its
// value, whose type the code fixes. GroupReader reads them from one buffer as views into it, checking every
// code and, when asked, every value against its code's type; Record and Entity are views of the groups read.
// Nothing here owns text: every view points into the caller's buffer, which must outlive it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#pragma GCC visibility push(hidden)  // the importer's own: inlined and internalised as one

namespace hst::dxf {

// A fault of the file, reported as "<file>: line <line>: <message>" (line 0: "<file>: <message>").
struct DxfError {
  uint32_t line;  // from 1; 0 for the whole file
  std::string message;
};

// Throws DxfError{line, message}.
[[noreturn]] void fail(uint32_t line, const std::string& message);

// `text` without the blanks and tabs around it.
std::string_view trim(std::string_view text);

// The integer or finite real number that `text` (blanks around it and a leading "+" allowed) spells whole;
// false when it spells none.
bool parseInteger(std::string_view text, int64_t* out);
bool parseDouble(std::string_view text, double* out);

// `text` quoted for a message: its first 40 bytes, control characters as "?".
std::string shown(std::string_view text);

struct Group {
  int code;
  uint32_t line;  // of the code; the value is on the next line
  std::string_view text;
  double number;  // the value of a numeric group
};

// Reads groups from a text, from a given place on. Comments (999) are skipped; the value of a 0 group is
// trimmed. Every code is checked; values are checked against their code's type when asked to.
class GroupReader {
 public:
  // Reads `text` from byte `pos`, which starts line `line` + 1; `atStart` when that is the file's start,
  // whose first group must be 0/SECTION.
  GroupReader(std::string_view text, size_t pos, uint32_t line, bool atStart)
      : text_(text), pos_(pos), line_(line), first_(atStart) {}

  // Reads the next group into *g (its number filled in when `checkValues`); false when the text ends first.
  // Throws DxfError for a code that is not one, a code without its value, a value that does not fit its code
  // (when `checkValues`), and a file that does not start as a DXF file does.
  bool next(Group* g, bool checkValues);

  size_t pos() const { return pos_; }
  uint32_t line() const { return line_; }
  bool sawGroup() const { return !first_; }

 private:
  bool nextLine(std::string_view* out);
  static bool parseCode(std::string_view text, int* code);  // a group code: an integer of 16 bits
  void checkValue(Group* g) const;

  std::string_view text_;
  size_t pos_;
  uint32_t line_;
  bool first_;  // no group read yet: the file's first group
};

// One record: a 0 group (its type) and the groups up to the next 0 group.
struct Record {
  std::string_view type;
  uint32_t line = 0;
  const Group* begin = nullptr;  // the groups after the 0 group
  const Group* end = nullptr;

  // The first group of `code`, or null; its number, or its text, or `fallback` when there is none.
  const Group* find(int code) const {
    for (const Group* g = begin; g != end; ++g)
      if (g->code == code) return g;
    return nullptr;
  }
  double number(int code, double fallback) const {
    const Group* g = find(code);
    return g != nullptr ? g->number : fallback;
  }
  std::string_view text(int code, std::string_view fallback = {}) const {
    const Group* g = find(code);
    return g != nullptr ? g->text : fallback;
  }
};

// An entity and the records that belong to it: the ATTRIBs of an INSERT, the VERTEXes of a POLYLINE.
struct Entity {
  Record main;
  std::vector<Record> subs;
};

// The kind of record whose following records belong to a record of `type` ("ATTRIB" for "INSERT"), or null.
const char* subRecordOf(std::string_view type);

// The group reader runs once per line of the file: it is inline, as the loops that call it are.

inline bool GroupReader::parseCode(std::string_view text, int* code) {
  // The usual form first: blanks, then up to five digits and nothing after them.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int value = 0;
  size_t digits = 0;
  for (; i < text.size() && digits < 5 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    value = value * 10 + (text[i] - '0');
  if (digits > 0 && i == text.size()) {
    if (value > 32767) return false;
    *code = value;
    return true;
  }
  int64_t wide = 0;
  if (!parseInteger(text, &wide) || wide < -32768 || wide > 32767) return false;
  *code = static_cast<int>(wide);
  return true;
}

inline bool GroupReader::next(Group* g, bool checkValues) {
  std::string_view codeText, valueText;
  for (;;) {
    if (!nextLine(&codeText)) return false;
    const uint32_t codeLine = line_;
    int code = 0;
    if (!parseCode(codeText, &code)) {
      if (first_) fail(codeLine, "not a DXF file: " + shown(codeText) + " is not a group code");
      fail(codeLine, "group code " + shown(codeText) + " is not a number");
    }
    if (!nextLine(&valueText))
      fail(codeLine, "the file is truncated: group code " + std::to_string(code) + " has no value");
    *g = Group{code, codeLine, valueText, 0.0};
    if (checkValues) checkValue(g);
    if (code == 999) continue;  // a comment
    if (code == 0) g->text = trim(valueText);
    if (first_ && (code != 0 || g->text != "SECTION"))
      fail(codeLine, "not a DXF file: it does not start with a SECTION");
    first_ = false;
    return true;
  }
}

inline bool GroupReader::nextLine(std::string_view* out) {
  if (pos_ >= text_.size()) return false;
  // Lines are short: eight bytes at a time beats a library search here.
  const char* start = text_.data() + pos_;
  const char* stop = text_.data() + text_.size();
  const char* p = start;
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  while (stop - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const uint64_t x = word ^ (kOnes * '\n');
    const uint64_t found = (x - kOnes) & ~x & kHighs;  // the high bit of each byte that was a '\n'
    if (found != 0) {
      p += __builtin_ctzll(found) / 8;  // the first one (the bytes are in little-endian order)
      break;
    }
    p += 8;
  }
  while (p != stop && *p != '\n') ++p;
  std::string_view view(start, static_cast<size_t>(p - start));
  if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
  pos_ = static_cast<size_t>(p - text_.data()) + 1;
  ++line_;
  *out = view;
  return true;
}

}  // namespace hst::dxf

#pragma GCC visibility pop
