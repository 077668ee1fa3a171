// hst/locate.h: element location: the host finding the element a user points at, and the filter through which
// an application accepts or rejects each element the locate offers.
//
// A locate offers elements one at a time. The host first refuses deleted elements and, unless
// hstLocate_allowLocked was called since the last hstLocate_init, locked ones (HST_PROP_LOCKED); then it
// calls the filter installed in slot HST_LOCATE_FILTER_SLOT, if any, inside the task that installed it. The
// element that passes becomes "the element just located" (hstElement_getFilePos mode 1, hst/scan.h). The host
// keeps one filter; it is removed when its task unloads.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

HST_BEGIN_DECLS

#define HST_LOCATE_FILTER_SLOT 9  // the slot of the element filter

// Why an element is offered to the filter (its first argument).
#define HST_LOCATE_REASON_POINT 1  // the user pointed at it
#define HST_LOCATE_REASON_AUTO 2   // the cursor rests on it (auto-locate)

// The element filter. Arguments:
//   reason          HST_LOCATE_REASON_*
//   elementData     the element offered, as hstElement_read gives it; valid during the call only
//   model           the element's model
//   filePos         its file position
//   point           the point the user pointed at, three doubles (x, y, z in units of resolution); null when
//                   the locate has none
//   viewNumber      the view pointed in, 0 to 7; -1 when none
//   rejectTextSize  the size in bytes of rejectText, terminator included; 0 when rejectText is null
//   rejectText      null, or a buffer, empty on entry, for the text the host shows when the element is
//                   rejected; the filter writes at most rejectTextSize bytes
// Returns 1 to accept the element; any other value rejects it.
typedef int (*HstLocateFilter)(int reason, const void* elementData, DgnModelRefP model, uint32_t filePos,
                               const double* point, int viewNumber, int rejectTextSize, char* rejectText);

// Installs `filter` (null removes it) in locate slot `slot`, for the calling task. Only slot 9 exists.
// Returns HST_SUCCESS, or HST_ERR_BAD_ARG for another slot.
HST_EXPORT StatusInt hstLocate_setFunction(int slot, HstLocateFilter filter);

// Starts a new locate: locked elements are refused again and no element is located. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstLocate_init(void);

// Starts the locate over for the next element: the element just located is forgotten; the choice of
// hstLocate_allowLocked stays. `reserved` is not read (pass 0). Returns HST_SUCCESS.
HST_EXPORT StatusInt hstLocate_restart(int reserved);

// Lets the locate offer locked elements too, until the next hstLocate_init. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstLocate_allowLocked(void);

// Switches auto-locate (the element under the resting cursor is offered with HST_LOCATE_REASON_AUTO) on
// (`enable` non-zero) or off. The headless host only keeps the setting: it has no resting cursor. The other
// arguments are not read. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstAutoLocate_enable(int enable, int unused1, int unused2);

HST_END_DECLS
