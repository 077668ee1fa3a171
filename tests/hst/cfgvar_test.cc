// Configuration variables: taken from the environment at first use, changed by the console and tests, copied
// out cut to fit.
#include <hst/system.h>

#include "system/cfgvar.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Checks a table of configuration variables that is filled from the environment at its first use
// and then kept until resetCfgVars. hstSystem_getCfgVar reads that table, while hstSystem_getenv
// looks in the environment first and falls back to the table. setCfgVar and unsetCfgVar change the
// table alone. Since both the table and the environment outlive a single test, the fixture resets
// the table before and after each one and removes the test variables.
class CfgVarTest : public ::testing::Test {
 protected:
  void SetUp() override { hst::system::resetCfgVars(); }
  void TearDown() override {
    unsetenv("CX_TESTVAR");
    unsetenv("NOT_CX_TESTVAR");
    hst::system::resetCfgVars();
  }
};

TEST_F(CfgVarTest, UndefinedAndDefined) {
  // Starts with text in it, so the check for "" shows that a failed lookup empties the buffer.
  char value[32] = "junk";
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_NO_SUCH_VARIABLE", sizeof value), HST_ERR_NOT_FOUND);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(hstSystem_getCfgVar(nullptr, "CX_NO_SUCH_VARIABLE", 0), HST_ERR_NOT_FOUND);

  hst::system::setCfgVar("CX_PICKATTR", "/tmp/a;/tmp/b");
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_PICKATTR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "/tmp/a;/tmp/b");
  // Only asking whether it is defined writes nothing.
  char untouched[4] = "abc";
  EXPECT_EQ(hstSystem_getCfgVar(nullptr, "CX_PICKATTR", 0), HST_SUCCESS);
  // A size of 0 is a question too, even with a buffer: it succeeds instead of reporting a cut
  // value, and the buffer stays as it was.
  EXPECT_EQ(hstSystem_getCfgVar(untouched, "CX_PICKATTR", 0), HST_SUCCESS);
  EXPECT_STREQ(untouched, "abc");

  // An empty value is still defined.
  hst::system::setCfgVar("CX_EMPTY", "");
  // An undefined variable leaves the same empty text, so only the status tells the two apart.
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_EMPTY", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "");

  hst::system::unsetCfgVar("CX_PICKATTR");
  EXPECT_EQ(hstSystem_getCfgVar(nullptr, "CX_PICKATTR", 0), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstSystem_getCfgVar(value, nullptr, sizeof value), HST_ERR_BAD_ARG);
}

// The size includes the terminating null: "abcdef" needs 7, and with 6 it loses its last letter.
// The wide value takes 4 bytes plus the null. With size 3 there is room for two bytes, which would
// split the accented letter, so only "a" is kept.
TEST_F(CfgVarTest, CutToFit) {
  hst::system::setCfgVar("CX_LONG", "abcdef");
  hst::system::setCfgVar("CX_WIDE", "a\xC3\xA9z");  // a, e-acute (2 bytes), z
  struct Case {
    const char* name;
    int size;
    StatusInt status;
    const char* value;
  } cases[] = {
      {"CX_LONG", 7, HST_SUCCESS, "abcdef"},
      {"CX_LONG", 6, HST_ERR_TRUNCATED, "abcde"},
      {"CX_LONG", 1, HST_ERR_TRUNCATED, ""},
      {"CX_WIDE", 3, HST_ERR_TRUNCATED, "a"},  // not inside the é
      {"CX_WIDE", 4, HST_ERR_TRUNCATED, "a\xC3\xA9"},
      {"CX_WIDE", 5, HST_SUCCESS, "a\xC3\xA9z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(c.size));
    char buffer[16];
    // Filled with a marker so that the loop below can see a write at or beyond the given size.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(hstSystem_getCfgVar(buffer, c.name, c.size), c.status);
    EXPECT_STREQ(buffer, c.value);
    for (int i = c.size; i < static_cast<int>(sizeof buffer); ++i)
      ASSERT_EQ(buffer[i], 'X') << "wrote byte " << i;
  }
}

TEST_F(CfgVarTest, TakenFromTheEnvironmentAtFirstUse) {
  // Both are set before the first lookup of this test, which is what fills the table.
  setenv("CX_TESTVAR", "from-env", 1);
  setenv("NOT_CX_TESTVAR", "other", 1);
  char value[32];
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_TESTVAR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "from-env");
  // Only CX_ variables become configuration variables, but hstSystem_getenv sees the whole environment.
  EXPECT_EQ(hstSystem_getCfgVar(value, "NOT_CX_TESTVAR", sizeof value), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstSystem_getenv(value, "NOT_CX_TESTVAR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "other");

  // Later changes of the environment are not seen until a reset; setCfgVar changes the table only.
  setenv("CX_TESTVAR", "changed", 1);
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_TESTVAR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "from-env");
  hst::system::setCfgVar("CX_TESTVAR", "set");
  // The environment keeps its own value, so setCfgVar did not write through to it.
  EXPECT_STREQ(getenv("CX_TESTVAR"), "changed");
  // Drops the value given by setCfgVar as well; the next lookup reads the environment afresh and
  // finds "changed".
  hst::system::resetCfgVars();
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_TESTVAR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "changed");
}

TEST_F(CfgVarTest, GetenvPrefersTheEnvironment) {
  char value[32];
  setenv("CX_TESTVAR", "env", 1);
  hst::system::resetCfgVars();
  // Gives the table a value that differs from the environment's, so each result below shows which
  // of the two it came from.
  hst::system::setCfgVar("CX_TESTVAR", "cfg");
  EXPECT_EQ(hstSystem_getenv(value, "CX_TESTVAR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "env");
  unsetenv("CX_TESTVAR");
  EXPECT_EQ(hstSystem_getenv(value, "CX_TESTVAR", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "cfg");
  hst::system::unsetCfgVar("CX_TESTVAR");
  // Gone from both places now, so the lookup fails and empties the buffer.
  EXPECT_EQ(hstSystem_getenv(value, "CX_TESTVAR", sizeof value), HST_ERR_NOT_FOUND);
  EXPECT_STREQ(value, "");
}

TEST_F(CfgVarTest, CxHstDefaultsToTheWorkingFolder) {
  const char* saved = getenv("CX_HST");
  // Copied because the text getenv points to may not survive the changes below. After this, saved
  // serves only to tell whether the variable was set at all, which an empty string could not show.
  std::string restore = saved != nullptr ? saved : "";
  unsetenv("CX_HST");
  // The default is chosen when the table is next filled, so the table has to be dropped after
  // CX_HST is removed.
  hst::system::resetCfgVars();
  char value[4096];
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_HST", sizeof value), HST_SUCCESS);
  EXPECT_EQ(std::string(value), std::filesystem::current_path().string());

  setenv("CX_HST", "/somewhere", 1);
  hst::system::resetCfgVars();
  EXPECT_EQ(hstSystem_getCfgVar(value, "CX_HST", sizeof value), HST_SUCCESS);
  EXPECT_STREQ(value, "/somewhere");
  // TearDown does not cover CX_HST, so the test puts it back itself for whatever runs later in the
  // same process.
  if (saved != nullptr)
    setenv("CX_HST", restore.c_str(), 1);
  else
    unsetenv("CX_HST");
}

}  // namespace
