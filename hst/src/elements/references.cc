#include "elements/references.h"

#include "model/design.h"
#include "model/lookup_hint.h"

#include <algorithm>
#include <cstddef>
#include <vector>

static_assert(sizeof(void*) == 8, "element references are 64-bit values");

namespace hst::elements {
namespace {

struct State {
  uint64_t generation = 1;           // of caches and references, 1 to model::hint::kGenerationMask
  std::vector<DgnModelRefP> models;  // the open design's models, while the look-up hint is in step
};

// Constant-initialised, so that the calls made for every element reach it without a guard.
constinit State theState;

// Takes the next generation and the open design's models, and puts the look-up hint in step with them.
[[gnu::noinline]] void resync(State& s) {
  s.models = model::designModels();  // may install the first design, which forgets the hint: first
  s.generation = s.generation % model::hint::kGenerationMask + 1;
  model::hint::inHand = model::hint::InHand{};
  model::hint::inHand.generation = s.generation;
  model::hint::inHand.firstModel = s.models.empty() ? nullptr : s.models.front();
  model::hint::inHand.firstCache = model::hint::encodeCache(s.generation, 1);
}

// Inline: caches and references are made and resolved several times for every element a scan passes.
[[gnu::always_inline]] inline State& synced() {
  State& s = theState;
  if (!model::hint::inStep()) [[unlikely]]
    resync(s);
  return s;
}

// The slot of `model` in the current generation (its index + 1), or 0.
[[gnu::always_inline]] inline uint64_t slotOf(const State& s, DgnModelRefP model) {
  if (model == nullptr) return 0;
  if (!s.models.empty() && s.models.front() == model) return 1;  // the first model, mostly the active one
  auto found = std::find(s.models.begin(), s.models.end(), model);
  if (found == s.models.end() || found - s.models.begin() >= static_cast<ptrdiff_t>(model::hint::kMaxModels))
    return 0;
  return static_cast<uint64_t>(found - s.models.begin()) + 1;
}

// The model of `slot` in generation `generation`, or null.
[[gnu::always_inline]] inline DgnModelRefP modelOf(const State& s, uint64_t generation, uint64_t slot) {
  if (generation != s.generation || slot == 0 || slot > s.models.size()) return nullptr;
  return s.models[slot - 1];
}

ElementRefP remembered(ElementRefP ref, DgnModelRefP model, const HstElementHeader* element) {
  model::hint::inHand.ref = ref;
  model::hint::inHand.refModel = model;
  model::hint::inHand.refElement = element;
  return ref;
}

// The reference of the element at `pos` of `model`, the model of cache `cache` of the current generation.
[[gnu::always_inline]] inline ElementRefP refInCache(HstCacheP cache, DgnModelRefP model, uint32_t pos) {
  return remembered(model::hint::refInCache(cache, pos), model,
                    reinterpret_cast<const HstElementHeader*>(model->store.data() + pos));
}

// makeCache, the long way.
[[gnu::noinline]] HstCacheP cacheOf(DgnModelRefP model) {
  const State& s = synced();
  const uint64_t slot = slotOf(s, model);
  return slot == 0 ? nullptr : model::hint::encodeCache(s.generation, slot);
}

// findRefById, the long way.
[[gnu::noinline]] ElementRefP refById(HstCacheP cache, uint64_t elementId) {
  const State& s = synced();
  const model::hint::CacheParts parts = model::hint::decodeCache(cache);
  DgnModelRefP model = modelOf(s, parts.generation, parts.slot);
  if (model == nullptr) return nullptr;
  const uint32_t pos = model::findElementById(model, elementId);
  if (pos == model::kNoPosition) return nullptr;
  return refInCache(cache, model, pos);
}

}  // namespace

// Asked for every reference a filter looks up, mostly for the first model, the active one.
HstCacheP makeCache(DgnModelRefP model) {
  if (model != nullptr && model == model::hint::inHand.firstModel) [[likely]]
    return model::hint::inHand.firstCache;
  return cacheOf(model);
}

DgnModelRefP cacheModel(HstCacheP cache) {
  const State& s = synced();
  const model::hint::CacheParts parts = model::hint::decodeCache(cache);
  return modelOf(s, parts.generation, parts.slot);
}

ElementRefP makeRef(DgnModelRefP model, uint32_t filePos) {
  const State& s = synced();
  const uint64_t slot = slotOf(s, model);
  const HstElementHeader* element = slot == 0 ? nullptr : model::elementAt(model, filePos);
  if (element == nullptr) return nullptr;
  return remembered(model::hint::encodeRef(s.generation, slot, filePos), model, element);
}

// A filter mostly looks up the element in hand, by the cache of the first model, the model found last:
// answered inline.
ElementRefP findRefById(HstCacheP cache, uint64_t elementId) {
  DgnModelRefP model = model::hint::inHand.firstModel;
  if (cache == model::hint::inHand.firstCache && model::hint::foundLast(model)) [[likely]] {
    const uint32_t pos = model::recentElementById(model, elementId);
    if (pos != model::kNoPosition) return refInCache(cache, model, pos);
  }
  return refById(cache, elementId);
}

bool resolveRef(ElementRefP ref, DgnModelRefP* model, uint32_t* filePos) {
  const State& s = synced();
  const model::hint::RefParts parts = model::hint::decodeRef(ref);
  DgnModelRefP m = modelOf(s, parts.generation, parts.slot);
  if (m == nullptr || model::elementAt(m, parts.filePos) == nullptr) return false;
  if (model != nullptr) *model = m;
  if (filePos != nullptr) *filePos = parts.filePos;
  return true;
}

const HstElementHeader* refElement(ElementRefP ref, DgnModelRefP model, uint32_t* filePos) {
  const State& s = synced();
  const model::hint::RefParts parts = model::hint::decodeRef(ref);
  if (ref != nullptr && ref == model::hint::inHand.ref) {
    if (model != model::hint::inHand.refModel) return nullptr;
    *filePos = parts.filePos;
    return model::hint::inHand.refElement;
  }
  if (model == nullptr || modelOf(s, parts.generation, parts.slot) != model) return nullptr;
  const HstElementHeader* element = model::elementAt(model, parts.filePos);
  if (element != nullptr) *filePos = parts.filePos;
  return element;
}

void resetReferences() {
  model::hint::forget();
  theState.models.clear();
  theState.models.shrink_to_fit();
}

}  // namespace hst::elements
