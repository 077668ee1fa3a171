// The scanner's internal interface.
#pragma once

namespace hst::scan {

// Forgets the scan in progress.
void resetScan();

}  // namespace hst::scan
