// The selection set counted as the page's selection panel shows it: its top-level elements (a complex
// element once, its components not) by type and by level.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace hst::select {

struct SelectionCounts {
  uint64_t elements = 0;                              // top-level elements selected
  std::vector<std::pair<uint32_t, uint64_t>> types;   // (type, count), ascending type
  std::vector<std::pair<uint32_t, uint64_t>> levels;  // (level id, count), ascending id
};

// The selection set's counts; all zero and empty when nothing is selected. One pass over the set's bits
// with a counter per type and per level id (no map look-up per element): about 4 ms for 1,000,000
// selected elements (bench/counts_bench.cc, docs/benchmark.md).
SelectionCounts countSelection();

}  // namespace hst::select
