/*
 * Builds JSON text by appending to the caller's string: one function writes quoted strings, the
 * other finite doubles.
 */
#include "edit/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "util/utf.h"

namespace hst::edit {

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = bytes[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      char32_t cp;
      const size_t used = util::decodeUtf8(bytes + i, text.size() - i, &cp);
      char encoded[4];
      out.append(encoded, util::encodeUtf8(cp, encoded));  // the same bytes, or U+FFFD for a malformed run
      // Steps by the bytes read, not those written: a malformed run and its replacement can differ
      // in length.
      i += used;
    }
  }
  out += '"';
}

void appendJsonNumber(std::string& out, double value) {
  // -0 compares equal to 0, so signbit is needed to tell them apart.
  if (value == 0 && std::signbit(value)) {
    out += "-0.0";
    return;
  }
  // Ample: the longest shortest forms, such as -2.2250738585072014e-308, take 24 characters.
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace hst::edit
