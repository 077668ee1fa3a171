// The eight views (active flag, display controls, redraw count) and the display set.
#include <hst/view.h>

#include "select/selection.h"
#include "view/views.h"

#include <array>
#include <cstdint>

namespace hst::view {
namespace {

// Closing a view through setViewActive keeps its controls and redraw count, so reopening it brings
// the same settings back.
struct View {
  bool active = false;
  uint64_t controls = 0;  // bit c: display control c is on
  int redraws = 0;
};

// Holds all state of this module in one instance; resetViews relies on the constructor to open
// views 0 to 3 again.
struct ViewState {
  ViewState() {
    for (int v = 0; v < 4; ++v) views[static_cast<size_t>(v)].active = true;
  }
  std::array<View, HST_VIEW_COUNT> views;
  select::ElementSet displaySet;
};

ViewState& state() {
  static ViewState s;
  return s;
}

bool validView(int viewNumber) {
  return viewNumber >= 0 && viewNumber < HST_VIEW_COUNT;
}

// Does no range check: callers first pass the number through validView or loop below
// HST_VIEW_COUNT.
View& viewAt(int viewNumber) {
  return state().views[static_cast<size_t>(viewNumber)];
}

void redrawDisplaySetViews() {
  for (int v = 0; v < HST_VIEW_COUNT; ++v)
    if (viewShowsDisplaySetOnly(v)) ++viewAt(v).redraws;
}

}  // namespace

select::ElementSet& displaySet() {
  return state().displaySet;
}

bool setViewActive(int viewNumber, bool active) {
  if (!validView(viewNumber)) return false;
  viewAt(viewNumber).active = active;
  return true;
}

bool viewDisplayControl(int viewNumber, int control) {
  if (!validView(viewNumber) || control < 0 || control > 63) return false;
  // The shift is evaluated before the mask: with only control 53 on, shifting right by 53 leaves
  // 1. The check above keeps the shift below the word's 64 bits.
  return (viewAt(viewNumber).controls >> control & 1) != 0;
}

bool viewShowsDisplaySetOnly(int viewNumber) {
  return validView(viewNumber) && viewAt(viewNumber).active &&
         viewDisplayControl(viewNumber, HST_VIEW_DISPLAY_SET_ONLY);
}

int viewRedrawCount(int viewNumber) {
  return validView(viewNumber) ? viewAt(viewNumber).redraws : 0;
}

std::string describeDisplaySet() {
  std::string views;
  // Views 0 and 2 give "0,2": the comma is added only once the list has text.
  for (int v = 0; v < HST_VIEW_COUNT; ++v)
    if (viewShowsDisplaySetOnly(v)) views += (views.empty() ? "" : ",") + std::to_string(v);
  return "display " + std::to_string(displaySet().size()) + " views=" + (views.empty() ? "none" : views) +
         "\n" + displaySet().describe();
}

void resetViews() {
  // Assigns into the static object, so a reference obtained earlier from displaySet() stays valid
  // and sees the emptied set.
  state() = ViewState{};
}

}  // namespace hst::view

extern "C" {

StatusInt hstDisplaySet_addSelectionSet(int redraw) {
  StatusInt status = hst::view::displaySet().addSet(hst::select::selectionSet());
  // A failed add is returned to the caller without counting a redraw.
  if (status == HST_SUCCESS && redraw != 0) hst::view::redrawDisplaySetViews();
  return status;
}

StatusInt hstDisplaySet_clear(int redraw) {
  hst::view::displaySet().clear();
  if (redraw != 0) hst::view::redrawDisplaySetViews();
  return HST_SUCCESS;
}

int hstView_isActive(int viewNumber) {
  return hst::view::validView(viewNumber) && hst::view::viewAt(viewNumber).active ? 1 : 0;
}

StatusInt hstView_setDisplayControl(int control, int viewNumber, int on) {
  if (!hst::view::validView(viewNumber) || control < 0 || control > 63) return HST_ERR_BAD_ARG;
  // The one must be 64 bits wide, since control 53 lies beyond a 32-bit int.
  uint64_t bit = uint64_t{1} << control;
  uint64_t& controls = hst::view::viewAt(viewNumber).controls;
  controls = on != 0 ? controls | bit : controls & ~bit;
  return HST_SUCCESS;
}

StatusInt hstView_updateMulti(const int* viewMarks, int /*drawMode*/, int /*incremental*/, int /*reserved1*/,
                              int /*reserved2*/) {
  if (viewMarks == nullptr) return HST_ERR_BAD_ARG;
  // Reads HST_VIEW_COUNT marks, so the array must hold that many; a marked view counts even when
  // inactive.
  for (int v = 0; v < HST_VIEW_COUNT; ++v)
    if (viewMarks[v] != 0) ++hst::view::viewAt(v).redraws;
  return HST_SUCCESS;
}

}  // extern "C"
