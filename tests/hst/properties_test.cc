// The property query: which values, with which flags, in which order, for each kind of element of the
// services fixture; the query mask; the display component of solids and surfaces.
#include <hst/elemhandle.h>
#include <hst/elemref.h>
#include <hst/elmdscr.h>
#include <hst/properties.h>

#include "elements/descriptor_pool.h"
#include "elements/element_services.h"
#include "import/import.h"
#include "model/design.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kFixture = std::string(HST_TEST_FIXTURES) + "/elements/services.json";

// Writes every call as "<category> <value> <flags in hex> @<element id>".
class Recorder final : public IQueryProperties {
 public:
  explicit Recorder(ElementProperties mask = ELEMENT_PROPERTY_ALL) : mask_(mask) {}

  void EachLevelCallback(EachLevelArg& arg) override { add("level", arg.GetStoredValue(), arg); }
  void EachColorCallback(EachColorArg& arg) override { add("color", arg.GetStoredValue(), arg); }
  void EachLineStyleCallback(EachLineStyleArg& arg) override { add("style", arg.GetStoredValue(), arg); }
  void EachWeightCallback(EachWeightArg& arg) override { add("weight", arg.GetStoredValue(), arg); }
  void EachElementClassCallback(EachElementClassArg& arg) override {
    add("class", arg.GetStoredValue(), arg);
  }
  void EachFontCallback(EachFontArg& arg) override { add("font", arg.GetStoredValue(), arg); }
  ElementProperties GetQueryPropertiesMask() override { return mask_; }

  std::vector<std::string> calls;

 private:
  template <typename T>
  void add(const char* what, T value, const EachPropertyBaseArg& arg) {
    std::ostringstream out;
    const HstElementHeader* e = hst::model::elementAt(arg.GetModelRef(), arg.GetFilePos());
    out << what << ' ' << static_cast<int64_t>(value) << ' ' << std::hex << arg.GetPropertyFlags() << std::dec
        << " @" << (e != nullptr ? e->elementId : 0);
    calls.push_back(out.str());
  }
  ElementProperties mask_;
};

class PropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
    model_ = hst::model::findModel("Main");
  }
  void TearDown() override {
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u);
    hst::model::resetModels();
    hst::elements::resetElements();
  }

  ElementRefP ref(uint64_t id, DgnModelRefP model = nullptr) const {
    if (model == nullptr) model = model_;
    return wksCache_findElemByID(hstModelRef_getCache(model), static_cast<uint32_t>(id), 0);
  }
  std::vector<std::string> query(const ElemHandle& h, ElementProperties mask = ELEMENT_PROPERTY_ALL) {
    Recorder r(mask);
    EXPECT_EQ(PropertyContext::QueryElementProperties(h, &r), HST_SUCCESS);
    return r.calls;
  }

  DgnModelRefP model_ = nullptr;
};

using Calls = std::vector<std::string>;

const std::string kByLevel = std::to_string(int64_t{HST_COLOR_BYLEVEL});
const std::string kByCell = std::to_string(int64_t{HST_COLOR_BYCELL});

TEST_F(PropertiesTest, ReportsWhatEachKindHoldsWithItsFlags) {
  struct Row {
    uint64_t id;
    Calls calls;
  };
  const Row rows[] = {
      {10, {"level 1 0 @10", "color 5 2 @10", "style 2 0 @10", "weight 3 0 @10", "class 4 0 @10"}},
      // By level: the stored number, then (0x20) the level's value that the element is shown with.
      {11,
       {"level 2 0 @11", "color " + kByLevel + " 2 @11", "color 7 22 @11",
        "style " + std::to_string(HST_STYLE_BYLEVEL) + " 0 @11", "style 0 20 @11",
        "weight " + kByLevel + " 0 @11", "weight 0 20 @11", "class 0 0 @11"}},
      // A cell: its header, then every component in file order (nested ones too), each with 0x04.
      {20, {"level 1 0 @20",  "color 2 2 @20", "style 1 0 @20",  "weight 1 0 @20",
            "class 0 0 @20",  "level 3 4 @21", "color 6 6 @21",  "style 0 4 @21",
            "weight 0 4 @21", "class 0 4 @21", "level 1 4 @22",  "color " + kByCell + " 6 @22",
            "color 2 26 @22", "style 0 4 @22", "weight 0 4 @22", "class 0 4 @22",
            "level 2 4 @23",  "color 0 6 @23", "style 0 4 @23",  "weight 0 4 @23",
            "class 0 4 @23",  "level 1 4 @24", "color 6 6 @24",  "style 0 4 @24",
            "weight 0 4 @24", "class 0 4 @24"}},
      // A text: its font too.
      {50,
       {"level 1 0 @50", "color 0 2 @50", "style 0 0 @50", "weight 0 0 @50", "class 2 0 @50",
        "font 7 0 @50"}},
      // A solid whose display parameters come from component 72: the header's do not apply.
      {70,
       {"level 1 1 @70", "color 9 3 @70", "style 0 1 @70", "weight 0 1 @70", "class 0 0 @70", "level 1 4 @71",
        "color 1 6 @71", "style 0 4 @71", "weight 0 4 @71", "class 0 4 @71", "level 3 c @72", "color 4 e @72",
        "style 3 c @72", "weight 5 c @72", "class 0 c @72"}},
      // A surface without a display component: its own header applies.
      {80,
       {"level 1 0 @80", "color 3 2 @80", "style 0 0 @80", "weight 0 0 @80", "class 0 0 @80", "level 1 4 @81",
        "color 4 6 @81", "style 0 4 @81", "weight 0 4 @81", "class 0 4 @81"}},
      // A shared cell without components, and a type no kind names: their own values only.
      {40, {"level 1 0 @40", "color 0 2 @40", "style 0 0 @40", "weight 0 0 @40", "class 0 0 @40"}},
      {90, {"level 3 0 @90", "color 255 2 @90", "style 0 0 @90", "weight 0 0 @90", "class 0 0 @90"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("element " + std::to_string(r.id));
    EXPECT_EQ(query(ElemHandle(ref(r.id), model_)), r.calls);
    // The same from a handle that has resolved its reference already, as a filter's has.
    ElemHandle resolved(ref(r.id), model_);
    ASSERT_NE(resolved.GetElement(), nullptr);
    EXPECT_EQ(query(resolved), r.calls);
    // And from one whose reference is no longer the one made last: the long way.
    ElemHandle older(ref(r.id), model_);
    ASSERT_NE(ref(r.id == 10 ? 11 : 10), nullptr);
    EXPECT_EQ(query(older), r.calls);
    // The same from a descriptor of the element.
    HstElmdscr* d = nullptr;
    ASSERT_NE(hstElmdscr_read(&d, hst::model::findElementById(model_, r.id), model_, 0, nullptr), 0u);
    EXPECT_EQ(query(ElemHandle(d, true)), r.calls);
  }
}

TEST_F(PropertiesTest, TextNodeReportsItsOwnValuesAndItsLines) {
  auto mask = static_cast<ElementProperties>(ELEMENT_PROPERTY_LEVEL | ELEMENT_PROPERTY_FONT);
  Calls calls = query(ElemHandle(ref(60), model_), mask);
  EXPECT_EQ(calls, (Calls{"level 1 0 @60", "font 4 0 @60", "level 1 4 @61", "font 0 4 @61", "level 3 4 @62",
                          "font 0 4 @62"}));
}

TEST_F(PropertiesTest, MaskLimitsTheCategories) {
  EXPECT_EQ(query(ElemHandle(ref(10), model_), ELEMENT_PROPERTY_COLOR), (Calls{"color 5 2 @10"}));
  EXPECT_EQ(query(ElemHandle(ref(10), model_), ELEMENT_PROPERTY_NONE), Calls{});
}

TEST_F(PropertiesTest, ReferenceLevelsAreTheReferencesOwnIds) {
  DgnModelRefP reference = hst::model::findModel("Ref");
  EXPECT_EQ(query(ElemHandle(ref(100, reference), reference), ELEMENT_PROPERTY_LEVEL),
            (Calls{"level 5 0 @100"}));
}

TEST_F(PropertiesTest, DefaultCallbacksTakeEveryCategorySilently) {
  struct LevelsOnly final : IQueryProperties {
    void EachLevelCallback(EachLevelArg& arg) override { levels.push_back(arg.GetStoredValue()); }
    std::vector<uint32_t> levels;
  } levelsOnly;
  ASSERT_EQ(PropertyContext::QueryElementProperties(ElemHandle(ref(20), model_), &levelsOnly), HST_SUCCESS);
  EXPECT_EQ(levelsOnly.levels, (std::vector<uint32_t>{1, 3, 1, 2, 1}));
}

// Objects of classes that keep different defaults, queried in turn: each gets the calls of its own class.
TEST_F(PropertiesTest, EachClassGetsItsOwnCallbacksWhateverWasQueriedBefore) {
  struct ClassAndFont : IQueryProperties {
    virtual ~ClassAndFont() = default;
    void EachElementClassCallback(EachElementClassArg& arg) override {
      calls.push_back(arg.GetStoredValue());
    }
    void EachFontCallback(EachFontArg& arg) override { calls.push_back(100 + arg.GetStoredValue()); }
    std::vector<uint32_t> calls;
  };
  struct Inherited final : ClassAndFont {};    // the overrides come from its base
  struct ClassOnly final : IQueryProperties {  // by its mask
    void EachLevelCallback(EachLevelArg& arg) override { calls.push_back(1000 + arg.GetStoredValue()); }
    void EachElementClassCallback(EachElementClassArg& arg) override {
      calls.push_back(arg.GetStoredValue());
    }
    ElementProperties GetQueryPropertiesMask() override { return ELEMENT_PROPERTY_ELEMENTCLASS; }
    std::vector<uint32_t> calls;
  };
  struct LevelsOnly final : IQueryProperties {
    void EachLevelCallback(EachLevelArg& arg) override { levels.push_back(arg.GetStoredValue()); }
    std::vector<uint32_t> levels;
  };
  auto queried = [&](auto&& object, uint64_t id) {
    HstElmdscr* d = nullptr;
    EXPECT_EQ(PropertyContext::QueryElementProperties(ElemHandle(ref(id), model_), &object), HST_SUCCESS);
    EXPECT_NE(hstElmdscr_read(&d, hst::model::findElementById(model_, id), model_, 0, nullptr), 0u);
    EXPECT_EQ(PropertyContext::QueryElementProperties(ElemHandle(d, true), &object), HST_SUCCESS);
    return object;
  };
  hst::elements::forgetQueryClasses();  // as after a plug-in went: nothing known of any class
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The text (class 2, font 7), twice: from its reference and from a descriptor.
    EXPECT_EQ(queried(LevelsOnly{}, 50).levels, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(queried(ClassAndFont{}, 50).calls, (std::vector<uint32_t>{2, 107, 2, 107}));
    EXPECT_EQ(queried(Inherited{}, 50).calls, (std::vector<uint32_t>{2, 107, 2, 107}));
    EXPECT_EQ(queried(ClassOnly{}, 10).calls, (std::vector<uint32_t>{4, 4}));
    EXPECT_EQ(queried(LevelsOnly{}, 20).levels, (std::vector<uint32_t>{1, 3, 1, 2, 1, 1, 3, 1, 2, 1}));
  }
}

TEST_F(PropertiesTest, NothingIsReportedForAnInvalidHandleOrNoQuery) {
  Recorder r;
  EXPECT_EQ(PropertyContext::QueryElementProperties(ElemHandle(), &r), HST_ERR_BAD_ARG);
  EXPECT_EQ(PropertyContext::QueryElementProperties(ElemHandle(ref(10), model_), nullptr), HST_ERR_BAD_ARG);
  ElemHandle stale(ref(10), model_);
  ASSERT_NE(stale.GetElement(), nullptr);  // resolved while its drawing was open
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  model_ = hst::model::findModel("Main");
  EXPECT_EQ(PropertyContext::QueryElementProperties(stale, &r), HST_ERR_BAD_ARG);
  EXPECT_TRUE(r.calls.empty());
}

TEST_F(PropertiesTest, DisplayComponentOfASolid) {
  // On a reference: a handle on the component's reference.
  ElemHandle solid(ref(70), model_);
  ElemHandle component;
  ASSERT_EQ(ComplexHeaderDisplayHandler::GetComponentForDisplayParams(component, solid), HST_SUCCESS);
  ASSERT_TRUE(component.IsValid());
  EXPECT_EQ(component.GetElement()->elementId, 72u);
  EXPECT_NE(component.GetElementRef(), nullptr);
  EXPECT_EQ(query(component),
            (Calls{"level 3 0 @72", "color 4 2 @72", "style 3 0 @72", "weight 5 0 @72", "class 0 0 @72"}));

  // On a descriptor: a descriptor of the chain, not owned.
  HstElmdscr* d = nullptr;
  ASSERT_NE(hstElmdscr_read(&d, hst::model::findElementById(model_, 70), model_, 0, nullptr), 0u);
  ElemHandle owner(d, true);
  ElemHandle inChain;
  ASSERT_EQ(ComplexHeaderDisplayHandler::GetComponentForDisplayParams(inChain, owner), HST_SUCCESS);
  EXPECT_EQ(inChain.GetElementDescr(), d->firstElem->next);
  inChain.Invalidate();  // not owned: the chain stays
  EXPECT_EQ(hst::elements::liveDescriptors(), 3u);
}

TEST_F(PropertiesTest, DisplayComponentOfOtherElementsIsNotFound) {
  const uint64_t ids[] = {80, 10, 20, 72};
  for (uint64_t id : ids) {
    SCOPED_TRACE("element " + std::to_string(id));
    ElemHandle component(ref(11), model_);  // untouched when there is none
    EXPECT_EQ(
        ComplexHeaderDisplayHandler::GetComponentForDisplayParams(component, ElemHandle(ref(id), model_)),
        HST_ERR_NOT_FOUND);
    EXPECT_EQ(component.GetElement()->elementId, 11u);
  }
  ElemHandle out;
  EXPECT_EQ(ComplexHeaderDisplayHandler::GetComponentForDisplayParams(out, ElemHandle()), HST_ERR_BAD_ARG);
  ElemHandle self(ref(70), model_);
  EXPECT_EQ(ComplexHeaderDisplayHandler::GetComponentForDisplayParams(self, self), HST_ERR_BAD_ARG);
}

// What each element of the shown-symbology fixture is shown with, as the query tells it: the values that
// are not by level or by cell, and those of the calls with 0x20, per element, "color style weight".
class ShownRecorder final : public IQueryProperties {
 public:
  void EachColorCallback(EachColorArg& arg) override { add(0, arg.GetStoredValue(), arg); }
  void EachLineStyleCallback(EachLineStyleArg& arg) override {
    add(1, static_cast<uint32_t>(arg.GetStoredValue()), arg);
  }
  void EachWeightCallback(EachWeightArg& arg) override { add(2, arg.GetStoredValue(), arg); }

  std::string shownOf(uint64_t id) const {
    auto found = shown_.find(id);
    if (found == shown_.end()) return "not reported";
    const auto& v = found->second;
    return std::to_string(v[0]) + " " + std::to_string(static_cast<int32_t>(v[1])) + " " +
           std::to_string(v[2]);
  }
  int faults = 0;  // a shown value that follows no by-level or by-cell one, or a by value without its shown

 private:
  void add(int category, uint32_t value, const EachPropertyBaseArg& arg) {
    const HstElementHeader* e = hst::model::elementAt(arg.GetModelRef(), arg.GetFilePos());
    const uint64_t id = e != nullptr ? e->elementId : 0;
    const bool by = category == 1
                        ? (value == uint32_t{HST_STYLE_BYLEVEL} || value == uint32_t{HST_STYLE_BYCELL})
                        : (value == HST_COLOR_BYLEVEL || value == HST_COLOR_BYCELL);
    const bool shownCall = (arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_SHOWN) != 0;
    if (shownCall != pendingBy_) ++faults;
    pendingBy_ = by && !shownCall;
    if (!pendingBy_) shown_[id][category] = value;
  }
  bool pendingBy_ = false;
  std::map<uint64_t, std::array<uint32_t, 3>> shown_;
};

TEST(ShownSymbology, ByLevelAndByCellValuesAreFollowedByWhatTheElementIsShownWith) {
  hst::model::resetModels();
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(std::string(HST_TEST_FIXTURES) + "/shown.json", &error), HST_SUCCESS)
      << error;
  DgnModelRefP model = hstModelRef_getActive();
  const struct {
    uint64_t id, outermost;
    const char* shown;  // colour, style, weight
  } kRows[] = {
      {1, 1, "1 3 2"},   // by level: the level's colour, style and weight
      {2, 2, "7 0 0"},   // by cell, held by no cell: as DXF readers show BYBLOCK in model space
      {3, 3, "2 4 0"},   // a cell by level, with a weight by cell that nothing holds
      {4, 3, "2 4 0"},   // by cell: the cell's shown values
      {5, 3, "2 3 1"},   // a nested cell by cell and by level
      {6, 3, "2 3 1"},   // by cell through two cells
      {7, 3, "5 0 0"},   // nothing by level or cell
      {8, 3, "2 0 0"},   // after the nested cell: the outer one again
      {10, 9, "4 3 0"},  // a solid's display component by cell: the solid's own shown values
      {11, 11, "6 0 1"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE("element " + std::to_string(row.id));
    const uint32_t pos = hst::model::findElementById(model, row.id);
    auto queried = [&](const ElemHandle& handle) {
      ShownRecorder r;
      EXPECT_EQ(PropertyContext::QueryElementProperties(handle, &r), HST_SUCCESS);
      EXPECT_EQ(r.faults, 0);
      return r.shownOf(row.id);
    };
    ElementRefP ref = wksCache_findElemByID(hstModelRef_getCache(model), static_cast<uint32_t>(row.id), 0);
    // Queried alone, from a reference and from a descriptor read at its position.
    EXPECT_EQ(queried(ElemHandle(ref, model)), row.shown);
    HstElmdscr* alone = nullptr;
    ASSERT_NE(hstElmdscr_read(&alone, pos, model, 0, nullptr), 0u);
    EXPECT_EQ(queried(ElemHandle(alone, true)), row.shown);
    // Within the outermost element holding it, from its reference and from its descriptor.
    const uint32_t outer = hst::model::findElementById(model, row.outermost);
    ElementRefP outerRef =
        wksCache_findElemByID(hstModelRef_getCache(model), static_cast<uint32_t>(row.outermost), 0);
    EXPECT_EQ(queried(ElemHandle(outerRef, model)), row.shown);
    HstElmdscr* whole = nullptr;
    ASSERT_NE(hstElmdscr_read(&whole, outer, model, 0, nullptr), 0u);
    EXPECT_EQ(queried(ElemHandle(whole, true)), row.shown);
  }
  hst::model::resetModels();
  hst::elements::resetElements();
}

}  // namespace
