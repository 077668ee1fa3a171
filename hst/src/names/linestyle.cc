// Line styles by name.
#include <hst/linestyle.h>

#include "model/design.h"

#include <string_view>

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  if (!ignoreCase) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

}  // namespace

extern "C" StatusInt hstLineStyle_numberFromName(int32_t* numberP, const char* name, DgnModelRefP model,
                                                 int matchMode) {
  if (numberP == nullptr || name == nullptr || !hst::isModel(model)) return HST_ERR_BAD_ARG;
  if (matchMode != HST_LINESTYLE_EXACT && matchMode != HST_LINESTYLE_NO_CASE) return HST_ERR_BAD_ARG;
  for (const hst::LineStyle& style : model->lineStyles) {
    if (sameName(style.name, name, matchMode == HST_LINESTYLE_NO_CASE)) {
      *numberP = style.number;
      return HST_SUCCESS;
    }
  }
  return HST_ERR_NOT_FOUND;
}
