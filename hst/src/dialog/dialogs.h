// The dialog manager's records: open dialogs, their items, the hooks tasks published, and the dispatch of
// hook messages.
//
// The module owns every DialogBox and RawItemHdr. A dialog that is closed stops being found at once, but its
// memory is kept until the outermost host call that dispatches messages has returned, so that a hook may
// close its own dialog and the code that called the hook can still look at the (closed) record. Every entry
// point that sends messages holds a DispatchGuard for that reason.
#pragma once

#include <hst/dialog.h>

#include "resource/rscdefs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hst::system {
struct Task;
}  // namespace hst::system

// A list model: rows of cells, each a text and info fields (the list box of a level list shows one).
struct ListCell {
  std::string text;
  std::vector<int32_t> info;
};
struct ListRow {
  std::vector<ListCell> cells;
};
struct ListModel {
  std::vector<ListRow> rows;
};

// The menu of a 'pMen' item, loaded with the dialog.
struct DialogMenu {
  hst::resource::MenuDef def;
};

// The host's record of one item; DialogItem is the part a plug-in sees.
struct RawItemHdr {
  DialogItem item{};              // item.rawItemP points back here
  hst::resource::ItemDef def;     // as the dialog definition gives it
  DialogHookFunc hook = nullptr;  // its published hook, or null
  std::string label;
  bool enabled = true;
  int format = HST_VALUE_NONE;  // HST_VALUE_* of the value below
  DialogValue value{};
  std::string text;  // the value as text (an option's label, a list's selected row)
  bool hasAppValue = false;
  DialogAppValue appValue{};  // the plug-in's application value
  bool hasIcon = false;
  int64_t iconColor = 0;  // colour items: the colour the icon shows, once a hook set it
  int drawCount = 0;      // times redrawn on request (redraw arguments)
  int reloadCount = 0;    // times hstDialog_rItemReloadData reached it

  // List boxes (and the list box inside a level list). Rows are the lines shown: string-list rows grouped by
  // the definition's columns, else the list model's rows, else the definition's fixed rows.
  StringList* strList = nullptr;              // the string list shown; not owned
  std::vector<std::string> rows;              // fixed rows of the definition
  std::unique_ptr<ListModel> model;           // level lists' list box: one row per level
  std::vector<int> selection;                 // selected rows, ascending
  std::vector<ListCellIndex> selectionCells;  // what hstDialog_listBoxGetSelections handed out last
  int lastClickedRow = -1;                    // -1: none since the list got its rows
  int lastClickedColumn = -1;
  int topRow = 0;
  std::unique_ptr<RawItemHdr> inner;  // level lists: the list box inside
  RawItemHdr* outer = nullptr;        // the list box inside a level list: that level list

  // Menus ('pMen').
  DialogMenu menu;
  bool menuPicked = false;
  int menuEntryIndex = -1;    // entry picked last
  int64_t menuSelection = 0;  // its value
};

struct DialogBox {
  enum class State { Opening, Open, Closing, Closed };

  int id = 0;
  hst::resource::DialogDef def;
  RscFileHandle rscFile = 0;           // as given to hstDialog_open; 0 is the owner's own file
  hst::system::Task* owner = nullptr;  // the task that opened it; its hooks run on that task's behalf
  DialogHookFunc hook = nullptr;       // the dialog hook, or null
  uint32_t interests = 0;              // HST_DIALOG_INTEREST_* bits from message 0
  State state = State::Opening;
  std::vector<std::unique_ptr<RawItemHdr>> items;
  int focusIndex = -1;              // item with the input focus, -1 for none
  int showCount = 0;                // times hstDialog_show brought it up
  RawItemHdr* popupMenu = nullptr;  // the menu a hook asked to pop up on the last button event
  uint64_t serial = 0;              // opening order
};

namespace hst::dialog {

// Held by every entry point that dispatches messages; closed dialogs are freed when the outermost guard goes.
class DispatchGuard {
 public:
  DispatchGuard();
  ~DispatchGuard();
  DispatchGuard(const DispatchGuard&) = delete;
  DispatchGuard& operator=(const DispatchGuard&) = delete;
};

// True while the dialog may be used: opening, open or closing (not yet closed).
bool isLive(const DialogBox* db);

// True for an item of a live dialog.
bool isLiveItem(const RawItemHdr* item);

// Dialogs that are opening or open, in opening order.
std::vector<DialogBox*> openDialogs();

// The item at `index` of a live dialog, or null.
RawItemHdr* itemAt(DialogBox* db, int index);

// The dialog an item belongs to.
inline DialogBox* dialogOf(RawItemHdr* item) {
  return item->item.db;
}

// Fills the common fields of `msg` and calls the item's hook (item non-null) or the dialog's hook, inside the
// owner's task scope. Nothing is called when there is no hook; msgUnderstood stays 0 then.
void send(DialogBox* db, RawItemHdr* item, DialogMessage& msg);

// A message of `type`, zeroed, for send().
DialogMessage makeMessage(int type);

// Re-reads the item's bound field into its value, without messages. HST_SUCCESS for an unbound item.
StatusInt readBinding(RawItemHdr* item, std::string* error);

// hstDialog_itemSynch on a known item: readBinding, then message 56.
StatusInt synchItem(RawItemHdr* item);

// Resynchronises the items of synonym list `listId` that belong to `only` (or to every live dialog of
// `owner`), except `exclude`. Returns true when the list resource or an item naming the list was found.
bool synchSynonyms(DialogBox* only, system::Task* owner, int listId, const RawItemHdr* exclude);

// Sets the item's value from an integer, a double or a text (format and text follow).
void setIntValue(RawItemHdr* item, int64_t value);
void setDoubleValue(RawItemHdr* item, double value);
void setTextValue(RawItemHdr* item, const std::string& text);

// ---- Lists ----

// The list box that holds the rows of a list item: the item itself, or the list box inside a level list;
// null for other items.
RawItemHdr* listOf(RawItemHdr* item);

// The dialog item that a list box belongs to: the level list around an inner list box, else the item itself.
RawItemHdr* visibleItem(RawItemHdr* list);

// Rows (lines) of a list box, and the texts and info fields of one row's cells.
int rowCount(const RawItemHdr* list);
int columnCount(const RawItemHdr* list);
std::vector<std::string> rowTexts(const RawItemHdr* list, int row);
std::vector<int32_t> rowInfo(const RawItemHdr* list, int row);

// Makes `rows` (ascending, each existing) the selection of a list box, and its value follow. True when the
// selection changed.
bool setSelection(RawItemHdr* list, std::vector<int> rows);

// Reads a bound list's field (a field, or a published bit mask) into its selection.
StatusInt readListBinding(RawItemHdr* item, std::string* error);

// Writes a bound list's field from its selection (a field, or a published bit mask). HST_SUCCESS for an
// unbound list.
StatusInt writeListBinding(RawItemHdr* item, std::string* error);

// Sends item message 71 (changed) to every list whose selection a hook changed from outside that list's own
// hook, after writing its bound field; called when a user's action is over.
void reportListChanges();

// The list box inside a new level list.
std::unique_ptr<RawItemHdr> makeLevelListBox(RawItemHdr* levelList);

// Rebuilds the list model of a level list from the levels of the active model.
void reloadLevelModel(RawItemHdr* levelList);

// Items of type `itemType` re-read their data through `reloader` on hstDialog_rItemReloadData (the level list
// registers one). Null removes it.
using ItemReloader = void (*)(RawItemHdr* item);
void setItemReloader(uint32_t itemType, ItemReloader reloader);

// Called after a user change of a bound item whose message 61 no hook claimed: the journal records the
// change.
using ItemJournalSink = void (*)(DialogBox* db, RawItemHdr* item);
void setItemJournalSink(ItemJournalSink sink);
ItemJournalSink itemJournalSink();

// Called, while a journal is recorded, after a user's action for each field of a published record (or
// published bit mask) the action changed and journaled no SET line for: "selectorGlobals.allTypesToggle",
// "levelMask".
using FieldJournalSink = void (*)(const std::string& access);
void setFieldJournalSink(FieldJournalSink sink);

// The bit mask published as `name` by any task, or null.
BitMask** findBitMaskVariable(const std::string& name);

// The names under which bit masks are published, of every task.
std::vector<std::string> bitMaskVariableNames();

// A bit mask as "{b,b,...}", its set bits from 0 in ascending order; and back: `text` in that form makes
// exactly those bits set (the capacity grows to hold them). assignBitMask returns HST_SUCCESS or
// HST_ERR_BAD_FORMAT with `error` set.
std::string formatBitMask(const BitMask* mask);
StatusInt assignBitMask(BitMask* mask, const std::string& text, std::string* error);

// Called as a dialog starts to close (hstDialog_close, whoever calls it), with its action code: the journal
// records the closes that a user's action caused. `repeated` is true while the hooks of a close that the sink
// recorded close this one: the replay of that close repeats it. The sink returns true when it recorded this
// close.
using CloseJournalSink = bool (*)(DialogBox* db, int actionCode, bool repeated);
void setCloseJournalSink(CloseJournalSink sink);

// Called, while a journal is recorded, as a user's action on an item marked `journal` begins (the outermost
// action only): true when the journal took the action itself, and then the fields it changes are not
// journaled (its replay changes them).
using ActionJournalSink = bool (*)(DialogBox* db);
void setActionJournalSink(ActionJournalSink sink);

// Called when a dialog has opened (hstDialog_open succeeded, whoever called it): the journal records the
// openings that a user's action caused through a hook (a push button that opens another dialog).
using OpenJournalSink = void (*)(DialogBox* db);
void setOpenJournalSink(OpenJournalSink sink);

// The hook `hookId` that `task` published, or null.
DialogHookFunc findHook(system::Task* task, int hookId);

// Closes the task's dialogs (action HST_ACTION_SYSTEM, with their messages) and forgets its hooks. Called
// while the task's library is still loaded.
void forgetDialogs(system::Task* task);

// Drops every dialog without messages, every hook, the queued message-box replies and the message-box log.
void resetDialogs();

}  // namespace hst::dialog
