/*
 * Reacts to the main dialog's life cycle, its context button, its push buttons and the toggles
 * that enable a neighbouring item. Button presses are sorted first by push-button argument and,
 * for the toggle-all buttons, again by item argument through a table. Each toggle-all operation
 * reads its toggle field in selectorGlobals, relabels the button, changes the criteria, inverts
 * the field and then has the items refreshed. The order matters, because label and new criteria
 * both depend on the field's old value. Closing the dialog runs a clean-up that stops earlier or
 * later depending on the action code.
 */
#include "dialogs/mainhooks.h"

#include <hst/bitmask.h>
#include <hst/parse.h>
#include <hst/resource.h>
#include <hst/system.h>
#include <hst/view.h>

#include "app/commands.h"
#include "app/lifecycle.h"
#include "app/state.h"
#include "dialogs/items.h"
#include "dialogs/tags.h"
#include "exec/execute.h"
#include "host/dialogs.h"

namespace {

constexpr uint32_t kInterestBits = HST_DIALOG_INTEREST_POPUP | HST_DIALOG_INTEREST_BUTTONS;  // 0x8200
constexpr int kCloseQuestionSize = 256;
constexpr int kQuestionIcon = 3;

// Push-button arguments.
enum : int {
  kOpenPropertiesButton = 102,
  kToggleAllButton = 104,
};

// The steps fall away by code: any answer but yes to the closing question skips everything,
// HST_ACTION_OK closes only the settings file, HST_ACTION_SYSTEM also restores the display but
// queues no command, and the remaining codes run to the end.
void closeMainDialog(int actionCode) {
  if (actionCode == HST_ACTION_CLOSE) {
    char question[kCloseQuestionSize];
    hstResource_loadFromStringList(question, 0, kGeneralMessages, kCloseQuestion, sizeof question);
    if (hstDialog_openMessageBox(HST_MSGBOX_YESNO, question, kQuestionIcon) != HST_REPLY_YES) return;
  }
  closeSettingsFile();
  if (actionCode == HST_ACTION_OK) return;
  hstDisplaySet_clear(1);
  setViewDisplayControl(0);
  if (actionCode == HST_ACTION_SYSTEM) return;
  hstDialog_cmdNumberQueue(0, kCmdMainDialogClosed, hstSystem_getCurrTaskID(), 1);
}

void contextMenu(DialogMessage* dmP) {
  const int index = hstDialog_findItemIndex(dmP->db, dmP->u.buttonEvent.pt, 0);
  const DialogItem* item = hstDialog_itemGetByIndex(dmP->db, index);
  if (item == nullptr) return;
  int menu = 0;
  // Type and id are compared together, so an item of another type with the same id gets no menu.
  if (item->type == HST_ITEM_LISTBOX && item->id == kTypeListItem) menu = kTypeMenu;
  if (item->type == HST_ITEM_LEVELLIST && item->id == kLevelListItem) menu = kLevelMenu;
  if (menu == 0) return;
  // The focus moves only after a menu has been found, so a context click elsewhere leaves it where
  // it was.
  hstDialog_focusItemIndexSet(dmP->db, index, 0);
  popUpListMenu(dmP, index, menu);
}

// Step 1 of every toggle-all operation: the label that the pressed button shows for its next press.
void labelForNextPress(DialogMessage* dmP, int32_t toggle) {
  char label[kLabelSize];
  // The toggle must still hold its old value here. If it is 1, this press clears everything, so
  // the next one selects and the label becomes kLabelSelectAll.
  hstResource_loadFromStringList(label, 0, kLabelList, toggle != 0 ? kLabelSelectAll : kLabelClearAll,
                                 sizeof label);
  hstDialog_itemSetLabel(dmP->db, dmP->dialogItemP->itemIndex, label);
}

// Links a button's item argument to its operation; a button whose argument has no row does nothing
// when pressed.
struct ToggleAllRow {
  int itemArg;
  void (*operation)(DialogMessage*);
};

const ToggleAllRow kToggleAll[] = {
    {1, toggleAllClasses},
    {2, toggleAllProperties},
    {3, toggleAllTypes},
    {4, toggleAllLevels},
};

// The item's value read as an integer, without its text.
int itemValue(DialogBox* db, int itemIndex) {
  DialogValue value{};
  hstDialog_itemGetValue(nullptr, &value, nullptr, db, itemIndex, 0);
  return static_cast<int>(value.intValue);
}

}  // namespace

void mainDialogHook(DialogMessage* dmP) {
  switch (dmP->messageType) {
    case HST_DIALOG_MESSAGE_CREATE:
      // The bits are added to the interests already in the message, which stay as they are.
      dmP->u.create.interests |= kInterestBits;
      break;
    case HST_DIALOG_MESSAGE_DESTROY:
      closeMainDialog(dmP->u.closing.actionType);
      break;
    case HST_DIALOG_MESSAGE_BUTTON:
      // The menu is prepared on the release of the context button; its press is claimed but
      // ignored.
      if (dmP->u.buttonEvent.eventType == HST_BUTTON_EVENT_CONTEXT &&
          dmP->u.buttonEvent.buttonTrans == HST_BUTTON_TRANS_UP)
        contextMenu(dmP);
      break;
    default:
      dmP->msgUnderstood = 0;
      return;
  }
  dmP->msgUnderstood = 1;
}

void popUpListMenu(DialogMessage* dmP, int /*itemIndex*/, int menuId) {
  const DialogItem* menu = hstDialog_itemGetByTypeAndId(dmP->db, HST_ITEM_MENU, menuId, 0);
  if (menu == nullptr) return;
  // The event is altered only when there is a menu to show; otherwise popupMenuP keeps what the
  // host put there.
  if (hstDialog_menuBarGetMenu(menu->rawItemP, 0) != nullptr) dmP->u.buttonEvent.popupMenuP = menu->rawItemP;
}

void pushButtonHook(DialogMessage* dmP) {
  const bool press =
      dmP->messageType == HST_DITEM_MESSAGE_BUTTON && dmP->u.button.actionType == HST_BUTTON_ACTION_ACTIVATE;
  dmP->msgUnderstood = dmP->messageType == HST_DITEM_MESSAGE_BUTTON && !press ? 1 : 0;
  if (!press) return;
  switch (dmP->dialogItemP->pushButtonArg) {
    case kOpenPropertiesButton:
      showOrOpenDialog(kPropertiesDialog);
      break;
    case kToggleAllButton:
      for (const ToggleAllRow& row : kToggleAll)
        if (row.itemArg == dmP->dialogItemP->itemArg) row.operation(dmP);
      break;
    case kAddTagButton:
      addTagCriterion(dmP);
      break;
    case kRemoveTagButton:
      removeTagCriterion(dmP);
      break;
    // Both buttons share one function, which tells them apart by the item's id, not by this
    // argument, so id and argument must agree.
    case kAndTagButton:
    case kOrTagButton:
      setTagConnector(dmP);
      break;
    default:
      break;
  }
}

void toggleAllClasses(DialogMessage* dmP) {
  int32_t& toggle = selectorGlobals.allClassesToggle;
  labelForNextPress(dmP, toggle);
  // A toggle of 0 sets all sixteen class bits and then becomes 1; the next press finds 1, writes 0
  // and returns the toggle to 0.
  selectorGlobals.classMask = toggle != 0 ? 0 : 0xFFFF;
  toggle = toggle != 0 ? 0 : 1;
  hstDialog_itemsSynch(dmP->db);
}

void toggleAllProperties(DialogMessage* dmP) {
  int32_t& toggle = selectorGlobals.allPropertiesToggle;
  labelForNextPress(dmP, toggle);
  // The loop reaches the fields through a table of member pointers, so a property enable takes
  // part only if kPropertyEnables names it.
  for (int32_t SelectorGlobals::*enable : kPropertyEnables) selectorGlobals.*enable = toggle != 0 ? 0 : 1;
  toggle = toggle != 0 ? 0 : 1;
  hstDialog_synonymsSynch(nullptr, kPropertyEnableSynonyms, nullptr);
  hstDialog_synonymsSynch(nullptr, kPropertyValueSynonyms, nullptr);
}

void toggleAllTypes(DialogMessage* dmP) {
  const DialogItem* typeList = hstDialog_itemGetByTypeAndId(dmP->db, HST_ITEM_LISTBOX, kTypeListItem, 0);
  // Leaving before the label and the toggle are touched keeps button, field and mask in step when
  // there is no type list.
  if (typeList == nullptr) return;
  int32_t& toggle = selectorGlobals.allTypesToggle;
  labelForNextPress(dmP, toggle);
  const int select = toggle != 0 ? 0 : 1;
  // Every bit of each word is written, including those of types that no row carries. The later
  // read-back from the list leaves such bits alone, so this is where they change.
  for (int16_t& word : selectorGlobals.typemask) word = select != 0 ? static_cast<int16_t>(0xFFFF) : 0;
  toggle = select;
  // The type list is told of the change once the press is over and reads it back (and journals it).
  hstDialog_listBoxSelectCells(typeList->rawItemP, -1, -1, -1, -1, select, 1);
}

void toggleAllLevels(DialogMessage* dmP) {
  int32_t& toggle = selectorGlobals.allLevelsToggle;
  labelForNextPress(dmP, toggle);
  // The mask takes its value from the old toggle, so this line must stay ahead of the inversion.
  hstBitMask_setAll(levelMask, toggle != 0 ? 0 : 1);
  toggle = toggle != 0 ? 0 : 1;
  hstDialog_itemsSynch(dmP->db);
}

void enableNextHook(DialogMessage* dmP) {
  if (dmP->messageType != HST_DITEM_MESSAGE_STATECHANGED) {
    dmP->msgUnderstood = 0;
    return;
  }
  dmP->msgUnderstood = 1;
  const int index = dmP->dialogItemP->itemIndex;
  // The neighbour is found by position alone, so the item to enable must directly follow its
  // toggle in the dialog's item order.
  hstDialog_itemSetEnabledState(dmP->db, index + 1, itemValue(dmP->db, index), 1);
}

void enableNextFocusHook(DialogMessage* dmP) {
  const int m = dmP->messageType;
  if (m != HST_DITEM_MESSAGE_SYNCHRONIZE && m != HST_DITEM_MESSAGE_STATECHANGED &&
      m != HST_DITEM_MESSAGE_INIT) {
    dmP->msgUnderstood = 0;
    return;
  }
  dmP->msgUnderstood = 1;
  const int index = dmP->dialogItemP->itemIndex;
  hstDialog_itemSetEnabledState(dmP->db, index + 1, itemValue(dmP->db, index), 1);
  hstDialog_focusItemIndexSet(dmP->db, index + 1, 0);
}

void enabledByPreviousHook(DialogMessage* dmP) {
  const int m = dmP->messageType;
  if (m != HST_DITEM_MESSAGE_SYNCHRONIZE && m != HST_DITEM_MESSAGE_INIT) {
    dmP->msgUnderstood = 0;
    return;
  }
  dmP->msgUnderstood = 1;
  const int index = dmP->dialogItemP->itemIndex;
  // This is the pulling side of the pair: it sets the state when the item is initialised or
  // synchronised, while a hook on the toggle handles clicks. It needs an item before it, so it
  // cannot serve the dialog's first item.
  hstDialog_itemSetEnabledState(dmP->db, index, itemValue(dmP->db, index - 1), 1);
}

void claimMessage61Hook(DialogMessage* dmP) {
  dmP->msgUnderstood = dmP->messageType == HST_DITEM_MESSAGE_JOURNAL ? 1 : 0;
}
