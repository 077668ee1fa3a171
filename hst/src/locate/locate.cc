// Element location: the one filter slot, the locked-element switch and the element just located.
#include <hst/element.h>
#include <hst/locate.h>
#include <hst/scan.h>

#include "locate/locate.h"
#include "model/design.h"
#include "system/task.h"

#include <cstring>

namespace hst::locate {
namespace {

// The filter and its task are set and cleared together, as are the located model and position.
struct LocateState {
  HstLocateFilter filter = nullptr;
  system::Task* filterTask =
      nullptr;  // the task that installed it; its scope is current while the filter runs
  bool allowLocked = false;
  DgnModelRefP locatedModel = nullptr;
  uint32_t locatedPos = HST_NO_FILE_POSITION;
};

LocateState& state() {
  static LocateState s;
  return s;
}

}  // namespace

// HST_SUCCESS means a verdict was reached, not that the element was accepted: the caller must read
// result->accepted. The error returns come before *result is touched.
StatusInt offerElement(DgnModelRefP model, uint32_t filePos, int viewNumber, LocateResult* result) {
  if (result == nullptr || !model::isModel(model)) return HST_ERR_BAD_ARG;
  const HstElementHeader* element = model::elementAt(model, filePos);
  if (element == nullptr || (element->flags & HST_ELEMENT_DELETED) != 0) return HST_ERR_NOT_FOUND;
  *result = LocateResult{};
  LocateState& s = state();
  // Tested ahead of the filter, so a filter sees a locked element only while allowLocked is on.
  if ((element->properties & HST_PROP_LOCKED) != 0 && !s.allowLocked) {
    result->rejectText = "Element is locked";
    return HST_SUCCESS;
  }
  if (s.filter != nullptr) {
    // Zeroed so that a filter refusing without writing a text yields "".
    char rejectText[kRejectTextSize] = {};
    int verdict;
    {
      system::TaskScope scope(s.filterTask);
      verdict = s.filter(HST_LOCATE_REASON_POINT, element, model, filePos, nullptr, viewNumber,
                         kRejectTextSize, rejectText);
    }
    // Only exactly 1 accepts: a verdict of 0, 2 or -1 refuses, and the element located earlier
    // stays recorded.
    if (verdict != 1) {
      rejectText[kRejectTextSize - 1] = '\0';  // a filter that filled the buffer to the end is cut there
      result->rejectText = rejectText;
      return HST_SUCCESS;
    }
  }
  result->accepted = true;
  s.locatedModel = model;
  s.locatedPos = filePos;
  return HST_SUCCESS;
}

uint32_t lastLocated(DgnModelRefP* modelP) {
  LocateState& s = state();
  // The kept pointer may outlive its design, so it is looked up again on each call before being
  // handed out.
  bool valid = s.locatedModel != nullptr && model::elementAt(s.locatedModel, s.locatedPos) != nullptr;
  if (modelP != nullptr) *modelP = valid ? s.locatedModel : nullptr;
  return valid ? s.locatedPos : HST_NO_FILE_POSITION;
}

bool locateFilterInstalled() {
  return state().filter != nullptr;
}

// Another task's filter stays installed.
void forgetLocate(system::Task* task) {
  if (state().filterTask == task) {
    state().filter = nullptr;
    state().filterTask = nullptr;
  }
}

void resetLocate() {
  state() = LocateState{};
}

}  // namespace hst::locate

extern "C" {

// A null filter uninstalls the current one and clears its task too.
StatusInt hstLocate_setFunction(int slot, HstLocateFilter filter) {
  if (slot != HST_LOCATE_FILTER_SLOT) return HST_ERR_BAD_ARG;
  hst::locate::state().filter = filter;
  hst::locate::state().filterTask = filter != nullptr ? hst::system::currentTask() : nullptr;
  return HST_SUCCESS;
}

// Leaves the installed filter in place.
StatusInt hstLocate_init(void) {
  hst::locate::state().allowLocked = false;
  hst::locate::state().locatedModel = nullptr;
  hst::locate::state().locatedPos = HST_NO_FILE_POSITION;
  return HST_SUCCESS;
}

// Unlike hstLocate_init, keeps the allowLocked setting.
StatusInt hstLocate_restart(int /*reserved*/) {
  hst::locate::state().locatedModel = nullptr;
  hst::locate::state().locatedPos = HST_NO_FILE_POSITION;
  return HST_SUCCESS;
}

// Holds until hstLocate_init or resetLocate turns it off.
StatusInt hstLocate_allowLocked(void) {
  hst::locate::state().allowLocked = true;
  return HST_SUCCESS;
}

}  // extern "C"
