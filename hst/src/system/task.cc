/*
 * Keeps the records of the loaded plug-ins and the pointer to the current one. One vector owns the
 * records and a second lists the same pointers in load order, so addTask and removeTask must
 * change both together. TaskScope swaps the current pointer and puts the former one back, which
 * lets scopes nest.
 */
#include "system/task.h"

#include <strings.h>

#include <algorithm>
#include <memory>

namespace hst::system {
namespace {

struct TaskState {
  std::vector<std::unique_ptr<Task>> owned;
  std::vector<Task*> loaded;
  Task* current = nullptr;
  uint64_t lastSerial = 0;  // never reset: a serial is not given out twice
};

TaskState& state() {
  static TaskState s;
  return s;
}

}  // namespace

Task* currentTask() {
  return state().current;
}

Task* findTask(const std::string& id) {
  for (Task* t : state().loaded)
    if (strcasecmp(t->id.c_str(), id.c_str()) == 0) return t;
  return nullptr;
}

const std::vector<Task*>& tasks() {
  return state().loaded;
}

Task* addTask(const std::string& id, const std::string& rscPath) {
  auto task = std::make_unique<Task>();
  task->id = id;
  std::transform(task->id.begin(), task->id.end(), task->id.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  task->rscPath = rscPath;
  task->serial = ++state().lastSerial;
  Task* raw = task.get();
  state().owned.push_back(std::move(task));
  state().loaded.push_back(raw);
  return raw;
}

void removeTask(Task* task) {
  auto& s = state();
  // The record is freed below, so the current pointer must let go of it first.
  if (s.current == task) s.current = nullptr;
  std::erase(s.loaded, task);
  std::erase_if(s.owned, [task](const std::unique_ptr<Task>& t) { return t.get() == task; });
}

TaskScope::TaskScope(Task* task) : previous_(state().current) {
  state().current = task;
}
TaskScope::~TaskScope() {
  state().current = previous_;
}

}  // namespace hst::system
