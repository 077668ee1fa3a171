// A set of elements of one model, by the elements' indexes in file order. The selection set and the display
// set are ElementSets.
//
// A set is bound to the model of its first element and holds elements of that model only. It checks its
// model on every use: when another design has been opened since (the design generation changed), the model
// has gone, or its store no longer has the number of elements the set was made for, the set is empty again.
//
// Memory: a few elements are held as a sorted list of indexes (4 bytes each); once they are more than one in
// 32 of the model's elements, as one bit per element of the model. Either way a set takes at most 8 bytes per
// element it holds, or one bit per element of the model.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

#include "model/design.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hst::select {

class ElementSet {
 public:
  // The model the set is bound to; null while it is empty and unbound.
  DgnModelRefP model();
  // Number of elements in the set.
  size_t size();
  bool empty() { return size() == 0; }

  // Empties the set and unbinds it.
  void clear();

  // Adds the element at `filePos` of `model`. Returns HST_SUCCESS (also when it was already in),
  // HST_ERR_NOT_FOUND (no element starts there, or it is deleted), HST_ERR_BAD_ARG (no model, or the set
  // holds elements of another model).
  StatusInt add(DgnModelRefP model, uint32_t filePos);

  // Removes it. Returns HST_SUCCESS (also when it was not in), HST_ERR_NOT_FOUND, HST_ERR_BAD_ARG as add.
  StatusInt remove(DgnModelRefP model, uint32_t filePos);

  // remove and add, inline for what a scan mostly asks: an element at or next to the one looked up last, of
  // the model the set is bound to, that the set does not hold (remove) or holds as bits (either). True when
  // the call is done and succeeded; false means only that remove or add has to be asked.
  bool removedInline(DgnModelRefP model, uint32_t filePos) {
    const ptrdiff_t index = inlineIndex(model, filePos);
    if (index < 0) return false;
    const auto i = static_cast<size_t>(index);
    if (count_ == 0) return true;
    if (!dense_) return i > indexes_.back();
    clearBit(i);
    return true;
  }
  bool addedInline(DgnModelRefP model, uint32_t filePos) {
    if (model_ == nullptr || !dense_) return false;
    const ptrdiff_t index = inlineIndex(model, filePos);
    if (index < 0) return false;
    const auto i = static_cast<size_t>(index);
    if ((model::elementAtIndex(model, i)->flags & HST_ELEMENT_DELETED) != 0) return false;
    setBit(i);
    return true;
  }

  // True when the element at `filePos` of `model` is in the set.
  bool contains(DgnModelRefP model, uint32_t filePos);

  // Makes the set hold every element of `model` that is not deleted, components and tags included.
  void addAll(DgnModelRefP model);

  // Adds every element of `other` (HST_SUCCESS), or refuses (HST_ERR_BAD_ARG) when the two hold elements of
  // different models. An empty `other` adds nothing.
  StatusInt addSet(ElementSet& other);

  // The file positions in the set, ascending.
  std::vector<uint32_t> positions();

  // The set as bits by element index (bit i of word i / 64: element i in file order is in the set), one bit
  // per element of the model it is bound to; empty while the set is.
  std::vector<uint64_t> indexBits();

  // One line per element, in file order: "<file position> id=<element id> type=<type>\n", with
  // " handle=<hex>" before the line end for an element read from a DXF entity (model/dxf_handle.h).
  std::string describe();

 private:
  // Drops the contents when the model has gone or changed under the set. Inline: every add and remove of
  // an execute asks it.
  void check() {
    if (model_ != nullptr && (generation_ != model::designGeneration() || !model::isModel(model_) ||
                              model_->positions.size() != elementCount_)) [[unlikely]]
      clear();
  }
  bool bindTo(DgnModelRefP model);
  // The index of the element at `filePos` when `model` is the one found last, the set is unbound or bound
  // to it and still valid, and the element is at or next to the one looked up last; -1 otherwise.
  ptrdiff_t inlineIndex(DgnModelRefP model, uint32_t filePos) {
    if (!model::hint::foundLast(model)) return -1;
    const size_t count = model->positions.size();
    // The open design's generation as it stands, without installing the first: a bound set has one.
    if (model_ != nullptr &&
        (model_ != model || generation_ != model::installedGeneration || count != elementCount_))
      return -1;
    return model::hintedIndex(model, filePos, count);
  }

  // Sets and clears the bit of index `index`, counting it. REQUIRES: dense_.
  void setBit(size_t index) {
    uint64_t& word = bits_[index / 64];
    const uint64_t bit = uint64_t{1} << (index % 64);
    if ((word & bit) == 0) {
      word |= bit;
      ++count_;
    }
  }
  void clearBit(size_t index) {
    uint64_t& word = bits_[index / 64];
    const uint64_t bit = uint64_t{1} << (index % 64);
    if ((word & bit) != 0) {
      word &= ~bit;
      --count_;
    }
  }

  // Holds index `index`: adds, removes, tells.
  void insertIndex(size_t index);
  void eraseIndex(size_t index);
  bool holdsIndex(size_t index) const;
  // Moves the indexes into bits.
  void makeDense();
  // Calls fn(index) for every index held, ascending.
  template <typename Fn>
  void forEachIndex(Fn fn) const;

  DgnModelRefP model_ = nullptr;
  size_t elementCount_ = 0;        // the model's element count when the set was bound
  uint64_t generation_ = 0;        // the design generation when the set was bound
  bool dense_ = false;             // bits_ holds the set, else indexes_
  std::vector<uint32_t> indexes_;  // the indexes held, ascending
  std::vector<uint64_t> bits_;     // bit i: element i (file order) is in the set
  size_t count_ = 0;
};

}  // namespace hst::select
