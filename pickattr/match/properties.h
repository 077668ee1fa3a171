// The level, symbology, class and property filters, and PropertyReporter, through which the level and
// symbology filters (and the sampling tool) learn an element's levels, colours, line styles and weights from
// the host's property query.
//
// The filters read the criteria record and the level mask and change nothing. Every PropertyReporter and
// ElemHandle they make lives for one call.
#pragma once

#include <hst/elemhandle.h>
#include <hst/model.h>
#include <hst/properties.h>

#include <cstdint>

// A list of distinct values in the order they were first added. The first kInlineValues live inside the
// list, so that an element with a few levels or colours costs no allocation; more go to the heap.
template <typename T>
struct ValueList {
  static constexpr uint32_t kInlineValues = 8;
  T inlineValues[kInlineValues];
  // Once the list outgrows its inline room (count > kInlineValues, which is how that is told: a count
  // never goes down), every value lives in heapValues, with room for `capacity`; both are set only then.
  T* heapValues;
  uint32_t count;
  uint32_t capacity;
  bool onHeap() const { return count > kInlineValues; }
};

// Collects an element's levels, colours, line styles and weights: the constructor runs the host's property
// query on the handle, and the host calls the four own callbacks back before it returns. A level, weight or
// line style is recorded unless its flags carry 0x01 (does not apply); a colour also only when its flags
// carry 0x02 (a colour number) and not 0x10 (a placeholder). A value stored "by level" or "by cell" comes
// twice, as the by-level or by-cell number and as the value the element is shown with (hst/properties.h),
// and both are recorded. Each list keeps distinct values in the order the host first reported them. Lives
// on the stack of one call.
class PropertyReporter final : public IQueryProperties {
 public:
  explicit PropertyReporter(const ElemHandle& element);
  ~PropertyReporter();
  PropertyReporter(const PropertyReporter&) = delete;
  PropertyReporter& operator=(const PropertyReporter&) = delete;

  // Each stores value `index` (from 0) of its list in *value and returns 0, or returns 0x8000 with *value
  // untouched when the index is not below the list's length.
  int GetLevel(uint32_t* value, uint32_t index) const;
  int GetColor(uint32_t* value, uint32_t index) const;
  int GetLineStyle(int32_t* value, uint32_t index) const;
  int GetWeight(uint32_t* value, uint32_t index) const;

  void EachLevelCallback(EachLevelArg& arg) override;
  void EachColorCallback(EachColorArg& arg) override;
  void EachLineStyleCallback(EachLineStyleArg& arg) override;
  void EachWeightCallback(EachWeightArg& arg) override;

 private:
  ValueList<uint32_t> levels_;
  ValueList<uint32_t> colors_;
  ValueList<uint32_t> weights_;
  ValueList<int32_t> lineStyles_;

  // Releases the lists that went to the heap; out of line, since they mostly did not.
  [[gnu::noinline, gnu::cold]] void freeHeapLists();
};

// Result of the Get* calls when the index is past the end.
constexpr int kNoValue = 0x8000;

// 1 when one of the element's levels is selected in the level mask (an empty mask selects every level), 0
// otherwise and when the element at `filePos` cannot be read. In a reference attachment a level counts by
// the active model's level of the same name.
int matchLevel(DgnModelRefP model, uint32_t filePos);

// 1 when the element uses the colour, line style and weight in force (each among the values it reports:
// a by-level or by-cell value matches both its by-level or by-cell number and the value it is shown with),
// 0 otherwise. A solid or surface is judged by the component that gives its display parameters.
int matchSymbology(const void* element, DgnModelRefP model);

// The handle whose colours, line styles and weights the symbology filter judges: for a surface or solid
// whose display parameters come from a component, `component`, made a handle on that component; otherwise
// `element`. The sampling tool copies the symbology of the same element.
const ElemHandle& symbologyHandle(const ElemHandle& element, ElemHandle& component);

// The element's class bit of classMask (non-zero: passes), 0 when it is clear or the class is 16 or more.
int matchClass(const void* element);

// 1 when the element meets every property criterion in force, 0 otherwise.
int matchProperties(const void* element, DgnModelRefP model);
