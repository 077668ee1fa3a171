/*
 * Checks that nested task scopes put back the task that was current before them, that task ids are
 * stored in upper case and found in mixed case, and that removal empties the registry.
 */
#include "system/task.h"

#include <gtest/gtest.h>

TEST(Task, ScopeRestoresThePreviousTask) {
  hst::system::Task* a = hst::system::addTask("alpha", "");
  hst::system::Task* b = hst::system::addTask("beta", "");
  EXPECT_EQ(a->id, "ALPHA");
  EXPECT_EQ(hst::system::findTask("Beta"), b);
  {
    hst::system::TaskScope outer(a);
    {
      hst::system::TaskScope inner(b);
      EXPECT_EQ(hst::system::currentTask(), b);
    }
    EXPECT_EQ(hst::system::currentTask(), a);
  }
  EXPECT_EQ(hst::system::currentTask(), nullptr);
  hst::system::removeTask(a);
  hst::system::removeTask(b);
  EXPECT_TRUE(hst::system::tasks().empty());
}
