// The element-id index of a model's store: element id -> file position, in about 8 bytes per element.
//
// An open-addressed table of file positions; the id of a slot's element is read from the store itself, so
// the table holds no copy of the ids. Every element inserted must already be in the store with its id, and
// the store must not change under the elements it holds.
#pragma once

#include <hst/element.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hst {

class IdIndex {
 public:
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

  static uint64_t mix(uint64_t id);
  void grow(const std::vector<uint8_t>& store);

  std::vector<uint32_t> slots_;  // file positions, kEmpty where free; the size is a power of two
  size_t count_ = 0;
};

}  // namespace hst
