/*
 * Types command lines into the parser and checks which handler runs, with which number and which
 * leftover text. The fixture writes a table of command words to a resource file, adds a task for
 * it, loads the words and then registers the handlers, both on behalf of that task. A keyin is
 * matched against the words to get a number, and the number selects the handler. The handlers
 * append to one shared list, which the tests read back in call order; it has to be emptied before
 * each run that counts calls.
 */
#include <hst/parse.h>
#include <hst/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/reset.h"
#include "parse/commands.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/task.h"

namespace {

struct Call {
  uint32_t number;
  std::string argument;
  uint32_t numberSeen;  // what hstCommandNumberP showed inside the handler
};
// Global because the handlers are plain function pointers and cannot capture a test's state.
std::vector<Call> calls;

// N is fixed per instantiation, so the number a handler was registered for can be compared with
// the one the host shows while it runs.
template <uint32_t N>
void record(const char* unparsed) {
  calls.push_back({N, unparsed, *hstCommandNumberP});
}

void queueingHandler(const char* unparsed) {
  calls.push_back({0x1030000, unparsed, *hstCommandNumberP});
  // A first argument of 0 queues at the end and 1 at the front, so 0x2010000 overtakes 0x1010000
  // although it is queued later.
  hstDialog_cmdNumberQueue(0, 0x1010000, nullptr, 0);
  hstDialog_cmdNumberQueue(1, 0x2010000, nullptr, 0);
  hstDialog_cmdNumberQueue(0, 0x79020000, nullptr, 1);  // nobody's: dropped
}

// The null entry ends the table. 0x11d0000 has words in SetUp but no handler here, which gives the
// tests a command that is known but cannot run.
const HstCommandNumber handlers[] = {
    {record<0x1010000>, 0x1010000},
    {record<0x1170000>, 0x1170000},
    {record<0x1170100>, 0x1170100},
    {record<0x1090000>, 0x1090000},
    {record<0x2010000>, 0x2010000},
    {queueingHandler, 0x1030000},
    {nullptr, 0},
};

class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::resource::CommandTableDef table;
    // PICKATTR COLOR is both a command and the start of PICKATTR COLOR ON, so the parser has to
    // prefer the longer match; PICKATTR alone is no command.
    table.commands = {{{"PICKATTR", "ON"}, 0x1010000},          {{"PICKATTR", "COLOR"}, 0x1170000},
                      {{"PICKATTR", "COLOR", "ON"}, 0x1170100}, {{"PICKATTR", "TYPE"}, 0x1090000},
                      {{"PICKATTR", "SENSE"}, 0x1030000},       {{"DIALOG", "PICKATTR"}, 0x2010000},
                      {{"PICKATTR", "EXECUTE"}, 0x11d0000}};
    ASSERT_TRUE(hst::testing::ResourceFileBuilder(path_, "test")
                    .add(hst::resource::kCommandTable, 1, hst::resource::encode(table))
                    .build());

    task_ = hst::system::addTask("TEST", path_);
    // Ends with SetUp, so the test bodies start without a calling task.
    hst::system::TaskScope scope(task_);
    ASSERT_EQ(hstParse_loadCommandTable(0), HST_SUCCESS);
    ASSERT_EQ(hstSystem_registerCommandNumbers(handlers), HST_SUCCESS);
    calls.clear();
  }
  void TearDown() override { hst::host::resetHost(); }

  hst::testing::TempDir dir_{"parse"};
  // Must stay below dir_: members are initialized in declaration order and this one uses it.
  std::string path_ = dir_.file("words.rsc");
  hst::system::Task* task_ = nullptr;
};

TEST_F(ParseTest, KeyinReachesTheLongestCommandWithTheRestAsTyped) {
  struct Case {
    const char* keyin;
    uint32_t number;
    const char* argument;
  } cases[] = {
      {"PICKATTR ON", 0x1010000, ""},
      {"pickattr On", 0x1010000, ""},
      {"PICKATTR COLOR 5", 0x1170000, "5"},
      {"PICKATTR COLOR ON", 0x1170100, ""},
      {"PICKATTR COLOR ONE", 0x1170000, "ONE"},
      {"PICKATTR COLOR ON extra", 0x1170100, "extra"},
      {"PICKATTR TYPE LINE, ARC", 0x1090000, "LINE, ARC"},
      {"PICKATTR TYPE  LINE ", 0x1090000, " LINE "},
      {"PICKATTR\tTYPE\tLINE", 0x1090000, "LINE"},
      {"PICKATTR   TYPE LINE", 0x1090000, "LINE"},
      {"PICKATTR TYPE", 0x1090000, ""},
      {"DIALOG PICKATTR", 0x2010000, ""},
  };
  // In "PICKATTR COLOR ONE" the word ONE is not ON, so matching stops at COLOR and "ONE" is the
  // argument. One separator after the last command word is dropped and the rest kept: "TYPE  LINE
  // " gives " LINE ".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyin);
    calls.clear();
    std::string error;
    ASSERT_EQ(hst::parse::runKeyin(c.keyin, &error), HST_SUCCESS) << error;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].number, c.number);
    EXPECT_EQ(calls[0].argument, c.argument);
    EXPECT_EQ(calls[0].numberSeen, c.number);
  }
  // The number is shown only while a command runs.
  EXPECT_EQ(*hstCommandNumberP, 0u);
}

TEST_F(ParseTest, UnknownAndUnavailableCommandsAreNamed) {
  std::string error;
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR COLOUR 3", &error), HST_ERR_UNKNOWN_COMMAND);
  EXPECT_NE(error.find("PICKATTR COLOUR"), std::string::npos) << error;
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR", &error), HST_ERR_UNKNOWN_COMMAND);
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR EXECUTE", &error), HST_ERR_NOT_FOUND);
  EXPECT_NE(error.find("PICKATTR EXECUTE"), std::string::npos) << error;
  EXPECT_TRUE(calls.empty());
}

TEST_F(ParseTest, QueuedCommandsRunAfterTheCurrentOneReturns) {
  std::string error;
  ASSERT_EQ(hst::parse::runKeyin("PICKATTR SENSE x", &error), HST_SUCCESS) << error;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].number, 0x1030000u);
  EXPECT_EQ(calls[1].number, 0x2010000u);  // queued at the front
  EXPECT_EQ(calls[2].number, 0x1010000u);
  EXPECT_EQ(calls[1].argument, "");
  EXPECT_EQ(calls[1].numberSeen, 0x2010000u);
  EXPECT_EQ(hst::parse::queuedCommandCount(), 0u);
}

TEST_F(ParseTest, RegistrationNeedsACallingTask) {
  EXPECT_EQ(hstParse_loadCommandTable(0), HST_ERR_NO_TASK);
  EXPECT_EQ(hstSystem_registerCommandNumbers(handlers), HST_ERR_NO_TASK);
  EXPECT_EQ(hstDialog_cmdNumberQueue(0, 1, nullptr, 0), HST_ERR_NO_TASK);
  // With a task name given, queueing works without a calling task; the name differs in case from
  // the "TEST" of SetUp.
  EXPECT_EQ(hstDialog_cmdNumberQueue(0, 0x1010000, "test", 0), HST_SUCCESS);
  hst::parse::runQueuedCommands();
  // One call only: the refused request above left nothing in the queue.
  ASSERT_EQ(calls.size(), 1u);

  hst::system::TaskScope scope(task_);
  // A task is calling now, so the error can only come from the null table.
  EXPECT_EQ(hstSystem_registerCommandNumbers(nullptr), HST_ERR_BAD_ARG);
}

TEST_F(ParseTest, AFileWithoutCommandWordsLeavesTheTableAlone) {
  std::string other = path_ + ".empty";
  ASSERT_EQ(hstResource_createFile(other.c_str(), "test", -1), HST_SUCCESS);
  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, other.c_str(), 0), HST_SUCCESS);
  hst::system::TaskScope scope(task_);
  EXPECT_EQ(hstParse_loadCommandTable(file), HST_ERR_NOT_FOUND);
  hstResource_closeFile(file);
  std::string error;
  // The words loaded in SetUp still work after the failed load.
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR ON", &error), HST_SUCCESS);
}

// The parser keeps each task's command words itself; they go with the task, also when a task record goes
// without the loader's forgetting (as a test's does) and a new one takes its place in memory.
TEST_F(ParseTest, ATaskMadeLaterHasNoneOfTheWordsOfOneThatWent) {
  hst::system::removeTask(task_);
  task_ = hst::system::addTask("LATER", "");
  std::string error;
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR ON", &error), HST_ERR_UNKNOWN_COMMAND);
  EXPECT_EQ(hst::parse::commandWords(task_, 0x1010000), "");
}

}  // namespace
