// The locate's internal interface: offering an element as a user pointing at it would (the console's LOCATE),
// the element just located, and the task clean-up.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

#include <cstdint>
#include <string>

namespace hst::system {
struct Task;
}  // namespace hst::system

namespace hst::locate {

// Size of the reject-text buffer the host hands the filter.
constexpr int kRejectTextSize = 256;

struct LocateResult {
  bool accepted = false;
  std::string rejectText;  // the filter's text, or the host's own for a locked element; "" when accepted
};

// Offers the element at `filePos` of `model` as a user pointing at it in `viewNumber` (-1: none) would: a
// locked element is refused with the host's reject text "Element is locked" unless locked elements are
// allowed; otherwise the installed filter, if any, decides (reason HST_LOCATE_REASON_POINT, no point). An
// accepted element becomes the element just located. Returns HST_SUCCESS with *result filled, or
// HST_ERR_NOT_FOUND (no element starts there, or it is deleted; nothing changes), HST_ERR_BAD_ARG (no model
// or null result).
StatusInt offerElement(DgnModelRefP model, uint32_t filePos, int viewNumber, LocateResult* result);

// The element just located: its file position, and its model in *modelP (when not null). HST_NO_FILE_POSITION
// (and a null model) when there is none, or its model has gone.
uint32_t lastLocated(DgnModelRefP* modelP);

// True while a filter is installed.
bool locateFilterInstalled();

// Removes the task's filter (the task is going).
void forgetLocate(system::Task* task);

// No filter, locked elements refused, nothing located.
void resetLocate();

}  // namespace hst::locate
