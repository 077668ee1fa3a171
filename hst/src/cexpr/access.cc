/*
 * Reads and writes fields of published records in memory through access strings such as name.field
 * or name.field[2]. resolveAccess turns the string into an Access, which holds the variable, the
 * field, an optional index and the address of the bytes; the read and write functions then work on
 * that Access, while formatAccess and assignAccess do both steps in one call. Numeric text is
 * parsed to a sign and magnitude, checked against the field's type and reduced to raw bits before
 * it reaches the record. A write touches the record after its checks have passed, so a refused
 * value leaves the field as it was.
 */
#include "cexpr/access.h"

#include "util/strings.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace hst::cexpr {
namespace {

using resource::FieldType;

// What the access code needs to know of each field type.
struct TypeInfo {
  FieldType type;
  uint32_t bits;
  bool isSigned;
};

// Char is listed as signed so that its range, -128 to 127, agrees with loadInteger, which reads it
// as int8_t whatever the platform's plain char is. A new field type needs a row here as well as a
// case in loadInteger.
const TypeInfo kTypeInfo[] = {
    {FieldType::Int8, 8, true},     {FieldType::UInt8, 8, false},   {FieldType::Int16, 16, true},
    {FieldType::UInt16, 16, false}, {FieldType::Int32, 32, true},   {FieldType::UInt32, 32, false},
    {FieldType::Int64, 64, true},   {FieldType::UInt64, 64, false}, {FieldType::Char, 8, true},
    {FieldType::Double, 64, true},
};

const TypeInfo& typeInfo(FieldType type) {
  for (const TypeInfo& t : kTypeInfo)
    if (t.type == type) return t;
  // Reached for a type without a row, which is then treated as Int8.
  return kTypeInfo[0];
}

// Builds the name used in error messages. A negative index means the access covers the whole
// field, so brackets appear just for a single element.
std::string accessName(const Access& a) {
  std::string s = a.variable->name + "." + a.field->name;
  if (a.index >= 0) s += "[" + std::to_string(a.index) + "]";
  return s;
}

// ---- Access-string syntax ----

class Scanner {
 public:
  // Keeps a reference to the text, not a copy, so the string must outlive the scanner.
  explicit Scanner(const std::string& text) : text_(text) {}
  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool atEnd() {
    skipBlanks();
    return pos_ >= text_.size();
  }
  // Consumes the character when it comes next after blanks. On a mismatch just the blanks are
  // skipped, so the caller can go on to try another token.
  bool take(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::string identifier() {
    skipBlanks();
    size_t start = pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    // A name cannot start with a digit. Resetting the position makes the result empty, which
    // callers treat as a missing name, and leaves the digits unread.
    if (start < text_.size() && std::isdigit(static_cast<unsigned char>(text_[start]))) pos_ = start;
    return text_.substr(start, pos_ - start);
  }
  bool number(uint64_t* value) {
    skipBlanks();
    const char* first = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    // An unsigned target makes from_chars refuse a sign, so "[-1]" is a syntax error and not an
    // index out of range.
    auto [ptr, ec] = std::from_chars(first, last, *value, 10);
    if (ec == std::errc::invalid_argument || ptr == first) return false;
    // from_chars leaves the value alone on overflow but still moves past the digits. The largest
    // value stands in, so scanning continues to the ']' and the caller's check against the array
    // size refuses the index.
    if (ec == std::errc::result_out_of_range) *value = std::numeric_limits<uint64_t>::max();
    pos_ = static_cast<size_t>(ptr - text_.data());
    return true;
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

// ---- Raw reads and writes ----

template <typename T>
T loadAs(const uint8_t* p) {
  // Copying the bytes avoids a typed pointer into the record, which would need an aligned address
  // and break the aliasing rules.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void storeAs(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Signed types are read sign-extended; unsigned ones zero-extended (a UInt64 above INT64_MAX wraps).
int64_t loadInteger(FieldType type, const uint8_t* p) {
  switch (type) {
    case FieldType::Int8:
    case FieldType::Char:
      return loadAs<int8_t>(p);
    case FieldType::UInt8:
      return loadAs<uint8_t>(p);
    case FieldType::Int16:
      return loadAs<int16_t>(p);
    case FieldType::UInt16:
      return loadAs<uint16_t>(p);
    case FieldType::Int32:
      return loadAs<int32_t>(p);
    case FieldType::UInt32:
      return loadAs<uint32_t>(p);
    case FieldType::Int64:
      return loadAs<int64_t>(p);
    case FieldType::UInt64:
      return static_cast<int64_t>(loadAs<uint64_t>(p));
    case FieldType::Double:
      return static_cast<int64_t>(loadAs<double>(p));
  }
  return 0;
}

// Stores the low bits of `bits` at the field's width.
void storeInteger(FieldType type, uint8_t* p, uint64_t bits) {
  // Signedness does not matter here: Int8 and UInt8 store the same low byte. Range checks are the
  // caller's job, because excess high bits are dropped silently.
  switch (typeInfo(type).bits) {
    case 8:
      storeAs<uint8_t>(p, static_cast<uint8_t>(bits));
      break;
    case 16:
      storeAs<uint16_t>(p, static_cast<uint16_t>(bits));
      break;
    case 32:
      storeAs<uint32_t>(p, static_cast<uint32_t>(bits));
      break;
    default:
      storeAs<uint64_t>(p, bits);
      break;
  }
}

std::string formatInteger(FieldType type, const uint8_t* p) {
  // UInt64 is read directly because loadInteger returns a signed value: 18446744073709551615 would
  // otherwise print as -1.
  if (type == FieldType::UInt64) return std::to_string(loadAs<uint64_t>(p));
  return std::to_string(loadInteger(type, p));
}

std::string formatDouble(double d) {
  char buffer[64];
  // to_chars without a precision gives the shortest text that reads back as the same double, so
  // 0.1 prints as "0.1" and parseDouble restores it exactly. The result does not depend on the
  // locale.
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  if (ec != std::errc()) return "nan";
  return std::string(buffer, ptr);
}

std::string quote(const uint8_t* p, uint32_t capacity) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  // Stops at the first zero byte or at the end of the array, so an array filled to the last byte
  // without a terminator is not overrun.
  for (uint32_t i = 0; i < capacity && p[i] != 0; ++i) {
    unsigned char c = p[i];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Control bytes are written as exactly two hexadecimal digits, so 0x1B becomes \x1B and a
        // following character that looks like a digit stays separate. Bytes from 0x80 up pass
        // unchanged, which keeps UTF-8 text readable.
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A double-quoted string with escapes, the whole of `s` (blanks around it allowed).
bool unquote(const std::string& s, std::string* out, std::string* error) {
  // The trimmed copy is made before *out is cleared, so a caller may pass the same string as input
  // and output, as assignAccess does. On failure *out can hold a partial result.
  std::string t = util::trim(s);
  // The length test is needed because a lone quote is both the first and the last character.
  if (t.size() < 2 || t.front() != '"' || t.back() != '"') {
    util::setError(error, "unterminated string " + t);
    return false;
  }
  out->clear();
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    char c = t[i];
    if (c == '"') {
      util::setError(error, "unexpected '\"' inside the string " + t);
      return false;
    }
    if (c != '\\') {
      *out += c;
      continue;
    }
    // The character after the backslash must come before the closing quote. In "ab\" the backslash
    // is at index 3 of 5 characters, so 3 + 2 reaches the size and the escape has nothing to act
    // on.
    if (i + 2 >= t.size()) {
      util::setError(error, "unfinished escape in " + t);
      return false;
    }
    char e = t[++i];
    switch (e) {
      case '"':
        *out += '"';
        break;
      case '\\':
        *out += '\\';
        break;
      case 'n':
        *out += '\n';
        break;
      case 't':
        *out += '\t';
        break;
      case 'r':
        *out += '\r';
        break;
      case 'x': {
        // Here i is at the x. For "\x41" the size is 6 and i is 2, so 5 <= 5 leaves room; for
        // "\x4" the size is 5 and the test fails before the closing quote is taken for a digit.
        bool room = i + 3 <= t.size() - 1;  // two digits before the closing quote
        int hi = room ? hexDigit(t[i + 1]) : -1;
        int lo = room ? hexDigit(t[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          util::setError(error, "\\x needs two hexadecimal digits in " + t);
          return false;
        }
        // Text in a record ends at its first zero byte, so an embedded one would cut off what
        // follows when the field is read.
        if (hi == 0 && lo == 0) {
          util::setError(error, "a text cannot hold a zero byte: " + t);
          return false;
        }
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        util::setError(error, std::string("unknown escape \\") + e + " in " + t);
        return false;
    }
  }
  return true;
}

// Parses an integer literal: optional sign, then decimal digits or 0x and hexadecimal digits.
struct IntLiteral {
  // The sign is kept apart from the magnitude so that one 64-bit unsigned number can serve both
  // -9223372036854775808 and 18446744073709551615. The hex flag later selects a wider limit in
  // literalBits.
  bool negative = false;
  bool hex = false;
  uint64_t magnitude = 0;
};

bool parseIntLiteral(const std::string& text, IntLiteral* lit) {
  std::string t = util::trim(text);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) lit->negative = t[i++] == '-';
  int base = 10;
  // The prefix is skipped by hand because from_chars does not accept it. A leading zero alone does
  // not mean octal: "010" is ten.
  if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    lit->hex = true;
    i += 2;
  }
  // Refuses an empty text, a sign alone and "0x" without digits.
  if (i >= t.size()) return false;
  const char* first = t.data() + i;
  const char* last = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(first, last, lit->magnitude, base);
  // The digits must reach the end of the text, so "12abc" is refused and not read as 12.
  if (ptr != last || ec == std::errc::invalid_argument) return false;
  if (ec == std::errc::result_out_of_range) lit->magnitude = std::numeric_limits<uint64_t>::max();
  return true;
}

// Range of a field type as decimal text takes it, and the widest bit pattern of its width.
struct Range {
  // The minimum is signed and the maximum unsigned, since no single 64-bit type holds both the
  // Int64 minimum and the UInt64 maximum.
  int64_t min;
  uint64_t max;
};

Range declaredRange(FieldType type) {
  const TypeInfo& t = typeInfo(type);
  if (t.isSigned) {
    // For Int8, half is 128, which gives -127 - 1 = -128 and 127. Negating half - 1 first keeps
    // the Int64 minimum free of signed overflow.
    uint64_t half = uint64_t{1} << (t.bits - 1);
    return {static_cast<int64_t>(-static_cast<int64_t>(half - 1) - 1), half - 1};
  }
  // 64 bits are handled apart because shifting a 64-bit value by 64 is undefined. For UInt16 the
  // shift gives 65536 - 1 = 65535.
  return {0, t.bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << t.bits) - 1};
}

uint64_t patternMax(FieldType type) {
  uint32_t bits = typeInfo(type).bits;
  return bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
}

std::string rangeText(FieldType type) {
  Range r = declaredRange(type);
  return std::to_string(r.min) + " to " + std::to_string(r.max);
}

// Converts a literal to the bits to store, checking it against the field type.
bool literalBits(const IntLiteral& lit, FieldType type, uint64_t* bits) {
  Range r = declaredRange(type);
  // Minus zero is accepted for unsigned fields too; other negative values need a signed type. The
  // limit is max + 1 because the negative side reaches one further: for Int8, -128 passes with
  // magnitude 128 and ends up as the byte 0x80, while -129 fails.
  if (lit.negative) {
    if (lit.magnitude == 0) {
      *bits = 0;
      return true;
    }
    if (r.min == 0 || lit.magnitude > static_cast<uint64_t>(r.max) + 1) return false;
    *bits = ~lit.magnitude + 1;  // two's complement
    return true;
  }
  // Hexadecimal text may fill the whole bit pattern, decimal text just the declared range. For
  // Int8, 0xFF is accepted and reads back as -1, while 255 is refused.
  if (lit.magnitude > (lit.hex ? patternMax(type) : r.max)) return false;
  *bits = lit.magnitude;
  return true;
}

bool parseDouble(const std::string& text, double* value) {
  std::string t = util::trim(text);
  // from_chars takes a leading minus but not a plus, so the plus is removed first.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  const char* last = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(t.data(), last, *value);
  // Requires the whole text to be used and the value to fit a double. "inf" and "nan" do pass
  // here, so the caller has to test for finite values.
  return ptr == last && ec == std::errc();
}

// Takes the element's address separately because formatAccess steps through an array with one
// Access.
std::string elementText(const Access& a, const uint8_t* p) {
  if (a.field->type == FieldType::Double) return formatDouble(loadAs<double>(p));
  return formatInteger(a.field->type, p);
}

// Parses a number for a numeric field into the bytes to store there.
bool parseNumber(const Access& a, const std::string& text, uint8_t bytes[8], std::string* error) {
  if (a.field->type == FieldType::Double) {
    double d;
    if (!parseDouble(text, &d)) {
      util::setError(error,
                     "\"" + util::trim(text) + "\" is not a number (" + accessName(a) + " is a double)");
      return false;
    }
    // No criterion compares with a NaN or an infinity, and a journal could not write one back.
    if (!std::isfinite(d)) {
      util::setError(
          error, "\"" + util::trim(text) + "\" is not a finite number (" + accessName(a) + " is a double)");
      return false;
    }
    storeAs<double>(bytes, d);
    return true;
  }
  IntLiteral lit;
  if (!parseIntLiteral(text, &lit)) {
    util::setError(error, "\"" + util::trim(text) + "\" is not an integer (" + accessName(a) + ")");
    return false;
  }
  uint64_t bits;
  if (!literalBits(lit, a.field->type, &bits)) {
    util::setError(error, "value " + util::trim(text) + " out of range for " + accessName(a) + " (" +
                              rangeText(a.field->type) + ")");
    return false;
  }
  storeInteger(a.field->type, bytes, bits);
  return true;
}

// Works on field->count bytes from a.address, so the access must cover the whole array and not
// start at an element inside it.
bool storeText(const Access& a, const std::string& text, bool dryRun, std::string* error) {
  uint32_t capacity = a.field->count;
  // One byte is kept for the terminator: an array of 16 takes at most 15 bytes of text. Lengths
  // are in bytes, so a non-ASCII UTF-8 character uses more than one.
  if (text.size() + 1 > capacity) {
    util::setError(error, "text of " + std::to_string(text.size()) + " characters does not fit " +
                              accessName(a) + " (at most " + std::to_string(capacity - 1) + ")");
    return false;
  }
  if (text.find('\0') != std::string::npos) {
    util::setError(error, "a text cannot hold a zero byte");
    return false;
  }
  // Placed after the checks, so a dry run reports the same errors as a real write.
  if (dryRun) return true;
  // The rest of the array is cleared, so a record stored byte for byte carries no stale text.
  std::memset(a.address, 0, capacity);
  // No terminator is copied: the cleared array has at least one zero byte left after the text
  // because of the length check.
  std::memcpy(a.address, text.data(), text.size());
  return true;
}

}  // namespace

// Accepts variable.field with an optional [index], blanks allowed between the parts. An unknown
// name gives HST_ERR_NOT_FOUND, bad syntax HST_ERR_BAD_FORMAT and an index past the end
// HST_ERR_BAD_ARG. *out is written on success alone; it points into the published variable and its
// field list, so it must not be used after they have gone.
StatusInt resolveAccess(const std::string& access, Access* out, std::string* error) {
  Scanner scan(access);
  if (scan.atEnd()) {
    util::setError(error, "empty access string");
    return HST_ERR_BAD_FORMAT;
  }
  std::string variableName = scan.identifier();
  if (variableName.empty()) {
    util::setError(error, "bad access string \"" + access + "\": expected a variable name");
    return HST_ERR_BAD_FORMAT;
  }
  const Variable* variable = findVariable(variableName);
  if (!variable) {
    util::setError(error, "no published variable \"" + variableName + "\"");
    return HST_ERR_NOT_FOUND;
  }
  if (scan.atEnd()) {
    util::setError(error, variableName + " is a record: name one of its fields (" + variableName + ".field)");
    return HST_ERR_BAD_FORMAT;
  }
  if (!scan.take('.')) {
    util::setError(error, "bad access string \"" + access + "\": expected '.' after " + variableName);
    return HST_ERR_BAD_FORMAT;
  }
  std::string fieldName = scan.identifier();
  if (fieldName.empty()) {
    util::setError(error, "bad access string \"" + access + "\": expected a field name after '.'");
    return HST_ERR_BAD_FORMAT;
  }
  const resource::FieldDesc* field = nullptr;
  // Iterates by reference because the address of the matching entry is kept in the Access; a copy
  // would leave a dangling pointer.
  for (const resource::FieldDesc& f : variable->type.fields)
    if (f.name == fieldName) field = &f;
  if (!field) {
    util::setError(error, variableName + " has no field \"" + fieldName + "\"");
    return HST_ERR_NOT_FOUND;
  }
  Access a;
  a.variable = variable;
  a.field = field;
  if (scan.take('[')) {
    uint64_t index;
    if (!scan.number(&index) || !scan.take(']')) {
      util::setError(error, "bad access string \"" + access + "\": expected an index and ']'");
      return HST_ERR_BAD_FORMAT;
    }
    // A field with a single element takes no index, not even [0].
    if (field->count <= 1) {
      util::setError(error, variableName + "." + fieldName + " is not an array");
      return HST_ERR_BAD_FORMAT;
    }
    if (index >= field->count) {
      util::setError(error, "index " + std::to_string(index) + " out of range for " + variableName + "." +
                                fieldName + " (0 to " + std::to_string(field->count - 1) + ")");
      return HST_ERR_BAD_ARG;
    }
    a.index = static_cast<int>(index);
  } else if (field->count > 1) {
    a.count =
        field->count;  // a whole array: text, or printed whole; callers that need one element check count
  }
  if (!scan.atEnd()) {
    util::setError(error, "bad access string \"" + access + "\": unexpected text after the field");
    return HST_ERR_BAD_FORMAT;
  }
  // The index counts elements, so it is scaled by the element size: element 3 of an Int32 array at
  // offset 8 lies at 8 + 3 * 4 = 20 bytes into the record.
  uint32_t elementSize = resource::fieldTypeSize(field->type);
  a.address = static_cast<uint8_t*>(variable->address) + field->offset +
              (a.index >= 0 ? static_cast<uint32_t>(a.index) * elementSize : 0);
  *out = a;
  return HST_SUCCESS;
}

// Text comes out quoted and escaped, a whole numeric array as {1, 2, 3} and a single value as
// plain digits. The array form is for output: assignAccess refuses a value for a whole numeric
// array.
StatusInt formatAccess(const std::string& access, std::string* out, std::string* error) {
  Access a;
  StatusInt status = resolveAccess(access, &a, error);
  if (status != HST_SUCCESS) return status;
  if (a.isText()) {
    *out = quote(a.address, a.field->count);
  } else if (a.count > 1) {
    uint32_t size = resource::fieldTypeSize(a.field->type);
    std::string s = "{";
    for (uint32_t i = 0; i < a.count; ++i) s += (i ? ", " : "") + elementText(a, a.address + i * size);
    *out = s + "}";
  } else {
    *out = elementText(a, a.address);
  }
  return HST_SUCCESS;
}

StatusInt assignAccess(const std::string& access, const std::string& valueText, std::string* error) {
  Access a;
  StatusInt status = resolveAccess(access, &a, error);
  if (status != HST_SUCCESS) return status;
  if (a.isText()) {
    // Text may be given bare or quoted. Bare text loses its surrounding blanks and keeps
    // backslashes as they are; quotes are needed to keep outer blanks, to use escapes or to begin
    // the text with a quote.
    std::string text = util::trim(valueText);
    if (!text.empty() && text[0] == '"' && !unquote(text, &text, error)) return HST_ERR_BAD_FORMAT;
    return storeText(a, text, false, error) ? HST_SUCCESS : HST_ERR_BAD_ARG;
  }
  return writeText(a, valueText, false, error);
}

StatusInt readInteger(const Access& a, int64_t* value, std::string* error) {
  if (!a.isInteger()) {
    util::setError(error, accessName(a) + " is not an integer field");
    return HST_ERR_BAD_FORMAT;
  }
  *value = loadInteger(a.field->type, a.address);
  return HST_SUCCESS;
}

// Accepts a value that fits the field's width as either a signed or an unsigned number. For 8 bits
// that is -128 to 255, so 255 written to an Int8 reads back as -1, and -1 written to a UInt8 as
// 255. This is wider than the decimal range that writeText allows.
StatusInt writeInteger(const Access& a, int64_t value, std::string* error) {
  if (!a.isInteger()) {
    util::setError(error, accessName(a) + " is not an integer field");
    return HST_ERR_BAD_FORMAT;
  }
  uint32_t bits = typeInfo(a.field->type).bits;
  // A 64-bit field needs no check, since every int64_t fits its width; the shift below would also
  // be undefined for 64.
  if (bits < 64) {
    int64_t lowest = -(int64_t{1} << (bits - 1));
    int64_t highest = (int64_t{1} << bits) - 1;
    if (value < lowest || value > highest) {
      util::setError(error, "value " + std::to_string(value) + " out of range for " + accessName(a));
      return HST_ERR_BAD_ARG;
    }
  }
  storeInteger(a.field->type, a.address, static_cast<uint64_t>(value));
  return HST_SUCCESS;
}

StatusInt readDouble(const Access& a, double* value, std::string* error) {
  if (a.isDouble()) {
    *value = loadAs<double>(a.address);
    return HST_SUCCESS;
  }
  int64_t i;
  StatusInt status = readInteger(a, &i, error);
  // Integers beyond 2^53 in magnitude may be rounded, since a double cannot hold them all exactly.
  if (status == HST_SUCCESS) *value = static_cast<double>(i);
  return status;
}

StatusInt writeDouble(const Access& a, double value, std::string* error) {
  if (a.isDouble()) {
    if (!std::isfinite(value)) {
      util::setError(error, "value " + formatDouble(value) + " is not a finite number for " + accessName(a));
      return HST_ERR_BAD_ARG;
    }
    storeAs<double>(a.address, value);
    return HST_SUCCESS;
  }
  if (!a.isInteger()) {
    util::setError(error, accessName(a) + " is not a number field");
    return HST_ERR_BAD_FORMAT;
  }
  // An integer field takes whole numbers: 3.0 is stored as 3 and 3.5 is refused. The 9.2e18 limit
  // lies just below 2^63, so the cast to int64_t stays defined.
  if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) > 9.2e18) {
    util::setError(error, "value " + formatDouble(value) + " is not a whole number for " + accessName(a));
    return HST_ERR_BAD_ARG;
  }
  return writeInteger(a, static_cast<int64_t>(value), error);
}

StatusInt readText(const Access& a, std::string* text, std::string* error) {
  if (a.isText()) {
    const char* p = reinterpret_cast<const char*>(a.address);
    *text = std::string(p, strnlen(p, a.field->count));
    return HST_SUCCESS;
  }
  if (a.count > 1) {
    util::setError(error, accessName(a) + " is an array of " + std::to_string(a.count) + ": give an index");
    return HST_ERR_BAD_FORMAT;
  }
  *text = elementText(a, a.address);
  return HST_SUCCESS;
}

// Takes text literally, without the trimming and unquoting of assignAccess. With dryRun set it
// runs the same checks and returns the same status but leaves the record unchanged.
StatusInt writeText(const Access& a, const std::string& text, bool dryRun, std::string* error) {
  if (a.isText()) return storeText(a, text, dryRun, error) ? HST_SUCCESS : HST_ERR_BAD_ARG;
  if (a.count > 1) {
    util::setError(error, accessName(a) + " is an array of " + std::to_string(a.count) + ": give an index");
    return HST_ERR_BAD_FORMAT;
  }
  // The number is built in a local buffer large enough for the widest type, then copied at the
  // field's own size.
  uint8_t bytes[8] = {};
  if (!parseNumber(a, text, bytes, error)) {
    // parseNumber reports just success or failure, so the text is parsed again to choose the
    // status. For a UInt8, "300" is a valid integer that does not fit and gives HST_ERR_BAD_ARG,
    // while "abc" gives HST_ERR_BAD_FORMAT.
    IntLiteral lit;
    double d;
    bool wellFormed =
        a.field->type == FieldType::Double ? parseDouble(text, &d) : parseIntLiteral(text, &lit);
    return wellFormed ? HST_ERR_BAD_ARG : HST_ERR_BAD_FORMAT;
  }
  if (!dryRun) std::memcpy(a.address, bytes, resource::fieldTypeSize(a.field->type));
  return HST_SUCCESS;
}

}  // namespace hst::cexpr
