#include "queries/queries.h"

#include <hst/dialog.h>
#include <hst/file.h>
#include <hst/output.h>
#include <hst/resource.h>
#include <hst/stringlist.h>
#include <hst/system.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "app/fields.h"
#include "app/lifecycle.h"
#include "app/state.h"
#include "exec/execute.h"
#include "host/dialogs.h"

namespace {

constexpr uint32_t kQueryClass = 0x53454C;        // 'SEL': the saved query record
constexpr uint32_t kTagListClass = 0x536C5467;    // 'SlTg': its tag criteria list
constexpr uint32_t kOtherListClass = 0x536C4C73;  // 'SlLs': deleted with the query, never read
constexpr uint32_t kQueryClasses[] = {kQueryClass, kTagListClass, kOtherListClass};

constexpr int kMaxQueries = 28;  // Add stops here
constexpr int kScratchTagList = kQueryTagListSlots - 1;
constexpr int kTagListInfoFields = 2;
constexpr int kPathLabelChars = 40;
constexpr int kMessageSize = 128;
constexpr char kDefaultSettingsName[] = "pickattr.rsc";
constexpr char kUnnamedQuery[] = "-----------------";

constexpr int kQueryListItem = 701;
constexpr int kTagCriteriaListItem = 903;
enum : int { kAddButton = 701, kDeleteButton = 702, kUpdateButton = 703 };

// Message list 1 entries of this module.
enum : int {
  kMsgConfirmClose = 3,
  kMsgCannotOpen = 4,
  kMsgRefused = 6,
  kMsgAddFailed = 7,
  kMsgDeleteFailed = 8,
  kMsgUpdateFailed = 9,
  kMsgQueryGone = 10,
  kMsgFileFull = 11,
  kMsgLeftOut = 12,
  kMsgDamaged = 13,
  kMsgCreateFailed = 14,
};

constexpr int32_t kLargestQueryId = 2147483647;  // ids run from 1 to 2^31-1
constexpr int kAddAttempts = 8;                  // an add that meets another session's id tries the next one

// The ids of the queries in queryRecords, by index, and how many were loaded: the rows of list 701.
int loadedQueryIds[kMaxLoadedQueries];
int loadedQueryCount = 0;

RscFileHandle& settingsFile() {
  return selectorModeGlobals.settingsFile;
}

// Puts message `index` of list 1 into the message center with the settings file's path as its detail, so the
// user learns which file refused what.
void reportForFile(int index, const char* path) {
  char text[kMessageSize] = "";
  hstResource_loadFromStringList(text, 0, 1, index, kMessageSize);
  hstOutput_messageCenter(HST_MSGCENTER_ERROR, text, path, 0);
}

int countQueries(RscFileHandle file, int* count) {
  int32_t n = 0;
  StatusInt status = hstResource_queryClass(&n, file, kQueryClass, HST_RSC_QUERY_COUNT, nullptr);
  if (status == HST_SUCCESS) *count = n;
  return status;
}

bool terminated(const char* field, size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

// A record of the right size whose name and texts end within their fields; anything else was not written by
// this plug-in and is not read.
bool recordFits(const void* resource) {
  if (resource == nullptr || hstResource_size(resource) != sizeof(SavedQueryRecord)) return false;
  const auto* record = static_cast<const SavedQueryRecord*>(resource);
  const SelectorGlobals& c = record->criteria;
  return terminated(record->name, sizeof record->name) && terminated(c.textString, sizeof c.textString) &&
         terminated(c.nodeString, sizeof c.nodeString) && terminated(c.cellNames, sizeof c.cellNames) &&
         terminated(c.sharedCellNames, sizeof c.sharedCellNames);
}

// Loads query `id`'s tag list into *tags (null when it has none). False when it has one that does not load.
bool loadTagList(RscFileHandle file, int32_t id, StringList** tags) {
  *tags = nullptr;
  void* raw = hstResource_load(file, kTagListClass, id);
  if (raw == nullptr) return true;
  hstResource_free(raw);
  *tags = hstStringList_loadResourceWithType(file, kTagListClass, id);
  return *tags != nullptr;
}

void clearTables() {
  for (SavedQueryRecord*& record : queryRecords) {
    hstResource_free(record);
    record = nullptr;
  }
  for (int i = 0; i < kMaxLoadedQueries; ++i) {
    hstStringList_destroy(queryTagLists[i]);
    queryTagLists[i] = nullptr;
  }
  loadedQueryCount = 0;
}

// The loaded queries live as long as the plug-in and are released when its library goes.
struct LoadedQueriesRelease {
  ~LoadedQueriesRelease() { clearTables(); }
} loadedQueriesRelease;

// The queries read from a settings file and not yet in the tables: the record, tag list and id of each, in
// the file's order; `leftOut` when a query was left out.
struct ReadQueries {
  SavedQueryRecord* records[kMaxLoadedQueries] = {};
  StringList* tagLists[kMaxLoadedQueries] = {};
  int ids[kMaxLoadedQueries] = {};
  int loaded = 0;
  bool leftOut = false;

  // Frees what was read.
  void release() {
    for (int i = 0; i < loaded; ++i) {
      hstResource_free(records[i]);
      hstStringList_destroy(tagLists[i]);
    }
    loaded = 0;
  }
};

// Reads the queries of `file` into *read (at most kMaxLoadedQueries), in the file's order. A query that
// cannot be had whole is left out and `leftOut` set: an id outside 1..2^31-1, a record that no longer loads
// (a damaged file), an id the file lists twice (a damaged index). False, with nothing kept, when the file
// holds more queries than the tables take or a query this plug-in did not write (a record of another size,
// a tag list that does not load).
bool readQueries(RscFileHandle file, ReadQueries* read) {
  read->loaded = 0;
  read->leftOut = false;
  int count = 0;
  bool fits = countQueries(file, &count) == HST_SUCCESS && count >= 0 && count <= kMaxLoadedQueries;
  for (int index = 0; fits && index < count; ++index) {
    int32_t id = 0;
    const StatusInt status =
        hstResource_queryClass(&id, file, kQueryClass, HST_RSC_QUERY_ID_AT_INDEX, &index);
    if (status == HST_ERR_NOT_FOUND) break;  // fewer than counted: the file changed meanwhile
    const int* ids = read->ids;
    const bool listedBefore = std::find(ids, ids + read->loaded, id) != ids + read->loaded;
    if (status != HST_SUCCESS || id < 1 || listedBefore) {
      read->leftOut = true;
      continue;
    }
    void* record = hstResource_load(file, kQueryClass, id);
    if (record == nullptr) {
      read->leftOut = true;
      continue;
    }
    StringList* tags = nullptr;
    if (!recordFits(record) || !loadTagList(file, id, &tags)) {
      hstResource_free(record);
      fits = false;
      break;
    }
    read->records[read->loaded] = static_cast<SavedQueryRecord*>(record);
    read->tagLists[read->loaded] = tags;
    read->ids[read->loaded] = id;
    ++read->loaded;
  }
  if (!fits) read->release();
  return fits;
}

// Loads the queries of the open settings file into the tables, replacing what they held; currentQueryIndex
// and currentQueryId end on the last one loaded. A file whose queries do not fit the tables loads nothing
// (queryCount 0) and is reported; queries left out are reported and the others loaded.
bool loadQueries() {
  ReadQueries read;
  const bool fits = readQueries(settingsFile(), &read);
  clearTables();
  if (!fits) {
    queryCount = 0;
    reportForFile(kMsgRefused, settingsPath);
    return false;
  }
  if (read.leftOut) reportForFile(kMsgLeftOut, settingsPath);
  for (int i = 0; i < read.loaded; ++i) {
    queryRecords[i] = read.records[i];
    queryTagLists[i] = read.tagLists[i];
    loadedQueryIds[i] = read.ids[i];
  }
  loadedQueryCount = read.loaded;
  if (read.loaded > 0) {
    currentQueryIndex = read.loaded - 1;
    currentQueryId = read.ids[read.loaded - 1];
  }
  return true;
}

// Every id from 1 to 2^31-1 that a resource of the query classes holds in `file`, ascending.
std::vector<int32_t> usedQueryIds(RscFileHandle file) {
  std::vector<int32_t> used;
  for (uint32_t rscClass : kQueryClasses) {
    int32_t count = 0;
    if (hstResource_queryClass(&count, file, rscClass, HST_RSC_QUERY_COUNT, nullptr) != HST_SUCCESS) continue;
    for (int index = 0; index < count; ++index) {
      int32_t id = 0;
      if (hstResource_queryClass(&id, file, rscClass, HST_RSC_QUERY_ID_AT_INDEX, &index) == HST_SUCCESS &&
          id >= 1)
        used.push_back(id);
    }
  }
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  return used;
}

// The id for a new query: one above the largest id of any of the query classes, so that it never meets a
// query, or a list left behind by one, still in the file; when the largest is 2^31-1 (another program
// wrote it), the smallest id no resource of those classes holds. False when none is free.
bool nextQueryId(RscFileHandle file, int32_t* id) {
  const std::vector<int32_t> used = usedQueryIds(file);
  if (used.empty() || used.back() < kLargestQueryId) {
    *id = used.empty() ? 1 : used.back() + 1;
    return true;
  }
  int32_t candidate = 1;
  for (int32_t taken : used) {
    if (taken != candidate) break;
    if (candidate == kLargestQueryId) return false;
    ++candidate;
  }
  *id = candidate;
  return true;
}

// The id of the query shown in row `index` of list 701. The row's own query when the file's order moved under
// the list (another session added or deleted queries); false when there is none.
bool rowQueryId(int index, int* id) {
  if (index < 0) return false;
  int32_t found = 0;
  const StatusInt status =
      hstResource_queryClass(&found, settingsFile(), kQueryClass, HST_RSC_QUERY_ID_AT_INDEX, &index);
  if (index < loadedQueryCount && (status != HST_SUCCESS || found != loadedQueryIds[index])) {
    *id = loadedQueryIds[index];
    return true;
  }
  if (status != HST_SUCCESS) return false;
  *id = found;
  return true;
}

RawItemHdr* queryListOf(DialogBox* db) {
  if (db == nullptr) return nullptr;
  const DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LISTBOX, kQueryListItem, 0);
  return item != nullptr ? item->rawItemP : nullptr;
}

int firstSelectedRow(RawItemHdr* list) {
  int first = -1;
  if (list == nullptr ||
      hstDialog_listBoxGetSelectRange(&first, nullptr, nullptr, nullptr, list) != HST_SUCCESS)
    return -1;
  return first;
}

// Closes the settings file and opens it again for writing, as Add and Delete do. False when that fails (no
// settings file is open then).
bool reopenForWriting() {
  closeSettingsFile();
  const StatusInt status = hstResource_openFile(&settingsFile(), settingsPath, HST_RSC_READ_WRITE);
  if (status == HST_SUCCESS) return true;
  settingsFile() = 0;
  if (status == HST_ERR_DAMAGED) {
    // Never written; its readable queries stay listed.
    reportForFile(kMsgDamaged, settingsPath);
    if (hstResource_openFile(&settingsFile(), settingsPath, HST_RSC_READ_ONLY) != HST_SUCCESS)
      settingsFile() = 0;
    refreshQueryList();
    enableQueryButtons(false);
  }
  return false;
}

// Adds the live criteria as query `id`. HST_ERR_EXISTS when another session took the id meanwhile.
StatusInt addQueryAs(RscFileHandle file, int32_t id) {
  SavedQueryRecord record;
  std::memset(&record, 0, sizeof record);
  copyToField(record.name, sizeof record.name,
              selectorModeGlobals.queryName[0] != '\0' ? selectorModeGlobals.queryName : kUnnamedQuery);
  std::memcpy(&record.criteria, &selectorGlobals, sizeof record.criteria);
  // The tag list goes first: a query appears in the file only with its tag criteria already there.
  StatusInt status = HST_SUCCESS;
  if (activeTagList != nullptr)
    status = hstStringList_addResourceWithType(activeTagList, file, kTagListClass, id);
  if (status == HST_SUCCESS) {
    status = hstResource_add(file, kQueryClass, id, &record, sizeof record, 0);
    if (status != HST_SUCCESS && activeTagList != nullptr) hstResource_delete(file, kTagListClass, id);
  }
  return status;
}

void addQuery() {
  if (!reopenForWriting()) return;
  RscFileHandle file = settingsFile();
  // Another session adding at the same moment may take the id first: the next one is tried then.
  StatusInt status = HST_ERR_EXISTS;
  for (int attempt = 0; status == HST_ERR_EXISTS && attempt < kAddAttempts; ++attempt) {
    countQueries(file, &queryCount);
    if (queryCount >= kMaxQueries) {
      // Another session filled the file since the button was enabled.
      reportForFile(kMsgFileFull, settingsPath);
      status = HST_SUCCESS;
      break;
    }
    int32_t id = 0;
    status = nextQueryId(file, &id) ? addQueryAs(file, id) : HST_ERROR;
  }
  if (status != HST_SUCCESS) reportForFile(kMsgAddFailed, settingsPath);
  refreshQueryList();
  enableQueryButtons(true);
}

void deleteQuery(DialogBox* db) {
  if (!reopenForWriting()) return;
  RscFileHandle file = settingsFile();
  currentQueryIndex = firstSelectedRow(queryListOf(db));
  int id = 0;
  if (rowQueryId(currentQueryIndex, &id)) {
    currentQueryId = id;
    // The record first: once it is gone the query is gone, whatever happens to its lists.
    StatusInt status = hstResource_delete(file, kQueryClass, id);
    bool failed = status != HST_SUCCESS && status != HST_ERR_NOT_FOUND;
    for (uint32_t rscClass : {kTagListClass, kOtherListClass}) {
      status = hstResource_delete(file, rscClass, id);
      failed = failed || (status != HST_SUCCESS && status != HST_ERR_NOT_FOUND);
    }
    if (failed) reportForFile(kMsgDeleteFailed, settingsPath);
  }
  refreshQueryList();
  enableQueryButtons(true);
}

void updateQuery() {
  RscFileHandle file = settingsFile();
  if (file == 0) return;
  void* loaded = hstResource_load(file, kQueryClass, currentQueryId);
  if (loaded == nullptr || hstResource_size(loaded) != sizeof(SavedQueryRecord)) {
    // Deleted (or replaced by something else) behind the list: writing would bring it back.
    hstResource_free(loaded);
    reportForFile(kMsgQueryGone, settingsPath);
    refreshQueryList();
    return;
  }
  auto* record = static_cast<SavedQueryRecord*>(loaded);
  std::memcpy(&record->criteria, &selectorGlobals, sizeof record->criteria);
  // The whole field is written: nothing of the old name stays behind the new one's terminator.
  copyToField(record->name, sizeof record->name, selectorModeGlobals.queryName);
  StatusInt status = hstResource_write(record);
  if (status == HST_SUCCESS && activeTagList != nullptr)
    status = hstStringList_writeResourceWithType(activeTagList, file, kTagListClass, currentQueryId);
  if (status != HST_SUCCESS) reportForFile(kMsgUpdateFailed, settingsPath);
  refreshQueryList();
  hstResource_free(loaded);
}

// PICKATTR OPEN and PICKATTR CREATE.
void openOrCreate(const char* unparsed, bool create) {
  char oldPath[kSettingsPathSize];
  copyToField(oldPath, sizeof oldPath, settingsPath);
  char newPath[HST_MAX_PATH] = "";
  const bool named = unparsed != nullptr && unparsed[0] != '\0';
  if (named) {
    const StatusInt status = create ? hstFile_create(newPath, unparsed, "CX_HST", 0)
                                    : hstFile_find(newPath, unparsed, nullptr, nullptr);
    if (status != HST_SUCCESS) return;
  } else {
    char title[kMessageSize] = "";
    if (hstResource_loadFromStringList(title, 0, 102, 4, kMessageSize) != HST_SUCCESS) return;
    StatusInt status;
    if (create) {
      status = hstDialog_defFileCreate(newPath, 0, 0, nullptr, "*.rsc", "CX_HST", title, -1106, 0);
    } else {
      char suggested[HST_MAX_PATH] = "";
      const bool found = hstFile_find(suggested, kDefaultSettingsName, "CX_PICKATTR", nullptr) == HST_SUCCESS;
      status = hstDialog_defFileOpen(newPath, 0, 0, found ? suggested : nullptr, "*.rsc", "CX_HST", title,
                                     -1106, 0);
    }
    if (status != HST_SUCCESS) return;
  }
  closeSettingsFile();
  // A copy that the file system refuses (a full disk) leaves nothing at the new path: said, not opened.
  if (create && !named && hstFile_copy(newPath, oldPath) == HST_ERR_IO) {
    reportForFile(kMsgCreateFailed, newPath);
    return;
  }
  copyToField(settingsPath, sizeof settingsPath, newPath);
  int readOnly = 1;
  if (create && named) {
    // The empty file just made becomes a resource file as it opens for writing. When it cannot (a full disk)
    // it is removed again: an empty file left there would open read only, and stop a later CREATE of it.
    if (hstResource_openFile(&settingsFile(), settingsPath, HST_RSC_READ_WRITE) != HST_SUCCESS) {
      settingsFile() = 0;
      std::remove(settingsPath);
      reportForFile(kMsgCreateFailed, settingsPath);
      return;
    }
    readOnly = 0;
  } else if (openSettingsFile(settingsPath, &readOnly) != HST_SUCCESS) {
    return;
  }
  if (DialogBox* db = hstDialog_find(kQueriesDialog, nullptr)) {
    refreshQueryList();
    enableQueryButtons(readOnly == 0);
    showSettingsPath(db);
  }
}

}  // namespace

StatusInt openSettingsFile(const char* path, int* readOnly) {
  *readOnly = 1;
  StatusInt status = hstResource_openFile(&settingsFile(), path, HST_RSC_READ_WRITE);
  const bool damaged = status == HST_ERR_DAMAGED;
  if (status == HST_SUCCESS)
    *readOnly = 0;
  else
    status = hstResource_openFile(&settingsFile(), path, HST_RSC_READ_ONLY);
  if (status != HST_SUCCESS) return status;
  if (damaged) reportForFile(kMsgDamaged, path);

  // The whole file is looked at once, before anything is shown or written: queries that do not fit the
  // tables, or records this plug-in did not write, leave the file closed and untouched.
  ReadQueries read;
  const bool fits = readQueries(settingsFile(), &read);
  read.release();
  if (!fits) {
    closeSettingsFile();
    reportForFile(kMsgRefused, path);
    return HST_ERR_BAD_FORMAT;
  }
  return HST_SUCCESS;
}

void refreshQueryList() {
  DialogBox* db = hstDialog_find(kQueriesDialog, nullptr);
  RawItemHdr* list = queryListOf(db);
  if (list == nullptr) return;
  StringList* old = hstDialog_listBoxGetStrListP(list);
  StringList* rows = hstStringList_create(0, 1);
  int count = 0;
  if (settingsFile() == 0 || countQueries(settingsFile(), &count) != HST_SUCCESS) {
    hstDialog_listBoxSetStrListP(list, rows, 1);
    hstStringList_destroy(old);
    return;
  }
  queryCount = count;
  if (loadQueries()) {
    for (int index = 0; index < loadedQueryCount; ++index) {
      int row = 0;
      if (hstStringList_insertMember(&row, rows, -1, 1) == HST_SUCCESS)
        hstStringList_setMember(rows, row, queryRecords[index]->name, nullptr);
    }
  }
  hstDialog_listBoxSetStrListP(list, rows, 1);
  hstStringList_destroy(old);
  const DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LISTBOX, kQueryListItem, 0);
  hstDialog_itemDraw(db, item->itemIndex);
  if (loadedQueryCount > 0) {
    hstDialog_listBoxSetTopRow(list, loadedQueryCount);
    currentQueryIndex = loadedQueryCount - 1;
    hstDialog_listBoxSelectCells(list, loadedQueryCount - 1, loadedQueryCount - 1, 0, 1, 1, 1);
  }
}

void enableQueryButtons(bool writable) {
  DialogBox* db = hstDialog_find(kQueriesDialog, nullptr);
  if (db == nullptr || settingsFile() == 0) return;
  countQueries(settingsFile(), &queryCount);
  const struct {
    int id;
    bool enabled;
  } buttons[] = {
      {kAddButton, writable && queryCount < kMaxQueries},
      {kDeleteButton, writable && queryCount > 0},
      {kUpdateButton, writable && queryCount > 0},
  };
  for (const auto& button : buttons)
    if (const DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_PUSHBUTTON, button.id, 0))
      hstDialog_itemSetEnabledState(db, item->itemIndex, button.enabled ? 1 : 0, 1);
}

void showSettingsPath(DialogBox* db) {
  char label[kSettingsPathSize];
  copyToField(label, sizeof label, settingsPath);
  hstFile_abbreviateName(label, kPathLabelChars);
  hstDialog_itemSetLabel(db, 0, label);
}

void recallQuery() {
  DialogBox* db = hstDialog_find(kQueriesDialog, nullptr);
  currentQueryIndex = firstSelectedRow(queryListOf(db));
  if (settingsFile() == 0 || queryCount <= 0) return;
  if (currentQueryIndex < 0) return;  // no row selected: nothing to recall
  int id = 0;
  void* loaded = nullptr;
  if (rowQueryId(currentQueryIndex, &id)) loaded = hstResource_load(settingsFile(), kQueryClass, id);
  if (!recordFits(loaded)) {
    hstResource_free(loaded);
    reportForFile(loaded == nullptr ? kMsgQueryGone : kMsgRefused, settingsPath);
    return;
  }
  currentQueryId = id;
  const auto* record = static_cast<const SavedQueryRecord*>(loaded);
  std::memcpy(&selectorGlobals, &record->criteria, sizeof selectorGlobals);
  copyToField(selectorModeGlobals.queryName, sizeof selectorModeGlobals.queryName, record->name);
  hstResource_free(loaded);

  queryTagLists[kScratchTagList] = hstStringList_loadResourceWithType(settingsFile(), kTagListClass, id);
  applyQueryTagList(kScratchTagList);
  hstStringList_destroy(queryTagLists[kScratchTagList]);
  queryTagLists[kScratchTagList] = nullptr;

  if (db != nullptr) hstDialog_itemsSynch(db);
  if (DialogBox* main = hstDialog_find(kMainDialog, nullptr)) hstDialog_itemsSynch(main);
}

void applyQueryTagList(int index) {
  if (index < 0 || index >= kQueryTagListSlots) return;
  if (activeTagList == nullptr) activeTagList = hstStringList_create(0, kTagListInfoFields);
  if (activeTagList == nullptr) return;
  if (queryTagLists[index] != nullptr)
    hstStringList_copy(activeTagList, queryTagLists[index]);
  else
    hstStringList_deleteMember(activeTagList, 0, -1);
  DialogBox* tags = hstDialog_find(kTagsDialog, nullptr);
  if (tags == nullptr) return;
  if (const DialogItem* item =
          hstDialog_itemGetByTypeAndId(tags, HST_ITEM_LISTBOX, kTagCriteriaListItem, 0)) {
    hstDialog_listBoxNRowsChanged(item->rawItemP);
    hstDialog_listBoxDrawContents(item->rawItemP, -1, -1);
  }
}

void keyinSettings(const char* unparsed) {
  closeSampleSettings();
  const char* argument = unparsed != nullptr ? unparsed : "";
  if (strcasecmp(argument, "ON") == 0) {
    if (settingsFile() != 0) {
      countQueries(settingsFile(), &queryCount);
      loadQueries();
    }
    selectorModeGlobals.useSavedQueries = 1;
    return;
  }
  if (strcasecmp(argument, "OFF") == 0) {
    selectorModeGlobals.useSavedQueries = 0;
    return;
  }
  if (argument[0] != '\0') return;

  char value[HST_MAX_PATH];
  if (hstSystem_getenv(value, "CX_PICKATTR", sizeof value) == HST_SUCCESS)
    hstFile_find(settingsPath, kDefaultSettingsName, "CX_PICKATTR", nullptr);
  else
    copyToField(settingsPath, sizeof settingsPath, kDefaultSettingsName);

  if (settingsFile() != 0) {
    if (DialogBox* db = hstDialog_open(0, kQueriesDialog))
      showSettingsPath(db);
    else
      reportDialogNotOpened();
    return;
  }
  int readOnly = 1;
  if (openSettingsFile(settingsPath, &readOnly) != HST_SUCCESS) {
    // The message and, as the message center gives a detail, the file it tried: the person can look for it.
    char text[kMessageSize + HST_MAX_PATH + 1] = "";
    hstResource_loadFromStringList(text, 0, 1, kMsgCannotOpen, kMessageSize);
    const size_t length = std::strlen(text);
    std::snprintf(text + length, sizeof text - length, " - %s", settingsPath);
    hstDialog_openMessageBox(HST_MSGBOX_OK, text, 3);
    return;
  }
  DialogBox* db = hstDialog_open(0, kQueriesDialog);
  if (db == nullptr) {
    reportDialogNotOpened();
    return;
  }
  showSettingsPath(db);
  if (readOnly != 0) enableQueryButtons(false);
}

void keyinOpen(const char* unparsed) {
  openOrCreate(unparsed, false);
}
void keyinCreate(const char* unparsed) {
  openOrCreate(unparsed, true);
}

void queriesDialogHook(DialogMessage* dmP) {
  dmP->msgUnderstood = 1;
  if (dmP->messageType == HST_DIALOG_MESSAGE_INIT) {
    enableQueryButtons(true);
  } else if (dmP->messageType == HST_DIALOG_MESSAGE_DESTROY &&
             dmP->u.closing.actionType == HST_ACTION_CLOSE) {
    char text[kMessageSize] = "";
    hstResource_loadFromStringList(text, 0, 1, kMsgConfirmClose, kMessageSize);
    if (hstDialog_openMessageBox(HST_MSGBOX_YESNO, text, 3) == HST_REPLY_YES) closeSettingsFile();
  }
}

void queriesButtonHook(DialogMessage* dmP) {
  if (dmP->messageType != HST_DITEM_MESSAGE_BUTTON) return;
  if (dmP->u.button.actionType != HST_BUTTON_ACTION_ACTIVATE) {
    dmP->msgUnderstood = 1;
    return;
  }
  switch (dmP->dialogItemP->id) {
    case kAddButton:
      addQuery();
      break;
    case kDeleteButton:
      deleteQuery(dmP->db);
      break;
    case kUpdateButton:
      updateQuery();
      break;
    default:
      break;
  }
}

void queryListHandler(DialogMessage* dmP) {
  RawItemHdr* list = dmP->dialogItemP != nullptr ? dmP->dialogItemP->rawItemP : nullptr;
  switch (dmP->messageType) {
    case HST_DITEM_MESSAGE_CREATE:
      hstDialog_listBoxSetStrListP(list, nullptr, 0);
      refreshQueryList();
      break;
    case HST_DITEM_MESSAGE_DESTROY:
      if (StringList* rows = hstDialog_listBoxGetStrListP(list)) {
        hstDialog_listBoxSetStrListP(list, nullptr, 0);
        hstStringList_destroy(rows);
      }
      break;
    case HST_DITEM_MESSAGE_ACTIVATE:
    case HST_DITEM_MESSAGE_STATECHANGED:
      recallQuery();
      break;
    default:
      return;
  }
  dmP->msgUnderstood = 1;
}
