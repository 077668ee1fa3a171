#include "model/id_index.h"

#include "util/memory.h"

namespace hst {

uint32_t IdIndex::hashOf(uint64_t id) {
  // The finaliser of MurmurHash3: ids are often dense runs, which it spreads over the whole table.
  id ^= id >> 33;
  id *= 0xff51afd7ed558ccdull;
  id ^= id >> 33;
  id *= 0xc4ceb9fe1a85ec53ull;
  id ^= id >> 33;
  return static_cast<uint32_t>(id);
}

void IdIndex::rehash(size_t slots) {
  size_t size = 16;
  while (size < slots) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  std::vector<Slot> fresh;
  fresh.reserve(size);
  adviseLargePages(fresh.data(), size * sizeof(Slot));  // every insert and find lands at random in it
  fresh.assign(size, Slot{});
  slots_ = std::move(fresh);
  const size_t mask = size - 1;
  for (const Slot& slot : old) {
    if (slot.pos == kEmpty) continue;
    size_t i = slot.hash & mask;
    while (slots_[i].pos != kEmpty) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

void IdIndex::reserve(size_t count) {
  // At most three quarters full, so that a probe ends soon.
  rehash(count + count / 3 + 1);
}

size_t IdIndex::probe(const std::vector<uint8_t>& store, uint64_t id, uint32_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (slot.pos == kEmpty || (slot.hash == hash && idAt(store, slot.pos) == id)) return i;
  }
}

bool IdIndex::insert(const std::vector<uint8_t>& store, uint64_t id, uint32_t filePos) {
  if ((count_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
  const uint32_t hash = hashOf(id);
  Slot& slot = slots_[probe(store, id, hash)];
  if (slot.pos != kEmpty) return false;
  slot = Slot{filePos, hash};
  ++count_;
  return true;
}

uint32_t IdIndex::find(const std::vector<uint8_t>& store, uint64_t id) const {
  if (slots_.empty()) return kEmpty;
  return slots_[probe(store, id, hashOf(id))].pos;
}

}  // namespace hst
