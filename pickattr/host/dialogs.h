// The plug-in's use of the dialog manager: resynchronising the items that show a changed field, and showing
// or opening its dialogs.
#pragma once

#include <hst/dialog.h>

#include <cstdint>

// Dialog ids of pickattr.rsc.
enum : int {
  kMainDialog = 1,
  kCellDialog = 2,
  kSharedCellDialog = 3,
  kTextDialog = 4,
  kTextNodeDialog = 5,
  kSampleDialog = 6,
  kQueriesDialog = 7,
  kPropertiesDialog = 8,
  kTagsDialog = 9,
};

// Asks the dialog manager to re-read item (type, id) of dialog `dialogId` from its field. Nothing happens
// when the dialog is not open or has no such item.
void resyncItem(int dialogId, uint32_t itemType, int itemId);

// Brings dialog `dialogId` up when it is open, else opens it from the plug-in's own resource file. Returns
// the dialog, or null when it could not be opened (nothing is reported here).
DialogBox* showOrOpenDialog(int dialogId);

// Message 1 of message list 1: a dialog could not be opened.
void reportDialogNotOpened();
