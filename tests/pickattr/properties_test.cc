// The level, symbology, class and property filters and PropertyReporter, judged on the elements of the
// fixture drawing, a reference attachment among them.
#include <hst/bitmask.h>
#include <hst/elemhandle.h>
#include <hst/elemref.h>
#include <hst/properties.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "elements/descriptor_pool.h"
#include "match/properties.h"
#include "pickattr/match_support.h"

namespace {

using namespace match_testing;

// ---- Level, symbology, class and property filters

TEST_F(MatchTest, LevelFilterWithTheLevelMaskAndReferenceLevelsByName) {
  // An empty level mask sets no limit, so any level passes. Levels of the reference are paired
  // with the active model's by name: id 3 is Doors here but Walls in "Survey", so selecting Doors
  // must reject the reference line although the numbers agree, and Trees, with no namesake, fails.
  // A component's level does not always count: locked cell 80 passes through its component on
  // Walls, while reference cell 3 does not.
  struct Case {
    const char* what;
    std::vector<uint32_t> levels;  // selected in the level mask
    uint64_t id;
    bool reference;  // in "Survey", whose level ids differ from the active model's
    int expected;
  } cases[] = {
      {"empty mask, a line", {}, 10, false, 1},
      {"empty mask, a reference line", {}, 1, true, 1},
      {"Walls, a line on Walls", {kWalls}, 10, false, 1},
      {"Walls, a line on Doors", {kWalls}, 11, false, 0},
      {"Doors and Walls, a line on Doors", {kDoors, kWalls}, 11, false, 1},
      {"Walls, a cell on Doors", {kWalls}, 30, false, 0},
      {"Doors, a cell on Doors", {kDoors}, 30, false, 1},
      {"Walls, a locked cell with a component on Walls", {kWalls}, 80, false, 1},
      {"Walls, a reference line on Walls (id 3 there)", {kWalls}, 1, true, 1},
      {"Doors (id 3 here), a reference line on Walls (id 3 there)", {kDoors}, 1, true, 0},
      {"Walls, a reference line on Trees (no namesake)", {kWalls}, 2, true, 0},
      {"Walls, a reference cell on Trees with a component on Walls", {kWalls}, 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The level mask outlives a case, so it is emptied first. Otherwise the Walls bit set for the
    // reference line on Walls would still be there when the next case selects Doors alone, and
    // that same line would match where 0 is expected.
    ASSERT_EQ(hstBitMask_setAll(levelMask, 0), HST_SUCCESS);
    for (uint32_t id : c.levels) selectLevel(id);
    Elem e = read(c.id, c.reference ? survey_ : plan_);
    EXPECT_EQ(matchLevel(e.model, e.pos), c.expected);
    // The count is taken while e is still in scope, so it must be back to zero once matchLevel
    // returns, not merely when the element goes away.
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u) << "the descriptor is released";
  }
}

// A position that gives no element yields 0, the same answer as a level that is not selected, so a
// caller cannot tell the two apart by the result.
TEST_F(MatchTest, LevelFilterFailsWhereNoElementCanBeRead) {
  Elem line = read(10);
  EXPECT_EQ(matchLevel(plan_, line.pos + 8), 0) << "inside an element";
  EXPECT_EQ(matchLevel(plan_, hst::model::endPosition(plan_)), 0) << "past the end";
}

// Entries are read by index until kNoValue comes back. The cell's own colour 4 is reported before
// its components, and their two reports of colour 5 make one entry, so index 0 gives 4, index 1
// gives 5 and index 2 is already past the end.
TEST_F(MatchTest, PropertyReporterKeepsDistinctValuesInReportOrder) {
  // Cell 30: colour 4, its two components colour 5, all on Doors.
  ElemHandle handle(wksCache_findElemByID(hstModelRef_getCache(plan_), 30, 0), plan_);
  ASSERT_TRUE(handle.IsValid());
  PropertyReporter reporter(handle);
  uint32_t value = 0;
  ASSERT_EQ(reporter.GetColor(&value, 0), 0);
  EXPECT_EQ(value, 4u);
  ASSERT_EQ(reporter.GetColor(&value, 1), 0);
  EXPECT_EQ(value, 5u);
  // 77 is none of the cell's colours, so a getter that wrote to its output before finding the
  // index out of range would show here.
  value = 77;
  EXPECT_EQ(reporter.GetColor(&value, 2), kNoValue);
  EXPECT_EQ(value, 77u) << "untouched past the end";
  ASSERT_EQ(reporter.GetLevel(&value, 0), 0);
  EXPECT_EQ(value, kDoors);
  // Cell and components are all on Doors, so three reports leave a single level.
  EXPECT_EQ(reporter.GetLevel(&value, 1), kNoValue);
  // Starts at a value other than the expected 0, so the check below proves that the getter wrote
  // the style.
  int32_t style = -1;
  ASSERT_EQ(reporter.GetLineStyle(&style, 0), 0);
  EXPECT_EQ(style, 0);
  EXPECT_EQ(reporter.GetLineStyle(&style, 1), kNoValue);
  ASSERT_EQ(reporter.GetWeight(&value, 0), 0);
  EXPECT_EQ(reporter.GetWeight(&value, 1), kNoValue);
}

TEST_F(MatchTest, PropertyReporterRecordsByTheFlags) {
  ElemHandle handle(wksCache_findElemByID(hstModelRef_getCache(plan_), 10, 0), plan_);
  PropertyReporter reporter(handle);  // colour 3, style 1, weight 2, level Walls
  // A colour is kept only when the colour index flag is set and neither the inherited nor the
  // ignore flag is. The component flag makes no difference.
  struct Case {
    uint32_t flags;
    bool recorded;
  } colours[] = {
      {PROPSCALLBACK_FLAGS_COLOR_INDEX, true},
      {PROPSCALLBACK_FLAGS_COLOR_INDEX | PROPSCALLBACK_FLAGS_COMPONENT, true},
      {PROPSCALLBACK_FLAGS_NONE, false},
      {PROPSCALLBACK_FLAGS_COLOR_INDEX | PROPSCALLBACK_FLAGS_INHERITED, false},
      {PROPSCALLBACK_FLAGS_COLOR_INDEX | PROPSCALLBACK_FLAGS_IGNORE, false},
      {PROPSCALLBACK_FLAGS_INHERITED, false},
  };
  // Each case reports a colour of its own, 100 to 105, all different from the line's colour 3.
  // With one shared number, a colour recorded by the first case would also be found in the later
  // cases that expect none.
  uint32_t next = 100;
  for (const Case& c : colours) {
    SCOPED_TRACE("colour flags " + std::to_string(c.flags));
    EachColorArg arg(next, static_cast<PropsCallbackFlags>(c.flags), plan_, 0);
    reporter.EachColorCallback(arg);
    uint32_t found = 0;
    bool present = false;
    for (uint32_t i = 0; reporter.GetColor(&found, i) == 0; ++i) present = present || found == next;
    EXPECT_EQ(present, c.recorded);
    ++next;
  }
  EachLevelArg ignored(9, PROPSCALLBACK_FLAGS_IGNORE, plan_, 0);
  reporter.EachLevelCallback(ignored);
  EachLevelArg inherited(9, PROPSCALLBACK_FLAGS_INHERITED, plan_, 0);  // only colours look at 0x10
  reporter.EachLevelCallback(inherited);
  uint32_t level = 0;
  // Index 0 is the line's own level and index 1 the inherited 9: the flag that kept a colour out
  // above does not keep a level out.
  ASSERT_EQ(reporter.GetLevel(&level, 1), 0);
  EXPECT_EQ(level, 9u);
  EXPECT_EQ(reporter.GetLevel(&level, 2), kNoValue);
}

TEST_F(MatchTest, PropertyReporterGrowsPastItsInlineRoom) {
  ElemHandle handle(wksCache_findElemByID(hstModelRef_getCache(plan_), 10, 0), plan_);
  PropertyReporter reporter(handle);  // weight 2 first
  // The second round repeats weights that are all in the list by then, so it must add nothing,
  // also after the list has outgrown its inline room.
  for (uint32_t round = 0; round < 2; ++round) {
    for (uint32_t w = 0; w < 40; ++w) {
      EachWeightArg arg(w, PROPSCALLBACK_FLAGS_NONE, plan_, 0);
      reporter.EachWeightCallback(arg);
    }
  }
  std::vector<uint32_t> weights;
  uint32_t value = 0;
  for (uint32_t i = 0; reporter.GetWeight(&value, i) == 0; ++i) weights.push_back(value);
  // The line's own weight 2 comes first, and the reported 2 is dropped as a duplicate. So 0 and 1
  // move up to indexes 1 and 2, and from 3 on the index equals the weight again: 1 + 39 = 40
  // entries, the last being 39 at index 39.
  ASSERT_EQ(weights.size(), 40u);
  EXPECT_EQ(weights[0], 2u);
  EXPECT_EQ(weights[1], 0u);
  EXPECT_EQ(weights[2], 1u);
  EXPECT_EQ(weights[3], 3u);
  EXPECT_EQ(weights[39], 39u);

  // A list just filling its inline room stays there (and is not released as heap room).
  PropertyReporter full(handle);  // its own level first
  uint32_t level = 0;
  ASSERT_EQ(full.GetLevel(&level, 0), 0);
  // With the line's own level at index 0, the seven ids 100 to 106 take indexes 1 to 7. That makes
  // eight entries, with 106 the last and index 8 past the end.
  for (uint32_t id = 100; id < 107; ++id) {
    EachLevelArg arg(id, PROPSCALLBACK_FLAGS_NONE, plan_, 0);
    full.EachLevelCallback(arg);
  }
  ASSERT_EQ(full.GetLevel(&level, 7), 0);
  EXPECT_EQ(level, 106u);
  EXPECT_EQ(full.GetLevel(&level, 8), kNoValue);
}

// A wanted value matches when it is any one of those reported for the element. Cell 30 therefore
// passes on 4 (its own) and on 5 (its components'), but not on 6. For solid 70 and surface 73 the
// display component stands for the whole, so the header's values do not match.
TEST_F(MatchTest, SymbologyIsAmongTheReportedValues) {
  struct Case {
    const char* what;
    uint64_t id;
    std::function<void(SelectorGlobals&)> set;
    int expected;
  } cases[] = {
      {"nothing in force, a by-level line", 11, [](SelectorGlobals&) {}, 1},
      {"colour 3", 10, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 3; }, 1},
      {"colour 4", 10, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 4; }, 0},
      {"colour 4 not in force", 10, [](SelectorGlobals& g) { g.colorOn = 0, g.color = 4; }, 1},
      {"style 1", 10, [](SelectorGlobals& g) { g.styleOn = 1, g.style = 1; }, 1},
      {"style 0", 10, [](SelectorGlobals& g) { g.styleOn = 1, g.style = 0; }, 0},
      {"weight 2", 10, [](SelectorGlobals& g) { g.weightOn = 1, g.weight = 2; }, 1},
      {"weight 3", 10, [](SelectorGlobals& g) { g.weightOn = 1, g.weight = 3; }, 0},
      {"all three", 10,
       [](SelectorGlobals& g) {
         g.colorOn = g.styleOn = g.weightOn = 1;
         g.color = 3, g.style = 1, g.weight = 2;
       },
       1},
      // By level: the colour it is shown with (its level's) and the by-level number both match.
      {"by-level colour against the level's colour", 11,
       [](SelectorGlobals& g) { g.colorOn = 1, g.color = 4; }, 1},
      {"by-level colour against the by-level number", 11,
       [](SelectorGlobals& g) { g.colorOn = 1, g.color = -1; }, 1},
      {"by-level colour against another colour", 11, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 0; },
       0},
      {"by-level colour against the by-cell number", 11,
       [](SelectorGlobals& g) { g.colorOn = 1, g.color = -2; }, 0},
      {"cell's own colour", 30, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 4; }, 1},
      {"cell's components' colour", 30, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 5; }, 1},
      {"a colour of no part of the cell", 30, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 6; }, 0},
      {"solid by its display component's colour", 70, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 6; },
       1},
      {"solid by its header's colour", 70, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 1; }, 0},
      {"solid by another component's colour", 70, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 5; }, 0},
      {"solid by its display component's weight", 70,
       [](SelectorGlobals& g) { g.weightOn = 1, g.weight = 4; }, 1},
      {"solid by its header's weight", 70, [](SelectorGlobals& g) { g.weightOn = 1, g.weight = 0; }, 0},
      {"solid by its display component's style", 70, [](SelectorGlobals& g) { g.styleOn = 1, g.style = 1; },
       1},
      {"surface by its display component", 73, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 6; }, 1},
      {"surface by its header", 73, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 1; }, 0},
  };
  // Each case changes only the fields it needs, so the globals go back to this copy before every
  // one. Without that, the style criterion of "style 0" would still be in force when "weight 2" is
  // judged on the same line.
  const SelectorGlobals start = selectorGlobals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    selectorGlobals = start;
    c.set(selectorGlobals);
    Elem e = read(c.id);
    EXPECT_EQ(matchSymbology(e.data(), e.model), c.expected);
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u);
  }
}

// The result is the bit of the element's class, not 1: class 0 gives 0x0001 and class 2 gives
// 0x0004, so callers must test for non-zero. A class the mask leaves out gives 0 (0xFFFB clears
// bit 2), and class 16 has no bit in a 16-bit mask, so even 0xFFFF does not select it.
TEST_F(MatchTest, ClassFilterGivesTheClassBit) {
  struct Case {
    uint64_t id;
    uint16_t mask;
    int expected;
  } cases[] = {
      {10, 0xFFFF, 0x0001}, {10, 0xFFFE, 0}, {11, 0x0004, 0x0004},
      {11, 0xFFFB, 0},      {12, 0xFFFF, 0},  // class 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("element " + std::to_string(c.id) + " mask " + std::to_string(c.mask));
    selectorGlobals.classMask = c.mask;
    // The element is a temporary that lives to the end of this full expression, and so outlasts
    // the matchClass call.
    EXPECT_EQ(matchClass(read(c.id).data()), c.expected);
  }
}

TEST_F(MatchTest, PropertyTestsInOrderWithTheFilledAndAttributesRule) {
  struct Case {
    const char* what;
    uint64_t id;
    // Two of the wanted values are kept in the negative sense: asking for snappable or planar
    // elements means nonSnappable or nonPlanar set to 0.
    std::function<void(SelectorGlobals&)> set;
    int expected;
  } cases[] = {
      {"nothing in force", 23, [](SelectorGlobals&) {}, 1},
      {"filled, plain line", 10, [](SelectorGlobals& g) { g.filledOn = 1, g.filled = 1; }, 0},
      {"not filled, plain line", 10, [](SelectorGlobals& g) { g.filledOn = 1, g.filled = 0; }, 1},
      {"filled, filled shape", 20, [](SelectorGlobals& g) { g.filledOn = 1, g.filled = 1; }, 1},
      {"hole", 23, [](SelectorGlobals& g) { g.holeOn = 1, g.hole = 1; }, 1},
      {"solid (not hole)", 23, [](SelectorGlobals& g) { g.holeOn = 1, g.hole = 0; }, 0},
      {"non-snappable", 23, [](SelectorGlobals& g) { g.snappableOn = 1, g.nonSnappable = 1; }, 1},
      {"snappable", 23, [](SelectorGlobals& g) { g.snappableOn = 1, g.nonSnappable = 0; }, 0},
      {"snappable, plain line", 10, [](SelectorGlobals& g) { g.snappableOn = 1, g.nonSnappable = 0; }, 1},
      {"non-planar", 23, [](SelectorGlobals& g) { g.planarOn = 1, g.nonPlanar = 1; }, 1},
      {"planar", 23, [](SelectorGlobals& g) { g.planarOn = 1, g.nonPlanar = 0; }, 0},
      {"view independent", 23, [](SelectorGlobals& g) { g.viewIndependentOn = 1, g.viewIndependent = 1; }, 1},
      {"view dependent", 23, [](SelectorGlobals& g) { g.viewIndependentOn = 1, g.viewIndependent = 0; }, 0},
      {"modified", 23, [](SelectorGlobals& g) { g.modifiedOn = 1, g.modified = 1; }, 1},
      {"not modified", 23, [](SelectorGlobals& g) { g.modifiedOn = 1, g.modified = 0; }, 0},
      {"new", 23, [](SelectorGlobals& g) { g.newOn = 1, g.newElement = 1; }, 1},
      {"not new", 23, [](SelectorGlobals& g) { g.newOn = 1, g.newElement = 0; }, 0},
      {"locked", 23, [](SelectorGlobals& g) { g.lockedOn = 1, g.locked = 1; }, 1},
      {"not locked", 23, [](SelectorGlobals& g) { g.lockedOn = 1, g.locked = 0; }, 0},
      {"not locked, plain line", 10, [](SelectorGlobals& g) { g.lockedOn = 1, g.locked = 0; }, 1},
      {"attributes, line with a linkage", 22,
       [](SelectorGlobals& g) { g.attributesOn = 1, g.attributes = 1; }, 1},
      {"no attributes, line with a linkage", 22,
       [](SelectorGlobals& g) { g.attributesOn = 1, g.attributes = 0; }, 0},
      {"attributes, plain line", 10, [](SelectorGlobals& g) { g.attributesOn = 1, g.attributes = 1; }, 0},
      {"filled with attributes ends the tests before locked", 20,
       [](SelectorGlobals& g) {
         // Shape 20 is not locked, so the lock criterion would reject it. The expected 1 shows
         // that a filled shape which passes the fill test with the attributes test in force is
         // accepted at once.
         g.attributesOn = 1, g.attributes = 1;
         g.filledOn = 1, g.filled = 1;
         g.lockedOn = 1, g.locked = 1;
       },
       1},
      {"filled, attributes test skipped without the fill test", 20,
       [](SelectorGlobals& g) { g.attributesOn = 1, g.attributes = 1; }, 1},
      {"filled with a linkage, no attributes wanted, skipped", 21,
       [](SelectorGlobals& g) { g.attributesOn = 1, g.attributes = 0; }, 1},
      {"filled, skipped, then the locked test", 20,
       [](SelectorGlobals& g) {
         // The same criteria without the fill test: the attributes test is passed over for a
         // filled element, but the later tests still run, and the lock test gives 0.
         g.attributesOn = 1, g.attributes = 1;
         g.lockedOn = 1, g.locked = 1;
       },
       0},
      {"a reference element is effectively locked", 1,
       [](SelectorGlobals& g) { g.lockedOn = 1, g.locked = 1; }, 1},
  };
  const SelectorGlobals start = selectorGlobals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases switch criteria on and never off, so without this reset they would pile up from
    // one case to the next.
    selectorGlobals = start;
    c.set(selectorGlobals);
    // The model is picked by the wording of the case: only a description containing "reference" is
    // read from survey_. Rewording that one, or using the word for an element of the plan, changes
    // which element is judged.
    Elem e = read(c.id, std::strstr(c.what, "reference") != nullptr ? survey_ : plan_);
    EXPECT_EQ(matchProperties(e.data(), e.model), c.expected);
  }
}

}  // namespace
