#include "match/driver.h"

#include <hst/element.h>
#include <hst/elements.h>
#include <hst/elemref.h>
#include <hst/output.h>
#include <hst/resource.h>
#include <hst/stringlist.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "app/state.h"
#include "match/element_data.h"
#include "match/properties.h"
#include "match/tags.h"
#include "match/typefilter.h"

namespace {

constexpr int kMessageList = 1;
constexpr int kLevelLockMessage = 5;
constexpr int kMessageSize = 128;
constexpr int kMessageCenterPriority = 12;
constexpr int kTagListInfoFields = 2;

constexpr TypeGroup kGroups[] = {
    {1, {kFilterType, kFilterProperties, kFilterSymbology, kFilterClass, kFilterTags}, kVerdictComponent},
    {2, {kFilterType, kFilterSymbology, kFilterProperties, kFilterClass, kFilterTags}, kVerdictComponent},
    {3, {kFilterType, kFilterSymbology, kFilterProperties, kFilterClass, kFilterTags}, kVerdictRepeat},
    {4, {kFilterType, kFilterSymbology, kFilterProperties, kFilterClass, kFilterTags}, kVerdictNone},
};

// Element types of groups 1 to 3; every other type is group 4.
struct GroupMember {
  int type;
  int groupIndex;
};
constexpr GroupMember kGroupMembers[] = {
    {2, 0},  {35, 0},  // cells, shared cells
    {7, 1},  {12, 1}, {14, 1}, {18, 1},
    {19, 1}, {87, 1}, {94, 1},  // text nodes, complex strings and shapes, surfaces, solids, rasters
    {33, 2}, {36, 2},           // dimensions, multi-lines
};

// Every group's chain is the type filter, the symbology and property filters in one order or the other, then
// the class and tag filters: the driver runs it as straight code, with the one choice the groups differ in.
constexpr bool chainIsStraight(const TypeGroup& group) {
  const MatchFilter* f = group.filters;
  const bool middle = (f[1] == kFilterSymbology && f[2] == kFilterProperties) ||
                      (f[1] == kFilterProperties && f[2] == kFilterSymbology);
  return f[0] == kFilterType && middle && f[3] == kFilterClass && f[4] == kFilterTags;
}
static_assert([] {
  for (const TypeGroup& group : kGroups)
    if (!chainIsStraight(group)) return false;
  return true;
}());

// The group's chain; each filter passes on any non-zero result, and the first that fails ends it.
inline bool runChain(const TypeGroup& group, const void* element, DgnModelRefP model, uint32_t filePos,
                     int type) {
  if (matchType(element, model, filePos) == 0) return false;
  if (group.filters[1] == kFilterProperties) {
    if (matchProperties(element, model) == 0 || matchSymbology(element, model) == 0) return false;
  } else if (matchSymbology(element, model) == 0 || matchProperties(element, model) == 0) {
    return false;
  }
  return matchClass(element) != 0 && matchTagsOfType(element, model, type) != 0;
}

// The live query (docs/performance.md): during one execute's scan, once a first query has been copied whole,
// the live criteria record always holds one of the loaded queries, and they all agree outside the bytes
// [begin, end), so making the next one live copies only those bytes: the 8-byte words among them in which
// the queries differ, or, when there are many of those, the whole range. The one other write to the live
// record during a scan, the tag filter's clearing of the tag-element bit after it drew an element's tags,
// falls in the typemask word that the copied bytes therefore always take in.
constexpr size_t kLiveWords = 48;  // at most this many words are copied one by one
struct LiveQuery {
  bool scanning = false;      // between beginQueryScan and endQueryScan
  bool holdsQuery = false;    // the live record equals one of the loaded queries
  size_t begin = 0, end = 0;  // where the loaded queries differ from each other
  size_t wordCount = 0;       // the words of [begin, end) in which they differ; 0: copy the range
  std::array<uint16_t, kLiveWords> words{};  // their byte offsets divided by 8, ascending
};
LiveQuery liveQuery;

// Makes saved query `index` the live criteria: its record over selectorGlobals and its tag list (or no rows)
// in activeTagList.
void makeQueryLive(int index) {
  const auto* criteria = reinterpret_cast<const uint8_t*>(&queryRecords[index]->criteria);
  if (liveQuery.holdsQuery && liveQuery.wordCount != 0) {
    auto* live = reinterpret_cast<uint8_t*>(&selectorGlobals);
    for (size_t i = 0; i < liveQuery.wordCount; ++i) {
      const size_t at = size_t{liveQuery.words[i]} * sizeof(uint64_t);
      uint64_t word;
      std::memcpy(&word, criteria + at, sizeof word);
      std::memcpy(live + at, &word, sizeof word);
    }
  } else if (liveQuery.holdsQuery) {
    std::memcpy(reinterpret_cast<uint8_t*>(&selectorGlobals) + liveQuery.begin, criteria + liveQuery.begin,
                liveQuery.end - liveQuery.begin);
  } else {
    std::memcpy(&selectorGlobals, criteria, sizeof selectorGlobals);
    liveQuery.holdsQuery = liveQuery.scanning;
  }
  const StringList* tags = queryTagLists[index];
  if (tags != nullptr) {
    if (activeTagList == nullptr) activeTagList = hstStringList_create(0, kTagListInfoFields);
    if (activeTagList != nullptr) hstStringList_copy(activeTagList, tags);
  } else if (activeTagList != nullptr) {
    hstStringList_deleteMember(activeTagList, 0, -1);
  }
}

}  // namespace

const TypeGroup& typeGroupOf(int type) {
  // Every element asks: the members are spread into a table by type number once, at compile time.
  static constexpr auto kGroupByType = [] {
    std::array<uint8_t, 256> table{};
    table.fill(3);
    for (const GroupMember& member : kGroupMembers)
      table[member.type] = static_cast<uint8_t>(member.groupIndex);
    return table;
  }();
  return kGroups[type >= 0 && type < 256 ? kGroupByType[type] : 3];
}

int checkLevelLock(const void* element, DgnModelRefP model) {
  const uint64_t id = elementIdOf(element);
  ElementRefP ref = wksCache_findElemByID(hstModelRef_getCache(model), static_cast<uint32_t>(id),
                                          static_cast<uint32_t>(id >> 32));
  if (hstElementRef_checkLevelLock(ref, model) != 1) return 1;
  if (levelLockMessageShown == 0) {
    char text[kMessageSize] = "";
    hstResource_loadFromStringList(text, 0, kMessageList, kLevelLockMessage, kMessageSize);
    hstOutput_messageCenter(kMessageCenterPriority, text, nullptr, 0);
  }
  levelLockMessageShown = 1;
  return 0;
}

// The filters are inlined into the driver (flatten), also for the callers outside the execute's loop.
[[gnu::flatten]] int matchElement(const void* element, DgnModelRefP model, uint32_t filePos) {
  if (isComplexComponent(element)) return componentVerdict == 1 ? 1 : 0;
  componentVerdict = 0;
  if (repeatMatch == 1) {
    if (filePos == repeatMatchPos) return 1;
    repeatMatch = 0;
  }
  // Before the sense: an element outside the selected levels is never acted on.
  if (matchLevel(model, filePos) != 1) return 0;

  const int type = hstElement_getType(element);
  const TypeGroup& group = typeGroupOf(type);
  const bool passed = runChain(group, element, model, filePos, type);
  const bool actedOn = passed ? selectorModeGlobals.inclusive != 0 : selectorModeGlobals.inclusive == 0;

  switch (group.verdict) {
    case kVerdictComponent:
      if (!actedOn) return 0;
      // The components follow the header as acted on even when its own level is locked.
      componentVerdict = 1;
      return checkLevelLock(element, model);
    case kVerdictRepeat:
      if (!actedOn) {
        repeatMatch = 0;
        return 0;
      }
      {
        // The same dimension or multi-line judged again right away gets its answer without any filter; an
        // answer the level lock refused is not remembered, so that asking twice cannot get past the lock.
        const int unlocked = checkLevelLock(element, model);
        repeatMatch = unlocked == 1 ? 1 : 0;
        repeatMatchPos = filePos;
        return unlocked;
      }
    case kVerdictNone:
      break;
  }
  return actedOn ? checkLevelLock(element, model) : 0;
}

void beginQueryScan() {
  liveQuery = LiveQuery{};
  if (selectorModeGlobals.useSavedQueries == 0) return;
  const int count = queryCount < kMaxLoadedQueries ? queryCount : kMaxLoadedQueries;
  const uint8_t* first = nullptr;
  size_t begin = sizeof selectorGlobals, end = 0;
  static_assert(sizeof selectorGlobals % sizeof(uint64_t) == 0 &&
                alignof(SelectorGlobals) >= sizeof(uint64_t));
  std::array<bool, sizeof selectorGlobals / sizeof(uint64_t)> differs{};
  for (int i = 0; i < count; ++i) {
    if (queryRecords[i] == nullptr) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&queryRecords[i]->criteria);
    if (first == nullptr) {
      first = bytes;
      continue;
    }
    for (size_t b = 0; b < sizeof selectorGlobals; ++b) {
      if (bytes[b] == first[b]) continue;
      differs[b / sizeof(uint64_t)] = true;
      begin = b < begin ? b : begin;
      end = b + 1 > end ? b + 1 : end;
    }
  }
  const size_t tagWord = offsetof(SelectorGlobals, typemask) + (kTagElementType - 1) / 16 * sizeof(int16_t);
  begin = tagWord < begin ? tagWord : begin;
  end = tagWord + sizeof(int16_t) > end ? tagWord + sizeof(int16_t) : end;
  differs[tagWord / sizeof(uint64_t)] = true;
  liveQuery.scanning = true;
  liveQuery.begin = begin;
  liveQuery.end = end;
  size_t words = 0;
  for (size_t w = 0; w < differs.size(); ++w) {
    if (!differs[w]) continue;
    if (words == kLiveWords) return;  // too many to copy one by one: the range is copied
    liveQuery.words[words++] = static_cast<uint16_t>(w);
  }
  liveQuery.wordCount = words;
}

void endQueryScan() {
  liveQuery = LiveQuery{};
}

int matchWithQueries(const void* element, DgnModelRefP model, uint32_t filePos) {
  if (selectorModeGlobals.useSavedQueries == 0) return matchElement(element, model, filePos) == 1 ? 1 : 0;

  const bool inclusive = selectorModeGlobals.inclusive != 0;
  // queryRecords has kMaxLoadedQueries slots; a larger count must not walk past them.
  const int count = queryCount < kMaxLoadedQueries ? queryCount : kMaxLoadedQueries;
  for (currentQueryIndex = 0; currentQueryIndex < count;) {
    const int index = currentQueryIndex++;
    if (queryRecords[index] == nullptr) continue;  // a slot without a record judges nothing
    makeQueryLive(index);
    const int result = matchElement(element, model, filePos);
    if (inclusive && result == 1) return 1;
    if (!inclusive && result != 1) return 0;
  }
  return inclusive ? 0 : 1;
}
