// Typed distances to units of resolution.
#include <hst/model.h>
#include <hst/units.h>

#include "util/strings.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace hst::units {
namespace {

struct Unit {
  const char* name;
  bool subUnits;  // multiply by the model's units of resolution per sub-unit
};

// The entry with a null name ends the table: the lookup in hstString_toUors stops there, so new
// units go before it.
const Unit kUnits[] = {
    {"su", true},
    {"uor", false},
    {nullptr, false},
};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace
}  // namespace hst::units

// Reads blanks, an optional sign, a decimal number, an optional unit and blanks, and refuses
// anything after that. *uorsP is written only on success. With 1000 units of resolution per
// sub-unit, "-1.5 su" gives -1500 and "-1.5 uor" gives -1.5.
extern "C" StatusInt hstString_toUors(double* uorsP, const char* text) {
  if (uorsP == nullptr || text == nullptr) return HST_ERR_BAD_ARG;
  std::string_view s(text);
  size_t i = 0;
  while (i < s.size() && hst::units::isBlank(s[i])) ++i;
  bool negative = false;
  // Taken here because std::from_chars accepts no '+'. A second sign then leaves no digits and is
  // refused.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  size_t numberStart = i;
  size_t digits = 0;
  while (i < s.size() && hst::units::isDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && hst::units::isDigit(s[i])) ++i, ++digits;
  }
  // "5." and ".5" pass with one digit each; "." alone does not.
  if (digits == 0) return HST_ERR_BAD_FORMAT;
  double value = 0;
  // An exponent is never part of the number: "1e3" leaves "e3" to be looked up as a unit, which
  // fails.
  auto [end, ec] = std::from_chars(s.data() + numberStart, s.data() + i, value, std::chars_format::fixed);
  if (ec != std::errc{} || end != s.data() + i) return HST_ERR_BAD_FORMAT;

  while (i < s.size() && hst::units::isBlank(s[i])) ++i;
  size_t unitStart = i;
  while (i < s.size() && !hst::units::isBlank(s[i])) ++i;
  std::string_view unitName = s.substr(unitStart, i - unitStart);
  while (i < s.size() && hst::units::isBlank(s[i])) ++i;
  if (i != s.size()) return HST_ERR_BAD_FORMAT;

  bool subUnits = true;
  if (!unitName.empty()) {
    const hst::units::Unit* unit = hst::units::kUnits;
    while (unit->name != nullptr && !hst::util::equalsNoCase(unitName, unit->name)) ++unit;
    if (unit->name == nullptr) return HST_ERR_BAD_FORMAT;
    subUnits = unit->subUnits;
  }
  double uors = subUnits ? value * hstModelRef_getUorPerSub(hstModelRef_getActive()) : value;
  // The product can overflow even when the number itself fitted a double.
  if (!std::isfinite(uors)) return HST_ERR_BAD_FORMAT;
  *uorsP = negative ? -uors : uors;
  return HST_SUCCESS;
}
