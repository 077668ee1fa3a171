#include <hst/system.h>

#include <gtest/gtest.h>

#include "host/loader.h"
#include "host/reset.h"
#include "system/task.h"

namespace {

class LoaderTest : public ::testing::Test {
 protected:
  void TearDown() override { hst::resetHost(); }
};

TEST_F(LoaderTest, EachWayOfFailingIsToldApartAndLeavesNothingLoaded) {
  struct Case {
    std::string library;
    StatusInt status;
    const char* says;
  } cases[] = {
      {HST_TEST_BIN "/nosuchplugin.so", HST_ERR_LOAD_LIBRARY, "Cannot load"},
      {HST_TEST_FIXTURES "/../CMakeLists.txt", HST_ERR_LOAD_LIBRARY, "Cannot load"},
      {HST_TEST_BIN "/fixture_noentry.so", HST_ERR_NO_ENTRY, "no entry point HstMain"},
      {HST_TEST_BIN "/fixture_entryfails.so", HST_ERR_ENTRY_FAILED, "failed to start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::string error;
    hst::Task* task = nullptr;
    EXPECT_EQ(hst::loadApplication(c.library, {}, &task, &error), c.status);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(hst::tasks().empty());
  }
}

TEST_F(LoaderTest, LoadsByNameBesideTheProgramsAndOnlyOnce) {
  std::string error;
  hst::Task* task = nullptr;
  ASSERT_EQ(hst::loadApplication("pickattr", {}, &task, &error), HST_SUCCESS) << error;
  EXPECT_EQ(task->id, "PICKATTR");
  EXPECT_EQ(task->rscPath, std::string(HST_TEST_BIN) + "/pickattr.rsc");
  EXPECT_EQ(hst::loadApplication("pickattr", {}, nullptr, &error), HST_ERR_EXISTS);
  hst::unloadApplication(task);
  EXPECT_EQ(hst::findTask("PICKATTR"), nullptr);
}

}  // namespace
