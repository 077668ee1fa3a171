/*
 * Answers an item hook by setting the handled flag, nothing else.
 */
#include "dialogs/hooks.h"

void claimMessage61Hook(DialogMessage* dmP) {
  dmP->msgUnderstood = dmP->messageType == HST_DITEM_MESSAGE_JOURNAL ? 1 : 0;
}
