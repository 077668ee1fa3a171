// The selection set's internal interface: what the console lists and the display set copies.
#pragma once

#include <hst/model.h>

#include "select/element_set.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hst::select {

// The selection set itself (the display set copies from it).
ElementSet& selectionSet();

// The selected file positions, ascending, and the model they belong to (null when the set is empty).
std::vector<uint32_t> selectedPositions();
DgnModelRefP selectionModel();

// The console's SELECTION listing: "selected <N>\n" and then one line per element in file order,
// "<file position> id=<element id> type=<type>[ handle=<hex>]\n" (ElementSet::describe).
std::string describeSelection();

// What the host last showed of the set: the count given by hstSelect_updateElemCount (-1 before the first
// call), and how many times hstSelect_drawInAllViews or an immediate add or remove redrew it.
int shownSelectionCount();
int selectionDrawCount();

// Empties the set and forgets the counters.
void resetSelection();

}  // namespace hst::select
