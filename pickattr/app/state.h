// The plug-in's module state, declared in one place. Everything here is a single static instance that lives
// as long as the plug-in; each piece is written by the module named in its comment and read where it says.
#pragma once

#include <hst/bitmask.h>
#include <hst/stringlist.h>

#include <cstdint>

#include "app/records.h"

constexpr int kMaxLoadedQueries = 29;   // slots of queryRecords
constexpr int kQueryTagListSlots = 30;  // slots of queryTagLists; the last is scratch for a recall
constexpr int kSettingsPathSize = 256;

extern SelectorGlobals selectorGlobals;          // the criteria record (published)
extern SelectorModeGlobals selectorModeGlobals;  // the mode record (published)

extern BitMask* levelMask;         // app: selected levels, bit n-1 for level id n; none set: every level
extern StringList* activeTagList;  // tag criteria, four rows per criterion; null until first needed;
                                   // released when the library is unloaded
extern int tagDisplayGuard;        // match: set while an element's tags are drawn
extern char settingsPath[kSettingsPathSize];  // queries: path of the settings file to open or reopen
extern SavedQueryRecord* queryRecords[kMaxLoadedQueries];  // queries: loaded saved queries, null where none;
                                                           // released when the library is unloaded
extern StringList* queryTagLists[kQueryTagListSlots];  // queries: their tag criteria lists, null where none
extern int queryCount;                                 // queries: number of loaded saved queries
extern int currentQueryIndex;    // queries: index of the current saved query (the match loop's index too)
extern int currentQueryId;       // queries: resource id of the current saved query
extern int componentVerdict;     // match: verdict that the components of a complex element follow
extern int repeatMatch;          // match: a dimension or multi-line at repeatMatchPos was acted on
extern uint32_t repeatMatchPos;  // match: file position repeatMatch belongs to; all bits set at load
extern uint8_t levelLockMessageShown;  // match: the level-lock message was shown in this execute
extern int typeListGuard;              // dialogs: set while the type list is being filled
