// The views (active flags, display control 53, redraws) and the display set filled from the selection set.
#include <hst/model.h>
#include <hst/select.h>
#include <hst/view.h>

#include "design/reader.h"
#include "model/design.h"
#include "select/selection.h"
#include "view/views.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Three lines on one level, told apart by their ids. They appear as type 3 in the display set's
// description.
const char kDrawing[] = R"({
  "format": "hst-design", "version": 1,
  "models": [{ "name": "Plan", "levels": [{ "id": 1, "name": "A" }],
    "elements": [
      { "kind": "line", "id": 1, "level": "A", "points": [[0, 0], [1, 1]] },
      { "kind": "line", "id": 2, "level": "A", "points": [[0, 0], [2, 2]] },
      { "kind": "line", "id": 3, "level": "A", "points": [[0, 0], [3, 3]] }
    ] }]
})";

// The selection and the display set refer to elements by position in a model, so TearDown clears
// the views first, then the selection, and the models last.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    hst::select::resetSelection();
    hst::view::resetViews();
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(kDrawing, "view.json", &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
  }
  void TearDown() override {
    hst::view::resetViews();
    hst::select::resetSelection();
    hst::model::resetModels();
  }
  // Positions belong to the drawing that is open, so they are looked up through model_ at each
  // call. A test that opens another drawing has to fetch model_ again first.
  uint32_t pos(uint64_t id) const { return hst::model::findElementById(model_, id); }
  void select(uint64_t id) { ASSERT_EQ(hstSelect_addElementEx(pos(id), model_, 2, 9, 0, 0, 0), HST_SUCCESS); }

  DgnModelRefP model_ = nullptr;
};

TEST_F(ViewTest, ViewsZeroToThreeAreActiveAtStart) {
  // The range runs one past each end, so the view numbers -1 and 8 are shown to be answered with
  // "no" and not read out of bounds.
  for (int v = -1; v <= 8; ++v) {
    SCOPED_TRACE(v);
    EXPECT_EQ(hstView_isActive(v), v >= 0 && v <= 3 ? 1 : 0);
    EXPECT_FALSE(hst::view::viewShowsDisplaySetOnly(v));
  }
  EXPECT_EQ(hst::view::describeDisplaySet(), "display 0 views=none\n");
}

TEST_F(ViewTest, DisplayControls) {
  // A view shows only the display set when two things hold: control 53 is on for it and the view
  // is active. View 2 is active from the start, while view 6 meets the second condition only after
  // setViewActive.
  EXPECT_EQ(hstView_setDisplayControl(53, 2, 1), HST_SUCCESS);
  EXPECT_TRUE(hst::view::viewDisplayControl(2, 53));
  EXPECT_TRUE(hst::view::viewShowsDisplaySetOnly(2));
  EXPECT_EQ(hstView_setDisplayControl(53, 6, 1), HST_SUCCESS);  // remembered, but view 6 is not open
  EXPECT_FALSE(hst::view::viewShowsDisplaySetOnly(6));
  ASSERT_TRUE(hst::view::setViewActive(6, true));
  EXPECT_TRUE(hst::view::viewShowsDisplaySetOnly(6));
  EXPECT_EQ(hstView_setDisplayControl(12, 2, 1), HST_SUCCESS);  // another control leaves 53 alone
  EXPECT_EQ(hstView_setDisplayControl(53, 2, 0), HST_SUCCESS);
  EXPECT_FALSE(hst::view::viewShowsDisplaySetOnly(2));
  EXPECT_TRUE(hst::view::viewDisplayControl(2, 12));
  EXPECT_EQ(hst::view::describeDisplaySet(), "display 0 views=6\n");

  // The pairs lie just outside the limits: control 64 and -1 with a good view, then view 8 and -1
  // with a good control.
  for (auto [control, view] : {std::pair{64, 0}, {-1, 0}, {53, 8}, {53, -1}}) {
    SCOPED_TRACE(std::to_string(control) + " " + std::to_string(view));
    EXPECT_EQ(hstView_setDisplayControl(control, view, 1), HST_ERR_BAD_ARG);
  }
  EXPECT_FALSE(hst::view::setViewActive(8, true));
}

TEST_F(ViewTest, UpdateMultiRedrawsTheMarkedViews) {
  const int marks[HST_VIEW_COUNT] = {1, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(hstView_updateMulti(marks, 0, 0, 0, 0), HST_SUCCESS);
  // The marks are 0 or 1 and the counts start at zero, so each count must equal its mark.
  for (int v = 0; v < HST_VIEW_COUNT; ++v) EXPECT_EQ(hst::view::viewRedrawCount(v), marks[v]) << "view " << v;
  EXPECT_EQ(hstView_updateMulti(nullptr, 0, 0, 0, 0), HST_ERR_BAD_ARG);
}

TEST_F(ViewTest, DisplaySetCopiesTheSelection) {
  // Element 3 is selected before element 1, yet the description below lists element 1 first: the
  // order of selection is not kept.
  select(3);
  select(1);
  ASSERT_EQ(hstDisplaySet_addSelectionSet(1), HST_SUCCESS);
  ASSERT_EQ(hstSelect_freeAll(), HST_SUCCESS);  // the copy stays
  for (int v = 0; v < 4; ++v) ASSERT_EQ(hstView_setDisplayControl(53, v, 1), HST_SUCCESS);
  EXPECT_EQ(hst::view::describeDisplaySet(), "display 2 views=0,1,2,3\n" + std::to_string(pos(1)) +
                                                 " id=1 type=3\n" + std::to_string(pos(3)) +
                                                 " id=3 type=3\n");
  // Adding the selection again adds to the display set.
  select(2);
  // The selection now holds element 2 alone, so the two copied before and this one make three.
  ASSERT_EQ(hstDisplaySet_addSelectionSet(0), HST_SUCCESS);
  EXPECT_EQ(hst::view::displaySet().size(), 3u);
  // An empty selection adds nothing.
  ASSERT_EQ(hstSelect_freeAll(), HST_SUCCESS);
  ASSERT_EQ(hstDisplaySet_addSelectionSet(0), HST_SUCCESS);
  EXPECT_EQ(hst::view::displaySet().size(), 3u);
}

TEST_F(ViewTest, RedrawArgumentRedrawsTheDisplaySetViewsOnly) {
  ASSERT_EQ(hstView_setDisplayControl(53, 1, 1), HST_SUCCESS);
  select(1);
  ASSERT_EQ(hstDisplaySet_addSelectionSet(0), HST_SUCCESS);
  // The argument 0 changes the display set without a redraw; the same call with 1 redraws view 1
  // once, even though its element is already in the set.
  EXPECT_EQ(hst::view::viewRedrawCount(1), 0);
  ASSERT_EQ(hstDisplaySet_addSelectionSet(1), HST_SUCCESS);
  EXPECT_EQ(hst::view::viewRedrawCount(1), 1);
  ASSERT_EQ(hstDisplaySet_clear(0), HST_SUCCESS);
  EXPECT_EQ(hst::view::viewRedrawCount(1), 1);
  EXPECT_EQ(hst::view::displaySet().size(), 0u);
  // The set is already empty here, and the redraw still happens because the argument asks for it.
  ASSERT_EQ(hstDisplaySet_clear(1), HST_SUCCESS);
  EXPECT_EQ(hst::view::viewRedrawCount(1), 2);
  EXPECT_EQ(hst::view::viewRedrawCount(0), 0);  // shows everything: not redrawn for the display set
}

TEST_F(ViewTest, DisplaySetGoesWithItsDrawing) {
  select(1);
  ASSERT_EQ(hstDisplaySet_addSelectionSet(0), HST_SUCCESS);
  ASSERT_EQ(hstSelect_freeAll(), HST_SUCCESS);
  std::string error;
  // The drawing is opened over the old one without any reset, so opening alone has to empty the
  // display set.
  ASSERT_EQ(hst::design::openDesignText(kDrawing, "view2.json", &error), HST_SUCCESS) << error;
  // The old display set went with its drawing, so the new selection is taken.
  model_ = hstModelRef_getActive();
  select(2);
  EXPECT_EQ(hstDisplaySet_addSelectionSet(0), HST_SUCCESS);
  // Comparing the whole list matters: an entry left from the first drawing would give two
  // positions.
  EXPECT_EQ(hst::view::displaySet().positions(), std::vector<uint32_t>{pos(2)});
}

}  // namespace
