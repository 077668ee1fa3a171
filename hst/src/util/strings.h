// Small text helpers shared by the host's parsers and its console.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace hst {

// `text` without the white space at either end.
inline std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace hst
