// The running tool, the default command and modify commands.
#include <hst/locate.h>
#include <hst/output.h>
#include <hst/resource.h>
#include <hst/state.h>

#include "output/outputlog.h"
#include "parse/commands.h"
#include "system/task.h"
#include "tool/tool.h"

namespace hst::tool {
namespace {

struct ToolState {
  bool running = false;
  system::Task* task = nullptr;
  void (*cleanup)() = nullptr;
  HstStateFunc reset = nullptr;   // modify commands: the reset button
  HstStateFunc accept = nullptr;  // modify commands: a data point on the element just located
  uint32_t commandNumber = 0;     // the command that started the tool
  bool autoLocate = false;
  int defaultStarts = 0;
};

ToolState& state() {
  static ToolState s;
  return s;
}

// No tool; the count of default-command starts stays.
void clearToolState() {
  // Fields not named here return to their defaults, so ending a tool also switches auto-locate
  // off.
  state() = ToolState{.defaultStarts = state().defaultStarts};
}

// Takes the clean-up and its task out and clears the state before the call. A clean-up that itself
// calls hstState_clear then finds no running tool, and does not run a second time.
void endTool() {
  ToolState& s = state();
  if (!s.running) return;
  void (*cleanup)() = s.cleanup;
  system::Task* task = s.task;
  clearToolState();
  if (cleanup != nullptr) {
    system::TaskScope scope(task);
    cleanup();
  }
}

// Entry `index` of the task's string list `listId`, or "" when there is none.
std::string taskString(int listId, int index) {
  char text[256] = "";
  if (listId == 0 || hstResource_loadFromStringList(text, 0, listId, index, sizeof text) != HST_SUCCESS)
    return {};
  return text;
}

// `which` selects the reset or accept field, so both buttons share the same checks and scopes. The
// function is read before it is called, since it may end its own tool.
bool runToolFunction(HstStateFunc ToolState::*which) {
  ToolState& s = state();
  HstStateFunc func = s.running ? s.*which : nullptr;
  if (func == nullptr) return false;
  system::TaskScope scope(s.task);
  parse::CommandNumberScope number(s.commandNumber);
  func();
  return true;
}

}  // namespace

// When endTool returns, reset and accept are null, so a tool started only through here takes no
// data points until someone sets them.
void startTool(system::Task* task, void (*cleanup)()) {
  endTool();
  ToolState& s = state();
  s.running = true;
  s.task = task;
  s.cleanup = cleanup;
}

bool toolRunning() {
  return state().running;
}

bool toolAccepts() {
  return state().running && state().accept != nullptr;
}

bool pressToolReset() {
  return runToolFunction(&ToolState::reset);
}

bool acceptToolPoint() {
  return runToolFunction(&ToolState::accept);
}

int defaultCommandStarts() {
  return state().defaultStarts;
}

bool autoLocateEnabled() {
  return state().autoLocate;
}

void forgetTool(system::Task* task) {
  // Another task's tool is left alone.
  if (state().running && state().task == task) clearToolState();
}

void resetTool() {
  // Unlike clearToolState, this also sets the count of default starts back to 0. No clean-up runs.
  state() = ToolState{};
}

}  // namespace hst::tool

using hst::tool::state;

extern "C" {

StatusInt hstState_startDefaultCommand(void) {
  // The old tool's clean-up runs before the locate state is initialised. The start is counted even
  // when no tool was running.
  hst::tool::endTool();
  ++hst::tool::state().defaultStarts;
  hstLocate_init();
  return HST_SUCCESS;
}

StatusInt hstState_startModifyCommand(HstStateFunc reset, HstStateFunc accept, HstStateFunc, HstStateFunc,
                                      HstStateFunc cleanup, int commandNameId, int promptId, int, int) {
  hst::system::Task* task = hst::system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  hst::tool::startTool(task, cleanup);
  // Set after startTool, because ending an earlier tool clears these fields.
  hst::tool::state().reset = reset;
  hst::tool::state().accept = accept;
  // Copied now, so that a later reset or data point can show the number of this command, whatever
  // ran in between.
  hst::tool::state().commandNumber = *hstCommandNumberP;
  // A missing string gives an empty text, which is still recorded for its field.
  std::string name = hst::tool::taskString(task->commandNameListId, commandNameId);
  std::string prompt = hst::tool::taskString(task->promptListId, promptId);
  hst::output::recordOutput({hst::output::OutputKind::Field, HST_FIELD_COMMAND, name, {}});
  hst::output::recordOutput({hst::output::OutputKind::Field, HST_FIELD_PROMPT, prompt, {}});
  return HST_SUCCESS;
}

StatusInt hstState_setFunction(int kind, HstStateFunc func) {
  if (kind != HST_STATE_CLEANUP) return HST_ERR_BAD_ARG;
  // Only a running tool can have its clean-up replaced; a null `func` leaves it without one.
  if (!hst::tool::state().running) return HST_ERROR;
  hst::tool::state().cleanup = func;
  return HST_SUCCESS;
}

StatusInt hstState_clear(void) {
  hst::tool::endTool();
  return HST_SUCCESS;
}

StatusInt hstAutoLocate_enable(int enable, int, int) {
  // Call this after starting a tool: if the start ends an earlier tool, the flag is cleared.
  hst::tool::state().autoLocate = enable != 0;
  return HST_SUCCESS;
}

}  // extern "C"
