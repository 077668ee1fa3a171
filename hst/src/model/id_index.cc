#include "model/id_index.h"

namespace hst {

uint64_t IdIndex::mix(uint64_t id) {
  // The finaliser of MurmurHash3: ids are often dense runs, which it spreads over the whole table.
  id ^= id >> 33;
  id *= 0xff51afd7ed558ccdull;
  id ^= id >> 33;
  id *= 0xc4ceb9fe1a85ec53ull;
  id ^= id >> 33;
  return id;
}

void IdIndex::grow(const std::vector<uint8_t>& store) {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 16 : old.size() * 2, kEmpty);
  const size_t mask = slots_.size() - 1;
  for (uint32_t pos : old) {
    if (pos == kEmpty) continue;
    size_t i = mix(idAt(store, pos)) & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = pos;
  }
}

bool IdIndex::insert(const std::vector<uint8_t>& store, uint64_t id, uint32_t filePos) {
  if (find(store, id) != kEmpty) return false;
  // At most three quarters full, so that a probe ends soon.
  if ((count_ + 1) * 4 > slots_.size() * 3) grow(store);
  const size_t mask = slots_.size() - 1;
  size_t i = mix(id) & mask;
  while (slots_[i] != kEmpty) i = (i + 1) & mask;
  slots_[i] = filePos;
  ++count_;
  return true;
}

uint32_t IdIndex::find(const std::vector<uint8_t>& store, uint64_t id) const {
  if (slots_.empty()) return kEmpty;
  const size_t mask = slots_.size() - 1;
  for (size_t i = mix(id) & mask;; i = (i + 1) & mask) {
    const uint32_t pos = slots_[i];
    if (pos == kEmpty || idAt(store, pos) == id) return pos;
  }
}

}  // namespace hst
