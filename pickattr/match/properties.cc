#include "match/properties.h"

#include <hst/bitmask.h>
#include <hst/element.h>
#include <hst/elements.h>
#include <hst/elmdscr.h>
#include <hst/level.h>

#include <cstdlib>
#include <cstring>

#include "app/state.h"
#include "match/element_data.h"

namespace {

constexpr int kLevelNameChars = 512;
constexpr int kTypeSurface = 18;
constexpr int kTypeSolid = 19;

template <typename T>
void listInit(ValueList<T>& list) {
  list.count = 0;
}

template <typename T>
const T* listValues(const ValueList<T>& list) {
  return list.onHeap() ? list.heapValues : list.inlineValues;
}

// Moves the list to the heap, or doubles its heap room, and appends `value`. Out of line and cold, so that
// the common append into the inline room stays a leaf that saves no registers.
template <typename T>
[[gnu::noinline, gnu::cold]] void listGrowAndAdd(ValueList<T>& list, T value) {
  if (!list.onHeap() || list.count == list.capacity) {
    const uint32_t capacity = list.count * 2;
    T* grown = static_cast<T*>(std::malloc(capacity * sizeof(T)));
    if (grown == nullptr) return;
    std::memcpy(grown, listValues(list), list.count * sizeof(T));
    if (list.onHeap()) std::free(list.heapValues);
    list.heapValues = grown;
    list.capacity = capacity;
  }
  list.heapValues[list.count++] = value;
}

// Appends `value` unless the list holds it already. When memory runs out the value is not recorded.
template <typename T>
inline void listAdd(ValueList<T>& list, T value) {
  // The first value, which is mostly the only one: an empty list has not left its inline room.
  if (list.count == 0) [[likely]] {
    list.inlineValues[0] = value;
    list.count = 1;
    return;
  }
  const T* values = listValues(list);
  for (uint32_t i = 0; i < list.count; ++i)
    if (values[i] == value) return;
  if (list.count < ValueList<T>::kInlineValues) [[likely]] {
    list.inlineValues[list.count++] = value;
    return;
  }
  listGrowAndAdd(list, value);
}

template <typename T>
int listGet(const ValueList<T>& list, T* value, uint32_t index) {
  if (index >= list.count) return kNoValue;
  *value = listValues(list)[index];
  return 0;
}

// Releases the list's heap room; the list is not used again.
template <typename T>
void listFree(ValueList<T>& list) {
  if (list.onHeap()) std::free(list.heapValues);
}

// Whether `wanted` is among the values that `get` yields for index 0, 1, ... until kNoValue.
template <typename T, typename Get>
bool reports(Get get, T wanted) {
  T value{};
  for (uint32_t i = 0; get(&value, i) == 0; ++i)
    if (value == wanted) return true;
  return false;
}

}  // namespace

// ---- PropertyReporter

PropertyReporter::PropertyReporter(const ElemHandle& element) {
  listInit(levels_);
  listInit(colors_);
  listInit(weights_);
  listInit(lineStyles_);
  PropertyContext::QueryElementProperties(element, this);
}

PropertyReporter::~PropertyReporter() {
  // One test for the four lists: a count past the inline room shows in the counts' union.
  constexpr uint32_t kInline = ValueList<uint32_t>::kInlineValues;
  static_assert(ValueList<int32_t>::kInlineValues == kInline && (kInline & (kInline - 1)) == 0);
  if ((lineStyles_.count | weights_.count | colors_.count | levels_.count) >= kInline) [[unlikely]]
    freeHeapLists();
}

void PropertyReporter::freeHeapLists() {
  listFree(lineStyles_);
  listFree(weights_);
  listFree(colors_);
  listFree(levels_);
}

int PropertyReporter::GetLevel(uint32_t* value, uint32_t index) const {
  return listGet(levels_, value, index);
}
int PropertyReporter::GetColor(uint32_t* value, uint32_t index) const {
  return listGet(colors_, value, index);
}
int PropertyReporter::GetLineStyle(int32_t* value, uint32_t index) const {
  return listGet(lineStyles_, value, index);
}
int PropertyReporter::GetWeight(uint32_t* value, uint32_t index) const {
  return listGet(weights_, value, index);
}

void PropertyReporter::EachLevelCallback(EachLevelArg& arg) {
  if ((arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_IGNORE) != 0) return;
  listAdd(levels_, arg.GetStoredValue());
}

// A placeholder (0x10) or a value that is not a colour number (no 0x02) is not recorded.
void PropertyReporter::EachColorCallback(EachColorArg& arg) {
  if ((arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_IGNORE) != 0) return;
  if ((arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_INHERITED) != 0) return;
  if ((arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_COLOR_INDEX) == 0) return;
  listAdd(colors_, arg.GetStoredValue());
}

void PropertyReporter::EachLineStyleCallback(EachLineStyleArg& arg) {
  if ((arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_IGNORE) != 0) return;
  listAdd(lineStyles_, arg.GetStoredValue());
}

void PropertyReporter::EachWeightCallback(EachWeightArg& arg) {
  if ((arg.GetPropertyFlags() & PROPSCALLBACK_FLAGS_IGNORE) != 0) return;
  listAdd(weights_, arg.GetStoredValue());
}

// ---- The filters

int matchLevel(DgnModelRefP model, uint32_t filePos) {
  HstElmdscr* descr = nullptr;
  if (hstElmdscr_read(&descr, filePos, model, 0, nullptr) == 0) return 0;
  ElemHandle handle(descr, true);  // owns the descriptor from here on
  if (!hstBitMask_anyBitSet(levelMask)) return 1;

  PropertyReporter reporter(handle);
  uint32_t level = 0;
  for (uint32_t i = 0; reporter.GetLevel(&level, i) == 0; ++i) {
    if (hstModelRef_inMasterFile(model) == 0) {
      // A reference attachment's levels count by the active model's level of the same name.
      CXWChar name[kLevelNameChars] = {};
      if (hstLevel_getName(name, kLevelNameChars, model, level) != 0) return 0;
      if (hstLevel_getIdFromName(&level, hstModelRef_getActive(), -1, name) != 0) return 0;
    }
    if (level >= 1 && hstBitMask_testBit(levelMask, level - 1)) return 1;
  }
  return 0;
}

namespace {

// The symbology tests on the colours, line styles and weights the property query reports for `handle`.
int symbologyOf(const ElemHandle& handle) {
  PropertyReporter reporter(handle);
  const SelectorGlobals& c = selectorGlobals;
  if (c.colorOn && !reports([&](uint32_t* v, uint32_t i) { return reporter.GetColor(v, i); },
                            static_cast<uint32_t>(c.color)))
    return 0;
  if (c.styleOn && !reports([&](int32_t* v, uint32_t i) { return reporter.GetLineStyle(v, i); }, c.style))
    return 0;
  if (c.weightOn && !reports([&](uint32_t* v, uint32_t i) { return reporter.GetWeight(v, i); },
                             static_cast<uint32_t>(c.weight)))
    return 0;
  return 1;
}

}  // namespace

namespace {

// A solid or surface may take its display parameters from a component.
bool mayShowAComponent(const ElemHandle& element) {
  const int type = hstElement_getType(element.GetElement());
  return type == kTypeSolid || type == kTypeSurface;
}

// symbologyHandle for a solid or surface.
const ElemHandle& displayHandle(const ElemHandle& element, ElemHandle& component) {
  ComplexHeaderDisplayHandler::GetComponentForDisplayParams(component, element);
  const bool fromComponent = component.GetElementRef() != nullptr || component.GetElementDescr() != nullptr;
  return fromComponent ? component : element;
}

}  // namespace

const ElemHandle& symbologyHandle(const ElemHandle& element, ElemHandle& component) {
  return mayShowAComponent(element) ? displayHandle(element, component) : element;
}

int matchSymbology(const void* element, DgnModelRefP model) {
  const uint64_t id = elementIdOf(element);
  ElementRefP ref = wksCache_findElemByID(hstModelRef_getCache(model), static_cast<uint32_t>(id),
                                          static_cast<uint32_t>(id >> 32));
  ElemHandle handle(ref, model);
  if (!mayShowAComponent(handle)) return symbologyOf(handle);
  // The second handle, which receives the component, only where one may be asked for.
  ElemHandle component;
  return symbologyOf(displayHandle(handle, component));
}

int matchClass(const void* element) {
  uint32_t elementClass = 0;
  hstElement_getProperties(element, nullptr, &elementClass, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
  if (elementClass >= 16) return 0;
  return selectorGlobals.classMask & (1u << elementClass);
}

int matchProperties(const void* element, DgnModelRefP model) {
  // What the host tells is asked before any test; what the element's own bytes tell is read by the test
  // that needs it (the same values propertyValuesOf gives the sampling tool).
  PropertyValues v{};
  hostPropertiesOf(element, model, &v);

  const SelectorGlobals& c = selectorGlobals;
  auto isFilled = [&] { return hstElement_isFilled(element) ? 1 : 0; };
  auto same = [](int value, int32_t wanted) { return value == wanted; };
  if (c.filledOn && !same(isFilled(), c.filled)) return 0;
  if (c.holeOn && !same(v.hole, c.hole)) return 0;
  if (c.snappableOn && !same(nonSnappableOf(element), c.nonSnappable)) return 0;
  if (c.planarOn && !same(nonPlanarOf(element), c.nonPlanar)) return 0;
  if (c.viewIndependentOn && !same(v.viewIndependent, c.viewIndependent)) return 0;
  if (c.attributesOn) {
    if (isFilled()) {
      // For a filled element the fill criterion decides in place of the attribute test.
      if (c.filledOn) return c.filled != 0 ? 1 : 0;
    } else if (!same(attributesOf(element), c.attributes)) {
      return 0;
    }
  }
  if (c.modifiedOn && !same(v.modified, c.modified)) return 0;
  if (c.newOn && !same(v.newElement, c.newElement)) return 0;
  if (c.lockedOn && !same(v.locked, c.locked)) return 0;
  return 1;
}
