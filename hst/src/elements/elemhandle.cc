#include <hst/elemhandle.h>
#include <hst/scan.h>

#include "elements/element_services.h"
#include "model/design.h"

#include <utility>

ElemHandle::ElemHandle(ElementRefP ref, DgnModelRefP model) : ref_(ref), model_(model) {}

ElemHandle::ElemHandle(HstElmdscr* dscr, bool owned) : dscr_(dscr), owned_(dscr != nullptr && owned) {}

ElemHandle::~ElemHandle() {
  Invalidate();
}

ElemHandle::ElemHandle(ElemHandle&& other) noexcept
    : ref_(std::exchange(other.ref_, nullptr)),
      model_(std::exchange(other.model_, nullptr)),
      dscr_(std::exchange(other.dscr_, nullptr)),
      owned_(std::exchange(other.owned_, false)) {}

ElemHandle& ElemHandle::operator=(ElemHandle&& other) noexcept {
  if (this != &other) {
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

uint32_t ElemHandle::GetFilePos() const {
  if (dscr_ != nullptr) return dscr_->filePos;
  DgnModelRefP model = nullptr;
  uint32_t pos = HST_NO_FILE_POSITION;
  if (!hst::elements::resolveRef(ref_, &model, &pos) || model != model_) return HST_NO_FILE_POSITION;
  return pos;
}

const HstElementHeader* ElemHandle::GetElement() const {
  if (dscr_ != nullptr) return dscr_->el;
  DgnModelRefP model = nullptr;
  uint32_t pos = 0;
  if (!hst::elements::resolveRef(ref_, &model, &pos) || model != model_) return nullptr;
  return hst::elementAt(model, pos);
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
  ref_ = nullptr;
  model_ = nullptr;
  dscr_ = nullptr;
  owned_ = false;
}
