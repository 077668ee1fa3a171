// The draw record of hstElmdscr_display (hst/elmdscr.h): the host draws no picture for it, it notes what it
// was asked to draw, for the console and the tests.
#pragma once

#include <cstdint>
#include <vector>

namespace hst::elements {

// The number of elements drawn since the start or the last reset.
uint64_t drawnCount();

// The file positions of the elements the last hstElmdscr_display call drew, in the order drawn.
const std::vector<uint32_t>& lastDrawn();

// Forgets the record.
void resetDrawRecord();

}  // namespace hst::elements
