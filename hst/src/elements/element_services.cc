#include "elements/element_services.h"

#include "model/design.h"
#include "model/element_kinds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <new>
#include <utility>

// Under AddressSanitizer every descriptor and value is a block of its own, so that a use after release is
// caught rather than hidden by reuse.
#if defined(__SANITIZE_ADDRESS__)
#define HST_ELEMENTS_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HST_ELEMENTS_POOL 0
#endif
#endif
#ifndef HST_ELEMENTS_POOL
#define HST_ELEMENTS_POOL 1
#endif

static_assert(sizeof(void*) == 8, "element references are 64-bit values");

namespace hst {
namespace elements {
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
constexpr size_t kKeptPerClass = HST_ELEMENTS_POOL ? 32 : 0;

// Tag values: the value, then its string. Values whose string fits kValueRoom are kept for reuse.
struct ValueBlock {
  HstTagValue value;  // first, as above
  size_t room;
  ValueBlock* nextFree;
};
constexpr size_t kValueHead = (sizeof(ValueBlock) + 7) & ~size_t{7};
constexpr size_t kValueRoom = 128;
constexpr size_t kKeptValues = HST_ELEMENTS_POOL ? 32 : 0;

constexpr size_t kKeptTextBuffers = HST_ELEMENTS_POOL ? 8 : 0;
constexpr size_t kLargestKeptText = 65536;  // code units; a larger buffer goes

constexpr uint32_t kGenerationBits = 24;
constexpr uint32_t kGenerationMask = (1u << kGenerationBits) - 1;
constexpr size_t kMaxModels = 255;

struct State {
  uint32_t generation = 1;           // of caches and references, 1 to kGenerationMask
  uint64_t epoch = 1;                // counts the generations, never wraps
  bool synced = false;               // `models` holds the open design's models
  uint64_t design = 0;               // the design generation `models` belong to
  std::vector<DgnModelRefP> models;  // the models of the generation
  std::array<Block*, kClasses> freeBlocks{};
  std::array<size_t, kClasses> freeCounts{};
  ValueBlock* freeValues = nullptr;
  size_t freeValueCount = 0;
  size_t liveDescriptors = 0;
  size_t liveValues = 0;
  uint64_t drawn = 0;
  std::vector<uint32_t> lastDrawn;
  std::vector<std::u16string> textBuffers;  // given back by text blocks
};

// Constant-initialised, so that the calls made for every element reach it without a guard.
constinit State theState;

State& state() {
  return theState;
}

void nextGeneration(State& s) {
  ++s.epoch;
  s.generation = (s.generation + 1) & kGenerationMask;
  if (s.generation == 0) s.generation = 1;
}

// A cache value for the model at index `index` of generation `generation`.
[[gnu::always_inline]] inline HstCacheP cacheFor(uint32_t generation, uint64_t index) {
  return reinterpret_cast<HstCacheP>(static_cast<uintptr_t>(uint64_t{generation} << 8 | (index + 1)));
}

// A reference value: the generation, the model's index + 1 and the element's file position.
[[gnu::always_inline]] inline uint64_t refValue(uint64_t generation, uint64_t indexPlusOne, uint32_t pos) {
  return generation << 40 | indexPlusOne << 32 | pos;
}

// Starts a new generation when another design has become the open one since the last call, so that caches and
// references handed out for an earlier design, even one whose models had the same addresses, resolve to
// nothing.
void resync(State& s, uint64_t design) {
  if (s.synced) nextGeneration(s);
  s.models = designModels();
  s.design = design;
  s.synced = true;
  lastRef = LastRef{};
  epochCache = EpochCache{design, s.epoch, s.models.empty() ? nullptr : s.models.front(),
                          reinterpret_cast<uintptr_t>(cacheFor(s.generation, 0))};
}

// Inline: caches and references are made and resolved several times for every element a scan passes.
[[gnu::always_inline]] inline State& synced() {
  State& s = state();
  const uint64_t design = designGeneration();
  if (!s.synced || design != s.design) [[unlikely]]
    resync(s, design);
  return s;
}

// The index of `model` in the current generation, or -1.
[[gnu::always_inline]] inline ptrdiff_t modelIndex(const State& s, DgnModelRefP model) {
  if (model == nullptr) return -1;
  if (!s.models.empty() && s.models.front() == model) return 0;  // the first model, mostly the active one
  auto found = std::find(s.models.begin(), s.models.end(), model);
  if (found == s.models.end() || found - s.models.begin() >= static_cast<ptrdiff_t>(kMaxModels)) return -1;
  return found - s.models.begin();
}

// The model of `index` + 1 in generation `generation`, or null.
[[gnu::always_inline]] inline DgnModelRefP modelOf(const State& s, uint64_t generation,
                                                   uint64_t indexPlusOne) {
  if (generation != s.generation || indexPlusOne == 0 || indexPlusOne > s.models.size()) return nullptr;
  return s.models[indexPlusOne - 1];
}

// The smallest k with bytes <= 64 << k, or kUnpooled past the largest class.
uint32_t sizeClassFor(size_t bytes) {
  if (bytes <= 64) return 0;
  const auto k = static_cast<uint32_t>(std::bit_width((bytes - 1) >> 6));
  return k < kClasses ? k : kUnpooled;
}

}  // namespace

// --- Element bytes

const char* elementString(const void* element, size_t* bytes) {
  HstElementHeader header;
  if (!readHeader(element, &header)) return nullptr;
  size_t size = boundedSize(element);
  size_t at = sizeof(HstElementHeader);
  uint32_t count = 0;
  switch (header.type) {
    case kinds::kCell: {
      kinds::CellBody b;
      if (!readBody(element, &b)) return nullptr;
      at += sizeof b;
      count = b.nameBytes;
      break;
    }
    case kinds::kSharedCell: {
      kinds::SharedCellBody b;
      if (!readBody(element, &b)) return nullptr;
      at += sizeof b;
      count = b.nameBytes;
      break;
    }
    case kinds::kText: {
      kinds::TextBody b;
      if (!readBody(element, &b)) return nullptr;
      at += sizeof b;
      count = b.byteCount;
      break;
    }
    default:
      return nullptr;
  }
  const char* text = kinds::textAt(element, size, at, count);
  if (text != nullptr && bytes != nullptr) *bytes = count;
  return text;
}

// --- Caches and references

namespace {

// makeCache, the long way.
[[gnu::noinline]] HstCacheP cacheOf(DgnModelRefP model) {
  const State& s = synced();
  ptrdiff_t index = modelIndex(s, model);
  if (index < 0) return nullptr;
  return cacheFor(s.generation, static_cast<uint64_t>(index));
}

}  // namespace

// Asked for every reference a filter looks up, mostly for the first model, the active one.
HstCacheP makeCache(DgnModelRefP model) {
  if (epochHolds() && model != nullptr && model == epochCache.firstModel) [[likely]]
    return reinterpret_cast<HstCacheP>(epochCache.firstCache);
  return cacheOf(model);
}

DgnModelRefP cacheModel(HstCacheP cache) {
  const State& s = synced();
  auto value = reinterpret_cast<uintptr_t>(cache);
  return modelOf(s, value >> 8, value & 0xFF);
}

namespace {

ElementRefP remembered(uint64_t value, DgnModelRefP model, const HstElementHeader* element) {
  lastRef = LastRef{value, model, element};
  return reinterpret_cast<ElementRefP>(static_cast<uintptr_t>(value));
}

// The reference of the element at `pos` of `model`, the model of cache value `cache` of the current
// generation.
[[gnu::always_inline]] inline ElementRefP refInCache(uintptr_t cache, DgnModelRefP model, uint32_t pos) {
  // The cache's generation and model index are the reference's: no second look-up of the model or the
  // element.
  return remembered(refValue(cache >> 8, cache & 0xFF, pos), model,
                    reinterpret_cast<const HstElementHeader*>(model->store.data() + pos));
}

}  // namespace

ElementRefP makeRef(DgnModelRefP model, uint32_t filePos) {
  State& s = synced();
  ptrdiff_t index = modelIndex(s, model);
  const HstElementHeader* element = index < 0 ? nullptr : elementAt(model, filePos);
  if (element == nullptr) return nullptr;
  return remembered(refValue(s.generation, static_cast<uint64_t>(index + 1), filePos), model, element);
}

namespace {

// findRefById, the long way.
[[gnu::noinline]] ElementRefP refById(HstCacheP cache, uint64_t elementId) {
  State& s = synced();
  const auto value = reinterpret_cast<uintptr_t>(cache);
  DgnModelRefP model = modelOf(s, value >> 8, value & 0xFF);
  if (model == nullptr) return nullptr;
  const uint32_t pos = findElementById(model, elementId);
  if (pos == kNoPosition) return nullptr;
  return refInCache(value, model, pos);
}

}  // namespace

// A filter mostly looks up the element in hand, by the cache of the first model, the model found last:
// answered inline.
ElementRefP findRefById(HstCacheP cache, uint64_t elementId) {
  const auto value = reinterpret_cast<uintptr_t>(cache);
  DgnModelRefP model = epochCache.firstModel;
  if (epochHolds() && value == epochCache.firstCache && model != nullptr && model == model::lastModelFound)
      [[likely]] {
    const uint32_t pos = recentElementById(model, elementId);
    if (pos != kNoPosition) return refInCache(value, model, pos);
  }
  return refById(cache, elementId);
}

bool resolveRef(ElementRefP ref, DgnModelRefP* model, uint32_t* filePos) {
  const State& s = synced();
  auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ref));
  DgnModelRefP m = modelOf(s, value >> 40, (value >> 32) & 0xFF);
  auto pos = static_cast<uint32_t>(value);
  if (m == nullptr || elementAt(m, pos) == nullptr) return false;
  if (model != nullptr) *model = m;
  if (filePos != nullptr) *filePos = pos;
  return true;
}

const HstElementHeader* refElement(ElementRefP ref, DgnModelRefP model, uint32_t* filePos) {
  const State& s = synced();
  const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ref));
  if (value == lastRef.value && value != 0) {
    if (model != lastRef.model) return nullptr;
    *filePos = static_cast<uint32_t>(value);
    return lastRef.element;
  }
  const uint64_t indexPlusOne = (value >> 32) & 0xFF;
  if ((value >> 40) != s.generation || indexPlusOne == 0 || indexPlusOne > s.models.size() ||
      s.models[indexPlusOne - 1] != model || model == nullptr)
    return nullptr;
  const auto pos = static_cast<uint32_t>(value);
  const HstElementHeader* element = elementAt(model, pos);
  if (element != nullptr) *filePos = pos;
  return element;
}

constinit EpochCache epochCache;
constinit LastRef lastRef;

uint64_t refEpochSlow() {
  return synced().epoch;
}

// --- Descriptors

namespace {

// A new block of size class k (or of `bytes` of room, unpooled); null when memory runs out.
[[gnu::noinline]] Block* allocateBlock(uint32_t k, size_t bytes) {
  size_t room = k == kUnpooled ? bytes : size_t{64} << k;
  auto* block = static_cast<Block*>(std::malloc(kHeadBytes + room));
  if (block != nullptr) block->sizeClass = k;
  return block;
}

// A kept block of size class k, taken from its list; null when there is none.
[[gnu::always_inline]] inline Block* takeKept(State& s, uint32_t k) {
  if (k == kUnpooled || s.freeBlocks[k] == nullptr) return nullptr;
  Block* block = s.freeBlocks[k];
  s.freeBlocks[k] = block->nextFree;
  --s.freeCounts[k];
  return block;
}

// Makes `block` the descriptor of a copy of `bytes` bytes of `element`, with no links.
[[gnu::always_inline]] inline HstElmdscr* fillDescriptor(State& s, Block* block, const void* element,
                                                         size_t bytes, DgnModelRefP model, uint32_t filePos) {
  block->nextFree = nullptr;
  HstElmdscr& d = block->dscr;
  d = HstElmdscr{};
  d.model = model;
  d.filePos = filePos;
  d.bytes = static_cast<uint32_t>(bytes);
  d.el = reinterpret_cast<HstElementHeader*>(reinterpret_cast<uint8_t*>(block) + kHeadBytes);
  ++s.liveDescriptors;
  if (bytes > 0) std::memcpy(d.el, element, bytes);
  return &d;
}

// newDescriptor, inline for the reads of a scan.
[[gnu::always_inline]] inline HstElmdscr* makeDescriptor(const void* element, size_t bytes,
                                                         DgnModelRefP model, uint32_t filePos) {
  State& s = state();
  const uint32_t k = sizeClassFor(bytes);
  Block* block = takeKept(s, k);
  if (block == nullptr) [[unlikely]] {
    block = allocateBlock(k, bytes);
    if (block == nullptr) return nullptr;
  }
  return fillDescriptor(s, block, element, bytes, model, filePos);
}

}  // namespace

HstElmdscr* newDescriptor(const void* element, size_t bytes, DgnModelRefP model, uint32_t filePos) {
  return makeDescriptor(element, bytes, model, filePos);
}

namespace {

// Puts the block of `dscr` back on its size class's list and counts the descriptor gone; false (and nothing
// done) when the block is not kept: unpooled, or its list is full.
[[gnu::always_inline]] inline bool keep(State& s, HstElmdscr* dscr) {
  Block* block = reinterpret_cast<Block*>(dscr);
  const uint32_t k = block->sizeClass;
  if (k == kUnpooled || s.freeCounts[k] >= kKeptPerClass) return false;
  --s.liveDescriptors;
  block->nextFree = s.freeBlocks[k];
  s.freeBlocks[k] = block;
  ++s.freeCounts[k];
  return true;
}

}  // namespace

void freeDescriptor(HstElmdscr* dscr) {
  if (dscr == nullptr) return;
  State& s = state();
  if (keep(s, dscr)) return;
  --s.liveDescriptors;
  std::free(dscr);  // the block, whose first member the descriptor is
}

namespace {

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

}  // namespace

HstElmdscr* readTree(DgnModelRefP model, uint32_t filePos) {
  const ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return nullptr;
  return build(model, static_cast<size_t>(index), model->positions.size(), nullptr);
}

void freeChain(HstElmdscr* dscr) {
  freeTree(dscr);
}

namespace {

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

uint32_t readDescriptor(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model, uint32_t* nextPosP) {
  if (dscrP == nullptr) return 0;
  if (nextPosP == nullptr && model != nullptr && model == model::lastModelFound) [[likely]] {
    const ptrdiff_t index = hintedIndex(model, filePos);
    if (index >= 0) {
      const HstElementHeader* element = elementAtIndex(model, static_cast<size_t>(index));
      const size_t bytes = size_t{element->sizeWords} * 2;
      State& s = state();
      Block* block = element->componentCount == 0 ? takeKept(s, sizeClassFor(bytes)) : nullptr;
      if (block != nullptr) {
        *dscrP = &block->dscr;
        fillDescriptor(s, block, element, bytes, model, filePos);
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
  if (dscr->firstElem == nullptr && dscr->next == nullptr && keep(state(), dscr)) [[likely]] {
    *dscrP = nullptr;
    return;
  }
  freeAnyDescriptors(dscrP);
}

// --- Tag values

HstTagValue* newTagValue(uint16_t type, size_t stringBytes) {
  State& s = state();
  ValueBlock* block = nullptr;
  if (stringBytes < kValueRoom && s.freeValues != nullptr) {
    block = s.freeValues;
    s.freeValues = block->nextFree;
    --s.freeValueCount;
  } else {
    size_t room = std::max(stringBytes + 1, kValueRoom);
    void* memory = std::malloc(kValueHead + room);
    if (memory == nullptr) return nullptr;
    block = static_cast<ValueBlock*>(memory);
    block->room = room;
  }
  block->nextFree = nullptr;
  char* text = reinterpret_cast<char*>(block) + kValueHead;
  std::memset(text, 0, stringBytes + 1);
  block->value = HstTagValue{};
  block->value.type = type;
  if (type == HST_TAG_STRING) {
    block->value.stringBytes = static_cast<uint32_t>(stringBytes);
    block->value.value.string = text;
  }
  ++s.liveValues;
  return &block->value;
}

void freeTagValue(HstTagValue* value) {
  if (value == nullptr) return;
  State& s = state();
  auto* block = reinterpret_cast<ValueBlock*>(value);
  --s.liveValues;
  if (block->room == kValueRoom && s.freeValueCount < kKeptValues) {
    block->nextFree = s.freeValues;
    s.freeValues = block;
    ++s.freeValueCount;
    return;
  }
  std::free(block);
}

std::u16string takeTextBuffer() {
  State& s = state();
  if (s.textBuffers.empty()) return std::u16string();
  std::u16string buffer = std::move(s.textBuffers.back());
  s.textBuffers.pop_back();
  buffer.clear();
  return buffer;
}

void giveTextBuffer(std::u16string&& buffer) {
  State& s = state();
  if (s.textBuffers.size() < kKeptTextBuffers && buffer.capacity() <= kLargestKeptText)
    s.textBuffers.push_back(std::move(buffer));
}

size_t liveDescriptors() {
  return state().liveDescriptors;
}

size_t liveTagValues() {
  return state().liveValues;
}

// --- The draw record

uint64_t drawnCount() {
  return state().drawn;
}

const std::vector<uint32_t>& lastDrawn() {
  return state().lastDrawn;
}

void beginDraw() {
  state().lastDrawn.clear();
}

void recordDrawn(uint32_t filePos) {
  State& s = state();
  ++s.drawn;
  s.lastDrawn.push_back(filePos);
}

}  // namespace elements

void resetElements() {
  elements::State& s = elements::state();
  for (uint32_t k = 0; k < elements::kClasses; ++k) {
    while (elements::Block* block = s.freeBlocks[k]) {
      s.freeBlocks[k] = block->nextFree;
      std::free(block);
    }
    s.freeCounts[k] = 0;
  }
  while (elements::ValueBlock* block = s.freeValues) {
    s.freeValues = block->nextFree;
    std::free(block);
  }
  s.freeValueCount = 0;
  s.textBuffers.clear();
  s.textBuffers.shrink_to_fit();
  s.drawn = 0;
  s.lastDrawn.clear();
  s.lastDrawn.shrink_to_fit();
  s.models.clear();
  s.synced = false;
  elements::lastRef = elements::LastRef{};
  elements::nextGeneration(s);
  elements::epochCache = elements::EpochCache{};
}

}  // namespace hst
