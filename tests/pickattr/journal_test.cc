// Journaling of the dialog lists' edits: the plug-in's objects linked in, its entry run under a task whose
// own resource file is the built pickattr.rsc, and a real journal file read back line by line.
#include <hst/bitmask.h>
#include <hst/dialog.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "app/state.h"
#include "dialogs/journal.h"
#include "dialogs/lists.h"
#include "host/reset.h"
#include "import/import.h"
#include "journal/journal.h"
#include "keyin/keyins.h"
#include "model/design.h"
#include "support/test_support.h"
#include "system/task.h"

// The plug-in's entry point, declared here because the fixture calls it directly rather than going
// through the host's loader.
extern "C" int HstMain(int argc, char** argv);

namespace {

const std::string kRsc = std::string(HST_TEST_BIN) + "/pickattr.rsc";
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

// Each test starts with the sample design open and the plug-in initialised. Plug-in calls go
// through asPlugin so that they run under task_, and a test ends by reading the journal back with
// lines().
class Journal : public ::testing::Test {
 protected:
  void SetUp() override { open(kSample); }
  void TearDown() override {
    {
      // The level mask is freed under the plug-in's task, and the inner block ends that scope
      // before the journal and host are reset.
      hst::system::TaskScope scope(task_);
      freeLevelMask();
    }
    hst::journal::resetJournal();
    hst::host::resetHost();
  }
  // Can be called again within a test to switch designs: the task is created only once, but
  // HstMain runs each time.
  void open(const std::string& design) {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(design, &error), HST_SUCCESS) << error;
    if (task_ == nullptr) task_ = hst::system::addTask("PICKATTR", kRsc);
    char name[] = "hst";
    char* argv[] = {name, name, nullptr};
    hst::system::TaskScope scope(task_);
    ASSERT_EQ(HstMain(2, argv), 1);
  }
  void startJournal() { ASSERT_EQ(hst::journal::startJournal(dir_.file("journal.txt")), HST_SUCCESS); }
  // Stops the journal before reading the file, so call it once, after the last edit.
  std::vector<std::string> lines() {
    hst::journal::stopJournal();
    return hst::testing::splitLines(hst::testing::slurp(dir_.file("journal.txt")));
  }
  template <typename F>
  void asPlugin(F f) {
    hst::system::TaskScope scope(task_);
    f();
  }

  hst::testing::TempDir dir_{"journal"};
  hst::system::Task* task_ = nullptr;
};

TEST_F(Journal, NothingIsWrittenWhileTheJournalIsOff) {
  asPlugin([] {
    journalTypeMask();
    journalClassMask();
    journalLevels();
  });
  // Started only after the three calls, so an empty file also shows that starting the journal
  // writes no line itself.
  startJournal();
  EXPECT_TRUE(lines().empty());
}

TEST_F(Journal, TypeMaskIsEightSignedWordsAndClassMaskUnsigned) {
  startJournal();
  asPlugin([] {
    keyinType("NONE");
    keyinType("LINE");
    journalTypeMask();
    keyinClass("NONE");
    journalClassMask();
    keyinClass("ALL");
    journalClassMask();
    keyinType("ALL");
    journalTypeMask();
  });
  // LINE is element type 3 and sets bit 2 of word 0, hence 4. With all bits set, a signed type
  // word prints as -1 and the class mask as 65535.
  std::vector<std::string> expected = {"SET selectorGlobals.typemask[0] = 4"};
  for (int i = 1; i < 8; ++i)
    expected.push_back("SET selectorGlobals.typemask[" + std::to_string(i) + "] = 0");
  expected.push_back("SET selectorGlobals.classMask = 0");
  expected.push_back("SET selectorGlobals.classMask = 65535");
  for (int i = 0; i < 8; ++i)
    expected.push_back("SET selectorGlobals.typemask[" + std::to_string(i) + "] = -1");
  EXPECT_EQ(lines(), expected);
}

TEST_F(Journal, LevelsAsAKeyinInAscendingIdOrder) {
  startJournal();
  asPlugin([] {
    keyinLevel("NONE");
    journalLevels();
    keyinLevel("ALL");
    journalLevels();
    // Keyed in as 3 then 1, yet journaled as 1 then 3: the order comes from the ids, not from the
    // typing.
    keyinLevel("Doors,Default");  // ids 3 and 1
    journalLevels();
  });
  EXPECT_EQ(lines(), (std::vector<std::string>{"PICKATTR LEVEL NONE", "PICKATTR LEVEL ALL",
                                               "PICKATTR LEVEL Default,Doors"}));
}

TEST_F(Journal, LevelNamesStopAtTheFirstThatBreaksTheLengthRule) {
  // Forty levels of 20-character names: the key-in takes names only while n + 2L + 4 <= 512.
  std::string design = R"({"format": "hst-design", "version": 1, "models": [{"name": "M", "levels": [)";
  for (int id = 1; id <= 40; ++id) {
    char name[32];
    std::snprintf(name, sizeof name, "level-name-number-%02d", id);
    design +=
        std::string(id > 1 ? "," : "") + "{\"id\": " + std::to_string(id) + ", \"name\": \"" + name + "\"}";
  }
  design += R"(], "elements": []}]})";
  // The temporary stream closes at the end of this statement, so the file is complete before open
  // reads it.
  std::ofstream(dir_.file("levels.json")) << design;
  open(dir_.file("levels.json"));

  startJournal();
  std::string expected = "PICKATTR LEVEL ";
  asPlugin([&] {
    keyinLevel("ALL");
    // Bit 39 stands for level id 40. With every level still set, the journal would hold LEVEL ALL
    // and no names.
    hstBitMask_setBit(levelMask, 39, 0);  // not all: level 40 left out
    journalLevels();
  });
  for (int id = 1; id <= 39; ++id) {
    char name[32];
    std::snprintf(name, sizeof name, "level-name-number-%02d", id);
    std::string next = (id > 1 ? "," : "") + std::string(name);
    // L is the length before the comma and name are added, command prefix included. Ten names give
    // L = 224 and 20 + 448 + 4 = 472, so an eleventh fits; then L = 245 gives 514 and the loop
    // stops.
    if (std::strlen(name) + 2 * expected.size() + 4 > 512) break;
    expected += next;
  }
  std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], expected);
  EXPECT_LT(got[0].size(), 512u);
}

TEST_F(Journal, TheLevelListHookJournalsRealChangesOnly) {
  startJournal();
  asPlugin([] { keyinLevel("Walls"); });
  DialogMessage message{};
  message.messageType = HST_DITEM_MESSAGE_STATECHANGED;
  message.u.stateChanged.changed = 0;
  asPlugin([&] { levelListHook(&message); });
  EXPECT_EQ(message.msgUnderstood, 1);
  message.u.stateChanged.changed = 1;
  asPlugin([&] { levelListHook(&message); });
  // A fresh zeroed message, since the first one already has msgUnderstood set.
  DialogMessage other{};
  other.messageType = HST_DITEM_MESSAGE_BUTTON;
  asPlugin([&] { levelListHook(&other); });
  EXPECT_EQ(other.msgUnderstood, 0);
  // The one line comes from the call with changed set to 1; the key-in, the unchanged state and
  // the button message add none.
  EXPECT_EQ(lines(), (std::vector<std::string>{"PICKATTR LEVEL Walls"}));
}

}  // namespace
