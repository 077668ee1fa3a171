// Filling the plug-in's fixed-size text fields (record members, paths) from C strings.
#pragma once

#include <cstddef>

// Copies `text` into a field of `capacity` bytes (terminator included), cut at a whole UTF-8 character, and
// zeroes the rest of the field. `text` is read up to its terminator or `capacity` bytes, whichever comes
// first, so it may be another field that fills its bytes; it may overlap `field`.
void copyToField(char* field, size_t capacity, const char* text);
