// The console as the status bar: what it shows of the selection set and the display set before a line, and
// the count it writes into the message field after the line when they changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hst {

// What the status bar shows of the selection set and the display set, taken when constructed.
struct SetCounts {
  SetCounts();
  uint64_t generation;
  size_t selected;
  int selectionDraws;
  size_t displayed;
  std::string displayViews;  // the views that show only the display set: "0,3,"
  int viewRedraws;
};

// After a line that redrew the display set or the selection, the status bar's count: "7 elements
// displayed" while views show only the display set (or "all elements displayed" when they stop), else "7
// elements selected". Nothing after a line that opened another drawing.
void showCountChange(const SetCounts& before);

}  // namespace hst
