// The host as a whole: what it forgets when a task goes, and its way back to the start state. This family
// stands above every other one; it is the one place that knows them all.
#pragma once

namespace hst::system {
struct Task;
}  // namespace hst::system

namespace hst::host {

// Removes the task's commands, published variables and hooks, closes its dialogs, and drops whatever else the
// families keep for it, one family after another in the order of the table in reset.cc. Called by the loader
// when a task unloads or its entry fails, before the task record and its library go.
void forgetTask(system::Task* task);

// Brings the whole host back to its start state: unloads every plug-in, then resets every family in the order
// of the table in reset.cc.
void resetHost();

}  // namespace hst::host
