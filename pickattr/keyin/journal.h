// Journaling of criteria edits made in dialog lists: the type and class masks as assignments to fields of the
// published criteria record, the levels as a PICKATTR LEVEL key-in. Each does nothing unless the host's input
// journal is active.
#pragma once

#include <hst/dialog.h>

// Journals the eight typemask words, changed or not, as signed 16-bit values.
void journalTypeMask();

// Journals classMask as an unsigned 16-bit value.
void journalClassMask();

// Journals the level mask as "PICKATTR LEVEL NONE", "PICKATTR LEVEL ALL" or "PICKATTR LEVEL " followed by the
// selected levels' names in ascending id order, joined by commas, as far as the length rule lets them in.
void journalLevels();

// Hook 16 of the main dialog's level list: on a real change (message 71) resynchronises synonym list 101 and
// journals the levels. Reports message 71 handled and every other message not handled.
void levelListHook(DialogMessage* dmP);
