// The plain scan: a JSON reader for the common case of well-formed text, leaving the rest to the library.
//
// scanPlainJson gives a handler the events that nlohmann-json's sax_parse gives for the same text, in the
// same order and with the same values, and returns true; or it returns false as soon as the text holds
// anything it does not read exactly as that parser does: any syntax error, a \u escape, a control or DEL
// byte in a string, a number beyond the 64-bit integers or the finite doubles, a byte-order mark, no value at
// all. The events given until then are then to be dropped and the text read by the library's parser, which
// is also the one that words syntax errors. It keeps no state between calls. Runs of digits and of a
// string's plain bytes are read "eight at a time" (docs/performance.md).
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace hst::design::json {

namespace scan {

inline bool isSpace(unsigned char c) {
  return c <= ' ' && (c == ' ' || c == '\n' || c == '\r' || c == '\t');  // one comparison for most bytes
}

inline bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// The length of the well-formed UTF-8 sequence at p (whose first byte is 0x80 or above), as the library's
// parser accepts them; 0 when it is not one.
inline size_t utf8Length(const unsigned char* p, const unsigned char* end) {
  auto in = [p, end](size_t i, unsigned low, unsigned high) {
    return static_cast<size_t>(end - p) > i && p[i] >= low && p[i] <= high;
  };
  const unsigned c = p[0];
  if (c >= 0xC2 && c <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (c == 0xE0) return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
    return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xED) return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

// The bytes a string holds as they are, with nothing to check: printable ASCII but the quote and the
// backslash.
struct PlainBytes {
  bool table[256] = {};
  constexpr PlainBytes() {
    for (int c = 0x20; c < 0x7F; ++c) table[c] = c != '"' && c != '\\';
  }
  constexpr bool operator[](unsigned char c) const { return table[c]; }
};
inline constexpr PlainBytes kPlain;

// The end of the run of plain bytes (kPlain) that starts at p: eight at a time while eight are left.
inline const unsigned char* plainRun(const unsigned char* p, const unsigned char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  // The high bit of each byte that is 0 (of the lowest such byte at least: a borrow only marks higher ones).
  auto zeroBytes = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  while (std::endian::native == std::endian::little && end - p >= 8) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    const uint64_t stop = zeroBytes(v ^ (kOnes * '"')) | zeroBytes(v ^ (kOnes * '\\')) |
                          ((v - kOnes * 0x20) & ~v & kHighs) |  // below 0x20
                          zeroBytes(v ^ (kOnes * 0x7F)) | (v & kHighs);
    if (stop != 0) return p + (std::countr_zero(stop) >> 3);  // the bytes are in memory order
    p += 8;
  }
  while (p != end && kPlain[*p]) ++p;
  return p;
}

// The value of eight ASCII digits, the first in the lowest byte.
inline uint64_t eightDigits(uint64_t w) {
  w -= 0x3030303030303030u;
  w = w * 10 + (w >> 8);  // each pair of digits in its lower byte
  return (((w & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
          (((w >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
         32;
}

// Reads the run of decimal digits at p into *value (value * 10 + digit for each, wrapping past 19 digits),
// eight at a time while eight bytes are left, and returns its end.
inline const unsigned char* digitRun(const unsigned char* p, const unsigned char* end, uint64_t* value) {
  static constexpr uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kZeros = 0x3030303030303030u;
  uint64_t v = *value;
  while (std::endian::native == std::endian::little && end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // Not 0 in each byte that is no digit: its high half is not 3, or it passes 9 (adding 6 changes that).
    // A carry out of a byte only changes bytes after it.
    const uint64_t other = ((w & kHigh) ^ kZeros) | (((w + 0x0606060606060606u) & kHigh) ^ kZeros);
    if (other == 0) {
      v = v * kPowers[8] + eightDigits(w);
      p += 8;
      continue;
    }
    const int n = std::countr_zero(other) >> 3;  // the digits before the first other byte
    if (n > 0) v = v * kPowers[n] + eightDigits(w << (8 * (8 - n)) | kZeros >> (8 * n));
    *value = v;
    return p + n;
  }
  while (p != end && isDigit(*p)) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  *value = v;
  return p;
}

// Reads the string whose opening quote is at *at. On success *at is past its closing quote and `out` is its
// text, a view of the input when it holds no escape, else of `buffer`.
inline bool string(const unsigned char*& at, const unsigned char* end, std::string& buffer,
                   std::string_view& out) {
  const unsigned char* p = at + 1;
  const unsigned char* start = p;
  bool escaped = false;
  buffer.clear();
  while (true) {
    if (!escaped) p = plainRun(p, end);
    if (p == end) return false;
    const unsigned char c = *p;
    if (c == '"') break;
    if (c < 0x20 || c == 0x7F) return false;
    if (c == '\\') {
      if (!escaped) buffer.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
      escaped = true;
      if (end - p < 2) return false;
      char decoded;
      switch (p[1]) {
        case '"':
          decoded = '"';
          break;
        case '\\':
          decoded = '\\';
          break;
        case '/':
          decoded = '/';
          break;
        case 'b':
          decoded = '\b';
          break;
        case 'f':
          decoded = '\f';
          break;
        case 'n':
          decoded = '\n';
          break;
        case 'r':
          decoded = '\r';
          break;
        case 't':
          decoded = '\t';
          break;
        default:  // \u and anything else
          return false;
      }
      buffer += decoded;
      p += 2;
      continue;
    }
    size_t length = 1;
    if (c >= 0x80 && (length = utf8Length(p, end)) == 0) return false;
    if (escaped) buffer.append(reinterpret_cast<const char*>(p), length);
    p += length;
  }
  out = escaped ? std::string_view(buffer)
                : std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
  at = p + 1;
  return true;
}

// scan::string, with the common case inline: a string of plain bytes only.
[[gnu::always_inline]] inline bool quickString(const unsigned char*& at, const unsigned char* end,
                                               std::string& buffer, std::string_view& out) {
  const unsigned char* close = plainRun(at + 1, end);
  if (close == end || *close != '"') return string(at, end, buffer, out);
  out = std::string_view(reinterpret_cast<const char*>(at + 1), static_cast<size_t>(close - at - 1));
  at = close + 1;
  return true;
}

// Reads the number at `p` (a '-' or a digit) and hands it to the handler as number_integer, number_unsigned
// or number_float; false when it is malformed.
template <typename Handler>
[[gnu::always_inline]] inline bool number(const unsigned char*& p, const unsigned char* end,
                                          Handler& handler) {
  static const std::string kNoText;
  const unsigned char* start = p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (p == end || !scan::isDigit(*p)) return false;
  const unsigned char* digits = p;
  uint64_t magnitude = 0;  // exact while there are at most 18 digits
  if (*p == '0') {
    ++p;
  } else {
    p = scan::digitRun(p, end, &magnitude);
  }
  bool integer = true;
  if (p != end && *p == '.') {
    integer = false;
    ++p;
    if (p == end || !scan::isDigit(*p)) return false;
    while (p != end && scan::isDigit(*p)) ++p;
  }
  if (p != end && (*p == 'e' || *p == 'E')) {
    integer = false;
    ++p;
    if (p != end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !scan::isDigit(*p)) return false;
    while (p != end && scan::isDigit(*p)) ++p;
  }
  const char* first = reinterpret_cast<const char*>(start);
  const char* last = reinterpret_cast<const char*>(p);
  if (integer && p - digits <= 18) {  // what from_chars would give, without reading the digits again
    if (negative)
      handler.number_integer(-static_cast<int64_t>(magnitude));
    else
      handler.number_unsigned(magnitude);
  } else if (integer && negative) {
    int64_t value;
    auto [at, error] = std::from_chars(first, last, value);
    if (error != std::errc() || at != last) return false;
    handler.number_integer(value);
  } else if (integer) {
    uint64_t value;
    auto [at, error] = std::from_chars(first, last, value);
    if (error != std::errc() || at != last) return false;
    handler.number_unsigned(value);
  } else {
    double value;
    auto [at, error] = std::from_chars(first, last, value);
    if (error != std::errc() || at != last || !std::isfinite(value)) return false;
    handler.number_float(value, kNoText);
  }
  return true;
}

}  // namespace scan

// The handler takes: null(), boolean(bool), number_integer(int64_t), number_unsigned(uint64_t),
// number_float(double, const std::string&), text(std::string_view) for a string, name(std::string_view) for
// a key, start_object(size_t), end_object(), start_array(size_t), end_array(); what they return is ignored.
template <typename Handler>
bool scanPlainJson(std::string_view input, Handler& handler) {
  const auto* p = reinterpret_cast<const unsigned char*>(input.data());
  const unsigned char* const end = p + input.size();
  enum class State { kValue, kValueOrEnd, kKey, kKeyOrEnd, kAfterValue };
  State state = State::kValue;
  std::vector<char> open;  // '{' or '[' for each container not yet ended
  std::string buffer;      // an escaped string's text
  while (true) {
    while (p != end && scan::isSpace(*p)) ++p;
    if (state == State::kAfterValue) {
      if (open.empty()) return p == end;  // one value, then only white space
      if (p == end) return false;
      const unsigned char c = *p++;
      if (c == ',') {
        state = open.back() == '{' ? State::kKey : State::kValue;
      } else if (c == '}' && open.back() == '{') {
        open.pop_back();
        handler.end_object();
      } else if (c == ']' && open.back() == '[') {
        open.pop_back();
        handler.end_array();
      } else {
        return false;
      }
      continue;
    }
    if (p == end) return false;
    if (state == State::kKey || state == State::kKeyOrEnd) {
      if (*p == '}' && state == State::kKeyOrEnd) {
        ++p;
        open.pop_back();
        handler.end_object();
        state = State::kAfterValue;
        continue;
      }
      std::string_view key;
      if (*p != '"' || !scan::quickString(p, end, buffer, key)) return false;
      while (p != end && scan::isSpace(*p)) ++p;
      if (p == end || *p != ':') return false;
      ++p;
      handler.name(key);
      state = State::kValue;
      continue;
    }
    // A value, or the end of an empty array.
    const unsigned char c = *p;
    if (c == ']' && state == State::kValueOrEnd) {
      ++p;
      open.pop_back();
      handler.end_array();
      state = State::kAfterValue;
      continue;
    }
    state = State::kAfterValue;
    if (c == '{') {
      ++p;
      open.push_back('{');
      handler.start_object(static_cast<size_t>(-1));
      state = State::kKeyOrEnd;
    } else if (c == '[') {
      ++p;
      open.push_back('[');
      handler.start_array(static_cast<size_t>(-1));
      state = State::kValueOrEnd;
    } else if (c == '"') {
      std::string_view text;
      if (!scan::quickString(p, end, buffer, text)) return false;
      handler.text(text);
    } else if (c == '-' || scan::isDigit(c)) {
      if (!scan::number(p, end, handler)) return false;
    } else if (end - p >= 4 && std::string_view(reinterpret_cast<const char*>(p), 4) == "true") {
      p += 4;
      handler.boolean(true);
    } else if (end - p >= 5 && std::string_view(reinterpret_cast<const char*>(p), 5) == "false") {
      p += 5;
      handler.boolean(false);
    } else if (end - p >= 4 && std::string_view(reinterpret_cast<const char*>(p), 4) == "null") {
      p += 4;
      handler.null();
    } else {
      return false;
    }
  }
}

}  // namespace hst::design::json
