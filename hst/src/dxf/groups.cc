// The group reader: lines, group codes and the values that each code's type allows.
#include "dxf/groups.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace hst::dxf {
namespace {

// kString has no row in kCodeRanges: a code that is read as a string is marked by a null range
// instead, and checkValue leaves it alone.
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
// Must be at least the largest `high` in kCodeRanges, since CodeLookup writes byCode up to there
// with no bounds check.
constexpr int kLastTypedCode = 1071;

// The range of every code from 0 to kLastTypedCode (null: a string), made once from the table.
struct CodeLookup {
  const CodeRange* byCode[kLastTypedCode + 1] = {};
  // Where two ranges overlap, the later row of the table wins.
  CodeLookup() {
    for (const CodeRange& range : kCodeRanges)
      for (int c = range.low; c <= range.high; ++c) byCode[c] = &range;
  }
};
const CodeLookup kCodeLookup;

// The bounds test comes first, so negative codes and those above 1071 also give null, as strings
// do.
const CodeRange* rangeOf(int code) {
  return code >= 0 && code <= kLastTypedCode ? kCodeLookup.byCode[code] : nullptr;
}

// The common form of a DXF real, [-]digits[.digits] with at most 15 digits, read exactly: the digits make an
// integer below 2^53 and the power of ten is exact, so one division rounds correctly, as from_chars would.
bool parseSimpleDouble(std::string_view text, double* out) {
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // The digits before the point, then those after it: one loop each, without a test of the point per digit.
  // More than 19 digits wrap the mantissa, but more than 15 are refused anyway.
  uint64_t mantissa = 0;
  const char* const first = p;
  while (p != end && static_cast<unsigned>(*p - '0') < 10)
    mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
  const long whole = p - first;
  long fraction = 0;
  if (p != end && *p == '.') {
    const char* const decimals = ++p;
    while (p != end && static_cast<unsigned>(*p - '0') < 10)
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p++ - '0');
    fraction = p - decimals;
  }
  if (p != end || whole + fraction == 0 || whole + fraction > 15) return false;
  const double value = static_cast<double>(mantissa) / kPowers[fraction];
  *out = negative ? -value : value;
  return true;
}

// The common form of a DXF integer: blanks (writers right-align them), [-]digits, at most 18 of them.
bool parseSimpleInteger(std::string_view text, int64_t* out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end && *p == ' ') ++p;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const first = p;
  uint64_t value = 0;  // wraps past 19 digits, which are refused
  while (p != end && static_cast<unsigned>(*p - '0') < 10)
    value = value * 10 + static_cast<uint64_t>(*p++ - '0');
  if (p != end || p == first || p - first > 18) return false;
  *out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

}  // namespace

[[noreturn]] void fail(uint32_t line, const std::string& message) {
  throw DxfError{line, message};
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool parseInteger(std::string_view text, int64_t* out) {
  if (parseSimpleInteger(text, out)) return true;
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool parseDouble(std::string_view text, double* out) {
  if (parseSimpleDouble(text, out)) return true;
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  // from_chars also reads "inf" and "nan", which isfinite turns down.
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(*out);
}

std::string shown(std::string_view text) {
  std::string out(text.substr(0, 40));
  // The cast keeps bytes above 127 as they are; where char is signed they would be negative and
  // become '?'.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = '?';
  return "\"" + out + (text.size() > 40 ? "...\"" : "\"");
}

// On success the value is left in g->number, for integers as well; on a misfit fail throws, so the
// caller never gets the group back.
void GroupReader::checkValue(Group* g) const {
  const CodeRange* range = rangeOf(g->code);
  if (range == nullptr) return;
  bool fits;
  if (range->kind == ValueKind::kDouble) {
    fits = parseDouble(g->text, &g->number);
  } else {
    int64_t v = 0;
    fits = parseInteger(g->text, &v);
    // A kInt64 value needs no test of its own, as parseInteger already fails beyond 64 bits. For
    // example, 40000 in group 70 parses but is too large for 16 bits.
    if (range->kind == ValueKind::kInt16) fits = fits && v >= -32768 && v <= 32767;
    if (range->kind == ValueKind::kInt32) fits = fits && v >= INT32_MIN && v <= INT32_MAX;
    g->number = static_cast<double>(v);
  }
  if (!fits)
    fail(line_, "value " + shown(g->text) + " does not fit group " + std::to_string(g->code) + " (" +
                    range->what + ")");
}

// The match is exact and case-sensitive; null means that the type has no sub-records.
const char* subRecordOf(std::string_view type) {
  return type == "INSERT" ? "ATTRIB" : type == "POLYLINE" ? "VERTEX" : nullptr;
}

}  // namespace hst::dxf
