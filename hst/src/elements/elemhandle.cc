/*
 * Implements a movable handle that reaches its element through a descriptor, which it may own, or
 * through a reference and model resolved anew on each access. When a descriptor is set, it answers
 * before the reference.
 */
#include <hst/elemhandle.h>
#include <hst/scan.h>

#include "elements/references.h"

#include <utility>

// The source is left empty with its ownership flag cleared, so that only one handle releases the
// descriptor.
ElemHandle::ElemHandle(ElemHandle&& other) noexcept
    : ref_(std::exchange(other.ref_, nullptr)),
      model_(std::exchange(other.model_, nullptr)),
      dscr_(std::exchange(other.dscr_, nullptr)),
      owned_(std::exchange(other.owned_, false)) {}

ElemHandle& ElemHandle::operator=(ElemHandle&& other) noexcept {
  if (this != &other) {
    // Releases an owned descriptor before its pointer is overwritten; the self-check above keeps a
    // handle from emptying itself.
    Invalidate();
    ref_ = std::exchange(other.ref_, nullptr);
    model_ = std::exchange(other.model_, nullptr);
    dscr_ = std::exchange(other.dscr_, nullptr);
    owned_ = std::exchange(other.owned_, false);
  }
  return *this;
}

bool ElemHandle::IsValid() const {
  return GetElement() != nullptr;
}

DgnModelRefP ElemHandle::GetModelRef() const {
  return dscr_ != nullptr ? dscr_->model : model_;
}

// Asked for every handle a filter makes, mostly on the reference made last: answered inline.
uint32_t ElemHandle::GetFilePos() const {
  if (dscr_ != nullptr) return dscr_->filePos;
  uint32_t pos = HST_NO_FILE_POSITION;
  return ref_ != nullptr && hst::elements::refElementInHand(ref_, model_, &pos) != nullptr
             ? pos
             : HST_NO_FILE_POSITION;
}

const HstElementHeader* ElemHandle::GetElement() const {
  if (dscr_ != nullptr) return dscr_->el;
  uint32_t pos = HST_NO_FILE_POSITION;
  return ref_ != nullptr ? hst::elements::refElementInHand(ref_, model_, &pos) : nullptr;
}

void ElemHandle::SetElementRef(ElementRefP ref, DgnModelRefP model) {
  Invalidate();
  ref_ = ref;
  model_ = model;
}

void ElemHandle::SetElementDescr(HstElmdscr* dscr, bool owned) {
  // Going on to Invalidate here would free an owned descriptor and then store the pointer to it
  // again.
  if (dscr == dscr_) {  // the same descriptor: only the ownership changes
    owned_ = dscr != nullptr && owned;
    return;
  }
  Invalidate();
  dscr_ = dscr;
  owned_ = dscr != nullptr && owned;
}

void ElemHandle::Invalidate() {
  if (owned_) hstElmdscr_freeAll(&dscr_);
  ref_ = nullptr;
  model_ = nullptr;
  dscr_ = nullptr;
  owned_ = false;
}
