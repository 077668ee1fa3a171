#include "status_bar.h"

#include <hst/output.h>
#include <hst/view.h>

#include "host/console_services.h"

namespace hst {
namespace {

std::string displayOnlyViews() {
  std::string views;
  for (int v = 0; v < HST_VIEW_COUNT; ++v)
    if (host::viewShowsDisplaySetOnly(v)) views += std::to_string(v) + ",";
  return views;
}

int totalViewRedraws() {
  int redraws = 0;
  for (int v = 0; v < HST_VIEW_COUNT; ++v) redraws += host::viewRedrawCount(v);
  return redraws;
}

std::string elementCount(size_t n, const char* what) {
  return std::to_string(n) + (n == 1 ? " element " : " elements ") + what;
}

}  // namespace

SetCounts::SetCounts()
    : generation(host::drawingGeneration()),
      selected(host::selectedCount()),
      selectionDraws(host::selectionDrawCount()),
      displayed(host::displayedCount()),
      displayViews(displayOnlyViews()),
      viewRedraws(totalViewRedraws()) {}

// After a line that redrew the display set or the selection, the status bar's count: "7 elements
// displayed" while views show only the display set (or "all elements displayed" when they stop), else "7
// elements selected". Nothing after a line that opened another drawing.
void showCountChange(const SetCounts& before) {
  SetCounts after;
  if (after.generation != before.generation) return;
  if (after.displayViews != before.displayViews || after.displayed != before.displayed ||
      after.viewRedraws != before.viewRedraws) {
    if (!after.displayViews.empty())
      hstOutput_message(elementCount(after.displayed, "displayed").c_str());
    else if (!before.displayViews.empty() || after.displayed != before.displayed)
      hstOutput_message("all elements displayed");
    return;
  }
  if (after.selected != before.selected || after.selectionDraws != before.selectionDraws)
    hstOutput_message(elementCount(after.selected, "selected").c_str());
}

}  // namespace hst
