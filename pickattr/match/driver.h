// The match driver: decides for one element of a model whether the current mode acts on it. It chains the
// level, type, symbology, property, class and tag filters in the order of the element's type group, applies
// the inclusive or exclusive sense of the mode record, lets the components of a complex element follow the
// verdict of their header, refuses elements on locked levels and, while saved queries are in use, judges the
// element against each loaded query in turn.
//
// State: componentVerdict, repeatMatch, repeatMatchPos and levelLockMessageShown (app/state.h) carry over
// from one call to the next; the component rule relies on the components of a complex element being judged
// right after their header, in file order. With saved queries in use the live criteria record, activeTagList
// and currentQueryIndex are left as the last query evaluated made them.
//
// An element argument, here and in the filters, is element data as hst/element.h lays it out: the copy that
// the caller read (hstElement_read) from `model` at `filePos`.
#pragma once

#include <hst/model.h>

#include <cstdint>

// Judges `element` (a copy of the element at `filePos` of `model`) against the loaded saved queries when
// selectorModeGlobals.useSavedQueries is set, else against the live criteria. Returns 1 when the element is
// acted on, 0 otherwise.
// REQUIRES: queryRecords holds a record in every slot below queryCount (a slot without one is skipped).
int matchWithQueries(const void* element, DgnModelRefP model, uint32_t filePos);

// Bracket a scan of matchWithQueries calls between which nothing but the driver writes the live criteria
// record or the loaded queries (the execute's loop): inside them, making a query live copies only the bytes
// in which the loaded queries differ, once a first one was copied whole. Outside them every query is copied
// whole.
void beginQueryScan();
void endQueryScan();

// Judges `element` against the live criteria record and the live activeTagList. Returns 1 when it is acted
// on, 0 otherwise.
int matchElement(const void* element, DgnModelRefP model, uint32_t filePos);

// 0 when the element's level is locked (the level-lock message is then shown, once per execute), 1 otherwise.
int checkLevelLock(const void* element, DgnModelRefP model);

// The filters of a type group, in the order the driver calls them.
enum MatchFilter { kFilterType, kFilterSymbology, kFilterProperties, kFilterClass, kFilterTags };

// What the driver remembers after judging a group's element.
enum GroupVerdict {
  kVerdictNone,       // nothing
  kVerdictComponent,  // componentVerdict, which the components that follow return
  kVerdictRepeat,     // repeatMatch and repeatMatchPos, for a dimension or multi-line judged again
};

constexpr int kGroupFilterCount = 5;

struct TypeGroup {
  int number;  // 1 to 4
  MatchFilter filters[kGroupFilterCount];
  GroupVerdict verdict;
};

// The group of element type `type`; every type belongs to one (group 4 takes the types no other names).
const TypeGroup& typeGroupOf(int type);
