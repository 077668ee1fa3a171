// Text conversion between UTF-8 and UTF-16. Both directions decode one code point at a time, replace what is
// malformed with U+FFFD, and write a code point only when all of it and the terminator still fit.
#include <hst/text.h>

#include "util/utf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Puts the terminator at `pos` (already known to be within the buffer) and gives the status.
template <typename T>
StatusInt finish(T* out, int pos, bool cut) {
  out[pos] = 0;
  return cut ? HST_ERR_TRUNCATED : HST_SUCCESS;
}

}  // namespace

namespace hst::util {

size_t decodeUtf8(const unsigned char* in, size_t avail, char32_t* cp) {
  unsigned char b0 = in[0];
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  // Lead byte: sequence length and the allowed range of the second byte (which excludes overlong forms,
  // surrogates and code points past U+10FFFF).
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    *cp = kReplacement;
    return 1;
  }
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = i < avail ? in[i] : 0;
    bool ok = i == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (i >= avail || !ok) {
      // The maximal valid prefix becomes one replacement character.
      *cp = kReplacement;
      return i;
    }
    value = (value << 6) | (b & 0x3F);
  }
  *cp = value;
  return len;
}

bool isValidUtf8(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    char32_t cp;
    size_t used = decodeUtf8(bytes + i, length - i, &cp);
    // A replacement character stands for a malformed sequence unless the text spells it out itself.
    bool spelled = used == 3 && bytes[i] == 0xEF && bytes[i + 1] == 0xBF && bytes[i + 2] == 0xBD;
    if (cp == kReplacement && !spelled) return false;
    i += used;
  }
  return true;
}

size_t encodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

size_t decodeUtf16(const CXWChar* in, size_t avail, char32_t* cp) {
  char16_t u = in[0];
  if (u < 0xD800 || u > 0xDFFF) {
    *cp = u;
    return 1;
  }
  if (u <= 0xDBFF && avail >= 2 && in[1] >= 0xDC00 && in[1] <= 0xDFFF) {
    *cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (in[1] - 0xDC00);
    return 2;
  }
  *cp = kReplacement;  // an unpaired surrogate
  return 1;
}

size_t cutUtf8(const char* text, size_t length, size_t maxBytes) {
  if (length <= maxBytes) return length;
  // Never cut right before a continuation byte; a sequence is at most 4 bytes, so step back at most 3.
  size_t n = maxBytes;
  for (int back = 0; n > 0 && back < 3 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back) --n;
  if ((static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n = maxBytes;  // not UTF-8 there: cut where asked
  return n;
}

}  // namespace hst::util

StatusInt hstCnv_convertUnicodeToMultibyte(const CXWChar* in, int inLength, char* out, int outSize) {
  if (!out || outSize < 1) return HST_ERR_BAD_ARG;
  out[0] = 0;
  if (!in || inLength < -1) return HST_ERR_BAD_ARG;
  size_t avail = inLength == -1 ? hstWString_length(in) : static_cast<size_t>(inLength);
  int pos = 0;
  for (size_t i = 0; i < avail && in[i] != 0;) {
    char32_t cp;
    size_t used = hst::util::decodeUtf16(in + i, avail - i, &cp);
    char bytes[4];
    size_t n = hst::util::encodeUtf8(cp, bytes);
    if (static_cast<size_t>(outSize - 1 - pos) < n) return finish(out, pos, true);
    for (size_t k = 0; k < n; ++k) out[pos++] = bytes[k];
    i += used;
  }
  return finish(out, pos, false);
}

StatusInt hstCnv_convertMultibyteToUnicode(const char* in, int inLength, CXWChar* out, int outSizeInChars) {
  if (!out || outSizeInChars < 1) return HST_ERR_BAD_ARG;
  out[0] = 0;
  if (!in || inLength < -1) return HST_ERR_BAD_ARG;
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  size_t avail = 0;
  if (inLength == -1) {
    while (bytes[avail] != 0) ++avail;
  } else {
    avail = static_cast<size_t>(inLength);
  }
  int pos = 0;
  for (size_t i = 0; i < avail && bytes[i] != 0;) {
    char32_t cp;
    i += hst::util::decodeUtf8(bytes + i, avail - i, &cp);
    int n = cp >= 0x10000 ? 2 : 1;
    if (outSizeInChars - 1 - pos < n) return finish(out, pos, true);
    if (n == 2) {
      out[pos++] = static_cast<CXWChar>(0xD800 + ((cp - 0x10000) >> 10));
      out[pos++] = static_cast<CXWChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[pos++] = static_cast<CXWChar>(cp);
    }
  }
  return finish(out, pos, false);
}

StatusInt CXWCharToChar(char* out, const CXWChar* in, int outSize) {
  return hstCnv_convertUnicodeToMultibyte(in, -1, out, outSize);
}

StatusInt CharToCXWChar(CXWChar* out, const char* in, int outSizeInChars) {
  return hstCnv_convertMultibyteToUnicode(in, -1, out, outSizeInChars);
}

size_t hstWString_length(const CXWChar* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

namespace {

// Copies `src` to dest[start...] within `size` units, never ending on a lone high surrogate.
StatusInt copyFrom(CXWChar* dest, int start, const CXWChar* src, int size) {
  int pos = start;
  for (size_t i = 0; src[i] != 0;) {
    size_t n = (src[i] >= 0xD800 && src[i] <= 0xDBFF && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ? 2 : 1;
    if (static_cast<size_t>(size - 1 - pos) < n) return finish(dest, pos, true);
    for (size_t k = 0; k < n; ++k) dest[pos++] = src[i + k];
    i += n;
  }
  return finish(dest, pos, false);
}

}  // namespace

StatusInt hstWString_copy(CXWChar* dest, const CXWChar* src, int destSizeInChars) {
  if (!dest || destSizeInChars < 1) return HST_ERR_BAD_ARG;
  dest[0] = 0;
  if (!src) return HST_ERR_BAD_ARG;
  return copyFrom(dest, 0, src, destSizeInChars);
}

StatusInt hstWString_append(CXWChar* dest, const CXWChar* src, int destSizeInChars) {
  if (!dest || !src || destSizeInChars < 1) return HST_ERR_BAD_ARG;
  int end = 0;
  while (end < destSizeInChars && dest[end] != 0) ++end;
  if (end == destSizeInChars) return HST_ERR_BAD_ARG;
  return copyFrom(dest, end, src, destSizeInChars);
}

int hstWString_compare(const CXWChar* a, const CXWChar* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  return a[i] < b[i] ? -1 : a[i] > b[i] ? 1 : 0;
}
