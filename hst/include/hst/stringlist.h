// hst/stringlist.h: string lists, rows of multibyte (UTF-8) text each carrying a fixed number of int32 info
// fields.
//
// A StringList is made by hstStringList_create, hstStringList_loadResource or
// hstStringList_loadResourceWithType and belongs to the caller (or to whoever it is handed to, such as a list
// box), who releases it with hstStringList_destroy. Rows are numbered from 0, info fields within a row from
// 0; a new row has empty text and info fields of 0. Pointers returned by hstStringList_getMember stay valid
// until that row's text is set, the row is deleted, another list is copied onto this one, or the list is
// destroyed; inserting, deleting or sorting other rows does not move it.
//
// Resources: a string list is stored as one resource (class hst::resource::kStringList, 'StrL', for the
// untyped ones, or any class the caller names) in a compact, versioned binary form that only this family
// reads and writes. Message lists are string-list resources of class 'StrL' as well (see
// hstResource_loadFromStringList).
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

typedef struct StringList StringList;

// Makes a list of `numMembers` empty rows with `numInfoFields` info fields each. Returns null for a negative
// argument or when memory runs out.
HST_EXPORT StringList* hstStringList_create(int numMembers, int numInfoFields);

// Releases the list; null is fine.
HST_EXPORT void hstStringList_destroy(StringList* list);

// Number of rows; 0 for null.
HST_EXPORT int hstStringList_getCount(const StringList* list);

// Number of info fields per row; 0 for null.
HST_EXPORT int hstStringList_getInfoFieldCount(const StringList* list);

// Gives row `index`'s zero-terminated text and its info fields (an array of getInfoFieldCount values, which
// the caller may change in place; null when the list has no info fields). Either out pointer may be null.
// Returns HST_SUCCESS, HST_ERR_BAD_ARG for a null list or an index out of range.
HST_EXPORT StatusInt hstStringList_getMember(const char** stringP, int32_t** infoFieldsP,
                                             const StringList* list, int index);

// Replaces row `index`'s text with a copy of `string` (null: empty) and, unless `infoFields` is null, its
// info fields with the first getInfoFieldCount values of `infoFields`. Returns HST_SUCCESS, HST_ERR_BAD_ARG,
// HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstStringList_setMember(StringList* list, int index, const char* string,
                                             const int32_t* infoFields);

// Inserts `count` empty rows before row `index` (-1 or the row count: at the end) and stores the index of the
// first new row in *indexP (which may be null). Returns HST_SUCCESS, HST_ERR_BAD_ARG (null list, index out of
// range, count below 1), HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstStringList_insertMember(int* indexP, StringList* list, int index, int count);

// Deletes `count` rows from row `index` on; count -1, or one running past the end, deletes through the last
// row. `index` may equal the row count (nothing is deleted), so deleting from 0 of an empty list is fine.
// Returns HST_SUCCESS, HST_ERR_BAD_ARG (null list, index below 0 or above the row count, count below -1).
HST_EXPORT StatusInt hstStringList_deleteMember(StringList* list, int index, int count);

// Makes `dest` a copy of `src`: the same rows and the same info-field count. Copying a list onto itself is
// fine. Returns HST_SUCCESS, HST_ERR_BAD_ARG, HST_ERR_NO_MEMORY (dest unchanged).
HST_EXPORT StatusInt hstStringList_copy(StringList* dest, const StringList* src);

// Sorts the rows, stably. `key` -1 sorts by text in byte order (unsigned); key n >= 0 by info field n, as
// signed numbers. `ascending` 0 reverses the order; `ignoreCase` non-zero folds ASCII letters when comparing
// texts. Returns HST_SUCCESS, HST_ERR_BAD_ARG (null list, key out of range).
HST_EXPORT StatusInt hstStringList_sort(StringList* list, int key, int ascending, int ignoreCase);

// Reads info field `fieldIndex` of row `index` into *valueP. Returns HST_SUCCESS, HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstStringList_getInfoField(int32_t* valueP, const StringList* list, int index,
                                                int fieldIndex);

// Writes info field `fieldIndex` of row `index`. Returns HST_SUCCESS, HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstStringList_setInfoField(StringList* list, int index, int fieldIndex, int32_t value);

// ---- Resources ----
// `file` 0 is the calling task's own resource file.

// Loads string-list resource (class 'StrL', listId). Null when it is missing or its bytes are damaged.
HST_EXPORT StringList* hstStringList_loadResource(RscFileHandle file, int32_t listId);

// Loads the string list stored as resource (rscClass, id). Null when it is missing or damaged.
HST_EXPORT StringList* hstStringList_loadResourceWithType(RscFileHandle file, uint32_t rscClass, int32_t id);

// Stores `list` as a new resource (rscClass, id). Returns HST_SUCCESS, HST_ERR_EXISTS when (rscClass, id) is
// taken, HST_ERR_BAD_ARG, or the resource manager's status (HST_ERR_READ_ONLY, ...).
HST_EXPORT StatusInt hstStringList_addResourceWithType(const StringList* list, RscFileHandle file,
                                                       uint32_t rscClass, int32_t id);

// Stores `list` as resource (rscClass, id), replacing a stored one or adding it when missing, in one
// transaction. Returns as hstStringList_addResourceWithType, without HST_ERR_EXISTS.
HST_EXPORT StatusInt hstStringList_writeResourceWithType(const StringList* list, RscFileHandle file,
                                                         uint32_t rscClass, int32_t id);

HST_END_DECLS
