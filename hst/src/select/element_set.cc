#include "select/element_set.h"

#include <hst/element.h>

#include "model/design.h"

#include <algorithm>
#include <bit>

namespace hst {

void ElementSet::check() {
  if (model_ != nullptr &&
      (generation_ != designGeneration() || !isModel(model_) || model_->positions.size() != elementCount_))
    clear();
}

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
  bits_.clear();
  bits_.shrink_to_fit();
  count_ = 0;
}

bool ElementSet::bindTo(DgnModelRefP model) {
  check();
  if (!isModel(model)) return false;
  if (model_ == model) return true;
  if (count_ != 0) return false;
  model_ = model;
  elementCount_ = model->positions.size();
  generation_ = designGeneration();
  bits_.assign((elementCount_ + 63) / 64, 0);
  return true;
}

StatusInt ElementSet::add(DgnModelRefP model, uint32_t filePos) {
  if (!bindTo(model)) return HST_ERR_BAD_ARG;
  ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0 || (elementAt(model, filePos)->flags & HST_ELEMENT_DELETED) != 0) {
    if (count_ == 0) clear();
    return HST_ERR_NOT_FOUND;
  }
  uint64_t bit = uint64_t{1} << (index % 64);
  uint64_t& word = bits_[static_cast<size_t>(index) / 64];
  if ((word & bit) == 0) {
    word |= bit;
    ++count_;
  }
  return HST_SUCCESS;
}

StatusInt ElementSet::remove(DgnModelRefP model, uint32_t filePos) {
  check();
  if (!isModel(model) || (model_ != nullptr && model_ != model)) return HST_ERR_BAD_ARG;
  ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return HST_ERR_NOT_FOUND;
  if (model_ == nullptr) return HST_SUCCESS;
  uint64_t bit = uint64_t{1} << (index % 64);
  uint64_t& word = bits_[static_cast<size_t>(index) / 64];
  if ((word & bit) != 0) {
    word &= ~bit;
    --count_;
  }
  return HST_SUCCESS;
}

bool ElementSet::contains(DgnModelRefP model, uint32_t filePos) {
  check();
  if (model_ == nullptr || model != model_) return false;
  ptrdiff_t index = elementIndex(model, filePos);
  return index >= 0 && (bits_[static_cast<size_t>(index) / 64] >> (index % 64) & 1) != 0;
}

void ElementSet::addAll(DgnModelRefP model) {
  clear();
  if (!bindTo(model)) return;
  const std::vector<uint32_t>& positions = model->positions;
  for (size_t i = 0; i < positions.size(); ++i) {
    if ((elementAt(model, positions[i])->flags & HST_ELEMENT_DELETED) != 0) continue;
    bits_[i / 64] |= uint64_t{1} << (i % 64);
    ++count_;
  }
}

StatusInt ElementSet::addSet(ElementSet& other) {
  if (other.empty()) return HST_SUCCESS;
  if (!bindTo(other.model_)) return HST_ERR_BAD_ARG;
  count_ = 0;
  for (size_t w = 0; w < bits_.size(); ++w) {
    bits_[w] |= other.bits_[w];
    count_ += static_cast<size_t>(std::popcount(bits_[w]));
  }
  return HST_SUCCESS;
}

std::vector<uint32_t> ElementSet::positions() {
  check();
  std::vector<uint32_t> out;
  out.reserve(count_);
  for (size_t w = 0; w < bits_.size(); ++w)
    for (uint64_t word = bits_[w]; word != 0; word &= word - 1)
      out.push_back(model_->positions[w * 64 + static_cast<size_t>(std::countr_zero(word))]);
  return out;
}

std::string ElementSet::describe() {
  std::string out;
  for (uint32_t pos : positions()) {
    const HstElementHeader* element = elementAt(model_, pos);
    out += std::to_string(pos) + " id=" + std::to_string(element->elementId) +
           " type=" + std::to_string(element->type) + "\n";
  }
  return out;
}

}  // namespace hst
