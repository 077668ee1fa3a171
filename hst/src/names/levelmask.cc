// Level masks from lists of level names.
#include <hst/levelmask.h>
#include <hst/output.h>

#include "model/design.h"
#include "util/strings.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Blanks inside a name are kept, as they may belong to it. The result is a view into the caller's
// text and copies nothing.
std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The level of that name: the one named exactly, else the first in table order that differs only in case.
const hst::model::Level* levelNamed(DgnModelRefP model, std::string_view name) {
  // Kept as a fallback while the search for an exact match goes on. With levels "Walls" and
  // "WALLS", the name "WALLS" gives the second and "walls" the first.
  const hst::model::Level* caseBlind = nullptr;
  for (const hst::model::Level& level : model->levels) {
    if (level.name == name) return &level;
    if (caseBlind == nullptr && hst::util::equalsNoCase(level.name, name)) caseBlind = &level;
  }
  return caseBlind;
}

// Tells the user, in the message center, which names of the list are no level of the model.
void reportMissing(const std::vector<std::string_view>& missing, DgnModelRefP model, bool anySet) {
  std::string brief = missing.size() == 1 ? "Level not found: " : "Levels not found: ";
  for (size_t i = 0; i < missing.size(); ++i)
    brief += (i == 0 ? "\"" : ", \"") + std::string(missing[i]) + "\"";
  std::string detail = "model \"" + model->name + "\" has no level of " +
                       (missing.size() == 1 ? "that name" : "these names") +
                       (anySet ? "; the levels found are selected" : "; the list selects no level");
  hstOutput_messageCenter(HST_MSGCENTER_WARNING, brief.c_str(), detail.c_str(), 0);
}

}  // namespace

// Sets a bit for each listed level that exists. An unknown name does not stop the parsing: the
// others are still set, the user is told, and HST_ERR_NOT_FOUND is returned.
extern "C" StatusInt levelMask_parseString(BitMask** maskP, int mode, DgnModelRefP model, const char* text,
                                           int separator) {
  if (maskP == nullptr || text == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  // The range rules out NUL, which cannot occur within the text, and keeps the separator to one
  // ASCII byte, which is never part of a longer UTF-8 character.
  if ((mode != HST_LEVELMASK_REPLACE && mode != HST_LEVELMASK_ADD) || separator < 1 || separator > 127)
    return HST_ERR_BAD_ARG;
  // A mask made here is the caller's from then on, and stays in *maskP even when a later step
  // fails.
  if (*maskP == nullptr) {
    StatusInt made = hstBitMask_create(maskP, 0);
    if (made != HST_SUCCESS) return made;
    uint32_t highest = 0;
    hstLevelTable_getHighestLevelId(&highest, model);
    // Level id n is bit n - 1, so `highest` bits are enough for every level of the model.
    made = hstBitMask_ensureCapacity(*maskP, highest);
    if (made != HST_SUCCESS) return made;
  } else if (mode == HST_LEVELMASK_REPLACE) {
    hstBitMask_setAll(*maskP, 0);
  }
  std::vector<std::string_view> missing;
  std::string_view rest(text);
  while (true) {
    size_t cut = rest.find(static_cast<char>(separator));
    // For the last name `cut` is npos and substr takes all that is left. "Walls, Doors,,Roof"
    // split at commas gives three names, as the empty piece is skipped.
    std::string_view name = trimBlanks(rest.substr(0, cut));
    if (!name.empty()) {
      const hst::model::Level* level = levelNamed(model, name);
      if (level == nullptr) {
        missing.push_back(name);
      } else {
        StatusInt set = hstBitMask_setBit(*maskP, level->id - 1, 1);
        if (set != HST_SUCCESS) return set;
      }
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (missing.empty()) return HST_SUCCESS;
  // The views in `missing` point into `text`, so the report has to be made before returning.
  reportMissing(missing, model, hstBitMask_anyBitSet(*maskP) != 0);
  return HST_ERR_NOT_FOUND;
}
