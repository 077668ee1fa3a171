// hst/dialog.h: the dialog manager: dialogs opened from a plug-in's resource file, their items, and the hook
// messages through which the plug-in takes part.
//
// The host owns every DialogBox, DialogItem and RawItemHdr; a pointer to one stays valid until its dialog is
// closed (for an item pointer, also across later calls on the same open dialog). A dialog belongs to the task
// that opened it: its hooks are looked up among the hooks that task published and are called on its behalf,
// and "no resource file" in these calls means that task's own file. The manager is headless: it keeps each
// item's value, binding, enabled state, label, list rows and selection, and sends the messages below where a
// graphical front end would.
//
// Hook protocol: for every message the host fills a DialogMessage, presets msgUnderstood to 0 and calls the
// hook; the hook sets msgUnderstood to 1 for a message it handled and may write the reply fields of that
// message.
#pragma once

#include <hst/base.h>
#include <hst/bitmask.h>
#include <hst/cexpr.h>
#include <hst/model.h>
#include <hst/stringlist.h>

HST_BEGIN_DECLS

typedef struct DialogBox DialogBox;  // an open dialog
// The host's own record of an item; passed back to the rItem and list calls.
typedef struct RawItemHdr RawItemHdr;

// An item of an open dialog, as the plug-in sees it. Read only for the plug-in.
typedef struct DialogItem {
  uint32_t type;         // item type code: HST_FOURCC('t','B','t','n')
  int id;                // item id within its type (may be negative)
  int itemIndex;         // position in the dialog's item list, from 0
  int itemArg;           // the item argument of the dialog's item list
  int pushButtonArg;     // push buttons: the argument the push-button hook dispatches on; 0 for other items
  RawItemHdr* rawItemP;  // the host's record of the item
  DialogBox* db;         // the dialog the item belongs to
} DialogItem;

// Item type codes the host knows.
#define HST_ITEM_LISTBOX HST_FOURCC('l', 'B', 'o', 'x')     // list box: rows, selection
#define HST_ITEM_LEVELLIST HST_FOURCC('l', 'v', 'L', 's')   // level list
#define HST_ITEM_TOGGLE HST_FOURCC('t', 'B', 't', 'n')      // toggle button: value 0 or 1
#define HST_ITEM_OPTION HST_FOURCC('o', 'B', 't', 'n')      // option button: one value of its options
#define HST_ITEM_TEXT HST_FOURCC('d', 'T', 'x', 't')        // text field
#define HST_ITEM_COMBOBOX HST_FOURCC('c', 'm', 'B', 'x')    // combo box: a value, typed or one of its options
#define HST_ITEM_PUSHBUTTON HST_FOURCC('p', 'B', 't', 'n')  // push button
#define HST_ITEM_MENU HST_FOURCC('p', 'M', 'e', 'n')   // pull-down menu; its id is the menu's resource id
#define HST_ITEM_LABEL HST_FOURCC('L', 'a', 'b', 'l')  // static text

// ---- Values ----

// Value formats (DialogMessage set and get value, hstDialog_itemGetValue).
enum {
  HST_VALUE_NONE = 0,    // the item has no value (push buttons, labels, menus)
  HST_VALUE_TEXT = 1,    // text; intValue and doubleValue hold 0
  HST_VALUE_DOUBLE = 2,  // a double; intValue holds it truncated toward zero
  HST_VALUE_INT = 3,     // an integer; doubleValue holds it converted
};

// An item's value. The host always fills both members, so a caller may read either whatever the format.
typedef struct DialogValue {
  int64_t intValue;
  double doubleValue;
} DialogValue;

typedef struct DialogPoint {
  int x;
  int y;
} DialogPoint;

// ---- Hook messages ----

enum {
  // Dialog messages (dialog hook).
  HST_DIALOG_MESSAGE_CREATE = 0,   // the dialog is being created; the hook may add bits to interests
  HST_DIALOG_MESSAGE_INIT = 1,     // every item exists and shows its bound value
  HST_DIALOG_MESSAGE_DESTROY = 2,  // the dialog is being closed, with closing.actionType
  HST_DIALOG_MESSAGE_BUTTON = 25,  // a pointer button event over the dialog (needs the interest bits)
  // Item messages (item hook).
  HST_DITEM_MESSAGE_CREATE = 50,       // the item is being created; set itemCreate.createFailed to refuse
  HST_DITEM_MESSAGE_DESTROY = 51,      // the item is being destroyed (its dialog closes)
  HST_DITEM_MESSAGE_BUTTON = 54,       // the user pressed the item: push button, list row, menu entry
  HST_DITEM_MESSAGE_SETVALUE = 55,     // the item is about to take a new value
  HST_DITEM_MESSAGE_SYNCHRONIZE = 56,  // the item has re-read its bound field
  HST_DITEM_MESSAGE_ACTIVATE = 59,     // a list row was activated (double click)
  HST_DITEM_MESSAGE_JOURNAL = 61,      // the host is about to journal the item's change; handled: it does not
  HST_DITEM_MESSAGE_GETVALUE = 66,     // the host asks the item's value
  HST_DITEM_MESSAGE_STATECHANGED = 71,  // the user changed the item's value or selection
  HST_DITEM_MESSAGE_INIT = 73,          // every item of the dialog exists and is synchronised (sent before 1)
  HST_DITEM_MESSAGE_UPDATE = 122,       // the dialog was shown again: the item should refresh what it shows
};

// Interest bits a dialog hook may add on HST_DIALOG_MESSAGE_CREATE.
#define HST_DIALOG_INTEREST_BUTTONS 0x0200u  // send HST_DIALOG_MESSAGE_BUTTON
#define HST_DIALOG_INTEREST_POPUP 0x8000u    // the hook may name a pop-up menu in buttonEvent.popupMenuP

// Button event types and transitions (buttonEvent.eventType, buttonEvent.buttonTrans).
#define HST_BUTTON_EVENT_CONTEXT 515  // the context (right) button over the dialog
#define HST_BUTTON_TRANS_UP 2         // the button was released

// Button actions (button.actionType).
#define HST_BUTTON_ACTION_ACTIVATE 1  // pressed and released over the item: the press that counts
#define HST_BUTTON_ACTION_DOWN 2      // pressed, not yet released

// Closing action codes (closing.actionType, hstDialog_close).
enum {
  HST_ACTION_OK = 1,      // closed by its OK (accepting) button
  HST_ACTION_CANCEL = 2,  // closed by its Cancel button
  HST_ACTION_CLOSE = 4,   // the user closed its window
  HST_ACTION_SYSTEM = 5,  // the host closed it (the plug-in unloads, the host resets)
};

typedef struct DialogMessage {
  int msgUnderstood;        // set to 1 by the hook when it handled the message; preset 0
  int messageType;          // HST_DIALOG_MESSAGE_* or HST_DITEM_MESSAGE_*
  DialogBox* db;            // the dialog
  int dialogId;             // its resource id
  DialogItem* dialogItemP;  // item messages: the item (type, id, index, item argument, raw item, push-button
                            // argument); null for dialog messages
  union {
    struct {
      uint32_t interests;  // HST_DIALOG_INTEREST_* bits; the hook ORs in what it wants
    } create;              // HST_DIALOG_MESSAGE_CREATE
    struct {
      int actionType;  // HST_ACTION_*
    } closing;         // HST_DIALOG_MESSAGE_DESTROY
    struct {
      int eventType;           // HST_BUTTON_EVENT_*
      int buttonTrans;         // HST_BUTTON_TRANS_*
      DialogPoint pt;          // where, in dialog coordinates (see hstDialog_findItemIndex)
      RawItemHdr* popupMenuP;  // reply: a menu item ('pMen') whose menu the host shows at the pointer
    } buttonEvent;             // HST_DIALOG_MESSAGE_BUTTON
    struct {
      int createFailed;  // reply: non-zero refuses the item, and the dialog does not open
    } itemCreate;        // HST_DITEM_MESSAGE_CREATE
    struct {
      int actionType;  // HST_BUTTON_ACTION_*
      int clickCount;  // 1, or 2 for a double click
    } button;          // HST_DITEM_MESSAGE_BUTTON
    struct {
      DialogValue value;        // the new value
      int valueFormat;          // HST_VALUE_*
      const char* stringValue;  // the new text (text items), else ""
      int valueChanged;         // reply: the hook took the value and it differs from the old one
      int hookHandled;  // reply: the hook keeps the value itself (and gives it on message 66); the host
                        // takes valueChanged as the hook's word and still writes a bound field
    } setValue;         // HST_DITEM_MESSAGE_SETVALUE
    struct {
      DialogValue value;  // reply: the value
      int valueFormat;    // reply: HST_VALUE_*
      int hookHandled;    // reply: non-zero when the hook supplied the value
    } getValue;           // HST_DITEM_MESSAGE_GETVALUE
    struct {
      int changed;   // non-zero when the value or selection really changed
    } stateChanged;  // HST_DITEM_MESSAGE_STATECHANGED
  } u;
} DialogMessage;

typedef void (*DialogHookFunc)(DialogMessage* dmP);

// One row of a plug-in's hook table.
typedef struct DialogHookInfo {
  int hookId;               // the id that dialog and item definitions name
  DialogHookFunc hookFunc;  // null rows are skipped
} DialogHookInfo;

// ---- Publishing hooks ----

// Publishes the first `count` rows of `table` as the calling task's hooks, replacing hooks of the same ids.
// The host copies the rows. Returns HST_SUCCESS, HST_ERR_BAD_ARG for a negative count or a null table with a
// positive count, HST_ERR_NO_TASK outside a call from a plug-in. Dialogs already open keep their hooks.
HST_EXPORT StatusInt hstDialog_hookPublish(int count, const DialogHookInfo* table);

// ---- Dialogs ----

// Opens dialog `dialogId` of `rscFile` (0: the calling task's own resource file) and shows it: dialog message
// 0, item message 50 to each item, every bound item synchronised (56), item message 73 to each item, dialog
// message
// 1. Returns the dialog, or null when the file has no such dialog, its definition does not decode, or an item
// refused its creation. A dialog of that id and file that the calling task has open already is not opened
// again: it is shown (hstDialog_show) and returned.
HST_EXPORT DialogBox* hstDialog_open(RscFileHandle rscFile, int dialogId);

// The open dialog with this id (the calling task's first, then any task's; the latest opened when several
// are), or null. `unused` is not read.
HST_EXPORT DialogBox* hstDialog_find(int dialogId, void* unused);

// Brings an open dialog to the front and sends item message 122 to each item. Returns HST_SUCCESS, or
// HST_ERR_BAD_ARG for a null or closed dialog.
HST_EXPORT StatusInt hstDialog_show(DialogBox* db);

// Closes the dialog: dialog message 2 with `actionCode` (HST_ACTION_*), item message 51 to each item, then
// the dialog is gone (its pointers become invalid once the current hook call returns). Returns HST_SUCCESS,
// or HST_ERR_BAD_ARG for a null or closed dialog.
HST_EXPORT StatusInt hstDialog_close(DialogBox* db, int actionCode);

// The dialog's resource id; -1 for a null or closed dialog.
HST_EXPORT int hstDialog_getId(DialogBox* db);

// ---- Items ----

// The first item of type `itemType` and id `itemId` at index `startIndex` or later, or null.
HST_EXPORT DialogItem* hstDialog_itemGetByTypeAndId(DialogBox* db, uint32_t itemType, int itemId,
                                                    int startIndex);

// The item at `itemIndex`, or null when there is none.
HST_EXPORT DialogItem* hstDialog_itemGetByIndex(DialogBox* db, int itemIndex);

// Index of the item whose area holds `point`, or -1. `unused` is not read. The headless host lays items out
// in a single column: item i covers x 0..199 and y 20*i..20*i+19.
HST_EXPORT int hstDialog_findItemIndex(DialogBox* db, DialogPoint point, int unused);

// Gives the input focus to the item at `itemIndex`. `unused` is not read. Returns HST_SUCCESS or
// HST_ERR_NOT_FOUND.
HST_EXPORT StatusInt hstDialog_focusItemIndexSet(DialogBox* db, int itemIndex, int unused);

// Re-reads the bound field of the item at `itemIndex` into its value and sends it item message 56 (also when
// it is unbound). Returns HST_SUCCESS, HST_ERR_NOT_FOUND for no such item, or the status of reading its
// access string.
HST_EXPORT StatusInt hstDialog_itemSynch(DialogBox* db, int itemIndex);

// hstDialog_itemSynch for every item of the dialog, in index order. Returns the first failure, if any.
HST_EXPORT StatusInt hstDialog_itemsSynch(DialogBox* db);

// Synchronises the items of synonym list `synonymListId`: those the list resource names (by type and id) and
// those whose definition names the list, in `db`, or in every open dialog of the calling task when `db` is
// null. The list resource is read from the dialog's file (null `db`: the calling task's own file). `unused`
// is not read. Returns HST_SUCCESS, or HST_ERR_NOT_FOUND when neither the list nor any item is there.
HST_EXPORT StatusInt hstDialog_synonymsSynch(DialogBox* db, int synonymListId, void* unused);

// Sets whether the item at `itemIndex` takes user input. `redraw` non-zero redraws it. Returns HST_SUCCESS or
// HST_ERR_NOT_FOUND.
HST_EXPORT StatusInt hstDialog_itemSetEnabledState(DialogBox* db, int itemIndex, int enabled, int redraw);

// Sets the label of the item at `itemIndex` to a copy of `label` (null: empty). Returns HST_SUCCESS or
// HST_ERR_NOT_FOUND.
HST_EXPORT StatusInt hstDialog_itemSetLabel(DialogBox* db, int itemIndex, const char* label);

// The value of the item at `itemIndex`: item message 66 first, whose reply stands when the hook supplies one;
// otherwise the item's own value. Each of `valueFormatP` (HST_VALUE_*), `valueP` and `stringP` may be null.
// `stringP` receives the value as text, cut to `stringSize` bytes with the terminator (nothing is written
// when `stringSize` is 0 or less). Returns HST_SUCCESS or HST_ERR_NOT_FOUND.
HST_EXPORT StatusInt hstDialog_itemGetValue(int* valueFormatP, DialogValue* valueP, char* stringP,
                                            DialogBox* db, int itemIndex, int stringSize);

// Makes the item re-read the data it shows from the host (a level list: the levels of the active model) and
// its bound field. `redraw` non-zero redraws it. Returns HST_SUCCESS or HST_ERR_BAD_ARG for a null item.
HST_EXPORT StatusInt hstDialog_rItemReloadData(RawItemHdr* rawItem, int redraw);

// The item record behind a raw item; null for a null raw item.
HST_EXPORT DialogItem* hstDialog_rItemGetItem(RawItemHdr* rawItem);

// Redraws the item at `itemIndex`. Returns HST_SUCCESS or HST_ERR_NOT_FOUND.
HST_EXPORT StatusInt hstDialog_itemDraw(DialogBox* db, int itemIndex);

// Reads the item's own value, without message 66: as hstDialog_itemGetValue otherwise. Returns HST_SUCCESS or
// HST_ERR_BAD_ARG for an item that is not live.
HST_EXPORT StatusInt hstDialog_rItemValueGet(int* valueFormatP, DialogValue* valueP, char* stringP,
                                             RawItemHdr* rawItem, int stringSize);

// Presses a push button as the user would: message 54 (action HST_BUTTON_ACTION_ACTIVATE, one click) to its
// hook, then what its definition does on a press (queue its command, open or close a dialog). Returns
// HST_SUCCESS, HST_ERR_BAD_ARG for an item that is not a live push button, HST_ERROR for a disabled one.
HST_EXPORT StatusInt hstDialog_pushButtonActivate(RawItemHdr* pushButton);

// ---- Application values ----
// Every item can hold one value of the plug-in's own beside its dialog value; the host only keeps it.

#define HST_APPVALUE_NONE 0    // no application value
#define HST_APPVALUE_INT 2     // intValue holds it
#define HST_APPVALUE_DOUBLE 3  // doubleValue holds it

typedef struct DialogAppValue {
  int kind;  // HST_APPVALUE_*
  int64_t intValue;
  double doubleValue;
} DialogAppValue;

// Stores a copy of *value as the item's application value. `unused` is not read. Returns HST_SUCCESS or
// HST_ERR_BAD_ARG (an item that is not live, a null value).
HST_EXPORT StatusInt hstDialog_itemSetApplicationValue(RawItemHdr* rawItem, const DialogAppValue* value,
                                                       int unused);

// Copies the item's application value into *valueP. Returns HST_SUCCESS; HST_ERROR (1) when none was stored,
// with *valueP zeroed (kind HST_APPVALUE_NONE); HST_ERR_BAD_ARG for an item that is not live or a null
// valueP.
HST_EXPORT StatusInt hstDialog_itemGetApplicationValue(DialogAppValue* valueP, RawItemHdr* rawItem);

// ---- Colour items ----

// Makes the item's colour icon show `color`, or `levelColor` when `color` is -1 (by level). The host
// remembers the colour the icon shows (the console lists it). `unused` and `model` are not read; `redraw`
// non-zero redraws the item. Returns HST_SUCCESS or HST_ERR_BAD_ARG for an item that is not live.
HST_EXPORT StatusInt hstDialog_colorIconPopupUpdate2(DialogItem* item, int32_t color, uint32_t levelColor,
                                                     int unused, int redraw, DgnModelRefP model);

// ---- List boxes ----
// A list box ('lBox') shows the rows of a string list, a level list ('lvLs') the levels of the active model
// through the list box inside it. A list box with N columns (its definition's `columns`, 1 when not given)
// shows rows N*i to N*i+N-1 of its string list as the N cells of its line i. "Rows" of a list box below are
// these lines, numbered from 0; a person selects whole rows, so a cell is selected when its row is. Without a
// string list a list box shows the fixed rows of its definition.
//
// A list box does not own the string list it shows: whoever handed it over destroys it, after taking it back
// (on item message 51, say). Row and column ranges run from start to end inclusive; -1 to -1 means every row
// (every column); a range that runs past the list covers the rows that exist. Nothing reads or writes outside
// the list.
//
// When, during a user's action, a hook changes the selection of a list other than the one whose hook is
// running (a menu's hook selecting rows of a list, say), the list is told once the action is over, as if the
// user had changed it: a bound list writes its field, then item message 71 with the change flag set. A list
// that a hook handed new rows (hstDialog_listBoxSetStrListP) in the same action is not told: its hook is
// building what it shows. Changes outside a user's action (a key-in) are not told either.

typedef struct ListModel ListModel;  // rows of cells, each cell a text and info fields; owned by its list box
typedef struct ListRow ListRow;
typedef struct ListCell ListCell;

// A cell position as hstDialog_listBoxGetSelections gives it.
typedef struct ListCellIndex {
  int16_t column;
  int16_t row;
} ListCellIndex;

// Shows `list` in the list box (null: none), with no row selected and the top row 0. `redraw` non-zero
// redraws it. Returns HST_SUCCESS or HST_ERR_BAD_ARG for an item that is not a live list box.
HST_EXPORT StatusInt hstDialog_listBoxSetStrListP(RawItemHdr* listBox, StringList* list, int redraw);

// The string list the list box shows, or null.
HST_EXPORT StringList* hstDialog_listBoxGetStrListP(RawItemHdr* listBox);

// Tells the list box that rows of its string list were added or deleted: selections past the new end are
// dropped. Returns HST_SUCCESS or HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstDialog_listBoxNRowsChanged(RawItemHdr* listBox);

// Redraws rows `firstRow` to `lastRow` (-1, -1: every row). Returns HST_SUCCESS or HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstDialog_listBoxDrawContents(RawItemHdr* listBox, int firstRow, int lastRow);

// Selects (`select` non-zero) or deselects the cells of rows firstRow..lastRow, columns
// firstColumn..lastColumn; a row is touched when the column range meets its columns. `redraw` non-zero
// redraws the list. Returns HST_SUCCESS or HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstDialog_listBoxSelectCells(RawItemHdr* listBox, int firstRow, int lastRow,
                                                  int firstColumn, int lastColumn, int select, int redraw);

// 1 when the cell at (row, column) is selected (column -1: any cell of the row), else 0.
HST_EXPORT int hstDialog_listBoxIsCellSelected(RawItemHdr* listBox, int row, int column);

// The selected cells: *countP of them in *cellsP, one per selected row (column 0), in ascending row order.
// The array belongs to the list box and stays valid until its selection or rows change. Returns HST_SUCCESS
// or HST_ERR_BAD_ARG (on which *countP is 0 and *cellsP null).
HST_EXPORT StatusInt hstDialog_listBoxGetSelections(int* countP, ListCellIndex** cellsP, RawItemHdr* listBox);

// The first and last selected row and column (each pointer may be null); -1 for each when no row is selected.
// Returns HST_SUCCESS or HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstDialog_listBoxGetSelectRange(int* firstRowP, int* lastRowP, int* firstColumnP,
                                                     int* lastColumnP, RawItemHdr* listBox);

// The cell a person clicked last since the list got its rows (either pointer may be null). Returns
// HST_SUCCESS, HST_ERR_NOT_FOUND when none was clicked, HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstDialog_listBoxLastCellClicked(int* rowP, int* columnP, RawItemHdr* listBox);

// Scrolls the list so that `row` is the top row shown (clamped to the rows that exist). Returns HST_SUCCESS
// or HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstDialog_listBoxSetTopRow(RawItemHdr* listBox, int row);

// The top row shown; -1 for an item that is not a live list box.
HST_EXPORT int hstDialog_listBoxGetTopRow(RawItemHdr* listBox);

// The list box inside a level list, or null for an item that is not a live level list.
HST_EXPORT RawItemHdr* hstDialog_levelListGetListBoxP(RawItemHdr* levelList);

// The list model of a list box that shows one (the list box of a level list: one row per level of the active
// model in id order, cell 0 the level's name with info field 0 its id), or null.
HST_EXPORT ListModel* hstDialog_listBoxGetListModelP(RawItemHdr* listBox);

// Rows of the model; 0 for null.
HST_EXPORT int hstListModel_getRowCount(const ListModel* model);

// Row `index` of the model, or null when there is none.
HST_EXPORT ListRow* hstListModel_getRowAtIndex(ListModel* model, int index);

// Cell `index` of the row, or null when there is none.
HST_EXPORT ListCell* hstListRow_getCellAtIndex(ListRow* row, int index);

// Reads info field `fieldIndex` of the cell into *valueP. Returns HST_SUCCESS or HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstListCell_getInfoField(int32_t* valueP, const ListCell* cell, int fieldIndex);

// The cell's text (owned by the cell), or "" for null.
HST_EXPORT const char* hstListCell_getStringValue(const ListCell* cell);

// ---- Level lists bound to a bit mask ----

// Publishes the bit mask behind *handleP as `variableName`, for level lists whose definition binds them to it
// (`access "levelMask"`): the list shows a level selected when bit id-1 is set, and a person's change of the
// selection sets the bits of the levels listed (ensuring the capacity) and leaves the bits of ids it does not
// list alone. The host goes through the handle each time, so its owner may replace the mask behind it.
// Returns HST_SUCCESS, HST_ERR_BAD_ARG (null set, name or handle).
HST_EXPORT StatusInt hstDialog_publishBitMaskVariable(SymbolSet* set, const char* variableName,
                                                      BitMask** handleP);

// ---- Menus ----

typedef struct DialogMenu DialogMenu;  // the menu a 'pMen' item pops up; owned by the item

// The menu of a menu item, or null when the item is not a live menu item or its menu has no entries.
// `unused` is not read.
HST_EXPORT DialogMenu* hstDialog_menuBarGetMenu(RawItemHdr* menuItem, int unused);

// The entry of the menu item chosen last: its menu id, its index in the menu and its value (each pointer may
// be null). `unused` is not read. Returns HST_SUCCESS; HST_ERROR (1) when no entry has been chosen or the
// item is not a live menu item.
HST_EXPORT StatusInt hstDialog_menuBarGetSelection(int unused, int* menuIdP, int* entryIndexP, int* entryIdP,
                                                   RawItemHdr* menuItem);

// ---- Message boxes ----

// Message box kinds and replies.
#define HST_MSGBOX_YESNO (-13)  // a question with Yes and No; the default reply is Yes
#define HST_MSGBOX_NOYES (-14)  // a question with Yes and No whose default reply is No (replacing a file)
#define HST_MSGBOX_OK (-97)     // a notice with OK; the reply is OK. Any other kind behaves like this one
enum {
  HST_REPLY_OK = 1,
  HST_REPLY_CANCEL = 2,
  HST_REPLY_YES = 4,
  HST_REPLY_NO = 5,
};

// Shows `text` in a modal message box of `kind` with `icon` and returns the user's reply (HST_REPLY_*). The
// headless host takes the reply from the replies queued by its front end, or the kind's default reply when
// none is queued.
HST_EXPORT int hstDialog_openMessageBox(int kind, const char* text, int icon);

// ---- File dialogs ----

// Asks the user for a file to open, in a file chooser titled `title` showing the folder that the
// configuration variable `dirCfgVar` names (null or undefined: the current folder) and the files matching
// `filter` ("*.rsc"), with `suggestedFile` (may be null) chosen at first. The path chosen goes into outPath
// (HST_MAX_PATH bytes); a relative answer is taken in the folder shown. `unused1`, `unused2`, `resourceId`
// and `unused3` are not read. The headless host takes the answer from the answers queued by its front end;
// with none queued the chooser is cancelled. Returns HST_SUCCESS; HST_ERROR when the user cancelled (outPath
// empty); HST_ERR_TRUNCATED when the path does not fit (outPath empty); HST_ERR_BAD_ARG for a null outPath.
HST_EXPORT StatusInt hstDialog_defFileOpen(char* outPath, int unused1, int unused2, const char* suggestedFile,
                                           const char* filter, const char* dirCfgVar, const char* title,
                                           int resourceId, int unused3);

// As hstDialog_defFileOpen, for a file to create. When the file chosen exists, the host asks whether to
// replace it (a yes/no message box); a reply other than yes cancels.
HST_EXPORT StatusInt hstDialog_defFileCreate(char* outPath, int unused1, int unused2,
                                             const char* suggestedFile, const char* filter,
                                             const char* dirCfgVar, const char* title, int resourceId,
                                             int unused3);

HST_END_DECLS
