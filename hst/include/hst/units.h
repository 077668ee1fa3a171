// hst/units.h: distances typed by the user, converted to the active model's units of resolution.
//
// The drawing's working unit is the sub-unit of the active model: hstModelRef_getUorPerSub units of
// resolution make one. A distance is written as
//     [blanks] [+ | -] number [blanks] [unit] [blanks]
// where `number` is decimal digits with an optional fraction ("2", "2.5", ".5", "2."; no exponent, no
// thousands separator, a '.' whatever the locale) and `unit`, compared without regard to case, is
//     su    sub-units, the working unit (the default when no unit is given)
//     uor   units of resolution, taken as they are.
// "2.5" and "2.5 su" are 2500 units of resolution in a model of 1000 per sub-unit; "40uor" is 40.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Converts the distance `text` (the syntax above) to units of resolution of the active model in *uorsP.
// Returns HST_SUCCESS; HST_ERR_BAD_FORMAT for text that is not a distance (empty, blanks only, no digits, an
// unknown unit, anything after it, or a value too large to hold), *uorsP untouched; HST_ERR_BAD_ARG for a
// null pointer.
HST_EXPORT StatusInt hstString_toUors(double* uorsP, const char* text);

HST_END_DECLS
