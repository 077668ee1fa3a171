// PICKATTR EXECUTE in each mode, through the host: key-ins into the loaded plug-in, the selection set,
// display set, views and locate read back from the host, the expected elements worked out from the drawing
// itself.
#include <hst/element.h>
#include <hst/model.h>
#include <hst/view.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "design/reader.h"
#include "host/loader.h"
#include "host/reset.h"
#include "import/import.h"
#include "locate/locate.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "select/selection.h"
#include "view/views.h"

namespace {

// Sends PICKATTR key-ins to the loaded plug-in and compares what the host then holds with lists
// made by walking the drawing's own elements. A test sets criteria, sense or mode, executes, and
// reads the selection set, the display set and view states, or offers single elements to the
// locate. Settings last from one key-in to the next within a test, so later steps build on earlier
// ones. Each test starts with the sample drawing and a newly loaded plug-in, and the host is reset
// after it.
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

class Execute : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
    ASSERT_EQ(hst::host::loadApplication("pickattr", {}, nullptr, &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
  }
  void TearDown() override { hst::host::resetHost(); }

  static void keyins(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
      std::string error;
      ASSERT_EQ(hst::parse::runKeyin(line, &error), HST_SUCCESS) << line << ": " << error;
    }
  }

  bool lockedLevel(const HstElementHeader* e) const {
    const hst::model::Level* level = hst::model::findLevel(model_, e->level);
    return level != nullptr && level->locked;
  }

  // The outermost elements of the given types on unlocked levels: what an inclusive type search selects.
  std::vector<uint32_t> topLevelOfTypes(std::initializer_list<int> types) const {
    std::vector<uint32_t> out;
    for (uint32_t p : model_->positions) {
      const HstElementHeader* e = hst::model::elementAt(model_, p);
      if (e->flags & (HST_ELEMENT_COMPLEX_COMPONENT | HST_ELEMENT_DELETED)) continue;
      for (int t : types)
        if (e->type == t && !lockedLevel(e)) out.push_back(p);
    }
    return out;
  }

  int levelLockMessages() const {
    int n = 0;
    for (const hst::output::OutputEntry& entry : hst::output::outputLog())
      n += entry.kind == hst::output::OutputKind::MessageCenter;
    return n;
  }

  // The active model of the open drawing. A test that opens another drawing has to fetch it again.
  DgnModelRefP model_ = nullptr;
};

TEST_F(Execute, SelectionModeSelectsExactlyTheMatches) {
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE LINE,ARC", "PICKATTR EXECUTE"});
  std::vector<uint32_t> expected = topLevelOfTypes({3, 16});
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(hst::select::selectedPositions(), expected);

  keyins({"PICKATTR OFF", "PICKATTR EXECUTE"});
  EXPECT_TRUE(hst::select::selectedPositions().empty());
}

TEST_F(Execute, TheExclusiveSenseSelectsAllThenRemovesTheMatches) {
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE LINE,ARC", "PICKATTR SENSE EXCLUSIVE", "PICKATTR EXECUTE"});
  std::vector<uint32_t> selected = hst::select::selectedPositions();
  for (uint32_t p : topLevelOfTypes({3, 16}))
    EXPECT_EQ(std::count(selected.begin(), selected.end(), p), 0) << "a match was left selected at " << p;
  // Every element that is not a line or arc and lies on an unlocked level stays.
  for (uint32_t p : topLevelOfTypes({2, 4, 6, 15, 17, 66}))
    EXPECT_EQ(std::count(selected.begin(), selected.end(), p), 1) << p;
  // An element on the locked level is refused in either sense.
  for (uint32_t p : model_->positions) {
    const HstElementHeader* e = hst::model::elementAt(model_, p);
    if (!(e->flags & HST_ELEMENT_COMPLEX_COMPONENT) && lockedLevel(e)) {
      EXPECT_EQ(std::count(selected.begin(), selected.end(), p), 0) << p;
    }
  }
}

TEST_F(Execute, ComponentsAreNeitherAddedNorRemoved) {
  // Every cell matches but the one with a solid linkage, judged as a solid; components follow their cell and
  // are not added themselves.
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE CELL", "PICKATTR EXECUTE"});
  std::vector<uint32_t> cells;
  for (uint32_t p : topLevelOfTypes({2})) {
    const HstElementHeader* e = hst::model::elementAt(model_, p);
    if (!hst::model::kinds::hasSolidLinkage(e, e->sizeWords * 2u)) cells.push_back(p);
  }
  ASSERT_LT(cells.size(), topLevelOfTypes({2}).size()) << "the sample has a cell with a solid linkage";
  EXPECT_EQ(hst::select::selectedPositions(), cells);
}

TEST_F(Execute, DisplayModeHandsTheMatchesToTheDisplaySet) {
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE ARC", "PICKATTR MODE DISPLAY", "PICKATTR EXECUTE"});
  EXPECT_EQ(hst::view::displaySet().positions(), topLevelOfTypes({16}));
  EXPECT_TRUE(hst::select::selectedPositions().empty());  // consumed
  for (int view = 0; view < 8; ++view)
    EXPECT_EQ(hst::view::viewShowsDisplaySetOnly(view), hstView_isActive(view) != 0) << view;

  keyins({"PICKATTR OFF", "PICKATTR EXECUTE"});
  EXPECT_TRUE(hst::view::displaySet().empty());
  for (int view = 0; view < 8; ++view) EXPECT_FALSE(hst::view::viewShowsDisplaySetOnly(view)) << view;
}

// A colour, line style or weight criterion selects the elements shown with it (by level through their level,
// by cell through the cells holding them) and, given the by-level (-1) or by-cell (-2) number, the elements
// that store it.
TEST_F(Execute, SymbologySelectsWhatIsShownAndTheByLevelAndByCellNumbers) {
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(std::string(HST_TEST_FIXTURES) + "/shown.json", &error), HST_SUCCESS)
      << error;
  model_ = hstModelRef_getActive();
  const struct {
    const char* criterion;
    std::vector<uint64_t> ids;  // the outermost elements selected
  } kRows[] = {
      {"PICKATTR COLOR 1", {1}},         // by level: its level's colour
      {"PICKATTR COLOR 7", {2}},         // by cell, held by no cell
      {"PICKATTR COLOR 2", {3}},         // the cell by level, its components by cell
      {"PICKATTR COLOR 4", {9}},         // a solid's display component by cell: the solid's by-level colour
      {"PICKATTR COLOR 6", {11}},        // a colour number
      {"PICKATTR COLOR -1", {1, 3}},     // the by-level number (the solid's own colour does not apply)
      {"PICKATTR COLOR -2", {2, 3, 9}},  // the by-cell number
      {"PICKATTR STYLE 3", {1, 3, 9}},   // by level, by level in a nested cell and by cell under it
      {"PICKATTR WEIGHT 2", {1}},        // by level
      {"PICKATTR WEIGHT 1", {3, 11}},    // by cell under a nested cell of weight 1; by level
      {"PICKATTR WEIGHT 5", {}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.criterion);
    keyins({"PICKATTR COLOR ALL", "PICKATTR STYLE ALL", "PICKATTR WEIGHT ALL", row.criterion,
            "PICKATTR EXECUTE"});
    std::vector<uint32_t> expected;
    for (uint64_t id : row.ids) expected.push_back(hst::model::findElementById(model_, id));
    EXPECT_EQ(hst::select::selectedPositions(), expected);
  }
}

// Each display-mode execute shows its own matches only, not those of the executes before it.
TEST_F(Execute, DisplayModeShowsOnlyTheLatestMatches) {
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE ELLIPSE", "PICKATTR MODE DISPLAY", "PICKATTR EXECUTE"});
  ASSERT_FALSE(topLevelOfTypes({15}).empty());
  EXPECT_EQ(hst::view::displaySet().positions(), topLevelOfTypes({15}));
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE ARC", "PICKATTR EXECUTE"});
  EXPECT_EQ(hst::view::displaySet().positions(), topLevelOfTypes({16}));
  // From a model other than the one shown before, too.
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(std::string(HST_TEST_FIXTURES) + "/shown.json", &error), HST_SUCCESS)
      << error;
  model_ = hstModelRef_getActive();
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE LINE", "PICKATTR EXECUTE"});
  EXPECT_EQ(hst::view::displaySet().positions(), topLevelOfTypes({3}));
  keyins({"PICKATTR TYPE NONE", "PICKATTR EXECUTE"});  // nothing matches: nothing shown
  EXPECT_TRUE(hst::view::displaySet().empty());
}

TEST_F(Execute, NothingMatchingLeavesAnEmptyDisplaySet) {
  keyins({"PICKATTR TYPE NONE", "PICKATTR MODE DISPLAY", "PICKATTR EXECUTE"});
  EXPECT_TRUE(hst::view::displaySet().empty());
  EXPECT_TRUE(hst::view::viewShowsDisplaySetOnly(0));
}

TEST_F(Execute, LocationModeFiltersTheLocateUntilTheNextExecute) {
  std::vector<uint32_t> lines = topLevelOfTypes({3});
  std::vector<uint32_t> shapes = topLevelOfTypes({6});
  ASSERT_FALSE(lines.empty());
  ASSERT_FALSE(shapes.empty());
  keyins({"PICKATTR TYPE NONE", "PICKATTR TYPE LINE", "PICKATTR MODE LOCATION", "PICKATTR EXECUTE"});
  hst::locate::LocateResult result;
  ASSERT_EQ(hst::locate::offerElement(model_, lines[0], 0, &result), HST_SUCCESS);
  EXPECT_TRUE(result.accepted);
  ASSERT_EQ(hst::locate::offerElement(model_, shapes[0], 0, &result), HST_SUCCESS);
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.rejectText, "Element does not match the Select By Attributes criteria");

  keyins({"PICKATTR OFF", "PICKATTR EXECUTE"});  // location mode switched off
  ASSERT_EQ(hst::locate::offerElement(model_, shapes[0], 0, &result), HST_SUCCESS);
  EXPECT_TRUE(result.accepted);

  keyins({"PICKATTR ON", "PICKATTR EXECUTE"});
  ASSERT_EQ(hst::locate::offerElement(model_, shapes[0], 0, &result), HST_SUCCESS);
  EXPECT_FALSE(result.accepted);
  keyins({"PICKATTR MODE SELECTION", "PICKATTR EXECUTE"});  // any execute removes the filter
  ASSERT_EQ(hst::locate::offerElement(model_, shapes[0], 0, &result), HST_SUCCESS);
  EXPECT_TRUE(result.accepted);
}

TEST_F(Execute, ADimensionOnALockedLevelStaysRefusedWhenOfferedAgain) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{"name": "M",
      "levels": [{"id": 1, "name": "Open"}, {"id": 2, "name": "Shut", "locked": true}],
      "elements": [{"kind": "dimension", "id": 1, "level": "Shut", "points": [[0, 0], [10, 0], [5, 5]]},
                   {"kind": "dimension", "id": 2, "level": "Open", "points": [[0, 0], [10, 0], [5, 5]]}]}]})",
                                        "locked.json", &error),
            HST_SUCCESS)
      << error;
  model_ = hstModelRef_getActive();
  keyins({"PICKATTR MODE LOCATION", "PICKATTR EXECUTE"});
  const uint32_t shut = model_->positions[0], open = model_->positions[1];
  hst::locate::LocateResult result;
  for (int offer = 0; offer < 2; ++offer) {
    SCOPED_TRACE(offer);
    ASSERT_EQ(hst::locate::offerElement(model_, shut, 0, &result), HST_SUCCESS);
    EXPECT_FALSE(result.accepted);
  }
  for (int offer = 0; offer < 2; ++offer) {
    ASSERT_EQ(hst::locate::offerElement(model_, open, 0, &result), HST_SUCCESS);
    EXPECT_TRUE(result.accepted);
  }
}

TEST_F(Execute, TheLevelLockMessageShowsOncePerExecute) {
  hst::output::clearOutputLog();
  keyins({"PICKATTR EXECUTE"});  // every type but tags: the locked level's elements match
  EXPECT_EQ(levelLockMessages(), 1);
  keyins({"PICKATTR EXECUTE"});
  EXPECT_EQ(levelLockMessages(), 2);
}

}  // namespace
