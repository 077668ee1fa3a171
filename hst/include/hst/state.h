// hst/state.h: the host's tool state: the default command, the modify commands a plug-in starts (tools that
// locate an element and act on it when the user accepts it), and the string lists that name a plug-in's
// tools.
//
// One tool runs at a time. Starting a tool, hstState_clear and hstState_startDefaultCommand end the running
// one first, and its clean-up function runs then (inside its task). The host calls a tool's reset and accept
// functions inside the task that started it, with hstCommandNumberP showing the number of the command that
// started it.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Tells the host from which string lists of the calling task's resource file it takes the names of the
// plug-in's commands (`commandNameListId`) and their prompts (`promptListId`). Returns HST_SUCCESS or
// HST_ERR_NO_TASK.
HST_EXPORT StatusInt hstState_registerStringIds(int commandNameListId, int promptListId);

// Ends the running tool, if any (its clean-up function runs, inside its task), and starts the host's default
// command, whose locate starts afresh (as hstLocate_init). Returns HST_SUCCESS.
HST_EXPORT StatusInt hstState_startDefaultCommand(void);

// A function of a tool: reset (the user's reset button), accept (the user accepted the element just located),
// dynamics, show or clean-up.
typedef void (*HstStateFunc)(void);

// Kinds of hstState_setFunction.
#define HST_STATE_CLEANUP 5  // the running tool's clean-up function

// Starts a modify command of the calling task: the running tool ends first; the locate starts afresh unless
// the caller set it up just before (hstLocate_init, hstLocate_allowLocked stay as they are). The command's
// name is entry `commandNameId` of the string list registered for names, its prompt entry `promptId` of the
// list registered for prompts (hstState_registerStringIds); both are shown in the status area. `dynamics` and
// `show` are kept but never called by this host; `cleanup` may be null. `locates` non-zero: the command
// locates elements (the only kind this host has); `unused` is not read. Returns HST_SUCCESS or
// HST_ERR_NO_TASK.
HST_EXPORT StatusInt hstState_startModifyCommand(HstStateFunc reset, HstStateFunc accept,
                                                 HstStateFunc dynamics, HstStateFunc show,
                                                 HstStateFunc cleanup, int commandNameId, int promptId,
                                                 int locates, int unused);

// Sets a function of the running tool: HST_STATE_CLEANUP its clean-up function. Returns HST_SUCCESS,
// HST_ERR_BAD_ARG for another kind, HST_ERROR when no tool runs.
HST_EXPORT StatusInt hstState_setFunction(int kind, HstStateFunc func);

// Ends the running tool, if any (its clean-up function runs); no tool runs afterwards until one starts.
// Returns HST_SUCCESS.
HST_EXPORT StatusInt hstState_clear(void);

HST_END_DECLS
