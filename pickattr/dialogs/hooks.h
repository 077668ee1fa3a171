// Dialog and item hooks of the plug-in, published to the dialog manager at load.
#pragma once

#include <hst/dialog.h>

// Hook 13: claims message 61 for the items that carry it, so the host leaves their changes to the plug-in; every
// other message is left to the host.
void claimMessage61Hook(DialogMessage* dmP);
