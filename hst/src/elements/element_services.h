// The element services' internal interface: reading element bytes safely, the encoding of caches and element
// references, descriptor memory, and what the services keep (the draw record, counts of live objects).
//
// Caches and references are not pointers but values: the design generation, the model's index in the
// design, and (for a reference) the file position. A generation ends whenever the open design's models
// change, so the values of a design that has gone decode to nothing and never reach memory.
#pragma once

#include <hst/element.h>
#include <hst/elemref.h>
#include <hst/elmdscr.h>
#include <hst/model.h>
#include <hst/tag.h>

#include "model/design.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hst {

// Frees the descriptor and tag-value memory the services keep for reuse, forgets the draw record and starts a
// new generation of caches and references. Descriptors and values handed out before stay the caller's.
void resetElements();

// Forgets what the property query learnt of the callback objects' classes (which callbacks are the host's
// defaults), before a plug-in's library, and the classes with it, goes.
void forgetQueryClasses();

namespace elements {

// --- Element bytes. The element data a caller hands in may sit at any alignment: read it by copying.

// Copies the header of `element` into *header; false for null. Inline, so that a caller reading one field
// makes one load.
inline bool readHeader(const void* element, HstElementHeader* header) {
  if (element == nullptr) return false;
  std::memcpy(header, element, sizeof *header);
  return true;
}

// The element's size in bytes as its header says, at most HST_MAX_ELEMENT_BYTES; 0 for null.
inline size_t boundedSize(const void* element) {
  HstElementHeader header;
  if (!readHeader(element, &header)) return 0;
  return header.sizeWords * size_t{2} < HST_MAX_ELEMENT_BYTES ? header.sizeWords * size_t{2}
                                                              : size_t{HST_MAX_ELEMENT_BYTES};
}

// Copies the body of `element` (its first sizeof(T) bytes after the header) into *out when the element's
// bounded size holds it.
template <typename T>
bool readBody(const void* element, T* out) {
  if (element == nullptr || boundedSize(element) < sizeof(HstElementHeader) + sizeof(T)) return false;
  std::memcpy(out, static_cast<const uint8_t*>(element) + sizeof(HstElementHeader), sizeof(T));
  return true;
}

// The name of a cell (2) or shared cell (35), the text of a text (17): zero-terminated UTF-8 inside the
// element and its length in *bytes; null for another type or a malformed element.
const char* elementString(const void* element, size_t* bytes);

// --- Caches and references

// The cache of `model`; null when it is not a model of the open design.
HstCacheP makeCache(DgnModelRefP model);

// The model a cache stands for, or null for a null cache or one of an earlier generation.
DgnModelRefP cacheModel(HstCacheP cache);

// The reference of the element at `filePos` of `model`; null when no element starts there or the model is
// not one of the open design.
ElementRefP makeRef(DgnModelRefP model, uint32_t filePos);

// The reference of the element with id `elementId` in the model of `cache`; null when the cache is not one
// of the current generation or no element has that id.
ElementRefP findRefById(HstCacheP cache, uint64_t elementId);

// Decodes a reference of the current generation whose element still exists; false otherwise.
bool resolveRef(ElementRefP ref, DgnModelRefP* model, uint32_t* filePos);

// The element a reference of `model` stands for, its position in *filePos; null (and *filePos untouched)
// when the reference does not resolve or belongs to another model.
const HstElementHeader* refElement(ElementRefP ref, DgnModelRefP model, uint32_t* filePos);

// A number that changes whenever references handed out so far may stop resolving as they did (another design
// opened, the element services reset). What a reference resolved to can be kept while it stays the same.
// Inline: a handle asks it for every question.
inline uint64_t refEpoch();

// What refEpoch answers inline: the epoch and the design generation it was taken for (0: none yet, or the
// services were reset since). With them, the first model of the generation, mostly the active one, and the
// cache value that stands for it: the caches a filter asks for are mostly that model's.
struct EpochCache {
  uint64_t design = 0;
  uint64_t epoch = 0;
  DgnModelRefP firstModel = nullptr;
  uintptr_t firstCache = 0;
};
extern EpochCache epochCache;
uint64_t refEpochSlow();  // refEpoch, the long way

// The reference made last, with its model and element (value 0: none), kept while the epoch cache holds:
// a filter mostly resolves the reference it has just made. A design's store does not change while it is
// open, so the element stays where it was found.
struct LastRef {
  uint64_t value = 0;
  DgnModelRefP model = nullptr;
  const HstElementHeader* element = nullptr;
};
extern LastRef lastRef;

// True when the epoch cache holds for the open design, and with it lastRef. It reads the open design's
// generation as it stands: before the first is installed the long way answers.
[[gnu::always_inline]] inline bool epochHolds() {
  return epochCache.design != 0 && epochCache.design == model::installedGeneration;
}

// The element of `ref` when it is the reference made last, of `model`, and the epoch cache holds; null
// otherwise (the long way answers then).
[[gnu::always_inline]] inline const HstElementHeader* lastRefElement(ElementRefP ref, DgnModelRefP model) {
  return ref != nullptr && reinterpret_cast<uintptr_t>(ref) == lastRef.value && model == lastRef.model &&
                 epochHolds()
             ? lastRef.element
             : nullptr;
}

inline uint64_t refEpoch() {
  if (epochHolds()) [[likely]]
    return epochCache.epoch;
  return refEpochSlow();
}

// --- Descriptors

// A new descriptor holding a copy of `bytes` bytes of `element`, with no links. Null when memory runs out.
HstElmdscr* newDescriptor(const void* element, size_t bytes, DgnModelRefP model, uint32_t filePos);

// Reads the element at `filePos` of `model` with all its components; null when no element starts there.
HstElmdscr* readTree(DgnModelRefP model, uint32_t filePos);

// hstElmdscr_read and hstElmdscr_freeAll (hst/elmdscr.h). What a filter mostly reads, an element without
// components at or next to the one looked up last, is made and given back without a call frame of its own.
uint32_t readDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model, uint32_t* nextPosP);
void freeDescriptors(HstElmdscr** dscrP);

// Releases one descriptor's memory (not its links). Null is fine.
void freeDescriptor(HstElmdscr* dscr);

// Releases the chain that starts at `dscr`, each member with its components. Null is fine.
void freeChain(HstElmdscr* dscr);

// --- Tag values

// A new tag value of `type` with room for a string of `stringBytes` bytes and its terminator right after it
// (value.string points there, zero-filled); null when memory runs out.
HstTagValue* newTagValue(uint16_t type, size_t stringBytes);
void freeTagValue(HstTagValue* value);

// --- Text blocks: their text buffers are reused

// An empty buffer, with the capacity of one given back before when there is one.
std::u16string takeTextBuffer();
void giveTextBuffer(std::u16string&& buffer);

// The number of descriptors and of tag values handed out and not yet released.
size_t liveDescriptors();
size_t liveTagValues();

// --- The draw record of hstElmdscr_display

// The number of elements drawn since the start or the last reset.
uint64_t drawnCount();

// The file positions of the elements the last hstElmdscr_display call drew, in the order drawn.
const std::vector<uint32_t>& lastDrawn();

// Starts the record of one hstElmdscr_display call, then records one drawn element.
void beginDraw();
void recordDrawn(uint32_t filePos);

}  // namespace elements
}  // namespace hst
