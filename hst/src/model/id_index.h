// The element-id index of a model's store: element id -> file position, in 8 bytes a slot.
//
// An open-addressed table of (file position, 32 bits of the id's hash), a power of two of slots, at most
// three quarters full. The id itself is read from the store only when the hash bits match, so a probe seldom
// leaves the table, and the table grows without reading the store at all. Every element inserted must already
// be in the store with its id, and the store must not change under the elements it holds. A reader that
// knows its ids are unique adds them all at once (addAll), in the order of their slots: the table is then
// written from one end to the other instead of at random.
#pragma once

#include <hst/element.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hst::model {

class IdIndex {
 public:
  // Makes room for `count` ids in all, so that inserting them does not grow the table.
  void reserve(size_t count);

  // Adds `id` at `filePos`; false (and nothing changes) when the id is in the index already.
  bool insert(const std::vector<uint8_t>& store, uint64_t id, uint32_t filePos);

  // An element waiting to be added by addAll: its file position and the hash of its id.
  struct Entry {
    uint32_t pos;
    uint32_t hash;
  };
  static Entry entryOf(uint64_t id, uint32_t filePos) { return Entry{filePos, hashOf(id)}; }

  // Adds every entry, growing the table once. REQUIRES: each entry's id is in the store at its position, and
  // the ids differ from each other and from every id in the index (nothing checks it).
  void addAll(const std::vector<Entry>& entries);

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

  static uint32_t hashOf(uint64_t id) {
    // The finaliser of MurmurHash3: ids are often dense runs, which it spreads over the whole table.
    id ^= id >> 33;
    id *= 0xff51afd7ed558ccdull;
    id ^= id >> 33;
    id *= 0xc4ceb9fe1a85ec53ull;
    id ^= id >> 33;
    return static_cast<uint32_t>(id);
  }
  // Puts an entry whose id is not in the table into the first free slot from its own.
  void place(const Entry& entry) {
    const size_t mask = slots_.size() - 1;
    size_t i = entry.hash & mask;
    while (slots_[i].pos != kEmpty) i = (i + 1) & mask;
    slots_[i] = Slot{entry.pos, entry.hash};
  }
  // Makes the table hold at least `slots` slots (a power of two), placing the entries anew.
  void rehash(size_t slots);
  // The slot where `id` (hash `hash`) is, or the free slot where it would go.
  size_t probe(const std::vector<uint8_t>& store, uint64_t id, uint32_t hash) const;

  std::vector<Slot> slots_;  // the size is a power of two, at most 2^32
  size_t count_ = 0;
};

}  // namespace hst::model
