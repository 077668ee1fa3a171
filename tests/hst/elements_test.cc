// The element services over the services fixture: reading elements and asking their bytes, descriptors,
// caches and references, the level lock, ElemHandle, and what happens once the design has gone.
#include <hst/element.h>
#include <hst/elements.h>
#include <hst/elemhandle.h>
#include <hst/elemref.h>
#include <hst/elmdscr.h>
#include <hst/model.h>
#include <hst/properties.h>
#include <hst/scan.h>
#include <hst/tag.h>

#include "elements/descriptor_pool.h"
#include "elements/descriptors.h"
#include "elements/element_services.h"
#include "elements/value_pool.h"
#include "import/import.h"
#include "model/design.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The drawing each test starts from. reopen() loads the same one again, so the element ids written
// as literals below hold before and after a reopen.
const std::string kFixture = std::string(HST_TEST_FIXTURES) + "/elements/services.json";

// Models and element services keep process-wide state, so each test clears both and opens the
// fixture afresh. What a test changes, such as a level's lock, therefore does not reach the next
// one. TearDown also works as a leak check: a test passes only if it releases each descriptor it
// reads.
class ElementsTest : public ::testing::Test {
 protected:
  // The ASSERTs matter: a fatal failure here makes gtest skip the test body, which would otherwise
  // run with null models.
  void SetUp() override {
    hst::model::resetModels();
    hst::elements::resetElements();
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
    main_ = hst::model::findModel("Main");
    ref_ = hst::model::findModel("Ref");
    ASSERT_NE(main_, nullptr);
    ASSERT_NE(ref_, nullptr);
  }
  void TearDown() override {
    // Counted before the resets, so the number is what the test itself left behind.
    EXPECT_EQ(hst::elements::liveDescriptors(), 0u) << "a descriptor was not released";
    hst::model::resetModels();
    hst::elements::resetElements();
  }

  // Looks up an element's position by id. It returns a value, so it can only use EXPECT: for an
  // unknown id the test is marked failed but goes on with kNoPosition.
  static uint32_t pos(DgnModelRefP model, uint64_t id) {
    uint32_t p = hst::model::findElementById(model, id);
    EXPECT_NE(p, hst::model::kNoPosition) << "no element " << id;
    return p;
  }

  // The element `id` of `model` read with hstElement_read.
  std::vector<uint8_t> read(DgnModelRefP model, uint64_t id) {
    // Large enough for the biggest element, so the vector's size says nothing about the element's.
    // Use hstElement_size for the real length. If the read fails, the caller gets this zero-filled
    // buffer.
    std::vector<uint8_t> buffer(HST_MAX_ELEMENT_BYTES);
    EXPECT_EQ(hstElement_read(buffer.data(), model, pos(model, id), HST_MAX_ELEMENT_BYTES), HST_SUCCESS);
    return buffer;
  }

  // Reopens the fixture: every cache, reference and model of before belongs to a design that has gone.
  void reopen() {
    // main_ and ref_ are left as they were, so after this call they are stale on purpose. A test
    // that needs the new models must call findModel again. A failed ASSERT here leaves only this
    // helper, not the calling test.
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  }

  // Set by SetUp and valid until the test calls reopen().
  DgnModelRefP main_ = nullptr;
  DgnModelRefP ref_ = nullptr;
};

// --- Element data

TEST_F(ElementsTest, ReportsEachElementsAttributes) {
  // Expected values in the order the rows below fill them. The first row reads: element 10 has
  // type 3, level 1, color 5, weight 3, style 2, class 4, and is new and modified but not locked.
  struct Row {
    uint64_t id;
    int type;
    uint32_t level, color, weight;
    int32_t style;
    uint32_t elementClass;
    int locked, isNew, modified, viewIndependent, hole, component, filled;
  };
  // The BYLEVEL and BYCELL rows expect the marker itself back: the calls report the stored
  // symbology and do not resolve it through the level or the cell.
  const Row rows[] = {
      {10, 3, 1, 5, 3, 2, 4, 0, 1, 1, 0, 0, 0, 0},
      {11, 3, 2, HST_COLOR_BYLEVEL, HST_WEIGHT_BYLEVEL, HST_STYLE_BYLEVEL, 0, 1, 0, 0, 0, 0, 0, 0},
      {12, 6, 1, 6, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1},
      {20, 2, 1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {22, 16, 1, HST_COLOR_BYCELL, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {24, 3, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
      {50, 17, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0},
      {90, 66, 3, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("element " + std::to_string(r.id));
    std::vector<uint8_t> e = read(main_, r.id);
    EXPECT_EQ(hstElement_getType(e.data()), r.type);
    // sizeWords counts 16-bit words, while the calls speak in bytes, hence the factor 2 here and
    // in the tests below.
    EXPECT_EQ(hstElement_size(e.data()), hst::model::elementAt(main_, pos(main_, r.id))->sizeWords * 2);
    // Starting values that no row expects, so an output the call forgets to write fails the
    // comparison instead of passing by chance.
    uint32_t level = 99, cls = 99;
    int locked = 9, isNew = 9, modified = 9, vi = 9, hole = 9, component = 9;
    ASSERT_EQ(
        hstElement_getProperties(e.data(), &level, &cls, &locked, &isNew, &modified, &vi, &hole, &component),
        HST_SUCCESS);
    EXPECT_EQ(level, r.level);
    EXPECT_EQ(cls, r.elementClass);
    EXPECT_EQ(locked, r.locked);
    EXPECT_EQ(isNew, r.isNew);
    EXPECT_EQ(modified, r.modified);
    EXPECT_EQ(vi, r.viewIndependent);
    EXPECT_EQ(hole, r.hole);
    EXPECT_EQ(component, r.component);
    EXPECT_EQ(hstElement_isFilled(e.data()), r.filled);
    uint32_t color = 0, weight = 0;
    int32_t style = 0;
    // The outputs come first and the element last here, the reverse of hstElement_getProperties.
    ASSERT_EQ(hstElement_getSymbology(&color, &weight, &style, e.data()), HST_SUCCESS);
    EXPECT_EQ(color, r.color);
    EXPECT_EQ(weight, r.weight);
    EXPECT_EQ(style, r.style);
  }
}

// A null output pointer means "not wanted" and is skipped, while a null element is an error. The
// calls that return a plain value have no status to report that with, so they answer 0 for a null
// element.
TEST_F(ElementsTest, OutputsNotRequestedAreNotWritten) {
  std::vector<uint8_t> e = read(main_, 10);
  uint32_t cls = 0;
  EXPECT_EQ(
      hstElement_getProperties(e.data(), nullptr, &cls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      HST_SUCCESS);
  // The class of element 10, as in the table of the test above.
  EXPECT_EQ(cls, 4u);
  EXPECT_EQ(hstElement_getSymbology(nullptr, nullptr, nullptr, e.data()), HST_SUCCESS);
  EXPECT_EQ(
      hstElement_getProperties(nullptr, nullptr, &cls, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      HST_ERR_BAD_ARG);
  EXPECT_EQ(hstElement_getSymbology(nullptr, nullptr, nullptr, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstElement_getType(nullptr), 0);
  EXPECT_EQ(hstElement_size(nullptr), 0u);
  EXPECT_EQ(hstElement_isFilled(nullptr), 0);
}

TEST_F(ElementsTest, ReadRefusesWhatDoesNotFitOrDoesNotExist) {
  // The 0xAB fill makes any byte written by a refused read visible.
  std::vector<uint8_t> buffer(HST_MAX_ELEMENT_BYTES, 0xAB);
  uint32_t p = pos(main_, 10);
  // The exact size is the boundary: one byte less is refused, and just this many bytes is enough.
  int size = static_cast<int>(hst::model::elementAt(main_, p)->sizeWords * 2);
  EXPECT_EQ(hstElement_read(buffer.data(), main_, p, size - 1), HST_ERR_TRUNCATED);
  EXPECT_EQ(buffer[0], 0xAB) << "a read that does not fit copies nothing";
  EXPECT_EQ(hstElement_read(buffer.data(), main_, p, size), HST_SUCCESS);
  // The copy is byte for byte what the store holds.
  EXPECT_EQ(std::memcmp(buffer.data(), hst::model::elementAt(main_, p), static_cast<size_t>(size)), 0);
  // A position must be the start of an element. p + 8 lies between the start of element 10 and the
  // next element, and the end position lies past the last one, so both count as not found rather
  // than as bad arguments.
  EXPECT_EQ(hstElement_read(buffer.data(), main_, p + 8, HST_MAX_ELEMENT_BYTES), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstElement_read(buffer.data(), main_, hst::model::endPosition(main_), HST_MAX_ELEMENT_BYTES),
            HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstElement_read(nullptr, main_, p, HST_MAX_ELEMENT_BYTES), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstElement_read(buffer.data(), nullptr, p, HST_MAX_ELEMENT_BYTES), HST_ERR_BAD_ARG);
  reopen();
  EXPECT_EQ(hstElement_read(buffer.data(), main_, p, HST_MAX_ELEMENT_BYTES), HST_ERR_BAD_ARG)
      << "a model of a design that has gone is no model";
}

// Three things can lock an element: its own bit, a locked header above it, or its model being a
// reference attachment. Level locks are a separate question, answered by
// hstElementRef_checkLevelLock: KNOB lies on a locked level, yet its component 24 reports 0.
TEST_F(ElementsTest, EffectiveLockFollowsOwnBitHeadersAndReferenceAttachments) {
  struct Row {
    const char* model;
    uint64_t id;
    int locked;
  };
  const Row rows[] = {
      {"Main", 10, 0},  // unlocked
      {"Main", 11, 1},  // its own bit
      {"Main", 31, 1},  // a component of the locked cell PILLAR
      {"Main", 24, 0},  // a component of KNOB and DOOR, neither locked (its level is, which does not count)
      {"Ref", 100, 1},  // in a reference attachment
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.model) + " element " + std::to_string(r.id));
    DgnModelRefP model = hst::model::findModel(r.model);
    std::vector<uint8_t> e = read(model, r.id);
    EXPECT_EQ(hstElement_isEffectivelyLocked(model, e.data()), r.locked);
  }
  // Element 31 is locked only through its cell, as its row above shows. With no model to find the
  // headers in, just its own clear bit is left, so the answer changes from 1 to 0.
  std::vector<uint8_t> component = read(main_, 31);
  EXPECT_EQ(hstElement_isEffectivelyLocked(nullptr, component.data()), 0) << "without a model: own bit only";
  EXPECT_EQ(hstElement_isEffectivelyLocked(main_, nullptr), 0);
}

TEST_F(ElementsTest, AttributePresentFindsLinkagesAndCopiesNoMoreThanAsked) {
  std::vector<uint8_t> pillar = read(main_, 30);
  std::vector<uint8_t> door = read(main_, 20);
  std::vector<uint8_t> shape = read(main_, 12);
  // With a null buffer and size 0 the call only tests for presence.
  EXPECT_EQ(hstElement_attributePresent(pillar.data(), 21033, nullptr, 0), 1);
  EXPECT_EQ(hstElement_attributePresent(pillar.data(), 21038, nullptr, 0), 0);
  EXPECT_EQ(hstElement_attributePresent(door.data(), 21033, nullptr, 0), 0);
  EXPECT_EQ(hstElement_attributePresent(shape.data(), 500, nullptr, 0), 1);
  // A negative id matches nothing, even in an element that has linkages.
  EXPECT_EQ(hstElement_attributePresent(shape.data(), -1, nullptr, 0), 0);
  EXPECT_EQ(hstElement_attributePresent(nullptr, 500, nullptr, 0), 0);

  // Filled with 0xFFFF to show where copying stops. The size is in bytes, so 4 copies two 16-bit
  // words (7 and 8) and leaves data[2] alone, and 8 reaches the third word, 9.
  uint16_t data[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  EXPECT_EQ(hstElement_attributePresent(shape.data(), 500, data, 4), 1);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[1], 8);
  EXPECT_EQ(data[2], 0xFFFF) << "only dataSize bytes are written";
  EXPECT_EQ(hstElement_attributePresent(shape.data(), 500, data, 8), 1);
  EXPECT_EQ(data[2], 9);
}

// Both cases spoil a copy of an element that has the linkage, as the test above shows, so a result
// of 0 comes from the bounds checks and not from a missing id.
TEST_F(ElementsTest, AttributePresentStopsAtMalformedLinkages) {
  std::vector<uint8_t> shape = read(main_, 12);
  HstElementHeader h;
  // Copied out rather than read through a cast pointer, since a byte vector is not an
  // HstElementHeader.
  std::memcpy(&h, shape.data(), sizeof h);
  // A linkage that claims to run past the element's end is not followed.
  uint16_t huge[2] = {500, 0xFFFF};
  // attrOffset counts 16-bit words, so doubling it gives the byte where the linkages start. The id
  // still matches 500; it is the length in the second word that stops the search.
  std::memcpy(shape.data() + h.attrOffset * 2, huge, sizeof huge);
  EXPECT_EQ(hstElement_attributePresent(shape.data(), 500, nullptr, 0), 0);
  // Nor a linkage area that overlaps the header.
  std::vector<uint8_t> pillar = read(main_, 30);
  // Overwrites the linkage offset in the header. Two words is byte 4, which is inside the header
  // itself.
  uint32_t bad = 2;
  std::memcpy(pillar.data() + 8, &bad, sizeof bad);
  EXPECT_EQ(hstElement_attributePresent(pillar.data(), 21033, nullptr, 0), 0);
}

TEST_F(ElementsTest, CallsTakeElementDataAtAnyAlignment) {
  std::vector<uint8_t> e = read(main_, 12);
  // One spare byte lets the element start one past the vector's storage. The allocator aligns that
  // storage, so the copy begins at an odd address, and code that cast the pointer to the header
  // type would be reading misaligned data.
  std::vector<uint8_t> odd(e.size() + 1);
  std::memcpy(odd.data() + 1, e.data(), hstElement_size(e.data()));
  const void* element = odd.data() + 1;
  EXPECT_EQ(hstElement_getType(element), 6);
  EXPECT_EQ(hstElement_isFilled(element), 1);
  EXPECT_EQ(hstElement_attributePresent(element, 500, nullptr, 0), 1);
}

// --- Descriptors

TEST_F(ElementsTest, DescriptorHoldsTheComplexElementAsATree) {
  HstElmdscr* d = nullptr;
  uint32_t next = 0;
  uint32_t p = pos(main_, 20);
  // The result is the size of the element at p, in bytes, not a status; 0 means failure.
  ASSERT_EQ(hstElmdscr_read(&d, p, main_, 0, &next), hst::model::elementAt(main_, p)->sizeWords * 2);
  ASSERT_NE(d, nullptr);
  // next skips the whole complex element, nested components included, so a scan that continues
  // from it does not meet the components a second time.
  EXPECT_EQ(next, hst::model::nextPosition(main_, pos(main_, 24))) << "past the last component";
  EXPECT_EQ(d->el->elementId, 20u);
  EXPECT_EQ(d->filePos, p);
  EXPECT_EQ(d->model, main_);
  EXPECT_EQ(d->next, nullptr);
  EXPECT_EQ(d->parent, nullptr);
  // The header has a 64-bit id and is read here through the struct pointer, so the bytes need
  // 8-byte alignment.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d->el) % 8, 0u);

  // DOOR: 21, 22, KNOB (23: 24).
  const HstElmdscr* c = d->firstElem;
  // Following next visits one level only. Element 24 is missing from the list because it hangs
  // under KNOB's own firstElem.
  std::vector<uint64_t> ids;
  for (; c != nullptr; c = c->next) {
    ids.push_back(c->el->elementId);
    EXPECT_EQ(c->parent, d);
    EXPECT_EQ(c->bytes, c->el->sizeWords * 2);
    EXPECT_NE(c->el->flags & HST_ELEMENT_COMPLEX_COMPONENT, 0u);
  }
  EXPECT_EQ(ids, (std::vector<uint64_t>{21, 22, 23}));
  // KNOB is the third sibling: 21, then 22, then 23.
  const HstElmdscr* knob = d->firstElem->next->next;
  EXPECT_EQ(knob->previous, d->firstElem->next);
  ASSERT_NE(knob->firstElem, nullptr);
  EXPECT_EQ(knob->firstElem->el->elementId, 24u);
  EXPECT_EQ(knob->firstElem->parent, knob);
  EXPECT_EQ(knob->firstElem->firstElem, nullptr);
  // Each member counts, not each tree: 20, 21, 22, 23 and 24 make 5.
  EXPECT_EQ(hst::elements::liveDescriptors(), 5u);

  // Takes the address of the pointer so that it can clear it, which is why a second call on the
  // same variable does no harm.
  hstElmdscr_freeAll(&d);
  EXPECT_EQ(d, nullptr);
  hstElmdscr_freeAll(&d);  // a null chain is fine
  hstElmdscr_freeAll(nullptr);
}

// A complex element's descriptors come in one block with their bytes: each member holds its own element's
// bytes, also after the block was used for other elements, and a descriptor linked into the tree is released
// with it.
TEST_F(ElementsTest, DescriptorTreeHoldsEachMembersBytesAndReleasesWhatIsLinkedIn) {
  // Walks the tree with an explicit stack and compares each member with the stored element at its
  // filePos. It reads from main_, so it can be used only while that design is open. Being a void
  // lambda, it may use ASSERT, which then leaves just the lambda.
  auto checkTree = [&](const HstElmdscr* d) {
    std::vector<const HstElmdscr*> open = {d};
    size_t members = 0;
    while (!open.empty()) {
      const HstElmdscr* m = open.back();
      open.pop_back();
      ++members;
      SCOPED_TRACE("member at " + std::to_string(m->filePos));
      const HstElementHeader* stored = hst::model::elementAt(main_, m->filePos);
      ASSERT_NE(stored, nullptr);
      EXPECT_EQ(m->bytes, stored->sizeWords * 2);
      EXPECT_EQ(std::memcmp(m->el, stored, m->bytes), 0);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(m->el) % 8, 0u);
      for (const HstElmdscr* c = m->firstElem; c != nullptr; c = c->next) open.push_back(c);
    }
    EXPECT_EQ(members, 5u) << "DOOR: 20 with 21, 22, KNOB (23: 24)";
  };
  // Each round reads the tree after another element and then again, as a filter reads the element in hand.
  for (int round = 0; round < 3; ++round) {
    HstElmdscr* simple = nullptr;
    ASSERT_NE(hstElmdscr_read(&simple, pos(main_, 50), main_, 0, nullptr), 0u);
    hstElmdscr_freeAll(&simple);
    for (int again = 0; again < 2; ++again) {
      HstElmdscr* d = nullptr;
      ASSERT_NE(hstElmdscr_read(&d, pos(main_, 20), main_, 0, nullptr), 0u);
      checkTree(d);
      hstElmdscr_freeAll(&d);
    }
  }
  EXPECT_EQ(hst::elements::liveDescriptors(), 0u);

  // A descriptor linked in under a nested component, or after the last top-level one, of a tree read the
  // first time and of one read again.
  for (int place = 0; place < 2; ++place) {
    for (int again = 0; again < 2; ++again) {
      SCOPED_TRACE("linked " + std::string(place == 0 ? "under the knob" : "after the last component") +
                   (again == 0 ? "" : ", read again"));
      HstElmdscr* d = nullptr;
      HstElmdscr* other = nullptr;
      ASSERT_NE(hstElmdscr_read(&other, pos(main_, 50), main_, 0, nullptr), 0u);
      ASSERT_NE(hstElmdscr_read(&d, pos(main_, 20), main_, 0, nullptr), 0u);
      if (again == 1) {
        hstElmdscr_freeAll(&d);
        ASSERT_NE(hstElmdscr_read(&d, pos(main_, 20), main_, 0, nullptr), 0u);
      }
      HstElmdscr* at = place == 0 ? d->firstElem->next->next->firstElem : d->firstElem->next->next;
      // The new descriptor must go at the end of a sibling list. Anywhere else, setting next would
      // cut off the siblings that follow.
      ASSERT_EQ(at->next, nullptr);
      // All three links are needed for a consistent tree. The parent is the one of the new
      // sibling: KNOB for place 0, DOOR for place 1.
      at->next = other;
      other->previous = at;
      other->parent = at->parent;
      // Five from DOOR and one from element 50.
      EXPECT_EQ(hst::elements::liveDescriptors(), 6u);
      // Linking hands other over to the tree. The pointer still holds the old address afterwards
      // and must not be freed again.
      hstElmdscr_freeAll(&d);
      EXPECT_EQ(hst::elements::liveDescriptors(), 0u) << "the linked descriptor goes with the tree";
    }
  }
}

TEST_F(ElementsTest, DescriptorReadFailsWithoutAnElementThere) {
  // A made-up non-null value, never dereferenced, that proves a failed read sets the pointer to
  // null. Callers can then pass it to hstElmdscr_freeAll without checking.
  HstElmdscr* d = reinterpret_cast<HstElmdscr*>(1);
  EXPECT_EQ(hstElmdscr_read(&d, pos(main_, 10) + 8, main_, 0, nullptr), 0u);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(hstElmdscr_read(&d, 0, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(hstElmdscr_read(nullptr, 0, main_, 0, nullptr), 0u);
  DgnModelRefP old = main_;
  reopen();
  d = reinterpret_cast<HstElmdscr*>(1);
  EXPECT_EQ(hstElmdscr_read(&d, 0, old, 0, nullptr), 0u);
  EXPECT_EQ(d, nullptr);
}

// Reading copies the element, so the descriptor can still be used and freed after its design was
// replaced. The loop then reads and frees a tree 1000 times and expects no descriptor left alive.
TEST_F(ElementsTest, DescriptorOutlivesItsDesignAndMemoryIsReused) {
  HstElmdscr* d = nullptr;
  ASSERT_NE(hstElmdscr_read(&d, pos(main_, 50), main_, 0, nullptr), 0u);
  reopen();
  EXPECT_EQ(d->el->elementId, 50u) << "a descriptor is a copy";
  hstElmdscr_freeAll(&d);
  for (int i = 0; i < 1000; ++i) {
    // The model is looked up again because main_ still points into the design that reopen()
    // replaced.
    ASSERT_NE(hstElmdscr_read(&d, pos(hst::model::findModel("Main"), 20), hst::model::findModel("Main"), 0,
                              nullptr),
              0u);
    hstElmdscr_freeAll(&d);
  }
  EXPECT_EQ(hst::elements::liveDescriptors(), 0u);
}

TEST_F(ElementsTest, DisplayDrawsTheChainWithItsComponents) {
  HstElmdscr* d = nullptr;
  ASSERT_NE(hstElmdscr_read(&d, pos(main_, 20), main_, 0, nullptr), 0u);
  // drawnCount is a running total, so only the difference across the call has meaning. lastDrawn
  // holds the positions of the latest call alone.
  uint64_t before = hst::elements::drawnCount();
  EXPECT_EQ(hstElmdscr_display(d, main_, 0), HST_SUCCESS);
  // Each header comes before its components, so KNOB (23) precedes its own component 24.
  std::vector<uint32_t> expected = {pos(main_, 20), pos(main_, 21), pos(main_, 22), pos(main_, 23),
                                    pos(main_, 24)};
  EXPECT_EQ(hst::elements::lastDrawn(), expected);
  EXPECT_EQ(hst::elements::drawnCount(), before + 5);
  EXPECT_EQ(hstElmdscr_display(d, main_, 1), HST_ERR_BAD_ARG);
  // A null chain succeeds and draws nothing, but it still counts as the latest call and empties
  // lastDrawn.
  EXPECT_EQ(hstElmdscr_display(nullptr, main_, 0), HST_SUCCESS);
  EXPECT_TRUE(hst::elements::lastDrawn().empty());
  DgnModelRefP old = main_;
  reopen();
  // The descriptor itself is still good here, being a copy. It is the stale model that gets
  // refused, and d must still be freed.
  EXPECT_EQ(hstElmdscr_display(d, old, 0), HST_ERR_BAD_ARG);
  hstElmdscr_freeAll(&d);
}

// --- Caches and references

TEST_F(ElementsTest, CacheFindsElementsByIdAndPosition) {
  HstCacheP cache = hstModelRef_getCache(main_);
  ASSERT_NE(cache, nullptr);
  EXPECT_NE(hstModelRef_getCache(ref_), cache);
  ElementRefP r = wksCache_findElemByID(cache, 20, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(hstElementRef_getFilePos(r), pos(main_, 20));
  EXPECT_EQ(hstElementRef_getModelRef(r), main_);
  // An id above 32 bits: both halves count.
  ElementRefP big = wksCache_findElemByID(cache, 100, 1);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(hstElementRef_getFilePos(big), pos(main_, 4294967396u));
  EXPECT_EQ(wksCache_findElemByID(cache, 100, 0), nullptr) << "id 100 is in the other model";
  EXPECT_NE(wksCache_findElemByID(hstModelRef_getCache(ref_), 100, 0), nullptr);

  uint32_t p = pos(main_, 21);
  // The last argument chooses exact matching. With 1 the position must be the start of an element.
  // With 0 the search moves on to the next start, so p + 8, just after the start of 21, gives
  // element 22; at the end position there is none left.
  EXPECT_EQ(hstElementRef_getFilePos(wksCache_findElemByFilePos(cache, p, 1)), p);
  EXPECT_EQ(wksCache_findElemByFilePos(cache, p + 8, 1), nullptr);
  EXPECT_EQ(hstElementRef_getFilePos(wksCache_findElemByFilePos(cache, p + 8, 0)), pos(main_, 22));
  EXPECT_EQ(wksCache_findElemByFilePos(cache, hst::model::endPosition(main_), 0), nullptr);
  EXPECT_EQ(wksCache_findElemByID(nullptr, 20, 0), nullptr);
  EXPECT_EQ(hstModelRef_getCache(nullptr), nullptr);
}

TEST_F(ElementsTest, CachesAndReferencesOfADesignThatHasGoneFindNothing) {
  HstCacheP cache = hstModelRef_getCache(main_);
  ElementRefP r = wksCache_findElemByID(cache, 11, 0);
  // Shows that the reference works while its design is open, so the refusals below are due to the
  // reopen alone.
  ASSERT_EQ(hstElementRef_checkLevelLock(r, main_), 1);
  DgnModelRefP old = main_;
  reopen();
  DgnModelRefP now = hst::model::findModel("Main");
  EXPECT_EQ(wksCache_findElemByID(cache, 11, 0), nullptr);
  EXPECT_EQ(wksCache_findElemByFilePos(cache, 0, 1), nullptr);
  EXPECT_EQ(hstElementRef_getFilePos(r), HST_NO_FILE_POSITION);
  EXPECT_EQ(hstElementRef_getModelRef(r), nullptr);
  EXPECT_EQ(hstElementRef_checkLevelLock(r, old), HST_ERR_BAD_ARG);
  // Element 11 exists in the new design too, but an old reference does not carry over to it. It
  // has to be looked up again through the new model's cache.
  EXPECT_EQ(hstElementRef_checkLevelLock(r, now), HST_ERR_BAD_ARG);
  // The new design's cache works, and the old one still finds nothing once the new one is in use.
  EXPECT_EQ(hstElementRef_checkLevelLock(wksCache_findElemByID(hstModelRef_getCache(now), 11, 0), now), 1);
  EXPECT_EQ(wksCache_findElemByID(cache, 11, 0), nullptr);
  // The new cache has a handle of its own, so an old handle cannot come to mean the new design's
  // cache.
  EXPECT_NE(hstModelRef_getCache(now), cache);
}

TEST_F(ElementsTest, LevelLockOfEachElement) {
  // The result is an int because the call has three outcomes: 0 for an open level, 1 for a locked
  // one, or an error status. Callers must not treat it as a plain yes or no.
  struct Row {
    const char* model;
    uint64_t id;
    int result;
  };
  // Only the element's own level counts, not that of its header: 23 is on a locked level, while 24
  // inside it is on an open one.
  const Row rows[] = {
      {"Main", 10, 0},  // level Open
      {"Main", 11, 1},  // level Locked
      {"Main", 23, 1},  // a component on the locked level
      {"Main", 24, 0},  // its component, on an open level
      {"Main", 90, 0},  // a type no kind names
      {"Ref", 100, 0},  // reference levels are the reference's own
      {"Ref", 101, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.model) + " element " + std::to_string(r.id));
    DgnModelRefP model = hst::model::findModel(r.model);
    // All ids in the table fit in 32 bits, so the cast loses nothing and the high half is 0.
    ElementRefP ref = wksCache_findElemByID(hstModelRef_getCache(model), static_cast<uint32_t>(r.id), 0);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(hstElementRef_checkLevelLock(ref, model), r.result);
  }
  ElementRefP onMain = wksCache_findElemByID(hstModelRef_getCache(main_), 11, 0);
  EXPECT_EQ(hstElementRef_checkLevelLock(onMain, ref_), HST_ERR_BAD_ARG) << "another model";
  EXPECT_EQ(hstElementRef_checkLevelLock(nullptr, main_), HST_ERR_BAD_ARG);
  // Locking follows the level table as it is now.
  ASSERT_EQ(hst::model::setLevelLocked(main_, 1, true), HST_SUCCESS);
  ElementRefP line = wksCache_findElemByID(hstModelRef_getCache(main_), 10, 0);
  EXPECT_EQ(hstElementRef_checkLevelLock(line, main_), 1);
}

TEST_F(ElementsTest, MadeUpReferencesAreRefusedWithoutReadingMemory) {
  // Each value has to be rejected by checking it as a number, since following it as a pointer
  // would probably crash the test. The third one needs a 64-bit uintptr_t.
  const uintptr_t values[] = {1, 0xFFFFFFFF, 0xDEADBEEF00000000u, ~uintptr_t{0}};
  for (uintptr_t v : values) {
    SCOPED_TRACE(v);
    auto ref = reinterpret_cast<ElementRefP>(v);
    EXPECT_EQ(hstElementRef_checkLevelLock(ref, main_), HST_ERR_BAD_ARG);
    EXPECT_EQ(hstElementRef_getFilePos(ref), HST_NO_FILE_POSITION);
    EXPECT_EQ(wksCache_findElemByID(reinterpret_cast<HstCacheP>(v), 10, 0), nullptr);
  }
}

// --- ElemHandle

TEST_F(ElementsTest, HandleOnAReferenceIsValidWhileItsDesignIsOpen) {
  ElemHandle empty;
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetElement(), nullptr);
  EXPECT_EQ(empty.GetFilePos(), HST_NO_FILE_POSITION);

  ElementRefP r = wksCache_findElemByID(hstModelRef_getCache(main_), 50, 0);
  ElemHandle h(r, main_);
  EXPECT_TRUE(h.IsValid());
  EXPECT_EQ(h.GetElementRef(), r);
  EXPECT_EQ(h.GetElementDescr(), nullptr);
  EXPECT_EQ(h.GetModelRef(), main_);
  EXPECT_EQ(h.GetFilePos(), pos(main_, 50));
  // The same address as in the store: through a reference the handle gives out the stored element,
  // not a copy, so the pointer must not be kept beyond the design.
  EXPECT_EQ(h.GetElement(), hst::model::elementAt(main_, pos(main_, 50)));
  EXPECT_FALSE(ElemHandle(r, ref_).IsValid()) << "a reference with another model";
  EXPECT_FALSE(ElemHandle(static_cast<ElementRefP>(nullptr), main_).IsValid());
  // Once other references have been made, of this model and of another, the handle still answers for its own.
  for (DgnModelRefP other : {main_, ref_}) {
    SCOPED_TRACE(other->name);
    ASSERT_NE(wksCache_findElemByFilePos(hstModelRef_getCache(other), 0, 1), nullptr);
    EXPECT_EQ(h.GetFilePos(), pos(main_, 50));
    EXPECT_EQ(h.GetElement(), hst::model::elementAt(main_, pos(main_, 50)));
    EXPECT_FALSE(ElemHandle(r, ref_).IsValid()) << "a reference with another model";
  }

  reopen();
  EXPECT_FALSE(h.IsValid());
  EXPECT_EQ(h.GetElement(), nullptr);
  EXPECT_EQ(h.GetFilePos(), HST_NO_FILE_POSITION);
}

// The second constructor argument decides ownership. With false the descriptor outlives the
// handle; with true the handle frees it when it is destroyed, invalidated or given another one.
TEST_F(ElementsTest, HandleReleasesTheDescriptorItOwnsOnly) {
  HstElmdscr* d = nullptr;
  ASSERT_NE(hstElmdscr_read(&d, pos(main_, 20), main_, 0, nullptr), 0u);
  {
    ElemHandle borrowed(d, false);
    EXPECT_TRUE(borrowed.IsValid());
    EXPECT_EQ(borrowed.GetElement(), d->el);
    EXPECT_EQ(borrowed.GetFilePos(), pos(main_, 20));
    EXPECT_EQ(borrowed.GetModelRef(), main_);
    // A component is part of its tree's allocation and is released with it, so a handle on one
    // must only borrow.
    ElemHandle component(d->firstElem, false);
    EXPECT_EQ(component.GetElement()->elementId, 21u);
  }
  EXPECT_EQ(hst::elements::liveDescriptors(), 5u);
  {
    ElemHandle owner(d, true);
    // Moving passes on the duty to free, so exactly one of the two handles releases the tree at
    // the end of the block. After that d is dangling and is not used again.
    ElemHandle moved(std::move(owner));
    EXPECT_FALSE(owner.IsValid());  // NOLINT(bugprone-use-after-move): moved-from handles are empty
    EXPECT_TRUE(moved.IsValid());
    reopen();
    EXPECT_TRUE(moved.IsValid()) << "a descriptor is a copy";
  }
  EXPECT_EQ(hst::elements::liveDescriptors(), 0u);

  HstElmdscr* a = nullptr;
  HstElmdscr* b = nullptr;
  DgnModelRefP model = hst::model::findModel("Main");
  ASSERT_NE(hstElmdscr_read(&a, pos(model, 10), model, 0, nullptr), 0u);
  ASSERT_NE(hstElmdscr_read(&b, pos(model, 11), model, 0, nullptr), 0u);
  ElemHandle h(a, true);
  // Releasing the old descriptor without comparing first would leave the handle holding freed
  // memory.
  h.SetElementDescr(a, true);  // the same descriptor again: not released
  EXPECT_TRUE(h.IsValid());
  h.SetElementDescr(b, true);  // releases a
  // Two were alive, a and b; replacing a leaves only b.
  EXPECT_EQ(hst::elements::liveDescriptors(), 1u);
  // Releases b as well, which the count in TearDown confirms.
  h.Invalidate();
  EXPECT_FALSE(h.IsValid());
}

// Every element of every drawing the project carries: the calls agree with the store on what each element
// spans, and release all they hand out.
TEST_F(ElementsTest, EveryElementOfTheDrawingsReadsWhole) {
  // Counts how often the property query calls back, which is once for each element it visits.
  struct CountLevels final : IQueryProperties {
    void EachLevelCallback(EachLevelArg&) override { ++levels; }
    size_t levels = 0;
  };
  const std::string drawings[] = {kFixture, std::string(HST_SOURCE_DIR) + "/examples/sample.json",
                                  std::string(HST_TEST_FIXTURES) + "/kinds.json"};
  std::vector<uint8_t> buffer(HST_MAX_ELEMENT_BYTES);
  for (const std::string& drawing : drawings) {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(drawing, &error), HST_SUCCESS) << error;
    for (DgnModelRefP model : hst::model::designModels()) {
      for (uint32_t p : model->positions) {
        SCOPED_TRACE(drawing + " " + model->name + " at " + std::to_string(p));
        const HstElementHeader* stored = hst::model::elementAt(model, p);
        ASSERT_EQ(hstElement_read(buffer.data(), model, p, HST_MAX_ELEMENT_BYTES), HST_SUCCESS);
        EXPECT_EQ(hstElement_size(buffer.data()), stored->sizeWords * 2);
        HstElmdscr* d = nullptr;
        uint32_t next = 0;
        ASSERT_EQ(hstElmdscr_read(&d, p, model, 0, &next), stored->sizeWords * 2);
        // For a complex element this is the position behind its last component.
        EXPECT_EQ(next, hst::model::complexEndPosition(model, p));
        // Takes over d, so each pass releases its tree without an explicit free.
        ElemHandle owner(d, true);
        CountLevels fromDescr, fromRef;
        // The same query goes once through a descriptor and once through a reference. Both paths
        // must visit the same number of elements.
        EXPECT_EQ(PropertyContext::QueryElementProperties(owner, &fromDescr), HST_SUCCESS);
        ElementRefP ref = wksCache_findElemByFilePos(hstModelRef_getCache(model), p, 1);
        EXPECT_EQ(PropertyContext::QueryElementProperties(ElemHandle(ref, model), &fromRef), HST_SUCCESS);
        EXPECT_EQ(fromDescr.levels, size_t{1} + stored->componentCount) << "the header and every component";
        EXPECT_EQ(fromRef.levels, fromDescr.levels);
        HstElmdscr* tags = nullptr;
        // Starts at -1, which no tag count can be, so a count left unset fails the comparison.
        int count = -1;
        EXPECT_EQ(hstTag_getElementTags(&tags, &count, buffer.data(), model, 0), HST_SUCCESS);
        EXPECT_EQ(static_cast<size_t>(count), hst::model::tagElementsOf(model, p).size());
        // The tags arrive as a chain of descriptors that the caller owns. Each extracted value is
        // a separate allocation with its own release call, so freeing the chain does not cover it.
        for (HstElmdscr* t = tags; t != nullptr; t = t->next) {
          HstTagValue* value = nullptr;
          EXPECT_EQ(hstTag_extract(nullptr, &value, t->el, model, nullptr), HST_SUCCESS);
          hstTag_freeValue(value);
        }
        hstElmdscr_freeAll(&tags);
      }
    }
  }
  // TearDown checks only descriptors, so tag values are counted here.
  EXPECT_EQ(hst::elements::liveTagValues(), 0u);
}

}  // namespace
