// Journaling of criteria edits made in dialog lists: the type and class masks as assignments to fields of the
// published criteria record, the levels as a PICKATTR LEVEL key-in. Each does nothing unless the host's input
// journal is active.
#pragma once

// Journals the eight typemask words, changed or not, as signed 16-bit values.
void journalTypeMask();

// Journals classMask as an unsigned 16-bit value.
void journalClassMask();

// Journals the level mask as "PICKATTR LEVEL NONE", "PICKATTR LEVEL ALL" or "PICKATTR LEVEL " followed by the
// selected levels' names in ascending id order, joined by commas, as far as the length rule lets them in.
void journalLevels();
