// The ASCII DXF reader. The file's group code / value pairs are read line by line from one buffer as views
// into it. The groups of the TABLES, BLOCKS and OBJECTS sections (small) are kept; the ENTITIES section is
// read one entity at a time and its elements written into the design builder, so that only the entity being
// read is ever held as groups. One pass does it all for a file in the usual order; otherwise a first pass
// reads the structure, the tables, blocks and objects, the largest handle and the ATTRIB values that type the
// tags, and a second pass reads the entities.
#include "dxf/dxf.h"

#include "model/design.h"
#include "model/design_builder.h"
#include "model/design_limits.h"
#include "model/element_kinds.h"
#include "util/utf.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hst {
namespace {

using Point = kinds::Point3;

constexpr double kPi = 3.14159265358979323846;
using limits::kMaxElementId;
using limits::kMaxLevelId;
using limits::kMaxTagName;
using limits::kMaxTagSetName;
constexpr int kMaxDepth =
    limits::kMaxNesting - 2;                // cells within cells, with room for the block's own levels
constexpr size_t kReleaseStep = 32u << 20;  // a mapped file's pages are given back in steps of this

struct DxfError {
  uint32_t line;  // from 1; 0 for the whole file
  std::string message;
};

[[noreturn]] void fail(uint32_t line, const std::string& message) {
  throw DxfError{line, message};
}

// Each layer is a level, and level ids end at 65535: a drawing with more is refused, not folded onto one.
std::string tooManyLayers() {
  return "the drawing has more than " + std::to_string(kMaxLevelId) + " layers; a design holds at most " +
         std::to_string(kMaxLevelId) + " levels";
}

// --- Group codes and their values

enum class ValueKind : uint8_t { kString, kDouble, kInt16, kInt32, kInt64 };

struct CodeRange {
  int low, high;
  ValueKind kind;
  const char* what;  // for messages
};

// The value type of each group code range; codes in no range are read as strings.
const CodeRange kCodeRanges[] = {
    {10, 59, ValueKind::kDouble, "a real number"},       {60, 79, ValueKind::kInt16, "a 16-bit integer"},
    {90, 99, ValueKind::kInt32, "a 32-bit integer"},     {110, 149, ValueKind::kDouble, "a real number"},
    {160, 169, ValueKind::kInt64, "a 64-bit integer"},   {170, 179, ValueKind::kInt16, "a 16-bit integer"},
    {210, 239, ValueKind::kDouble, "a real number"},     {270, 299, ValueKind::kInt16, "a 16-bit integer"},
    {370, 389, ValueKind::kInt16, "a 16-bit integer"},   {400, 409, ValueKind::kInt16, "a 16-bit integer"},
    {420, 429, ValueKind::kInt32, "a 32-bit integer"},   {440, 459, ValueKind::kInt32, "a 32-bit integer"},
    {460, 469, ValueKind::kDouble, "a real number"},     {1010, 1059, ValueKind::kDouble, "a real number"},
    {1060, 1070, ValueKind::kInt16, "a 16-bit integer"}, {1071, 1071, ValueKind::kInt32, "a 32-bit integer"},
};
constexpr int kLastTypedCode = 1071;

// The range of every code from 0 to kLastTypedCode (null: a string), made once from the table.
struct CodeLookup {
  const CodeRange* byCode[kLastTypedCode + 1] = {};
  CodeLookup() {
    for (const CodeRange& range : kCodeRanges)
      for (int c = range.low; c <= range.high; ++c) byCode[c] = &range;
  }
};
const CodeLookup kCodeLookup;

const CodeRange* rangeOf(int code) {
  return code >= 0 && code <= kLastTypedCode ? kCodeLookup.byCode[code] : nullptr;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool parseInteger(std::string_view text, int64_t* out) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The common form of a DXF real, [-]digits[.digits] with at most 15 digits, read exactly: the digits make an
// integer below 2^53 and the power of ten is exact, so one division rounds correctly, as from_chars would.
bool parseSimpleDouble(std::string_view text, double* out) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  uint64_t mantissa = 0;
  int digits = 0, fraction = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const double value = static_cast<double>(mantissa) / kPowers[fraction];
  *out = negative ? -value : value;
  return true;
}

bool parseDouble(std::string_view text, double* out) {
  if (parseSimpleDouble(text, out)) return true;
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

std::string shown(std::string_view text) {
  std::string out(text.substr(0, 40));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  return "\"" + out + (text.size() > 40 ? "...\"" : "\"");
}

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
  GroupReader(std::string_view text, size_t pos, uint32_t line, bool atStart)
      : text_(text), pos_(pos), line_(line), first_(atStart) {}

  // Reads the next group into *g; false when the text ends first.
  bool next(Group* g, bool checkValues) {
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

  size_t pos() const { return pos_; }
  uint32_t line() const { return line_; }
  bool sawGroup() const { return !first_; }

 private:
  bool nextLine(std::string_view* out) {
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

  static bool parseCode(std::string_view text, int* code) {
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

  void checkValue(Group* g) const {
    const CodeRange* range = rangeOf(g->code);
    if (range == nullptr) return;
    bool fits;
    if (range->kind == ValueKind::kDouble) {
      fits = parseDouble(g->text, &g->number);
    } else {
      int64_t v = 0;
      fits = parseInteger(g->text, &v);
      if (range->kind == ValueKind::kInt16) fits = fits && v >= -32768 && v <= 32767;
      if (range->kind == ValueKind::kInt32) fits = fits && v >= INT32_MIN && v <= INT32_MAX;
      g->number = static_cast<double>(v);
    }
    if (!fits)
      fail(line_, "value " + shown(g->text) + " does not fit group " + std::to_string(g->code) + " (" +
                      range->what + ")");
  }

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

Point pointOf(const Record& r, int code) {
  return Point{r.number(code, 0), r.number(code + 10, 0), r.number(code + 20, 0)};
}

// An entity and the records that belong to it: the ATTRIBs of an INSERT, the VERTEXes of a POLYLINE.
struct Entity {
  Record main;
  std::vector<Record> subs;
};

// The kind of record whose following records belong to it, or null.
const char* subRecordOf(std::string_view type) {
  return type == "INSERT" ? "ATTRIB" : type == "POLYLINE" ? "VERTEX" : nullptr;
}

struct Block {
  std::string name;
  Point base{0, 0, 0};
  std::vector<Entity> entities;
};

struct Layer {
  std::string name;
  bool locked = false;
  uint32_t color = 0;
};

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// How the file's texts are written. Drawings of R2007 and later are UTF-8. In older ones a text is in the
// drawing's code page ($DWGCODEPAGE, ANSI_1252 when none is given), unless it reads as UTF-8 already (a text
// of ASCII only, or a file written by a program that used UTF-8 anyway). Either way "\U+xxxx" stands for
// that code point.
class TextCodec {
 public:
  // Reads texts as `codePage` ("ANSI_1251", ...) in a drawing of version `version` ("AC1015", ...).
  void configure(std::string_view version, std::string_view codePage) {
    utf8Only_ = version >= "AC1021";
    known_ = false;
    if (utf8Only_) return;
    std::string page = "CP1252";
    static const char kAnsi[] = "ANSI_";
    if (codePage.substr(0, sizeof kAnsi - 1) == kAnsi)
      page = "CP" + std::string(codePage.substr(sizeof kAnsi - 1));
    // The upper half of a single-byte code page, one byte at a time; a code page that iconv lacks, or whose
    // bytes do not stand alone, leaves such texts as their bytes.
    iconv_t cd = iconv_open("UTF-32LE", page.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    known_ = true;
    for (int b = 0x80; b <= 0xFF; ++b) {
      char in = static_cast<char>(b);
      char32_t cp = 0;
      char* inP = &in;
      size_t inLeft = 1;
      char* outP = reinterpret_cast<char*>(&cp);
      size_t outLeft = sizeof cp;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      const bool one = iconv(cd, &inP, &inLeft, &outP, &outLeft) != static_cast<size_t>(-1) && outLeft == 0;
      upper_[b - 0x80] = one ? cp : char32_t{0xFFFD};
      if (!one) known_ = b >= 0xA0 || known_;  // a byte without a character of its own is shown as U+FFFD
    }
    iconv_close(cd);
  }

  // Appends `text` to *out as UTF-8, without zero characters (they would end it early).
  void append(std::string_view text, std::string* out) const {
    const bool convert = !utf8Only_ && known_ && !utf::isValidUtf8(text.data(), text.size());
    char bytes[4];
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      char32_t cp = 0;
      if (c == '\\' && i + 6 < text.size() + 1 && text.substr(i + 1, 2) == "U+" && hexAt(text, i + 3, &cp)) {
        out->append(bytes, utf::encodeUtf8(cp, bytes));
        i += 6;
      } else if (c >= 0x80 && convert) {
        out->append(bytes, utf::encodeUtf8(upper_[c - 0x80], bytes));
      } else if (c != 0) {
        *out += static_cast<char>(c);
      }
    }
  }

 private:
  // The four hexadecimal digits at text[at..at+4) as a code point that UTF-8 can hold.
  static bool hexAt(std::string_view text, size_t at, char32_t* cp) {
    if (at + 4 > text.size()) return false;
    uint32_t value = 0;
    auto result = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
    if (result.ec != std::errc() || result.ptr != text.data() + at + 4) return false;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *cp = value;
    return true;
  }

  bool utf8Only_ = false;
  bool known_ = false;
  char32_t upper_[128] = {};
};

// A name or a text as UTF-8 (see TextCodec).
std::string plain(const TextCodec& codec, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  codec.append(text, &out);
  return out;
}

// Cuts `text` to at most `bytes` bytes without splitting a UTF-8 sequence.
std::string cut(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The special characters of DXF texts: "%%d" degree, "%%p" plus-minus, "%%c" diameter, "%%%" percent;
// "%%u" and "%%o" (underline, overline) only switch styles and are dropped.
struct Special {
  char code;
  const char* text;
};
const Special kSpecials[] = {{'d', "\xC2\xB0"},
                             {'D', "\xC2\xB0"},
                             {'p', "\xC2\xB1"},
                             {'P', "\xC2\xB1"},
                             {'c', "\xE2\x8C\x80"},
                             {'C', "\xE2\x8C\x80"},
                             {'%', "%"},
                             {'u', ""},
                             {'U', ""},
                             {'o', ""},
                             {'O', ""}};

// Writes the decoded `text` to *out (replacing what it held), as UTF-8 without zero characters.
void decodeText(const TextCodec& codec, std::string_view raw, std::string* out) {
  // The special characters are ASCII in every code page: they are read after the conversion, in place (none
  // takes more bytes than its three-character code).
  out->clear();
  codec.append(raw, out);
  std::string& text = *out;
  size_t w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && text[i + 1] == '%') {
      const Special* found = nullptr;
      for (const Special& s : kSpecials)
        if (s.code == text[i + 2]) found = &s;
      if (found != nullptr) {
        for (const char* c = found->text; *c != '\0'; ++c) text[w++] = *c;
        i += 2;
        continue;
      }
    }
    text[w++] = text[i];
  }
  text.resize(w);
}

// The lines of an MTEXT's text: "\P" ends a line, formatting codes and braces are dropped.
std::vector<std::string> mtextLines(const TextCodec& codec, std::string_view text) {
  static const char kWithArgument[] = "fFHCcAQTWp";  // codes that run to a ";"
  static const char kWithout[] = "LlOoKkN";
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\' || i + 1 >= text.size()) {
      lines.back() += c;
      continue;
    }
    char code = text[++i];
    if (code == 'P') {
      lines.emplace_back();
    } else if (code == '\\' || code == '{' || code == '}') {
      lines.back() += code;
    } else if (code == '~') {
      lines.back() += ' ';
    } else if (code == 'S') {  // stacked text "\Sa^b;" reads "a/b"
      for (++i; i < text.size() && text[i] != ';'; ++i)
        lines.back() += (text[i] == '^' || text[i] == '#') ? '/' : text[i];
    } else if (code != '\0' && std::strchr(kWithArgument, code) != nullptr) {
      while (i < text.size() && text[i] != ';') ++i;
    } else if (code == '\0' || std::strchr(kWithout, code) == nullptr) {
      lines.back() += '\\';
      lines.back() += code;
    }
  }
  std::string decoded;
  for (std::string& line : lines) {
    decodeText(codec, line, &decoded);
    line.swap(decoded);
  }
  return lines;
}

// A placement in the plane (and along z): x' = a x + c y + tx, y' = b x + d y + ty, z' = sz z + tz.
struct Xform {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0, sz = 1, tz = 0;

  Point apply(const Point& p) const {
    return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, sz * p.z + tz};
  }
  double det() const { return a * d - b * c; }
  double scale() const { return std::sqrt(std::fabs(det())); }
  // The angle (degrees) the direction at `deg` has after the placement.
  double angle(double deg) const {
    if (b != 0 || c != 0 || a <= 0 || d <= 0) {
      double r = deg * kPi / 180;
      double x = std::cos(r), y = std::sin(r);
      deg = std::atan2(b * x + d * y, a * x + c * y) * 180 / kPi;
    }
    deg = std::fmod(deg, 360.0);
    return deg < 0 ? deg + 360 : deg;
  }
  // This placement after `inner`.
  Xform after(const Xform& inner) const {
    Xform o;
    o.a = a * inner.a + c * inner.b;
    o.b = b * inner.a + d * inner.b;
    o.c = a * inner.c + c * inner.d;
    o.d = b * inner.c + d * inner.d;
    o.tx = a * inner.tx + c * inner.ty + tx;
    o.ty = b * inner.tx + d * inner.ty + ty;
    o.sz = sz * inner.sz;
    o.tz = sz * inner.tz + tz;
    return o;
  }
};

// The poles of the B-spline of `degree` that passes through the points `fit` in order, with the uniform
// clamped knot vector that a B-spline element implies: the curve starts at the first point and ends at the
// last. Each point is met at the Greville abscissa of its pole, which keeps the collocation matrix banded and
// totally positive, so elimination without pivoting is stable. REQUIRES: 1 <= degree < fit.size().
std::vector<Point> interpolatingPoles(const std::vector<Point>& fit, int degree) {
  const size_t n = fit.size();
  const size_t p = static_cast<size_t>(degree);
  const size_t inner = n - p;  // knot spans
  std::vector<double> knots(n + p + 1);
  for (size_t i = 0; i < knots.size(); ++i)
    knots[i] = i <= p ? 0.0 : i >= n ? 1.0 : static_cast<double>(i - p) / static_cast<double>(inner);
  // Row k of the band holds columns k - p to k + p.
  const size_t width = 2 * p + 1;
  std::vector<double> band(n * width, 0.0);
  auto at = [&](size_t row, size_t column) -> double& { return band[row * width + column + p - row]; };
  std::vector<double> basis(p + 1), left(p + 1), right(p + 1);
  for (size_t k = 0; k < n; ++k) {
    double t = 0;
    for (size_t j = 1; j <= p; ++j) t += knots[k + j];
    t /= static_cast<double>(p);
    size_t span = p;  // the knot span [knots[span], knots[span + 1]) that holds t
    while (span + 1 < n && knots[span + 1] <= t) ++span;
    // The p + 1 basis functions that are not zero at t (Cox-de Boor).
    basis[0] = 1;
    for (size_t j = 1; j <= p; ++j) {
      left[j] = t - knots[span + 1 - j];
      right[j] = knots[span + j] - t;
      double saved = 0;
      for (size_t r = 0; r < j; ++r) {
        const double term = basis[r] / (right[r + 1] + left[j - r]);
        basis[r] = saved + right[r + 1] * term;
        saved = left[j - r] * term;
      }
      basis[j] = saved;
    }
    for (size_t j = 0; j <= p; ++j) at(k, span - p + j) = basis[j];
  }
  std::vector<Point> poles = fit;
  for (size_t c = 0; c < n; ++c) {
    const double pivot = at(c, c);
    for (size_t r = c + 1; r < n && r <= c + p; ++r) {
      const double factor = at(r, c) / pivot;
      if (factor == 0) continue;
      for (size_t j = c; j < n && j <= c + p; ++j) at(r, j) -= factor * at(c, j);
      poles[r].x -= factor * poles[c].x;
      poles[r].y -= factor * poles[c].y;
      poles[r].z -= factor * poles[c].z;
    }
  }
  for (size_t c = n; c-- > 0;) {
    for (size_t j = c + 1; j < n && j <= c + p; ++j) {
      poles[c].x -= at(c, j) * poles[j].x;
      poles[c].y -= at(c, j) * poles[j].y;
      poles[c].z -= at(c, j) * poles[j].z;
    }
    const double pivot = at(c, c);
    poles[c] = Point{poles[c].x / pivot, poles[c].y / pivot, poles[c].z / pivot};
  }
  return poles;
}

// The standard lineweights (hundredths of a millimetre); a weight is an index in this list.
const int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                            53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// The value types a tag can take, from the narrowest, and the tag definition type of each.
enum TagKind { kTagInt32, kTagDouble, kTagString };
const uint16_t kTagTypes[] = {kinds::kTagInt32, kinds::kTagDouble, kinds::kTagString};

struct TagSetPlan {
  std::string name;
  std::vector<std::string> tags;                  // in order of first appearance
  std::map<std::string, int, std::less<>> kinds;  // tag -> the narrowest TagKind every value reads as
  size_t given = 0;                               // the first tags, that the builder has
};

// Thrown by a one-pass import that finds it cannot go on in one pass.
struct NeedTwoPasses {};

TagKind kindOfValue(std::string_view text) {
  int64_t i = 0;
  double d = 0;
  if (parseInteger(text, &i) && i >= INT32_MIN && i <= INT32_MAX) return kTagInt32;
  if (parseDouble(text, &d)) return kTagDouble;
  return kTagString;
}

// A handle: hexadecimal, from 1 to the largest element id.
bool parseHandle(std::string_view text, uint64_t* id) {
  text = trim(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *id, 16);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *id >= 1 &&
         *id <= kMaxElementId;
}

// A header made by common(): the symbology of an element and its id.
struct Head {
  HstElementHeader header{};
  uint64_t id = 0;
};

class Importer {
 public:
  Importer(std::string_view text, DesignBuilder& builder, void (*release)(const char*, size_t, size_t))
      : text_(text), b_(builder), release_(release) {}

  // Imports the file. With `onePass`, the entities are written as the first pass meets them; that is
  // possible when the tables and blocks come before them, no tag's values change their type in a way the
  // written tags cannot follow, and no image names a definition that comes later. Otherwise it throws
  // NeedTwoPasses, and the caller starts over with a fresh builder and onePass false.
  void run(DxfCounts* counts, bool onePass) {
    static const char kBinary[] = "AutoCAD Binary DXF";
    if (text_.substr(0, sizeof kBinary - 1) == kBinary)
      fail(1, "a binary DXF file; only ASCII DXF files are read");
    onePass_ = onePass;
    codec_.configure("", "");  // a file without a header: an old one, in the usual code page
    std::optional<DxfError> deferred;
    try {
      scan();
    } catch (const DxfError& e) {
      // A fault after the start of the entities: one among them, whose values the scan did not check, may
      // come first in the file.
      if (onePass_ || entitySections_.empty()) throw;
      deferred = e;
    }
    if (onePass_ && imageGuessed_ && !imageFiles_.empty()) throw NeedTwoPasses{};
    planBlockTags();
    if (!prepared_) prepare();
    if (!onePass_)
      for (const Section& section : entitySections_) {
        GroupReader reader(text_, section.pos, section.line, false);
        released_ = section.pos;
        Group last{};
        readEntities(reader, deferred.has_value(), &last);
      }
    if (deferred) throw *deferred;
    // Made-up elements get ids above every handle of the file, so that no id names another DXF object.
    b_.setIdFloor(largestHandle_);
    b_.setDxfHandleLimit(largestHandle_);
    if (counts != nullptr) *counts = counts_;
  }

 private:
  // The tables, line styles and tag sets known so far go to the builder, before the first element.
  void prepare() {
    prepared_ = true;
    for (size_t i = 0; i < layers_.size(); ++i)
      b_.addLevel(Level{static_cast<uint32_t>(i + 1), layers_[i].name, layers_[i].locked, layers_[i].color});
    for (size_t i = 0; i < lineTypes_.size(); ++i)
      b_.addLineStyle(LineStyle{static_cast<int32_t>(i), lineTypes_[i]});
    for (TagSetPlan& plan : tagSets_) {
      TagSet set;
      set.name = plan.name;
      for (const std::string& tag : plan.tags) set.tags.push_back(TagDef{tag, typeOf(plan, tag)});
      b_.addTagSet(set);
      plan.given = plan.tags.size();
    }
    // The store takes about as many bytes as the file: reserving them spares copies while it grows.
    b_.reserve(text_.size(), text_.size() / 128);
  }

  static uint16_t typeOf(const TagSetPlan& plan, const std::string& tag) {
    const int kind = plan.kinds.find(tag)->second;
    return kTagTypes[kind < 0 ? kTagString : kind];
  }

  // After the ATTRIBs of an entity were noted in one pass: the builder learns the new tags and types.
  void syncTags() {
    for (TagSetPlan& plan : tagSets_) {
      for (size_t i = 0; i < plan.tags.size(); ++i) {
        const uint16_t type = typeOf(plan, plan.tags[i]);
        if (i >= plan.given) {
          b_.addTagDef(plan.name, TagDef{plan.tags[i], type});
        } else if (!b_.retypeTag(plan.name, plan.tags[i], type)) {
          throw NeedTwoPasses{};
        }
      }
      plan.given = plan.tags.size();
    }
  }

  struct Section {
    size_t pos;     // where its first group starts
    uint32_t line;  // the line before it
  };

  // --- The first pass

  void scan() {
    GroupReader reader(text_, 0, 0, true);
    Group g{};
    auto next = [&](bool check) {
      if (!reader.next(&g, check)) {
        if (!reader.sawGroup()) fail(0, "not a DXF file: it is empty");
        fail(reader.line(), "the file is truncated: it ends without 0/EOF");
      }
      if (g.code == 5 || g.code == 105) noteHandle(g.text);
      giveBack(reader.pos(), false);
    };
    for (;;) {
      next(true);
      if (g.code == 0 && g.text == "EOF") {
        giveBack(reader.pos(), true);
        return;
      }
      if (g.code != 0 || g.text != "SECTION")
        fail(g.line, "expected 0/SECTION, not " + std::to_string(g.code) + "/" + shown(g.text));
      const uint32_t sectionLine = g.line;
      next(true);
      const std::string_view name = g.code == 2 ? trim(g.text) : std::string_view{};
      if (name.empty()) fail(sectionLine, "the SECTION has no name (group 2)");
      const bool entities = name == "ENTITIES";
      const bool header = name == "HEADER";
      std::string_view version, codePage;  // $ACADVER, $DWGCODEPAGE
      std::string_view variable;           // the header variable whose value comes next
      const bool kept = name == "TABLES" || name == "BLOCKS" || name == "OBJECTS";
      // A table or block after the entities changes what they mean: only two passes read that right.
      if (onePass_ && prepared_ && (name == "TABLES" || name == "BLOCKS")) throw NeedTwoPasses{};
      if (entities) {
        entitySections_.push_back(Section{reader.pos(), reader.line()});
        planBlockTags();  // the blocks' ATTRIBs come before the entities' in the file
      }
      std::vector<Group> groups;
      if (entities && onePass_) {
        if (!prepared_) prepare();
        readEntities(reader, false, &g);
      } else {
        lightReset();
        for (;;) {
          next(!entities);  // the entities' values are checked as they are read
          if (g.code == 0 && (g.text == "ENDSEC" || g.text == "EOF")) break;
          if (header) {
            if (g.code == 9) {
              variable = trim(g.text);
            } else if (variable == "$ACADVER" && g.code == 1) {
              version = trim(g.text);
            } else if (variable == "$DWGCODEPAGE" && g.code == 3) {
              codePage = trim(g.text);
            }
          }
          if (entities) light(g);
          if (kept) groups.push_back(g);
        }
        if (entities) light(Group{0, g.line, "ENDSEC", 0});
      }
      if (g.text != "ENDSEC")
        fail(sectionLine, "the file is truncated: section " + std::string(name) + " has no ENDSEC");
      if (header) codec_.configure(version, codePage);
      if (!kept) continue;
      // Each kept section's groups stay where they are: its records point into them.
      kept_.push_back(std::move(groups));
      std::vector<Record> records = recordsOf(kept_.back());
      if (name == "TABLES") readTables(records);
      if (name == "BLOCKS") readBlocks(records);
      if (name == "OBJECTS") objectsSeen_ = true;
      if (name == "OBJECTS")
        for (const Record& r : records)
          if (r.type == "IMAGEDEF") imageFiles_[upper(trim(r.text(5)))] = plain(codec_, r.text(1));
    }
  }

  void noteHandle(std::string_view text) {
    uint64_t handle = 0;
    if (parseHandle(text, &handle)) largestHandle_ = std::max(largestHandle_, handle);
  }

  // Gives the pages of a mapped file before `pos` back to the system, a step at a time: the groups kept
  // from them stay readable (the pages are read again on use).
  void giveBack(size_t pos, bool force) {
    if (release_ == nullptr || (!force && pos < released_ + kReleaseStep)) return;
    release_(text_.data(), released_, pos);
    released_ = pos;
  }

  static std::vector<Record> recordsOf(const std::vector<Group>& g) {
    std::vector<Record> records;
    size_t i = 0;
    while (i < g.size()) {
      Record r;
      if (g[i].code == 0) {
        r.type = g[i].text;
        r.line = g[i].line;
        ++i;
      } else {
        r.line = g[i].line;  // groups before the first record (a header's variables)
      }
      r.begin = g.data() + i;
      while (i < g.size() && g[i].code != 0) ++i;
      r.end = g.data() + i;
      records.push_back(r);
    }
    return records;
  }

  // The ATTRIBs of the INSERTs in the entities, seen group by group in the first pass: they type the tags.
  void lightReset() { light_ = Light{}; }

  void light(const Group& g) {
    if (g.code != 0) {
      if (light_.record == kInsertRecord && g.code == 2 && !light_.haveName) {
        light_.name = g.text;
        light_.haveName = true;
      } else if (light_.record == kAttribRecord && g.code == 2 && !light_.haveTag) {
        light_.tag = g.text;
        light_.haveTag = true;
      } else if (light_.record == kAttribRecord && g.code == 1 && !light_.haveValue) {
        light_.value = g.text;
        light_.haveValue = true;
      }
      return;
    }
    if (light_.record == kAttribRecord) noteTag(plain(codec_, light_.name), light_.tag, &light_.value);
    if (g.text == "ATTRIB" && light_.inInsert) {
      light_.record = kAttribRecord;
      light_.haveTag = light_.haveValue = false;
      light_.tag = light_.value = {};
    } else if (g.text == "SEQEND" && light_.inInsert) {
      light_.record = kOtherRecord;
      light_.inInsert = false;
    } else {
      light_.inInsert = g.text == "INSERT";
      light_.record = light_.inInsert ? kInsertRecord : kOtherRecord;
      light_.haveName = false;
      light_.name = {};
    }
  }

  void readTables(const std::vector<Record>& records) {
    std::string_view table;
    for (const Record& r : records) {
      if (r.type == "TABLE") table = trim(r.text(2));
      if (r.type == "LAYER" && table == "LAYER") {
        Layer layer;
        layer.name = plain(codec_, r.text(2));
        layer.locked = (static_cast<int>(r.number(70, 0)) & 4) != 0;
        int color = std::abs(static_cast<int>(r.number(62, 7)));  // negative: the layer is off
        layer.color = color <= 255 ? static_cast<uint32_t>(color) : 0;
        if (!layer.name.empty() && layerIds_.count(upper(layer.name)) == 0) {
          if (layers_.size() >= kMaxLevelId) fail(r.line, tooManyLayers());
          layers_.push_back(layer);
          layerIds_[upper(layer.name)] = static_cast<uint32_t>(layers_.size());
        }
      }
      if (r.type == "LTYPE" && table == "LTYPE") {
        std::string name = plain(codec_, r.text(2));
        std::string key = upper(name);
        if (name.empty() || key == "BYLAYER" || key == "BYBLOCK" || lineTypeNumbers_.count(key) != 0)
          continue;
        lineTypeNumbers_[key] = static_cast<int32_t>(lineTypes_.size());
        lineTypes_.push_back(name);
      }
    }
  }

  void readBlocks(const std::vector<Record>& records) {
    size_t i = 0;
    while (i < records.size()) {
      if (records[i].type != "BLOCK") {
        ++i;
        continue;
      }
      Block block;
      block.name = plain(codec_, records[i].text(2));
      block.base = pointOf(records[i], 10);
      size_t first = ++i;
      while (i < records.size() && records[i].type != "ENDBLK") ++i;
      block.entities = assemble(records, first, i);
      // A block's ATTDEFs name the tags its cells may carry.
      for (const Entity& e : block.entities)
        if (e.main.type == "ATTDEF") noteTag(block.name, e.main.text(2), nullptr);
      std::string key = upper(block.name);
      if (blocks_.count(key) == 0) blocks_[key] = std::move(block);
    }
  }

  // Joins the records [first, last) into entities, each with the ATTRIBs or VERTEXes that follow it.
  static std::vector<Entity> assemble(const std::vector<Record>& records, size_t first, size_t last) {
    std::vector<Entity> out;
    for (size_t i = first; i < last; ++i) {
      const Record& r = records[i];
      if (r.type.empty() || r.type == "SEQEND") continue;
      Entity e{r, {}};
      if (const char* sub = subRecordOf(r.type)) {
        while (i + 1 < last && records[i + 1].type == sub) e.subs.push_back(records[++i]);
        if (i + 1 < last && records[i + 1].type == "SEQEND") ++i;
      }
      out.push_back(std::move(e));
    }
    return out;
  }

  // --- Tag sets: one per block name whose ATTDEFs or ATTRIBs name tags.

  static std::string setName(const std::string& blockName) {
    std::string name = blockName;
    std::replace(name.begin(), name.end(), '.', '_');  // a tag set name holds no "."
    return cut(name, kMaxTagSetName);
  }

  TagSetPlan* findPlan(std::string_view set) {
    for (TagSetPlan& each : tagSets_)
      if (each.name == set) return &each;
    return nullptr;
  }

  void noteTag(const std::string& blockName, std::string_view tagText, const std::string_view* value) {
    std::string set = setName(blockName);
    std::string tag = cut(plain(codec_, tagText), kMaxTagName);
    if (set.empty() || tag.empty()) return;
    TagSetPlan* plan = findPlan(set);
    if (plan == nullptr) {
      tagSets_.push_back(TagSetPlan{set, {}, {}});
      plan = &tagSets_.back();
    }
    auto found = plan->kinds.find(tag);
    if (found == plan->kinds.end()) {
      plan->tags.push_back(tag);
      found = plan->kinds.emplace(tag, -1).first;  // no value seen yet
    }
    if (value != nullptr) found->second = std::max(found->second, static_cast<int>(kindOfValue(*value)));
  }

  // The ATTRIB values of the INSERTs in blocks count as well as those of the entities.
  void planBlockTags() {
    for (const auto& [key, block] : blocks_)
      for (const Entity& e : block.entities)
        if (e.main.type == "INSERT")
          for (const Record& attrib : e.subs) {
            std::string_view value = attrib.text(1);
            noteTag(plain(codec_, e.main.text(2)), attrib.text(2), &value);
          }
  }

  // --- The second pass: the entities, one at a time

  // Reads the entities from `reader` to the end of their section, whose 0 group (ENDSEC or EOF) it leaves in
  // *last. A text that ends first is a fault, unless `quiet` (the scan has found a fault to report).
  void readEntities(GroupReader& reader, bool quiet, Group* last) {
    bool ended = false;
    auto fetch = [&](Group* g) {
      if (ended) return false;
      if (!reader.next(g, true)) {
        if (!quiet) fail(reader.line(), "the file is truncated: it ends without 0/EOF");
        ended = true;
        return false;
      }
      if (g->code == 5 || g->code == 105) noteHandle(g->text);
      giveBack(reader.pos(), false);
      if (g->code == 0 && (g->text == "ENDSEC" || g->text == "EOF")) {
        ended = true;
        *last = *g;
      }
      return !ended;
    };
    Group next{};
    bool haveNext = false;
    // Appends the groups of the record that `head` starts to groups_; stops at the next record's 0 group.
    auto readRecord = [&](const Group& head) {
      Span span{head.text, head.line, groups_.size(), 0};
      Group g{};
      while (fetch(&g)) {
        if (g.code == 0) {
          next = g;
          haveNext = true;
          break;
        }
        groups_.push_back(g);
      }
      span.end = groups_.size();
      return span;
    };
    Group g{};
    while (fetch(&g))  // groups before the first record are no entity's
      if (g.code == 0) {
        next = g;
        haveNext = true;
        break;
      }
    while (haveNext) {
      haveNext = false;
      groups_.clear();
      spans_.clear();
      const Group head = next;
      spans_.push_back(readRecord(head));
      if (head.text.empty() || head.text == "SEQEND") continue;
      if (const char* sub = subRecordOf(head.text)) {
        while (haveNext && next.text == sub) {
          haveNext = false;
          const Group subHead = next;
          spans_.push_back(readRecord(subHead));
        }
        if (haveNext && next.text == "SEQEND") {
          haveNext = false;
          const Group end = next;
          readRecord(end);
        }
      }
      // The groups are all read: now the records can point into them.
      entity_.main = recordOf(spans_[0]);
      entity_.subs.clear();
      for (size_t i = 1; i < spans_.size(); ++i) entity_.subs.push_back(recordOf(spans_[i]));
      readEntity(entity_);
    }
  }

  struct Span {
    std::string_view type;
    uint32_t line;
    size_t begin, end;  // in groups_
  };

  Record recordOf(const Span& span) const {
    return Record{span.type, span.line, groups_.data() + span.begin, groups_.data() + span.end};
  }

  void readEntity(const Entity& entity) {
    // An entity of a layout (paper space) is drawn on a sheet, not in the model: the design leaves it out.
    if (const Group* space = entity.main.find(67); space != nullptr && space->number == 1) {
      ++counts_.paperSpace;
      return;
    }
    ++counts_.entities;
    if (onePass_ && entity.main.type == "INSERT" && !entity.subs.empty()) {
      for (const Record& attrib : entity.subs) {
        std::string_view value = attrib.text(1);
        noteTag(plain(codec_, entity.main.text(2)), attrib.text(2), &value);
      }
      syncTags();
    }
    b_.beginEntity();
    bad_ = false;
    bool tooBig = false;
    const uint32_t unmapped = counts_.unmapped;
    try {
      element(entity, Xform{}, 0, true);
    } catch (const BuildError& e) {
      if (!e.tooBig) throw;
      tooBig = true;
    }
    // Coordinates near the limit of a double can overflow when placed, and an element can grow past the
    // largest size: such an entity is not mapped.
    if (bad_ || tooBig) {
      b_.rollbackEntity();
      counts_.unmapped = unmapped;
      b_.beginEntity();
      other(entity.main, true);
    }
    b_.commitEntity();
    if (counts_.unmapped != unmapped) ++counts_.unmappedKinds[std::string(entity.main.type)];
  }

  // --- Elements

  // The level of layer name `raw` (group 8 as written).
  uint32_t levelOf(std::string_view raw) {
    auto cached = layerByText_.find(raw);
    if (cached != layerByText_.end()) return cached->second;
    std::string name = plain(codec_, raw);
    if (name.empty()) name = "0";
    std::string key = upper(name);
    uint32_t id = 1;
    auto found = layerIds_.find(key);
    if (found != layerIds_.end()) {
      id = found->second;
    } else {
      if (layers_.size() >= kMaxLevelId) fail(0, tooManyLayers());
      layers_.push_back(Layer{name, false, 7});
      id = static_cast<uint32_t>(layers_.size());
      layerIds_[key] = id;
      b_.addLevel(Level{id, name, false, 7});
    }
    layerByText_.emplace(raw, id);
    return id;
  }

  // The line style of linetype name `raw` (group 6 as written).
  int32_t styleOf(std::string_view raw) {
    auto cached = styleByText_.find(raw);
    if (cached != styleByText_.end()) return cached->second;
    const std::string lineType = upper(trim(raw));
    int32_t style = HST_STYLE_BYLEVEL;
    auto found = lineTypeNumbers_.find(lineType);
    if (lineType == "BYBLOCK")
      style = HST_STYLE_BYCELL;
    else if (found != lineTypeNumbers_.end())
      style = found->second;
    styleByText_.emplace(raw, style);
    return style;
  }

  // The level, colour, line style, weight and id of the element of `r`.
  Head common(const Record& r, bool topLevel) {
    // One look through the groups for the five that every element reads (the first of each counts).
    const Group* found[5] = {};  // 8, 62, 6, 370, 5
    for (const Group* g = r.begin; g != r.end; ++g) {
      const int slot = g->code == 8     ? 0
                       : g->code == 62  ? 1
                       : g->code == 6   ? 2
                       : g->code == 370 ? 3
                       : g->code == 5   ? 4
                                        : -1;
      if (slot >= 0 && found[slot] == nullptr) found[slot] = g;
    }
    Head head;
    HstElementHeader& h = head.header;
    h.level = levelOf(found[0] != nullptr ? found[0]->text : std::string_view("0"));
    const int color = found[1] != nullptr ? static_cast<int>(found[1]->number) : 256;
    h.color = color == 0                   ? HST_COLOR_BYCELL
              : color >= 1 && color <= 255 ? static_cast<uint32_t>(color)
                                           : HST_COLOR_BYLEVEL;
    h.style = styleOf(found[2] != nullptr ? found[2]->text : std::string_view("BYLAYER"));
    const int weight = found[3] != nullptr ? static_cast<int>(found[3]->number) : -1;
    if (weight == -2) {
      h.weight = HST_WEIGHT_BYCELL;
    } else if (weight == -3) {
      h.weight = 0;  // the default weight
    } else if (weight < 0) {
      h.weight = HST_WEIGHT_BYLEVEL;
    } else {
      uint32_t index = 0;  // the largest standard weight not above the value
      for (uint32_t i = 0; i < std::size(kLineweights); ++i)
        if (kLineweights[i] <= weight) index = i;
      h.weight = index;
    }
    // Made-up elements get fresh ids from the builder, above every handle of the file (the floor).
    uint64_t id = 0;
    if (topLevel && found[4] != nullptr && parseHandle(found[4]->text, &id) && !b_.idUsed(id)) head.id = id;
    return head;
  }

  // Writes one element of `type` whose body `write` appends; returns its position.
  template <typename Write>
  uint32_t put(Head head, uint16_t type, uint16_t properties, Write&& write) {
    head.header.type = type;
    head.header.properties |= properties;
    std::vector<uint8_t>& out = b_.startElement(head.header, head.id);
    write(out);
    return b_.finishElement();
  }

  // Values that the placement may have pushed past the range of a double mark the entity as unmapped.
  double fin(double v) {
    if (!std::isfinite(v)) bad_ = true;
    return v;
  }
  Point at(const Xform& x, const Point& p) {
    Point q = x.apply(p);
    fin(q.x);
    fin(q.y);
    fin(q.z);
    return q;
  }

  // No more components fit in the complex element being written.
  bool full() const { return b_.room() == 0; }

  void other(const Record& r, bool topLevel) {
    if (topLevel) ++counts_.unmapped;
    put(common(r, topLevel), kDxfOtherType, 0, [](std::vector<uint8_t>&) {});
  }

  uint32_t text(const Head& head, const Point& origin, double height, double widthFactor, double rotation,
                std::string_view string) {
    kinds::TextBody t{};
    t.origin = origin;
    t.height = fin(height);
    t.width = widthFactor > 0 && widthFactor != 1 ? fin(height * widthFactor) : t.height;
    t.rotationDeg = rotation;
    return put(head, kinds::kText, 0, [&](std::vector<uint8_t>& out) { kinds::encodeText(out, t, string); });
  }

  void line(const Head& head, const Point& p, const Point& q) {
    put(head, kinds::kLine, 0, [&](std::vector<uint8_t>& out) { kinds::encodeLine(out, p, q); });
  }

  uint32_t arc(const Head& head, uint16_t properties, const Point& center, double primary, double secondary,
               double rotation, double start, double sweep) {
    kinds::ArcBody a{center, fin(primary), fin(secondary), rotation, start, sweep};
    return put(head, kinds::kArc, properties, [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, a); });
  }

  // The element of one vertex path (LWPOLYLINE, POLYLINE, a hatch's polyline loop): straight or with arc
  // segments.
  void path(const Record& r, const std::vector<Point>& points, const std::vector<double>& bulges, bool closed,
            const Xform& x, bool topLevel, uint16_t properties) {
    size_t n = points.size();
    if (closed && n >= 2 && std::fabs(points[0].x - points[n - 1].x) < 1e-12 &&
        std::fabs(points[0].y - points[n - 1].y) < 1e-12 && std::fabs(points[0].z - points[n - 1].z) < 1e-12)
      --n;  // the closing vertex repeats the first
    if (n < 2) return other(r, topLevel);
    const size_t segments = closed ? n : n - 1;
    bool curved = false;
    for (size_t i = 0; i < segments; ++i) curved = curved || std::fabs(bulges[i]) >= 1e-9;
    if (!curved) {
      if (closed && n < 3) closed = false;
      placed_.clear();
      for (size_t i = 0; i < n; ++i) placed_.push_back(at(x, points[i]));
      put(common(r, topLevel), closed ? kinds::kShape : kinds::kLineString, properties,
          [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
      return;
    }
    const uint32_t pos = put(common(r, topLevel), closed ? kinds::kComplexShape : kinds::kComplexString,
                             properties, [](std::vector<uint8_t>& out) {
                               kinds::encodeFixed(out, kinds::ComplexBody{0, 0});
                             });
    b_.openComponents(pos);
    for (size_t i = 0; i < segments && !full(); ++i) {
      const Point& p = points[i];
      const Point& q = points[(i + 1) % n];
      const double bulge = bulges[i];
      const double chord = std::hypot(q.x - p.x, q.y - p.y);
      if (std::fabs(bulge) < 1e-9 || chord == 0) {  // a bulge too small to make a finite arc is straight
        line(common(r, false), at(x, p), at(x, q));
        continue;
      }
      // The included angle is 4 atan(bulge); the centre lies off the chord's middle.
      const double sweep = 4 * std::atan(bulge);
      const double offset = (1 - bulge * bulge) / (4 * bulge);
      Point center{(p.x + q.x) / 2 - (q.y - p.y) * offset, (p.y + q.y) / 2 + (q.x - p.x) * offset, p.z};
      const double radius = chord / (2 * std::fabs(std::sin(sweep / 2)));
      const double start = std::atan2(p.y - center.y, p.x - center.x) * 180 / kPi;
      double sweepDeg = sweep * 180 / kPi;
      if (x.det() < 0) sweepDeg = -sweepDeg;
      const double placedRadius = radius * x.scale();
      if (!(placedRadius > 0)) {  // a cell scaled to nothing
        other(r, false);
        continue;
      }
      arc(common(r, false), 0, at(x, center), placedRadius, placedRadius, 0, x.angle(fin(start)), sweepDeg);
    }
    b_.closeComponents();
  }

  void element(const Entity& e, const Xform& x, int depth, bool topLevel) {
    const Record& r = e.main;
    const std::string_view type = r.type;
    if (type == "LINE" || type == "POINT") {
      Point p = at(x, pointOf(r, 10));
      Point q = type == "LINE" ? at(x, pointOf(r, 11)) : p;
      return line(common(r, topLevel), p, q);
    }
    if (type == "LWPOLYLINE") {
      std::vector<Point>& points = points_;
      std::vector<double>& bulges = bulges_;
      points.clear();
      bulges.clear();
      const double elevation = r.number(38, 0);
      for (const Group* g = r.begin; g != r.end; ++g) {
        if (g->code == 10) {
          points.push_back(Point{g->number, 0, elevation});
          bulges.push_back(0);
        } else if (g->code == 20 && !points.empty()) {
          points.back().y = g->number;
        } else if (g->code == 42 && !bulges.empty()) {
          bulges.back() = g->number;
        }
      }
      return path(r, points, bulges, (static_cast<int>(r.number(70, 0)) & 1) != 0, x, topLevel, 0);
    }
    if (type == "POLYLINE") {
      const int flags = static_cast<int>(r.number(70, 0));
      if ((flags & (16 | 64)) != 0) return polyMesh(e, flags, x, topLevel);
      std::vector<Point>& points = points_;
      std::vector<double>& bulges = bulges_;
      points.clear();
      bulges.clear();
      for (const Record& v : e.subs) {
        if ((static_cast<int>(v.number(70, 0)) & 16) != 0) continue;  // a spline frame point
        points.push_back(pointOf(v, 10));
        bulges.push_back(v.number(42, 0));
      }
      return path(r, points, bulges, (flags & 1) != 0, x, topLevel, 0);
    }
    if (type == "CIRCLE" || type == "ARC") {
      const double radius = fin(r.number(40, 0) * x.scale());
      if (!(radius > 0)) return other(r, topLevel);
      const Point center = at(x, pointOf(r, 10));
      if (type == "CIRCLE") {
        const kinds::EllipseBody body{center, radius, radius, 0};
        put(common(r, topLevel), kinds::kEllipse, 0,
            [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, body); });
        return;
      }
      double start = r.number(50, 0), end = r.number(51, 360);
      double sweep = std::fmod(end - start, 360.0);
      if (sweep <= 0) sweep += 360;
      arc(common(r, topLevel), 0, center, radius, radius, 0, x.angle(start), x.det() < 0 ? -sweep : sweep);
      return;
    }
    if (type == "ELLIPSE") {
      const Point axis = pointOf(r, 11);
      const double major = fin(std::hypot(axis.x, axis.y) * x.scale());
      const double minor = fin(major * r.number(40, 1));
      if (!(major > 0) || !(minor > 0)) return other(r, topLevel);
      const double rotation = x.angle(std::atan2(axis.y, axis.x) * 180 / kPi);
      const double start = r.number(41, 0), end = r.number(42, 2 * kPi);
      double sweep = std::fmod(end - start, 2 * kPi);
      if (sweep <= 1e-9) sweep += 2 * kPi;
      const bool whole = std::fabs(sweep - 2 * kPi) < 1e-9;
      const Point center = at(x, pointOf(r, 10));
      if (whole) {
        const kinds::EllipseBody body{center, major, minor, rotation};
        put(common(r, topLevel), kinds::kEllipse, 0,
            [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, body); });
        return;
      }
      arc(common(r, topLevel), 0, center, major, minor, rotation, start * 180 / kPi,
          (x.det() < 0 ? -sweep : sweep) * 180 / kPi);
      return;
    }
    if (type == "TEXT") {
      double height = fin(r.number(40, 1) * x.scale());
      if (!(height > 0)) height = 1;
      const Point origin = at(x, pointOf(r, 10));
      decodeText(codec_, r.text(1), &scratch_);
      text(common(r, topLevel), origin, height, r.number(41, 1), x.angle(r.number(50, 0)), scratch_);
      return;
    }
    if (type == "MTEXT") return mtext(r, x, topLevel);
    if (type == "INSERT") return insert(e, x, depth, topLevel);
    if (type == "SPLINE") return spline(r, x, topLevel);
    if (type == "LEADER") return leader(r, x, topLevel);
    if (type == "MULTILEADER" || type == "MLEADER") return multileader(r, x, topLevel);
    if (type == "SOLID" || type == "TRACE") {
      // The corners run 10, 11, 13, 12; a triangle repeats its third.
      Point c[4] = {pointOf(r, 10), pointOf(r, 11), pointOf(r, 13), pointOf(r, 12)};
      placed_.clear();
      for (int i = 0; i < 4; ++i)
        if (i < 3 || c[3].x != c[2].x || c[3].y != c[2].y || c[3].z != c[2].z) placed_.push_back(at(x, c[i]));
      put(common(r, topLevel), kinds::kShape, HST_PROP_FILLED,
          [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
      return;
    }
    if (type == "DIMENSION") {
      // The points measured between (13, 14), then where the dimension line stands (10).
      static const uint32_t kKinds[] = {1, 1, 2, 3, 3, 2, 1};
      placed_.clear();
      for (int code : {13, 14, 15, 10})
        if (r.find(code) != nullptr) placed_.push_back(at(x, pointOf(r, code)));
      if (placed_.size() < 2) return other(r, topLevel);
      const int kind = static_cast<int>(r.number(70, 0)) & 7;
      put(common(r, topLevel), kinds::kDimension, 0, [&](std::vector<uint8_t>& out) {
        kinds::encodeDimension(out, kind < 7 ? kKinds[kind] : 1, 0.0, placed_.data(), placed_.size());
      });
      return;
    }
    if (type == "MLINE") {
      placed_.clear();
      for (const Group* g = r.begin; g != r.end; ++g)
        if (g->code == 11) {
          Point p{g->number, 0, 0};
          if (g + 1 != r.end && g[1].code == 21) p.y = g[1].number;
          if (g + 2 < r.end && g[2].code == 31) p.z = g[2].number;
          placed_.push_back(at(x, p));
        }
      if (placed_.size() < 2) return other(r, topLevel);
      const double offset = 0.0;
      put(common(r, topLevel), kinds::kMultiLine, 0, [&](std::vector<uint8_t>& out) {
        kinds::encodeMultiLine(out, &offset, 1, placed_.data(), placed_.size());
      });
      return;
    }
    if (type == "3DSOLID" || type == "BODY" || type == "REGION" || isSurface(type)) {
      const bool solid = type == "3DSOLID" || type == "BODY";
      put(common(r, topLevel), solid ? kinds::kSolid : kinds::kSurface, 0, [](std::vector<uint8_t>& out) {
        kinds::encodeFixed(out, kinds::SolidBody{kinds::kNoDisplayComponent, 0});
      });
      return;
    }
    if (type == "MESH") return mesh(r, x, topLevel);
    if (type == "HATCH") return hatch(r, x, topLevel);
    if (type == "IMAGE") {
      const Point u = pointOf(r, 11), v = pointOf(r, 12);
      const double width = fin(std::hypot(u.x, u.y) * r.number(13, 0) * x.scale());
      const double height = fin(std::hypot(v.x, v.y) * r.number(23, 0) * x.scale());
      if (!(width > 0) || !(height > 0)) return other(r, topLevel);
      if (onePass_ && !objectsSeen_ && r.find(340) != nullptr) imageGuessed_ = true;
      auto file = imageFiles_.find(upper(trim(r.text(340))));
      const std::string_view name = file != imageFiles_.end() ? std::string_view(file->second) : "";
      kinds::RasterAttachmentBody body{};
      body.origin = at(x, pointOf(r, 10));
      body.width = width;
      body.height = height;
      put(common(r, topLevel), kinds::kRasterAttachment, 0,
          [&](std::vector<uint8_t>& out) { kinds::encodeRasterAttachment(out, body, name); });
      return;
    }
    return other(r, topLevel);
  }

  // The points of groups `code`, code + 10, code + 20 of [begin, end), in order; a missing y or z is 0.
  static void pointsOf(const Group* begin, const Group* end, int code, std::vector<Point>* out) {
    out->clear();
    for (const Group* g = begin; g != end; ++g)
      if (g->code == code) {
        Point p{g->number, 0, 0};
        if (g + 1 != end && g[1].code == code + 10) p.y = g[1].number;
        if (g + 2 < end && g[1].code == code + 10 && g[2].code == code + 20) p.z = g[2].number;
        out->push_back(p);
      }
  }

  // The order and poles of a B-spline of `degree` given by its control points, or else by the points it
  // passes through (`fit`: a drawn spline often holds only these). False when they make no B-spline.
  static bool bsplineOf(int degree, const std::vector<Point>& control, std::vector<Point>& fit, bool closed,
                        int* order, std::vector<Point>* poles) {
    constexpr size_t kMaxPoles = HST_MAX_ELEMENT_BYTES / sizeof(Point);  // more never fit an element
    if (!control.empty()) {
      *order = degree + 1;
      *poles = control;
      return *order >= 2 && *order <= 15 && control.size() >= static_cast<size_t>(*order);
    }
    // A closed curve through the fit points comes back to the first.
    if (closed && fit.size() >= 2 &&
        (fit.front().x != fit.back().x || fit.front().y != fit.back().y || fit.front().z != fit.back().z))
      fit.push_back(fit.front());
    if (fit.size() < 2 || fit.size() > kMaxPoles || degree < 1 || degree > 14) return false;
    degree = std::min(degree, static_cast<int>(fit.size()) - 1);
    *order = degree + 1;
    *poles = interpolatingPoles(fit, degree);
    return true;
  }

  // SPLINE: a B-spline element of the control points (10), or of the fit points (11) when there are none.
  void spline(const Record& r, const Xform& x, bool topLevel) {
    const bool closed = (static_cast<int>(r.number(70, 0)) & 1) != 0;
    pointsOf(r.begin, r.end, 10, &points_);
    pointsOf(r.begin, r.end, 11, &fit_);
    int order = 0;
    if (!bsplineOf(static_cast<int>(r.number(71, 3)), points_, fit_, closed, &order, &poles_))
      return other(r, topLevel);
    placed_.clear();
    for (const Point& pole : poles_) placed_.push_back(at(x, pole));
    // Poles made from fit points describe an open curve that ends where it started.
    const bool periodic = closed && !points_.empty();
    put(common(r, topLevel), kinds::kBsplineCurve, 0, [&](std::vector<uint8_t>& out) {
      kinds::encodeBsplineCurve(out, static_cast<uint32_t>(order), periodic, placed_.data(), placed_.size());
    });
  }

  // LEADER: a line string through its vertices. Its text is an MTEXT entity of its own.
  void leader(const Record& r, const Xform& x, bool topLevel) {
    pointsOf(r.begin, r.end, 10, &points_);
    if (points_.size() < 2) return other(r, topLevel);
    placed_.clear();
    for (const Point& p : points_) placed_.push_back(at(x, p));
    put(common(r, topLevel), kinds::kLineString, 0,
        [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
  }

  // MULTILEADER: a line string per leader line (its vertices, the point where it lands and the dogleg), then
  // a text per line of its text. Everything is read from the context data ("300 CONTEXT_DATA{" to "301 }"),
  // whose leaders are "302 LEADER{" ... "303 }" and leader lines "304 LEADER_LINE{" ... "305 }". The first
  // element takes the handle, the others fresh ids.
  void multileader(const Record& r, const Xform& x, bool topLevel) {
    std::vector<std::vector<Point>> lines;
    size_t leaderFirstLine = 0;
    bool inContext = false, inLeader = false, inLine = false;
    Point landing{}, dogleg{};
    bool hasLanding = false;
    double doglegLength = 0;
    std::string_view textString;
    Point textAt{};
    double height = 0, rotation = 0;
    auto setCoordinate = [](Point& p, int code, int base, double v) {
      (code == base ? p.x : code == base + 10 ? p.y : p.z) = v;
    };
    for (const Group* g = r.begin; g != r.end; ++g) {
      const int c = g->code;
      if (c == 300 && trim(g->text) == "CONTEXT_DATA{") {
        inContext = true;
      } else if (!inContext) {
        continue;
      } else if (c == 302 && trim(g->text) == "LEADER{") {
        inLeader = true;
        leaderFirstLine = lines.size();
        hasLanding = false;
        doglegLength = 0;
        dogleg = Point{};
      } else if (c == 304 && inLeader && trim(g->text) == "LEADER_LINE{") {
        inLine = true;
        lines.emplace_back();
      } else if (c == 305 && inLine) {
        inLine = false;
      } else if (c == 303 && inLeader) {
        // The leader's lines run on to where it lands, and along its dogleg.
        const double length = std::hypot(dogleg.x, dogleg.y, dogleg.z);
        for (size_t i = leaderFirstLine; i < lines.size() && hasLanding; ++i) {
          lines[i].push_back(landing);
          if (doglegLength > 0 && length > 0)
            lines[i].push_back(Point{landing.x + dogleg.x / length * doglegLength,
                                     landing.y + dogleg.y / length * doglegLength,
                                     landing.z + dogleg.z / length * doglegLength});
        }
        inLeader = false;
      } else if (c == 301 && !inLeader) {
        break;  // the end of the context data
      } else if (inLine) {
        if (c == 10) lines.back().emplace_back();
        if ((c == 10 || c == 20 || c == 30) && !lines.back().empty())
          setCoordinate(lines.back().back(), c, 10, g->number);
      } else if (inLeader) {
        if (c == 10 || c == 20 || c == 30) {
          setCoordinate(landing, c, 10, g->number);
          hasLanding = true;
        } else if (c == 11 || c == 21 || c == 31) {
          setCoordinate(dogleg, c, 11, g->number);
        } else if (c == 40) {
          doglegLength = g->number;
        }
      } else if (c == 304) {
        textString = g->text;
      } else if (c == 12 || c == 22 || c == 32) {
        setCoordinate(textAt, c, 12, g->number);
      } else if (c == 41) {
        height = g->number;
      } else if (c == 42) {
        rotation = g->number * 180 / kPi;
      }
    }
    size_t written = 0;  // the first element written takes the handle
    for (const std::vector<Point>& line : lines) {
      if (line.size() < 2) continue;
      placed_.clear();
      for (const Point& p : line) placed_.push_back(at(x, p));
      put(common(r, topLevel && written++ == 0), kinds::kLineString, 0,
          [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
    }
    if (!trim(textString).empty()) {
      height = fin(height * x.scale());
      if (!(height > 0)) height = 1;
      const double spacing = fin(height * 5 / 3);
      rotation = x.angle(rotation);
      const double rad = rotation * kPi / 180;
      const Point origin = at(x, textAt);
      const std::vector<std::string> texts = mtextLines(codec_, textString);
      for (size_t i = 0; i < texts.size(); ++i) {
        // Each line stands one spacing below the one before, as in an MTEXT.
        const double down = spacing * static_cast<double>(i);
        const Point lineAt{fin(origin.x + down * std::sin(rad)), fin(origin.y - down * std::cos(rad)),
                           origin.z};
        text(common(r, topLevel && written++ == 0), lineAt, height, 1, rotation, texts[i]);
      }
    }
    if (written == 0) return other(r, topLevel);
  }

  // HATCH: a filled shape per boundary loop (a polyline loop, or a loop of line, arc, elliptic arc and spline
  // edges), the later ones with fresh ids; a loop that is neither external (flag 1) nor outermost (16) in a
  // hatch of several loops is a hole.
  void hatch(const Record& r, const Xform& x, bool topLevel) {
    const Group* g = r.begin;
    while (g != r.end && g->code != 91) ++g;
    if (g == r.end) return other(r, topLevel);
    const int loops = static_cast<int>(g->number);
    ++g;
    // Every loop is checked before any is written: one that makes no shape leaves the hatch unmapped.
    struct Loop {
      const Group* begin;
      const Group* end;
      int flags;
    };
    std::vector<Loop> found;
    for (int loop = 0; loop < loops; ++loop) {
      while (g != r.end && g->code != 92) ++g;
      if (g == r.end) break;
      const int flags = static_cast<int>(g->number);
      ++g;
      const Group* begin = g;
      // A loop ends at its count of source objects (97) or the next loop; a spline edge holds a 97 of its
      // own.
      if ((flags & 2) == 0) g = pastEdges(g, r.end);
      while (g != r.end && g->code != 97 && g->code != 92) ++g;
      found.push_back(Loop{begin, g, flags});
      if (!loopUsable(found.back().begin, found.back().end, flags, x)) return other(r, topLevel);
    }
    if (found.empty()) return other(r, topLevel);
    for (size_t i = 0; i < found.size() && !full(); ++i) {
      uint16_t properties = HST_PROP_FILLED;
      if (loops > 1 && (found[i].flags & (1 | 16)) == 0) properties |= HST_PROP_HOLE;
      // The first loop's element stands for the entity: it takes the handle.
      const bool first = i == 0 && topLevel;
      if ((found[i].flags & 2) != 0) {
        polylineLoop(found[i].begin, found[i].end, points_, bulges_);
        path(r, points_, bulges_, true, x, first, properties);
      } else {
        edgeLoop(r, found[i].begin, found[i].end, x, first, properties);
      }
    }
  }

  static void polylineLoop(const Group* g, const Group* end, std::vector<Point>& points,
                           std::vector<double>& bulges) {
    points.clear();
    bulges.clear();
    for (; g != end; ++g) {
      if (g->code == 10) {
        points.push_back(Point{g->number, 0, 0});
        bulges.push_back(0);
      } else if (g->code == 20 && !points.empty()) {
        points.back().y = g->number;
      } else if (g->code == 42 && !bulges.empty()) {
        bulges.back() = g->number;
      }
    }
  }

  // The first group after the edges of an edge loop that starts at `g` (its 93 count, then each edge from its
  // 72). A spline edge (72 = 4) runs through its degree, flags, counts, knots (40), control points (10, 20)
  // and weights (42), and then, in drawings since R2010, its fit data: "97 <count>" followed by that many
  // fit points (11, 21) and the end tangents (12, 22, 13, 23). That 97 is told from the loop's own by what
  // follows it.
  static const Group* pastEdges(const Group* g, const Group* end) {
    if (g == end || g->code != 93) return g;
    const int count = static_cast<int>(g->number);
    ++g;
    for (int edge = 0; edge < count && g != end && g->code == 72; ++edge) {
      const int kind = static_cast<int>(g->number);
      ++g;
      if (kind != 4) {
        while (g != end && g->code != 72 && g->code != 97 && g->code != 92) ++g;
        continue;
      }
      static const int kSplineCodes[] = {94, 73, 74, 95, 96, 40, 10, 20, 42};
      while (g != end &&
             std::find(std::begin(kSplineCodes), std::end(kSplineCodes), g->code) != std::end(kSplineCodes))
        ++g;
      if (g == end || g->code != 97) continue;
      const Group* next = g + 1;
      const bool fitData = g->number > 0 ? next != end && next->code == 11
                                         : next == end || next->code == 97 || next->code == 72;
      if (!fitData) continue;
      for (g = next; g != end && (g->code == 11 || g->code == 21 || g->code == 12 || g->code == 22 ||
                                  g->code == 13 || g->code == 23);
           ++g) {
      }
    }
    return g;
  }

  // One edge of a loop (72: 1 line, 2 circular arc, 3 elliptic arc, 4 spline): its groups by code (the
  // last of a code counts), and where they lie, for the lists of a spline.
  struct Edge {
    std::map<int, double> values;
    const Group* begin;
    const Group* end;
  };

  static std::vector<Edge> edgesOf(const Group* g, const Group* end) {
    std::vector<Edge> edges;
    for (; g != end; ++g) {
      if (g->code == 72) {
        if (!edges.empty()) edges.back().end = g;
        edges.push_back(Edge{{}, g, end});
      }
      if (!edges.empty()) edges.back().values[g->code] = g->number;
    }
    return edges;
  }

  static double edgeValue(const Edge& edge, int code, double fallback) {
    auto found = edge.values.find(code);
    return found != edge.values.end() ? found->second : fallback;
  }

  // The order and poles of a spline edge; false when it makes no B-spline.
  bool splineEdge(const Edge& edge, int* order) {
    pointsOf(edge.begin, edge.end, 10, &points_);
    pointsOf(edge.begin, edge.end, 11, &fit_);
    return bsplineOf(static_cast<int>(edgeValue(edge, 94, 3)), points_, fit_, false, order, &poles_);
  }

  // True when the loop makes a shape: a polyline of two vertices or more, or edges of known kinds with
  // radii above 0 and (when all straight) three corners or more.
  bool loopUsable(const Group* begin, const Group* end, int flags, const Xform& x) {
    if ((flags & 2) != 0) {
      std::vector<Point> points;
      std::vector<double> bulges;
      polylineLoop(begin, end, points, bulges);
      size_t n = points.size();
      if (n >= 2 && std::fabs(points[0].x - points[n - 1].x) < 1e-12 &&
          std::fabs(points[0].y - points[n - 1].y) < 1e-12 &&
          std::fabs(points[0].z - points[n - 1].z) < 1e-12)
        --n;
      return n >= 2;
    }
    size_t straight = 0, curved = 0;
    for (const Edge& edge : edgesOf(begin, end)) {
      const int kind = static_cast<int>(edgeValue(edge, 72, 0));
      int order = 0;
      if (kind == 1) {
        ++straight;
      } else if (kind == 4) {
        if (!splineEdge(edge, &order)) return false;
        ++curved;
      } else if (kind == 2 || kind == 3) {
        ++curved;
        double primary = edgeValue(edge, 40, 0), secondary = primary;
        if (kind == 3) {
          primary = std::hypot(edgeValue(edge, 11, 0), edgeValue(edge, 21, 0));
          secondary = primary * edgeValue(edge, 40, 1);
        }
        if (!(primary * x.scale() > 0) || !(secondary * x.scale() > 0)) return false;
      } else {
        return false;
      }
    }
    return curved > 0 ? true : straight >= 3;
  }

  // A closed loop of edges as a shape, or a complex shape when it has arcs. REQUIRES: loopUsable.
  void edgeLoop(const Record& r, const Group* begin, const Group* end, const Xform& x, bool topLevel,
                uint16_t properties) {
    const std::vector<Edge> edges = edgesOf(begin, end);
    bool straight = true;
    for (const Edge& edge : edges) straight = straight && edgeValue(edge, 72, 0) == 1;
    if (straight) {
      placed_.clear();
      for (const Edge& edge : edges)
        placed_.push_back(at(x, Point{edgeValue(edge, 10, 0), edgeValue(edge, 20, 0), 0}));
      put(common(r, topLevel), kinds::kShape, properties,
          [&](std::vector<uint8_t>& out) { kinds::encodePoints(out, placed_.data(), placed_.size()); });
      return;
    }
    const uint32_t pos =
        put(common(r, topLevel), kinds::kComplexShape, properties, [](std::vector<uint8_t>& out) {
          kinds::encodeFixed(out, kinds::ComplexBody{0, 0});
        });
    b_.openComponents(pos);
    for (const Edge& edge : edges) {
      if (full()) break;
      const int kind = static_cast<int>(edgeValue(edge, 72, 0));
      const Point p{edgeValue(edge, 10, 0), edgeValue(edge, 20, 0), 0};
      if (kind == 1) {
        const Point q{edgeValue(edge, 11, 0), edgeValue(edge, 21, 0), 0};
        line(common(r, false), at(x, p), at(x, q));
        continue;
      }
      int order = 0;
      if (kind == 4 && splineEdge(edge, &order)) {
        placed_.clear();
        for (const Point& pole : poles_) placed_.push_back(at(x, pole));
        const bool periodic = edgeValue(edge, 74, 0) != 0 && !points_.empty();
        put(common(r, false), kinds::kBsplineCurve, 0, [&](std::vector<uint8_t>& out) {
          kinds::encodeBsplineCurve(out, static_cast<uint32_t>(order), periodic, placed_.data(),
                                    placed_.size());
        });
        continue;
      }
      // A clockwise edge (73 = 0) gives its angles mirrored.
      const bool ccw = edgeValue(edge, 73, 1) != 0;
      double start = edgeValue(edge, 50, 0), stop = edgeValue(edge, 51, 360);
      if (!ccw) {
        start = -start;
        stop = -stop;
      }
      double sweep = std::fabs(std::fmod(stop - start, 360.0));
      if (sweep == 0) sweep = 360;
      if (!ccw) sweep = -sweep;
      if (x.det() < 0) sweep = -sweep;
      double primary = edgeValue(edge, 40, 0), secondary = primary, rotation = 0;
      if (kind == 3) {
        const double ax = edgeValue(edge, 11, 0), ay = edgeValue(edge, 21, 0);
        primary = std::hypot(ax, ay);
        secondary = primary * edgeValue(edge, 40, 1);
        rotation = std::atan2(ay, ax) * 180 / kPi;
      }
      arc(common(r, false), 0, at(x, p), primary * x.scale(), secondary * x.scale(), x.angle(rotation),
          x.angle(start), sweep);
    }
    b_.closeComponents();
  }

  static bool isSurface(std::string_view type) {
    static const char* const kSurfaces[] = {"SURFACE",       "PLANESURFACE",    "EXTRUDEDSURFACE",
                                            "LOFTEDSURFACE", "REVOLVEDSURFACE", "SWEPTSURFACE",
                                            "NURBSURFACE"};
    for (const char* each : kSurfaces)
      if (type == each) return true;
    return false;
  }

  // A mesh element from vertices and faces (indices from 0), or an unmapped element when they make none.
  void meshElement(const Record& r, const std::vector<Point>& vertices,
                   const std::vector<std::vector<int>>& faces, const Xform& x, bool topLevel) {
    std::vector<int32_t> indices;
    bool any = false;
    for (const std::vector<int>& face : faces) {
      bool valid = face.size() >= 3;
      for (int i : face) valid = valid && i >= 0 && static_cast<size_t>(i) < vertices.size();
      if (!valid) continue;
      any = true;
      indices.insert(indices.end(), face.begin(), face.end());
      indices.push_back(-1);
    }
    if (vertices.size() < 3 || !any) return other(r, topLevel);
    placed_.clear();
    for (const Point& p : vertices) placed_.push_back(at(x, p));
    put(common(r, topLevel), kinds::kMesh, 0, [&](std::vector<uint8_t>& out) {
      kinds::encodeMesh(out, placed_.data(), placed_.size(), indices.data(), indices.size());
    });
  }

  // MESH: 92 vertex count and 10/20/30 vertices, then 93 and the faces as 90 groups: a count, its indices.
  void mesh(const Record& r, const Xform& x, bool topLevel) {
    std::vector<Point> vertices;
    std::vector<std::vector<int>> faces;
    const Group* g = r.begin;
    while (g != r.end && g->code != 92) ++g;
    for (; g != r.end && g->code != 93; ++g)
      if (g->code == 10) {
        vertices.push_back(Point{g->number, 0, 0});
      } else if (g->code == 20 && !vertices.empty()) {
        vertices.back().y = g->number;
      } else if (g->code == 30 && !vertices.empty()) {
        vertices.back().z = g->number;
      }
    if (g != r.end) ++g;
    while (g != r.end && g->code == 90) {
      const int count = static_cast<int>(g->number);
      std::vector<int> face;
      for (++g; g != r.end && g->code == 90 && static_cast<int>(face.size()) < count; ++g)
        face.push_back(static_cast<int>(g->number));
      faces.push_back(std::move(face));
    }
    meshElement(r, vertices, faces, x, topLevel);
  }

  // A POLYLINE polygon mesh (flag 16: M by N vertices, 71 and 72) or polyface mesh (flag 64: vertices, then
  // face records whose 71 to 74 give vertex numbers from 1, negative for a hidden edge).
  void polyMesh(const Entity& e, int flags, const Xform& x, bool topLevel) {
    std::vector<Point> vertices;
    std::vector<std::vector<int>> faces;
    if ((flags & 64) != 0) {
      for (const Record& v : e.subs) {
        const int vertexFlags = static_cast<int>(v.number(70, 0));
        if ((vertexFlags & 64) != 0) {
          vertices.push_back(pointOf(v, 10));
        } else if ((vertexFlags & 128) != 0) {
          std::vector<int> face;
          for (int code = 71; code <= 74; ++code) {
            const int index = std::abs(static_cast<int>(v.number(code, 0)));
            if (index != 0) face.push_back(index - 1);
          }
          faces.push_back(std::move(face));
        }
      }
    } else {
      for (const Record& v : e.subs) vertices.push_back(pointOf(v, 10));
      const int m = static_cast<int>(e.main.number(71, 0)), n = static_cast<int>(e.main.number(72, 0));
      if (m >= 2 && n >= 2 && static_cast<size_t>(m) * static_cast<size_t>(n) <= vertices.size())
        for (int i = 0; i + 1 < m; ++i)
          for (int j = 0; j + 1 < n; ++j)
            faces.push_back({i * n + j, i * n + j + 1, (i + 1) * n + j + 1, (i + 1) * n + j});
    }
    meshElement(e.main, vertices, faces, x, topLevel);
  }

  void mtext(const Record& r, const Xform& x, bool topLevel) {
    std::string all;
    for (const Group* g = r.begin; g != r.end; ++g)
      if (g->code == 3 || g->code == 1) all.append(g->text);
    double height = fin(r.number(40, 1) * x.scale());
    if (!(height > 0)) height = 1;
    double rotation = r.number(50, 0);
    if (r.find(11) != nullptr) rotation = std::atan2(r.number(21, 0), r.number(11, 1)) * 180 / kPi;
    rotation = x.angle(rotation);
    double factor = r.number(44, 1);
    if (!(factor > 0)) factor = 1;
    const double spacing = fin(height * 5 / 3 * factor);
    const Point origin = at(x, pointOf(r, 10));
    kinds::TextNodeBody node{};
    node.origin = origin;
    node.width = height;
    node.height = height;
    node.rotationDeg = rotation;
    node.lineSpacing = spacing;
    const uint32_t pos = put(common(r, topLevel), kinds::kTextNode, 0,
                             [&](std::vector<uint8_t>& out) { kinds::encodeFixed(out, node); });
    b_.openComponents(pos);
    const double rad = rotation * kPi / 180;
    const std::vector<std::string> lines = mtextLines(codec_, all);
    for (size_t i = 0; i < lines.size() && !full(); ++i) {
      // Each line stands one spacing below the one before, across the node's direction.
      const double down = spacing * static_cast<double>(i);
      const Point lineAt{fin(origin.x + down * std::sin(rad)), fin(origin.y - down * std::cos(rad)),
                         origin.z};
      text(common(r, false), lineAt, height, 1, rotation, lines[i]);
    }
    b_.closeComponents();
  }

  void insert(const Entity& e, const Xform& x, int depth, bool topLevel) {
    const Record& r = e.main;
    const std::string name = plain(codec_, r.text(2));
    const Point origin = pointOf(r, 10);
    kinds::CellBody cell{};
    cell.origin = at(x, origin);
    const uint32_t pos = put(common(r, topLevel), kinds::kCell, 0,
                             [&](std::vector<uint8_t>& out) { kinds::encodeCell(out, cell, name); });
    b_.openComponents(pos);
    const std::string key = upper(name);
    auto found = blocks_.find(key);
    // A block that holds itself, nesting too deep or too many components: the cell stops there.
    if (found != blocks_.end() && depth < kMaxDepth && open_.count(key) == 0) {
      const Block& block = found->second;
      const double sx = r.number(41, 1), sy = r.number(42, 1), sz = r.number(43, 1);
      const double rot = r.number(50, 0) * kPi / 180;
      Xform local;
      local.a = std::cos(rot) * sx;
      local.b = std::sin(rot) * sx;
      local.c = -std::sin(rot) * sy;
      local.d = std::cos(rot) * sy;
      local.sz = sz;
      local.tx = origin.x - (local.a * block.base.x + local.c * block.base.y);
      local.ty = origin.y - (local.b * block.base.x + local.d * block.base.y);
      local.tz = origin.z - sz * block.base.z;
      const Xform placed = x.after(local);
      open_.insert(key);
      for (const Entity& child : block.entities) {
        if (child.main.type == "ATTDEF") continue;  // a definition, not drawn
        if (full()) break;
        element(child, placed, depth + 1, false);
      }
      open_.erase(key);
    }
    b_.closeComponents();
    const std::string set = setName(name);
    const TagSetPlan* plan = findPlan(set);
    if (plan == nullptr) return;
    std::set<std::string> given;
    for (const Record& attrib : e.subs) {
      std::string tag = cut(plain(codec_, attrib.text(2)), kMaxTagName);
      if (tag.empty() || !given.insert(tag).second) continue;
      auto kind = plan->kinds.find(tag);
      if (kind == plan->kinds.end()) continue;
      const std::string_view valueText = attrib.text(1);
      TagValue value;
      std::string owned;
      switch (kind->second) {
        case kTagInt32:
          parseInteger(valueText, &value.integer);
          break;
        case kTagDouble:
          parseDouble(valueText, &value.number);
          break;
        default:
          owned = plain(codec_, valueText);
          value.text = owned;
      }
      b_.addTag(pos, set, tag, value);
    }
  }

  enum LightRecord { kOtherRecord, kInsertRecord, kAttribRecord };
  struct Light {
    LightRecord record = kOtherRecord;
    bool inInsert = false;  // an INSERT's ATTRIBs may follow
    std::string_view name, tag, value;
    bool haveName = false, haveTag = false, haveValue = false;
  };

  std::string_view text_;
  DesignBuilder& b_;
  void (*release_)(const char*, size_t, size_t);
  size_t released_ = 0;
  std::vector<std::vector<Group>> kept_;  // the groups of the kept sections
  std::vector<Section> entitySections_;
  Light light_;
  uint64_t largestHandle_ = 0;
  std::vector<Layer> layers_;
  std::map<std::string, uint32_t> layerIds_;  // upper-case name -> level id
  // Group 8 and group 6 as written (views into the file, which outlives the import) -> level id, style.
  std::unordered_map<std::string_view, uint32_t> layerByText_;
  std::vector<std::string> lineTypes_;
  std::map<std::string, int32_t> lineTypeNumbers_;  // upper-case name -> line style number
  std::unordered_map<std::string_view, int32_t> styleByText_;
  std::map<std::string, Block> blocks_;            // upper-case name -> block
  std::map<std::string, std::string> imageFiles_;  // upper-case IMAGEDEF handle -> file name
  std::vector<TagSetPlan> tagSets_;
  std::set<std::string> open_;  // the blocks being expanded
  DxfCounts counts_;
  bool bad_ = false;  // the entity being written has a value out of range
  bool onePass_ = false;
  bool prepared_ = false;      // the builder has the tables
  bool objectsSeen_ = false;   // an OBJECTS section was read
  bool imageGuessed_ = false;  // an image was written before the image definitions were read
  // Reused from entity to entity.
  std::vector<Group> groups_;
  std::vector<Span> spans_;
  Entity entity_;
  std::vector<Point> points_, placed_, fit_, poles_;
  std::vector<double> bulges_;
  std::string scratch_;
  TextCodec codec_;  // how the file's texts are written (the HEADER says)
};

StatusInt failure(std::string* error, const std::string& text, StatusInt status) {
  if (error != nullptr) *error = text;
  return status;
}

StatusInt importText(std::string_view text, const std::string& fileName, DesignBuilder* builder,
                     DxfCounts* counts, std::string* error, void (*release)(const char*, size_t, size_t)) {
  try {
    try {
      Importer(text, *builder, release).run(counts, true);
    } catch (const NeedTwoPasses&) {
      *builder = DesignBuilder();
      Importer(text, *builder, release).run(counts, false);
    }
  } catch (const DxfError& e) {
    std::string where = e.line == 0 ? "" : "line " + std::to_string(e.line) + ": ";
    return failure(error, fileName + ": " + where + e.message, HST_ERR_BAD_FORMAT);
  } catch (const BuildError& e) {
    return failure(error, fileName + ": " + e.message, HST_ERR_BAD_FORMAT);
  } catch (const std::bad_alloc&) {
    return failure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  }
  return HST_SUCCESS;
}

// Drops the pages of [from, to) of a mapped file from memory; they are read again if touched.
void releasePages(const char* base, size_t from, size_t to) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  from = (from + page - 1) / page * page;
  to = to / page * page;
  if (to > from) madvise(const_cast<char*>(base) + from, to - from, MADV_DONTNEED);
}

}  // namespace

bool isDxfPath(const std::string& path) {
  if (path.size() < 4) return false;
  return upper(std::string_view(path).substr(path.size() - 4)) == ".DXF";
}

StatusInt dxfToBuilder(std::string_view text, const std::string& fileName, DesignBuilder* builder,
                       DxfCounts* counts, std::string* error) {
  return importText(text, fileName, builder, counts, error, nullptr);
}

StatusInt openDxfText(std::string_view text, const std::string& fileName, DxfCounts* counts,
                      std::string* error) {
  DesignBuilder builder;
  StatusInt status = dxfToBuilder(text, fileName, &builder, counts, error);
  return status != HST_SUCCESS ? status : openBuiltDesign(builder, fileName, error);
}

StatusInt openDxfFile(const std::string& path, DxfCounts* counts, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block the open
  if (fd < 0) {
    int err = errno;
    return failure(error, path + ": cannot read: " + std::strerror(err),
                   err == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_IO);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    int err = errno;
    ::close(fd);
    return failure(error, path + ": cannot read: " + std::strerror(err), HST_ERR_IO);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    return failure(error, path + ": " + kFolderNotDrawing, HST_ERR_IO);
  }
  // Only a regular file has an end to read to: a device, FIFO or socket could be read forever.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return failure(error, path + ": cannot read: not a regular file", HST_ERR_IO);
  }
  // A regular file is mapped, and read once from the page cache; anything else is read into memory.
  const size_t size = static_cast<size_t>(info.st_size);
  void* mapped = MAP_FAILED;
  if (S_ISREG(info.st_mode) && size > 0) mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  std::string buffer;
  std::string_view text;
  if (mapped != MAP_FAILED) {
    madvise(mapped, size, MADV_SEQUENTIAL);
    text = std::string_view(static_cast<const char*>(mapped), size);
  } else {
    char chunk[65536];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) buffer.append(chunk, static_cast<size_t>(n));
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return failure(error, path + ": cannot read: " + std::strerror(err), HST_ERR_IO);
    }
    text = buffer;
  }
  ::close(fd);
  StatusInt status;
  {
    DesignBuilder builder;
    status = importText(text, path, &builder, counts, error, mapped != MAP_FAILED ? releasePages : nullptr);
    // The file is not needed any more: give it back before the store is trimmed to size.
    if (mapped != MAP_FAILED) munmap(mapped, size);
    mapped = MAP_FAILED;
    std::string().swap(buffer);
    if (status == HST_SUCCESS) status = openBuiltDesign(builder, path, error);
  }
  return status;
}

std::string unmappedNote(const std::string& path, const DxfCounts& counts) {
  if (counts.unmapped == 0) return "";
  std::string note = path + ": " + std::to_string(counts.unmapped) +
                     (counts.unmapped == 1 ? " entity" : " entities") +
                     " could not be mapped (stored as type " + std::to_string(kDxfOtherType) + ")";
  std::vector<std::pair<std::string, uint32_t>> kinds(counts.unmappedKinds.begin(),
                                                      counts.unmappedKinds.end());
  std::stable_sort(kinds.begin(), kinds.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  for (size_t i = 0; i < kinds.size(); ++i) {
    if (i == kMaxKindsNoted) {
      note += ", ...";
      break;
    }
    note += (i == 0 ? ": " : ", ") + kinds[i].first + " " + std::to_string(kinds[i].second);
  }
  return note;
}

}  // namespace hst
