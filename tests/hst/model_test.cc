// The model and level calls of the interface, on the empty drawing and on fixtures, and the level-table edits
// with the level events they raise.
#include <hst/level.h>
#include <hst/model.h>
#include <hst/system.h>

#include "design/reader.h"
#include "import/import.h"
#include "model/design.h"
#include "support/design_fixture.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using ModelTest = hst::testing::DesignFixtureTest;

// No design is opened here, so the test sees the model the fixture leaves active: a single one
// named Default with no elements and an empty design file name. A caller can therefore ask for the
// active model before any file is open and still get one that has level 1.
TEST_F(ModelTest, EmptyDrawing) {
  DgnModelRefP model = hstModelRef_getActive();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(hst::model::designFileName(), "");
  EXPECT_EQ(hst::model::designModels().size(), 1u);
  EXPECT_EQ(model->name, "Default");
  EXPECT_EQ(hstModelRef_inMasterFile(model), 1);
  EXPECT_EQ(hstModelRef_getUorPerSub(model), 1000.0);
  EXPECT_EQ(hst::model::elementCount(model), 0u);
  EXPECT_EQ(hst::model::endPosition(model), 0u);
  // It starts at 0 so that the 1 below can only have come from the call.
  uint32_t highest = 0;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, model), HST_SUCCESS);
  EXPECT_EQ(highest, 1u);
  ASSERT_NE(hst::model::findLevel(model, 1), nullptr);
  EXPECT_EQ(hst::model::findLevel(model, 1)->name, "Default");
  EXPECT_EQ(tcbP->activeColor, 0u);
}

// Calls that return their value directly answer 0 for a null model, while those that write through
// a pointer return HST_ERR_BAD_ARG. The output pointer is checked as well: a valid model with a
// null output is refused in the same way.
TEST_F(ModelTest, NoModel) {
  uint32_t value = 42;
  EXPECT_EQ(hstModelRef_inMasterFile(nullptr), 0);
  EXPECT_EQ(hstModelRef_getUorPerSub(nullptr), 0.0);
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&value, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLevelTable_getHighestLevelId(nullptr, hstModelRef_getActive()), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLevel_getElementColor(&value, nullptr, 1), HST_ERR_BAD_ARG);
  // Two of the refused calls were given the address of value, so the 42 shows that neither wrote
  // to it.
  EXPECT_EQ(value, 42u);
}

// Opening a design changes what tcbP points to but not the pointer, so code may hold on to it
// across designs. The active color shows the contents moving: 1 from the fixture file, then 0
// again once the models are reset.
TEST_F(ModelTest, TcbPointerOutlivesDesigns) {
  HstTcb* before = tcbP;
  open("locked_level.json");
  EXPECT_EQ(tcbP, before);
  EXPECT_EQ(tcbP->activeColor, 1u);
  hst::model::resetModels();
  EXPECT_EQ(tcbP->activeColor, 0u);
}

// A name that fits is copied whole, a longer one is cut and reported, and a missing level leaves
// an empty string.
TEST_F(ModelTest, LevelName) {
  open("locked_level.json");
  DgnModelRefP model = hstModelRef_getActive();
  CXWChar name[16];
  ASSERT_EQ(hstLevel_getName(name, 16, model, 7), HST_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Frozen");

  // Cut to fit, terminated, nothing written past the size.
  CXWChar small[5] = {1, 1, 1, 1, 0x7777};
  // The size of 4 counts the terminator, so only three characters of "Frozen" fit. The fifth
  // element lies just past that size and serves as a guard.
  EXPECT_EQ(hstLevel_getName(small, 4, model, 7), HST_ERR_TRUNCATED);
  EXPECT_EQ(std::u16string(small), u"Fro");
  EXPECT_EQ(small[4], 0x7777);

  // The first character is set to something other than zero, so the 0 checked below must have been
  // written by the failing call for level 2, which the design does not have.
  name[0] = u'x';
  EXPECT_EQ(hstLevel_getName(name, 16, model, 2), HST_ERR_NOT_FOUND);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(hstLevel_getName(nullptr, 16, model, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLevel_getName(name, 0, model, 1), HST_ERR_BAD_ARG);
}

// A level name is looked up in the given model only: "Walls" is level 3 in the active model and
// level 1 in the reference, and a name found only in the reference is not found from the active
// model.
TEST_F(ModelTest, LevelIdFromNameAndColor) {
  open("reference.json");
  DgnModelRefP active = hstModelRef_getActive();
  DgnModelRefP survey = hst::model::findModel("Survey");
  // For the failing rows the expected id is 0, the value the loop gives id before each call.
  struct Case {
    DgnModelRefP model;
    const CXWChar* name;
    StatusInt status;
    uint32_t id;
  } cases[] = {
      {active, u"Walls", HST_SUCCESS, 3},
      {survey, u"Walls", HST_SUCCESS, 1},
      {active, u"Doors", HST_SUCCESS, 4},
      {active, u"Trees", HST_ERR_NOT_FOUND, 0},  // only in the reference
      {active, u"walls", HST_ERR_NOT_FOUND, 0},  // names are compared exactly
      {active, u"", HST_ERR_NOT_FOUND, 0},
      {nullptr, u"Walls", HST_ERR_BAD_ARG, 0},
  };
  for (const Case& c : cases) {
    // The trace narrows each UTF-16 unit to a char, which is enough because the names in the table
    // are all ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::u16string(c.name).size()));
    uint32_t id = 0;
    EXPECT_EQ(hstLevel_getIdFromName(&id, c.model, -1, c.name), c.status);
    EXPECT_EQ(id, c.id);
  }
  EXPECT_EQ(hstLevel_getIdFromName(nullptr, active, -1, u"Walls"), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLevel_getIdFromName(nullptr, active, -1, nullptr), HST_ERR_BAD_ARG);

  // Another design is opened here, so active and survey are not used any more; the calls below ask
  // for the active model again.
  open("locked_level.json");
  uint32_t color = 0;
  EXPECT_EQ(hstLevel_getElementColor(&color, hstModelRef_getActive(), 7), HST_SUCCESS);
  EXPECT_EQ(color, 9u);
  // Level 8 does not exist, and color keeps the 9 of the call before. A failed color query leaves
  // its output alone, unlike the name query, which empties the buffer.
  EXPECT_EQ(hstLevel_getElementColor(&color, hstModelRef_getActive(), 8), HST_ERR_NOT_FOUND);
  EXPECT_EQ(color, 9u);
}

// The name goes from the UTF-8 of the design text to UTF-16 and is then looked up by what came
// back. The door sign lies beyond 16 bits and takes a surrogate pair, so the name has 8 units, not
// 7; a conversion that handled one unit per character would break it.
TEST_F(ModelTest, NonAsciiLevelNamesRoundTrip) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1,
      "models": [{"levels": [{"id": 2, "name": "Türen 🚪"}]}]})",
                                        "u.json", &error),
            HST_SUCCESS)
      << error;
  CXWChar name[32];
  ASSERT_EQ(hstLevel_getName(name, 32, hstModelRef_getActive(), 2), HST_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"Türen 🚪");
  uint32_t id = 0;
  EXPECT_EQ(hstLevel_getIdFromName(&id, hstModelRef_getActive(), -1, name), HST_SUCCESS);
  EXPECT_EQ(id, 2u);
}

// The level events a callback saw: (function id, model, level id, code).
using Event = std::tuple<int, intptr_t, intptr_t, intptr_t>;
// It is a global because the callbacks are plain functions with no argument for a context. It
// therefore outlives each test, and SetUp has to clear it.
std::vector<Event> events;
// Each callback puts its own function id first, so one list shows both kinds of event in the order
// they were raised.
int on50(intptr_t model, intptr_t level, intptr_t code) {
  events.emplace_back(50, model, level, code);
  return 0;
}
int on65(intptr_t model, intptr_t level, intptr_t code) {
  events.emplace_back(65, model, level, code);
  return 0;
}

// Runs the level edits on the design of locked_level.json, with a task of its own listening to
// both level events.
class LevelEditTest : public ModelTest {
 protected:
  // The list is cleared last, so that a test sees only the events of its own edits and nothing
  // from the set-up.
  void SetUp() override {
    ModelTest::SetUp();
    open("locked_level.json");
    model_ = hstModelRef_getActive();
    task_ = hst::system::addTask("TEST", "");
    // hstSystem_setFunction is given no task, so the scope says which one the two callbacks are
    // for. It ends with SetUp.
    hst::system::TaskScope scope(task_);
    hstSystem_setFunction(50, on50);
    hstSystem_setFunction(65, on65);
    events.clear();
  }
  // The task goes first, so its callbacks are no longer registered while the base class tears
  // down.
  void TearDown() override {
    hst::system::removeTask(task_);
    ModelTest::TearDown();
  }

  // Events carry the model pointer as an integer, so the expected events need it in that form.
  intptr_t model() const { return reinterpret_cast<intptr_t>(model_); }

  DgnModelRefP model_ = nullptr;
  hst::system::Task* task_ = nullptr;
};

// Adding and removing raise the same event with the same arguments, (12, 2) after the model. A
// callback that must know which of the two happened has to look at the level table.
TEST_F(LevelEditTest, AddAndRemoveRaise65) {
  ASSERT_EQ(hst::model::addLevel(model_, hst::model::Level{12, "Extra", false, 4}), HST_SUCCESS);
  uint32_t highest = 0;
  hstLevelTable_getHighestLevelId(&highest, model_);
  EXPECT_EQ(highest, 12u);
  ASSERT_EQ(hst::model::removeLevel(model_, 12), HST_SUCCESS);
  EXPECT_EQ(events, (std::vector<Event>{{65, model(), 12, 2}, {65, model(), 12, 2}}));
  EXPECT_EQ(hst::model::findLevel(model_, 12), nullptr);
}

// A rename and a lock name the level they changed, while a reload gives level id 0, as it concerns
// the whole table.
TEST_F(LevelEditTest, RenameLockAndReloadRaise50) {
  ASSERT_EQ(hst::model::renameLevel(model_, 1, "Opened"), HST_SUCCESS);
  ASSERT_EQ(hst::model::setLevelLocked(model_, 1, true), HST_SUCCESS);
  // The table is copied after the two edits, so the reload keeps the new name and the lock; an
  // earlier copy would have brought back the old values.
  std::vector<hst::model::Level> table = model_->levels;
  table.push_back(hst::model::Level{3, "Third", false, 0});
  ASSERT_EQ(hst::model::reloadLevels(model_, table), HST_SUCCESS);
  EXPECT_EQ(events, (std::vector<Event>{{50, model(), 1, 1}, {50, model(), 1, 1}, {50, model(), 0, 1}}));
  EXPECT_EQ(hst::model::findLevel(model_, 1)->name, "Opened");
  EXPECT_TRUE(hst::model::findLevel(model_, 1)->locked);
  EXPECT_NE(hst::model::findLevel(model_, 3), nullptr);
}

// Each call breaks a rule of the level table: ids and names are unique, id 0, an empty name and
// color 256 are refused, and a level with elements on it can't be dropped. Levels 1 "Open" and 7
// "Frozen" are in the design, 5 is not.
TEST_F(LevelEditTest, RefusedEditsChangeNothingAndRaiseNothing) {
  const std::vector<hst::model::Level> before = model_->levels;
  EXPECT_EQ(hst::model::addLevel(model_, hst::model::Level{7, "New", false, 0}), HST_ERR_EXISTS);  // id taken
  EXPECT_EQ(hst::model::addLevel(model_, hst::model::Level{8, "Open", false, 0}),
            HST_ERR_EXISTS);  // name taken
  EXPECT_EQ(hst::model::addLevel(model_, hst::model::Level{0, "Zero", false, 0}), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::model::addLevel(model_, hst::model::Level{9, "", false, 0}), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::model::addLevel(model_, hst::model::Level{9, "Red", false, 256}), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::model::removeLevel(model_, 7), HST_ERROR);  // elements are on it
  EXPECT_EQ(hst::model::removeLevel(model_, 5), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::model::renameLevel(model_, 1, "Frozen"), HST_ERR_EXISTS);
  EXPECT_EQ(hst::model::renameLevel(model_, 5, "Other"), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::model::setLevelLocked(model_, 5, true), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::model::reloadLevels(model_, {hst::model::Level{1, "Open", false, 0}}),
            HST_ERROR);  // drops used level 7
  // The same row given twice clashes with itself, so a reloaded table is checked for duplicates
  // too.
  EXPECT_EQ(hst::model::reloadLevels(model_, {before[0], before[0]}), HST_ERR_EXISTS);
  EXPECT_EQ(hst::model::addLevel(nullptr, hst::model::Level{9, "Nine", false, 0}), HST_ERR_BAD_ARG);
  EXPECT_TRUE(events.empty());
  // This check must stop the test if it fails, since the loop indexes both tables with the same i.
  ASSERT_EQ(model_->levels.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(model_->levels[i].name, before[i].name);
}

}  // namespace

// The id index reads each slot's id from the store: ids of every shape must come back at their positions,
// through the table's growth, and an id given twice is refused.
TEST(IdIndexTest, FindsEveryIdThroughGrowthAndRefusesDuplicates) {
  constexpr uint32_t kElements = 5000;
  std::vector<uint8_t> store;
  std::vector<std::pair<uint64_t, uint32_t>> placed;
  hst::model::IdIndex index;
  // The three kinds of id can't collide, so each insert must succeed: i below 2000 gives 1 to
  // 2000, the next 2000 give multiples of 4096 from 8192000 to 16379904, and the rest start at
  // 4000 shifted left by 33 bits.
  for (uint32_t i = 0; i < kElements; ++i) {
    // Dense runs, wide gaps and ids beyond 32 bits, as design files and imports give them.
    const uint64_t id = i < 2000 ? i + 1 : i < 4000 ? uint64_t{i} * 4096 : (uint64_t{i} << 33) | 7;
    HstElementHeader header{};
    header.elementId = id;
    const auto pos = static_cast<uint32_t>(store.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    // The header must be in the store before the insert, as the index reads ids back from there.
    // Positions are byte offsets and stay right when the vector moves its memory.
    store.insert(store.end(), bytes, bytes + sizeof header);
    ASSERT_TRUE(index.insert(store, id, pos)) << "id " << id;
    placed.emplace_back(id, pos);
  }
  EXPECT_EQ(index.size(), kElements);
  for (const auto& [id, pos] : placed) ASSERT_EQ(index.find(store, id), pos) << "id " << id;
  // The missing ids lie close to given ones where a wrong match is likeliest: 2001 is just past
  // the dense run and 16384001 just past the multiples of 4096.
  for (uint64_t missing : {uint64_t{0}, uint64_t{2001}, uint64_t{4096} * 4000 + 1, uint64_t{1} << 62})
    EXPECT_EQ(index.find(store, missing), hst::model::kNoPosition) << "id " << missing;
  // The duplicate is offered with position 0, which belongs to id 1. The refused insert must leave
  // both the count and the first position as they were.
  EXPECT_FALSE(index.insert(store, placed[1234].first, 0));
  EXPECT_EQ(index.size(), kElements);
  EXPECT_EQ(index.find(store, placed[1234].first), placed[1234].second);
}

// Ids added all at once (as a reader that knows them unique adds them) are found as those inserted one by
// one are: a few placed as they come, many placed in the order of their slots, into a table that holds ids
// already and must grow for them.
TEST(IdIndexTest, AddsUniqueIdsAllAtOnce) {
  std::vector<uint8_t> store;
  std::vector<std::pair<uint64_t, uint32_t>> placed;
  // Appends a header to the store and records its position, but leaves the index alone, so the
  // caller can choose between insert and addAll.
  auto put = [&](uint64_t id) {
    HstElementHeader header{};
    header.elementId = id;
    const auto pos = static_cast<uint32_t>(store.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(&header);
    store.insert(store.end(), bytes, bytes + sizeof header);
    placed.emplace_back(id, pos);
    return pos;
  };
  hst::model::IdIndex index;
  for (uint64_t id = 1; id <= 100; ++id) ASSERT_TRUE(index.insert(store, id, put(id)));
  for (size_t batch : {size_t{10}, size_t{50000}}) {
    SCOPED_TRACE("a batch of " + std::to_string(batch));
    std::vector<hst::model::IdIndex::Entry> entries;
    // Since addAll relies on unique ids, they are made from placed.size(), which grows with each
    // put. The first batch starts with 1100 and then 101 shifted left by 33 bits plus 5.
    for (size_t i = 0; i < batch; ++i) {
      // Dense runs and ids beyond 32 bits.
      const uint64_t id = i % 2 == 0 ? placed.size() + 1000 : (uint64_t{placed.size()} << 33) | 5;
      const uint32_t pos = put(id);
      entries.push_back(hst::model::IdIndex::entryOf(id, pos));
    }
    index.addAll(entries);
    EXPECT_EQ(index.size(), placed.size());
    // All ids so far are looked up, not just this batch, so one lost while the table grew would
    // show.
    for (const auto& [id, pos] : placed) ASSERT_EQ(index.find(store, id), pos) << "id " << id;
    for (uint64_t missing : {uint64_t{0}, uint64_t{101}, uint64_t{1} << 62})
      EXPECT_EQ(index.find(store, missing), hst::model::kNoPosition) << "id " << missing;
  }
  EXPECT_FALSE(index.insert(store, placed.back().first, 0));  // one added at once is taken
}
