// The hooks of the main dialog and of the push buttons of the main, properties and tags dialogs, and the
// small item hooks that enable one item from the toggle before it. Every hook runs inside a dialog-manager
// call on the host's user-interface thread and keeps no state of its own: what a button did last lives in the
// toggle fields of the criteria record.
#pragma once

#include <hst/dialog.h>

// Hook 1, the main dialog: on creation asks for the pointer-button events (message 25); on closing (message
// 2) asks the closing question for action code 4 and, as far as the code allows, closes the settings file,
// shows every element again and queues kCmdMainDialogClosed; the context button over the type list or the
// level list pops up that list's menu. Reports 0, 2 and 25 handled, every other message not handled.
void mainDialogHook(DialogMessage* dmP);

// Hook 2, push buttons: acts on a press (message 54 with action 1) by the push-button argument: 102 shows or
// opens the properties dialog, 104 the toggle-all operation of the button's item argument (1 classes,
// 2 properties, 3 types, 4 levels), 901 to 904 the tag criteria of the tags dialog. Reports handled only a
// message 54 whose action is not 1.
void pushButtonHook(DialogMessage* dmP);

// The toggle-all operations of the pressed button (dmP->dialogItemP) and its dialog: label the button for the
// next press (entry 1 of message list 102 when the toggle field was set, entry 0 when it was clear), set or
// clear every type, class, property enable or level, invert the toggle field, and make the dialog show it.
void toggleAllClasses(DialogMessage* dmP);
void toggleAllProperties(DialogMessage* dmP);
void toggleAllTypes(DialogMessage* dmP);
void toggleAllLevels(DialogMessage* dmP);

// Hook 4, a toggle: on message 71 enables the item after it when its value is non-zero, disables it when 0.
void enableNextHook(DialogMessage* dmP);

// Hook 5, a toggle: as hook 4 on messages 56, 71 and 73, and gives the item after it the focus.
void enableNextFocusHook(DialogMessage* dmP);

// Hook 3, the item after a toggle: on messages 56 and 73 takes its enabled state from the toggle's value.
void enabledByPreviousHook(DialogMessage* dmP);

// Hook 13: claims message 61 for the items that carry it, so the host leaves their changes to the plug-in;
// every other message is left to the host.
void claimMessage61Hook(DialogMessage* dmP);

// Names the menu item 'pMen' `menuId` of the message's dialog as the pop-up menu of the button event in
// dmP, when the dialog has it and its menu has entries; the pick reaches listMenuHook. `itemIndex` is the
// item the pointer is over.
void popUpListMenu(DialogMessage* dmP, int itemIndex, int menuId);
