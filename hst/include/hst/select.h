// hst/select.h: the selection set: the elements the user (or an application) has selected.
//
// The host keeps one selection set. It holds elements of one model at a time, named by file position; it is
// bound to the model of its first element and refuses elements of another model until it is empty again.
// Complex components can be selected on their own. Opening another design empties it. The set is the host's;
// a plug-in changes it only through these calls and reads it through hstSelect_numSelected.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

HST_BEGIN_DECLS

// Values of the drawMode argument of the add and remove calls.
#define HST_SELECT_DRAW_NONE 0      // change the set only
#define HST_SELECT_DRAW_NOW 1       // and redraw the element in every view at once
#define HST_SELECT_DRAW_DEFERRED 2  // and leave the redraw to hstSelect_drawInAllViews

// The origin argument says who changes the set; the host keeps the last one with the set (an application
// passes 9) and gives it no further meaning.
#define HST_SELECT_ORIGIN_APPLICATION 9

// Empties the selection set. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstSelect_freeAll(void);

// Makes the selection set hold every element of the active model that is not deleted: headers, components and
// tag elements alike. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstSelect_allElements(void);

// Adds the element at `filePos` of `model` (already selected: no change). `drawMode` is one of
// HST_SELECT_DRAW_*, `origin` as above; `reserved1` to `reserved3` are not read (pass 0). Returns
// HST_SUCCESS, HST_ERR_NOT_FOUND (no element starts there, or it is deleted), HST_ERR_BAD_ARG (no model, or
// the set holds elements of another model).
HST_EXPORT StatusInt hstSelect_addElementEx(uint32_t filePos, DgnModelRefP model, int drawMode, int origin,
                                            int reserved1, int reserved2, int reserved3);

// Removes the element at `filePos` of `model` (not selected: no change). Arguments as hstSelect_addElementEx;
// `reserved` is not read. Returns HST_SUCCESS, HST_ERR_NOT_FOUND (no element starts there), HST_ERR_BAD_ARG
// (no model, or the set holds elements of another model).
HST_EXPORT StatusInt hstSelect_removeElementEx(uint32_t filePos, DgnModelRefP model, int drawMode, int origin,
                                               int reserved);

// Redraws the selected elements in every view, as selected; this completes the adds and removes made with
// HST_SELECT_DRAW_DEFERRED. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstSelect_drawInAllViews(void);

// Brings the count of selected elements that the host shows the user up to date. Returns HST_SUCCESS.
HST_EXPORT StatusInt hstSelect_updateElemCount(void);

// 1 when the selection set holds at least one element, else 0.
HST_EXPORT int hstSelect_isActive(void);

// The number of selected elements.
HST_EXPORT int hstSelect_numSelected(void);

HST_END_DECLS
