// Saved queries: named copies of the criteria record with their tag criteria, kept in a settings file (a
// resource file of the host: class 'SEL' holds the 1656-byte record, 'SlTg' the tag criteria list, 'SlLs' a
// list deleted with the query, all three under the query's resource id). The key-ins PICKATTR SETTINGS, OPEN
// and CREATE choose the file and switch the use of all queries on or off; the saved-queries dialog (7) adds,
// deletes, updates and recalls them.
//
// The queries loaded from the file live in queryRecords and queryTagLists (app/state.h), which the match
// driver reads while useSavedQueries is 1; this module owns them and replaces them whole on every reload. A
// file that does not fit those tables (more than 29 queries, a record of another size, a name or text without
// its terminator, a tag list that does not load) is refused with a message and never written.
#pragma once

#include <hst/base.h>
#include <hst/dialog.h>

// Key-in handlers: PICKATTR SETTINGS ("ON", "OFF" or nothing), PICKATTR OPEN and PICKATTR CREATE (a file name
// or nothing: a file dialog asks).
void keyinSettings(const char* unparsed);
void keyinOpen(const char* unparsed);
void keyinCreate(const char* unparsed);

// Opens `path` as the settings file (settingsFile), for reading and writing when it can, else read only
// (*readOnly 1). Returns 0 when it is open; otherwise the host's status, or HST_ERR_BAD_FORMAT for a file
// whose saved queries do not fit (reported with the file's name), and no settings file is open.
StatusInt openSettingsFile(const char* path, int* readOnly);

// Fills list 'lBox' 701 of dialog 7 with the names of the saved queries and reloads every query into the
// tables; the last query is then the current one (selected). Nothing when dialog 7 or the list is missing.
void refreshQueryList();

// Enables Add (fewer than 28 queries), Delete and Update (at least one) of dialog 7 for a writable file, and
// disables all three for one that is not. Nothing when dialog 7 or the settings file is not open.
void enableQueryButtons(bool writable);

// Shows settingsPath, shortened to 40 characters, as the label of `db`'s item 0.
void showSettingsPath(DialogBox* db);

// Copies the saved query of the selected row of list 701 over the criteria record, queryName and the tag
// criteria (the level mask and the mode record stay), then resynchronises dialogs 7 and 1. A query that is no
// longer in the file changes nothing and is reported.
void recallQuery();

// Makes activeTagList (created when missing) a copy of queryTagLists[index], or empties it when that entry
// has no list, and tells an open tags dialog that its rows changed.
void applyQueryTagList(int index);

// Hook 11, the saved-queries dialog: enables its buttons when it opens and, when the user closes its window,
// asks whether to close the settings file. Reports every message handled.
void queriesDialogHook(DialogMessage* dmP);

// Hook 12, the Add (701), Delete (702) and Update (703) buttons of dialog 7.
void queriesButtonHook(DialogMessage* dmP);

// The messages of list 'lBox' 701, passed on by the list-box hook: 50 fills the list, 51 destroys its string
// list, 59 and 71 recall the selected query. Other messages are left not handled.
void queryListHandler(DialogMessage* dmP);
