#include "elements/descriptor_pool.h"

#include "elements/element_services.h"
#include "model/design.h"
#include "model/lookup_hint.h"
#include "util/free_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace hst::elements {
namespace {

// Descriptor memory: the descriptor, then the element bytes. Blocks come in size classes of 64 << k bytes of
// element room, k below kClasses; larger ones are not kept for reuse.
struct Block {
  HstElmdscr dscr;  // first, so that a descriptor's address is its block's
  uint32_t sizeClass;
  Block* nextFree;
};
constexpr size_t kHeadBytes = (sizeof(Block) + 7) & ~size_t{7};
constexpr uint32_t kClasses = 12;  // 64 bytes to 128 KiB
constexpr uint32_t kUnpooled = 0xFFFFFFFFu;
constexpr size_t kKeptPerClass = kPooled ? 32 : 0;

struct Pool {
  std::array<FreeList<Block>, kClasses> freeBlocks{};
  size_t live = 0;  // descriptors handed out
};

// Constant-initialised, so that the calls made for every element reach it without a guard.
constinit Pool thePool;

// The smallest k with bytes <= 64 << k, or kUnpooled past the largest class.
uint32_t sizeClassFor(size_t bytes) {
  if (bytes <= 64) return 0;
  const auto k = static_cast<uint32_t>(std::bit_width((bytes - 1) >> 6));
  return k < kClasses ? k : kUnpooled;
}

// A new block of size class k (or of `bytes` of room, unpooled); null when memory runs out.
[[gnu::noinline]] Block* allocateBlock(uint32_t k, size_t bytes) {
  size_t room = k == kUnpooled ? bytes : size_t{64} << k;
  auto* block = static_cast<Block*>(std::malloc(kHeadBytes + room));
  if (block != nullptr) block->sizeClass = k;
  return block;
}

// A kept block of size class k, taken from its list; null when there is none.
[[gnu::always_inline]] inline Block* takeKept(Pool& p, uint32_t k) {
  return k == kUnpooled ? nullptr : p.freeBlocks[k].take();
}

// Makes `block` the descriptor of a copy of `bytes` bytes of `element`, with no links.
[[gnu::always_inline]] inline HstElmdscr* fillDescriptor(Pool& p, Block* block, const void* element,
                                                         size_t bytes, DgnModelRefP model, uint32_t filePos) {
  block->nextFree = nullptr;
  HstElmdscr& d = block->dscr;
  d = HstElmdscr{};
  d.model = model;
  d.filePos = filePos;
  d.bytes = static_cast<uint32_t>(bytes);
  d.el = reinterpret_cast<HstElementHeader*>(reinterpret_cast<uint8_t*>(block) + kHeadBytes);
  ++p.live;
  if (bytes > 0) std::memcpy(d.el, element, bytes);
  return &d;
}

// newDescriptor, inline for the reads of a scan.
[[gnu::always_inline]] inline HstElmdscr* makeDescriptor(const void* element, size_t bytes,
                                                         DgnModelRefP model, uint32_t filePos) {
  Pool& p = thePool;
  const uint32_t k = sizeClassFor(bytes);
  Block* block = takeKept(p, k);
  if (block == nullptr) [[unlikely]] {
    block = allocateBlock(k, bytes);
    if (block == nullptr) return nullptr;
  }
  return fillDescriptor(p, block, element, bytes, model, filePos);
}

// Puts the block of `dscr` back on its size class's list and counts the descriptor gone; false (and nothing
// done) when the block is not kept: unpooled, or its list is full.
[[gnu::always_inline]] inline bool keep(Pool& p, HstElmdscr* dscr) {
  Block* block = reinterpret_cast<Block*>(dscr);
  const uint32_t k = block->sizeClass;
  if (k == kUnpooled || !p.freeBlocks[k].keep(block, kKeptPerClass)) return false;
  --p.live;
  return true;
}

void freeTree(HstElmdscr* dscr) {
  while (dscr != nullptr) {
    HstElmdscr* next = dscr->next;
    if (dscr->firstElem != nullptr) freeTree(dscr->firstElem);
    freeDescriptor(dscr);
    dscr = next;
  }
}

HstElmdscr* addComponents(HstElmdscr* d, DgnModelRefP model, size_t i, size_t end);

// The descriptor of the element at index `i` of the model's positions with its components, which are the
// elements up to index `limit` (exclusive) at most. Null when memory runs out. Inline, and the components
// out of line, so that the common element without components is read without a call frame of its own.
[[gnu::always_inline]] inline HstElmdscr* build(DgnModelRefP model, size_t i, size_t limit,
                                                HstElmdscr* parent) {
  // Read by index: the look-up hint stays on the element asked for, which its callers ask about next.
  const uint32_t pos = model->positions[i];
  const HstElementHeader* element = elementAtIndex(model, i);
  HstElmdscr* d = makeDescriptor(element, size_t{element->sizeWords} * 2, model, pos);
  if (d == nullptr) return nullptr;
  d->parent = parent;
  if (element->componentCount == 0) [[likely]]
    return d;
  return addComponents(d, model, i, std::min(i + 1 + size_t{element->componentCount}, limit));
}

// Links the descriptors of the components at indexes i + 1 to `end` (exclusive) under `d`; frees `d` and
// gives null when memory runs out.
[[gnu::noinline]] HstElmdscr* addComponents(HstElmdscr* d, DgnModelRefP model, size_t i, size_t end) {
  HstElmdscr* last = nullptr;
  for (size_t j = i + 1; j < end;) {
    const HstElementHeader* component = elementAtIndex(model, j);
    size_t childEnd = std::min(j + 1 + size_t{component->componentCount}, end);
    HstElmdscr* child = build(model, j, childEnd, d);
    if (child == nullptr) {
      freeTree(d);
      return nullptr;
    }
    if (last == nullptr) {
      d->firstElem = child;
    } else {
      last->next = child;
      child->previous = last;
    }
    last = child;
    j = childEnd;
  }
  return d;
}

// readDescriptor, the long way: any element, with its components.
[[gnu::noinline]] uint32_t readAnyDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model,
                                             uint32_t* nextPosP) {
  *dscrP = nullptr;
  if (!isModel(model)) return 0;
  HstElmdscr* dscr = readTree(model, filePos);
  if (dscr == nullptr) return 0;
  if (nextPosP != nullptr) *nextPosP = complexEndPosition(model, filePos);
  *dscrP = dscr;
  return dscr->bytes;
}

// freeDescriptors, the long way: any chain.
[[gnu::noinline]] void freeAnyDescriptors(HstElmdscr** dscrP) {
  freeTree(*dscrP);
  *dscrP = nullptr;
}

}  // namespace

HstElmdscr* newDescriptor(const void* element, size_t bytes, DgnModelRefP model, uint32_t filePos) {
  return makeDescriptor(element, bytes, model, filePos);
}

void freeDescriptor(HstElmdscr* dscr) {
  if (dscr == nullptr) return;
  Pool& p = thePool;
  if (keep(p, dscr)) return;
  --p.live;
  std::free(dscr);  // the block, whose first member the descriptor is
}

HstElmdscr* readTree(DgnModelRefP model, uint32_t filePos) {
  const ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return nullptr;
  return build(model, static_cast<size_t>(index), model->positions.size(), nullptr);
}

void freeChain(HstElmdscr* dscr) {
  freeTree(dscr);
}

uint32_t readDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model, uint32_t* nextPosP) {
  if (dscrP == nullptr) return 0;
  if (nextPosP == nullptr && hint::foundLast(model)) [[likely]] {
    const ptrdiff_t index = hintedIndex(model, filePos);
    if (index >= 0) {
      const HstElementHeader* element = elementAtIndex(model, static_cast<size_t>(index));
      const size_t bytes = size_t{element->sizeWords} * 2;
      Pool& p = thePool;
      Block* block = element->componentCount == 0 ? takeKept(p, sizeClassFor(bytes)) : nullptr;
      if (block != nullptr) {
        *dscrP = &block->dscr;
        fillDescriptor(p, block, element, bytes, model, filePos);
        return static_cast<uint32_t>(bytes);
      }
    }
  }
  return readAnyDescriptor(dscrP, filePos, model, nextPosP);
}

void freeDescriptors(HstElmdscr** dscrP) {
  if (dscrP == nullptr) return;
  HstElmdscr* dscr = *dscrP;
  if (dscr == nullptr) return;  // the tag chain of an element without tags, say
  if (dscr->firstElem == nullptr && dscr->next == nullptr && keep(thePool, dscr)) [[likely]] {
    *dscrP = nullptr;
    return;
  }
  freeAnyDescriptors(dscrP);
}

size_t liveDescriptors() {
  return thePool.live;
}

void resetDescriptorPool() {
  Pool& p = thePool;
  for (FreeList<Block>& kept : p.freeBlocks) kept.clear([](Block* block) { std::free(block); });
}

}  // namespace hst::elements
