// The element data as the plug-in reads it itself: the fields at the fixed offsets of the host's element
// layout (hst/element.h: the flags word, the size and attribute offset, the element id, the snap and planar
// word), named as the host names them, and the properties the property filter judges. The filters compare
// against this view and the sampling tool copies from it, so that a sampled element matches itself.
#pragma once

#include <hst/element.h>
#include <hst/elements.h>
#include <hst/model.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The field of type T at byte `offset` of the element data (which need not be aligned).
template <typename T>
inline T elementField(const void* element, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(element) + offset, sizeof value);
  return value;
}

inline uint64_t elementIdOf(const void* element) {
  return elementField<uint64_t>(element, offsetof(HstElementHeader, elementId));
}

// True for element data that is a component of the complex element whose header precedes it.
inline bool isComplexComponent(const void* element) {
  return (elementField<uint16_t>(element, offsetof(HstElementHeader, flags)) &
          HST_ELEMENT_COMPLEX_COMPONENT) != 0;
}

// The properties of an element, each 1 for the named state and 0 for its opposite, but whether it is
// filled: the property filter asks the host that (hstElement_isFilled) only when a test needs it.
struct PropertyValues {
  int newElement;
  int modified;
  int viewIndependent;
  int hole;
  int locked;  // effectively: its own lock, or a complex element's holding it, or a reference's
  int nonSnappable;
  int nonPlanar;
  int attributes;  // it carries attribute data: its attribute offset lies before its end
};

// The three properties read from the element's own bytes, each 1 for the named state and 0 otherwise.
inline int nonSnappableOf(const void* element) {
  const uint16_t snapPlanar = elementField<uint16_t>(element, offsetof(HstElementHeader, snapPlanar));
  return (snapPlanar & HST_ELEMENT_NON_SNAPPABLE) != 0 ? 1 : 0;
}
inline int nonPlanarOf(const void* element) {
  const uint16_t snapPlanar = elementField<uint16_t>(element, offsetof(HstElementHeader, snapPlanar));
  return (snapPlanar & HST_ELEMENT_NON_PLANAR) != 0 ? 1 : 0;
}
inline int attributesOf(const void* element) {
  const uint32_t sizeWords = elementField<uint32_t>(element, offsetof(HstElementHeader, sizeWords));
  const uint32_t attrOffset = elementField<uint32_t>(element, offsetof(HstElementHeader, attrOffset));
  return attrOffset < sizeWords ? 1 : 0;
}

// The properties the host tells (new, modified, view independent, hole, locked) into *p; the others are
// left as they are.
inline void hostPropertiesOf(const void* element, DgnModelRefP model, PropertyValues* p) {
  hstElement_getProperties(element, nullptr, nullptr, nullptr, &p->newElement, &p->modified,
                           &p->viewIndependent, &p->hole, nullptr);
  p->locked = hstElement_isEffectivelyLocked(model, element) ? 1 : 0;
}

inline PropertyValues propertyValuesOf(const void* element, DgnModelRefP model) {
  PropertyValues p{};
  hostPropertiesOf(element, model, &p);
  p.nonSnappable = nonSnappableOf(element);
  p.nonPlanar = nonPlanarOf(element);
  p.attributes = attributesOf(element);
  return p;
}
