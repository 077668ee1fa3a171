/*
 * Stores each plug-in callback in the record of the task that is current when it registers, then
 * calls it with that task made current again. Registration therefore needs a current task, and a
 * null function removes the entry. A raise for one task returns the callback's result, while a
 * raise for all tasks drops the results.
 */
#include "system/events.h"

#include <hst/system.h>

#include "system/task.h"

namespace hst::system {

int raiseSystemFunctionFor(Task* task, int id, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  auto found = task->systemFunctions.find(id);
  if (found == task->systemFunctions.end() || found->second == nullptr) return 0;
  TaskScope scope(task);
  return found->second(arg1, arg2, arg3);
}

void raiseSystemFunction(int id, intptr_t arg1, intptr_t arg2, intptr_t arg3) {
  // A callback may load or unload tasks; walk a copy.
  std::vector<Task*> snapshot = tasks();
  for (Task* task : snapshot)
    if (findTask(task->id) == task) raiseSystemFunctionFor(task, id, arg1, arg2, arg3);
}

}  // namespace hst::system

extern "C" StatusInt hstSystem_setFunction(int functionId, HstSystemFunc func) {
  hst::system::Task* task = hst::system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  if (func == nullptr)
    task->systemFunctions.erase(functionId);
  else
    task->systemFunctions[functionId] = func;
  return HST_SUCCESS;
}

extern "C" const char* hstSystem_getCurrTaskID(void) {
  hst::system::Task* task = hst::system::currentTask();
  // Points into the task's own string, so it must not be used after the task is removed.
  return task != nullptr ? task->id.c_str() : nullptr;
}
