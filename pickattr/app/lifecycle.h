// The plug-in's frame below its entry: start values, the level mask and the host's lifecycle notifications.
#pragma once

#include <cstdint>

// Gives both records their start values and builds an empty level mask.
void setDefaults();

// Frees the level mask and makes a new, empty one sized for the active model's highest level id (64 when that
// cannot be read or is 0). Levels selected before are lost.
void buildLevelMask();

// Frees the level mask; the handle is null afterwards. Does nothing when there is none.
void freeLevelMask();

// Makes the main dialog's level list re-read the levels of the drawing, when the dialog and the list exist.
void reloadLevelList();

// Closes the open settings file, if any, and switches the saved queries off.
void closeSettingsFile();

// Opens the main dialog (without looking for an open one first); reports message 1 of list 1 when it cannot.
void openMainDialog();

// System callbacks: 2 (unload), 1 (another drawing: state 0 before, 1 after), 50 and 65 (level table events).
int onUnload();
int onSystemFunction1(intptr_t unused, intptr_t state);
int onSystemFunction50(intptr_t unused1, intptr_t unused2, intptr_t code);
int onSystemFunction65(intptr_t unused1, intptr_t unused2, intptr_t code);
