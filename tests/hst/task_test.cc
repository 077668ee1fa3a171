/*
 * Checks that task names are stored in upper case and found whatever their case, and that leaving
 * nested scopes restores the task before, finally none.
 */
#include "system/task.h"

#include <gtest/gtest.h>

TEST(Task, ScopeRestoresThePreviousTask) {
  hst::Task* a = hst::addTask("alpha", "");
  hst::Task* b = hst::addTask("beta", "");
  EXPECT_EQ(a->id, "ALPHA");
  EXPECT_EQ(hst::findTask("Beta"), b);
  {
    hst::TaskScope outer(a);
    {
      hst::TaskScope inner(b);
      EXPECT_EQ(hst::currentTask(), b);
    }
    EXPECT_EQ(hst::currentTask(), a);
  }
  EXPECT_EQ(hst::currentTask(), nullptr);
  hst::removeTask(a);
  hst::removeTask(b);
  EXPECT_TRUE(hst::tasks().empty());
}
