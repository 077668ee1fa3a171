#include "command_args.h"

#include <charconv>
#include <system_error>

#include "util/strings.h"

namespace hst {

// A file name argument: the trimmed rest of the line, without surrounding double quotes.
std::string fileArgument(const std::string& args) {
  std::string name = util::trim(args);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

// Reads a whole decimal or 0x hexadecimal integer (with an optional sign) of `kind`; nothing wraps.
bool parseNumber(const std::string& text, const NumberKind& kind, int64_t* value, std::string* error) {
  const std::string t = util::trim(text);
  size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  const bool negative = i == 1 && t[0] == '-';
  int base = 10;
  if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(t.data() + i, t.data() + t.size(), magnitude, base);
  if (i >= t.size() || end != t.data() + t.size() || ec == std::errc::invalid_argument) {
    *error = "\"" + t + "\" is not an integer (" + kind.what + ")";
    return false;
  }
  constexpr uint64_t kLowest = uint64_t{1} << 63;  // the magnitude of INT64_MIN
  const bool representable = ec == std::errc() && magnitude <= (negative ? kLowest : uint64_t{INT64_MAX});
  const int64_t v = !representable                     ? 0
                    : negative && magnitude == kLowest ? INT64_MIN
                    : negative                         ? -static_cast<int64_t>(magnitude)
                                                       : static_cast<int64_t>(magnitude);
  if (!representable || v < kind.low || v > kind.high) {
    *error = t + " is out of range for " + kind.what + " (" + std::to_string(kind.low) + " to " +
             std::to_string(kind.high) + ")";
    return false;
  }
  *value = v;
  return true;
}

}  // namespace hst
