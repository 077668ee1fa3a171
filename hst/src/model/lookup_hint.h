// The look-up hint: what the host keeps of the element in hand (docs/performance.md), the element a scan has
// just passed and that the questions after it are about, so that they are answered inline, without a search.
//
// It is all here: the model found last (isModel's memo), each model's own hint (a ModelHint in DgnModel:
// where its look-ups ended, the element copied last, the id found last), and what the element services keep
// of their caches and references (the first model's cache value, the reference made last and its element).
// Everything in it is a memo: a hint that does not hold costs a search, never a wrong answer. forget() is
// the one place that clears it: the model module calls it whenever another design becomes the open one, and
// the element services when they are reset; a model's own hint goes with its model.
//
// Caches and references are handed out as values, not pointers: a generation of the element services, the
// model's slot (its index in the open design + 1) and, for a reference, the element's file position. The
// encoders and decoders below are the one place that knows their bits.
#pragma once

#include <hst/element.h>
#include <hst/elemref.h>
#include <hst/model.h>

#include <cstddef>
#include <cstdint>

namespace hst::model::hint {

// --- The model found last

// The model isModel found last; null after forget().
extern DgnModelRefP modelFoundLast;

// True when `model` is the model found last, and so a model of the open design. Inline, without a call:
// nearly every element look-up asks it first.
[[gnu::always_inline]] inline bool foundLast(DgnModelRefP model) {
  return model != nullptr && model == modelFoundLast;
}

// --- A model's own hint (DgnModel::hint)

struct ModelHint {
  size_t index = 0;        // where in the model's positions the last look-up ended
  uint64_t foundId = 0;    // the id findElementById found last (0: none)
  uint32_t foundPos = 0;   // and its position
  uint32_t copiedPos = 0;  // the element copyElement copied last
};

// --- Caches and references as values

// Generations run from 1 to kGenerationMask and then start again at 1; 0 is never one.
inline constexpr uint32_t kGenerationBits = 24;
inline constexpr uint64_t kGenerationMask = (uint64_t{1} << kGenerationBits) - 1;
// Models past this many in a design have no cache.
inline constexpr size_t kMaxModels = 255;

struct CacheParts {
  uint64_t generation;
  uint64_t slot;  // the model's index + 1; 0 for none
};

struct RefParts {
  uint64_t generation;
  uint64_t slot;
  uint32_t filePos;
};

// A cache value: the generation above 8 bits of slot. REQUIRES: slot <= kMaxModels.
[[gnu::always_inline]] inline HstCacheP encodeCache(uint64_t generation, uint64_t slot) {
  return reinterpret_cast<HstCacheP>(static_cast<uintptr_t>(generation << 8 | slot));
}
[[gnu::always_inline]] inline CacheParts decodeCache(HstCacheP cache) {
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cache));
  return CacheParts{value >> 8, value & 0xFF};
}

// A reference value: the generation, 8 bits of slot and 32 of file position. REQUIRES: slot <= kMaxModels.
[[gnu::always_inline]] inline ElementRefP encodeRef(uint64_t generation, uint64_t slot, uint32_t filePos) {
  return reinterpret_cast<ElementRefP>(static_cast<uintptr_t>(generation << 40 | slot << 32 | filePos));
}
[[gnu::always_inline]] inline RefParts decodeRef(ElementRefP ref) {
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ref));
  return RefParts{value >> 40, value >> 32 & 0xFF, static_cast<uint32_t>(value)};
}

// The reference of the element at `filePos` in the model that `cache` stands for: the cache's generation
// and slot are the reference's, so neither the model nor the element is looked up again.
[[gnu::always_inline]] inline ElementRefP refInCache(HstCacheP cache, uint32_t filePos) {
  const CacheParts parts = decodeCache(cache);
  return encodeRef(parts.generation, parts.slot, filePos);
}

// --- What the element services keep

// Taken for the generation of caches and references that the element services use for the open design, and
// zero after forget(), so that a comparison with a field that is not null holds only while it stands.
struct InHand {
  uint64_t generation = 0;                       // of the fields below; 0: forgotten
  DgnModelRefP firstModel = nullptr;             // the generation's first model, mostly the active one
  HstCacheP firstCache = nullptr;                // the cache value that stands for it
  ElementRefP ref = nullptr;                     // the reference made last
  DgnModelRefP refModel = nullptr;               // its model
  const HstElementHeader* refElement = nullptr;  // its element: a design's store does not change while open
};
extern InHand inHand;

// True when the element services' part holds for the open design.
[[gnu::always_inline]] inline bool inStep() {
  return inHand.generation != 0;
}

// The element of `ref` when it is the reference made last, of `model`; null otherwise (the long way answers
// then).
[[gnu::always_inline]] inline const HstElementHeader* lastRefElement(ElementRefP ref, DgnModelRefP model) {
  return ref != nullptr && ref == inHand.ref && model == inHand.refModel ? inHand.refElement : nullptr;
}

// --- Forgetting

// Forgets the model found last and what the element services keep. REQUIRES: called whenever another design
// becomes the open one (before anything looks at the new design) and when the element services are reset.
void forget();

}  // namespace hst::model::hint
