// hst/state.h: the host's tool state: the default command and the string lists that name a plug-in's tools.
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

HST_END_DECLS
