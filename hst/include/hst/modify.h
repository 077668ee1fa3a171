// hst/modify.h: running an application's function on one element of a model, as a modify command does on the
// element the user accepted.
//
// The host hands the function a copy of the element's data and the element's descriptor, both owned by the
// host for the duration of the call. This host never writes elements back: whatever the function does to the
// copy, the design is left as it was.
#pragma once

#include <hst/base.h>
#include <hst/elmdscr.h>
#include <hst/model.h>

HST_BEGIN_DECLS

// The function run on the element: `element` its data (writable copy), `params` as given to
// hstModify_elementSingle, `model` its model, `descriptor` its descriptor with its components. This host
// stores nothing whatever it returns (0: the element is left unchanged).
typedef int (*HstModifyFunc)(void* element, void* params, DgnModelRefP model, HstElmdscr* descriptor);

// Runs `func` on the element at `filePos` of `model`, inside the calling task. `unused1`, `unused2` and
// `unused3` are not read. Returns HST_SUCCESS once the function ran (its result is not examined);
// HST_ERR_NOT_FOUND when no element starts there (or it is deleted); HST_ERR_BAD_ARG for no model or a null
// func; HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstModify_elementSingle(DgnModelRefP model, uint32_t filePos, int unused1, int unused2,
                                             HstModifyFunc func, void* params, int unused3);

HST_END_DECLS
