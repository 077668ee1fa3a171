// Element location: the filter in slot 9 and the arguments it is given, the reject text, locked elements, the
// element just located, and the default command that ends the running tool.
#include <hst/element.h>
#include <hst/locate.h>
#include <hst/model.h>
#include <hst/modify.h>
#include <hst/parse.h>
#include <hst/scan.h>
#include <hst/state.h>
#include <hst/system.h>

#include "design/reader.h"
#include "locate/locate.h"
#include "model/design.h"
#include "parse/commands.h"
#include "system/task.h"
#include "tool/tool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char kDrawing[] = R"({
  "format": "hst-design", "version": 1,
  "models": [{ "name": "Plan", "levels": [{ "id": 1, "name": "A" }],
    "elements": [
      { "kind": "line", "id": 1, "level": "A", "points": [[0, 0], [1, 1]] },
      { "kind": "cell", "id": 2, "level": "A", "name": "C", "components": [
        { "kind": "line", "id": 3, "level": "A", "points": [[0, 0], [1, 0]] } ] },
      { "kind": "line", "id": 4, "level": "A", "properties": ["locked"], "points": [[0, 0], [2, 2]] },
      { "kind": "line", "id": 5, "level": "A", "properties": ["deleted"], "points": [[0, 0], [3, 3]] }
    ] }]
})";

// What the filter saw on its last call, and what it answers.
struct Seen {
  int calls = 0;
  int reason = 0;
  uint64_t elementId = 0;
  uint16_t flags = 0;
  DgnModelRefP model = nullptr;
  uint32_t filePos = 0;
  bool point = false;
  // No test offers an element in view -2, so a value left over from here cannot pass for one the
  // filter received.
  int view = -2;
  int rejectSize = 0;
  bool rejectBuffer = false;
  // Tells whether the buffer arrived as an empty string, which has to be noted before the filter
  // writes into it.
  bool rejectEmpty = false;
  std::string task;
};
// The filter is a plain function with no argument for user data, so its record and its settings
// live at file level. SetUp puts them back before each test.
Seen seen;
int answer = 1;
std::string rejectWith;  // written into the reject buffer, cut to its size by the filter itself
bool overrun = false;    // fill the whole buffer without a terminator

// Notes every argument first, then writes a reject text if one is wanted, then gives the
// configured answer. With overrun set it fills all rejectTextSize bytes and leaves no terminator;
// otherwise snprintf cuts the text to the size and terminates it.
int filter(int reason, const void* elementData, DgnModelRefP model, uint32_t filePos, const double* point,
           int viewNumber, int rejectTextSize, char* rejectText) {
  ++seen.calls;
  seen.reason = reason;
  const auto* header = static_cast<const HstElementHeader*>(elementData);
  seen.elementId = header->elementId;
  seen.flags = header->flags;
  seen.model = model;
  seen.filePos = filePos;
  seen.point = point != nullptr;
  seen.view = viewNumber;
  seen.rejectSize = rejectTextSize;
  seen.rejectBuffer = rejectText != nullptr;
  seen.rejectEmpty = rejectText != nullptr && rejectText[0] == '\0';
  const char* task = hstSystem_getCurrTaskID();
  // The task id is null when no task is current, and a std::string must not be built from null. An
  // empty string stands for that case.
  seen.task = task != nullptr ? task : "";
  if (rejectText != nullptr && overrun)
    std::memset(rejectText, 'x', static_cast<size_t>(rejectTextSize));
  else if (rejectText != nullptr && !rejectWith.empty())
    std::snprintf(rejectText, static_cast<size_t>(rejectTextSize), "%s", rejectWith.c_str());
  return answer;
}

int cleanups = 0;
std::string cleanupTask;
// Clean-up for a running tool. It counts its calls and notes the task it ran in, so a test can see
// that it ran once and on whose behalf.
void cleanup() {
  ++cleanups;
  const char* task = hstSystem_getCurrTaskID();
  cleanupTask = task != nullptr ? task : "";
}

// Fixture that opens the drawing as the active model and adds a task to own the filter and the
// tool.
class LocateTest : public ::testing::Test {
 protected:
  // Models, location and tool are state of the whole process, as are the variables above, so all
  // of it is cleared before the drawing is opened.
  void SetUp() override {
    hst::model::resetModels();
    hst::locate::resetLocate();
    hst::tool::resetTool();
    seen = Seen{};
    answer = 1;
    rejectWith.clear();
    overrun = false;
    cleanups = 0;
    cleanupTask.clear();
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(kDrawing, "locate.json", &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
    task_ = hst::system::addTask("LOCTEST", "");
  }
  // Location and tool state can refer to the task, and the tool to its clean-up function, so both
  // are cleared before the task is removed.
  void TearDown() override {
    hst::locate::resetLocate();
    hst::tool::resetTool();
    hst::system::removeTask(task_);
    hst::model::resetModels();
  }
  uint32_t pos(uint64_t id) const { return hst::model::findElementById(model_, id); }
  // hstLocate_setFunction takes no task argument; the task current at the call is the one the
  // filter later runs in, hence the scope.
  void install() {
    hst::system::TaskScope scope(task_);
    ASSERT_EQ(hstLocate_setFunction(HST_LOCATE_FILTER_SLOT, filter), HST_SUCCESS);
  }
  // Offers an element by id and returns the verdict. A refused element is still a successful call:
  // the status only says that the offer could be made, and result.accepted holds the answer.
  hst::locate::LocateResult offer(uint64_t id, int view = 0) {
    hst::locate::LocateResult result;
    EXPECT_EQ(hst::locate::offerElement(model_, pos(id), view, &result), HST_SUCCESS);
    return result;
  }

  DgnModelRefP model_ = nullptr;
  hst::system::Task* task_ = nullptr;
};

TEST_F(LocateTest, WithoutFilterEveryDrawnUnlockedElementIsAccepted) {
  EXPECT_TRUE(offer(1).accepted);
  EXPECT_TRUE(offer(3).accepted);
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, nullptr), pos(3));
  hst::locate::LocateResult result;
  EXPECT_EQ(hst::locate::offerElement(model_, pos(5), 0, &result), HST_ERR_NOT_FOUND);  // deleted
  // Eight past the start of an element is not the position of an element, and it must not be
  // rounded to the nearest one.
  EXPECT_EQ(hst::locate::offerElement(model_, pos(1) + 8, 0, &result), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::locate::offerElement(nullptr, pos(1), 0, &result), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::locate::offerElement(model_, pos(1), 0, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, nullptr), pos(3));  // failures change nothing
}

TEST_F(LocateTest, FilterRunsInItsTaskWithTheOfferedElement) {
  install();
  EXPECT_TRUE(hst::locate::locateFilterInstalled());
  // Element 3 is a component of the cell, so this also shows that components are offered on their
  // own, marked by a flag in the header.
  ASSERT_TRUE(offer(3, 2).accepted);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.reason, HST_LOCATE_REASON_POINT);
  EXPECT_EQ(seen.elementId, 3u);
  EXPECT_NE(seen.flags & HST_ELEMENT_COMPLEX_COMPONENT, 0);
  EXPECT_EQ(seen.model, model_);
  EXPECT_EQ(seen.filePos, pos(3));
  // offerElement takes no coordinates, so the filter gets a null point even though the reason is
  // HST_LOCATE_REASON_POINT. A filter must be ready for that.
  EXPECT_FALSE(seen.point);
  EXPECT_EQ(seen.view, 2);
  EXPECT_EQ(seen.rejectSize, hst::locate::kRejectTextSize);
  EXPECT_TRUE(seen.rejectBuffer);
  EXPECT_TRUE(seen.rejectEmpty);
  EXPECT_EQ(seen.task, "LOCTEST");
  EXPECT_EQ(hstSystem_getCurrTaskID(), nullptr);  // the scope ended with the call
}

TEST_F(LocateTest, VerdictAndRejectText) {
  install();
  struct Row {
    int answer;
    std::string text;
    bool overrun;
    bool accepted;
    std::string rejectText;
  };
  // Only the answer 1 accepts; 2 refuses just as 0 does. The text is passed on for a refusal and
  // dropped for an acceptance. In the last row the buffer comes back full, so its final byte is
  // given up for the terminator and kRetjectTextSize - 1 characters remain.
  const Row rows[] = {
      {1, "", false, true, ""},
      {1, "ignored when accepted", false, true, ""},
      {0, "Not a match", false, false, "Not a match"},
      {0, "", false, false, ""},
      {2, "two is no acceptance", false, false, "two is no acceptance"},
      {0, "", true, false,
       std::string(hst::locate::kRejectTextSize - 1, 'x')},  // unterminated: cut at the end
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.answer) + " " + row.text + (row.overrun ? " overrun" : ""));
    answer = row.answer;
    rejectWith = row.text;
    overrun = row.overrun;
    // Forgets the element located by the row before, while the filter stays installed. Without
    // this a refused row would still find pos(1) from an earlier acceptance.
    hstLocate_init();
    hst::locate::LocateResult result = offer(1);
    EXPECT_EQ(result.accepted, row.accepted);
    EXPECT_EQ(result.rejectText, row.rejectText);
    EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, nullptr),
              row.accepted ? pos(1) : HST_NO_FILE_POSITION);
  }
}

TEST_F(LocateTest, LockedElementsAreRefusedUntilAllowed) {
  install();
  // The lock is checked before the filter is called, so the refusal text is the locator's own.
  hst::locate::LocateResult result = offer(4);
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.rejectText, "Element is locked");
  EXPECT_EQ(seen.calls, 0);  // the filter never saw it
  ASSERT_EQ(hstLocate_allowLocked(), HST_SUCCESS);
  EXPECT_TRUE(offer(4).accepted);
  EXPECT_EQ(seen.calls, 1);
  ASSERT_EQ(hstLocate_restart(0), HST_SUCCESS);  // forgets the element, keeps the switch
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, nullptr), HST_NO_FILE_POSITION);
  EXPECT_TRUE(offer(4).accepted);
  // Unlike a restart, this also switches locked elements off again.
  ASSERT_EQ(hstLocate_init(), HST_SUCCESS);
  EXPECT_FALSE(offer(4).accepted);
}

TEST_F(LocateTest, SlotsAndRemoval) {
  // Slots 8 and 10 are the neighbours of the filter slot; a refused call must not install
  // anything.
  EXPECT_EQ(hstLocate_setFunction(8, filter), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLocate_setFunction(10, filter), HST_ERR_BAD_ARG);
  EXPECT_FALSE(hst::locate::locateFilterInstalled());
  install();
  ASSERT_EQ(hstLocate_setFunction(HST_LOCATE_FILTER_SLOT, nullptr), HST_SUCCESS);
  EXPECT_FALSE(hst::locate::locateFilterInstalled());
  // If the removed filter were still called, this answer would refuse the element, so acceptance
  // together with a count of 0 shows that it is gone.
  answer = 0;
  EXPECT_TRUE(offer(1).accepted);
  EXPECT_EQ(seen.calls, 0);

  install();
  hst::system::Task* other = hst::system::addTask("OTHER", "");
  // Forgetting is tied to the owner: another task going away must leave this filter in place.
  hst::locate::forgetLocate(other);  // not its filter
  EXPECT_TRUE(hst::locate::locateFilterInstalled());
  hst::locate::forgetLocate(task_);  // its task goes: the filter must not be called any more
  EXPECT_FALSE(hst::locate::locateFilterInstalled());
  EXPECT_TRUE(offer(1).accepted);
  EXPECT_EQ(seen.calls, 0);
  hst::system::removeTask(other);
}

TEST_F(LocateTest, DefaultCommandEndsTheToolInItsTaskAndRestartsTheLocate) {
  // Starts a tool and allows locked elements, so that the default command has a tool, a located
  // element and a switch to undo.
  hst::tool::startTool(task_, cleanup);
  EXPECT_TRUE(hst::tool::toolRunning());
  hstLocate_allowLocked();
  ASSERT_TRUE(offer(4).accepted);
  ASSERT_EQ(hstState_startDefaultCommand(), HST_SUCCESS);
  EXPECT_FALSE(hst::tool::toolRunning());
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(cleanupTask, "LOCTEST");
  EXPECT_EQ(hst::tool::defaultCommandStarts(), 1);
  EXPECT_EQ(hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, nullptr), HST_NO_FILE_POSITION);
  EXPECT_FALSE(offer(4).accepted);                         // locked refused again
  // The start is counted although there was no tool to end, so the counter goes to 2 while
  // cleanups stays at 1.
  ASSERT_EQ(hstState_startDefaultCommand(), HST_SUCCESS);  // no tool: nothing to clean up
  EXPECT_EQ(cleanups, 1);
  EXPECT_EQ(hst::tool::defaultCommandStarts(), 2);

  // A filter installed for location mode survives the default command.
  install();
  ASSERT_EQ(hstState_startDefaultCommand(), HST_SUCCESS);
  EXPECT_TRUE(hst::locate::locateFilterInstalled());

  hst::tool::startTool(task_, cleanup);
  // A departing task's functions must not be called any more, so the tool is dropped without its
  // clean-up, unlike the way the default command ends it.
  hst::tool::forgetTool(task_);  // the task goes: its clean-up is not run
  EXPECT_FALSE(hst::tool::toolRunning());
  EXPECT_EQ(cleanups, 1);
}

// A modify command: its reset and accept functions run in its task on behalf of the command that started
// it, the next tool or a clear ends it with its clean-up, and the element callback gets a copy and a
// descriptor while the design stays as it was.
std::vector<std::string> toolCalls;
// Must run with a task current: the id is joined to a string, which is not allowed with a null
// pointer.
void toolReset() {
  toolCalls.push_back("reset " + std::to_string(*hstCommandNumberP) + " " + hstSystem_getCurrTaskID());
}
void toolAccept() {
  toolCalls.push_back("accept " + std::to_string(*hstCommandNumberP));
}
void toolCleanup() {
  toolCalls.push_back("cleanup " + std::to_string(*hstCommandNumberP));
}
// Records what the callback was given: the element id, whether the descriptor has components, and
// whether params is the very pointer handed in. It then overwrites the id to show that the design
// does not follow.
int changeElement(void* element, void* params, DgnModelRefP, HstElmdscr* descriptor) {
  auto* header = static_cast<HstElementHeader*>(element);
  toolCalls.push_back("element " + std::to_string(header->elementId) + " components " +
                      std::to_string(descriptor->firstElem != nullptr) + " params " +
                      std::to_string(params == &toolCalls));
  header->elementId = 999;  // changes the copy only
  return 0;
}

TEST_F(LocateTest, AModifyCommandRunsItsFunctionsForItsCommand) {
  toolCalls.clear();
  {
    hst::system::TaskScope scope(task_);
    // Command numbers come back in decimal in the recorded calls: 0x1050000 is 17104896 and
    // 0x11d0000 is 18677760.
    hst::parse::CommandNumberScope command(0x1050000);
    ASSERT_EQ(hstState_startModifyCommand(toolReset, toolAccept, nullptr, nullptr, nullptr, 2, 3, 1, 0),
              HST_SUCCESS);
    ASSERT_EQ(hstState_setFunction(HST_STATE_CLEANUP, toolCleanup), HST_SUCCESS);
    EXPECT_EQ(hstState_setFunction(4, toolCleanup), HST_ERR_BAD_ARG);
    ASSERT_EQ(hstAutoLocate_enable(1, 0, 0), HST_SUCCESS);
  }
  EXPECT_TRUE(hst::tool::toolAccepts());
  EXPECT_TRUE(hst::tool::autoLocateEnabled());
  // Both scopes have ended by now, yet the calls record LOCTEST and 17104896. The tool therefore
  // keeps the task and the command number from its start and restores them around its functions.
  ASSERT_TRUE(hst::tool::pressToolReset());
  ASSERT_TRUE(hst::tool::acceptToolPoint());
  EXPECT_EQ(toolCalls, (std::vector<std::string>{"reset 17104896 LOCTEST", "accept 17104896"}));

  // Element 2 is the cell, so its descriptor has a first component. The callback sets the id in
  // its copy to 999, and the lookup that follows must still find 2.
  ASSERT_EQ(hstModify_elementSingle(model_, pos(2), 1, 2, changeElement, &toolCalls, 0), HST_SUCCESS);
  EXPECT_EQ(toolCalls.back(), "element 2 components 1 params 1");
  EXPECT_EQ(hst::model::elementAt(model_, pos(2))->elementId, 2u);
  EXPECT_EQ(hstModify_elementSingle(model_, pos(5), 1, 2, changeElement, nullptr, 0), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstModify_elementSingle(model_, pos(1), 1, 2, nullptr, nullptr, 0), HST_ERR_BAD_ARG);

  toolCalls.clear();
  {
    hst::parse::CommandNumberScope command(0x11d0000);
    ASSERT_EQ(hstState_startDefaultCommand(), HST_SUCCESS);  // another command ends it
  }
  // The clean-up sees the number of the command that ended the tool, 18677760, not that of the
  // command that started it.
  EXPECT_EQ(toolCalls, (std::vector<std::string>{"cleanup 18677760"}));
  EXPECT_FALSE(hst::tool::toolAccepts());
  EXPECT_FALSE(hst::tool::acceptToolPoint());
  // A state function belongs to a running tool, so it cannot be set once the tool has ended.
  EXPECT_EQ(hstState_setFunction(HST_STATE_CLEANUP, toolCleanup), HST_ERROR);  // no tool runs
  EXPECT_EQ(hstState_clear(), HST_SUCCESS);
  // Clearing without a tool succeeds but runs no clean-up, so the one entry from before is still
  // the only one.
  EXPECT_EQ(toolCalls.size(), 1u);
}

}  // namespace
