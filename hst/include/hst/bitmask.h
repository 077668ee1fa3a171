// hst/bitmask.h: growable bit masks, bits numbered from 0.
//
// A BitMask is created by hstBitMask_create (or hstBitMask_clone) and belongs to the caller, who releases it
// with hstBitMask_free. Every mask has a capacity, the number of bits it holds; bits at or beyond the
// capacity read as 0, and setting one grows the capacity to include it. A null mask argument gives
// HST_ERR_BAD_ARG (0 for the int queries); no call crashes on it.
#pragma once

#include <hst/base.h>

HST_BEGIN_DECLS

typedef struct BitMask BitMask;

// Makes an empty mask (capacity 0) in *maskP. `defaultBitValue` is accepted for compatibility and not used:
// bits beyond the capacity always read as 0. Returns HST_SUCCESS, HST_ERR_BAD_ARG for a null maskP,
// HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstBitMask_create(BitMask** maskP, int defaultBitValue);

// Frees *maskP and sets it to null. A null maskP or *maskP is fine (HST_SUCCESS).
HST_EXPORT StatusInt hstBitMask_free(BitMask** maskP);

// Grows the capacity to at least numBits; new bits are clear. Never shrinks. Returns HST_SUCCESS,
// HST_ERR_BAD_ARG, HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstBitMask_ensureCapacity(BitMask* mask, uint32_t numBits);

// The capacity in bits; 0 for a null mask.
HST_EXPORT uint32_t hstBitMask_getCapacity(const BitMask* mask);

// Sets (value non-zero) or clears bit `bitIndex`, first growing the capacity to bitIndex + 1 if needed.
// Returns HST_SUCCESS, HST_ERR_BAD_ARG (null mask, or bitIndex 0xFFFFFFFF), HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstBitMask_setBit(BitMask* mask, uint32_t bitIndex, int value);

// 1 when the bit is set, 0 when it is clear, beyond the capacity, or the mask is null.
HST_EXPORT int hstBitMask_testBit(const BitMask* mask, uint32_t bitIndex);

// Sets (value non-zero) or clears every bit of the capacity; the capacity does not change.
HST_EXPORT StatusInt hstBitMask_setAll(BitMask* mask, int value);

// 1 when at least one bit is set, else 0 (also for a null mask).
HST_EXPORT int hstBitMask_anyBitSet(const BitMask* mask);

// Makes in *outP a new mask with the capacity and bits of `src`; the caller owns it. Returns HST_SUCCESS,
// HST_ERR_BAD_ARG (null outP or src; *outP is then null when outP is not), HST_ERR_NO_MEMORY.
HST_EXPORT StatusInt hstBitMask_clone(BitMask** outP, const BitMask* src);

// 1 when both masks have the same capacity and the same bits set, else 0 (also when either is null).
HST_EXPORT int hstBitMask_equal(const BitMask* a, const BitMask* b);

// Stores in *boundP one more than the index of the highest set bit, so that a loop `b < *boundP` reaches
// every set bit. Returns HST_SUCCESS, HST_ERR_NOT_FOUND when no bit is set (*boundP is then 0),
// HST_ERR_BAD_ARG.
HST_EXPORT StatusInt hstBitMask_getHighestBit(uint32_t* boundP, const BitMask* mask);

HST_END_DECLS
