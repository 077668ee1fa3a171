// hst/elements.h: reading one element of a model and asking its data for its attributes.
//
// An element is named by its model and file position (hst/scan.h gives the positions in file order). Reading
// it copies its bytes, laid out as hst/element.h says, into a buffer the caller owns; the other calls of this
// family look only at such bytes (or at the bytes of a descriptor, hst/elmdscr.h) and never keep them. Every
// call that takes element data reads at most the element's size (sizeWords * 2 bytes, never more than
// HST_MAX_ELEMENT_BYTES), so a buffer filled by hstElement_read or copied by hstElement_size bytes is enough.
#pragma once

#include <hst/base.h>
#include <hst/element.h>
#include <hst/model.h>

HST_BEGIN_DECLS

// Copies the element at `filePos` of `model` into `buffer`, at most `bufferSize` bytes (an element is at most
// HST_MAX_ELEMENT_BYTES long: a buffer of that size always fits). Returns HST_SUCCESS; HST_ERR_NOT_FOUND when
// no element starts at filePos; HST_ERR_TRUNCATED when the element does not fit (nothing is copied);
// HST_ERR_BAD_ARG for a null buffer or no model (a model of a design that has gone counts as none).
HST_EXPORT StatusInt hstElement_read(void* buffer, DgnModelRefP model, uint32_t filePos, int bufferSize);

// The element's size in bytes (sizeWords * 2), at most HST_MAX_ELEMENT_BYTES; 0 for null.
HST_EXPORT uint32_t hstElement_size(const void* element);

// The element's type (1 to 128 for the kinds the host knows, hst/element.h); 0 for null.
HST_EXPORT int hstElement_getType(const void* element);

// Gives the element's own properties; each out pointer may be null (that output is not requested, and is
// not written). levelP: the level id in its model; classP: the element class; lockedP, newP, modifiedP,
// viewIndependentP, holeP: 1 when the HST_PROP_* bit of that name is set, else 0; componentP: 1 when the
// element is a complex component. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for a null element (nothing
// written).
HST_EXPORT StatusInt hstElement_getProperties(const void* element, uint32_t* levelP, uint32_t* classP,
                                              int* lockedP, int* newP, int* modifiedP, int* viewIndependentP,
                                              int* holeP, int* componentP);

// Gives the element's colour, line weight and line style as stored: real values, or the "by level" and "by
// cell" values of hst/element.h (they are not resolved through the level table). Each out pointer may be
// null. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for a null element (nothing written).
HST_EXPORT StatusInt hstElement_getSymbology(uint32_t* colorP, uint32_t* weightP, int32_t* styleP,
                                             const void* element);

// 1 when the element is filled (HST_PROP_FILLED), else 0 (also for null).
HST_EXPORT int hstElement_isFilled(const void* element);

// 1 when the element may not be changed: its own HST_PROP_LOCKED bit is set, or it is a component of a
// complex element of `model` whose header (at any depth) is locked, or `model` is a reference attachment
// (hstModelRef_inMasterFile 0); else 0. A locked level does not count here (see
// hstElementRef_checkLevelLock). Without a model (or with one that has gone) only the element's own bit is
// looked at. 0 for a null element.
HST_EXPORT int hstElement_isEffectivelyLocked(DgnModelRefP model, const void* element);

// 1 when the element carries an attribute linkage with id `linkageId` (hst/element.h: the linkages follow
// word attrOffset), else 0 (also for null or a malformed linkage area). When `data` is not null, the first
// such linkage's data (the bytes after its 4-byte head, padding included) is copied into it, at most
// `dataSize` bytes; pass null and 0 when only the presence matters.
HST_EXPORT int hstElement_attributePresent(const void* element, int linkageId, void* data, int dataSize);

HST_END_DECLS
