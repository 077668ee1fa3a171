/*
 * Holds the process-wide stop flag, false at first and created on first use.
 */
#include "host_queue.h"

namespace hst::page {

std::atomic<bool>& serverStopping() {
  static std::atomic<bool> stopping{false};
  return stopping;
}

}  // namespace hst::page
