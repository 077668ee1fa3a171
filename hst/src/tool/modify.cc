// Running an application's function on one element (hst/modify.h).
#include <hst/element.h>
#include <hst/elements.h>
#include <hst/elmdscr.h>
#include <hst/modify.h>

#include "model/design.h"

#include <vector>

// Calls `func` with a copy of the element and a descriptor read for this call. The result of
// `func` is ignored, and the copy is not written back here.
extern "C" StatusInt hstModify_elementSingle(DgnModelRefP model, uint32_t filePos, int, int,
                                             HstModifyFunc func, void* params, int) {
  if (func == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  const HstElementHeader* header = hst::model::elementAt(model, filePos);
  if (header == nullptr || (header->flags & HST_ELEMENT_DELETED) != 0) return HST_ERR_NOT_FOUND;
  // Has the full maximum size, however short the element is.
  std::vector<uint8_t> copy(HST_MAX_ELEMENT_BYTES);
  size_t size = 0;
  if (hst::model::copyElement(copy.data(), copy.size(), model, filePos, &size) != HST_SUCCESS)
    return HST_ERR_NOT_FOUND;
  HstElmdscr* descriptor = nullptr;
  if (hstElmdscr_read(&descriptor, filePos, model, 0, nullptr) == 0 || descriptor == nullptr)
    return HST_ERR_NO_MEMORY;
  func(copy.data(), params, model, descriptor);
  // The descriptor and the copy end with this call, so `func` must not keep pointers to either.
  hstElmdscr_freeAll(&descriptor);
  return HST_SUCCESS;
}
