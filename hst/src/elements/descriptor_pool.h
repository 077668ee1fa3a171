// Descriptor memory: every HstElmdscr the host hands out (hst/elmdscr.h) is made and released here.
//
// A descriptor and its element bytes are one block, taken from per-size pools (the size class by bit width)
// and given back to them, so that reading an element allocates nothing once the pools hold blocks; a complex
// element read whole is one block with its components' descriptors and bytes. A descriptor handed out is the
// caller's until it is released; the pools keep only blocks given back.
#pragma once

#include <hst/elmdscr.h>
#include <hst/model.h>

#include <cstddef>
#include <cstdint>

namespace hst::elements {

// A new descriptor holding a copy of `bytes` bytes of `element`, with no links. Null when memory runs out.
HstElmdscr* newDescriptor(const void* element, size_t bytes, DgnModelRefP model, uint32_t filePos);

// Reads the element at `filePos` of `model` with all its components; null when no element starts there.
HstElmdscr* readTree(DgnModelRefP model, uint32_t filePos);

// hstElmdscr_read and hstElmdscr_freeAll (hst/elmdscr.h). What a filter mostly reads, an element without
// components at or next to the one looked up last, is made and given back without a call frame of its own.
uint32_t readDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model, uint32_t* nextPosP);
void freeDescriptors(HstElmdscr** dscrP);

// Releases one descriptor's memory (not its links), with the components read in its block. Null is fine.
// REQUIRES: `dscr` heads its block (a descriptor that newDescriptor or readTree made).
void freeDescriptor(HstElmdscr* dscr);

// Releases the chain that starts at `dscr`, each member with its components. Null is fine.
void freeChain(HstElmdscr* dscr);

// The number of descriptors handed out and not yet released.
size_t liveDescriptors();

// Frees the blocks the pools keep. Descriptors handed out before stay the caller's.
void resetDescriptorPool();

}  // namespace hst::elements
