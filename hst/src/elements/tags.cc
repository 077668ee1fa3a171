// The tags of an element (hst/tag.h).
#include <hst/tag.h>
#include <hst/text.h>

#include "elements/descriptor_pool.h"
#include "elements/element_bytes.h"
#include "elements/value_pool.h"
#include "model/design.h"
#include "model/element_kinds.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// hstTag_getElementTags, the long way.
[[gnu::noinline]] StatusInt elementTags(HstElmdscr** chainP, int* countP, const void* element,
                                        DgnModelRefP model) {
  // Both outputs are cleared before the arguments are judged, so every error return below leaves
  // an empty chain and a zero count; either pointer may still be null here.
  if (chainP != nullptr) *chainP = nullptr;
  if (countP != nullptr) *countP = 0;
  HstElementHeader h;
  if (chainP == nullptr || countP == nullptr || !hst::elements::readHeader(element, &h) ||
      !hst::model::isModel(model))
    return HST_ERR_BAD_ARG;
  // The element is located by the id in its header, not by its address, so a copy held outside the
  // model finds the tags of the model's element with that id.
  uint32_t pos = hst::model::findElementById(model, h.elementId);
  if (pos == hst::model::kNoPosition) return HST_ERR_NOT_FOUND;
  HstElmdscr* head = nullptr;
  HstElmdscr* last = nullptr;
  int count = 0;
  for (uint32_t tagPos : hst::model::tagElementsOf(model, pos)) {
    const HstElementHeader* tag = hst::model::elementAt(model, tagPos);
    if (tag == nullptr) continue;
    // sizeWords counts two-byte words, hence the doubling: 60 words make 120 bytes.
    HstElmdscr* d = hst::elements::newDescriptor(tag, size_t{tag->sizeWords} * 2, model, tagPos);
    if (d == nullptr) {
      // The part of the chain built so far is released here; the caller's outputs are still null
      // and 0, so it has nothing to free.
      hst::elements::freeChain(head);
      return HST_ERR_NO_MEMORY;
    }
    // Links are made both ways in the order the positions come: for tags A then B, head stays A,
    // A's next is B and B's previous is A.
    if (last == nullptr) {
      head = d;
    } else {
      last->next = d;
      d->previous = last;
    }
    last = d;
    ++count;
  }
  *chainP = head;
  *countP = count;
  // An element without tags is a success with a null chain and a count of 0, the same answer the
  // short path gives.
  return HST_SUCCESS;
}

}  // namespace

// The tag filter asks for the tags of every element it judges, and few have any: an element in hand (the
// one copied or found last, at the look-up hint) without tags is answered without a call frame of its own.
extern "C" StatusInt hstTag_getElementTags(HstElmdscr** chainP, int* countP, const void* element,
                                           DgnModelRefP model, int /*reserved*/) {
  if (chainP != nullptr && countP != nullptr && element != nullptr && hst::model::hint::foundLast(model))
      [[likely]] {
    const uint32_t pos = hst::model::recentElementById(
        model, hst::elements::headerField<uint64_t>(element, offsetof(HstElementHeader, elementId)));
    // -1 means only that the hint can't answer, not that the element is missing; the long way then
    // decides.
    const ptrdiff_t index = pos == hst::model::kNoPosition ? -1 : hst::model::hintedIndex(model, pos);
    if (index >= 0 && hst::model::hostsNoTags(model, static_cast<size_t>(index))) {
      *chainP = nullptr;
      *countP = 0;
      return HST_SUCCESS;
    }
  }
  return elementTags(chainP, countP, element, model);
}

// specP, valueP and hostIdP may each be null when that part isn't wanted. The model may be null
// too, as it is only checked and the data comes from the element's bytes. A value handed out goes
// back through hstTag_freeValue.
extern "C" StatusInt hstTag_extract(HstTagSpec* specP, HstTagValue** valueP, const void* tagElement,
                                    DgnModelRefP model, uint64_t* hostIdP) {
  if (valueP != nullptr) *valueP = nullptr;
  if (tagElement == nullptr || (model != nullptr && !hst::model::isModel(model))) return HST_ERR_BAD_ARG;
  size_t bytes = hst::elements::boundedSize(tagElement);
  // The tag reader reads the body in place, so element data at an odd address is read from an aligned copy.
  static std::vector<uint64_t> aligned;  // reused
  const void* element = tagElement;
  if (reinterpret_cast<uintptr_t>(tagElement) % 8 != 0) {
    // Rounds up to whole 8-byte units: 100 bytes take 13 units, 104 bytes. The buffer is shared by
    // later calls, so whatever is wanted from it must be copied out before returning.
    aligned.resize(bytes / 8 + 1);
    std::memcpy(aligned.data(), tagElement, bytes);
    element = aligned.data();
  }
  hst::model::kinds::TagView tag;
  // The switch below relies on this range check, since its default case reads every remaining type
  // as a floating-point number.
  if (!hst::model::kinds::readTag(element, bytes, &tag) || tag.valueType < HST_TAG_STRING ||
      tag.valueType > HST_TAG_DOUBLE)
    return HST_ERR_BAD_ARG;
  if (valueP != nullptr) {
    // The length leaves out the terminator, so "ABC" gives 3, and just these bytes are copied
    // below. Other types need no text buffer and ask for 0.
    size_t stringBytes = tag.valueType == HST_TAG_STRING ? std::strlen(tag.string) : 0;
    HstTagValue* value = hst::elements::newTagValue(tag.valueType, stringBytes);
    if (value == nullptr) return HST_ERR_NO_MEMORY;
    switch (tag.valueType) {
      case HST_TAG_STRING:
        std::memcpy(const_cast<char*>(value->value.string), tag.string, stringBytes);
        break;
      case HST_TAG_INT16:
        value->value.int16 = static_cast<int16_t>(tag.integer);
        break;
      case HST_TAG_INT32:
        value->value.int32 = tag.integer;
        break;
      default:
        value->value.number = tag.number;
        break;
    }
    *valueP = value;
  }
  if (specP != nullptr) {
    hstCnv_convertMultibyteToUnicode(tag.setName, -1, specP->setName, HST_TAG_NAME_SIZE);
    hstCnv_convertMultibyteToUnicode(tag.tagName, -1, specP->tagName, HST_TAG_NAME_SIZE);
  }
  if (hostIdP != nullptr) *hostIdP = tag.hostId;
  return HST_SUCCESS;
}

// Values come from newTagValue and must return the same way, not through free().
extern "C" void hstTag_freeValue(HstTagValue* value) {
  hst::elements::freeTagValue(value);
}

// ---- Tag sets ----

extern "C" StatusInt hstTag_getSetNames(StringList** namesP, int* countP, DgnModelRefP model, int) {
  if (namesP != nullptr) *namesP = nullptr;
  if (countP != nullptr) *countP = 0;
  if (namesP == nullptr || countP == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  int count = static_cast<int>(model->tagSets.size());
  StringList* names = hstStringList_create(count, 0);
  if (names == nullptr) return HST_ERR_NO_MEMORY;
  for (int i = 0; i < count; ++i) {
    if (hstStringList_setMember(names, i, model->tagSets[static_cast<size_t>(i)].name.c_str(), nullptr) !=
        HST_SUCCESS) {
      // A half-filled list is destroyed, and the outputs, set only after the loop, stay null and
      // 0.
      hstStringList_destroy(names);
      return HST_ERR_NO_MEMORY;
    }
  }
  *namesP = names;
  *countP = count;
  return HST_SUCCESS;
}

extern "C" StatusInt hstTag_getSetDef(HstTagDef** defsP, int* countP, void*, const CXWChar* setName, int,
                                      DgnModelRefP model) {
  if (defsP != nullptr) *defsP = nullptr;
  if (countP != nullptr) *countP = 0;
  if (defsP == nullptr || countP == nullptr || setName == nullptr || !hst::model::isModel(model))
    return HST_ERR_BAD_ARG;
  // Set names are at most 32 bytes of UTF-8; a longer wide name names no set.
  char name[4 * HST_TAG_NAME_SIZE];
  if (CXWCharToChar(name, setName, static_cast<int>(sizeof name)) != HST_SUCCESS) return HST_ERR_NOT_FOUND;
  const hst::model::TagSet* set = hst::model::findTagSet(model, name);
  if (set == nullptr) return HST_ERR_NOT_FOUND;
  // Answered before allocating, because calloc may return null for zero entries, which would pass
  // for a lack of memory. The caller gets success, a null array and a count of 0.
  if (set->tags.empty()) return HST_SUCCESS;
  // calloc leaves zero in any field the loop doesn't fill. The array becomes the caller's, to be
  // released with hstTag_freeTagDefArray.
  auto* defs = static_cast<HstTagDef*>(std::calloc(set->tags.size(), sizeof(HstTagDef)));
  if (defs == nullptr) return HST_ERR_NO_MEMORY;
  for (size_t i = 0; i < set->tags.size(); ++i) {
    CharToCXWChar(defs[i].name, set->tags[i].name.c_str(), HST_TAG_NAME_SIZE);
    defs[i].type = set->tags[i].type;
  }
  *defsP = defs;
  *countP = static_cast<int>(set->tags.size());
  return HST_SUCCESS;
}

// The array is one calloc block with the names stored inside its entries, so a single free
// releases it and the count isn't needed; null is accepted.
extern "C" void hstTag_freeTagDefArray(HstTagDef* defs, int) {
  std::free(defs);
}
