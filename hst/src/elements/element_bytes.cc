/*
 * Finds the string that cells, shared cells and texts carry after their fixed body, and returns a
 * pointer into the caller's element, not a copy, so it lasts only as long as those bytes.
 */
#include "elements/element_bytes.h"

#include "model/element_kinds.h"

namespace hst::elements {

const char* elementString(const void* element, size_t* bytes) {
  HstElementHeader header;
  if (!readHeader(element, &header)) return nullptr;
  size_t size = boundedSize(element);
  size_t at = sizeof(HstElementHeader);
  uint32_t count = 0;
  switch (header.type) {
    case model::kinds::kCell: {
      model::kinds::CellBody b;
      if (!readBody(element, &b)) return nullptr;
      at += sizeof b;
      count = b.nameBytes;
      break;
    }
    case model::kinds::kSharedCell: {
      model::kinds::SharedCellBody b;
      if (!readBody(element, &b)) return nullptr;
      at += sizeof b;
      count = b.nameBytes;
      break;
    }
    case model::kinds::kText: {
      model::kinds::TextBody b;
      if (!readBody(element, &b)) return nullptr;
      at += sizeof b;
      count = b.byteCount;
      break;
    }
    default:
      return nullptr;
  }
  // The count is the element's own claim, so it is passed along with the bounded size. *bytes is
  // written only when a string is found.
  const char* text = model::kinds::textAt(element, size, at, count);
  if (text != nullptr && bytes != nullptr) *bytes = count;
  return text;
}

}  // namespace hst::elements
