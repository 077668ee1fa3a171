// The running tool and the default command.
#include <hst/locate.h>
#include <hst/state.h>

#include "system/task.h"
#include "tool/tool.h"

namespace hst {
namespace {

struct ToolState {
  bool running = false;
  Task* task = nullptr;
  void (*cleanup)() = nullptr;
  int defaultStarts = 0;
};

ToolState& state() {
  static ToolState s;
  return s;
}

void endTool() {
  ToolState& s = state();
  if (!s.running) return;
  void (*cleanup)() = s.cleanup;
  Task* task = s.task;
  s = ToolState{false, nullptr, nullptr, s.defaultStarts};
  if (cleanup != nullptr) {
    TaskScope scope(task);
    cleanup();
  }
}

}  // namespace

void startTool(Task* task, void (*cleanup)()) {
  endTool();
  ToolState& s = state();
  s.running = true;
  s.task = task;
  s.cleanup = cleanup;
}

bool toolRunning() {
  return state().running;
}

int defaultCommandStarts() {
  return state().defaultStarts;
}

void forgetTool(Task* task) {
  if (state().running && state().task == task)
    state() = ToolState{false, nullptr, nullptr, state().defaultStarts};
}

void resetTool() {
  state() = ToolState{};
}

}  // namespace hst

extern "C" StatusInt hstState_startDefaultCommand(void) {
  hst::endTool();
  ++hst::state().defaultStarts;
  hstLocate_init();
  return HST_SUCCESS;
}
