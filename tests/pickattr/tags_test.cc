// The tag filter: tag criteria lists as the tags dialog stores them, evaluated against the tags of the
// fixture drawing's elements, and the drawing of the tags of an element that passes.
#include <hst/stringlist.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "elements/descriptor_pool.h"
#include "elements/descriptors.h"
#include "elements/value_pool.h"
#include "match/tags.h"
#include "pickattr/match_support.h"

namespace {

using namespace match_testing;

// ---- Tag filter

// Element 10 carries DOOR.MAKER "abc", DOOR.FIRE 30 (int16), DOOR.WIDTH 10 (int32), DOOR.WEIGHT 2.5 and
// DOOR.NOTE.X "" (a tag name holding a '.').
TEST_F(MatchTest, EveryOperatorAndTagType) {
  // The expected verdicts fix the meaning of each operator, always read as tag against value: 1
  // equal, 2 greater, 3 less, 4 greater or equal, 5 less or equal, 6 not equal. DOOR.WIDTH is 10,
  // so op 2 with "9" expects 1 and op 4 with "11" expects 0. Operators 0 and 7 match nothing, and
  // a value with no leading number fails a numeric tag even under op 6.
  struct Case {
    // The connector, last in each row, joins a criterion to the one after it, so with a single
    // criterion it has no effect here.
    Criterion criterion;
    int expected;
  } cases[] = {
      {{"DOOR.MAKER", 1, "ABC", 1}, 1},
      {{"door.maker", 1, "abc", 1}, 1},
      {{"DOOR.MAKER", 1, "abcd", 1}, 0},
      {{"DOOR.MAKER", 2, "abb", 1}, 1},
      {{"DOOR.MAKER", 2, "abc", 1}, 0},
      {{"DOOR.MAKER", 3, "ABD", 1}, 1},
      {{"DOOR.MAKER", 4, "abc", 1}, 1},
      {{"DOOR.MAKER", 5, "abc", 1}, 1},
      {{"DOOR.MAKER", 6, "abc", 1}, 0},
      {{"DOOR.MAKER", 6, "", 1}, 1},
      {{"DOOR.NOTE.X", 1, "", 1}, 1},
      {{"DOOR.NOTE.X", 2, "", 1}, 0},
      {{"DOOR.WIDTH", 1, "10", 1}, 1},
      {{"DOOR.WIDTH", 1, "  10", 1}, 1},
      {{"DOOR.WIDTH", 1, "10abc", 1}, 1},
      {{"DOOR.WIDTH", 1, "+10", 1}, 1},
      {{"DOOR.WIDTH", 1, "10.9", 1}, 1},
      {{"DOOR.WIDTH", 2, "9", 1}, 1},
      {{"DOOR.WIDTH", 2, "-5", 1}, 1},
      {{"DOOR.WIDTH", 2, "10", 1}, 0},
      {{"DOOR.WIDTH", 3, "11", 1}, 1},
      {{"DOOR.WIDTH", 3, "10", 1}, 0},
      {{"DOOR.WIDTH", 4, "10", 1}, 1},
      {{"DOOR.WIDTH", 4, "11", 1}, 0},
      {{"DOOR.WIDTH", 5, "10", 1}, 1},
      {{"DOOR.WIDTH", 5, "9", 1}, 0},
      {{"DOOR.WIDTH", 6, "10", 1}, 0},
      {{"DOOR.WIDTH", 6, "11", 1}, 1},
      {{"DOOR.WIDTH", 7, "10", 1}, 0},
      {{"DOOR.WIDTH", 0, "10", 1}, 0},
      {{"DOOR.WIDTH", 1, "", 1}, 0},
      {{"DOOR.WIDTH", 6, "", 1}, 0},
      {{"DOOR.WIDTH", 6, "   ", 1}, 0},
      {{"DOOR.WIDTH", 6, "abc", 1}, 0},
      {{"DOOR.WIDTH", 3, "99999999999", 1}, 1},
      {{"DOOR.WIDTH", 2, "-99999999999", 1}, 1},
      {{"DOOR.FIRE", 1, "30", 1}, 1},
      {{"DOOR.FIRE", 4, "31", 1}, 0},
      {{"DOOR.FIRE", 6, "", 1}, 0},
      {{"DOOR.WEIGHT", 1, "2.5", 1}, 1},
      {{"DOOR.WEIGHT", 3, "2.75", 1}, 1},
      {{"DOOR.WEIGHT", 1, "25e-1", 1}, 1},
      {{"DOOR.WEIGHT", 1, " 2.5kg", 1}, 1},
      {{"DOOR.WEIGHT", 2, ".5", 1}, 1},
      {{"DOOR.WEIGHT", 1, "2.50000001", 1}, 0},
      {{"DOOR.WEIGHT", 1, "", 1}, 0},
      {{"DOOR.WEIGHT", 6, "", 1}, 0},
      {{"DOOR.WEIGHT", 3, "0x3", 1}, 0},
      {{"DOOR.WEIGHT", 3, "inf", 1}, 0},
      {{"DOOR.MISSING", 6, "x", 1}, 0},
      {{"NOSET.MAKER", 1, "abc", 1}, 0},
      {{"DOORMAKER", 1, "abc", 1}, 0},
  };
  for (const Case& c : cases) {
    // All rows share the same expectation line, so the trace is what tells which criterion failed.
    SCOPED_TRACE(std::string(c.criterion.name) + " op " + std::to_string(c.criterion.op) + " \"" +
                 c.criterion.value + "\"");
    // activeTagList is a global that owns its list: the previous case's list has to be released
    // before the pointer is overwritten, or it would leak.
    hstStringList_destroy(activeTagList);
    activeTagList = makeTagList({c.criterion});
    Elem e = read(10);
    // matchTags takes no list argument. It reads activeTagList, so the list must be in place
    // before this call.
    EXPECT_EQ(matchTags(e.data(), e.model), c.expected);
  }
}

// Each verdict is joined to the running result by the connector of the criterion before it: 1 is
// AND, 2 is OR. A result that is true in front of connector 2 ends the evaluation, while a false
// one in front of AND does not, as "T AND F OR T" shows by ending at 1.
TEST_F(MatchTest, TagCriteriaLeftToRightWithoutPrecedence) {
  // Element 10 has DOOR.WIDTH 10, so t is true and f is false on it. Connector 0 is a filler for
  // the last place in a list.
  const Criterion t = {"DOOR.WIDTH", 1, "10", 0};
  const Criterion f = {"DOOR.WIDTH", 1, "11", 0};
  // A tag the element lacks counts as a false criterion and does not end the evaluation: followed
  // by OR and a true criterion, the list still passes.
  const Criterion missing = {"DOOR.MISSING", 1, "10", 0};
  // Takes the criterion by value, so t, f and missing stay unchanged for the other rows.
  auto with = [](Criterion c, int32_t connector) {
    c.connector = connector;
    return c;
  };
  // "T OR F AND F" is the row that proves the early stop: strict left-to-right evaluation would
  // give (1 OR 0) AND 0 = 0, but the expected verdict is 1.
  struct Case {
    const char* what;
    std::vector<Criterion> criteria;
    int expected;
  } cases[] = {
      {"T", {t}, 1},
      {"F", {f}, 0},
      {"T OR F", {with(t, 2), f}, 1},
      {"F OR T", {with(f, 2), t}, 1},
      {"F AND T", {with(f, 1), t}, 0},
      {"T AND F", {with(t, 1), f}, 0},
      {"T AND T", {with(t, 1), t}, 1},
      {"T AND F OR T is (T AND F) OR T", {with(t, 1), with(f, 2), t}, 1},
      {"F OR T AND F is (F OR T) AND F", {with(f, 2), with(t, 1), f}, 0},
      {"T OR F AND F stops at the OR", {with(t, 2), with(f, 1), f}, 1},
      {"missing OR T", {with(missing, 2), t}, 1},
      {"missing AND T", {with(missing, 1), t}, 0},
      {"T, connector 3, F: an OR that never stops", {with(t, 3), f}, 1},
      {"F, connector 3, T", {with(f, 3), t}, 1},
      {"F, connector 3, F", {with(f, 3), f}, 0},
      {"T AND F, the last connector unused", {with(t, 1), with(f, 2)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hstStringList_destroy(activeTagList);
    activeTagList = makeTagList(c.criteria);
    Elem e = read(10);
    EXPECT_EQ(matchTags(e.data(), e.model), c.expected);
  }
}

// A criterion takes four rows of the list, and an incomplete group at the end must not be
// evaluated.
TEST_F(MatchTest, RowsBeyondTheLastFullCriterionAreIgnored) {
  Elem e = read(10);
  // The value doubles as the expected verdict. With first = 1, a second criterion that still
  // counted would give 1 AND 0 = 0, so the expected 1 proves that it is ignored.
  for (int first : {0, 1}) {
    SCOPED_TRACE(first ? "first true" : "first false");
    hstStringList_destroy(activeTagList);
    activeTagList = makeTagList({{"DOOR.WIDTH", 1, first ? "10" : "11", 1}, {"DOOR.WIDTH", 1, "11", 1}});
    // Two criteria make eight rows, 0 to 7. Removing row 7 leaves the second criterion with three
    // of its four.
    ASSERT_EQ(hstStringList_deleteMember(activeTagList, 7, 1), HST_SUCCESS);  // seven rows
    EXPECT_EQ(matchTags(e.data(), e.model), first);
  }
}

TEST_F(MatchTest, TagFilterWithoutCriteriaPassesAndWithCriteriaNeedsTags) {
  Elem tagged = read(10);
  Elem plain = read(11);
  EXPECT_EQ(matchTags(tagged.data(), tagged.model), 1) << "no list";
  EXPECT_EQ(matchTags(plain.data(), plain.model), 1) << "no list";
  // Op 6 against "0" holds for the tagged element, whose width is 10. Element 11 can therefore
  // only be turned away for having no tags.
  activeTagList = makeTagList({{"DOOR.WIDTH", 6, "0", 1}});
  ASSERT_EQ(hstStringList_deleteMember(activeTagList, 3, 1), HST_SUCCESS);  // three rows: no criterion
  EXPECT_EQ(matchTags(plain.data(), plain.model), 1) << "three rows";
  // A count of -1 removes everything from row 0 on. The list object stays, so this is the empty
  // list and not the missing one.
  ASSERT_EQ(hstStringList_deleteMember(activeTagList, 0, -1), HST_SUCCESS);
  EXPECT_EQ(matchTags(plain.data(), plain.model), 1) << "empty list";

  hstStringList_destroy(activeTagList);
  activeTagList = makeTagList({{"DOOR.WIDTH", 6, "0", 1}});
  EXPECT_EQ(matchTags(tagged.data(), tagged.model), 1);
  EXPECT_EQ(matchTags(plain.data(), plain.model), 0) << "criteria and no tags";
  // Elements of type 37 are the tags themselves, and they pass whatever the criteria say.
  Elem tag = firstOfType(37);
  EXPECT_EQ(matchTags(tag.data(), tag.model), 1) << "a tag element";
  // With the guard raised, the element rejected just above under the same list passes.
  tagDisplayGuard = 1;
  EXPECT_EQ(matchTags(plain.data(), plain.model), 1) << "while tags are drawn";
  // The guard is a global, so it is lowered again before the test ends.
  tagDisplayGuard = 0;
}

TEST_F(MatchTest, DrawingTagsLeavesBit37ClearAndTheGuardDown) {
  Elem tagged = read(10);
  std::vector<uint32_t> tagPositions;
  // Walks forward from element 10 and takes the next five elements of type 37 as its tags, in file
  // order. The null check ends the test if the drawing runs out first.
  for (uint32_t pos = tagged.pos; tagPositions.size() < 5; pos = hst::model::nextPosition(plan_, pos)) {
    const HstElementHeader* header = hst::model::elementAt(plan_, pos);
    ASSERT_NE(header, nullptr);
    if (header->type == 37) tagPositions.push_back(pos);
  }
  // Starting from both states shows that the bit ends up clear in either case, and is not put back
  // to what it was.
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "bit 37 set before" : "bit 37 clear before");
    setTypeBit(37, before);
    // The counter keeps running across calls, so only the difference belongs to this one.
    const uint64_t drawn = hst::elements::drawnCount();
    EXPECT_EQ(matchTags(tagged.data(), tagged.model), 1);
    EXPECT_EQ(hst::elements::drawnCount() - drawn, 5u);
    EXPECT_EQ(hst::elements::lastDrawn(), tagPositions);
    // Type 37 is bit 36 counted from 0, and 36 = 2 * 16 + 4: word 2, mask 0x0010.
    EXPECT_EQ(selectorGlobals.typemask[2] & 0x0010, 0);
    EXPECT_EQ(tagDisplayGuard, 0);
  }
}

// Tags are drawn only for an element that passes and has some. A tag element passes but draws
// nothing, so a verdict of 1 alone does not imply drawing.
TEST_F(MatchTest, TagDrawingFollowsTheVerdict) {
  struct Case {
    const char* what;
    uint64_t id;
    std::vector<Criterion> criteria;  // empty: no list
    int expected;
    uint64_t drawn;
  } cases[] = {
      {"no list, tagged", 10, {}, 1, 5},
      {"no list, no tags", 11, {}, 1, 0},
      {"criteria met", 10, {{"DOOR.WIDTH", 1, "10", 1}}, 1, 5},
      {"criteria not met", 10, {{"DOOR.WIDTH", 1, "11", 1}}, 0, 0},
      {"criteria, no tags", 11, {{"DOOR.WIDTH", 1, "10", 1}}, 0, 0},
      {"a tag element", 0, {{"DOOR.WIDTH", 1, "11", 1}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hstStringList_destroy(activeTagList);
    activeTagList = c.criteria.empty() ? nullptr : makeTagList(c.criteria);
    // Id 0 stands for the first tag element of the drawing, which is looked up by type.
    Elem e = c.id == 0 ? firstOfType(37) : read(c.id);
    const uint64_t before = hst::elements::drawnCount();
    EXPECT_EQ(matchTags(e.data(), e.model), c.expected);
    EXPECT_EQ(hst::elements::drawnCount() - before, c.drawn);
    // Checked for every row, so the rejecting and the drawing paths both have to give back what
    // they took.
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u) << "the chain of tag elements is released";
    EXPECT_EQ(hst::elements::liveTagValues(), 0u) << "every tag value is released";
  }
}

}  // namespace
