// hst/level.h: the level table of a model.
//
// Every model has its own table of levels, each with an id (1 and up, unique in the model), a name (unique in
// the model, compared exactly), a locked state and an element colour. Elements refer to their level by id.
// Names cross the interface as wide text (UTF-16, hst/text.h). The caller owns every buffer.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

HST_BEGIN_DECLS

// Copies the name of level `levelId` of `model` into `name`, at most `nameSize` code units with the
// terminator, cut at a whole character. Returns HST_SUCCESS, HST_ERR_TRUNCATED (cut), HST_ERR_NOT_FOUND (no
// such level; name empty), HST_ERR_BAD_ARG (null name, nameSize below 1 or no model; name empty when there is
// room).
HST_EXPORT StatusInt hstLevel_getName(CXWChar* name, int nameSize, DgnModelRefP model, uint32_t levelId);

// Stores in *levelIdP the id of the level of `model` named `name` (compared exactly). `unused` is not read
// (pass -1). Returns HST_SUCCESS, HST_ERR_NOT_FOUND (*levelIdP untouched), HST_ERR_BAD_ARG (a null pointer or
// no model).
HST_EXPORT StatusInt hstLevel_getIdFromName(uint32_t* levelIdP, DgnModelRefP model, int unused,
                                            const CXWChar* name);

// Stores in *colorP the element colour of level `levelId` of `model`. Returns HST_SUCCESS, HST_ERR_NOT_FOUND
// (*colorP untouched), HST_ERR_BAD_ARG (null colorP or no model).
HST_EXPORT StatusInt hstLevel_getElementColor(uint32_t* colorP, DgnModelRefP model, uint32_t levelId);

HST_END_DECLS
