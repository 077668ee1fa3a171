// hst/parse.h: the command parser. Key-ins are words matched against the command tables that plug-ins load
// from their resource files; each command number leads to a handler that the plug-in registered.
//
// A key-in reaches the command whose words are the longest run of leading words of the line, compared without
// regard to case. The handler receives the rest of the line exactly as typed after the one blank that
// separates it from the last command word: empty when nothing follows.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

typedef void (*HstCommandFunc)(const char* unparsed);

// One row of a plug-in's command table; a table ends with a row of zeros.
typedef struct HstCommandNumber {
  HstCommandFunc func;
  uint32_t number;
} HstCommandNumber;

// Loads the command words of `rscFile` (0: the calling task's own resource file) for the calling task,
// replacing words loaded before. Returns HST_SUCCESS, HST_ERR_NOT_FOUND when the file holds no command table,
// HST_ERR_BAD_FORMAT when it cannot be read, HST_ERR_NO_TASK outside a call from a plug-in.
HST_EXPORT StatusInt hstParse_loadCommandTable(RscFileHandle rscFile);

// Registers the calling task's handlers, `table` ending with a row of zeros; the host keeps the pointer,
// which must stay valid while the task is loaded. Returns HST_SUCCESS, HST_ERR_BAD_ARG for a null table or
// HST_ERR_NO_TASK.
HST_EXPORT StatusInt hstSystem_registerCommandNumbers(const HstCommandNumber* table);

// Queues command `number` to run after the current command (or call into the plug-in) has returned, with an
// empty argument. `atFront` non-zero puts it before commands queued earlier. `taskId` names the task whose
// handler runs; null means the calling task. `fromUser` non-zero marks it as if the user had keyed it in (it
// is then journaled). Returns HST_SUCCESS, or HST_ERR_NO_TASK when no task is named and none is calling.
HST_EXPORT StatusInt hstDialog_cmdNumberQueue(int atFront, uint32_t number, const char* taskId, int fromUser);

// The number of the command running now; 0 when none is.
HST_EXPORT extern const uint32_t* const hstCommandNumberP;

HST_END_DECLS
