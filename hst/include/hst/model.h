// hst/model.h: the drawing's models and the active settings.
//
// A design file holds one or more models; one of them is the active model, the one a plug-in scans and edits.
// Each model has its resolution (units of resolution per sub-unit), its level table (hst/level.h), its line
// styles and its elements in file order. A model is reached through an opaque DgnModelRefP that the host
// owns; it stays valid until another design file is opened, and calls given a model of a design that has gone
// treat it as no model. The active settings block tcbP holds the design file's current colour, line style and
// weight.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

typedef struct DgnModel* DgnModelRefP;

// The active model of the open design file. Never null while the host runs: the host starts with an empty
// drawing.
HST_EXPORT DgnModelRefP hstModelRef_getActive(void);

// 1 when `model` belongs to the master file, 0 for a reference attachment or no model.
HST_EXPORT int hstModelRef_inMasterFile(DgnModelRefP model);

// The model's units of resolution per sub-unit (positive); 0.0 for no model.
HST_EXPORT double hstModelRef_getUorPerSub(DgnModelRefP model);

// Stores the highest level id of the model's level table in *highestIdP, 0 for an empty table. Returns
// HST_SUCCESS, or HST_ERR_BAD_ARG for a null highestIdP or no model (*highestIdP untouched).
HST_EXPORT StatusInt hstLevelTable_getHighestLevelId(uint32_t* highestIdP, DgnModelRefP model);

// The active settings: the symbology that new elements take. Read from the design file's "active" object when
// it is opened; the host's commands may change them.
typedef struct HstTcb {
  uint32_t activeColor;   // colour number, 0 to 255
  int32_t activeStyle;    // line style number
  uint32_t activeWeight;  // line weight, 0 to 31
} HstTcb;

// The active settings block. Points to the same block for as long as the host runs; its contents change when
// another design file is opened.
HST_EXPORT extern HstTcb* tcbP;

HST_END_DECLS
