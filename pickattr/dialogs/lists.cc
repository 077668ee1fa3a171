/*
 * Serves the list boxes, list menus and colour items of the dialogs through hooks that receive one
 * host message at a time. listBoxHook finds the item's id in a table and hands the message to its
 * handler. For the type and class lists, the show functions turn the bits of selectorGlobals into
 * selected rows, and the read functions turn selected rows back into bits and then journal them;
 * typeListGuard keeps the first direction from triggering the second in the type list. The menu
 * hook changes only the selection of a list box, never the masks. A colour item keeps its number
 * in the host's application value, where later messages find it.
 */
#include "dialogs/lists.h"

#include <hst/level.h>
#include <hst/linestyle.h>
#include <hst/model.h>
#include <hst/stringlist.h>

#include "app/state.h"
#include "dialogs/items.h"
#include "dialogs/journal.h"
#include "dialogs/tags.h"
#include "queries/queries.h"

namespace {

constexpr int kClassListItem = 802;
constexpr int kLineStyleListItem = 1001;
constexpr int kTypeStrings = 101;   // string list: one row per type the type list shows
constexpr int kClassStrings = 801;  // string list: one row per class the class list shows
constexpr int kNumberField = 1;     // info field of a row that holds its type or class number
constexpr int kLineStyleOkButton = -3;
constexpr int kLevelSynonyms = 101;
constexpr int kActiveColorItem = -60507;  // a colour item that stands for the host's active colour

// Bits that a row's number stands for; numbers outside the range have none.
bool typeRow(int32_t info, int* type) {
  *type = static_cast<int16_t>(info & 0xFFFF);
  // Only the low 16 bits count, read as signed: 0x00010005 gives type 5, while 0x0000FFFF gives -1
  // and is refused. *type is written even when the result is false, so callers must test the
  // result before using it.
  return *type >= 1 && *type <= 128;
}

// Unlike typeRow, this compares the whole 32-bit number, so 0x00010005 is no class here. The range
// 0 to 15 matches the sixteen bits of classMask and keeps the callers' shifts in range.
bool classRow(int32_t info, int* elementClass) {
  *elementClass = info;
  return info >= 0 && info <= 15;
}

void setTypeOfRow(int32_t info, bool on) {
  int type;
  if (typeRow(info, &type)) setTypeBit(selectorGlobals, type, on);
}

void setClassOfRow(int32_t info, bool on) {
  int c;
  if (!classRow(info, &c)) return;
  // Class 3 gives bit 0x0008: switching it off turns a mask of 0xFFFF into 0xFFF7, and switching
  // it on again restores 0xFFFF. The other fifteen bits keep their values.
  const uint16_t bit = static_cast<uint16_t>(1u << c);
  selectorGlobals.classMask =
      static_cast<uint16_t>(on ? selectorGlobals.classMask | bit : selectorGlobals.classMask & ~bit);
}

// The bit of every row follows the row's selection. The host gives the selected rows in ascending order, so
// one pass clears the rows between two selected ones and sets the selected one.
// False when the list box has no string list.
bool readSelection(DialogMessage* dmP, void (*setRow)(int32_t info, bool on)) {
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  const StringList* list = hstDialog_listBoxGetStrListP(listBox);
  if (list == nullptr) return false;
  int count = 0;
  ListCellIndex* cells = nullptr;
  hstDialog_listBoxGetSelections(&count, &cells, listBox);
  const int rows = hstStringList_getCount(list);
  // A row whose info field cannot be read is passed over, so no bit changes on its account. When
  // two rows carry the same number, the later row decides the bit.
  auto setRowBit = [&](int row, bool on) {
    int32_t info = 0;
    if (hstStringList_getInfoField(&info, list, row, kNumberField) == HST_SUCCESS) setRow(info, on);
  };
  // With 7 rows and rows 2 and 5 selected, the loop clears 0 and 1, sets 2, clears 3 and 4 and
  // sets 5; the loop after it clears 6. With nothing selected, prev stays -1 and that last loop
  // clears every row.
  int prev = -1;
  for (int k = 0; k < count; ++k) {
    const int s = cells[k].row;
    // A repeated or backward row would undo bits already settled, and a row at or past the end has
    // no info field to read, so both are skipped without moving prev.
    if (s <= prev || s >= rows) continue;
    for (int r = prev + 1; r < s; ++r) setRowBit(r, false);
    setRowBit(s, true);
    prev = s;
  }
  for (int r = prev + 1; r < rows; ++r) setRowBit(r, false);
  return true;
}

void typeListHandler(DialogMessage* dmP) {
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  switch (dmP->messageType) {
    case HST_DITEM_MESSAGE_CREATE:
      hstDialog_listBoxSetStrListP(listBox, hstStringList_loadResource(0, kTypeStrings), 1);
      // The string list must be attached first, because showTypeSelection reads the rows back from
      // the list box.
      showTypeSelection(dmP);
      break;
    case HST_DITEM_MESSAGE_DESTROY:
      destroyListBoxStrings(listBox);
      break;
    case HST_DITEM_MESSAGE_SYNCHRONIZE:
      showTypeSelection(dmP);
      break;
    case HST_DITEM_MESSAGE_STATECHANGED:
      // The guard is non-zero only while showTypeSelection is changing the rows. Without this
      // test, a half-built selection could be read back and clear bits of typemask that were not
      // shown yet.
      if (typeListGuard == 0 && dmP->u.stateChanged.changed != 0) readTypeSelection(dmP);
      break;
    default:
      dmP->msgUnderstood = 0;
      return;
  }
  dmP->msgUnderstood = 1;
}

// The class list takes the user's edit on the press (54), not on the state change.
void classListHandler(DialogMessage* dmP) {
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  switch (dmP->messageType) {
    case HST_DITEM_MESSAGE_CREATE:
      hstDialog_listBoxSetStrListP(listBox, hstStringList_loadResource(0, kClassStrings), 1);
      showClassSelection(dmP);
      break;
    case HST_DITEM_MESSAGE_DESTROY:
      destroyListBoxStrings(listBox);
      break;
    case HST_DITEM_MESSAGE_BUTTON:
      if (dmP->u.button.actionType == HST_BUTTON_ACTION_ACTIVATE) readClassSelection(dmP);
      break;
    case HST_DITEM_MESSAGE_SYNCHRONIZE:
      showClassSelection(dmP);
      break;
    default:
      dmP->msgUnderstood = 0;
      return;
  }
  dmP->msgUnderstood = 1;
}

// A double click on a line style presses the dialog's push button -3, as if the user had pressed it.
void lineStyleListHandler(DialogMessage* dmP) {
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  switch (dmP->messageType) {
    case HST_DITEM_MESSAGE_CREATE:
      hstDialog_listBoxSetStrListP(listBox, hstLineStyle_nameGetStringList(nullptr, 0), 1);
      break;
    case HST_DITEM_MESSAGE_DESTROY:
      destroyListBoxStrings(listBox);
      break;
    case HST_DITEM_MESSAGE_BUTTON:
      // Single clicks are claimed as well but do nothing here; only the second click of a double
      // click looks for the button, and a dialog without that button ignores it.
      if (dmP->u.button.actionType == HST_BUTTON_ACTION_ACTIVATE && dmP->u.button.clickCount == 2) {
        if (const DialogItem* ok =
                hstDialog_itemGetByTypeAndId(dmP->db, HST_ITEM_PUSHBUTTON, kLineStyleOkButton, 0))
          hstDialog_pushButtonActivate(ok->rawItemP);
      }
      break;
    default:
      dmP->msgUnderstood = 0;
      return;
  }
  dmP->msgUnderstood = 1;
}

// Ties a list box's item id to the function that takes all its messages; a new list box needs a
// row here to be served by listBoxHook.
struct ListHandlerRow {
  int itemId;
  void (*handler)(DialogMessage*);
};

// By item id.
const ListHandlerRow kListHandlers[] = {
    {kTypeListItem, typeListHandler},           {701, queryListHandler},
    {kClassListItem, classListHandler},         {kTagNameListItem, tagNameListHandler},
    {kOperatorListItem, operatorListHandler},   {kCriteriaListItem, criteriaListHandler},
    {kLineStyleListItem, lineStyleListHandler},
};

// The list box that a list menu acts on, and its row count; false when either is missing.
bool menuTarget(const DialogMessage* dmP, RawItemHdr** listBox, int* rows) {
  const int menuId = dmP->dialogItemP->id;
  // The level list is an item type of its own that wraps a list box, and its rows live in a list
  // model. The type list is a plain list box with a string list, so the two branches count rows
  // differently.
  if (menuId == kLevelMenu) {
    const DialogItem* levels = hstDialog_itemGetByTypeAndId(dmP->db, HST_ITEM_LEVELLIST, kLevelListItem, 0);
    if (levels == nullptr) return false;
    *listBox = hstDialog_levelListGetListBoxP(levels->rawItemP);
    const ListModel* model = hstDialog_listBoxGetListModelP(*listBox);
    if (model == nullptr) return false;
    *rows = hstListModel_getRowCount(model);
    return true;
  }
  if (menuId == kTypeMenu) {
    const DialogItem* types = hstDialog_itemGetByTypeAndId(dmP->db, HST_ITEM_LISTBOX, kTypeListItem, 0);
    if (types == nullptr) return false;
    *listBox = types->rawItemP;
    *rows = hstStringList_getCount(hstDialog_listBoxGetStrListP(*listBox));
    return true;
  }
  return false;
}

void storeColorValue(RawItemHdr* item, int64_t color) {
  DialogAppValue value{};
  value.kind = HST_APPVALUE_INT;
  value.intValue = color;
  hstDialog_itemSetApplicationValue(item, &value, 0);
}

// The item has re-read its field, or is shown again: the icon shows its value, and so does a later message
// 66, which would otherwise give the value of the last message 55 (or none) after a key-in changed the field.
void showColorValue(DialogMessage* dmP) {
  DialogValue value{};
  hstDialog_rItemValueGet(nullptr, &value, nullptr, dmP->dialogItemP->rawItemP, 0);
  const int32_t color = static_cast<int32_t>(value.intValue);
  storeColorValue(dmP->dialogItemP->rawItemP, color);
  // Only -1 needs a level's colour, so the level list is not searched for any other value and 0 is
  // passed instead.
  const uint32_t levelColor = color == -1 ? lastClickedLevelColor(dmP->db) : 0;
  hstDialog_colorIconPopupUpdate2(dmP->dialogItemP, color, levelColor, 0, 1, hstModelRef_getActive());
}

}  // namespace

void destroyListBoxStrings(RawItemHdr* listBox) {
  StringList* list = hstDialog_listBoxGetStrListP(listBox);
  // The pointer is fetched before this call because the list box no longer gives it afterwards.
  // Detaching before destroying keeps the list box from pointing at a freed list.
  hstDialog_listBoxSetStrListP(listBox, nullptr, 0);
  hstStringList_destroy(list);
}

void listBoxHook(DialogMessage* dmP) {
  for (const ListHandlerRow& row : kListHandlers)
    if (row.itemId == dmP->dialogItemP->id && row.handler != nullptr) row.handler(dmP);
}

void showTypeSelection(DialogMessage* dmP) {
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  typeListGuard = 1;
  // The whole selection is cleared first, so the loop only has to add rows. These calls do not
  // draw; the single itemDraw at the end shows the finished state.
  hstDialog_listBoxSelectCells(listBox, -1, -1, -1, -1, 0, 0);
  const StringList* list = hstDialog_listBoxGetStrListP(listBox);
  if (list == nullptr) {
    // The guard must be released on this way out too, or every later edit in the type list would
    // be ignored.
    typeListGuard = 0;
    return;
  }
  const int rows = hstStringList_getCount(list);
  for (int r = 0; r < rows; ++r) {
    // The starting value 0 is not a valid type, so a row that yields no number is left unselected.
    int32_t info = 0;
    int type;
    hstStringList_getInfoField(&info, list, r, kNumberField);
    if (typeRow(info, &type) && typeBit(selectorGlobals, type))
      hstDialog_listBoxSelectCells(listBox, r, r, -1, -1, 1, 0);
  }
  typeListGuard = 0;
  hstDialog_itemDraw(dmP->db, dmP->dialogItemP->itemIndex);
}

void readTypeSelection(DialogMessage* dmP) {
  // The bits are stored before journalling, since journalTypeMask writes out the words as they
  // stand. A list box without a string list changes nothing and journals nothing.
  if (readSelection(dmP, setTypeOfRow)) journalTypeMask();
}

void showClassSelection(DialogMessage* dmP) {
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  const StringList* list = hstDialog_listBoxGetStrListP(listBox);
  const int rows = hstStringList_getCount(list);
  for (int r = 0; r < rows; ++r) {
    int32_t info = 0;
    int c;
    hstStringList_getInfoField(&info, list, r, kNumberField);
    // The range test must come first: it keeps a number outside 0 to 15 from being used as a shift
    // count.
    const bool selected = classRow(info, &c) && (selectorGlobals.classMask & (1u << c)) != 0;
    hstDialog_listBoxSelectCells(listBox, r, r, -1, -1, selected ? 1 : 0, 1);
  }
}

void readClassSelection(DialogMessage* dmP) {
  if (readSelection(dmP, setClassOfRow)) journalClassMask();
}

void listMenuHook(DialogMessage* dmP) {
  if (dmP->messageType != HST_DITEM_MESSAGE_BUTTON) {
    dmP->msgUnderstood = 0;
    return;
  }
  dmP->msgUnderstood = 1;
  // The message is already marked handled, so button actions other than the activation are claimed
  // as well and have no effect.
  if (dmP->u.button.actionType != HST_BUTTON_ACTION_ACTIVATE) return;
  int menuId = 0, entryIndex = 0, entryId = 0;
  if (hstDialog_menuBarGetSelection(0, &menuId, &entryIndex, &entryId, dmP->dialogItemP->rawItemP) ==
      HST_ERROR)
    return;
  RawItemHdr* listBox = nullptr;
  int rows = 0;
  if (!menuTarget(dmP, &listBox, &rows)) return;
  switch (entryId) {
    case kMenuSelectAll:
    case kMenuSelectNone:
      hstDialog_listBoxSelectCells(listBox, 0, rows, -1, -1, entryId == kMenuSelectAll ? 1 : 0, 0);
      break;
    case kMenuInvert:
      // Each row is read and flipped by itself, so the order does not matter: of 4 rows with 1 and
      // 2 selected, 0 and 3 end up selected.
      for (int i = 0; i < rows; ++i) {
        const int selected = hstDialog_listBoxIsCellSelected(listBox, i, -1);
        hstDialog_listBoxSelectCells(listBox, i, i, 0, 14, selected != 0 ? 0 : 1, 0);
      }
      break;
    default:
      break;
  }
  // The selection calls above leave drawing out, so the whole list is redrawn once here, whichever
  // entry was picked.
  hstDialog_listBoxDrawContents(listBox, -1, -1);
}

void colorPickerHook(DialogMessage* dmP) {
  RawItemHdr* item = dmP->dialogItemP->rawItemP;
  switch (dmP->messageType) {
    case HST_DITEM_MESSAGE_SETVALUE:
      storeColorValue(item, dmP->u.setValue.value.intValue);
      // Besides keeping the number, the hook reports through these two fields that the value
      // changed and that it dealt with the message itself.
      dmP->u.setValue.valueChanged = 1;
      dmP->u.setValue.hookHandled = 1;
      break;
    case HST_DITEM_MESSAGE_SYNCHRONIZE:
    case HST_DITEM_MESSAGE_INIT:
    case HST_DITEM_MESSAGE_UPDATE:
      showColorValue(dmP);
      break;
    case HST_DITEM_MESSAGE_GETVALUE: {
      DialogAppValue stored{};
      int64_t value;
      // Until a value has been kept, the active-colour item answers with the host's current active
      // colour. Once one is kept, that value wins, even if the active colour changes later.
      if (hstDialog_itemGetApplicationValue(&stored, item) == HST_ERROR &&
          dmP->dialogItemP->id == kActiveColorItem)
        value = tcbP->activeColor;
      else
        value = stored.intValue;
      dmP->u.getValue.value.intValue = value;
      dmP->u.getValue.value.doubleValue = static_cast<double>(value);
      dmP->u.getValue.valueFormat = HST_VALUE_INT;
      dmP->u.getValue.hookHandled = 1;
      break;
    }
    default:
      dmP->msgUnderstood = 0;
      return;
  }
  dmP->msgUnderstood = 1;
}

uint32_t lastClickedLevelColor(DialogBox* db) {
  const DialogItem* levels = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LEVELLIST, kLevelListItem, 0);
  if (levels == nullptr) return 0;
  RawItemHdr* listBox = hstDialog_levelListGetListBoxP(levels->rawItemP);
  if (listBox == nullptr) return 0;
  int row = -1;
  if (hstDialog_listBoxLastCellClicked(&row, nullptr, listBox) != HST_SUCCESS) return 0;
  ListModel* model = hstDialog_listBoxGetListModelP(listBox);
  if (model == nullptr) return 0;
  int32_t levelId = 0;
  // Info field 0 of the row's first cell holds the level id. A result of 0 from this function may
  // mean a failure or a real colour 0; the caller cannot tell them apart.
  if (hstListCell_getInfoField(&levelId, hstListRow_getCellAtIndex(hstListModel_getRowAtIndex(model, row), 0),
                               0) != HST_SUCCESS)
    return 0;
  uint32_t color = 0;
  hstLevel_getElementColor(&color, hstModelRef_getActive(), static_cast<uint32_t>(levelId));
  return color;
}

void levelListHook(DialogMessage* dmP) {
  if (dmP->messageType != HST_DITEM_MESSAGE_STATECHANGED) {
    dmP->msgUnderstood = 0;
    return;
  }
  dmP->msgUnderstood = 1;
  // A message that reports no real change is still claimed, but it neither refreshes the synonyms
  // nor adds a line to the journal.
  if (dmP->u.stateChanged.changed == 0) return;
  hstDialog_synonymsSynch(nullptr, kLevelSynonyms, nullptr);
  journalLevels();
}
