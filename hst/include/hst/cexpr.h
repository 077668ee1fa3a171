// hst/cexpr.h: published variables: a plug-in's records made visible to the dialog manager, the console and
// the journal under a variable name, described by a structure type description from the plug-in's resource
// file.
//
// A published variable is reached through access strings such as "selectorGlobals.typemask[3]": the variable
// name (exact case), a field of its structure description, and an index for array fields. The host reads and
// writes the fields in place at the address given; the plug-in keeps the memory alive while it is loaded. The
// host owns the symbol sets and everything published into them; they go when the task that made them unloads.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

typedef struct SymbolSet SymbolSet;

// Makes a symbol set for the calling task. `visibility` is kept with the set; the other two arguments are not
// read. Returns the set (owned by the host), or null outside a call from a plug-in.
HST_EXPORT SymbolSet* hstCExpression_initializeSet(int visibility, int unused1, int unused2);

// Publishes the record at `address` as `variableName`, described by the structure type description `typeName`
// of the calling task's resource file. A variable of the same name published before is replaced. Returns
// HST_SUCCESS; HST_ERR_BAD_ARG for a null set, address or name; HST_ERR_NOT_FOUND when the resource file has
// no description of that name; HST_ERR_BAD_FORMAT when the description does not decode.
HST_EXPORT StatusInt hstDialog_publishComplexVariable(SymbolSet* set, const char* typeName,
                                                      const char* variableName, void* address);

HST_END_DECLS
