// What the host forgets when a task goes: every registration it made with the other service families.
#pragma once

namespace hst {

struct Task;

// Removes the task's published variables and hooks, closes its dialogs, and drops whatever else the families
// keep for it. Called by the loader when a task unloads or its entry fails.
void forgetTask(Task* task);

// Brings the whole host back to its start state: unloads every plug-in, then resets every family.
void resetHost();

}  // namespace hst
