/*
 * Checks how an application library is loaded as a task, how each failure is reported, and that a
 * failure leaves no task behind. A load returns a status and fills in the task and an error text
 * through pointers; the task list then shows the effect. The fixture libraries must already be
 * built in HST_TEST_BIN.
 */
#include <hst/system.h>

#include <gtest/gtest.h>

#include "host/loader.h"
#include "host/reset.h"
#include "system/task.h"

namespace {

// Loaded applications outlive a test body, so the host is reset even after a failed assertion.
class LoaderTest : public ::testing::Test {
 protected:
  void TearDown() override { hst::host::resetHost(); }
};

// Every failure names the library first, then what locates the fault (the entry point), then what went wrong.
TEST_F(LoaderTest, EachWayOfFailingIsToldApartAndLeavesNothingLoaded) {
  const std::string noEntry = HST_TEST_BIN "/fixture_noentry.so";
  const std::string entryFails = HST_TEST_BIN "/fixture_entryfails.so";
  struct Case {
    std::string library;
    StatusInt status;
    std::string says;  // the whole message, or its start when `whole` is false
    bool whole;
  } cases[] = {
      {HST_TEST_BIN "/nosuchplugin.so", HST_ERR_LOAD_LIBRARY,
       HST_TEST_BIN "/nosuchplugin.so: cannot load the library: ", false},
      {HST_TEST_FIXTURES "/../CMakeLists.txt", HST_ERR_LOAD_LIBRARY,
       HST_TEST_FIXTURES "/../CMakeLists.txt: cannot load the library: ", false},
      {noEntry, HST_ERR_NO_ENTRY, noEntry + ": HstMain: the library has no entry point of that name", true},
      {entryFails, HST_ERR_ENTRY_FAILED,
       entryFails + ": HstMain: returned 0, not 1: application FIXTURE_ENTRYFAILS failed to start", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string error;
    hst::system::Task* task = nullptr;
    EXPECT_EQ(hst::host::loadApplication(c.library, {}, &task, &error), c.status);
    if (c.whole) {
      EXPECT_EQ(error, c.says);
    } else {
      // The rest of this message is the system loader's own wording, which varies, so only the
      // start is compared.
      EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
      // The reason follows, without the path a second time.
      EXPECT_GT(error.size(), c.says.size()) << error;
      EXPECT_EQ(error.find(c.library, c.says.size()), std::string::npos) << error;
    }
    EXPECT_TRUE(hst::system::tasks().empty());
  }
}

TEST_F(LoaderTest, LoadsByNameBesideTheProgramsAndOnlyOnce) {
  std::string error;
  hst::system::Task* task = nullptr;
  ASSERT_EQ(hst::host::loadApplication("pickattr", {}, &task, &error), HST_SUCCESS) << error;
  EXPECT_EQ(task->id, "PICKATTR");
  EXPECT_EQ(task->rscPath, std::string(HST_TEST_BIN) + "/pickattr.rsc");
  // The first task stays loaded and usable after the refusal; its libraryPath supplies the
  // expected text.
  EXPECT_EQ(hst::host::loadApplication("pickattr", {}, nullptr, &error), HST_ERR_EXISTS);
  EXPECT_EQ(error, task->libraryPath + ": application PICKATTR is already loaded");
  hst::host::unloadApplication(task);
  // Looked up by id, because the pointer must not be used after the unload.
  EXPECT_EQ(hst::system::findTask("PICKATTR"), nullptr);
}

}  // namespace
