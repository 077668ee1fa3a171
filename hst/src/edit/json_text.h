// The JSON text the edit module writes (saved design files, exports): strings and numbers.
#pragma once

#include <string>
#include <string_view>

namespace hst::edit {

// Appends `text` as a JSON string: '"' and '\' escaped, bytes below 0x20 as \u00XX. A byte sequence that is
// not UTF-8 becomes U+FFFD (callers that must keep every byte check isValidUtf8 first).
void appendJsonString(std::string& out, std::string_view text);

// Appends the shortest number that reads back as the same double (-0 as -0.0, which keeps its sign).
// REQUIRES: `value` is finite.
void appendJsonNumber(std::string& out, double value);

}  // namespace hst::edit
