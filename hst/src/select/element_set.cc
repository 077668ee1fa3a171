/*
 * Holds a set of one model's elements as indexes into the model's positions table: a sorted list
 * while the set is small, a bitmap once it is not. File positions from callers become indexes
 * through model::elementIndex, and positions() turns them back. Calls that use the contents go
 * through check() first, directly or by way of bindTo(), so the index helpers can rely on model_
 * and elementCount_. insertIndex, eraseIndex and holdsIndex work on whichever form dense_ names,
 * and count_ has to follow every change to either. Erasing does not turn bits back into a list.
 */
#include "select/element_set.h"

#include <hst/element.h>

#include "model/design.h"
#include "model/dxf_handle.h"

#include <algorithm>
#include <bit>

namespace hst::select {

DgnModelRefP ElementSet::model() {
  check();
  return model_;
}

size_t ElementSet::size() {
  check();
  return count_;
}

void ElementSet::clear() {
  model_ = nullptr;
  elementCount_ = 0;
  dense_ = false;
  indexes_.clear();
  indexes_.shrink_to_fit();
  bits_.clear();
  bits_.shrink_to_fit();
  count_ = 0;
}

bool ElementSet::bindTo(DgnModelRefP model) {
  check();
  if (model_ != nullptr && model_ == model) return true;  // its model has just been checked
  if (!model::isModel(model)) return false;
  // An emptied set may move to another model, but one still holding elements may not: its indexes
  // mean nothing in a different positions table.
  if (count_ != 0) return false;
  model_ = model;
  elementCount_ = model->positions.size();
  generation_ = model::designGeneration();
  dense_ = false;
  return true;
}

void ElementSet::makeDense() {
  // Rounds up to whole words, so 65 elements take two, and zeroes bits left from an earlier
  // binding. Index 70 lands in word 1, bit 6.
  bits_.assign((elementCount_ + 63) / 64, 0);
  for (uint32_t index : indexes_) bits_[index / 64] |= uint64_t{1} << (index % 64);
  indexes_.clear();
  indexes_.shrink_to_fit();
  dense_ = true;
}

void ElementSet::insertIndex(size_t index) {
  if (dense_) {
    setBit(index);
    return;
  }
  const auto value = static_cast<uint32_t>(index);
  if (indexes_.empty() || value > indexes_.back()) {  // the usual case: a scan adds in file order
    indexes_.push_back(value);
  } else {
    // The value is not above back(), so lower_bound finds a place before end() and can be
    // dereferenced.
    auto at = std::lower_bound(indexes_.begin(), indexes_.end(), value);
    if (*at == value) return;
    indexes_.insert(at, value);
  }
  // Reached only for a new index. With 3200 elements the 100th index gives 3200 and stays in the
  // list; the 101st gives 3232 and moves everything to bits.
  ++count_;
  // Past one element in 32, a bit per element is the smaller.
  if (count_ * 32 > elementCount_) makeDense();
}

void ElementSet::eraseIndex(size_t index) {
  if (dense_) {
    clearBit(index);
    return;
  }
  const auto value = static_cast<uint32_t>(index);
  // Besides saving the search, this keeps the dereference below off end().
  if (indexes_.empty() || value > indexes_.back()) return;
  auto at = std::lower_bound(indexes_.begin(), indexes_.end(), value);
  if (*at != value) return;
  indexes_.erase(at);
  --count_;
}

bool ElementSet::holdsIndex(size_t index) const {
  if (dense_) return (bits_[index / 64] >> (index % 64) & 1) != 0;
  return std::binary_search(indexes_.begin(), indexes_.end(), static_cast<uint32_t>(index));
}

template <typename Fn>
void ElementSet::forEachIndex(Fn fn) const {
  if (!dense_) {
    for (uint32_t index : indexes_) fn(size_t{index});
    return;
  }
  // Each pass takes the lowest set bit and clears it with word - 1. Word 2 holding binary 1010
  // yields 129, then 131.
  for (size_t w = 0; w < bits_.size(); ++w)
    for (uint64_t word = bits_[w]; word != 0; word &= word - 1)
      fn(w * 64 + static_cast<size_t>(std::countr_zero(word)));
}

StatusInt ElementSet::add(DgnModelRefP model, uint32_t filePos) {
  if (!bindTo(model)) return HST_ERR_BAD_ARG;
  ptrdiff_t index = model::elementIndex(model, filePos);
  if (index < 0 ||
      (model::elementAtIndex(model, static_cast<size_t>(index))->flags & HST_ELEMENT_DELETED) != 0) {
    // bindTo may have just bound an empty set; a failed add must not leave it tied to this model.
    if (count_ == 0) clear();
    return HST_ERR_NOT_FOUND;
  }
  insertIndex(static_cast<size_t>(index));
  return HST_SUCCESS;
}

StatusInt ElementSet::remove(DgnModelRefP model, uint32_t filePos) {
  check();
  // A bound set's model has just been checked.
  if (model_ != nullptr ? model != model_ : !model::isModel(model)) return HST_ERR_BAD_ARG;
  // Unlike add, no deleted flag is tested, so an element deleted after it was added can still be
  // taken out.
  ptrdiff_t index = model::elementIndex(model, filePos);
  if (index < 0) return HST_ERR_NOT_FOUND;
  // Mostly nothing to do: a scan removes in file order, past the last index held.
  if (count_ == 0 || (!dense_ && static_cast<size_t>(index) > indexes_.back())) return HST_SUCCESS;
  eraseIndex(static_cast<size_t>(index));
  return HST_SUCCESS;
}

bool ElementSet::contains(DgnModelRefP model, uint32_t filePos) {
  check();
  if (model_ == nullptr || model != model_) return false;
  ptrdiff_t index = model::elementIndex(model, filePos);
  return index >= 0 && holdsIndex(static_cast<size_t>(index));
}

void ElementSet::addAll(DgnModelRefP model) {
  clear();
  if (!bindTo(model)) return;
  makeDense();
  const size_t n = model->positions.size();
  // The model without deletions: every bit set, no element read (an exclusive execute starts here).
  if (model->noneDeletedAt == model->revision + 1 && model->noneDeletedCount == n) {
    std::fill(bits_.begin(), bits_.end(), ~uint64_t{0});
    // Trims the last word so that no bit stands for an index past the end. For n = 70 it becomes
    // 63, the low six bits.
    if (n % 64 != 0) bits_.back() = (uint64_t{1} << (n % 64)) - 1;
    count_ = n;
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    if ((model::elementAtIndex(model, i)->flags & HST_ELEMENT_DELETED) != 0) continue;
    bits_[i / 64] |= uint64_t{1} << (i % 64);  // the bits are fresh: no test
    ++count_;
  }
  // Remembers that nothing was deleted; another revision or element count makes the next call read
  // the elements again.
  if (count_ == n) {
    model->noneDeletedAt = model->revision + 1;
    model->noneDeletedCount = n;
  }
}

StatusInt ElementSet::addSet(ElementSet& other) {
  if (other.empty()) return HST_SUCCESS;
  if (&other == this) return HST_SUCCESS;
  if (!bindTo(other.model_)) return HST_ERR_BAD_ARG;
  other.forEachIndex([this](size_t index) { insertIndex(index); });
  return HST_SUCCESS;
}

std::vector<uint32_t> ElementSet::positions() {
  check();
  std::vector<uint32_t> out;
  out.reserve(count_);
  forEachIndex([&](size_t index) { out.push_back(model_->positions[index]); });
  return out;
}

std::vector<uint64_t> ElementSet::indexBits() {
  check();
  if (count_ == 0) return {};
  if (dense_) return bits_;
  std::vector<uint64_t> bits((elementCount_ + 63) / 64, 0);
  for (uint32_t index : indexes_) bits[index / 64] |= uint64_t{1} << (index % 64);
  return bits;
}

std::string ElementSet::describe() {
  std::string out;
  // positions() runs check() first and returns nothing for an unbound set, so model_ is valid
  // inside the loop.
  for (uint32_t pos : positions()) {
    const HstElementHeader* element = model::elementAt(model_, pos);
    out += std::to_string(pos) + " id=" + std::to_string(element->elementId) +
           " type=" + std::to_string(element->type) + model::handleSuffix(model_, *element) + "\n";
  }
  return out;
}

}  // namespace hst::select
