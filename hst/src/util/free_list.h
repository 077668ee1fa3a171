// A free list: the blocks a memory pool keeps for reuse instead of handing them back to malloc, linked
// through each block's own `nextFree` field, with their count. It owns nothing: the pool decides what to keep
// and how to free it. Constant-initialised, so that a pool holding one is reached without a guard.
#pragma once

#include <cstddef>

namespace hst::util {

// REQUIRES: Block has a member `Block* nextFree`.
template <typename Block>
class FreeList {
 public:
  // The block at the front, taken off the list; null when the list is empty.
  Block* take() {
    Block* block = head_;
    if (block == nullptr) return nullptr;
    head_ = block->nextFree;
    --count_;
    return block;
  }

  // Puts `block` at the front when the list holds fewer than `most` blocks; false, and nothing done, when it
  // holds that many already.
  bool keep(Block* block, size_t most) {
    if (count_ >= most) return false;
    block->nextFree = head_;
    head_ = block;
    ++count_;
    return true;
  }

  // Hands every block to `release` (a function taking Block*) and empties the list.
  template <typename Release>
  void clear(Release release) {
    while (Block* block = take()) release(block);
  }

  size_t size() const { return count_; }

 private:
  Block* head_ = nullptr;
  size_t count_ = 0;
};

}  // namespace hst::util
