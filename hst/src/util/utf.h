// One-code-point UTF-8 and UTF-16 steps, shared by the text conversions and the code that cuts text to fit.
#pragma once

#include <hst/base.h>

#include <cstddef>

namespace hst::util {

// Decodes the code point at in[0] (REQUIRES: avail >= 1) into *cp and returns the bytes it used. A malformed
// sequence gives U+FFFD and uses the bytes of its longest valid beginning (at least 1).
size_t decodeUtf8(const unsigned char* in, size_t avail, char32_t* cp);

// Writes the UTF-8 form of `cp` (REQUIRES: a scalar value) to out[0..3] and returns its length.
size_t encodeUtf8(char32_t cp, char* out);

// Decodes the code point at in[0] (REQUIRES: avail >= 1); an unpaired surrogate gives U+FFFD. Returns 1 or 2.
size_t decodeUtf16(const CXWChar* in, size_t avail, char32_t* cp);

// True when text[0..length) is well-formed UTF-8: no overlong forms, surrogates, values past U+10FFFF or cut
// sequences.
bool isValidUtf8(const char* text, size_t length);

// The number of bytes, at most maxBytes, to keep of text[0..length) so that no UTF-8 sequence is split.
size_t cutUtf8(const char* text, size_t length, size_t maxBytes);

}  // namespace hst::util
