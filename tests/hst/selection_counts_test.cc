// The selection panel's counts against a plain count of the selection set's top-level elements.
#include <gtest/gtest.h>

#include <map>

#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "select/selection.h"
#include "select/selection_counts.h"

namespace {

using Counted = std::vector<std::pair<uint32_t, uint64_t>>;

// The expected counts are worked out from the selection itself, so the test depends on the sample
// only for holding more than three element types.
TEST(SelectionCounts, CountTheTopLevelElementsByTypeAndLevel) {
  hst::host::resetHost();
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(std::string(HST_SOURCE_DIR) + "/examples/sample.json", &error),
            HST_SUCCESS)
      << error;
  DgnModelRefP model = hstModelRef_getActive();
  struct Row {
    const char* name;
    size_t every;  // every n-th element selected; 0 none
  };
  for (const Row& row : {Row{"nothing", 0}, Row{"all", 1}, Row{"every third", 3}}) {
    SCOPED_TRACE(row.name);
    // The selection set is shared by the whole process, so what the previous row selected would
    // otherwise be counted again.
    hst::select::selectionSet().clear();
    // With 3, positions 0, 3, 6 and so on are added. The 0 case has to skip the loop, since a step
    // of 0 would never end it.
    if (row.every != 0)
      for (size_t i = 0; i < model->positions.size(); i += row.every)
        hst::select::selectionSet().add(model, model->positions[i]);
    std::map<uint32_t, uint64_t> types, levels;
    uint64_t top = 0;
    for (uint32_t pos : hst::select::selectionSet().positions()) {
      const HstElementHeader& e = *hst::model::elementAt(model, pos);
      if ((e.flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0) continue;
      ++types[e.type], ++levels[e.level], ++top;
    }
    const hst::select::SelectionCounts counts = hst::select::countSelection();
    EXPECT_EQ(counts.elements, top);
    // A std::map iterates by ascending key, so these comparisons also require sorted pairs with
    // one entry per type or level.
    EXPECT_EQ(counts.types, Counted(types.begin(), types.end()));
    EXPECT_EQ(counts.levels, Counted(levels.begin(), levels.end()));
    if (row.every == 1) {
      EXPECT_GT(counts.types.size(), 3u);
    }
  }
  hst::host::resetHost();
}

}  // namespace
