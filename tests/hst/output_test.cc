// Output: the message fields, messages printed from a real message list, the message center and the log.
#include <hst/output.h>
#include <hst/resource.h>

#include "output/outputlog.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "stringlist/codec.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test one task whose own resource file holds message list 1, and puts the output, task
// and resource state back afterwards, since the tests share it.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = dir_.file("test.rsc");
    hst::stringlist::Data messages;
    // Entry 0 takes a number and a text, entry 1 has an escaped percent sign that must print as
    // one, and entry 2 is a bare %s, so a test decides the length of the printed text itself.
    messages.rows = {{"Dialog %d cannot be opened from %s", {}}, {"plain text, 100%% sure", {}}, {"%s", {}}};
    ASSERT_TRUE(hst::testing::ResourceFileBuilder(path, "test")
                    .add(hst::resource::kStringList, 1, hst::stringlist::encode(messages))
                    .build());
    task_ = hst::system::addTask("TEST", path);
  }

  void TearDown() override {
    // The sink goes first: the last test's sink holds a reference to a vector local to the test
    // body, which is already gone when TearDown runs.
    hst::output::setOutputSink({});
    hst::output::resetOutput();
    hst::system::removeTask(task_);
    hst::resource::resetResources();
  }

  hst::testing::TempDir dir_{"output"};
  hst::system::Task* task_ = nullptr;
};

TEST_F(OutputTest, RscPrintfFormatsAMessageOfTheTasksOwnFile) {
  hst::system::TaskScope scope(task_);
  // File handle 0 means the calling task's own file, which the TaskScope selects; then come list 1
  // and entry 0, so 7 and "here" fill %d and %s.
  hstOutput_rscPrintf(HST_FIELD_MESSAGE, 0, 1, 0, 7, "here");
  EXPECT_EQ(hst::output::fieldText(HST_FIELD_MESSAGE), "Dialog 7 cannot be opened from here");
  hstOutput_rscPrintf(HST_FIELD_ERROR, 0, 1, 1);
  EXPECT_EQ(hst::output::fieldText(HST_FIELD_ERROR), "plain text, 100% sure");
  EXPECT_EQ(hst::output::fieldText(HST_FIELD_MESSAGE), "Dialog 7 cannot be opened from here");

  const auto& log = hst::output::outputLog();
  // Two prints make two entries, oldest first, though they went to different fields.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].kind, hst::output::OutputKind::Field);
  EXPECT_EQ(log[0].field, HST_FIELD_MESSAGE);
  EXPECT_EQ(hst::output::describeOutput(log[1]), "error: plain text, 100% sure");
}

TEST_F(OutputTest, AMissingMessageNamesTheListAndTheIndex) {
  hst::system::TaskScope scope(task_);
  struct Case {
    int list;
    int index;
    const char* expected;
  } cases[] = {
      {1, 3, "message 3 of message list 1 is missing"},  // past the end of the list
      {8, 0, "message 0 of message list 8 is missing"},  // no such list
      {1, -1, "message -1 of message list 1 is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The arguments 1 and 2 find no format to fill; the notice shown instead is built from the
    // list and the index alone.
    hstOutput_rscPrintf(HST_FIELD_MESSAGE, 0, c.list, c.index, 1, 2);
    EXPECT_EQ(hst::output::fieldText(HST_FIELD_MESSAGE), c.expected);
  }
  // Without a task there is no own file either.
  hst::system::TaskScope none(nullptr);
  hstOutput_rscPrintf(HST_FIELD_MESSAGE, 0, 1, 0, 1, "x");
  EXPECT_EQ(hst::output::fieldText(HST_FIELD_MESSAGE), "message 0 of message list 1 is missing");
}

TEST_F(OutputTest, LongOutputIsCutAtAWholeCharacter) {
  hst::system::TaskScope scope(task_);
  std::string text;
  for (int i = 0; i < 800; ++i) text += "\xC3\xA9";  // 1600 bytes of two-byte characters
  hstOutput_rscPrintf(HST_FIELD_MESSAGE, 0, 1, 2, text.c_str());
  // The text may take 1023 bytes. That is 511 whole characters (1022 bytes) and half of the next
  // one, so the half is dropped and one byte stays unused.
  std::string shown = hst::output::fieldText(HST_FIELD_MESSAGE);
  EXPECT_EQ(shown.size(), 1022u);  // 1023 would split the last character
  EXPECT_EQ(shown, text.substr(0, 1022));
}

TEST_F(OutputTest, MessagesAndTheMessageCenterReachTheSinkInOrder) {
  std::vector<std::string> lines;
  hst::output::setOutputSink(
      [&lines](const hst::output::OutputEntry& e) { lines.push_back(hst::output::describeOutput(e)); });
  hstOutput_message("Selected 3 elements");
  hstOutput_message(nullptr);
  hstOutput_messageCenter(HST_MSGCENTER_WARNING, "Level locked", "Level 3 is locked", 0);
  // There is no detail text, so the " - " part is left out, and the last argument 1 adds an alert
  // entry: four calls make five lines.
  hstOutput_messageCenter(HST_MSGCENTER_ERROR, "Failed", nullptr, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"message: Selected 3 elements", "message: ",
                                             "message center [warning]: Level locked - Level 3 is locked",
                                             "message center [error]: Failed", "alert: Failed"}));
  EXPECT_EQ(hst::output::fieldText(HST_FIELD_MESSAGE), "");
  EXPECT_EQ(hst::output::outputLog().size(), 5u);
  hst::output::clearOutputLog();
  EXPECT_TRUE(hst::output::outputLog().empty());
}

}  // namespace
