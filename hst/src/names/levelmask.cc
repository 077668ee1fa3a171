// Level masks from lists of level names.
#include <hst/levelmask.h>

#include "model/design.h"

#include <string_view>

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

extern "C" StatusInt levelMask_parseString(BitMask** maskP, int mode, DgnModelRefP model, const char* text,
                                           int separator) {
  if (maskP == nullptr || text == nullptr || !hst::isModel(model)) return HST_ERR_BAD_ARG;
  if ((mode != HST_LEVELMASK_REPLACE && mode != HST_LEVELMASK_ADD) || separator < 1 || separator > 127)
    return HST_ERR_BAD_ARG;
  if (*maskP == nullptr) {
    StatusInt made = hstBitMask_create(maskP, 0);
    if (made != HST_SUCCESS) return made;
    uint32_t highest = 0;
    hstLevelTable_getHighestLevelId(&highest, model);
    made = hstBitMask_ensureCapacity(*maskP, highest);
    if (made != HST_SUCCESS) return made;
  } else if (mode == HST_LEVELMASK_REPLACE) {
    hstBitMask_setAll(*maskP, 0);
  }
  StatusInt status = HST_SUCCESS;
  std::string_view rest(text);
  while (true) {
    size_t cut = rest.find(static_cast<char>(separator));
    std::string_view name = trimBlanks(rest.substr(0, cut));
    if (!name.empty()) {
      const hst::Level* level = hst::findLevelByName(model, std::string(name));
      if (level == nullptr) {
        status = HST_ERR_NOT_FOUND;
      } else {
        StatusInt set = hstBitMask_setBit(*maskP, level->id - 1, 1);
        if (set != HST_SUCCESS) return set;
      }
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return status;
}
