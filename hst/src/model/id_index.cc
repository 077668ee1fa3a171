#include "model/id_index.h"

#include "util/memory.h"

namespace hst::model {

void IdIndex::rehash(size_t slots) {
  size_t size = 16;
  while (size < slots) size *= 2;
  if (size <= slots_.size()) return;
  std::vector<Slot> old = std::move(slots_);
  std::vector<Slot> fresh;
  fresh.reserve(size);
  util::adviseLargePages(fresh.data(), size * sizeof(Slot));  // every insert and find lands at random in it
  fresh.assign(size, Slot{});
  slots_ = std::move(fresh);
  for (const Slot& slot : old)
    if (slot.pos != kEmpty) place(Entry{slot.pos, slot.hash});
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

void IdIndex::addAll(const std::vector<Entry>& entries) {
  reserve(count_ + entries.size());
  count_ += entries.size();
  // A few are placed as they come. Many are placed in the order of their slots, a stretch of the table at a
  // time (a counting sort by the top bits of the slot): the slots written next lie in the cache, where
  // entries placed at random would each miss it.
  constexpr size_t kSorted = 4096;
  if (entries.size() < kSorted) {
    for (const Entry& entry : entries) place(entry);
    return;
  }
  const size_t mask = slots_.size() - 1;
  int tableBits = 0;
  while ((size_t{1} << tableBits) < slots_.size()) ++tableBits;
  const int shift = tableBits > 12 ? tableBits - 12 : 0;  // 4096 stretches at most
  std::vector<uint32_t> start(((mask >> shift) + 2), 0);
  for (const Entry& entry : entries) ++start[((entry.hash & mask) >> shift) + 1];
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  std::vector<Entry> sorted(entries.size());
  for (const Entry& entry : entries) sorted[start[(entry.hash & mask) >> shift]++] = entry;
  for (const Entry& entry : sorted) place(entry);
}

uint32_t IdIndex::find(const std::vector<uint8_t>& store, uint64_t id) const {
  if (slots_.empty()) return kEmpty;
  return slots_[probe(store, id, hashOf(id))].pos;
}

}  // namespace hst::model
