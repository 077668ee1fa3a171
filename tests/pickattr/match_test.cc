// The match driver: type groups and filter order, the sense, complex components, the repeat rule, the level
// lock with its one message per execute, and saved queries combined as OR and AND, on the fixture drawing.
#include <hst/bitmask.h>
#include <hst/stringlist.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "elements/descriptor_pool.h"
#include "elements/descriptors.h"
#include "match/driver.h"
#include "pickattr/match_support.h"

namespace {

using namespace match_testing;

// ---- Match driver

TEST_F(MatchTest, TypeGroupsAndTheirFilterOrder) {
  const MatchFilter properties_first[] = {kFilterType, kFilterProperties, kFilterSymbology, kFilterClass,
                                          kFilterTags};
  const MatchFilter symbology_first[] = {kFilterType, kFilterSymbology, kFilterProperties, kFilterClass,
                                         kFilterTags};
  struct Case {
    int type;
    int group;
    GroupVerdict verdict;
  } cases[] = {
      {2, 1, kVerdictComponent},  {35, 1, kVerdictComponent}, {7, 2, kVerdictComponent},
      {12, 2, kVerdictComponent}, {14, 2, kVerdictComponent}, {18, 2, kVerdictComponent},
      {19, 2, kVerdictComponent}, {87, 2, kVerdictComponent}, {94, 2, kVerdictComponent},
      {33, 3, kVerdictRepeat},    {36, 3, kVerdictRepeat},    {3, 4, kVerdictNone},
      {17, 4, kVerdictNone},      {37, 4, kVerdictNone},      {66, 4, kVerdictNone},
      {0, 4, kVerdictNone},       {200, 4, kVerdictNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    const TypeGroup& group = typeGroupOf(c.type);
    EXPECT_EQ(group.number, c.group);
    EXPECT_EQ(group.verdict, c.verdict);
    const MatchFilter* order = c.group == 1 ? properties_first : symbology_first;
    for (int i = 0; i < kGroupFilterCount; ++i) EXPECT_EQ(group.filters[i], order[i]) << "filter " << i;
  }
}

TEST_F(MatchTest, SenseAndTheLevelFilterBeforeIt) {
  struct Case {
    const char* what;
    int inclusive;
    std::vector<uint32_t> levels;
    uint64_t id;
    std::function<void(SelectorGlobals&)> set;
    int expected;
  } cases[] = {
      {"inclusive, passes", 1, {}, 10, [](SelectorGlobals&) {}, 1},
      {"exclusive, passes", 0, {}, 10, [](SelectorGlobals&) {}, 0},
      {"inclusive, fails the class", 1, {}, 10, [](SelectorGlobals& g) { g.classMask = 0; }, 0},
      {"exclusive, fails the class", 0, {}, 10, [](SelectorGlobals& g) { g.classMask = 0; }, 1},
      {"exclusive, outside the level mask", 0, {kDoors}, 10, [](SelectorGlobals&) {}, 0},
      {"inclusive, outside the level mask", 1, {kDoors}, 10, [](SelectorGlobals&) {}, 0},
      {"exclusive, selected level, fails the type",
       0,
       {kWalls},
       10,
       [](SelectorGlobals& g) { g.typemask[0] = 0; },
       1},
      {"exclusive, a type no keyword names", 0, {}, 62, [](SelectorGlobals&) {}, 1},
      {"inclusive, a type no keyword names", 1, {}, 62, [](SelectorGlobals&) {}, 0},
      {"exclusive, fails the type on a locked level",
       0,
       {},
       82,
       [](SelectorGlobals& g) { g.typemask[0] = 0; },
       0},
      {"inclusive, fails the colour", 1, {}, 10, [](SelectorGlobals& g) { g.colorOn = 1, g.color = 9; }, 0},
      {"inclusive, fails the properties",
       1,
       {},
       10,
       [](SelectorGlobals& g) { g.newOn = 1, g.newElement = 1; },
       0},
      {"inclusive, fails the tags",
       1,
       {},
       10,
       [](SelectorGlobals&) {
         activeTagList = makeTagList({{"DOOR.WIDTH", 1, "11", 1}});
       },
       0},
  };
  const SelectorGlobals start = selectorGlobals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    selectorGlobals = start;
    hstStringList_destroy(activeTagList);
    activeTagList = nullptr;
    ASSERT_EQ(hstBitMask_setAll(levelMask, 0), HST_SUCCESS);
    for (uint32_t id : c.levels) selectLevel(id);
    selectorModeGlobals.inclusive = c.inclusive;
    c.set(selectorGlobals);
    EXPECT_EQ(judge(c.id), c.expected);
  }
}

TEST_F(MatchTest, ComponentsFollowTheirHeader) {
  EXPECT_EQ(judge(31), 0) << "a component before any header";
  EXPECT_EQ(judge(30), 1);
  EXPECT_EQ(componentVerdict, 1);
  selectorGlobals.typemask[0] = 0;  // no filter runs for the components
  EXPECT_EQ(judge(31), 1);
  EXPECT_EQ(judge(32), 1);
  EXPECT_EQ(judge(10), 0);
  EXPECT_EQ(componentVerdict, 0) << "a line judged next";
  EXPECT_EQ(judge(31), 0);

  // A text node's lines and a shared cell's components follow the same way; in the exclusive sense a
  // header that fails is acted on and its components with it.
  selectorGlobals.typemask[0] = -1;
  EXPECT_EQ(judge(51), 1);
  EXPECT_EQ(judge(52), 1);
  selectorModeGlobals.inclusive = 0;
  EXPECT_EQ(judge(41), 0);
  EXPECT_EQ(judge(42), 0);
  selectorGlobals.typemask[2] = 0;
  EXPECT_EQ(judge(41), 1);
  EXPECT_EQ(judge(42), 1);
}

TEST_F(MatchTest, LevelFilterFailureKeepsTheComponentsOut) {
  selectLevel(kWalls);
  selectorModeGlobals.inclusive = 0;
  EXPECT_EQ(judge(30), 0) << "a cell on Doors";
  EXPECT_EQ(componentVerdict, 0);
  EXPECT_EQ(judge(31), 0);
}

TEST_F(MatchTest, DimensionsAndMultiLinesRepeatTheirVerdictAtTheSamePosition) {
  for (uint64_t id : {60u, 61u}) {
    SCOPED_TRACE("element " + std::to_string(id));
    for (int16_t& word : selectorGlobals.typemask) word = -1;
    EXPECT_EQ(judge(id), 1);
    EXPECT_EQ(repeatMatch, 1);
    for (int16_t& word : selectorGlobals.typemask) word = 0;  // would now fail
    EXPECT_EQ(judge(id), 1) << "the same position again";
    EXPECT_EQ(judge(10), 0) << "another element in between";
    EXPECT_EQ(repeatMatch, 0);
    EXPECT_EQ(judge(id), 0);
  }
  // The repeat answers before the level filter and the level lock are asked.
  for (int16_t& word : selectorGlobals.typemask) word = -1;
  EXPECT_EQ(judge(60), 1);
  selectLevel(kDoors);
  EXPECT_EQ(judge(60), 1);
}

TEST_F(MatchTest, LockedLevelsRefuseTheHeaderButNotItsComponents) {
  EXPECT_EQ(judge(80), 0);
  EXPECT_EQ(componentVerdict, 1);
  EXPECT_EQ(judge(81), 1);
  EXPECT_EQ(judge(82), 0);
}

TEST_F(MatchTest, LevelLockMessageOncePerExecute) {
  EXPECT_EQ(judge(82), 0);
  EXPECT_EQ(levelLockMessages(), 1);
  EXPECT_EQ(judge(83), 0);
  EXPECT_EQ(judge(80), 0);
  EXPECT_EQ(judge(10), 1);
  EXPECT_EQ(levelLockMessages(), 1);
  EXPECT_EQ(levelLockMessageShown, 1);
  levelLockMessageShown = 0;  // as the execute command does when it starts
  EXPECT_EQ(judge(82), 0);
  EXPECT_EQ(levelLockMessages(), 2);
  EXPECT_EQ(checkLevelLock(read(10).data(), plan_), 1);
  EXPECT_EQ(levelLockMessages(), 2);
}

TEST_F(MatchTest, TagsAreDrawnOnlyWhenTheChainReachesTheTagFilter) {
  // Element 10 carries five tags; the class filter comes right before the tag filter.
  struct Case {
    int inclusive;
    uint16_t classMask;
    int expected;
    bool drawn;
  } cases[] = {{1, 0xFFFF, 1, true}, {1, 0, 0, false}, {0, 0, 1, false}, {0, 0xFFFF, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("inclusive " + std::to_string(c.inclusive) + " classes " + std::to_string(c.classMask));
    selectorModeGlobals.inclusive = c.inclusive;
    selectorGlobals.classMask = c.classMask;
    const uint64_t before = hst::elements::drawnCount();
    EXPECT_EQ(judge(10), c.expected);
    EXPECT_EQ(hst::elements::drawnCount() - before, c.drawn ? 5u : 0u);
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u);
  }
}

TEST_F(MatchTest, AScanInFileOrderActsOnCellsAndTheirComponents) {
  // As the execute scan judges the model: every element in file order, tag elements among them (their bit
  // is clear at load), with only cells selected.
  setDefaults();
  for (int16_t& word : selectorGlobals.typemask) word = 0;
  setTypeBit(2, true);
  std::vector<uint64_t> actedOn;
  for (uint32_t pos = 0; pos < hst::model::endPosition(plan_); pos = hst::model::nextPosition(plan_, pos)) {
    std::vector<uint64_t> buffer(HST_MAX_ELEMENT_BYTES / sizeof(uint64_t));
    ASSERT_EQ(hstElement_read(buffer.data(), plan_, pos, HST_MAX_ELEMENT_BYTES), HST_SUCCESS);
    if (matchWithQueries(buffer.data(), plan_, pos) == 1)
      actedOn.push_back(hst::model::elementAt(plan_, pos)->elementId);
  }
  // 35 and 37 carry solid linkages; 80 is on a locked level, its component 81 follows it all the same.
  EXPECT_EQ(actedOn, (std::vector<uint64_t>{30, 31, 32, 33, 34, 39, 43, 81}));
  EXPECT_EQ(levelLockMessages(), 1);
}

// ---- Saved queries

class SavedQueries : public MatchTest {
 protected:
  void SetUp() override {
    MatchTest::SetUp();
    selectorModeGlobals.useSavedQueries = 1;
  }
  // Adds a query made from the live criteria changed by `set`.
  void addQuery(const std::function<void(SelectorGlobals&)>& set, StringList* tags = nullptr) {
    auto record = std::make_unique<SavedQueryRecord>();
    std::memset(record.get(), 0, sizeof *record);
    std::snprintf(record->name, sizeof record->name, "query %d", queryCount);
    record->criteria = base_;
    set(record->criteria);
    queryRecords[queryCount] = record.get();
    queryTagLists[queryCount] = tags;
    ++queryCount;
    records_.push_back(std::move(record));
  }
  // Whether the live criteria are query `index`'s. Element 10's tags are drawn when it passes, which clears
  // the tag-element bit in the live record (it is not restored), so that bit is left out.
  bool liveCriteriaAre(int index) {
    SelectorGlobals wanted = queryRecords[index]->criteria;
    SelectorGlobals live = selectorGlobals;
    wanted.typemask[2] = static_cast<int16_t>(wanted.typemask[2] & ~0x0010);
    live.typemask[2] = static_cast<int16_t>(live.typemask[2] & ~0x0010);
    return std::memcmp(&wanted, &live, sizeof live) == 0;
  }
  int judgeAll(uint64_t id) {
    Elem e = read(id);
    return matchWithQueries(e.data(), e.model, e.pos);
  }

  SelectorGlobals base_ = selectorGlobals;
  std::vector<std::unique_ptr<SavedQueryRecord>> records_;
};

auto noTypes = [](SelectorGlobals& g) {
  for (int16_t& word : g.typemask) word = 0;
};
auto allTypes = [](SelectorGlobals& g) {
  for (int16_t& word : g.typemask) word = -1;
};

TEST_F(SavedQueries, OffJudgesTheLiveCriteria) {
  selectorModeGlobals.useSavedQueries = 0;
  addQuery(noTypes);
  EXPECT_EQ(judgeAll(10), 1);
  EXPECT_EQ(currentQueryIndex, 0);
}

TEST_F(SavedQueries, NoneLoaded) {
  selectorModeGlobals.inclusive = 1;
  EXPECT_EQ(judgeAll(10), 0);
  selectorModeGlobals.inclusive = 0;
  EXPECT_EQ(judgeAll(10), 1);
  EXPECT_EQ(judgeAll(82), 1) << "no level-lock check";
  EXPECT_EQ(levelLockMessages(), 0);
  EXPECT_EQ(currentQueryIndex, 0);
}

TEST_F(SavedQueries, InclusiveIsAnOrThatStopsAtTheFirstMatch) {
  base_ = selectorGlobals;
  addQuery(noTypes);
  addQuery(allTypes);
  addQuery([](SelectorGlobals& g) { g.colorOn = 1, g.color = 99; });
  EXPECT_EQ(judgeAll(10), 1);
  EXPECT_EQ(currentQueryIndex, 2);
  EXPECT_TRUE(liveCriteriaAre(1)) << "the second query's";

  EXPECT_EQ(judgeAll(62), 0) << "a type none of them knows";
  EXPECT_EQ(currentQueryIndex, 3);
  EXPECT_TRUE(liveCriteriaAre(2)) << "the third query's";
}

TEST_F(SavedQueries, ExclusiveIsAnAndOfNoMatches) {
  selectorModeGlobals.inclusive = 0;
  base_ = selectorGlobals;
  addQuery(noTypes);
  addQuery([](SelectorGlobals& g) { g.classMask = 0; });
  addQuery([](SelectorGlobals& g) { g.colorOn = 1, g.color = 99; });
  EXPECT_EQ(judgeAll(10), 1) << "matches none";
  EXPECT_EQ(currentQueryIndex, 3);

  addQuery(allTypes);
  EXPECT_EQ(judgeAll(10), 0) << "matches the fourth";
  EXPECT_EQ(currentQueryIndex, 4);
  EXPECT_TRUE(liveCriteriaAre(3)) << "the fourth query's";
}

TEST_F(SavedQueries, EveryQueryUsesTheLiveLevelMaskAndSense) {
  base_ = selectorGlobals;
  addQuery(allTypes);
  addQuery(allTypes);
  selectLevel(kDoors);
  EXPECT_EQ(judgeAll(10), 0);
  EXPECT_EQ(currentQueryIndex, 2);
  selectorModeGlobals.inclusive = 0;
  EXPECT_EQ(judgeAll(10), 0) << "outside the levels: never acted on";
  EXPECT_EQ(currentQueryIndex, 1);
}

TEST_F(SavedQueries, EachQueryBringsItsTagListOrEmptiesTheActiveOne) {
  base_ = selectorGlobals;
  addQuery(allTypes, makeTagList({{"DOOR.WIDTH", 1, "10", 1}}));
  addQuery(allTypes);
  ASSERT_EQ(activeTagList, nullptr);

  EXPECT_EQ(judgeAll(10), 1) << "the first query matches";
  ASSERT_NE(activeTagList, nullptr) << "made for the first query's list";
  EXPECT_NE(activeTagList, queryTagLists[0]) << "a copy, not the query's own list";
  EXPECT_EQ(hstStringList_getCount(activeTagList), 4);
  EXPECT_EQ(hstStringList_getInfoFieldCount(activeTagList), 2);

  EXPECT_EQ(judgeAll(11), 1) << "no tags: fails the first, passes the second without criteria";
  EXPECT_EQ(currentQueryIndex, 2);
  EXPECT_EQ(hstStringList_getCount(activeTagList), 0);
  EXPECT_EQ(hstStringList_getCount(queryTagLists[0]), 4) << "the query's list is untouched";
}

TEST_F(SavedQueries, SlotsWithoutARecordAreSkippedAndTheCountIsBounded) {
  base_ = selectorGlobals;
  addQuery(noTypes);
  addQuery(allTypes);
  queryRecords[0] = nullptr;
  EXPECT_EQ(judgeAll(10), 1);
  EXPECT_EQ(currentQueryIndex, 2);

  records_.clear();
  for (SavedQueryRecord*& record : queryRecords) record = nullptr;
  queryCount = 0;
  for (int i = 0; i < kMaxLoadedQueries; ++i) addQuery(noTypes);
  queryCount = kMaxLoadedQueries + 10;  // more than the slots: never read past them
  EXPECT_EQ(judgeAll(10), 0);
  EXPECT_EQ(currentQueryIndex, kMaxLoadedQueries);
}

// Inside a scan's bracket a query is made live by copying only the bytes in which the loaded queries differ;
// every verdict and the live record after each element must be those of copying each query whole, also when
// the tag filter drew an element's tags in between (which clears the tag-element bit of the live record).
TEST_F(SavedQueries, AScanCopiesOnlyWhereTheQueriesDifferAndEndsTheSame) {
  base_ = selectorGlobals;
  // The queries agree on the type mask, so only the tag filter's write touches the tag-element word.
  addQuery([](SelectorGlobals& g) { g.colorOn = 1, g.color = 3; }, makeTagList({{"DOOR.WIDTH", 1, "10", 1}}));
  addQuery([](SelectorGlobals& g) { g.classMask = 0x0004; });
  addQuery([](SelectorGlobals& g) { g.weightOn = 1, g.weight = 2; });
  for (int inclusive : {1, 0}) {
    SCOPED_TRACE(inclusive);
    selectorModeGlobals.inclusive = inclusive;
    struct Step {
      int verdict;
      int queryIndex;
      std::vector<uint8_t> live;
    };
    auto runAll = [&](bool bracketed) {
      std::vector<Step> steps;
      selectorGlobals = base_;
      if (bracketed) beginQueryScan();
      for (uint32_t pos = 0; pos < hst::model::endPosition(plan_);
           pos = hst::model::nextPosition(plan_, pos)) {
        std::vector<uint64_t> element(HST_MAX_ELEMENT_BYTES / sizeof(uint64_t));
        hstElement_read(element.data(), plan_, pos, HST_MAX_ELEMENT_BYTES);
        int verdict = matchWithQueries(element.data(), plan_, pos);
        const auto* live = reinterpret_cast<const uint8_t*>(&selectorGlobals);
        steps.push_back(
            {verdict, currentQueryIndex, std::vector<uint8_t>(live, live + sizeof selectorGlobals)});
      }
      if (bracketed) endQueryScan();
      return steps;
    };
    std::vector<Step> whole = runAll(false), bracketed = runAll(true);
    ASSERT_EQ(whole.size(), bracketed.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      SCOPED_TRACE("element " + std::to_string(i));
      EXPECT_EQ(whole[i].verdict, bracketed[i].verdict);
      EXPECT_EQ(whole[i].queryIndex, bracketed[i].queryIndex);
      EXPECT_TRUE(whole[i].live == bracketed[i].live);
    }
  }
}

}  // namespace
