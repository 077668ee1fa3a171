// What every reader's output must keep, for the fuzz targets: walks a model's element store as the host's
// readers do and aborts, naming the rule and the file position, at the first thing they rely on that does
// not hold.
#pragma once

#include <hst/element.h>

#include "model/design_state.h"
#include "model/element_kinds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

[[noreturn]] inline void broken(const char* rule, uint32_t pos) {
  std::fprintf(stderr, "store rule broken at %u: %s\n", pos, rule);
  std::abort();
}

// Walks the store as the host's readers do and checks what they rely on.
inline void checkStore(const DgnModel& model, bool linkagesAllowed) {
  const std::vector<uint8_t>& store = model.store;
  size_t at = 0, index = 0;
  std::vector<uint32_t> ends;  // where the open complex elements end, as element indices
  while (at < store.size()) {
    const uint32_t pos = static_cast<uint32_t>(at);
    if (index >= model.positions.size() || model.positions[index] != pos) broken("positions", pos);
    if (store.size() - at < sizeof(HstElementHeader)) broken("header fits", pos);
    HstElementHeader h;
    std::memcpy(&h, store.data() + at, sizeof h);
    const size_t bytes = size_t{h.sizeWords} * 2;
    if (bytes < sizeof h || bytes % 8 != 0 || bytes > HST_MAX_ELEMENT_BYTES || bytes > store.size() - at)
      broken("size", pos);
    if (h.attrOffset > h.sizeWords || h.attrOffset * 2 < sizeof h) broken("linkages within the element", pos);
    if (!linkagesAllowed && h.attrOffset != h.sizeWords) broken("no linkages", pos);
    if (h.elementId == 0 || model.positionById.find(store, h.elementId) != pos) broken("id index", pos);
    while (!ends.empty() && ends.back() == index) ends.pop_back();
    const bool component = (h.flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0;
    if (component != !ends.empty()) broken("component flag", pos);
    if (h.componentCount != 0) {
      if (!ends.empty() && index + 1 + h.componentCount > ends.back())
        broken("components within their header's", pos);
      ends.push_back(static_cast<uint32_t>(index + 1 + h.componentCount));
    }
    if (h.type == hst::model::kinds::kTag) {
      hst::model::kinds::TagView tag;
      if (!hst::model::kinds::readTag(store.data() + at, bytes, &tag)) broken("tag body", pos);
      if (model.positionById.find(store, tag.hostId) == hst::model::kNoPosition) broken("tag host", pos);
    }
    if (const char* text = hst::model::kinds::elementText(store.data() + at, bytes)) {
      (void)text;
    } else if (h.type == hst::model::kinds::kText || h.type == hst::model::kinds::kCell) {
      broken("text", pos);
    }
    at += bytes;
    ++index;
  }
  if (!ends.empty() && ends.back() != index) broken("components past the end", static_cast<uint32_t>(at));
  if (index != model.positions.size()) broken("element count", static_cast<uint32_t>(at));
}
