// hst/journal.h: the input journal: a record of the user's input that replays it.
//
// A journal is a console script (docs/console.md): one line per key-in as it was typed, and one line
// `SET <access string> = <value>` per assignment of a published field. Running the script replays the input.
// The host starts and stops the journal (the console's --journal option and its JOURNAL command); a plug-in
// adds the lines that its own dialog edits stand for, because the dialog edits themselves are not key-ins.
// Every line reaches the file when it is written.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Value types of hstSystem_journalAccessStrByTaskId.
#define HST_JOURNAL_INT16 1   // valueP points to an int16_t
#define HST_JOURNAL_INT32 2   // valueP points to an int32_t
#define HST_JOURNAL_DOUBLE 3  // valueP points to a double

// 1 while a journal is being recorded, else 0.
HST_EXPORT int hstSystem_CADInputJournalActive(void);

// Records `keyin` as a key-in line. Returns HST_SUCCESS; HST_ERROR when no journal is active (nothing is
// written); HST_ERR_BAD_ARG for a null text or one holding a line break; HST_ERR_IO when the file refused it.
HST_EXPORT StatusInt hstSystem_journalCommandString(const char* keyin);

// Records the assignment of *valueP to the field `accessString` of a variable published by task `taskId`
// (hstSystem_getCurrTaskID), as "SET <access string> = <value>". `valueType` is one of HST_JOURNAL_*. With
// `index` 0 or above the access string is taken with "[index]" appended; -1 takes it as it stands. The access
// string must name one field of a published variable. Returns HST_SUCCESS; HST_ERROR when no journal is
// active; HST_ERR_NO_TASK when no task of that id is loaded; HST_ERR_BAD_ARG for a null argument, an unknown
// value type, an index below -1 or a line break; the status of resolving the access string
// (HST_ERR_NOT_FOUND, HST_ERR_BAD_FORMAT, HST_ERR_BAD_ARG) when it names no field; HST_ERR_IO. Nothing is
// written on failure.
HST_EXPORT StatusInt hstSystem_journalAccessStrByTaskId(const char* taskId, const char* accessString,
                                                        int valueType, int index, const void* valueP);

HST_END_DECLS
