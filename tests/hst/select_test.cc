// The selection set: adds and removes by file position, select-all, one model at a time, the listing in file
// order, and a set that outlives its drawing.
#include <hst/element.h>
#include <hst/elements.h>
#include <hst/model.h>
#include <hst/select.h>

#include "design/reader.h"
#include "model/design.h"
#include "select/element_set.h"
#include "select/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// File order: 1, cell 2 { 3 }, 4 (deleted), 5; model "Other" holds 9.
const char kDrawing[] = R"({
  "format": "hst-design", "version": 1,
  "models": [
    { "name": "Plan", "levels": [{ "id": 1, "name": "A" }],
      "elements": [
        { "kind": "line", "id": 1, "level": "A", "points": [[0, 0], [1, 1]] },
        { "kind": "cell", "id": 2, "level": "A", "name": "C", "components": [
          { "kind": "line", "id": 3, "level": "A", "points": [[0, 0], [1, 0]] } ] },
        { "kind": "line", "id": 4, "level": "A", "properties": ["deleted"], "points": [[0, 0], [2, 2]] },
        { "kind": "arc", "id": 5, "level": "A", "center": [0, 0], "radius": 5, "start": 0, "sweep": 90 }
      ] },
    { "name": "Other", "levels": [{ "id": 1, "name": "A" }],
      "elements": [{ "kind": "line", "id": 9, "level": "A", "points": [[0, 0], [1, 1]] }] }
  ]
})";

class SelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    hst::select::resetSelection();
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(kDrawing, "select.json", &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
    other_ = hst::model::findModel("Other");
    ASSERT_NE(other_, nullptr);
  }
  void TearDown() override {
    hst::select::resetSelection();
    hst::model::resetModels();
  }

  uint32_t pos(uint64_t id) const { return hst::model::findElementById(id == 9 ? other_ : model_, id); }
  std::vector<uint32_t> positionsOf(std::vector<uint64_t> ids) const {
    std::vector<uint32_t> out;
    for (uint64_t id : ids) out.push_back(pos(id));
    return out;
  }
  StatusInt add(uint64_t id) { return hstSelect_addElementEx(pos(id), model_, 2, 9, 0, 0, 0); }
  StatusInt remove(uint64_t id) { return hstSelect_removeElementEx(pos(id), model_, 0, 9, 0); }

  DgnModelRefP model_ = nullptr;
  DgnModelRefP other_ = nullptr;
};

TEST_F(SelectTest, StartsEmpty) {
  EXPECT_EQ(hstSelect_numSelected(), 0);
  EXPECT_EQ(hstSelect_isActive(), 0);
  EXPECT_EQ(hst::select::selectionModel(), nullptr);
  EXPECT_EQ(hst::select::describeSelection(), "selected 0\n");
  EXPECT_EQ(hst::select::shownSelectionCount(), -1);
}

TEST_F(SelectTest, AddsAndRemovesInAnyOrderListInFileOrder) {
  ASSERT_EQ(add(5), HST_SUCCESS);
  ASSERT_EQ(add(3), HST_SUCCESS);  // a component on its own
  ASSERT_EQ(add(1), HST_SUCCESS);
  ASSERT_EQ(add(3), HST_SUCCESS);  // twice: still one
  EXPECT_EQ(hstSelect_numSelected(), 3);
  EXPECT_EQ(hstSelect_isActive(), 1);
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({1, 3, 5}));
  EXPECT_EQ(hst::select::selectionModel(), model_);
  EXPECT_EQ(hst::select::describeSelection(), "selected 3\n" + std::to_string(pos(1)) + " id=1 type=3\n" +
                                                  std::to_string(pos(3)) + " id=3 type=3\n" +
                                                  std::to_string(pos(5)) + " id=5 type=16\n");
  EXPECT_EQ(remove(3), HST_SUCCESS);
  EXPECT_EQ(remove(2), HST_SUCCESS);  // not selected: nothing to do
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({1, 5}));
  EXPECT_EQ(hstSelect_freeAll(), HST_SUCCESS);
  EXPECT_EQ(hstSelect_numSelected(), 0);
  EXPECT_EQ(hstSelect_isActive(), 0);
}

TEST_F(SelectTest, SelectAllTakesEveryElementButDeletedOnes) {
  ASSERT_EQ(hstSelect_allElements(), HST_SUCCESS);
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({1, 2, 3, 5}));
  // The exclusive scan: remove those not acted on, components included.
  EXPECT_EQ(remove(3), HST_SUCCESS);
  EXPECT_EQ(remove(1), HST_SUCCESS);
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({2, 5}));
  EXPECT_EQ(hstSelect_numSelected(), 2);
}

// Select-all of a model found without deletions sets every bit without reading the elements again: an edit
// that deletes one is seen all the same.
TEST_F(SelectTest, SelectAllOfAModelWithoutDeletionsFollowsItsEdits) {
  hst::select::ElementSet set;
  for (int round = 0; round < 2; ++round) {  // the second from what the first found
    set.addAll(other_);
    EXPECT_EQ(set.positions(), positionsOf({9})) << round;
  }
  hst::model::HeaderFields fields = hst::model::headerFields(*hst::model::elementAt(other_, pos(9)));
  fields.flags |= HST_ELEMENT_DELETED;
  hst::model::writeHeaderFields(other_, 0, fields);
  set.addAll(other_);
  EXPECT_TRUE(set.empty());
  set.addAll(model_);  // with a deletion: read element by element, every time
  set.addAll(model_);
  EXPECT_EQ(set.positions(), positionsOf({1, 2, 3, 5}));
}

// A scan reads each element before it adds or removes it, which is the order the set answers fastest: the
// answers must be those of any other order, deleted elements and another drawing included.
TEST_F(SelectTest, AScanInFileOrderAddsAndRemovesAsAnyOtherOrder) {
  uint8_t buffer[HST_MAX_ELEMENT_BYTES];
  auto scan = [&](DgnModelRefP model, auto action) {
    for (uint64_t id : {1, 2, 3, 4, 5}) {
      const uint32_t p = hst::model::findElementById(model, id);
      ASSERT_EQ(hstElement_read(buffer, model, p, sizeof buffer), HST_SUCCESS);
      action(id, p);
    }
  };
  ASSERT_EQ(hstSelect_allElements(), HST_SUCCESS);
  scan(model_, [&](uint64_t id, uint32_t p) {
    if (id % 2 == 1) {
      EXPECT_EQ(hstSelect_removeElementEx(p, model_, 0, 9, 0), HST_SUCCESS) << id;
    } else {
      EXPECT_EQ(hstSelect_addElementEx(p, model_, 2, 9, 0, 0, 0), id == 4 ? HST_ERR_NOT_FOUND : HST_SUCCESS)
          << id;
    }
  });
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({2}));
  EXPECT_EQ(hstSelect_numSelected(), 1);
  scan(model_, [&](uint64_t id, uint32_t p) {
    EXPECT_EQ(hstSelect_addElementEx(p, model_, 2, 9, 0, 0, 0), id == 4 ? HST_ERR_NOT_FOUND : HST_SUCCESS)
        << id;
  });
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({1, 2, 3, 5}));

  std::string error;
  ASSERT_EQ(hst::design::openDesignText(kDrawing, "select.json", &error), HST_SUCCESS) << error;
  DgnModelRefP now = hstModelRef_getActive();
  scan(now, [&](uint64_t id, uint32_t p) {
    EXPECT_EQ(hstSelect_removeElementEx(p, now, 0, 9, 0), HST_SUCCESS) << id;
  });
  EXPECT_EQ(hstSelect_numSelected(), 0);
  EXPECT_EQ(hst::select::selectionModel(), nullptr);
}

TEST_F(SelectTest, RefusesWhatIsNoElement) {
  struct Row {
    const char* what;
    uint32_t filePos;
    DgnModelRefP model;
    StatusInt add, remove;
  };
  const Row rows[] = {
      {"inside an element", pos(1) + 8, model_, HST_ERR_NOT_FOUND, HST_ERR_NOT_FOUND},
      {"the end position", hst::model::endPosition(model_), model_, HST_ERR_NOT_FOUND, HST_ERR_NOT_FOUND},
      {"no position", 0xFFFFFFFFu, model_, HST_ERR_NOT_FOUND, HST_ERR_NOT_FOUND},
      {"a deleted element", pos(4), model_, HST_ERR_NOT_FOUND, HST_SUCCESS},
      {"no model", pos(1), nullptr, HST_ERR_BAD_ARG, HST_ERR_BAD_ARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(hstSelect_addElementEx(row.filePos, row.model, 2, 9, 0, 0, 0), row.add);
    EXPECT_EQ(hstSelect_removeElementEx(row.filePos, row.model, 0, 9, 0), row.remove);
    EXPECT_EQ(hstSelect_numSelected(), 0);
  }
}

TEST_F(SelectTest, OneModelAtATime) {
  ASSERT_EQ(add(1), HST_SUCCESS);
  EXPECT_EQ(hstSelect_addElementEx(pos(9), other_, 2, 9, 0, 0, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstSelect_removeElementEx(pos(9), other_, 0, 9, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::select::selectedPositions(), positionsOf({1}));
  ASSERT_EQ(remove(1), HST_SUCCESS);
  EXPECT_EQ(hstSelect_addElementEx(pos(9), other_, 2, 9, 0, 0, 0), HST_SUCCESS);  // empty again: free to bind
  EXPECT_EQ(hst::select::selectionModel(), other_);
}

TEST_F(SelectTest, AnotherDrawingEmptiesTheSet) {
  ASSERT_EQ(add(1), HST_SUCCESS);
  ASSERT_EQ(add(5), HST_SUCCESS);
  // The same drawing again: its models are made while the old ones still exist, so they have other
  // addresses; the selection does not carry over.
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(kDrawing, "select.json", &error), HST_SUCCESS) << error;
  EXPECT_EQ(hstSelect_numSelected(), 0);
  EXPECT_EQ(hstSelect_isActive(), 0);
  EXPECT_EQ(hst::select::describeSelection(), "selected 0\n");
  DgnModelRefP now = hstModelRef_getActive();
  EXPECT_EQ(hstSelect_addElementEx(hst::model::findElementById(now, 1), now, 2, 9, 0, 0, 0),
            HST_SUCCESS);  // binds anew
  EXPECT_EQ(hst::select::selectionModel(), now);
}

TEST_F(SelectTest, ASelectionNeverComesBackOnALaterDrawing) {
  // Several opens with nothing asked of the selection in between: a later drawing's model may be given the
  // address of the one the set was bound to, and the set must still read empty.
  ASSERT_EQ(add(1), HST_SUCCESS);
  std::string error;
  for (int open = 0; open < 4; ++open)
    ASSERT_EQ(hst::design::openDesignText(kDrawing, "select.json", &error), HST_SUCCESS) << error;
  EXPECT_EQ(hstSelect_numSelected(), 0);
  EXPECT_EQ(hst::select::describeSelection(), "selected 0\n");
}

TEST_F(SelectTest, DrawAndCountUpdates) {
  ASSERT_EQ(add(1), HST_SUCCESS);
  EXPECT_EQ(hst::select::selectionDrawCount(), 0);  // deferred
  ASSERT_EQ(hstSelect_addElementEx(pos(5), model_, HST_SELECT_DRAW_NOW, 9, 0, 0, 0), HST_SUCCESS);
  EXPECT_EQ(hst::select::selectionDrawCount(), 1);
  EXPECT_EQ(hstSelect_drawInAllViews(), HST_SUCCESS);
  EXPECT_EQ(hst::select::selectionDrawCount(), 2);
  EXPECT_EQ(hst::select::shownSelectionCount(), -1);
  EXPECT_EQ(hstSelect_updateElemCount(), HST_SUCCESS);
  EXPECT_EQ(hst::select::shownSelectionCount(), 2);
}

}  // namespace

// A set holds a few elements as a list and many as bits: the same answers on both sides of the switch, with
// adds and removes out of file order, twice, and of elements not in the set.
TEST(ElementSetTest, SameAnswersAsAListAndAsBits) {
  hst::model::resetModels();
  hst::select::resetSelection();
  constexpr int kElements = 1000;  // more than 31 of them make it switch to bits
  std::string drawing = R"({"format": "hst-design", "version": 1, "models": [{ "name": "Many",
      "levels": [{ "id": 1, "name": "A" }], "elements": [)";
  for (int i = 1; i <= kElements; ++i)
    drawing += std::string(i > 1 ? "," : "") + R"({"kind": "line", "id": )" + std::to_string(i) +
               R"(, "level": "A", "points": [[0, 0], [1, 1]]})";
  drawing += "]}]}";
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(drawing, "many.json", &error), HST_SUCCESS) << error;
  DgnModelRefP model = hstModelRef_getActive();
  auto pos = [&](int id) { return hst::model::findElementById(model, static_cast<uint64_t>(id)); };

  std::vector<int> expected;  // ids held, ascending
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<uint32_t> positions;
    for (int id : expected) positions.push_back(pos(id));
    EXPECT_EQ(hst::select::selectedPositions(), positions);
    EXPECT_EQ(hstSelect_numSelected(), static_cast<int>(expected.size()));
    // The same as bits by element index (ids 1 to kElements are elements 0 to kElements - 1).
    std::vector<uint64_t> bits;
    if (!expected.empty()) bits.assign((kElements + 63) / 64, 0);
    for (int id : expected) bits[static_cast<size_t>(id - 1) / 64] |= uint64_t{1} << ((id - 1) % 64);
    EXPECT_EQ(hst::select::selectionSet().indexBits(), bits);
    for (int id : {1, 7, 500, 999, kElements})
      EXPECT_EQ(hst::select::selectionSet().contains(model, pos(id)),
                std::find(expected.begin(), expected.end(), id) != expected.end())
          << "id " << id;
  };
  auto add = [&](int id) {
    ASSERT_EQ(hstSelect_addElementEx(pos(id), model, 2, 9, 0, 0, 0), HST_SUCCESS);
    if (std::find(expected.begin(), expected.end(), id) == expected.end())
      expected.insert(std::upper_bound(expected.begin(), expected.end(), id), id);
  };
  auto remove = [&](int id) {
    ASSERT_EQ(hstSelect_removeElementEx(pos(id), model, 0, 9, 0), HST_SUCCESS);
    std::erase(expected, id);
  };

  for (int id : {500, 7, 999, 7, 1, 640}) add(id);
  for (int id : {640, 2, 1000}) remove(id);  // one held, two not
  check("as a list");
  for (int id = 100; id < 140; ++id) add(id);  // now past one in 32
  check("after the switch");
  for (int id : {7, 120, 121, 3}) remove(id);
  add(kElements);
  check("as bits");

  // A scan's order: each element read, then added or removed.
  uint8_t buffer[HST_MAX_ELEMENT_BYTES];
  for (int id = 1; id <= kElements; ++id) {
    ASSERT_EQ(hstElement_read(buffer, model, pos(id), sizeof buffer), HST_SUCCESS);
    if (id % 3 == 0)
      remove(id);
    else if (id % 3 == 1)
      add(id);
  }
  check("after a scan over bits");
  hst::select::resetSelection();
  expected.clear();
  for (int id = 1; id <= kElements; ++id) {
    ASSERT_EQ(hstElement_read(buffer, model, pos(id), sizeof buffer), HST_SUCCESS);
    if (id % 100 == 0)
      add(id);
    else
      remove(id);
  }
  check("after a scan over a list");
  hst::select::resetSelection();
  hst::model::resetModels();
}
