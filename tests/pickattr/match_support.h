// Shared by the matching engine's tests: the fixture drawing tests/fixtures/match/match.json opened as the
// design, a task whose own resource file is the built pickattr.rsc, the plug-in's records at their start
// values with every element type selected, and helpers that read an element as the scan hands it to the
// driver (and judge it with matchElement) and build tag criteria lists as the tags dialog stores them.
//
// Header only, included by one test program each; the fixture undoes everything it set in TearDown.
#pragma once

#include <hst/bitmask.h>
#include <hst/elements.h>
#include <hst/model.h>
#include <hst/stringlist.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "app/state.h"
#include "host/reset.h"
#include "import/import.h"
#include "match/driver.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "system/task.h"

namespace match_testing {

inline const std::string kRsc = std::string(HST_TEST_BIN) + "/pickattr.rsc";
inline const std::string kFixture = std::string(HST_TEST_FIXTURES) + "/match/match.json";
inline constexpr char kLevelLockText[] = "Elements on locked levels were left out.";

// Level ids of the fixture's active model "Plan".
constexpr uint32_t kWalls = 2;
constexpr uint32_t kDoors = 3;

// One element as the scan hands it to the driver: a copy of its bytes, its position and its model.
struct Elem {
  std::vector<uint64_t> words;
  uint32_t pos = hst::model::kNoPosition;
  DgnModelRefP model = nullptr;
  const void* data() const { return words.data(); }
};

inline void setTypeBit(int type, bool on) {
  auto& word = selectorGlobals.typemask[(type - 1) / 16];
  const uint16_t bit = static_cast<uint16_t>(1u << ((type - 1) % 16));
  word =
      static_cast<int16_t>(on ? (static_cast<uint16_t>(word) | bit) : (static_cast<uint16_t>(word) & ~bit));
}

inline void selectLevel(uint32_t id) {
  ASSERT_EQ(hstBitMask_setBit(levelMask, id - 1, 1), HST_SUCCESS);
}

inline int levelLockMessages() {
  int count = 0;
  for (const hst::output::OutputEntry& entry : hst::output::outputLog())
    if (entry.kind == hst::output::OutputKind::MessageCenter && entry.field == 12 &&
        entry.text == kLevelLockText)
      ++count;
  return count;
}

// A tag criterion as the tags dialog stores it: four rows, the operator and connector codes in info field 1.
struct Criterion {
  const char* name;  // "SET.TAG"
  int32_t op;
  const char* value;
  int32_t connector;
};

inline StringList* makeTagList(const std::vector<Criterion>& criteria) {
  StringList* list = hstStringList_create(0, 2);
  for (const Criterion& c : criteria) {
    const char* texts[4] = {c.name, "op", c.value, "connector"};
    const int32_t info[4] = {0, c.op, 0, c.connector};
    for (int row = 0; row < 4; ++row) {
      int index = -1;
      EXPECT_EQ(hstStringList_insertMember(&index, list, -1, 1), HST_SUCCESS);
      const int32_t fields[2] = {0, info[row]};
      EXPECT_EQ(hstStringList_setMember(list, index, texts[row], fields), HST_SUCCESS);
    }
  }
  return list;
}

class MatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
    plan_ = hst::model::findModel("Plan");
    survey_ = hst::model::findModel("Survey");
    ASSERT_NE(plan_, nullptr);
    ASSERT_NE(survey_, nullptr);
    ASSERT_EQ(hstModelRef_getActive(), plan_);
    task_ = hst::system::addTask("PICKATTR", kRsc);
    scope_ = std::make_unique<hst::system::TaskScope>(task_);
    selectorGlobals = SelectorGlobals{};
    selectorModeGlobals = SelectorModeGlobals{};
    setDefaults();
    for (int16_t& word : selectorGlobals.typemask) word = -1;  // every type, tag elements included
    componentVerdict = 0;
    repeatMatch = 0;
    repeatMatchPos = 0xFFFFFFFFu;
    levelLockMessageShown = 0;
    tagDisplayGuard = 0;
    hst::output::clearOutputLog();
  }

  void TearDown() override {
    freeLevelMask();
    hstStringList_destroy(activeTagList);
    activeTagList = nullptr;
    for (StringList*& list : queryTagLists) {
      hstStringList_destroy(list);
      list = nullptr;
    }
    for (SavedQueryRecord*& record : queryRecords) record = nullptr;
    queryCount = 0;
    currentQueryIndex = 0;
    scope_.reset();
    hst::host::resetHost();
  }

  Elem read(uint64_t id, DgnModelRefP model = nullptr) {
    Elem e;
    e.model = model != nullptr ? model : plan_;
    e.pos = hst::model::findElementById(e.model, id);
    e.words.assign(HST_MAX_ELEMENT_BYTES / sizeof(uint64_t), 0);
    EXPECT_EQ(hstElement_read(e.words.data(), e.model, e.pos, HST_MAX_ELEMENT_BYTES), HST_SUCCESS)
        << "element " << id;
    return e;
  }

  // The first element of `type` in the active model, in file order.
  Elem firstOfType(int type) {
    for (uint32_t pos = 0; pos < hst::model::endPosition(plan_); pos = hst::model::nextPosition(plan_, pos)) {
      const HstElementHeader* header = hst::model::elementAt(plan_, pos);
      if (header != nullptr && header->type == type) return read(header->elementId);
    }
    ADD_FAILURE() << "no element of type " << type;
    return Elem{};
  }

  int judge(uint64_t id, DgnModelRefP model = nullptr) {
    Elem e = read(id, model);
    return matchElement(e.data(), e.model, e.pos);
  }

  DgnModelRefP plan_ = nullptr;
  DgnModelRefP survey_ = nullptr;
  hst::system::Task* task_ = nullptr;
  std::unique_ptr<hst::system::TaskScope> scope_;
};

}  // namespace match_testing
