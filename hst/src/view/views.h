// The views' and the display set's internal interface: what the console shows and changes.
#pragma once

#include "select/element_set.h"

#include <string>

namespace hst::view {

// The display set itself.
select::ElementSet& displaySet();

// Opens (true) or closes a view; false for a view number out of range.
bool setViewActive(int viewNumber, bool active);

// Whether display control `control` of the view is on (false out of range).
bool viewDisplayControl(int viewNumber, int control);

// True when the view is active and shows only the display set (control 53 on).
bool viewShowsDisplaySetOnly(int viewNumber);

// How many times the view was redrawn (hstView_updateMulti, or a display-set change with redraw) since
// the start or the last reset; 0 out of range.
int viewRedrawCount(int viewNumber);

// The console's description: "display <N> views=<v,v,...|none>\n", the views being those that show only the
// display set, then one line per element of the display set in file order,
// "<file position> id=<element id> type=<type>[ handle=<hex>]\n" (ElementSet::describe).
std::string describeDisplaySet();

// Empties the display set; views 0 to 3 active, 4 to 7 not, every control off, redraw counts 0.
void resetViews();

}  // namespace hst::view
