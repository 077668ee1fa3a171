// The element-id index of a model's store: element id -> file position, in 8 bytes a slot.
//
// An open-addressed table of (file position, 32 bits of the id's hash), a power of two of slots, at most
// three quarters full. The id itself is read from the store only when the hash bits match, so a probe seldom
// leaves the table, and the table grows without reading the store at all. Every element inserted must already
// be in the store with its id, and the store must not change under the elements it holds.
#pragma once

#include <hst/element.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hst {

class IdIndex {
 public:
  // Makes room for `count` ids in all, so that inserting them does not grow the table.
  void reserve(size_t count);

  // Adds `id` at `filePos`; false (and nothing changes) when the id is in the index already.
  bool insert(const std::vector<uint8_t>& store, uint64_t id, uint32_t filePos);

  // The position of the element with this id, or 0xFFFFFFFF.
  uint32_t find(const std::vector<uint8_t>& store, uint64_t id) const;

  size_t size() const { return count_; }

  // The id of the element at `filePos` of `store`. REQUIRES: an element starts there.
  static uint64_t idAt(const std::vector<uint8_t>& store, uint32_t filePos) {
    uint64_t id;
    std::memcpy(&id, store.data() + filePos + offsetof(HstElementHeader, elementId), sizeof id);
    return id;
  }

 private:
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;

  struct Slot {
    uint32_t pos = kEmpty;  // kEmpty where free
    uint32_t hash = 0;      // the low 32 bits of the id's hash; they also place the slot
  };

  static uint32_t hashOf(uint64_t id);
  // Makes the table hold at least `slots` slots (a power of two), placing the entries anew.
  void rehash(size_t slots);
  // The slot where `id` (hash `hash`) is, or the free slot where it would go.
  size_t probe(const std::vector<uint8_t>& store, uint64_t id, uint32_t hash) const;

  std::vector<Slot> slots_;  // the size is a power of two, at most 2^32
  size_t count_ = 0;
};

}  // namespace hst
