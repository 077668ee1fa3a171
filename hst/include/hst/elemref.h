// hst/elemref.h: a model's element cache and the element references it hands out.
//
// Every model has one cache, reached with hstModelRef_getCache; it finds an element by id or file position
// and answers with an ElementRefP, the host's handle on an element in place (not a copy). Caches and
// references belong to the host and are never released by the caller. They are valid only while the design
// they come from is open: once another design is opened (or the host is reset), every call given an old cache
// or reference fails as for none (null results, HST_ERR_BAD_ARG). Neither is ever a pointer the caller may
// read through.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

HST_BEGIN_DECLS

typedef struct HstElementCache* HstCacheP;        // a model's element cache; null for none
typedef struct HstElementRefOpaque* ElementRefP;  // one element of a cache; null for none

// The element cache of `model`; null for no model (or one of a design that has gone).
HST_EXPORT HstCacheP hstModelRef_getCache(DgnModelRefP model);

// The reference of the element whose 64-bit id has the low 32-bit word `idLow` and the high word `idHigh`;
// null when the cache has no such element, or for an old or null cache.
HST_EXPORT ElementRefP wksCache_findElemByID(HstCacheP cache, uint32_t idLow, uint32_t idHigh);

// The reference of the element at `filePos`. With `exact` non-zero the element must start there; with 0 the
// first element starting at or after filePos is taken. Null when there is none, or for an old or null cache.
HST_EXPORT ElementRefP wksCache_findElemByFilePos(HstCacheP cache, uint32_t filePos, int exact);

// The file position and the model of a reference; HST_NO_FILE_POSITION (0xFFFFFFFF), resp. null, for an old
// or null reference.
HST_EXPORT uint32_t hstElementRef_getFilePos(ElementRefP ref);
HST_EXPORT DgnModelRefP hstElementRef_getModelRef(ElementRefP ref);

// 1 when the level of the referenced element (its own level, in its model's level table) is locked; 0 when it
// is not, or the level is not in the table; HST_ERR_BAD_ARG (2) for a null or old reference, or when `model`
// is not the reference's model. Callers that treat every result other than 1 as "not locked" act on such
// elements.
HST_EXPORT int hstElementRef_checkLevelLock(ElementRefP ref, DgnModelRefP model);

HST_END_DECLS
