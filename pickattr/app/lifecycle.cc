/*
 * Sets the start state of the plug-in's shared records and level mask, replaces the mask when the
 * drawing changes, and releases the mask and settings file at unload. setDefaults fills both
 * records before it builds the mask, and buildLevelMask frees the old mask before levelMask is
 * overwritten. The system callbacks act on their last argument and return 0 in every case.
 */
#include "app/lifecycle.h"

#include <hst/bitmask.h>
#include <hst/dialog.h>
#include <hst/model.h>
#include <hst/resource.h>

#include <cstring>

#include "app/state.h"
#include "host/dialogs.h"

namespace {

constexpr int kLevelListId = 101;
constexpr uint32_t kDefaultLevelCapacity = 64;

}  // namespace

void setDefaults() {
  // A library the host keeps loaded (or loads again before it is unmapped) is entered with the values of its
  // last run: every field starts from zero, as in a fresh image.
  selectorGlobals = SelectorGlobals{};
  selectorModeGlobals = SelectorModeGlobals{};
  selectorModeGlobals.active = 1;
  selectorModeGlobals.inclusive = 1;
  selectorModeGlobals.mode = kModeSelection;

  buildLevelMask();

  for (int16_t& word : selectorGlobals.typemask) word = static_cast<int16_t>(0xFFFF);
  // Type 37 is bit 4 of word 2, so that word becomes 0xFFEF while the other seven stay 0xFFFF.
  setTypeBit(selectorGlobals, kTagElementType, false);
  selectorGlobals.classMask = 0xFFFF;

  selectorGlobals.allTypesToggle = 1;
  selectorGlobals.allLevelsToggle = 1;
  selectorGlobals.allClassesToggle = 1;
  selectorGlobals.allPropertiesToggle = 0;

  selectorGlobals.colorOn = 0;
  selectorGlobals.styleOn = 0;
  selectorGlobals.weightOn = 0;
  // The symbology values start from the active settings although their enables are off, so
  // switching one on begins with the current value.
  selectorGlobals.color = static_cast<int32_t>(tcbP->activeColor);
  selectorGlobals.style = tcbP->activeStyle;
  selectorGlobals.weight = static_cast<int32_t>(tcbP->activeWeight);

  for (int32_t SelectorGlobals::*enable : kPropertyEnables) selectorGlobals.*enable = 0;
}

void buildLevelMask() {
  freeLevelMask();
  hstBitMask_create(&levelMask, 0);
  uint32_t highest = 0;
  StatusInt status = hstLevelTable_getHighestLevelId(&highest, hstModelRef_getActive());
  // Level id n is bit n-1, so a highest id of 200 needs exactly 200 bits.
  uint32_t capacity = (status != HST_SUCCESS || highest == 0) ? kDefaultLevelCapacity : highest;
  hstBitMask_ensureCapacity(levelMask, capacity);
}

void freeLevelMask() {
  if (levelMask != nullptr) hstBitMask_free(&levelMask);
  // The null handle lets onUnload follow a state 0 notification without freeing the mask twice.
  levelMask = nullptr;
}

void reloadLevelList() {
  DialogBox* db = hstDialog_find(kMainDialog, nullptr);
  if (db == nullptr) return;
  DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_FOURCC('l', 'v', 'L', 's'), kLevelListId, 0);
  if (item == nullptr) return;
  hstDialog_rItemReloadData(item->rawItemP, 1);
}

void closeSettingsFile() {
  if (selectorModeGlobals.settingsFile != 0) hstResource_closeFile(selectorModeGlobals.settingsFile);
  selectorModeGlobals.useSavedQueries = 0;
  // Zero means no open file, so a repeated call does not close the handle again.
  selectorModeGlobals.settingsFile = 0;
}

void openMainDialog() {
  if (hstDialog_open(0, kMainDialog) == nullptr) reportDialogNotOpened();
}

int onUnload() {
  closeSettingsFile();
  freeLevelMask();
  return 0;
}

int onSystemFunction1(intptr_t, intptr_t state) {
  if (state == 0)
    freeLevelMask();
  else if (state == 1)
    buildLevelMask();
  return 0;
}

int onSystemFunction50(intptr_t, intptr_t, intptr_t code) {
  if (code == 1) reloadLevelList();
  return 0;
}

int onSystemFunction65(intptr_t, intptr_t, intptr_t code) {
  if (code == 2) reloadLevelList();
  return 0;
}
