// hst/state.h: the host's tool state: the default command and the string lists that name a plug-in's tools.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Tells the host from which string lists of the calling task's resource file it takes the names of the
// plug-in's commands (`commandNameListId`) and their prompts (`promptListId`). Returns HST_SUCCESS or
// HST_ERR_NO_TASK.
HST_EXPORT StatusInt hstState_registerStringIds(int commandNameListId, int promptListId);

HST_END_DECLS
