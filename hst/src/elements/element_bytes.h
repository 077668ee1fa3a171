// Reading element bytes that a caller hands in. Element data may sit at any alignment and may be malformed:
// every read here copies, and is bounded by the size the element's header gives.
#pragma once

#include <hst/element.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hst::elements {

// Copies the header of `element` into *header; false for null. Inline, so that a caller reading one field
// makes one load.
inline bool readHeader(const void* element, HstElementHeader* header) {
  if (element == nullptr) return false;
  std::memcpy(header, element, sizeof *header);
  return true;
}

// One field of the header of `element`, which is not null: `offset` is the field's offsetof. Read where it
// stands, so that a call asking for a few fields loads those and copies no header.
template <typename T>
inline T headerField(const void* element, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(element) + offset, sizeof value);
  return value;
}

// The element's size in bytes as its header says, at most HST_MAX_ELEMENT_BYTES; 0 for null.
inline size_t boundedSize(const void* element) {
  HstElementHeader header;
  if (!readHeader(element, &header)) return 0;
  return header.sizeWords * size_t{2} < HST_MAX_ELEMENT_BYTES ? header.sizeWords * size_t{2}
                                                              : size_t{HST_MAX_ELEMENT_BYTES};
}

// Copies the body of `element` (its first sizeof(T) bytes after the header) into *out when the element's
// bounded size holds it.
template <typename T>
bool readBody(const void* element, T* out) {
  if (element == nullptr || boundedSize(element) < sizeof(HstElementHeader) + sizeof(T)) return false;
  std::memcpy(out, static_cast<const uint8_t*>(element) + sizeof(HstElementHeader), sizeof(T));
  return true;
}

// One field of the body T of `element` (`offset` is its offsetof in T) into *out, read where it stands, when
// the element's bounded size holds the whole body, as readBody asks.
template <typename T, typename F>
bool readBodyField(const void* element, size_t offset, F* out) {
  if (element == nullptr || boundedSize(element) < sizeof(HstElementHeader) + sizeof(T)) return false;
  std::memcpy(out, static_cast<const uint8_t*>(element) + sizeof(HstElementHeader) + offset, sizeof *out);
  return true;
}

// The name of a cell (2) or shared cell (35), the text of a text (17): zero-terminated UTF-8 inside the
// element and its length in *bytes; null for another type or a malformed element.
const char* elementString(const void* element, size_t* bytes);

}  // namespace hst::elements
