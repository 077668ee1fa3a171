// The list boxes of the plug-in's dialogs, their pull-down menus and the colour items.
//
// One list-box hook serves every list box and passes each message on by the item's id: the type list (its
// selection is typemask), the class list (classMask), the line-style list (selectorGlobals.style, bound by
// the resource), the three lists of the tags dialog and the saved-query list. The type, class and line-style
// lists load their string lists when they are created and destroy them when they are destroyed; everything
// they show is rebuilt from the records on message 56. Rows carry the element type or class in info field 1;
// a row whose number no bit stands for (a type outside 1 to 128, a class outside 0 to 15) is never shown
// selected and its selection changes no bit.
#pragma once

#include <hst/dialog.h>

#include <cstdint>

// Hook 10: passes the message to the handler of the list box's item id (101 type list, 701 saved queries,
// 802 class list, 901 tag names, 902 operators, 903 tag criteria, 1001 line styles), which sets the handled
// flag; for any other id the flag stays as the host set it.
void listBoxHook(DialogMessage* dmP);

// Selects exactly the type list's rows whose types are selected in typemask and redraws it. Sets
// typeListGuard while it changes the selection, so that the changes are not read back.
void showTypeSelection(DialogMessage* dmP);

// Sets the typemask bit of every type the type list carries when its row is selected and clears it when not;
// bits of types no row carries keep their values. Then journals typemask.
void readTypeSelection(DialogMessage* dmP);

// Sets the selection of each class list row from its class bit in classMask, redrawing each row.
void showClassSelection(DialogMessage* dmP);

// As readTypeSelection for classMask; then journals classMask.
void readClassSelection(DialogMessage* dmP);

// Hook 14, the menus 'pMen' 101 (the level list) and 102 (the type list) of the main dialog: a pick selects
// every row of the list, none, or inverts the selection. The list follows through its own state-change
// handling once the host reports the change. Reports message 54 handled, every other message not handled.
void listMenuHook(DialogMessage* dmP);

// Hook 15, colour items: keeps the value of message 55 as the item's application value and gives it back on
// message 66; on messages 56, 73 and 122 keeps the value the item shows and updates its colour icon (a value
// of -1, by level, shows the colour of the level clicked last in the main dialog's level list). Reports 55,
// 56, 66, 73 and 122 handled.
void colorPickerHook(DialogMessage* dmP);

// The element colour of the level in the row of `db`'s level list that was clicked last; 0 when the dialog
// has no level list, no row was clicked or the level has no colour.
uint32_t lastClickedLevelColor(DialogBox* db);

// Hook 16 of the main dialog's level list: on a real change (message 71) resynchronises synonym list 101 and
// journals the levels. Reports message 71 handled and every other message not handled.
void levelListHook(DialogMessage* dmP);

// Detaches the string list that the list box `listBox` shows and destroys it.
void destroyListBoxStrings(RawItemHdr* listBox);
