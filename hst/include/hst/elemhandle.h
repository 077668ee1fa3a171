// hst/elemhandle.h: ElemHandle, one element as the host's C++ services take it: either an element in place
// (an element reference and its model, hst/elemref.h) or an element descriptor (hst/elmdscr.h), or nothing.
//
// A handle on a descriptor may own it (it then releases the whole chain with hstElmdscr_freeAll when it is
// destroyed or given something else; the descriptor must be the head of a chain the host handed out) or not
// (the caller keeps it alive for as long as the handle is used; it may be any descriptor, a component too).
// A handle on a reference owns nothing; it refers to an element only while the reference's design is open,
// and it keeps nothing of what the reference resolved to: the host answers for it. Handles are moved, not
// copied.
#pragma once

#include <hst/base.h>
#include <hst/element.h>
#include <hst/elemref.h>
#include <hst/elmdscr.h>
#include <hst/model.h>

#ifdef __cplusplus

class PropertyContext;

class HST_EXPORT ElemHandle {
 public:
  // An empty handle: IsValid() false.
  ElemHandle() = default;
  // On the referenced element of `model`. REQUIRES: `ref` comes from `model`'s cache (a handle on a null ref,
  // or with another model, is not valid).
  ElemHandle(ElementRefP ref, DgnModelRefP model) : ref_(ref), model_(model) {}
  // On `dscr` (null: empty), owning it when `owned`.
  ElemHandle(HstElmdscr* dscr, bool owned) : dscr_(dscr), owned_(dscr != nullptr && owned) {}
  // Inline, as the constructors: a filter makes and drops handles for every element it judges.
  ~ElemHandle() {
    if (owned_) hstElmdscr_freeAll(&dscr_);
  }

  ElemHandle(ElemHandle&& other) noexcept;
  ElemHandle& operator=(ElemHandle&& other) noexcept;
  ElemHandle(const ElemHandle&) = delete;
  ElemHandle& operator=(const ElemHandle&) = delete;

  // True when the handle refers to an element: it holds a descriptor, or a reference whose design is still
  // open and whose element exists.
  bool IsValid() const;

  // The reference, or null for a handle on a descriptor or an empty one.
  ElementRefP GetElementRef() const { return ref_; }
  // The descriptor, or null for a handle on a reference or an empty one.
  const HstElmdscr* GetElementDescr() const { return dscr_; }
  // The model: the reference's, or the descriptor's; null when empty.
  DgnModelRefP GetModelRef() const;
  // The element's file position; HST_NO_FILE_POSITION (0xFFFFFFFF) when not valid.
  uint32_t GetFilePos() const;
  // The element's bytes (hst/element.h), or null when not valid. For a reference they are the element in
  // place, valid until the design changes; for a descriptor, its `el`.
  const HstElementHeader* GetElement() const;

  // Lets go of what the handle holds (releasing an owned descriptor) and makes it refer to `ref` of `model`,
  // resp. to `dscr`.
  void SetElementRef(ElementRefP ref, DgnModelRefP model);
  void SetElementDescr(HstElmdscr* dscr, bool owned);
  // Lets go of what the handle holds; it is then empty.
  void Invalidate();

 private:
  friend class PropertyContext;  // the property query reads the handle's fields without asking again

  ElementRefP ref_ = nullptr;
  DgnModelRefP model_ = nullptr;
  HstElmdscr* dscr_ = nullptr;
  bool owned_ = false;
};

#endif  // __cplusplus
