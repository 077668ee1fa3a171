/*
 * Tallies the selection set by walking its index bits once, skipping complex components, and then
 * turns the counters that are not zero into lists ordered by type and by level id.
 */
#include "select/selection_counts.h"

#include <hst/element.h>

#include "model/design.h"
#include "model/design_limits.h"
#include "select/element_set.h"
#include "select/selection.h"

#include <map>

namespace hst::select {

SelectionCounts countSelection() {
  SelectionCounts counts;
  ElementSet& set = selectionSet();
  DgnModelRefP model = set.model();
  if (model == nullptr || !model::isModel(model)) return counts;
  std::vector<uint64_t> byType(uint32_t{UINT16_MAX} + 1, 0);
  std::vector<uint64_t> byLevel(size_t{model::limits::kMaxLevelId} + 1, 0);
  std::map<uint32_t, uint64_t> beyond;  // level ids no level table holds, should an element have one
  const std::vector<uint64_t> bits = set.indexBits();
  for (size_t word = 0; word < bits.size(); ++word) {
    // Clearing the lowest set bit each time visits only selected elements, so sparse words cost
    // little.
    for (uint64_t w = bits[word]; w != 0; w &= w - 1) {
      const size_t index = word * 64 + static_cast<size_t>(__builtin_ctzll(w));
      const HstElementHeader& e = *model::elementAtIndex(model, index);
      if ((e.flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0) continue;
      ++byType[e.type];
      if (e.level < byLevel.size())
        ++byLevel[e.level];
      else
        ++beyond[e.level];
      ++counts.elements;
    }
  }
  for (uint32_t type = 0; type < byType.size(); ++type)
    if (byType[type] != 0) counts.types.emplace_back(type, byType[type]);
  for (uint32_t id = 0; id < byLevel.size(); ++id)
    if (byLevel[id] != 0) counts.levels.emplace_back(id, byLevel[id]);
  // Ids in beyond are all at least byLevel.size() and the map is ordered, so appending them keeps
  // the levels ascending.
  counts.levels.insert(counts.levels.end(), beyond.begin(), beyond.end());
  return counts;
}

}  // namespace hst::select
