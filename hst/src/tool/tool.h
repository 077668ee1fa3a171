// The running tool: the command that owns the user's input until another replaces it. The host's default
// command runs when no other tool does. hstState_startDefaultCommand (hst/state.h) ends the running tool.
#pragma once

namespace hst {

struct Task;

// Makes a task's tool the running one, with the clean-up function to run (inside the task) when it ends; an
// earlier tool is ended first. A null cleanup is allowed.
void startTool(Task* task, void (*cleanup)());

// True while a tool other than the default command runs.
bool toolRunning();

// How many times the default command was started since the start or the last reset.
int defaultCommandStarts();

// Drops the task's tool without running its clean-up (the task is going).
void forgetTool(Task* task);

// The default command, no tool, the count 0.
void resetTool();

}  // namespace hst
