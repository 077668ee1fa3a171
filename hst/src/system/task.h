// Tasks: the plug-ins that the host has loaded, and which of them the host is running on behalf of.
//
// Every call into a plug-in (its entry, a command handler, a hook, a system callback, the locate filter)
// happens inside a TaskScope, so that host services called from there know their caller: "no resource file"
// means the caller's own resource file, hstSystem_getCurrTaskID names it, a command it queues runs as it. The
// host owns the Task records; they live until the plug-in is unloaded.
#pragma once

#include <hst/base.h>
#include <hst/parse.h>
#include <hst/system.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hst::system {

struct Task {
  uint64_t serial = 0;       // given by addTask, never to two tasks: keys what other families keep for it
  std::string id;            // upper-case base name of the library: "PICKATTR"
  std::string libraryPath;   // the shared library as loaded
  std::string rscPath;       // the plug-in's own resource file: the library's path with the suffix .rsc
  RscFileHandle ownRsc = 0;  // that file, opened read only on first use; 0 until then or if it failed
  void* library = nullptr;   // dlopen handle; null for a task made by a test without a library

  // What the task registered with the host.
  std::map<int, HstSystemFunc> systemFunctions;       // system function id -> callback
  const HstCommandNumber* commandHandlers = nullptr;  // the task's table, ending with a row of zeros
  int commandNameListId = 0;                          // string list ids given to hstState_registerStringIds
  int promptListId = 0;
};

// The task the host is running on behalf of, or null between calls into plug-ins.
Task* currentTask();

// The loaded task with this id (compared without regard to case), or null.
Task* findTask(const std::string& id);

// All loaded tasks, in load order.
const std::vector<Task*>& tasks();

// Adds a task record without loading a library (the loader and tests use it). The host owns the result.
Task* addTask(const std::string& id, const std::string& rscPath);

// Forgets a task record; the caller has already unloaded what it loaded.
void removeTask(Task* task);

// Makes `task` the current task for the scope's lifetime and restores the previous one afterwards.
class TaskScope {
 public:
  explicit TaskScope(Task* task);
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

 private:
  Task* previous_;
};

}  // namespace hst::system
