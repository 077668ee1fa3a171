// hst/text.h: conversion between multibyte text (UTF-8) and wide text (UTF-16, CXWChar), and wide-string
// helpers.
//
// The caller owns every buffer. Each conversion writes at most the output size it is given, always ends the
// output with a terminator within that size (when the size is at least 1), cuts only at a whole character
// (never inside a UTF-8 sequence or a surrogate pair) and then returns HST_ERR_TRUNCATED. Invalid input (a
// malformed UTF-8 sequence, an unpaired surrogate) becomes U+FFFD.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

// Converts `inLength` code units of `in` (-1: up to its terminator) to UTF-8 in `out`, at most `outSize`
// bytes with the terminator. Returns HST_SUCCESS, HST_ERR_TRUNCATED when cut, HST_ERR_BAD_ARG for a null
// pointer or an outSize below 1.
HST_EXPORT StatusInt hstCnv_convertUnicodeToMultibyte(const CXWChar* in, int inLength, char* out,
                                                      int outSize);

// Converts `inLength` bytes of `in` (-1: up to its terminator) to UTF-16 in `out`, at most `outSizeInChars`
// code units with the terminator. Returns as hstCnv_convertUnicodeToMultibyte.
HST_EXPORT StatusInt hstCnv_convertMultibyteToUnicode(const char* in, int inLength, CXWChar* out,
                                                      int outSizeInChars);

// Zero-terminated wide `in` to UTF-8 `out` of `outSize` bytes. Returns as hstCnv_convertUnicodeToMultibyte.
HST_EXPORT StatusInt CXWCharToChar(char* out, const CXWChar* in, int outSize);

// Zero-terminated UTF-8 `in` to wide `out` of `outSizeInChars` code units. Returns as
// hstCnv_convertMultibyteToUnicode.
HST_EXPORT StatusInt CharToCXWChar(CXWChar* out, const char* in, int outSizeInChars);

// Number of code units before the terminator; 0 for null.
HST_EXPORT size_t hstWString_length(const CXWChar* s);

// Copies zero-terminated `src` into `dest` of `destSizeInChars` code units, cut at a whole character to fit,
// always terminated. Returns HST_SUCCESS, HST_ERR_TRUNCATED, HST_ERR_BAD_ARG (null pointer, size below 1).
HST_EXPORT StatusInt hstWString_copy(CXWChar* dest, const CXWChar* src, int destSizeInChars);

// Appends zero-terminated `src` to the zero-terminated text already in `dest` (a buffer of `destSizeInChars`
// code units), cut at a whole character to fit. Returns as hstWString_copy; HST_ERR_BAD_ARG also when `dest`
// holds no terminator within its size.
HST_EXPORT StatusInt hstWString_append(CXWChar* dest, const CXWChar* src, int destSizeInChars);

// Compares two zero-terminated wide strings by code unit: below 0, 0, above 0 as strcmp. A null string sorts
// before every other.
HST_EXPORT int hstWString_compare(const CXWChar* a, const CXWChar* b);

HST_END_DECLS
