// Bit masks: a vector of 64-bit words plus the capacity in bits. Bits of the last word beyond the capacity
// are kept clear, so that equality and "any bit set" can look at whole words.
#include <hst/bitmask.h>

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>
#include <vector>

struct BitMask {
  std::vector<uint64_t> words;
  uint32_t capacity = 0;
  // Every word below this index is 0. "Any bit set" is asked for every element a filter judges, mostly of a
  // mask that stays empty: it starts its search here and moves the mark up, setting a bit moves it down.
  mutable size_t clearBelow = 0;
};

namespace {

constexpr uint32_t kWordBits = 64;

size_t wordsFor(uint32_t bits) {
  return (static_cast<size_t>(bits) + kWordBits - 1) / kWordBits;
}

// Clears the bits of the last word that lie beyond the capacity.
void trimTail(BitMask* mask) {
  uint32_t used = mask->capacity % kWordBits;
  if (used != 0 && !mask->words.empty()) mask->words.back() &= (uint64_t{1} << used) - 1;
}

StatusInt grow(BitMask* mask, uint32_t numBits) {
  if (numBits <= mask->capacity) return HST_SUCCESS;
  try {
    mask->words.resize(wordsFor(numBits), 0);
  } catch (const std::bad_alloc&) {
    return HST_ERR_NO_MEMORY;
  } catch (const std::length_error&) {
    return HST_ERR_NO_MEMORY;
  }
  mask->capacity = numBits;
  return HST_SUCCESS;
}

}  // namespace

StatusInt hstBitMask_create(BitMask** maskP, int /*defaultBitValue*/) {
  if (!maskP) return HST_ERR_BAD_ARG;
  *maskP = new (std::nothrow) BitMask();
  return *maskP ? HST_SUCCESS : HST_ERR_NO_MEMORY;
}

StatusInt hstBitMask_free(BitMask** maskP) {
  if (!maskP) return HST_SUCCESS;
  delete *maskP;
  *maskP = nullptr;
  return HST_SUCCESS;
}

StatusInt hstBitMask_ensureCapacity(BitMask* mask, uint32_t numBits) {
  if (!mask) return HST_ERR_BAD_ARG;
  return grow(mask, numBits);
}

uint32_t hstBitMask_getCapacity(const BitMask* mask) {
  return mask ? mask->capacity : 0;
}

StatusInt hstBitMask_setBit(BitMask* mask, uint32_t bitIndex, int value) {
  if (!mask || bitIndex == UINT32_MAX) return HST_ERR_BAD_ARG;
  if (StatusInt st = grow(mask, bitIndex + 1); st != HST_SUCCESS) return st;
  uint64_t bit = uint64_t{1} << (bitIndex % kWordBits);
  uint64_t& word = mask->words[bitIndex / kWordBits];
  word = value ? (word | bit) : (word & ~bit);
  if (value) mask->clearBelow = std::min<size_t>(mask->clearBelow, bitIndex / kWordBits);
  return HST_SUCCESS;
}

int hstBitMask_testBit(const BitMask* mask, uint32_t bitIndex) {
  if (!mask || bitIndex >= mask->capacity) return 0;
  return (mask->words[bitIndex / kWordBits] >> (bitIndex % kWordBits)) & 1 ? 1 : 0;
}

StatusInt hstBitMask_setAll(BitMask* mask, int value) {
  if (!mask) return HST_ERR_BAD_ARG;
  std::fill(mask->words.begin(), mask->words.end(), value ? ~uint64_t{0} : uint64_t{0});
  trimTail(mask);
  mask->clearBelow = value ? 0 : mask->words.size();
  return HST_SUCCESS;
}

int hstBitMask_anyBitSet(const BitMask* mask) {
  if (!mask) return 0;
  const size_t count = mask->words.size();
  size_t i = mask->clearBelow;
  while (i < count && mask->words[i] == 0) ++i;
  mask->clearBelow = i;
  return i < count ? 1 : 0;
}

StatusInt hstBitMask_clone(BitMask** outP, const BitMask* src) {
  if (!outP) return HST_ERR_BAD_ARG;
  *outP = nullptr;
  if (!src) return HST_ERR_BAD_ARG;
  try {
    *outP = new BitMask(*src);
  } catch (const std::bad_alloc&) {
    return HST_ERR_NO_MEMORY;
  }
  return HST_SUCCESS;
}

int hstBitMask_equal(const BitMask* a, const BitMask* b) {
  if (!a || !b) return 0;
  return a->capacity == b->capacity && a->words == b->words ? 1 : 0;
}

StatusInt hstBitMask_getHighestBit(uint32_t* boundP, const BitMask* mask) {
  if (!boundP || !mask) return HST_ERR_BAD_ARG;
  *boundP = 0;
  for (size_t i = mask->words.size(); i-- > 0;) {
    if (uint64_t w = mask->words[i]; w != 0) {
      *boundP = static_cast<uint32_t>(i * kWordBits + (kWordBits - std::countl_zero(w)));
      return HST_SUCCESS;
    }
  }
  return HST_ERR_NOT_FOUND;
}
