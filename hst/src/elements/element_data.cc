// The hstElement_* calls: reading an element and asking its bytes for its attributes.
#include <hst/elements.h>

#include "elements/element_bytes.h"
#include "model/design.h"
#include "model/element_kinds.h"

#include <algorithm>
#include <cstring>

namespace hst::elements {
namespace {

int bit(uint16_t word, uint16_t mask) {
  return (word & mask) != 0 ? 1 : 0;
}

// True when a complex header holding the element at `filePos` of `model`, at any depth, is locked.
bool headerLocked(DgnModelRefP model, uint32_t filePos) {
  for (uint32_t pos = model::complexHeaderPosition(model, filePos); pos != model::kNoPosition;
       pos = model::complexHeaderPosition(model, pos)) {
    const HstElementHeader* header = model::elementAt(model, pos);
    if (header != nullptr && (header->properties & HST_PROP_LOCKED) != 0) return true;
  }
  return false;
}

}  // namespace
}  // namespace hst::elements

using hst::elements::bit;

namespace {

// hstElement_read, the long way: any model, any position.
[[gnu::noinline]] StatusInt readElement(void* buffer, DgnModelRefP model, uint32_t filePos, int bufferSize) {
  if (buffer == nullptr || bufferSize < 0 || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  return hst::model::copyElement(buffer, static_cast<size_t>(bufferSize), model, filePos, nullptr);
}

}  // namespace

// A scan reads every element, each at or next to the one looked up last: that one is copied without saving
// a register, and everything else goes the long way.
extern "C" StatusInt hstElement_read(void* buffer, DgnModelRefP model, uint32_t filePos, int bufferSize) {
  if (buffer != nullptr && bufferSize >= 0 && hst::model::hint::foundLast(model)) [[likely]] {
    const ptrdiff_t index = hst::model::hintedIndex(model, filePos);
    if (index >= 0)
      return hst::model::copyFound(buffer, static_cast<size_t>(bufferSize), model,
                                   hst::model::elementAtIndex(model, static_cast<size_t>(index)), filePos,
                                   nullptr);
  }
  return readElement(buffer, model, filePos, bufferSize);
}

extern "C" uint32_t hstElement_size(const void* element) {
  return static_cast<uint32_t>(hst::elements::boundedSize(element));
}

extern "C" int hstElement_getType(const void* element) {
  HstElementHeader h;
  return hst::elements::readHeader(element, &h) ? h.type : 0;
}

extern "C" StatusInt hstElement_getProperties(const void* element, uint32_t* levelP, uint32_t* classP,
                                              int* lockedP, int* newP, int* modifiedP, int* viewIndependentP,
                                              int* holeP, int* componentP) {
  using hst::elements::headerField;
  if (element == nullptr) return HST_ERR_BAD_ARG;
  const auto properties = headerField<uint16_t>(element, offsetof(HstElementHeader, properties));
  if (levelP != nullptr) *levelP = headerField<uint32_t>(element, offsetof(HstElementHeader, level));
  if (classP != nullptr) *classP = headerField<uint16_t>(element, offsetof(HstElementHeader, elementClass));
  if (lockedP != nullptr) *lockedP = bit(properties, HST_PROP_LOCKED);
  if (newP != nullptr) *newP = bit(properties, HST_PROP_NEW);
  if (modifiedP != nullptr) *modifiedP = bit(properties, HST_PROP_MODIFIED);
  if (viewIndependentP != nullptr) *viewIndependentP = bit(properties, HST_PROP_VIEW_INDEPENDENT);
  if (holeP != nullptr) *holeP = bit(properties, HST_PROP_HOLE);
  if (componentP != nullptr)
    *componentP =
        bit(headerField<uint16_t>(element, offsetof(HstElementHeader, flags)), HST_ELEMENT_COMPLEX_COMPONENT);
  return HST_SUCCESS;
}

extern "C" StatusInt hstElement_getSymbology(uint32_t* colorP, uint32_t* weightP, int32_t* styleP,
                                             const void* element) {
  HstElementHeader h;
  if (!hst::elements::readHeader(element, &h)) return HST_ERR_BAD_ARG;
  if (colorP != nullptr) *colorP = h.color;
  if (weightP != nullptr) *weightP = h.weight;
  if (styleP != nullptr) *styleP = h.style;
  return HST_SUCCESS;
}

extern "C" int hstElement_isFilled(const void* element) {
  HstElementHeader h;
  return hst::elements::readHeader(element, &h) ? bit(h.properties, HST_PROP_FILLED) : 0;
}

namespace {

// hstElement_isEffectivelyLocked, the long way: any model, components by their headers.
[[gnu::noinline]] int effectivelyLocked(DgnModelRefP model, const HstElementHeader& h) {
  if (!hst::model::isModel(model)) return 0;
  if (!model->master) return 1;
  if ((h.flags & HST_ELEMENT_COMPLEX_COMPONENT) == 0) return 0;
  uint32_t pos = hst::model::findElementById(model, h.elementId);
  return pos != hst::model::kNoPosition && hst::elements::headerLocked(model, pos) ? 1 : 0;
}

}  // namespace

// Asked for every element the property filter judges: an element of the model found last that is no
// component is answered without a call frame of its own.
extern "C" int hstElement_isEffectivelyLocked(DgnModelRefP model, const void* element) {
  using hst::elements::headerField;
  if (element == nullptr) return 0;
  if ((headerField<uint16_t>(element, offsetof(HstElementHeader, properties)) & HST_PROP_LOCKED) != 0)
    return 1;
  if (hst::model::hint::foundLast(model) && model->master &&
      (headerField<uint16_t>(element, offsetof(HstElementHeader, flags)) & HST_ELEMENT_COMPLEX_COMPONENT) ==
          0) [[likely]]
    return 0;
  HstElementHeader h;
  hst::elements::readHeader(element, &h);
  return effectivelyLocked(model, h);
}

extern "C" int hstElement_attributePresent(const void* element, int linkageId, void* data, int dataSize) {
  HstElementHeader h;
  if (!hst::elements::readHeader(element, &h) || linkageId < 0 || linkageId > 0xFFFF) return 0;
  const auto* base = static_cast<const uint8_t*>(element);
  size_t end = hst::elements::boundedSize(element);
  size_t at = size_t{h.attrOffset} * 2;
  if (at < sizeof(HstElementHeader)) return 0;  // linkages never overlap the header
  while (at < end && end - at >= sizeof(hst::model::kinds::LinkageHeader)) {
    hst::model::kinds::LinkageHeader link;
    std::memcpy(&link, base + at, sizeof link);
    size_t size = size_t{link.sizeWords} * 2;
    if (size < sizeof link || size > end - at) return 0;  // malformed: stop rather than run past the element
    if (link.id == linkageId) {
      if (data != nullptr && dataSize > 0)
        std::memcpy(data, base + at + sizeof link,
                    std::min(size - sizeof link, static_cast<size_t>(dataSize)));
      return 1;
    }
    at += size;
  }
  return 0;
}
