// hst/linestyle.h: the line styles of a model, by name.
//
// Every model has its table of line styles, each a number and a name (docs/design-format.md). Elements refer
// to their line style by number.
#pragma once

#include <hst/base.h>
#include <hst/model.h>
#include <hst/stringlist.h>

HST_BEGIN_DECLS

// Values of the matchMode argument.
#define HST_LINESTYLE_EXACT 0    // names compared exactly
#define HST_LINESTYLE_NO_CASE 1  // names compared without regard to the case of the letters A to Z

// Stores in *numberP the number of the line style of `model` named `name` (UTF-8, compared as `matchMode`
// says, blanks included); when several match, the first of the table. Returns HST_SUCCESS, HST_ERR_NOT_FOUND
// (*numberP untouched), HST_ERR_BAD_ARG (a null pointer, no model, or another matchMode).
HST_EXPORT StatusInt hstLineStyle_numberFromName(int32_t* numberP, const char* name, DgnModelRefP model,
                                                 int matchMode);

// The names of the line styles of `model` (null: the active model) as a new string list, one row per style in
// the order of the table, each with one info field: the style's number. The caller destroys it. `unused` is
// not read. Null when there is no model or memory runs out.
HST_EXPORT StringList* hstLineStyle_nameGetStringList(DgnModelRefP model, int unused);

HST_END_DECLS
