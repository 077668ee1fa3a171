// System events: the host's notifications to the callbacks that plug-ins register with hstSystem_setFunction.
#pragma once

#include <hst/base.h>

#include <cstdint>

namespace hst::system {

// System function ids the host raises, and when.
enum SystemFunction : int {
  kSysNewDesignFile =
      1,                 // another drawing is opened: (file name, state 0) before, (file name, state 1) after
  kSysUnload = 2,        // the plug-in is about to be unloaded
  kSysOpenDialog = 4,    // the user asks for the application's dialog
  kSysLevelChange = 50,  // the level table changed: (model, level id, code); code 1 = table reloaded
  kSysLevelTable = 65,   // a level-table event: (model, level id, code); code 2 = levels added or removed
  kSysElementChange =
      70,  // elements were edited: (model, number of elements, code); code 2 = deleted or back
};

// Calls the callback registered for `id` by every loaded task (each inside its TaskScope), in load order.
// Does nothing for tasks that registered none.
void raiseSystemFunction(int id, intptr_t arg1, intptr_t arg2, intptr_t arg3);

// Calls only `task`'s callback for `id`; returns its result, or 0 when it registered none.
struct Task;
int raiseSystemFunctionFor(Task* task, int id, intptr_t arg1, intptr_t arg2, intptr_t arg3);

}  // namespace hst::system
