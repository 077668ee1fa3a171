// The scanner's internal interface.
#pragma once

namespace hst {

// Forgets the scan in progress.
void resetScan();

}  // namespace hst
