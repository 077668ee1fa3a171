// The running tool: the command that owns the user's input until another replaces it. The host's default
// command runs when no other tool does. hstState_startDefaultCommand and hstState_clear (hst/state.h) end the
// running tool; a plug-in's modify command (hstState_startModifyCommand) is a tool with reset and accept
// functions that the front end calls for the user's reset button and data point.
#pragma once

#include <hst/state.h>

#include <cstdint>

namespace hst::system {
struct Task;
}  // namespace hst::system

namespace hst::tool {

// Makes a task's tool the running one, with the clean-up function to run (inside the task) when it ends; an
// earlier tool is ended first. A null cleanup is allowed.
void startTool(system::Task* task, void (*cleanup)());

// True while a tool other than the default command runs.
bool toolRunning();

// True while the running tool takes data points on located elements (a modify command).
bool toolAccepts();

// The user's reset button and data point for the running tool: its reset or accept function runs inside its
// task, with hstCommandNumberP showing the number of the command that started it. False when no tool has such
// a function (nothing runs).
bool pressToolReset();
bool acceptToolPoint();

// How many times the default command was started since the start or the last reset.
int defaultCommandStarts();

// True after hstAutoLocate_enable switched auto-locate on (and no tool ended since).
bool autoLocateEnabled();

// Drops the task's tool without running its clean-up (the task is going).
void forgetTool(system::Task* task);

// The default command, no tool, the count 0.
void resetTool();

}  // namespace hst::tool
