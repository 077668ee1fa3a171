#include "app/state.h"

SelectorGlobals selectorGlobals;
SelectorModeGlobals selectorModeGlobals;

BitMask* levelMask = nullptr;
StringList* activeTagList = nullptr;
int tagDisplayGuard = 0;
char settingsPath[kSettingsPathSize];
SavedQueryRecord* queryRecords[kMaxLoadedQueries];
StringList* queryTagLists[kQueryTagListSlots];
int queryCount = 0;
int currentQueryIndex = 0;
int currentQueryId = 0;
int componentVerdict = 0;
int repeatMatch = 0;
uint32_t repeatMatchPos = 0xFFFFFFFFu;
uint8_t levelLockMessageShown = 0;
int typeListGuard = 0;

namespace {

// The tag criteria list lives as long as the plug-in. The host closes the plug-in's dialogs on the way out,
// after its unload notification (and the criteria list makes a new list object as it closes), so the list is
// released when the library itself goes.
struct TagListRelease {
  ~TagListRelease() {
    hstStringList_destroy(activeTagList);
    activeTagList = nullptr;
  }
} tagListRelease;

}  // namespace
