/*
 * Stores the plug-in's two string list ids in its task record, where hstState_startModifyCommand
 * later reads them.
 */
#include <hst/state.h>

#include "system/task.h"

extern "C" StatusInt hstState_registerStringIds(int commandNameListId, int promptListId) {
  hst::system::Task* task = hst::system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  task->commandNameListId = commandNameListId;
  task->promptListId = promptListId;
  return HST_SUCCESS;
}
