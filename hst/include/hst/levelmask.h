// hst/levelmask.h: level masks named by text: a bit mask (hst/bitmask.h) in which bit n - 1 stands for level
// id n of a model.
#pragma once

#include <hst/base.h>
#include <hst/bitmask.h>
#include <hst/model.h>

HST_BEGIN_DECLS

// Values of the mode argument of levelMask_parseString.
#define HST_LEVELMASK_REPLACE 0  // clear the mask first: it then holds exactly the levels named
#define HST_LEVELMASK_ADD 1      // keep the bits already set and add the levels named

// Sets in the mask *maskP the bits of the levels of `model` named in `text`: level names (UTF-8) separated by
// the character `separator` (',' for a comma list). A name is compared exactly first; when no level has it
// exactly, the first level in table order whose name differs only in the case of ASCII letters is taken (DXF
// layer names are case-blind). Blanks and tabs around each name are dropped and empty names skipped ("Walls,
// Doors,,Roof" names three levels); a name that is no level of the model is skipped too, and the names
// skipped are told in one warning of the message center: `Level not found: "Roof"` (or `Levels not found:
// "Roof", "Attic"`) with the model's name in the detail. With HST_LEVELMASK_REPLACE the mask is cleared first
// (its capacity stays). When *maskP is null a new mask is made there, with room for the model's highest level
// id; the caller owns it. Returns HST_SUCCESS when every name was found, HST_ERR_NOT_FOUND when some were not
// (the levels that were found are set all the same), HST_ERR_BAD_ARG for a null maskP or text, no model,
// another mode, or a separator outside 1 to 127; HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt levelMask_parseString(BitMask** maskP, int mode, DgnModelRefP model, const char* text,
                                           int separator);

HST_END_DECLS
