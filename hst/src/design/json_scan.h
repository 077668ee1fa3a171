// The plain scan: a JSON reader for the common case of well-formed text, leaving the rest to the library.
//
// scanPlainJson gives a handler the events that nlohmann-json's sax_parse gives for the same text, in the
// same order and with the same values, and returns true; or it returns false as soon as the text holds
// anything it does not read exactly as that parser does: any syntax error, a \u escape, a control or DEL
// byte in a string, a number beyond the 64-bit integers or the finite doubles, a byte-order mark, no value at
// all. The events given until then are then to be dropped and the text read by the library's parser, which
// is also the one that words syntax errors. It keeps no state between calls.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace hst::design::json {

namespace scan {

inline bool isSpace(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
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

// Reads the string whose opening quote is at *at. On success *at is past its closing quote and `out` is its
// text, a view of the input when it holds no escape, else of `buffer`.
inline bool string(const unsigned char*& at, const unsigned char* end, std::string& buffer,
                   std::string_view& out) {
  const unsigned char* p = at + 1;
  const unsigned char* start = p;
  bool escaped = false;
  buffer.clear();
  while (true) {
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
  static const std::string kNoText;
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
      if (*p != '"' || !scan::string(p, end, buffer, key)) return false;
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
      if (!scan::string(p, end, buffer, text)) return false;
      handler.text(text);
    } else if (c == '-' || scan::isDigit(c)) {
      const unsigned char* start = p;
      if (*p == '-') ++p;
      if (p == end || !scan::isDigit(*p)) return false;
      if (*p == '0')
        ++p;
      else
        while (p != end && scan::isDigit(*p)) ++p;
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
      if (integer && *start == '-') {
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
