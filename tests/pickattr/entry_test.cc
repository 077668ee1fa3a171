// The plug-in's frame: its entry, start values and lifecycle callbacks, both as the host reaches them (the
// library loaded, records read through access strings) and directly (the plug-in's objects linked in, its
// entry called under a task whose own resource file is the built pickattr.rsc).
#include <hst/bitmask.h>
#include <hst/dialog.h>
#include <hst/file.h>
#include <hst/model.h>
#include <hst/output.h>
#include <hst/resource.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "app/lifecycle.h"
#include "app/state.h"
#include "cexpr/access.h"
#include "dialog/dialogs.h"
#include "host/loader.h"
#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/cfgvar.h"
#include "system/events.h"
#include "system/task.h"

// The entry has C linkage, so this declaration must have it too for the linker to find the
// plug-in's function.
extern "C" int HstMain(int argc, char** argv);

namespace {

const std::string kRsc = std::string(HST_TEST_BIN) + "/pickattr.rsc";
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

// Gives the text the host prints for an access string such as "selectorGlobals.typemask[0]". It
// uses EXPECT because ASSERT can only be used in a function that returns void; on failure the
// caller gets an empty or partial text and the error is already reported.
std::string print(const std::string& access) {
  std::string value, error;
  EXPECT_EQ(hst::cexpr::formatAccess(access, &value, &error), HST_SUCCESS) << error;
  return value;
}

// ---- As the host reaches it ----

class LoadedPlugin : public ::testing::Test {
 protected:
  // The drawing is opened before the plug-in is loaded, because the plug-in takes its start
  // colour, style and weight from the active settings and sizes its level mask from the active
  // model.
  void SetUp() override {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
    ASSERT_EQ(hst::host::loadApplication("pickattr", {}, &task_, &error), HST_SUCCESS) << error;
  }
  void TearDown() override { hst::host::resetHost(); }
  hst::system::Task* task_ = nullptr;
};

// The values are read through the published records, not through the plug-in's variables linked
// into this test, which are a separate copy. In typemask, type n is bit n - 1 counted from the
// first word. The words are signed, so -1 means all 16 bits are set, and -17 is 0xFFEF, with bit 4
// clear: in word 2 that is type 2 * 16 + 4 + 1 = 37.
TEST_F(LoadedPlugin, RecordsHoldTheirStartValues) {
  struct Case {
    const char* access;
    std::string value;
  } cases[] = {
      {"selectorGlobals.typemask[0]", "-1"},
      {"selectorGlobals.typemask[1]", "-1"},
      {"selectorGlobals.typemask[2]", "-17"},
      {"selectorGlobals.typemask[7]", "-1"},
      {"selectorGlobals.classMask", "65535"},
      {"selectorGlobals.colorOn", "0"},
      {"selectorGlobals.styleOn", "0"},
      {"selectorGlobals.weightOn", "0"},
      {"selectorGlobals.color", std::to_string(tcbP->activeColor)},
      {"selectorGlobals.style", std::to_string(tcbP->activeStyle)},
      {"selectorGlobals.weight", std::to_string(tcbP->activeWeight)},
      {"selectorGlobals.allTypesToggle", "1"},
      {"selectorGlobals.allLevelsToggle", "1"},
      {"selectorGlobals.allClassesToggle", "1"},
      {"selectorGlobals.allPropertiesToggle", "0"},
      {"selectorGlobals.lockedOn", "0"},
      {"selectorGlobals.textString", "\"\""},
      {"selectorGlobals.cellNames", "\"\""},
      {"selectorModeGlobals.active", "1"},
      {"selectorModeGlobals.inclusive", "1"},
      {"selectorModeGlobals.mode", "3"},
      {"selectorModeGlobals.useSavedQueries", "0"},
      {"selectorModeGlobals.settingsFile", "0"},
      {"selectorModeGlobals.queryName", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    EXPECT_EQ(print(c.access), c.value);
  }
}

TEST_F(LoadedPlugin, TheCommandWordsReachTheirHandlers) {
  std::string error;
  EXPECT_EQ(hst::parse::runKeyin("DIALOG PICKATTR", &error), HST_SUCCESS) << error;
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR SAMPLE", &error), HST_SUCCESS) << error;
  // The first word is known and the second is not, so the whole key-in is refused as an unknown
  // command.
  EXPECT_EQ(hst::parse::runKeyin("PICKATTR NOSUCH", &error), HST_ERR_UNKNOWN_COMMAND);
}

TEST_F(LoadedPlugin, HostEventsReachThePlugin) {
  std::string error;
  ASSERT_EQ(hst::parse::runKeyin("DIALOG PICKATTR", &error), HST_SUCCESS) << error;
  DialogBox* db = hstDialog_find(1, nullptr);
  ASSERT_NE(db, nullptr);
  DialogItem* list = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LEVELLIST, 101, 0);
  ASSERT_NE(list, nullptr);

  // Adding a level raises 65 with code 2; locking one raises 50 with code 1: each reloads the level list.
  int before = list->rawItemP->reloadCount;
  // The id is one the test uses again below to lock the same level.
  hst::model::Level added;
  added.id = 40;
  added.name = "Added";
  ASSERT_EQ(hst::model::addLevel(hstModelRef_getActive(), added), HST_SUCCESS);
  ASSERT_EQ(hst::model::setLevelLocked(hstModelRef_getActive(), 40, true), HST_SUCCESS);
  // The counter is compared with its value before the two changes, since opening the dialog may
  // already have loaded the list. One reload for each event makes 2.
  EXPECT_EQ(list->rawItemP->reloadCount - before, 2);

  // Another drawing (1 with states 0 and 1) leaves the records as they were.
  ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
  EXPECT_EQ(print("selectorModeGlobals.mode"), "3");
  EXPECT_EQ(print("selectorGlobals.typemask[2]"), "-17");

  // Unloading closes the plug-in's dialogs and withdraws its published records.
  hst::host::unloadApplication(task_);
  // The dialog is looked up again by number; db and list point into a dialog that is closed by now
  // and must not be touched.
  EXPECT_EQ(hstDialog_find(1, nullptr), nullptr);
  std::string value;
  // The record's name no longer resolves, so the read fails and does not reach memory of the
  // unloaded library.
  EXPECT_NE(hst::cexpr::formatAccess("selectorModeGlobals.mode", &value, &error), HST_SUCCESS);
}

// ---- Linked in directly ----

// Runs the plug-in's entry (linked into this test) as task PICKATTR with the built pickattr.rsc.
class Entry : public ::testing::Test {
 protected:
  // The plug-in's variables are linked into the test program and keep their values from one test
  // to the next, which a freshly loaded library would not. Both records are zeroed so that the
  // start values seen later must come from the entry. CX_PICKATTR is unset so that a value from
  // outside cannot make the entry create a settings file.
  void SetUp() override {
    std::memset(&selectorGlobals, 0, sizeof selectorGlobals);
    std::memset(&selectorModeGlobals, 0, sizeof selectorModeGlobals);
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
    hst::system::unsetCfgVar("CX_PICKATTR");
    task_ = hst::system::addTask("PICKATTR", kRsc);
  }
  // The mask and the settings file are released while the plug-in's task still exists and is the
  // current one. The inner block ends the task scope before resetHost, so that the scope does not
  // outlive the task it refers to.
  void TearDown() override {
    {
      hst::system::TaskScope scope(task_);
      freeLevelMask();
      closeSettingsFile();
    }
    hst::host::resetHost();
    hst::system::resetCfgVars();
  }
  // Calls the entry the way the host does: writable argument strings, a null pointer after the
  // last one, and the plug-in's task current for the whole call.
  int enter(int argc) {
    // The store holds four strings, so argc may be at most 4. The argv pointers point into these
    // strings and stay valid because the store is not changed after they are taken.
    std::vector<std::string> store = {"hst", HST_TEST_BIN "/pickattr.so", "a", "b"};
    std::vector<char*> argv;
    for (int i = 0; i < argc; ++i) argv.push_back(store[i].data());
    argv.push_back(nullptr);
    hst::system::TaskScope scope(task_);
    return HstMain(argc, argv.data());
  }
  hst::system::Task* task_ = nullptr;
  hst::testing::TempDir dir_{"pickattr"};  // lasts until after TearDown, which still closes files in it
};

TEST_F(Entry, OnlyThreeArgumentsQueueTheMainDialog) {
  for (int argc : {2, 3, 4}) {
    SCOPED_TRACE(argc);
    ASSERT_EQ(enter(argc), 1);
    // Only the count 3 queues a command. The queue is emptied after each turn, so the 1 from argc
    // 3 is not still there when argc 4 expects 0.
    EXPECT_EQ(hst::parse::queuedCommandCount(), argc == 3 ? 1u : 0u);
    hst::parse::resetCommands();
  }
}

TEST_F(Entry, StartValuesAndAnEmptyLevelMask) {
  ASSERT_EQ(enter(2), 1);
  // The word is signed, so it is cast before it is compared with 0xFFEF; without the cast the
  // comparison would be between -17 and 65519.
  EXPECT_EQ(static_cast<uint16_t>(selectorGlobals.typemask[2]), 0xFFEF);
  for (int w : {0, 1, 3, 4, 5, 6, 7}) EXPECT_EQ(selectorGlobals.typemask[w], -1) << w;
  EXPECT_EQ(selectorGlobals.classMask, 0xFFFF);
  EXPECT_EQ(selectorGlobals.color, static_cast<int32_t>(tcbP->activeColor));
  EXPECT_EQ(selectorGlobals.style, tcbP->activeStyle);
  EXPECT_EQ(selectorGlobals.weight, static_cast<int32_t>(tcbP->activeWeight));
  EXPECT_EQ(selectorModeGlobals.mode, kModeSelection);
  ASSERT_NE(levelMask, nullptr);
  EXPECT_FALSE(hstBitMask_anyBitSet(levelMask));
  // The mask's capacity follows the highest level id in the model, not the number of levels,
  // because ids can have gaps.
  uint32_t highest = 0;
  ASSERT_EQ(hstLevelTable_getHighestLevelId(&highest, hstModelRef_getActive()), HST_SUCCESS);
  EXPECT_EQ(hstBitMask_getCapacity(levelMask), highest);
  EXPECT_EQ(repeatMatchPos, 0xFFFFFFFFu);
}

TEST_F(Entry, AnEmptyLevelTableGivesCapacity64) {
  std::string path = dir_.file("nolevels.json");
  // The stream is a temporary that closes at the end of this statement, so the whole text is in
  // the file before it is opened as a drawing.
  std::ofstream(path) << R"({"format": "hst-design", "version": 1,
                            "models": [{"name": "Empty", "master": true, "levels": [], "elements": []}]})";
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
  ASSERT_EQ(enter(2), 1);
  // There is no highest level id to take the capacity from, so the entry falls back to 64.
  EXPECT_EQ(hstBitMask_getCapacity(levelMask), 64u);
}

// Goes through three states in turn: the variable undefined, defined with no file there, and
// defined with a file. Each call of the entry depends on what the one before left in the folder.
TEST_F(Entry, DefaultSettingsFileIsCreatedOnlyWhenMissingAlongCxPickattr) {
  std::string dir = dir_.path();
  std::string path = dir_.file("pickattr.rsc");

  ASSERT_EQ(enter(2), 1);  // undefined: nothing searched for or created
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);

  hst::system::setCfgVar("CX_PICKATTR", dir);
  ASSERT_EQ(enter(2), 1);  // defined, missing: created with identification "pickattr"
  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, path.c_str(), 0), HST_SUCCESS);
  char ident[64] = "";
  EXPECT_EQ(hstResource_getIdentification(ident, file, sizeof ident), HST_SUCCESS);
  EXPECT_STREQ(ident, "pickattr");
  hstResource_closeFile(file);

  // defined, found: left as it is
  ASSERT_EQ(hstResource_openFile(&file, path.c_str(), 1), HST_SUCCESS);
  const char mark[] = "mark";
  // The added resource serves as a mark. If the next start made the file anew, the mark would be
  // lost and the load below would give null.
  ASSERT_EQ(hstResource_add(file, HST_FOURCC('T', 'e', 's', 't'), 1, mark, sizeof mark, 0), HST_SUCCESS);
  hstResource_closeFile(file);
  ASSERT_EQ(enter(2), 1);
  ASSERT_EQ(hstResource_openFile(&file, path.c_str(), 0), HST_SUCCESS);
  void* kept = hstResource_load(file, HST_FOURCC('T', 'e', 's', 't'), 1);
  EXPECT_NE(kept, nullptr);
  hstResource_free(kept);
  hstResource_closeFile(file);
}

// The default settings file made in each way it can be met: a zero-length one (left by a start killed
// while making it) is made whole; a dangling link, or a file that is no resource file, is reported and left
// alone.
TEST_F(Entry, DefaultSettingsFileIsMadeWholeOrReported) {
  hst::system::setCfgVar("CX_PICKATTR", dir_.path());
  const std::string path = dir_.file("pickattr.rsc");
  std::vector<std::string> messages;
  // The sink writes to a local vector by reference, so it has to be taken out before the test
  // returns.
  hst::output::setOutputSink(
      [&](const hst::output::OutputEntry& entry) { messages.push_back(hst::output::describeOutput(entry)); });

  // Creates the file with no bytes in it. The entry must replace it with a usable one and say
  // nothing about it, as the empty message list below shows.
  std::ofstream(path).close();
  ASSERT_EQ(enter(2), 1);
  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, path.c_str(), 0), HST_SUCCESS);
  char ident[64] = "";
  EXPECT_EQ(hstResource_getIdentification(ident, file, sizeof ident), HST_SUCCESS);
  EXPECT_STREQ(ident, "pickattr");
  hstResource_closeFile(file);
  EXPECT_TRUE(messages.empty());

  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a dangling link", [&] { ASSERT_EQ(symlink(dir_.file("gone.rsc").c_str(), path.c_str()), 0); }},
      {"a text file", [&] { std::ofstream(path) << "not a resource file\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes whatever the last turn left. For the link case this deletes the link itself and does
    // not follow it.
    std::filesystem::remove(path);
    c.make();
    messages.clear();
    // The entry still returns 1: a default settings file that cannot be used gives a warning but
    // does not stop the plug-in from starting.
    ASSERT_EQ(enter(2), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(
        messages[0].find("message center [warning]: The default settings file cannot be used - " + path),
        std::string::npos)
        << messages[0];
  }
  // Creating a file through the dangling link would have made its target, so the missing target
  // shows that the link was not followed.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("gone.rsc")));
  // The text file was the last case and is still at the path. Its 19 characters and the newline
  // make 20 bytes, so nothing was added or cut.
  EXPECT_EQ(std::filesystem::file_size(path), 20u);
  hst::output::setOutputSink(nullptr);
}

// Consoles starting together on an empty CX_PICKATTR folder, and consoles killed while starting: the
// default settings file is there and whole afterwards, whoever won.
TEST(EntryProgram, StartsRacingOrKilledLeaveAWholeSettingsFile) {
  hst::testing::TempDir dir("pickattr_race");
  // A fixed seed gives the same series of delays on each run, although where a process is when it
  // is killed still varies with the machine.
  std::mt19937 random(14);
  const std::string hst = std::string(HST_TEST_BIN) + "/hst";
  // Each round has a new folder and four consoles. Even rounds let them race to the end and odd
  // rounds kill them early.
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const std::string folder = dir.file(std::to_string(round));
    std::filesystem::create_directory(folder);
    const bool killing = round % 2 == 1;
    std::vector<pid_t> children;
    for (int i = 0; i < 4; ++i) {
      pid_t pid = fork();
      // The child sets the variable in its own environment only, and its input and output go to
      // /dev/null so that it neither waits for keys nor mixes with the test's output. If exec
      // fails, _exit ends the child without running the test program's exit handlers, and status
      // 127 fails the check in the rounds that do not kill.
      if (pid == 0) {
        setenv("CX_PICKATTR", folder.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execl(hst.c_str(), "hst", "--app", "pickattr", "--script", "/dev/null", static_cast<char*>(nullptr));
        _exit(127);
      }
      children.push_back(pid);
    }
    if (killing) {
      // Waits between 1 and 30 milliseconds, so that over the rounds the kill lands at different
      // stages of the start.
      usleep(std::uniform_int_distribution<useconds_t>(1000, 30000)(random));
      for (pid_t pid : children) kill(pid, SIGKILL);
    }
    // Every child is waited for before the folder is read, so none can still be writing to it. In
    // a killing round the status is not checked, since a child may have finished before the signal
    // came.
    for (pid_t pid : children) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!killing) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
      }
    }
    const std::string path = folder + "/pickattr.rsc";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    if (killing && names.empty()) continue;  // killed before any reached it: nothing made, nothing broken
    // The list must hold exactly this one name, so a helper file left in the folder by any of the
    // four would fail the test as well.
    EXPECT_EQ(names, std::vector<std::string>{"pickattr.rsc"});
    RscFileHandle file = 0;
    // Opening the file and reading its identification shows that it is complete, not merely
    // present.
    ASSERT_EQ(hstResource_openFile(&file, path.c_str(), 0), HST_SUCCESS);
    char ident[64] = "";
    EXPECT_EQ(hstResource_getIdentification(ident, file, sizeof ident), HST_SUCCESS);
    EXPECT_STREQ(ident, "pickattr");
    hstResource_closeFile(file);
  }
}

// Without its own resource file the plug-in has no commands: the load fails and says why.
TEST(EntryProgram, WithoutItsResourceFileThePluginDoesNotStart) {
  // The library is copied without its resource file, so each case decides what is found under the
  // name pickattr.rsc in this folder.
  hst::testing::TempDir dir("pickattr_norsc");
  std::filesystem::copy_file(std::string(HST_TEST_BIN) + "/pickattr.so", dir.file("pickattr.so"));
  struct Case {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"missing", [] {}},
      {"unreadable",
       [&] {
         std::filesystem::copy_file(kRsc, dir.file("pickattr.rsc"));
         chmod(dir.file("pickattr.rsc").c_str(), 0);
       }},
      {"not a resource file", [&] { std::ofstream(dir.file("pickattr.rsc")) << "text\n"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a file that is not there is no error, so this also works on the first turn. The
    // unreadable file can be removed too, because that needs write permission on the folder and
    // not on the file.
    std::filesystem::remove(dir.file("pickattr.rsc"));
    c.make();
    if (std::string(c.what) == "unreadable" && access(dir.file("pickattr.rsc").c_str(), R_OK) == 0)
      continue;  // root reads it anyway
    std::string error;
    std::vector<std::string> messages;
    hst::output::setOutputSink([&](const hst::output::OutputEntry& entry) {
      messages.push_back(hst::output::describeOutput(entry));
    });
    EXPECT_EQ(hst::host::loadApplication(dir.file("pickattr.so"), {}, nullptr, &error), HST_ERR_ENTRY_FAILED);
    hst::output::setOutputSink(nullptr);
    EXPECT_NE(error.find("PICKATTR failed to start"), std::string::npos) << error;
    ASSERT_EQ(messages.size(), 1u);
    // Searching backwards from position 0 finds the text only at the very start, so this checks a
    // prefix. The status number that follows is left open, as it differs between the cases.
    EXPECT_EQ(
        messages[0].rfind("message center [error]: PICKATTR cannot start - its resource file pickattr.rsc "
                          "cannot be opened (status ",
                          0),
        0u)
        << messages[0];
    // A failed start must leave no task behind, or a later load would find one under the same
    // name.
    EXPECT_EQ(hst::system::findTask("PICKATTR"), nullptr);
    hst::host::resetHost();
  }
}

TEST_F(Entry, SystemFunctionOneFreesAndBuildsTheMask) {
  ASSERT_EQ(enter(2), 1);
  // The bit tells the first mask from a rebuilt one: if the mask had been kept through state 0,
  // the last check would still find it set.
  hstBitMask_setBit(levelMask, 2, 1);
  struct Step {
    // State 0 frees the mask, state 1 makes sure there is one, and state 2 changes nothing. The
    // steps run 2, 0, 0, 2, 1, 1, so freeing is tried with the mask already gone, 2 is shown not
    // to build one, and 1 is tried with a mask present.
    intptr_t state;
    bool maskAfter;
  } steps[] = {{2, true}, {0, false}, {0, false}, {2, false}, {1, true}, {1, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    hst::system::raiseSystemFunctionFor(task_, hst::system::kSysNewDesignFile, 0, s.state, 0);
    EXPECT_EQ(levelMask != nullptr, s.maskAfter);
  }
  EXPECT_FALSE(hstBitMask_anyBitSet(levelMask));  // a rebuilt mask is empty
}

TEST_F(Entry, UnloadClosesTheSettingsFileAndFreesTheMask) {
  ASSERT_EQ(enter(2), 1);
  RscFileHandle file = 0;
  ASSERT_TRUE(hst::testing::ResourceFileBuilder(dir_.file("settings.rsc"), "pickattr").buildOpen(&file));
  // The open handle is given to the plug-in through its record; from here the unload has to close
  // it, and the test does not.
  selectorModeGlobals.settingsFile = file;
  selectorModeGlobals.useSavedQueries = 1;

  EXPECT_EQ(hst::system::raiseSystemFunctionFor(task_, hst::system::kSysUnload, 0, 0, 0), 0);
  EXPECT_EQ(levelMask, nullptr);
  // The handle goes back to 0 when the file is closed, so a second unload does not try to close it
  // again.
  EXPECT_EQ(selectorModeGlobals.settingsFile, 0u);
  EXPECT_EQ(selectorModeGlobals.useSavedQueries, 0);
  EXPECT_FALSE(hst::resource::isOpen(file));

  // Again with nothing open: only the mask, already gone.
  EXPECT_EQ(hst::system::raiseSystemFunctionFor(task_, hst::system::kSysUnload, 0, 0, 0), 0);
}

TEST_F(Entry, CriteriaRecordSurvivesASettingsFileByteForByte) {
  ASSERT_EQ(enter(2), 1);
  // Every byte, padding and reserved words included, takes a value the file must keep.
  std::mt19937 random(1520);
  auto* bytes = reinterpret_cast<uint8_t*>(&selectorGlobals);
  // The record is filled through a byte pointer because assigning its fields would not reach the
  // padding between them. Only the criteria record gets such values; the mode record keeps its
  // real settings handle, which TearDown goes on to close if it is set.
  for (size_t i = 0; i < sizeof selectorGlobals; ++i) bytes[i] = static_cast<uint8_t>(random());

  std::string path = dir_.file("queries.rsc");
  SavedQueryRecord record{};
  std::strcpy(record.name, "walls");
  // A byte copy is used here because assigning one struct to another need not copy the padding.
  std::memcpy(&record.criteria, &selectorGlobals, sizeof selectorGlobals);
  ASSERT_TRUE(
      hst::testing::ResourceFileBuilder(path, "pickattr").add(0x53454C, 1, &record, sizeof record).build());

  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, path.c_str(), 0), HST_SUCCESS);
  auto* loaded = static_cast<SavedQueryRecord*>(hstResource_load(file, 0x53454C, 1));
  ASSERT_NE(loaded, nullptr);
  // The sizes 1656 and 1520 are written as numbers, not as sizeof, because they belong to the
  // saved file. A change to the struct that would make existing files unreadable fails here.
  ASSERT_EQ(hstResource_size(loaded), 1656u);
  EXPECT_EQ(std::memcmp(&loaded->criteria, &selectorGlobals, 1520), 0);
  hstResource_free(loaded);
  hstResource_closeFile(file);
}

TEST_F(Entry, TheQueuedMainDialogOpensAfterTheEntry) {
  ASSERT_EQ(enter(3), 1);
  // The entry only queues the command, so no dialog exists until the host runs its queue.
  EXPECT_EQ(hstDialog_find(1, nullptr), nullptr);
  hst::parse::runQueuedCommands();
  EXPECT_NE(hstDialog_find(1, nullptr), nullptr);
}

TEST_F(Entry, AMainDialogThatCannotOpenIsReported) {
  // The plug-in's own resource file without its main dialog.
  std::string copy = dir_.file("pickattr.rsc");
  // The destination comes first in this call. The test works on a copy because it deletes a
  // resource, and the built file is used by the other tests.
  ASSERT_EQ(hstFile_copy(copy.c_str(), kRsc.c_str()), HST_SUCCESS);
  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, copy.c_str(), 1), HST_SUCCESS);
  ASSERT_EQ(hstResource_delete(file, hst::resource::kDialog, 1), HST_SUCCESS);
  char expected[256] = "";
  // The expected message is read from the plug-in's own string list, so the test does not repeat
  // its words. It has to be read before the file is closed.
  ASSERT_EQ(hstResource_loadFromStringList(expected, file, 1, 1, sizeof expected), HST_SUCCESS);
  hstResource_closeFile(file);
  // The task's path is changed before the entry runs, so the plug-in works from the copy that has
  // no main dialog.
  task_->rscPath = copy;

  ASSERT_EQ(enter(3), 1);
  // Clearing the log here leaves only what running the queue reports, so the size 1 below means
  // one message for the failed dialog and no others.
  hst::output::clearOutputLog();
  hst::parse::runQueuedCommands();
  EXPECT_EQ(hstDialog_find(1, nullptr), nullptr);
  EXPECT_EQ(hst::output::fieldText(HST_FIELD_MESSAGE), expected);
  ASSERT_EQ(hst::output::outputLog().size(), 1u);
}

TEST_F(Entry, LevelTableEventsReloadTheOpenLevelList) {
  ASSERT_EQ(enter(2), 1);
  {
    // The dialog is opened with the plug-in's task current, because its definition comes from that
    // task's resource file.
    hst::system::TaskScope scope(task_);
    openMainDialog();
  }
  DialogBox* db = hstDialog_find(1, nullptr);
  ASSERT_NE(db, nullptr);
  DialogItem* list = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LEVELLIST, 101, 0);
  ASSERT_NE(list, nullptr);
  // Function 50 reloads the list for code 1 only, and function 65 for code 2 only. The same code
  // therefore means different things for the two functions, and the other codes must leave the
  // list alone.
  struct Step {
    int function;
    intptr_t code;
    int reloads;
  } steps[] = {{50, 1, 1}, {50, 2, 0}, {50, 0, 0}, {65, 2, 1}, {65, 1, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.function << " code " << s.code);
    int before = list->rawItemP->reloadCount;
    hst::system::raiseSystemFunctionFor(task_, s.function, 0, 0, s.code);
    EXPECT_EQ(list->rawItemP->reloadCount - before, s.reloads);
  }
  // With the dialog closed there is nothing to reload.
  ASSERT_EQ(hstDialog_close(db, HST_ACTION_OK), HST_SUCCESS);
  // This event would reload the list if the dialog were open. The handler has to look the dialog
  // up each time and do nothing when it is not found.
  hst::system::raiseSystemFunctionFor(task_, 50, 0, 0, 1);
  EXPECT_EQ(hstDialog_find(1, nullptr), nullptr);
}

// The structure descriptions in pickattr.rsc must describe the records exactly as the compiler lays them out.
TEST(RecordDescriptions, AgreeWithTheStructs) {
  struct Field {
    const char* name;
    size_t offset;
    size_t size;
  };
// Takes the name, offset and size from the struct itself, so they follow the compiler's layout.
// The sizeof needs no object, because its operand is not evaluated.
#define FIELD(type, name) \
  { #name, offsetof(type, name), sizeof(type::name) }
  // The fields are compared with the description one by one at the same index, so this list has to
  // keep the description's order. A field added to the struct needs an entry here and one in the
  // resource file at the same place.
  const Field criteria[] = {
      FIELD(SelectorGlobals, typemask),
      FIELD(SelectorGlobals, classMask),
      FIELD(SelectorGlobals, color),
      FIELD(SelectorGlobals, colorOn),
      FIELD(SelectorGlobals, style),
      FIELD(SelectorGlobals, styleOn),
      FIELD(SelectorGlobals, weight),
      FIELD(SelectorGlobals, weightOn),
      FIELD(SelectorGlobals, filled),
      FIELD(SelectorGlobals, filledOn),
      FIELD(SelectorGlobals, hole),
      FIELD(SelectorGlobals, holeOn),
      FIELD(SelectorGlobals, nonSnappable),
      FIELD(SelectorGlobals, snappableOn),
      FIELD(SelectorGlobals, nonPlanar),
      FIELD(SelectorGlobals, planarOn),
      FIELD(SelectorGlobals, viewIndependent),
      FIELD(SelectorGlobals, viewIndependentOn),
      FIELD(SelectorGlobals, attributes),
      FIELD(SelectorGlobals, attributesOn),
      FIELD(SelectorGlobals, modified),
      FIELD(SelectorGlobals, modifiedOn),
      FIELD(SelectorGlobals, newElement),
      FIELD(SelectorGlobals, newOn),
      FIELD(SelectorGlobals, locked),
      FIELD(SelectorGlobals, lockedOn),
      FIELD(SelectorGlobals, allTypesToggle),
      FIELD(SelectorGlobals, textFont),
      FIELD(SelectorGlobals, textFontOn),
      FIELD(SelectorGlobals, textHeight),
      FIELD(SelectorGlobals, textHeightOn),
      FIELD(SelectorGlobals, textWidth),
      FIELD(SelectorGlobals, textWidthOn),
      FIELD(SelectorGlobals, textString),
      FIELD(SelectorGlobals, textStringOn),
      FIELD(SelectorGlobals, textJust),
      FIELD(SelectorGlobals, textJustOn),
      FIELD(SelectorGlobals, nodeFont),
      FIELD(SelectorGlobals, nodeFontOn),
      FIELD(SelectorGlobals, nodeHeight),
      FIELD(SelectorGlobals, nodeHeightOn),
      FIELD(SelectorGlobals, nodeWidth),
      FIELD(SelectorGlobals, nodeWidthOn),
      FIELD(SelectorGlobals, nodeJust),
      FIELD(SelectorGlobals, nodeJustOn),
      FIELD(SelectorGlobals, nodeStringOn),
      FIELD(SelectorGlobals, nodeString),
      FIELD(SelectorGlobals, cellNames),
      FIELD(SelectorGlobals, sharedCellNames),
      FIELD(SelectorGlobals, allLevelsToggle),
      FIELD(SelectorGlobals, allPropertiesToggle),
      FIELD(SelectorGlobals, allClassesToggle),
  };
  const Field mode[] = {
      FIELD(SelectorModeGlobals, active),
      FIELD(SelectorModeGlobals, inclusive),
      FIELD(SelectorModeGlobals, mode),
      FIELD(SelectorModeGlobals, sampleLevels),
      FIELD(SelectorModeGlobals, sampleSymbology),
      FIELD(SelectorModeGlobals, sampleType),
      FIELD(SelectorModeGlobals, sampleProperties),
      FIELD(SelectorModeGlobals, sampleClass),
      FIELD(SelectorModeGlobals, queryName),
      FIELD(SelectorModeGlobals, useSavedQueries),
      FIELD(SelectorModeGlobals, settingsFile),
  };
#undef FIELD
  struct Record {
    const char* typeName;
    size_t size;
    const Field* fields;
    size_t count;
  } records[] = {{"selectorglobals", sizeof(SelectorGlobals), criteria, std::size(criteria)},
                 {"selectormodeglobals", sizeof(SelectorModeGlobals), mode, std::size(mode)}};

  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, kRsc.c_str(), 0), HST_SUCCESS);
  for (const Record& r : records) {
    SCOPED_TRACE(r.typeName);
    hst::resource::TypeDesc desc;
    ASSERT_EQ(hst::resource::loadTypeByName(file, r.typeName, desc), HST_SUCCESS);
    // The total size is checked as well as the fields, because padding after the last field would
    // not show in any offset.
    EXPECT_EQ(desc.size, r.size);
    // This has to stop the test when it fails, since the loop below uses r.count to index the
    // description's fields.
    ASSERT_EQ(desc.fields.size(), r.count);
    for (size_t i = 0; i < r.count; ++i) {
      SCOPED_TRACE(r.fields[i].name);
      const hst::resource::FieldDesc& f = desc.fields[i];
      EXPECT_EQ(f.name, r.fields[i].name);
      EXPECT_EQ(f.offset, r.fields[i].offset);
      // The description stores an element type and a count, so an array's size is their product:
      // typemask has 8 words of 2 bytes, which makes 16.
      EXPECT_EQ(hst::resource::fieldTypeSize(f.type) * f.count, r.fields[i].size);
    }
  }
  hstResource_closeFile(file);
}

}  // namespace
