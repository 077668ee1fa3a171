/*
 * Hands out tag values as single malloc blocks, with the header in front and the string bytes
 * behind it, and keeps a limited number of released blocks and UTF-16 buffers for later requests.
 * A value from newTagValue comes back through freeTagValue, which parks its block on the free list
 * or frees it; text buffers move through a vector used as a stack. All of this state sits in one
 * global pool that takes no lock here, so calls must not overlap.
 */
#include "elements/value_pool.h"

#include "elements/element_services.h"
#include "util/free_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace hst::elements {
namespace {

// Tag values: the value, then its string. Values whose string fits kValueRoom are kept for reuse.
struct ValueBlock {
  HstTagValue value;  // first, so that a value's address is its block's
  size_t room;
  ValueBlock* nextFree;
};
// Rounds the header up to a multiple of 8, so that a 25-byte header would take 32 and the string
// behind it starts aligned.
constexpr size_t kValueHead = (sizeof(ValueBlock) + 7) & ~size_t{7};
constexpr size_t kValueRoom = 128;
constexpr size_t kKeptValues = kPooled ? 32 : 0;

constexpr size_t kKeptTextBuffers = kPooled ? 8 : 0;
constexpr size_t kLargestKeptText = 65536;  // code units; a larger buffer goes

struct Pool {
  util::FreeList<ValueBlock> freeValues;
  size_t liveValues = 0;
  std::vector<std::u16string> textBuffers;  // given back by text blocks
};

constinit Pool thePool;

}  // namespace

HstTagValue* newTagValue(uint16_t type, size_t stringBytes) {
  Pool& p = thePool;
  // The terminator needs a byte as well: 127 string bytes still fit the 128 of a kept block, while
  // 128 go to a block of their own.
  ValueBlock* block = stringBytes < kValueRoom ? p.freeValues.take() : nullptr;
  if (block == nullptr) {
    // A short string still gets the full kValueRoom, which lets its block serve any other short
    // string later.
    size_t room = std::max(stringBytes + 1, kValueRoom);
    void* memory = std::malloc(kValueHead + room);
    if (memory == nullptr) return nullptr;
    block = static_cast<ValueBlock*>(memory);
    block->room = room;
  }
  block->nextFree = nullptr;
  char* text = reinterpret_cast<char*>(block) + kValueHead;
  // A reused block still holds its last string, so the part this caller sees is cleared again.
  std::memset(text, 0, stringBytes + 1);
  block->value = HstTagValue{};
  block->value.type = type;
  if (type == HST_TAG_STRING) {
    block->value.stringBytes = static_cast<uint32_t>(stringBytes);
    block->value.value.string = text;
  }
  ++p.liveValues;
  return &block->value;
}

void freeTagValue(HstTagValue* value) {
  if (value == nullptr) return;
  Pool& p = thePool;
  auto* block = reinterpret_cast<ValueBlock*>(value);
  --p.liveValues;
  // Blocks made for long strings have a room of at least 129, so equality picks out just the ones
  // that newTagValue can reuse.
  if (block->room == kValueRoom && p.freeValues.keep(block, kKeptValues)) return;
  std::free(block);
}

size_t liveTagValues() {
  return thePool.liveValues;
}

std::u16string takeTextBuffer() {
  Pool& p = thePool;
  if (p.textBuffers.empty()) return std::u16string();
  std::u16string buffer = std::move(p.textBuffers.back());
  p.textBuffers.pop_back();
  buffer.clear();
  return buffer;
}

void giveTextBuffer(std::u16string&& buffer) {
  Pool& p = thePool;
  // A buffer that is turned down is not moved from: it stays with the caller, whose string then
  // frees it.
  if (p.textBuffers.size() < kKeptTextBuffers && buffer.capacity() <= kLargestKeptText)
    p.textBuffers.push_back(std::move(buffer));
}

// The live count is left alone, since values still handed out are released later through
// freeTagValue.
void resetValuePool() {
  Pool& p = thePool;
  p.freeValues.clear([](ValueBlock* block) { std::free(block); });
  p.textBuffers.clear();
  p.textBuffers.shrink_to_fit();
}

}  // namespace hst::elements
