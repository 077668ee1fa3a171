// hst/system.h: configuration variables, the environment, the caller's task id and system callbacks.
//
// System callbacks are the host's notifications to a plug-in; the plug-in registers one function per id and
// the host calls it with three arguments whose meaning depends on the id:
//   1   another drawing is opened: (file name as const char*, state, 0); state 0 before the old drawing is
//       closed, state 1 once the new one is active.
//   2   the plug-in is about to be unloaded: (0, 0, 0).
//   4   the user asks for the application's dialog: (0, 0, 0).
//   50  the level table was changed: (model, level id, code); code 1 when the whole table was reloaded.
//   65  a level-table event: (model, level id, code); code 2 when levels were added or removed.
//   70  elements of a model were edited (a change of level or symbology, a deletion, an undo or redo of
//       one): (model, number of elements, code); code 1 when their level or symbology changed, 2 when
//       elements were deleted or brought back.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

typedef int (*HstSystemFunc)(intptr_t arg1, intptr_t arg2, intptr_t arg3);

// Registers `func` as the calling task's callback for system function `functionId`, replacing an earlier one;
// a null `func` removes it. Returns HST_SUCCESS, or HST_ERR_NO_TASK outside a call from a plug-in.
HST_EXPORT StatusInt hstSystem_setFunction(int functionId, HstSystemFunc func);

// Configuration variables. The host takes them from its environment at start and documents defaults:
// CX_HST (the folder for new settings files and the file dialogs) defaults to the current folder.
// Copies the value of `name` into `value` (at most valueSize bytes with the terminator). Returns HST_SUCCESS
// when the variable is defined, HST_ERR_NOT_FOUND when not, HST_ERR_TRUNCATED when the value was cut to fit
// (at a whole character). A null `value` or a size of 0 only asks whether it is defined.
HST_EXPORT StatusInt hstSystem_getCfgVar(char* value, const char* name, int valueSize);

// Like hstSystem_getCfgVar, for a variable of the process environment or, failing that, a configuration
// variable.
HST_EXPORT StatusInt hstSystem_getenv(char* value, const char* name, int valueSize);

// The id of the task (plug-in) on whose behalf the host is running: its upper-case name, "PICKATTR". Null
// outside a call from a plug-in. The text stays valid while the task is loaded.
HST_EXPORT const char* hstSystem_getCurrTaskID(void);

HST_END_DECLS
