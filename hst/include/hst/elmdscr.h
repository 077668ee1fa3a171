// hst/elmdscr.h: element descriptors, an element read as a whole (a complex element with all its components)
// into memory the host hands out.
//
// A descriptor holds one element's bytes (hst/element.h) and links: `firstElem` to its first component (a
// complex element's components, in file order, are the chain firstElem, firstElem->next, ...; a nested
// complex component has components of its own), `next` and `previous` to its neighbours in a chain, `parent`
// to the descriptor of the complex element it belongs to. A call that hands out descriptors hands out the
// head of a chain; the caller owns the whole chain, components included, and releases it with
// hstElmdscr_freeAll. The host reuses the memory of released descriptors. A descriptor is a copy: it stays
// valid after the design it was read from has gone, but its `model` then names no model.
#pragma once

#include <hst/base.h>
#include <hst/element.h>
#include <hst/model.h>

HST_BEGIN_DECLS

typedef struct HstElmdscr {
  struct HstElmdscr* next;       // the next descriptor of the chain, or null
  struct HstElmdscr* previous;   // the one before, or null for the head
  struct HstElmdscr* firstElem;  // the first component of a complex element, or null
  struct HstElmdscr* parent;     // the complex element this is a component of, or null at the top
  DgnModelRefP model;            // the model it was read from
  uint32_t filePos;              // its file position there
  uint32_t bytes;                // the size of `el` in bytes (el->sizeWords * 2)
  HstElementHeader* el;          // the element's bytes, 8-byte aligned, owned by the descriptor
} HstElmdscr;

// Reads the element at `filePos` of `model` with all its components into a new chain of one descriptor and
// stores it in *dscrP. `reserved` is not read (pass 0). When `nextPosP` is not null it receives the file
// position just past the element and its components. Returns the element's size in bytes (its header's
// alone, not counting the components); 0 on failure: a null dscrP, no model, or no element starting at
// filePos (*dscrP is then null when dscrP is not).
HST_EXPORT uint32_t hstElmdscr_read(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model, int reserved,
                                    uint32_t* nextPosP);

// Releases the chain that starts at *dscrP (every descriptor linked by `next`, each with its components) and
// sets *dscrP to null. A null dscrP or *dscrP is fine. REQUIRES: *dscrP is the head of a chain that a call of
// the host handed out (not a component or a later member), not released before.
HST_EXPORT void hstElmdscr_freeAll(HstElmdscr** dscrP);

// Draws every element of the chain (and its components) in the views; `drawMode` 0 draws them normally, the
// only mode this host has. `model` is the model the chain was read from (null: each descriptor's own).
// Returns HST_SUCCESS; HST_ERR_BAD_ARG for another mode or a model of a design that has gone (nothing is
// drawn); a null chain draws nothing and succeeds.
HST_EXPORT StatusInt hstElmdscr_display(const HstElmdscr* dscr, DgnModelRefP model, int drawMode);

HST_END_DECLS
