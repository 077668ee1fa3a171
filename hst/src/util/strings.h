// Small text helpers shared by the host's parsers and its console.
#pragma once

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace hst::util {

// Sets *error to `text` when the caller asked for the reason (error not null).
inline void setError(std::string* error, const std::string& text) {
  if (error != nullptr) *error = text;
}

// `text` without the white space at either end.
inline std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

// True when `a` and `b` are the same text but for the case of ASCII letters (names in DXF drawings, level and
// line-style names typed by a user).
inline bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Appends `text` to `out` with every byte below 0x20 (and 0x7F) written as \xNN in upper-case hexadecimal,
// and, when `quoting`, '"' and '\' written as \" and \\.
inline void appendEscaped(std::string* out, std::string_view text, bool quoting) {
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      *out += escape;
    } else {
      if (quoting && (c == '"' || c == '\\')) *out += '\\';
      *out += ch;
    }
  }
}

// `text` with every byte below 0x20 (and 0x7F) written as \xNN, so that it stays on one line of a message.
inline std::string oneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(&out, text, false);
  return out;
}

// A text in a listing of the console (docs/console.md, "Names and texts in listings"): in double quotes,
// '"' and '\' escaped with '\', every other byte below 0x20 (and 0x7F) as \xNN. So the text never leaves its
// quotes or its line, whatever it holds, and reads back to the same bytes.
inline std::string quotedText(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  appendEscaped(&out, text, true);
  return out + "\"";
}

// True when `name` can stand in a listing as it is, between blanks: not empty, and no blank, no byte below
// 0x21 (or 0x7F), no '"' and no '\'.
inline bool isPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

// A name in a listing whose fields are separated by blanks (LEVELS): as it is when it is plain, otherwise
// quoted as quotedText quotes it.
inline std::string listedName(std::string_view name) {
  return isPlainName(name) ? std::string(name) : quotedText(name);
}

}  // namespace hst::util
