// The selection-panel benchmark: the execute benchmark's drawing of 1,000,000 elements (bench/drawing.h) with
// every element selected, counted by type and by level as the page's selection panel counts them
// (countSelection), and the same counts taken by a std::map per type and level over the set's positions
// for comparison, side by side in one run. It prints one machine-readable line (docs/benchmark.md).
#include <hst/model.h>

#include "design/reader.h"
#include "drawing.h"
#include "model/design.h"
#include "select/selection.h"
#include "select/selection_counts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "counts_bench: %s\n", what.c_str());
  std::exit(1);
}

// The counts by maps over the positions: what the panel did before countSelection.
uint64_t countByMaps(DgnModelRefP model) {
  std::map<uint32_t, uint64_t> byType, byLevel;
  uint64_t total = 0;
  for (uint32_t pos : hst::select::selectionSet().positions()) {
    const HstElementHeader* e = hst::model::elementAt(model, pos);
    if (e == nullptr || (e->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0) continue;
    ++byType[e->type], ++byLevel[e->level], ++total;
  }
  return total + byType.size() + byLevel.size();
}

template <typename Fn>
double medianMs(int runs, Fn fn) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  size_t size = 1000000;
  int runs = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
      size = std::strtoul(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      fail("usage: counts_bench [--size N] [--runs N]");
  }
  {
    size_t stored = 0;
    std::string text = bench::Generator(size).build(&stored);
    std::string error;
    if (hst::design::openDesignText(text, "counts_bench.json", &error) != HST_SUCCESS)
      fail("the generated drawing does not open: " + error);
  }
  DgnModelRefP model = hstModelRef_getActive();
  hst::select::selectionSet().addAll(model);
  hst::select::SelectionCounts counts;
  const double ms = medianMs(runs, [&] { counts = hst::select::countSelection(); });
  uint64_t sink = 0;
  const double mapMs = medianMs(runs, [&] { sink += countByMaps(model); });
  if (sink == 0) fail("the maps counted nothing");
  std::printf(
      "# selection counts: %zu elements, %zu selected, %llu top-level in %zu types and %zu levels, %d runs\n",
      hst::model::elementCount(model), hst::select::selectionSet().size(),
      static_cast<unsigned long long>(counts.elements), counts.types.size(), counts.levels.size(), runs);
  std::printf("selection-counts elements=%zu selected=%zu ms=%.1f map_ms=%.1f\n",
              hst::model::elementCount(model), hst::select::selectionSet().size(), ms, mapMs);
  return 0;
}
