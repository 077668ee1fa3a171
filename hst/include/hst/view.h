// hst/view.h: the eight views and the display set.
//
// The host has eight views, numbered 0 to 7. A view is active (open on the screen) or not; views 0 to 3 are
// active when the host starts. Each view has display controls, on/off switches numbered 0 to 63; the host
// gives a meaning to control HST_VIEW_DISPLAY_SET_ONLY (53): a view with it on shows only the elements of the
// display set.
//
// The display set is a set of elements of one model, kept by the host beside the selection set (hst/select.h)
// and filled from it. Opening another design empties it; the views and their controls stay.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

#define HST_VIEW_COUNT 8
#define HST_VIEW_DISPLAY_SET_ONLY 53  // display control: the view shows only the display set

// Adds every element of the selection set to the display set (the selection set does not change). With
// `redraw` non-zero the views that show only the display set are redrawn. Returns HST_SUCCESS, or
// HST_ERR_BAD_ARG when the display set holds elements of another model than the selection (nothing is added).
HST_EXPORT StatusInt hstDisplaySet_addSelectionSet(int redraw);

// Empties the display set; with `redraw` non-zero the views that show only the display set are redrawn.
// Returns HST_SUCCESS.
HST_EXPORT StatusInt hstDisplaySet_clear(int redraw);

// 1 when view `viewNumber` (0 to 7) is active, else 0 (also for any other number).
HST_EXPORT int hstView_isActive(int viewNumber);

// Switches display control `control` (0 to 63) of view `viewNumber` (0 to 7) on (`on` non-zero) or off. The
// view is not redrawn: see hstView_updateMulti. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for a control or view
// out of range.
HST_EXPORT StatusInt hstView_setDisplayControl(int control, int viewNumber, int on);

// Redraws every view `viewNumber` for which viewMarks[viewNumber] is non-zero (viewMarks holds
// HST_VIEW_COUNT flags). `drawMode` (0: normal), `incremental` (0: the whole view) and the two reserved
// arguments are not read by this host; pass 0. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for a null viewMarks.
HST_EXPORT StatusInt hstView_updateMulti(const int* viewMarks, int drawMode, int incremental, int reserved1,
                                         int reserved2);

HST_END_DECLS
