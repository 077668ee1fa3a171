// The tags of an element: the chain of its tag elements, the extraction of each value type, and the release
// of what the calls hand out.
#include <hst/elements.h>
#include <hst/elmdscr.h>
#include <hst/tag.h>
#include <hst/text.h>

#include "import/import.h"
#include "model/design.h"
#include "support/services_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using hst::testing::narrow;

// The tests refer to elements of the fixture design by id. A test that opens the design again must
// also look up model_ again, because the old reference no longer works.
class TagsTest : public hst::testing::ServicesTest {};

// Walks the chain of element 20 and extracts each tag in turn, checking the value through raw byte
// offsets as well as named members. The offsets are part of what callers may depend on, so a
// change to the layout of HstTagValue should fail here.
TEST_F(TagsTest, ExtractsEveryTypeInChainOrder) {
  HstElmdscr* chain = nullptr;
  int count = -1;
  ASSERT_EQ(hstTag_getElementTags(&chain, &count, element(20), model_, 0), HST_SUCCESS);
  ASSERT_EQ(count, 4);
  // Which of the last three fields counts depends on type; the other two are not looked at.
  struct Row {
    const char* tag;
    uint16_t type;
    const char* string;
    int32_t integer;
    double number;
  };
  const Row rows[] = {
      {"LABEL", HST_TAG_STRING, "Oak door", 0, 0},
      {"COUNT", HST_TAG_INT16, nullptr, -5, 0},
      {"CODE", HST_TAG_INT32, nullptr, 70000, 0},
      {"MASS", HST_TAG_DOUBLE, nullptr, 0, 2.5},
  };
  const HstElmdscr* d = chain;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.tag);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->el->type, 37);
    EXPECT_EQ(d->model, model_);
    HstTagSpec tagSpec;
    HstTagValue* value = nullptr;
    uint64_t host = 0;
    // One call fills the set and tag names, a newly allocated value and the id of the element that
    // carries the tag.
    ASSERT_EQ(hstTag_extract(&tagSpec, &value, d->el, model_, &host), HST_SUCCESS);
    EXPECT_EQ(narrow(tagSpec.setName), "PART");
    EXPECT_EQ(narrow(tagSpec.tagName), r.tag);
    EXPECT_EQ(host, 20u);
    ASSERT_NE(value, nullptr);
    // The type code starts the value; the value is at byte 8.
    uint16_t type = 0;
    // Copying the bytes out reads the fixed offset without breaking the aliasing or alignment
    // rules.
    std::memcpy(&type, value, sizeof type);
    EXPECT_EQ(type, r.type);
    const auto* at8 = reinterpret_cast<const uint8_t*>(value) + 8;
    switch (r.type) {
      case HST_TAG_STRING: {
        const char* text = nullptr;
        // For a string, byte 8 holds a pointer to the text and not its characters. The byte count
        // leaves out the terminator, so "Oak door" gives 8.
        std::memcpy(&text, at8, sizeof text);
        EXPECT_STREQ(text, r.string);
        EXPECT_EQ(value->stringBytes, std::strlen(r.string));
        break;
      }
      case HST_TAG_INT16: {
        int16_t v = 0;
        std::memcpy(&v, at8, sizeof v);
        EXPECT_EQ(v, r.integer);
        break;
      }
      case HST_TAG_INT32: {
        int32_t v = 0;
        std::memcpy(&v, at8, sizeof v);
        EXPECT_EQ(v, r.integer);
        break;
      }
      default: {
        double v = 0;
        std::memcpy(&v, at8, sizeof v);
        // Comparing exactly is fine, since 2.5 has an exact binary form.
        EXPECT_EQ(v, r.number);
      }
    }
    // Each value is released on its own; it is not part of the chain.
    hstTag_freeValue(value);
    d = d->next;
  }
  // After four steps the chain must end, so its length agrees with count.
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(chain->next->previous, chain);
  // Takes the address of the pointer so that it can release the whole chain and set the caller's
  // pointer to null.
  hstElmdscr_freeAll(&chain);
  EXPECT_EQ(chain, nullptr);
}

TEST_F(TagsTest, EmptyAndLongStrings) {
  struct Row {
    uint64_t host;
    size_t bytes;
  };
  // Element 60 carries an empty string and element 12 one of 211 bytes, so both extremes go
  // through the same reuse of memory.
  const Row rows[] = {{60, 0}, {12, 211}};
  for (const Row& r : rows) {
    SCOPED_TRACE("host " + std::to_string(r.host));
    HstElmdscr* chain = nullptr;
    int count = 0;
    ASSERT_EQ(hstTag_getElementTags(&chain, &count, element(r.host), model_, 0), HST_SUCCESS);
    ASSERT_EQ(count, 1);
    // Values come and go many times; their memory is reused, never shared between live values.
    HstTagValue* first = nullptr;
    // This value stays alive during the whole loop. The call also shows that the tag spec, the
    // model and the host id may all be null.
    ASSERT_EQ(hstTag_extract(nullptr, &first, chain->el, nullptr, nullptr), HST_SUCCESS);
    for (int i = 0; i < 100; ++i) {
      HstTagValue* value = nullptr;
      ASSERT_EQ(hstTag_extract(nullptr, &value, chain->el, model_, nullptr), HST_SUCCESS);
      // While first is alive, its memory must not be handed out a second time.
      ASSERT_NE(value, first);
      EXPECT_EQ(value->type, HST_TAG_STRING);
      EXPECT_EQ(value->stringBytes, r.bytes);
      EXPECT_EQ(std::strlen(value->value.string), r.bytes);
      hstTag_freeValue(value);
    }
    // A hundred extractions and releases must not have changed the text of the value that was
    // kept.
    EXPECT_EQ(std::strlen(first->value.string), r.bytes);
    hstTag_freeValue(first);
    hstElmdscr_freeAll(&chain);
  }
}

TEST_F(TagsTest, TagsOfComponentsAndElementsWithoutTags) {
  // The pointer starts as a non-null dummy and the count as -1, so the checks below prove that the
  // call wrote both. Having no tags is a success with an empty chain.
  HstElmdscr* chain = reinterpret_cast<HstElmdscr*>(1);
  int count = -1;
  EXPECT_EQ(hstTag_getElementTags(&chain, &count, element(10), model_, 0), HST_SUCCESS);
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(count, 0);
  // A component's tags are its own.
  ASSERT_EQ(hstTag_getElementTags(&chain, &count, element(21), model_, 0), HST_SUCCESS);
  ASSERT_EQ(count, 1);
  HstTagValue* value = nullptr;
  uint64_t host = 0;
  ASSERT_EQ(hstTag_extract(nullptr, &value, chain->el, model_, &host), HST_SUCCESS);
  // The host is the component itself, by its own id.
  EXPECT_EQ(host, 21u);
  EXPECT_EQ(value->value.int32, -1);
  hstTag_freeValue(value);
  hstElmdscr_freeAll(&chain);
  // A tag element itself carries no tags.
  const void* tag = hst::model::elementAt(
      model_, hst::model::tagElementsOf(model_, hst::model::findElementById(model_, 20))[0]);
  // Being a tag element is not an error here: the call succeeds with a count of 0.
  EXPECT_EQ(hstTag_getElementTags(&chain, &count, tag, model_, 0), HST_SUCCESS);
  EXPECT_EQ(count, 0);
}

// A scan copies each element and asks for its tags right away, the order in which most answers come
// inline: every element must get the tags the model holds for it.
TEST_F(TagsTest, EveryElementOfAScanGetsItsTags) {
  // Large enough for the biggest element, so one buffer serves the whole scan.
  std::vector<uint8_t> buffer(HST_MAX_ELEMENT_BYTES);
  const std::vector<uint32_t> positions = model_->positions;
  for (uint32_t pos : positions) {
    ASSERT_EQ(hstElement_read(buffer.data(), model_, pos, static_cast<int>(buffer.size())), HST_SUCCESS);
    HstElmdscr* chain = nullptr;
    int count = -1;
    // The element passed is the copy in the buffer, so its tags cannot be found by its address.
    ASSERT_EQ(hstTag_getElementTags(&chain, &count, buffer.data(), model_, 0), HST_SUCCESS) << pos;
    // The expected number comes from the model's own lookup by position, which does not go through
    // the copied element.
    EXPECT_EQ(count, static_cast<int>(hst::model::tagElementsOf(model_, pos).size())) << pos;
    EXPECT_EQ(chain == nullptr, count == 0) << pos;
    // This also runs for elements without tags, when chain is null.
    hstElmdscr_freeAll(&chain);
  }
}

TEST_F(TagsTest, FailuresHandOutNothing) {
  HstElmdscr* chain = reinterpret_cast<HstElmdscr*>(1);
  int count = -1;
  // An element whose id the model does not hold.
  std::vector<uint8_t> copy(hstElement_size(element(20)));
  std::memcpy(copy.data(), element(20), copy.size());
  uint64_t unknown = 9999;
  // The element id is the 64-bit number at byte 16 of the header. Everything else in the copy
  // stays valid, so the unknown id alone causes the failure.
  std::memcpy(copy.data() + 16, &unknown, sizeof unknown);
  EXPECT_EQ(hstTag_getElementTags(&chain, &count, copy.data(), model_, 0), HST_ERR_NOT_FOUND);
  // A failure has to overwrite both outputs, so that a caller who ignores the status does not walk
  // a leftover pointer.
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hstTag_getElementTags(&chain, &count, nullptr, model_, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstTag_getElementTags(nullptr, &count, element(20), model_, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstTag_getElementTags(&chain, nullptr, element(20), model_, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstTag_getElementTags(&chain, &count, element(20), nullptr, 0), HST_ERR_BAD_ARG);

  // Again a non-null dummy, to show that the failing call resets the output.
  HstTagValue* value = reinterpret_cast<HstTagValue*>(1);
  EXPECT_EQ(hstTag_extract(nullptr, &value, element(20), model_, nullptr), HST_ERR_BAD_ARG) << "not a tag";
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(hstTag_extract(nullptr, &value, nullptr, model_, nullptr), HST_ERR_BAD_ARG);

  // A tag element whose value type is unknown, or whose names run past its end.
  uint32_t tagPos = hst::model::tagElementsOf(model_, hst::model::findElementById(model_, 20))[0];
  // A copy of the tag element's bytes. It serves as the base for both damaged versions and is
  // still readable after the design is opened again below.
  std::vector<uint8_t> tag(hstElement_size(hst::model::elementAt(model_, tagPos)));
  std::memcpy(tag.data(), hst::model::elementAt(model_, tagPos), tag.size());
  std::vector<uint8_t> badType = tag;
  uint16_t seven = 7;
  // The 16-bit value type sits 8 bytes after the element header.
  std::memcpy(badType.data() + sizeof(HstElementHeader) + 8, &seven, sizeof seven);
  EXPECT_EQ(hstTag_extract(nullptr, &value, badType.data(), model_, nullptr), HST_ERR_BAD_ARG);
  std::vector<uint8_t> badLength = tag;
  uint32_t huge = 100000;
  // A 32-bit length 24 bytes after the header. At 100000 it reaches far past the end of the copied
  // element.
  std::memcpy(badLength.data() + sizeof(HstElementHeader) + 24, &huge, sizeof huge);
  EXPECT_EQ(hstTag_extract(nullptr, &value, badLength.data(), model_, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(value, nullptr);
  hstTag_freeValue(nullptr);

  // A model of a design that has gone.
  DgnModelRefP old = model_;
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  model_ = hst::model::findModel("Main");
  EXPECT_EQ(hstTag_getElementTags(&chain, &count, element(20), old, 0), HST_ERR_BAD_ARG);
  // The bytes are intact and a null model would be accepted, so the refusal comes from the stale
  // model alone.
  EXPECT_EQ(hstTag_extract(nullptr, &value, tag.data(), old, nullptr), HST_ERR_BAD_ARG);
}

TEST_F(TagsTest, WhatWasHandedOutOutlivesTheDesignAndAnyAlignment) {
  HstElmdscr* chain = nullptr;
  int count = 0;
  ASSERT_EQ(hstTag_getElementTags(&chain, &count, element(20), model_, 0), HST_SUCCESS);
  HstTagValue* value = nullptr;
  ASSERT_EQ(hstTag_extract(nullptr, &value, chain->el, model_, nullptr), HST_SUCCESS);
  std::string error;
  // Opening the design again replaces the model that the chain and the value came from. Both are
  // read afterwards, so they must hold their own copies.
  ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  model_ = hst::model::findModel("Main");
  EXPECT_STREQ(value->value.string, "Oak door");
  // The tag element's data at an odd address reads the same.
  std::vector<uint8_t> odd(chain->bytes + 1);
  // The buffer is one byte larger than the element and the data starts at its second byte, which
  // puts every field off its natural alignment.
  std::memcpy(odd.data() + 1, chain->el, chain->bytes);
  HstTagSpec tagSpec;
  HstTagValue* again = nullptr;
  // No model is given, so the names and the value have to come from the element's bytes alone.
  ASSERT_EQ(hstTag_extract(&tagSpec, &again, odd.data() + 1, nullptr, nullptr), HST_SUCCESS);
  EXPECT_STREQ(again->value.string, "Oak door");
  EXPECT_EQ(narrow(tagSpec.tagName), "LABEL");
  hstTag_freeValue(again);
  hstTag_freeValue(value);
  hstElmdscr_freeAll(&chain);
}

}  // namespace

namespace {

// The names arrive as a string list that the caller destroys, the definitions as an array that is
// released together with its count.
TEST_F(TagsTest, TagSetsListTheirDefinitions) {
  StringList* names = nullptr;
  int count = -1;
  ASSERT_EQ(hstTag_getSetNames(&names, &count, model_, 0), HST_SUCCESS);
  ASSERT_EQ(count, 1);
  const char* name = nullptr;
  ASSERT_EQ(hstStringList_getMember(&name, nullptr, names, 0), HST_SUCCESS);
  EXPECT_STREQ(name, "PART");
  hstStringList_destroy(names);

  HstTagDef* defs = nullptr;
  ASSERT_EQ(hstTag_getSetDef(&defs, &count, nullptr, u"PART", 0, model_), HST_SUCCESS);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(narrow(defs[0].name), "LABEL");
  EXPECT_EQ(defs[0].type, HST_TAG_STRING);
  // The definitions stand in the same order as the tags of element 20 in the first test.
  EXPECT_EQ(narrow(defs[3].name), "MASS");
  EXPECT_EQ(defs[3].type, HST_TAG_DOUBLE);
  hstTag_freeTagDefArray(defs, count);

  EXPECT_EQ(hstTag_getSetDef(&defs, &count, nullptr, u"part", 0, model_), HST_ERR_NOT_FOUND);  // exact names
  // Until this call defs still held the address of the released array, so null proves that the
  // failure reset it.
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hstTag_getSetDef(&defs, &count, nullptr, nullptr, 0, model_), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstTag_getSetNames(&names, &count, nullptr, 0), HST_ERR_BAD_ARG);
  // In the same way, names still pointed to the destroyed list before the failed call.
  EXPECT_EQ(names, nullptr);
}

}  // namespace
