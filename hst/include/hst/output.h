// hst/output.h: what the host shows the user outside dialogs: the message fields of its status area and the
// message center.
//
// Texts are copied; the caller keeps its buffers. The headless host records every output in order and hands
// each line to its front end (the console prints it).
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Message fields of the status area.
enum {
  HST_FIELD_COMMAND = 0,  // the name of the running command
  HST_FIELD_MESSAGE = 1,  // the message field
  HST_FIELD_PROMPT = 2,   // the prompt
  HST_FIELD_ERROR = 3,    // the error field
};

// Message center priorities.
enum {
  HST_MSGCENTER_ERROR = 10,
  HST_MSGCENTER_WARNING = 11,
  HST_MSGCENTER_INFO = 12,
  HST_MSGCENTER_DEBUG = 13,
};

// Shows `text` in the message field (null: clears it).
HST_EXPORT void hstOutput_message(const char* text);

// Shows in field `messageField` (HST_FIELD_*) message `index` of message list `listId` of `file` (0: the
// calling task's own resource file), taken as a printf format for the arguments that follow. A message that
// is not there shows a line that names the list and the index instead. The result is cut to 1023 bytes.
HST_EXPORT void hstOutput_rscPrintf(int messageField, RscFileHandle file, int listId, int index, ...);

// Puts a message into the message center: `priority` (HST_MSGCENTER_*), a brief and a detailed text (either
// may be null), and with `openAlert` non-zero also an alert box that the user must close.
HST_EXPORT void hstOutput_messageCenter(int priority, const char* brief, const char* detailed, int openAlert);

HST_END_DECLS
