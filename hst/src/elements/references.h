// Element caches and references (hst/elemref.h): the models of the open design as the element services number
// them, and the values that stand for a model's cache and for an element in place.
//
// A cache or reference is a value of the look-up hint's encoding (model/lookup_hint.h): a generation, the
// model's slot and (for a reference) the file position. The services take a new generation whenever the
// look-up hint has been forgotten (another design opened, the services reset), so that the values of a design
// that has gone decode to nothing and never reach memory, even when a later design's models have the same
// addresses.
#pragma once

#include <hst/element.h>
#include <hst/elemref.h>
#include <hst/model.h>

#include "model/lookup_hint.h"

#include <cstdint>

namespace hst::elements {

// The cache of `model`; null when it is not a model of the open design. Mostly the first model's: answered
// inline.
HstCacheP makeCache(DgnModelRefP model);

// The model a cache stands for, or null for a null cache or one of an earlier generation.
DgnModelRefP cacheModel(HstCacheP cache);

// The reference of the element at `filePos` of `model`; null when no element starts there or the model is
// not one of the open design. It becomes the reference made last.
ElementRefP makeRef(DgnModelRefP model, uint32_t filePos);

// The reference of the element with id `elementId` in the model of `cache`; null when the cache is not one
// of the current generation or no element has that id. It becomes the reference made last.
ElementRefP findRefById(HstCacheP cache, uint64_t elementId);

// Decodes a reference of the current generation whose element still exists; false otherwise.
bool resolveRef(ElementRefP ref, DgnModelRefP* model, uint32_t* filePos);

// The element a reference of `model` stands for, its position in *filePos; null (and *filePos untouched)
// when the reference does not resolve or belongs to another model.
const HstElementHeader* refElement(ElementRefP ref, DgnModelRefP model, uint32_t* filePos);

// refElement, answered inline for the reference made last. REQUIRES: filePos not null.
[[gnu::always_inline]] inline const HstElementHeader* refElementInHand(ElementRefP ref, DgnModelRefP model,
                                                                       uint32_t* filePos) {
  if (const HstElementHeader* element = model::hint::lastRefElement(ref, model)) [[likely]] {
    *filePos = model::hint::decodeRef(ref).filePos;
    return element;
  }
  return refElement(ref, model, filePos);
}

// Forgets the look-up hint and the models of the open design; the next call numbers them anew, in a new
// generation.
void resetReferences();

}  // namespace hst::elements
