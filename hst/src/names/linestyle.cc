// Line styles by name.
#include <hst/linestyle.h>

#include "model/design.h"
#include "util/strings.h"

#include <string_view>

namespace {

// Without ignoreCase the bytes must match exactly.
bool sameName(std::string_view a, std::string_view b, bool ignoreCase) {
  return ignoreCase ? hst::util::equalsNoCase(a, b) : a == b;
}

}  // namespace

// The first match in table order wins, so without case an earlier "DASH" is taken for "dash" even
// if "dash" itself follows. *numberP is written only on success.
extern "C" StatusInt hstLineStyle_numberFromName(int32_t* numberP, const char* name, DgnModelRefP model,
                                                 int matchMode) {
  if (numberP == nullptr || name == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  // An unknown mode is refused rather than treated as an exact match.
  if (matchMode != HST_LINESTYLE_EXACT && matchMode != HST_LINESTYLE_NO_CASE) return HST_ERR_BAD_ARG;
  for (const hst::model::LineStyle& style : model->lineStyles) {
    if (sameName(style.name, name, matchMode == HST_LINESTYLE_NO_CASE)) {
      *numberP = style.number;
      return HST_SUCCESS;
    }
  }
  return HST_ERR_NOT_FOUND;
}

// A null model means the active one. The caller gets a list to destroy, empty if the model has no
// styles, or null on failure.
extern "C" StringList* hstLineStyle_nameGetStringList(DgnModelRefP model, int) {
  if (model == nullptr) model = hstModelRef_getActive();
  if (!hst::model::isModel(model)) return nullptr;
  StringList* list = hstStringList_create(0, 1);
  if (list == nullptr) return nullptr;
  for (const hst::model::LineStyle& style : model->lineStyles) {
    int row = 0;
    // `row` is set by the insertion, so the member is filled only after that succeeded.
    if (hstStringList_insertMember(&row, list, -1, 1) != HST_SUCCESS ||
        hstStringList_setMember(list, row, style.name.c_str(), &style.number) != HST_SUCCESS) {
      // A partly filled list is destroyed, so the caller never sees one with styles left out.
      hstStringList_destroy(list);
      return nullptr;
    }
  }
  return list;
}
