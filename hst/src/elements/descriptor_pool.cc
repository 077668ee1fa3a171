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

// Descriptor memory: the descriptor, then the element bytes. A complex element is read into one block: its
// header's descriptor is the block's, its components' descriptors follow in file order, then the bytes of
// all of them, copied at once (a complex element's members are contiguous in the store). Blocks come in
// size classes of 64 << k bytes of room, k below kClasses; larger ones are not kept for reuse.
struct Block {
  HstElmdscr dscr;  // first, so that a descriptor's address is its block's
  uint32_t sizeClass;
  uint32_t members;  // the descriptors in the block: 1, or the complex element's with its components
  Block* nextFree;
};
constexpr size_t kHeadBytes = (sizeof(Block) + 7) & ~size_t{7};
constexpr uint32_t kClasses = 12;  // 64 bytes to 128 KiB
constexpr uint32_t kUnpooled = 0xFFFFFFFFu;
constexpr size_t kKeptPerClass = kPooled ? 32 : 0;

struct Pool {
  std::array<util::FreeList<Block>, kClasses> freeBlocks{};
  size_t live = 0;  // descriptors handed out
  // A block of an element without components given back, kept out of the lists: the next such element,
  // which is mostly read right after, takes it when it has the room, without a list of its own. Of the
  // blocks given back while it waits, the larger stays the spare, so that it soon has the room for any
  // element of the drawing.
  Block* spare = nullptr;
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
  block->members = 1;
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

// A block of at least `bytes` of room: kept, or new. Null when memory runs out.
[[gnu::always_inline]] inline Block* blockFor(Pool& p, size_t bytes) {
  const uint32_t k = sizeClassFor(bytes);
  Block* block = takeKept(p, k);
  if (block == nullptr) [[unlikely]]
    block = allocateBlock(k, bytes);
  return block;
}

// newDescriptor, inline for the reads of a scan.
[[gnu::always_inline]] inline HstElmdscr* makeDescriptor(const void* element, size_t bytes,
                                                         DgnModelRefP model, uint32_t filePos) {
  Pool& p = thePool;
  Block* block = blockFor(p, bytes);
  if (block == nullptr) return nullptr;
  return fillDescriptor(p, block, element, bytes, model, filePos);
}

// The component descriptors of a complex element's block, and whether `dscr` is one of them.
HstElmdscr* componentsOf(Block* block) {
  return reinterpret_cast<HstElmdscr*>(reinterpret_cast<uint8_t*>(block) + kHeadBytes);
}
bool holds(Block* block, const HstElmdscr* dscr) {
  const HstElmdscr* first = componentsOf(block);
  return block->members > 1 && dscr >= first && dscr < first + (block->members - 1);
}

// True when `block` holds a complex element whose header and components link to nothing but components of
// the block (nothing linked in from elsewhere), so that releasing the header releases the whole tree.
bool linksStayInside(Block* block) {
  if (block->members <= 1) return false;
  const HstElmdscr* first = componentsOf(block);
  const HstElmdscr* end = first + (block->members - 1);
  auto inside = [first, end](const HstElmdscr* d) { return d == nullptr || (d >= first && d < end); };
  if (!inside(block->dscr.firstElem)) return false;
  for (const HstElmdscr* d = first; d != end; ++d)
    if (!inside(d->next) || !inside(d->firstElem)) return false;
  return true;
}

// Puts the block of `dscr` back on its size class's list and counts its descriptors gone; false (and nothing
// done) when the block is not kept: unpooled, or its list is full.
[[gnu::always_inline]] inline bool keep(Pool& p, HstElmdscr* dscr) {
  Block* block = reinterpret_cast<Block*>(dscr);
  const uint32_t k = block->sizeClass;
  if (k == kUnpooled || !p.freeBlocks[k].keep(block, kKeptPerClass)) return false;
  p.live -= block->members;
  return true;
}

// Releases the chain that starts at `dscr`, each member with its components. `inside` is the block of the
// complex element whose components these are, or null: its components go with its block, and anything else
// linked in is released as its own.
void freeTree(HstElmdscr* dscr, Block* inside) {
  while (dscr != nullptr) {
    HstElmdscr* next = dscr->next;
    const bool member = inside != nullptr && holds(inside, dscr);
    if (dscr->firstElem != nullptr)
      freeTree(dscr->firstElem, member ? inside : reinterpret_cast<Block*>(dscr));
    if (!member) freeDescriptor(dscr);
    dscr = next;
  }
}

// Links under `d` (the descriptor of the element at index i) the descriptors of the components at indexes
// i + 1 to `end` (exclusive): descriptor j of the block's components is the element at index `first` + 1 + j.
// `bytes` holds the copy of the elements from the one at index `first` on.
void linkComponents(HstElmdscr* d, DgnModelRefP model, size_t i, size_t end, HstElmdscr* components,
                    size_t first, uint8_t* bytes) {
  const uint32_t base = model->positions[first];
  HstElmdscr* last = nullptr;
  for (size_t j = i + 1; j < end;) {
    const HstElementHeader* component = model::elementAtIndex(model, j);
    const size_t childEnd = std::min(j + 1 + size_t{component->componentCount}, end);
    HstElmdscr* child = &components[j - first - 1];
    const uint32_t filePos = model->positions[j];
    *child = HstElmdscr{nullptr,
                        last,
                        nullptr,
                        d,
                        model,
                        filePos,
                        component->sizeWords * 2,
                        reinterpret_cast<HstElementHeader*>(bytes + (filePos - base))};
    if (last == nullptr)
      d->firstElem = child;
    else
      last->next = child;
    last = child;
    if (childEnd > j + 1) linkComponents(child, model, j, childEnd, components, first, bytes);
    j = childEnd;
  }
}

// The descriptor of the complex element at index `i` of the model's positions with its components, which are
// the elements up to index `limit` (exclusive) at most, all in one block. Null when memory runs out.
[[gnu::noinline]] HstElmdscr* buildComplex(DgnModelRefP model, size_t i, size_t limit) {
  const HstElementHeader* header = model::elementAtIndex(model, i);
  const size_t end = std::min(i + 1 + size_t{header->componentCount}, limit);
  const size_t members = end - i;
  const uint32_t pos = model->positions[i];
  // The members are contiguous in the store and each is a multiple of 8 bytes: one copy of all of them.
  const size_t rangeBytes =
      size_t{model->positions[end - 1] - pos} + size_t{model::elementAtIndex(model, end - 1)->sizeWords} * 2;
  const size_t descriptorBytes = (members - 1) * sizeof(HstElmdscr);
  Pool& p = thePool;
  Block* block = blockFor(p, descriptorBytes + rangeBytes);
  if (block == nullptr) return nullptr;
  HstElmdscr* components = componentsOf(block);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(components) + descriptorBytes;
  std::memcpy(bytes, header, rangeBytes);
  block->nextFree = nullptr;
  block->members = static_cast<uint32_t>(members);
  HstElmdscr& d = block->dscr;
  d = HstElmdscr{};
  d.model = model;
  d.filePos = pos;
  d.bytes = header->sizeWords * 2;
  d.el = reinterpret_cast<HstElementHeader*>(bytes);
  p.live += members;
  linkComponents(&d, model, i, end, components, i, bytes);
  return &d;
}

// The descriptor of the element at index `i` of the model's positions with its components, which are the
// elements up to index `limit` (exclusive) at most. Null when memory runs out. Inline, and a complex element
// out of line, so that the common element without components is read without a call frame of its own.
[[gnu::always_inline]] inline HstElmdscr* build(DgnModelRefP model, size_t i, size_t limit) {
  // Read by index: the look-up hint stays on the element asked for, which its callers ask about next.
  const HstElementHeader* element = model::elementAtIndex(model, i);
  if (element->componentCount != 0 && i + 1 < limit) return buildComplex(model, i, limit);
  return makeDescriptor(element, size_t{element->sizeWords} * 2, model, model->positions[i]);
}

// readDescriptor, the long way: any element, with its components.
[[gnu::noinline]] uint32_t readAnyDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model,
                                             uint32_t* nextPosP) {
  *dscrP = nullptr;
  if (!model::isModel(model)) return 0;
  HstElmdscr* dscr = readTree(model, filePos);
  if (dscr == nullptr) return 0;
  if (nextPosP != nullptr) *nextPosP = model::complexEndPosition(model, filePos);
  *dscrP = dscr;
  return dscr->bytes;
}

// readDescriptor of a complex element in hand, at index `i` of the model's positions: its block built from
// the index found, without finding the element again.
[[gnu::noinline]] uint32_t readComplex(HstElmdscr** dscrP, DgnModelRefP model, size_t i) {
  const size_t limit = model->positions.size();
  if (i + 1 >= limit) return readAnyDescriptor(dscrP, model->positions[i], model, nullptr);
  HstElmdscr* dscr = buildComplex(model, i, limit);
  *dscrP = dscr;
  return dscr == nullptr ? 0 : dscr->bytes;
}

// freeDescriptors, the long way: any chain. A complex element given back as it was read, its links all
// inside its block, goes with its block at once.
[[gnu::noinline]] void freeAnyDescriptors(HstElmdscr** dscrP) {
  HstElmdscr* dscr = *dscrP;
  if (dscr->next == nullptr && linksStayInside(reinterpret_cast<Block*>(dscr)))
    freeDescriptor(dscr);
  else
    freeTree(dscr, nullptr);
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
  p.live -= reinterpret_cast<Block*>(dscr)->members;
  std::free(dscr);  // the block, whose first member the descriptor is
}

HstElmdscr* readTree(DgnModelRefP model, uint32_t filePos) {
  const ptrdiff_t index = model::elementIndex(model, filePos);
  if (index < 0) return nullptr;
  return build(model, static_cast<size_t>(index), model->positions.size());
}

void freeChain(HstElmdscr* dscr) {
  freeTree(dscr, nullptr);
}

uint32_t readDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model, uint32_t* nextPosP) {
  if (dscrP == nullptr) return 0;
  if (nextPosP == nullptr && model::hint::foundLast(model)) [[likely]] {
    const ptrdiff_t index = model::hintedIndex(model, filePos);
    if (index >= 0) {
      const HstElementHeader* element = model::elementAtIndex(model, static_cast<size_t>(index));
      const size_t bytes = size_t{element->sizeWords} * 2;
      Pool& p = thePool;
      Block* block = nullptr;
      if (element->componentCount == 0) [[likely]] {
        block = p.spare;
        if (block != nullptr && bytes <= size_t{64} << block->sizeClass) [[likely]]
          p.spare = nullptr;
        else
          block = takeKept(p, sizeClassFor(bytes));
      }
      if (block != nullptr) {
        *dscrP = &block->dscr;
        fillDescriptor(p, block, element, bytes, model, filePos);
        return static_cast<uint32_t>(bytes);
      }
      if (element->componentCount != 0) return readComplex(dscrP, model, static_cast<size_t>(index));
    }
  }
  return readAnyDescriptor(dscrP, filePos, model, nextPosP);
}

namespace {

// Makes the block of *dscrP, given back and larger than the spare, the spare, and sets *dscrP to null; the
// spare goes on its list (or is freed when the list is full). Out of line and called last, so that the
// common release stays a leaf: once the spare has the room for the drawing's elements, reads take it and
// this is not called again.
[[gnu::noinline, gnu::cold]] void replaceSpare(Pool& p, HstElmdscr** dscrP) {
  Block* old = p.spare;
  if (!p.freeBlocks[old->sizeClass].keep(old, kKeptPerClass)) std::free(old);
  --p.live;
  p.spare = reinterpret_cast<Block*>(*dscrP);
  *dscrP = nullptr;
}

}  // namespace

void freeDescriptors(HstElmdscr** dscrP) {
  if (dscrP == nullptr) return;
  HstElmdscr* dscr = *dscrP;
  if (dscr == nullptr) return;  // the tag chain of an element without tags, say
  if (dscr->firstElem == nullptr && dscr->next == nullptr) [[likely]] {
    Pool& p = thePool;
    Block* block = reinterpret_cast<Block*>(dscr);
    if (kPooled && block->sizeClass != kUnpooled) {
      if (p.spare == nullptr) [[likely]] {
        --p.live;
        p.spare = block;
        *dscrP = nullptr;
        return;
      }
      if (block->sizeClass > p.spare->sizeClass) [[unlikely]]
        return replaceSpare(p, dscrP);
    }
    if (keep(p, dscr)) {
      *dscrP = nullptr;
      return;
    }
  }
  freeAnyDescriptors(dscrP);
}

size_t liveDescriptors() {
  return thePool.live;
}

void resetDescriptorPool() {
  Pool& p = thePool;
  std::free(p.spare);
  p.spare = nullptr;
  for (util::FreeList<Block>& kept : p.freeBlocks) kept.clear([](Block* block) { std::free(block); });
}

}  // namespace hst::elements
