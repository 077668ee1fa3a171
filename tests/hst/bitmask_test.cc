/*
 * Drives the bit mask through its public calls alone: a table of build steps compared bit by bit
 * with an expected set, then the any-bit query between changes, copying and comparing, and null
 * arguments. Masks start as null pointers, are filled in by hstBitMask_create or hstBitMask_clone,
 * and go back through hstBitMask_free, which also nulls the pointer. Capacity is part of a mask's
 * state: it grows on demand, limits what setAll touches and counts in equality.
 */
#include <hst/bitmask.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// A mask built by `build` must have exactly `capacity` bits, exactly the bits `set` set (checked well beyond
// the capacity too), and the highest-bit bound that `set` implies.
struct Case {
  const char* name;
  std::function<void(BitMask*)> build;
  // Counted in bits and exact, not rounded up to whole words: setting bit 70 on a new mask gives
  // 71.
  uint32_t capacity;
  std::set<uint32_t> set;
};

// Half-open, so range(0, 65) holds bits 0 to 64; when from is not below to, the set is empty.
std::set<uint32_t> range(uint32_t from, uint32_t to) {
  std::set<uint32_t> s;
  for (uint32_t b = from; b < to; ++b) s.insert(b);
  return s;
}

TEST(BitMask, BuildsTable) {
  const Case cases[] = {
      {"new mask", [](BitMask*) {}, 0, {}},
      {"capacity only", [](BitMask* m) { hstBitMask_ensureCapacity(m, 64); }, 64, {}},
      {"set bit 0", [](BitMask* m) { hstBitMask_setBit(m, 0, 1); }, 1, {0}},
      {"set grows to the bit", [](BitMask* m) { hstBitMask_setBit(m, 70, 1); }, 71, {70}},
      {"ensureCapacity never shrinks",
       [](BitMask* m) {
         // Bit 99 makes the capacity 100. The later request for 10 is already met, so it must drop
         // neither capacity nor the bit.
         hstBitMask_setBit(m, 99, 1);
         hstBitMask_ensureCapacity(m, 10);
       },
       100,
       {99}},
      {"clear a bit",
       [](BitMask* m) {
         hstBitMask_setBit(m, 3, 1);
         hstBitMask_setBit(m, 5, 1);
         hstBitMask_setBit(m, 3, 0);
       },
       6,
       {5}},
      {"clearing beyond capacity grows it", [](BitMask* m) { hstBitMask_setBit(m, 9, 0); }, 10, {}},
      {"setAll 1 covers the capacity only",
       [](BitMask* m) {
         // 65 is one more than a multiple of 32 and of 64, so the last word is only partly used
         // and bits 65 and up must still read 0.
         hstBitMask_ensureCapacity(m, 65);
         hstBitMask_setAll(m, 1);
       },
       65, range(0, 65)},
      {"bits added after setAll start clear",
       [](BitMask* m) {
         // Had setAll filled the spare bits of the last word, they would turn up as set bits once
         // the capacity grows over them.
         hstBitMask_ensureCapacity(m, 65);
         hstBitMask_setAll(m, 1);
         hstBitMask_ensureCapacity(m, 200);
       },
       200, range(0, 65)},
      {"setAll 0",
       [](BitMask* m) {
         // Bit 127 fixes the capacity at 128, and clearing everything keeps it there.
         hstBitMask_setBit(m, 127, 1);
         hstBitMask_setBit(m, 1, 1);
         hstBitMask_setAll(m, 0);
       },
       128,
       {}},
      {"value other than 1 sets", [](BitMask* m) { hstBitMask_setBit(m, 63, 7); }, 64, {63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitMask* mask = nullptr;
    ASSERT_EQ(hstBitMask_create(&mask, 0), HST_SUCCESS);
    c.build(mask);
    EXPECT_EQ(hstBitMask_getCapacity(mask), c.capacity);
    // Reads 130 bits past the end as well, where testBit must answer 0 without growing the mask or
    // failing. The assertion stops at the first wrong bit instead of reporting hundreds.
    for (uint32_t b = 0; b < c.capacity + 130; ++b)
      ASSERT_EQ(hstBitMask_testBit(mask, b), c.set.count(b) ? 1 : 0) << b;
    EXPECT_EQ(hstBitMask_anyBitSet(mask), c.set.empty() ? 0 : 1);
    // No case expects this value, so a call that reports success without writing the bound is
    // caught.
    uint32_t bound = 12345;
    if (c.set.empty()) {
      EXPECT_EQ(hstBitMask_getHighestBit(&bound, mask), HST_ERR_NOT_FOUND);
    } else {
      EXPECT_EQ(hstBitMask_getHighestBit(&bound, mask), HST_SUCCESS);
      EXPECT_EQ(bound, *c.set.rbegin() + 1);  // a loop b < bound reaches the highest set bit
    }
    hstBitMask_free(&mask);
    EXPECT_EQ(mask, nullptr);
  }
}

// "Any bit set" remembers how far up the mask is clear: asked between changes, it must follow every one.
TEST(BitMask, AnyBitSetFollowsEachChange) {
  BitMask* mask = nullptr;
  hstBitMask_create(&mask, 0);
  hstBitMask_ensureCapacity(mask, 256);
  // Asks straight after each change, so whatever one answer made the mask remember is still in
  // force when the next change comes.
  auto step = [&](std::function<void()> change, int expected, const char* what) {
    change();
    EXPECT_EQ(hstBitMask_anyBitSet(mask), expected) << what;
  };
  step([] {}, 0, "empty");
  step([&] { hstBitMask_setBit(mask, 200, 1); }, 1, "a high bit");
  step([&] { hstBitMask_setBit(mask, 200, 0); }, 0, "cleared again");
  // The answer before this one found all 256 bits clear. Setting bit 3 must take that knowledge
  // back, or the query would start too high and miss it.
  step([&] { hstBitMask_setBit(mask, 3, 1); }, 1, "a bit below the clear words");
  step([&] { hstBitMask_setBit(mask, 3, 0); }, 0, "cleared again");
  step([&] { hstBitMask_setAll(mask, 1); }, 1, "all set");
  step([&] { hstBitMask_setAll(mask, 0); }, 0, "all cleared");
  // This change also grows the mask, from 256 to 301 bits, so the new words must be searched too.
  step([&] { hstBitMask_setBit(mask, 300, 1); }, 1, "a bit past the capacity");

  BitMask* copy = nullptr;
  hstBitMask_setAll(mask, 0);
  // The query matters for the clone: the source has just been found clear, and a copy that kept
  // relying on that after its own bit 0 is set would answer 0.
  ASSERT_EQ(hstBitMask_anyBitSet(mask), 0);
  hstBitMask_clone(&copy, mask);
  hstBitMask_setBit(copy, 0, 1);
  EXPECT_EQ(hstBitMask_anyBitSet(copy), 1);
  EXPECT_EQ(hstBitMask_anyBitSet(mask), 0);
  hstBitMask_free(&copy);
  hstBitMask_free(&mask);
}

TEST(BitMask, CloneAndEqual) {
  BitMask* a = nullptr;
  hstBitMask_create(&a, 0);
  // The capacity is well above the highest set bit, so a clone sized from bit 42 would show. Bit
  // 43 also fits, so setting it in the clone changes bits but not capacity.
  hstBitMask_ensureCapacity(a, 100);
  hstBitMask_setBit(a, 42, 1);
  BitMask* b = nullptr;
  ASSERT_EQ(hstBitMask_clone(&b, a), HST_SUCCESS);
  EXPECT_EQ(hstBitMask_getCapacity(b), 100u);
  EXPECT_EQ(hstBitMask_equal(a, b), 1);

  // The clone is independent of its source.
  hstBitMask_setBit(b, 43, 1);
  EXPECT_EQ(hstBitMask_testBit(a, 43), 0);
  EXPECT_EQ(hstBitMask_equal(a, b), 0);
  hstBitMask_setBit(b, 43, 0);
  EXPECT_EQ(hstBitMask_equal(a, b), 1);

  // Same bits, other capacity: not equal (the journaling's "all levels" test depends on it).
  hstBitMask_ensureCapacity(b, 101);
  EXPECT_EQ(hstBitMask_equal(a, b), 0);

  // "All bits set" comparison as the level journaling does it.
  BitMask* all = nullptr;
  hstBitMask_clone(&all, a);
  hstBitMask_setAll(all, 1);
  EXPECT_EQ(hstBitMask_equal(a, all), 0);
  hstBitMask_setAll(a, 1);
  EXPECT_EQ(hstBitMask_equal(a, all), 1);

  hstBitMask_free(&a);
  hstBitMask_free(&b);
  hstBitMask_free(&all);
}

TEST(BitMask, NullArgumentsAreRefused) {
  BitMask* none = nullptr;
  uint32_t bound = 0;
  EXPECT_EQ(hstBitMask_create(nullptr, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstBitMask_free(nullptr), HST_SUCCESS);
  EXPECT_EQ(hstBitMask_free(&none), HST_SUCCESS);
  EXPECT_EQ(hstBitMask_ensureCapacity(nullptr, 5), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstBitMask_getCapacity(nullptr), 0u);
  EXPECT_EQ(hstBitMask_setBit(nullptr, 1, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstBitMask_testBit(nullptr, 1), 0);
  EXPECT_EQ(hstBitMask_setAll(nullptr, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstBitMask_anyBitSet(nullptr), 0);
  BitMask* out = reinterpret_cast<BitMask*>(&bound);  // must be overwritten with null
  EXPECT_EQ(hstBitMask_clone(&out, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(hstBitMask_clone(nullptr, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstBitMask_equal(nullptr, nullptr), 0);
  EXPECT_EQ(hstBitMask_getHighestBit(&bound, nullptr), HST_ERR_BAD_ARG);

  BitMask* mask = nullptr;
  hstBitMask_create(&mask, 0);
  EXPECT_EQ(hstBitMask_getHighestBit(nullptr, mask), HST_ERR_BAD_ARG);
  // This bit would need a capacity of 2 to the power 32, which a uint32_t cannot hold, so it is
  // refused and the capacity stays 0.
  EXPECT_EQ(hstBitMask_setBit(mask, UINT32_MAX, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstBitMask_getCapacity(mask), 0u);
  hstBitMask_free(&mask);
}

}  // namespace
