#include <hst/elemhandle.h>
#include <hst/scan.h>

#include "elements/element_services.h"
#include "model/design.h"

#include <utility>

ElemHandle::ElemHandle(ElemHandle&& other) noexcept
    : ref_(std::exchange(other.ref_, nullptr)),
      model_(std::exchange(other.model_, nullptr)),
      dscr_(std::exchange(other.dscr_, nullptr)),
      owned_(std::exchange(other.owned_, false)),
      resolvedEpoch_(std::exchange(other.resolvedEpoch_, 0)),
      resolvedElement_(other.resolvedElement_),
      resolvedPos_(other.resolvedPos_) {}

ElemHandle& ElemHandle::operator=(ElemHandle&& other) noexcept {
  if (this != &other) {
    Invalidate();
    ref_ = std::exchange(other.ref_, nullptr);
    model_ = std::exchange(other.model_, nullptr);
    dscr_ = std::exchange(other.dscr_, nullptr);
    owned_ = std::exchange(other.owned_, false);
    resolvedEpoch_ = std::exchange(other.resolvedEpoch_, 0);
    resolvedElement_ = other.resolvedElement_;
    resolvedPos_ = other.resolvedPos_;
  }
  return *this;
}

// Asked for every handle a filter makes: what it resolved to, or the reference made last, which is mostly
// the handle's own, are answered without saving a register.
const HstElementHeader* ElemHandle::resolved() const {
  if (hst::elements::epochHolds()) [[likely]] {
    if (hst::elements::epochCache.epoch == resolvedEpoch_) return resolvedElement_;
    if (const HstElementHeader* element = hst::elements::lastRefElement(ref_, model_)) {
      resolvedElement_ = element;
      resolvedPos_ = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref_));
      resolvedEpoch_ = hst::elements::epochCache.epoch;
      return element;
    }
  }
  return resolveNow();
}

[[gnu::noinline]] const HstElementHeader* ElemHandle::resolveNow() const {
  const uint64_t epoch = hst::elements::refEpoch();
  if (epoch == resolvedEpoch_) return resolvedElement_;
  uint32_t pos = HST_NO_FILE_POSITION;
  resolvedElement_ = ref_ != nullptr ? hst::elements::refElement(ref_, model_, &pos) : nullptr;
  resolvedPos_ = pos;
  resolvedEpoch_ = epoch;
  return resolvedElement_;
}

bool ElemHandle::IsValid() const {
  return GetElement() != nullptr;
}

DgnModelRefP ElemHandle::GetModelRef() const {
  return dscr_ != nullptr ? dscr_->model : model_;
}

uint32_t ElemHandle::GetFilePos() const {
  if (dscr_ != nullptr) return dscr_->filePos;
  return resolved() != nullptr ? resolvedPos_ : HST_NO_FILE_POSITION;
}

const HstElementHeader* ElemHandle::GetElement() const {
  if (dscr_ != nullptr) return dscr_->el;
  return resolved();
}

void ElemHandle::SetElementRef(ElementRefP ref, DgnModelRefP model) {
  Invalidate();
  ref_ = ref;
  model_ = model;
}

void ElemHandle::SetElementDescr(HstElmdscr* dscr, bool owned) {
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
  resolvedEpoch_ = 0;
  ref_ = nullptr;
  model_ = nullptr;
  dscr_ = nullptr;
  owned_ = false;
}
