// hst/tag.h: tags, named and typed values attached to elements.
//
// A model holds tag sets, each with its tag definitions (a name and a value type). A tag value on an element
// is a tag element (type 37) of the same model that names its host element by id, a set name, a tag name and
// the value. hstTag_getElementTags hands out the tag elements of one element as a descriptor chain
// (hst/elmdscr.h; the caller releases it with hstElmdscr_freeAll); hstTag_extract reads one of them and hands
// out its value, which the caller releases with hstTag_freeValue. Both copy what they hand out: they stay
// valid after the design has gone.
#pragma once

#include <hst/base.h>
#include <hst/elmdscr.h>
#include <hst/model.h>
#include <hst/stringlist.h>

HST_BEGIN_DECLS

// Tag value types (HstTagValue::type).
#define HST_TAG_STRING 1  // UTF-8 text
#define HST_TAG_INT16 2   // 16-bit signed integer
#define HST_TAG_INT32 3   // 32-bit signed integer
#define HST_TAG_DOUBLE 4  // double

// A tag value as hstTag_extract hands it out: the type code first, the value at byte offset 8.
typedef struct HstTagValue {
  uint16_t type;         // 0: HST_TAG_*
  uint16_t reserved0;    // 2: zero
  uint32_t stringBytes;  // 4: a string's length in bytes, terminator not counted; 0 for the other types
  union {
    const char* string;  // HST_TAG_STRING: zero-terminated UTF-8, owned by the value
    int16_t int16;       // HST_TAG_INT16
    int32_t int32;       // HST_TAG_INT32
    double number;       // HST_TAG_DOUBLE
  } value;               // 8
} HstTagValue;           // 16 bytes

// Code units of the names of HstTagSpec, terminator included. Set names have at most 32 and tag names at most
// 35 bytes of UTF-8, so they always fit.
#define HST_TAG_NAME_SIZE 64

// Which tag a tag element holds.
typedef struct HstTagSpec {
  CXWChar setName[HST_TAG_NAME_SIZE];  // the tag set's name, wide text
  CXWChar tagName[HST_TAG_NAME_SIZE];  // the tag's name within the set
} HstTagSpec;

// Gives the tag elements attached to `element` (element data, whose id names it in `model`) as a new chain
// in *chainP, in file order, and their number in *countP. `reserved` is not read (pass 0). Returns
// HST_SUCCESS, also for an element without tags (*chainP null, *countP 0); HST_ERR_NOT_FOUND when `model`
// has no element of that id; HST_ERR_BAD_ARG for a null pointer or no model (or one that has gone). On
// failure *chainP is null and *countP 0 (when the pointers are not null).
HST_EXPORT StatusInt hstTag_getElementTags(HstElmdscr** chainP, int* countP, const void* element,
                                           DgnModelRefP model, int reserved);

// Reads the tag element `tagElement` (element data of type 37, such as a descriptor's `el` from the chain
// above). Each out pointer may be null (that output is not requested): *specP receives the set and tag names;
// *valueP a new value (release it with hstTag_freeValue); *hostIdP the id of the element it is attached to.
// `model` may be null; when given it must be a model of the open design. Returns HST_SUCCESS;
// HST_ERR_BAD_ARG for a null element, an element that is not a well-formed tag element, an unknown value type
// or a model that has gone (nothing written; *valueP null when valueP is not).
HST_EXPORT StatusInt hstTag_extract(HstTagSpec* specP, HstTagValue** valueP, const void* tagElement,
                                    DgnModelRefP model, uint64_t* hostIdP);

// Releases a value that hstTag_extract handed out; null is fine. REQUIRES: not released before.
HST_EXPORT void hstTag_freeValue(HstTagValue* value);

// ---- Tag sets ----

// One tag definition of a tag set, as hstTag_getSetDef hands it out (664 bytes, the name first).
typedef struct HstTagDef {
  CXWChar name[HST_TAG_NAME_SIZE];  // 0: the tag's name, wide text
  uint16_t type;                    // 128: HST_TAG_* of its values
  uint16_t reserved0;               // 130: zero
  uint8_t reserved[532];            // 132: zero
} HstTagDef;
#ifdef __cplusplus
static_assert(sizeof(HstTagDef) == 664, "a tag definition is 664 bytes");
#endif

// Gives the names of the model's tag sets (UTF-8, in the order the design defines them) as a new string list
// in *namesP, one row each without info fields, and their number in *countP; the caller destroys the list.
// `unused` is not read. Returns HST_SUCCESS (also for a model without tag sets), HST_ERR_BAD_ARG (a null
// pointer, no model or one that has gone), HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstTag_getSetNames(StringList** namesP, int* countP, DgnModelRefP model, int unused);

// Gives the tag definitions of the model's tag set `setName` (wide text, compared exactly) as a new array in
// *defsP, in the order the design defines them, and their number in *countP; the caller releases the array
// with hstTag_freeTagDefArray. `unused1` and `unused2` are not read. Returns HST_SUCCESS (a set without tags
// gives null and 0), HST_ERR_NOT_FOUND (no such set), HST_ERR_BAD_ARG, HST_ERR_NO_MEMORY; on failure *defsP
// is null and *countP 0.
HST_EXPORT StatusInt hstTag_getSetDef(HstTagDef** defsP, int* countP, void* unused1, const CXWChar* setName,
                                      int unused2, DgnModelRefP model);

// Releases an array of hstTag_getSetDef; null is fine.
HST_EXPORT void hstTag_freeTagDefArray(HstTagDef* defs, int count);

HST_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(HstTagValue) == 16, "tag value is 16 bytes");
static_assert(offsetof(HstTagValue, value) == 8);
#endif
