/*
 * Finds dialogs and their items afresh by id and holds no pointers between calls, so a dialog
 * closed in the meantime is simply not found.
 */
#include "host/dialogs.h"

#include <hst/output.h>

void resyncItem(int dialogId, uint32_t itemType, int itemId) {
  DialogBox* db = hstDialog_find(dialogId, nullptr);
  if (db == nullptr) return;
  DialogItem* item = hstDialog_itemGetByTypeAndId(db, itemType, itemId, 0);
  if (item == nullptr) return;
  hstDialog_itemSynch(db, item->itemIndex);
}

DialogBox* showOrOpenDialog(int dialogId) {
  if (DialogBox* db = hstDialog_find(dialogId, nullptr)) {
    hstDialog_show(db);
    return db;
  }
  return hstDialog_open(0, dialogId);
}

void reportDialogNotOpened() {
  hstOutput_rscPrintf(HST_FIELD_MESSAGE, 0, 1, 1);
}
