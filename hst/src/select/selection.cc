// The selection set: one ElementSet and the counters of what the host showed of it.
#include <hst/select.h>

#include "select/selection.h"

namespace hst::select {
namespace {

struct SelectionState {
  ElementSet set;
  int shownCount = -1;  // as given by the last hstSelect_updateElemCount
  int drawCount = 0;    // redraws of the selection
  int lastOrigin = 0;   // the origin of the last add or remove
};

// Constant-initialised, so that the calls made for every element reach it without a guard.
constinit SelectionState theState;

SelectionState& state() {
  return theState;
}

void afterChange(int drawMode, int origin) {
  state().lastOrigin = origin;
  if (drawMode == HST_SELECT_DRAW_NOW) ++state().drawCount;
}

// hstSelect_addElementEx, the long way.
[[gnu::noinline]] StatusInt addElement(uint32_t filePos, DgnModelRefP model, int drawMode, int origin) {
  StatusInt status = state().set.add(model, filePos);
  if (status == HST_SUCCESS) afterChange(drawMode, origin);
  return status;
}

// hstSelect_removeElementEx, the long way.
[[gnu::noinline]] StatusInt removeElement(uint32_t filePos, DgnModelRefP model, int drawMode, int origin) {
  StatusInt status = state().set.remove(model, filePos);
  if (status == HST_SUCCESS) afterChange(drawMode, origin);
  return status;
}

}  // namespace

ElementSet& selectionSet() {
  return state().set;
}

std::vector<uint32_t> selectedPositions() {
  return state().set.positions();
}

DgnModelRefP selectionModel() {
  return state().set.empty() ? nullptr : state().set.model();
}

std::string describeSelection() {
  return "selected " + std::to_string(state().set.size()) + "\n" + state().set.describe();
}

int shownSelectionCount() {
  return state().shownCount;
}

int selectionDrawCount() {
  return state().drawCount;
}

void resetSelection() {
  state() = SelectionState{};
}

}  // namespace hst::select

extern "C" {

StatusInt hstSelect_freeAll(void) {
  hst::select::state().set.clear();
  return HST_SUCCESS;
}

StatusInt hstSelect_allElements(void) {
  hst::select::state().set.addAll(hstModelRef_getActive());
  return HST_SUCCESS;
}

// A scan adds or removes every element it judges: what the set can do inline is done without saving a
// register, and everything else goes the long way.
StatusInt hstSelect_addElementEx(uint32_t filePos, DgnModelRefP model, int drawMode, int origin,
                                 int /*reserved1*/, int /*reserved2*/, int /*reserved3*/) {
  if (hst::select::state().set.addedInline(model, filePos)) [[likely]] {
    hst::select::afterChange(drawMode, origin);
    return HST_SUCCESS;
  }
  return hst::select::addElement(filePos, model, drawMode, origin);
}

StatusInt hstSelect_removeElementEx(uint32_t filePos, DgnModelRefP model, int drawMode, int origin,
                                    int /*reserved*/) {
  if (hst::select::state().set.removedInline(model, filePos)) [[likely]] {
    hst::select::afterChange(drawMode, origin);
    return HST_SUCCESS;
  }
  return hst::select::removeElement(filePos, model, drawMode, origin);
}

StatusInt hstSelect_drawInAllViews(void) {
  ++hst::select::state().drawCount;
  return HST_SUCCESS;
}

StatusInt hstSelect_updateElemCount(void) {
  hst::select::state().shownCount = static_cast<int>(hst::select::state().set.size());
  return HST_SUCCESS;
}

int hstSelect_isActive(void) {
  return hst::select::state().set.empty() ? 0 : 1;
}

int hstSelect_numSelected(void) {
  return static_cast<int>(hst::select::state().set.size());
}

}  // extern "C"
