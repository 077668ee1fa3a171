/*
 * Exercises a list of texts with integer info fields, from the calls on the list in memory to its
 * byte encoding and its storage in resource files. Small helpers build lists and read rows back,
 * and their owning pointer destroys a list even when an assertion ends the test early. Lists from
 * makeList record in their info fields where each row began, so later checks can tell that the
 * fields move with their text through sorting, deleting and storing. The codec tests damage one
 * known encoding, and the resource tests store lists and load them back by class and id.
 */
#include <hst/resource.h>
#include <hst/stringlist.h>

#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "stringlist/codec.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ListPtr = std::unique_ptr<StringList, void (*)(StringList*)>;
// Takes ownership of the list. A null list is fine: unique_ptr does not run its deleter on null,
// so tests can wrap a result first and assert on it afterwards.
ListPtr own(StringList* list) {
  return ListPtr(list, hstStringList_destroy);
}

// A failed call is recorded but does not stop the test, and s then stays null. The fallback text
// is needed because a std::string must not be built from a null pointer.
std::string text(const StringList* list, int index) {
  const char* s = nullptr;
  EXPECT_EQ(hstStringList_getMember(&s, nullptr, list, index), HST_SUCCESS);
  return s ? s : "<null>";
}

// Copies the texts of all rows in their current order, so a whole list can be compared with one
// expected vector.
std::vector<std::string> texts(const StringList* list) {
  std::vector<std::string> out;
  for (int i = 0; i < hstStringList_getCount(list); ++i) out.push_back(text(list, i));
  return out;
}

// Returns -999 when the call fails without writing v. The failure itself is recorded by the
// EXPECT, so the number is not what a test relies on.
int32_t field(const StringList* list, int index, int f) {
  int32_t v = -999;
  EXPECT_EQ(hstStringList_getInfoField(&v, list, index, f), HST_SUCCESS);
  return v;
}

// Makes a list with one row per text; info field 0 holds the row's original position.
ListPtr makeList(const std::vector<std::string>& rows, int infoFields = 2) {
  ListPtr list = own(hstStringList_create(static_cast<int>(rows.size()), infoFields));
  for (size_t i = 0; i < rows.size(); ++i) {
    // Field 1 is the negated position, which gives the signed sort something to order. The array
    // has two values, so a list with rows may have 0 to 2 info fields here; with 0, null is passed
    // instead.
    int32_t info[2] = {static_cast<int32_t>(i), -static_cast<int32_t>(i)};
    hstStringList_setMember(list.get(), static_cast<int>(i), rows[i].c_str(), infoFields ? info : nullptr);
  }
  return list;
}

TEST(StringList, RowsAndInfoFields) {
  ListPtr list = own(hstStringList_create(2, 3));
  ASSERT_TRUE(list);
  EXPECT_EQ(hstStringList_getCount(list.get()), 2);
  EXPECT_EQ(hstStringList_getInfoFieldCount(list.get()), 3);
  // Rows that were created but not set read as an empty text with zero in their fields.
  EXPECT_EQ(text(list.get(), 1), "");
  EXPECT_EQ(field(list.get(), 1, 2), 0);

  const int32_t info[3] = {7, -8, 9};
  ASSERT_EQ(hstStringList_setMember(list.get(), 0, "z\xC3\xA9ro", info), HST_SUCCESS);
  ASSERT_EQ(hstStringList_setMember(list.get(), 0, "zero", nullptr), HST_SUCCESS);  // keeps the fields
  EXPECT_EQ(text(list.get(), 0), "zero");
  EXPECT_EQ(field(list.get(), 0, 1), -8);

  // Either output of getMember may be null; here the text is not asked for.
  int32_t* fields = nullptr;
  ASSERT_EQ(hstStringList_getMember(nullptr, &fields, list.get(), 0), HST_SUCCESS);
  fields[2] = 42;  // the caller may edit the fields in place
  EXPECT_EQ(field(list.get(), 0, 2), 42);
  EXPECT_EQ(hstStringList_setInfoField(list.get(), 1, 0, INT32_MIN), HST_SUCCESS);
  EXPECT_EQ(field(list.get(), 1, 0), INT32_MIN);

  // The same four-rows-per-criterion append that the tag dialog does.
  int first = -1;
  // Index -1 appends. The list had 2 rows, so the first of the 4 new ones is row 2 and the count
  // becomes 6.
  ASSERT_EQ(hstStringList_insertMember(&first, list.get(), -1, 4), HST_SUCCESS);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(hstStringList_getCount(list.get()), 6);
  EXPECT_EQ(field(list.get(), 5, 2), 0);
  ASSERT_EQ(hstStringList_insertMember(&first, list.get(), 1, 1), HST_SUCCESS);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(text(list.get(), 0), "zero");
  EXPECT_EQ(text(list.get(), 1), "");
}

TEST(StringList, PointersSurviveChangesToOtherRows) {
  ListPtr list = makeList({"keep", "b", "c"});
  const char* s = nullptr;
  int32_t* f = nullptr;
  // Both pointers belong to row 0 and are kept across all the changes below, so they must not
  // depend on where the row stands in the list.
  hstStringList_getMember(&s, &f, list.get(), 0);
  for (int i = 0; i < 100; ++i) hstStringList_insertMember(nullptr, list.get(), -1, 1);
  // Inserting 50 rows in front pushes "keep" to row 50, and deleting those 50 brings it back to
  // row 0. The descending sort then leaves it first, ahead of "c", "b" and the empty rows.
  hstStringList_insertMember(nullptr, list.get(), 0, 50);
  hstStringList_deleteMember(list.get(), 0, 50);
  hstStringList_sort(list.get(), -1, 0, 0);
  EXPECT_STREQ(s, "keep");
  EXPECT_EQ(f[0], 0);
}

TEST(StringList, DeleteTable) {
  struct Case {
    const char* name;
    int index, count;
    StatusInt status;
    std::vector<std::string> left;
  };
  // The index may equal the row count, which is 4 here, and the count may be -1 or more. For index
  // 2 and count 10 just rows 2 and 3 go. A refused call has to leave the list as it was.
  const Case cases[] = {
      {"one row", 1, 1, HST_SUCCESS, {"a", "c", "d"}},
      {"four rows of a criterion", 0, 4, HST_SUCCESS, {}},
      {"-1 deletes through the end", 1, -1, HST_SUCCESS, {"a"}},
      {"count past the end is clipped", 2, 10, HST_SUCCESS, {"a", "b"}},
      {"count 0", 0, 0, HST_SUCCESS, {"a", "b", "c", "d"}},
      {"index at the end deletes nothing", 4, -1, HST_SUCCESS, {"a", "b", "c", "d"}},
      {"index past the end", 5, 1, HST_ERR_BAD_ARG, {"a", "b", "c", "d"}},
      {"negative index", -1, 1, HST_ERR_BAD_ARG, {"a", "b", "c", "d"}},
      {"count below -1", 0, -2, HST_ERR_BAD_ARG, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new list, so a deletion cannot affect the cases after it.
    ListPtr list = makeList({"a", "b", "c", "d"});
    EXPECT_EQ(hstStringList_deleteMember(list.get(), c.index, c.count), c.status);
    EXPECT_EQ(texts(list.get()), c.left);
  }
  ListPtr empty = own(hstStringList_create(0, 2));
  EXPECT_EQ(hstStringList_deleteMember(empty.get(), 0, -1), HST_SUCCESS);  // emptying an empty list
}

TEST(StringList, SortIsStableInByteOrder) {
  // Byte order: upper case before lower case, UTF-8 (bytes >= 0x80) after ASCII, a prefix first.
  ListPtr list = makeList({"b", "\xC3\xA9t\xC3\xA9", "B", "a", "b", "ab", "a"});
  // The arguments after the list are the column, with -1 for the text, then ascending, then case
  // folding.
  ASSERT_EQ(hstStringList_sort(list.get(), -1, 1, 0), HST_SUCCESS);
  EXPECT_EQ(texts(list.get()),
            (std::vector<std::string>{"B", "a", "a", "ab", "b", "b", "\xC3\xA9t\xC3\xA9"}));
  // Equal texts keep their order: the original positions travel in info field 0.
  EXPECT_LT(field(list.get(), 1, 0), field(list.get(), 2, 0));
  // The "b" rows began at positions 0 and 4, and the "a" rows compared above at 3 and 6.
  EXPECT_LT(field(list.get(), 4, 0), field(list.get(), 5, 0));

  ASSERT_EQ(hstStringList_sort(list.get(), -1, 0, 0), HST_SUCCESS);
  EXPECT_EQ(texts(list.get()),
            (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "b", "b", "ab", "a", "a", "B"}));
  // Rows 1 and 2 are now the "b"s from positions 0 and 4. Reversing an ascending result would put
  // 4 first and fail here.
  EXPECT_LT(field(list.get(), 1, 0), field(list.get(), 2, 0));  // stable when descending too

  // Folding case, "B" ranks with the two "b"s and, coming last in the current order, stays after them.
  ASSERT_EQ(hstStringList_sort(list.get(), -1, 1, 1), HST_SUCCESS);
  EXPECT_EQ(texts(list.get()),
            (std::vector<std::string>{"a", "a", "ab", "b", "b", "B", "\xC3\xA9t\xC3\xA9"}));

  // Field 1 holds 0 down to -6, so ascending order puts -6 first. An unsigned comparison would put
  // 0 first, and the loop would catch it.
  ASSERT_EQ(hstStringList_sort(list.get(), 1, 1, 0), HST_SUCCESS);  // by info field 1, signed
  for (int i = 1; i < 7; ++i) EXPECT_LE(field(list.get(), i - 1, 1), field(list.get(), i, 1));
  // The list has two info fields, so 2 is the first column past the end. Of the negative values,
  // -1 means the text and -2 is refused.
  EXPECT_EQ(hstStringList_sort(list.get(), 2, 1, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_sort(list.get(), -2, 1, 0), HST_ERR_BAD_ARG);
}

TEST(StringList, CopyReplacesRowsAndFieldCount) {
  ListPtr src = makeList({"x", "y"}, 2);
  // The target differs in both row count and field count, so the copy has to replace its shape as
  // well as its texts.
  ListPtr dest = makeList({"old", "old", "old"}, 0);
  ASSERT_EQ(hstStringList_copy(dest.get(), src.get()), HST_SUCCESS);
  EXPECT_EQ(texts(dest.get()), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(hstStringList_getInfoFieldCount(dest.get()), 2);
  EXPECT_EQ(field(dest.get(), 1, 1), -1);
  hstStringList_setMember(src.get(), 0, "changed", nullptr);
  EXPECT_EQ(text(dest.get(), 0), "x");  // a copy, not a share
  // Copying a list onto itself must keep its rows; emptying the target before reading the source
  // would lose them.
  EXPECT_EQ(hstStringList_copy(dest.get(), dest.get()), HST_SUCCESS);
  EXPECT_EQ(texts(dest.get()), (std::vector<std::string>{"x", "y"}));
  ListPtr empty = makeList({}, 3);  // a list without rows empties the copy and still gives its field count
  ASSERT_EQ(hstStringList_copy(dest.get(), empty.get()), HST_SUCCESS);
  EXPECT_EQ(hstStringList_getCount(dest.get()), 0);
  EXPECT_EQ(hstStringList_getInfoFieldCount(dest.get()), 3);
}

TEST(StringList, BadArguments) {
  EXPECT_EQ(hstStringList_create(-1, 0), nullptr);
  EXPECT_EQ(hstStringList_create(0, -1), nullptr);
  hstStringList_destroy(nullptr);
  EXPECT_EQ(hstStringList_getCount(nullptr), 0);
  // One row with two info fields: row 1 and field 2 are the first indices out of range in the
  // calls below.
  ListPtr list = makeList({"a"});
  int32_t v = 0;
  // The index is checked even when neither output is wanted.
  EXPECT_EQ(hstStringList_getMember(nullptr, nullptr, list.get(), 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_getMember(nullptr, nullptr, list.get(), -1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_setMember(list.get(), 1, "x", nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_getInfoField(&v, list.get(), 0, 2), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_getInfoField(nullptr, list.get(), 0, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_setInfoField(list.get(), 0, -1, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_insertMember(nullptr, list.get(), 2, 1), HST_ERR_BAD_ARG);
  // Inserting zero rows is an error, whereas deleting zero rows succeeds.
  EXPECT_EQ(hstStringList_insertMember(nullptr, list.get(), 0, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstStringList_copy(nullptr, list.get()), HST_ERR_BAD_ARG);
  // None of the refused inserts may have added a row.
  EXPECT_EQ(hstStringList_getCount(list.get()), 1);
}

// ---- Stored form ----

std::vector<uint8_t> sample() {
  // The rows cover a plain text, an empty one with a negative field, and a non-ASCII one with the
  // largest and smallest field values. The patches further down rely on the first row being
  // "equal" with two fields.
  hst::stringlist::Data data;
  data.infoFieldCount = 2;
  data.rows = {{"equal", {1, 7}}, {"", {0, -1}}, {"\xC3\xA9gal", {INT32_MAX, INT32_MIN}}};
  return hst::stringlist::encode(data);
}

TEST(StringListCodec, RoundTrip) {
  std::vector<uint8_t> bytes = sample();
  ListPtr list = own(hst::stringlist::decodeList(bytes));
  ASSERT_TRUE(list);
  EXPECT_EQ(texts(list.get()), (std::vector<std::string>{"equal", "", "\xC3\xA9gal"}));
  EXPECT_EQ(field(list.get(), 2, 0), INT32_MAX);
  EXPECT_EQ(field(list.get(), 2, 1), INT32_MIN);
  // This encodes from the list, while sample() encodes from the plain Data, and the bytes must be
  // identical.
  EXPECT_EQ(hst::stringlist::encode(list.get()), bytes);  // both encoders agree
}

TEST(StringListCodec, DamagedBytesAreRefused) {
  const std::vector<uint8_t> good = sample();
  // Every cut of a valid encoding is refused, as is any byte added after it.
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    hst::stringlist::Data out;
    // The span covers the first n bytes, so n = 0 also tries empty input.
    EXPECT_EQ(hst::stringlist::decode(std::span(good.data(), n), out), HST_ERR_BAD_FORMAT);
  }
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  hst::stringlist::Data out;
  EXPECT_EQ(hst::stringlist::decode(longer, out), HST_ERR_BAD_FORMAT);

  // Bytes written over a valid encoding at the given offset; the total length stays the same.
  // Numbers are little-endian, so a single 4 at offset 8 turns the row count from 3 into 4. The
  // first row has its length at 12 + 2 * 4 = 20 and its text at 24.
  struct Patch {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // The first row's text length sits after the 12-byte header and two info fields.
  const Patch patches[] = {
      {"magic", 0, {'X'}},
      {"version 2", 2, {2, 0}},
      {"huge row count", 8, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"row count past INT32_MAX", 8, {0, 0, 0, 0x80}},
      {"one row too many", 8, {4}},
      {"info field count mismatch", 4, {3}},
      {"huge info field count", 4, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"text length past the end", 20, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"text length one too long", 20, {6}},
      {"zero byte inside a text", 24, {0}},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.name);
    // Every patch goes onto a new copy of the valid bytes, so a refusal can be put down to that
    // one change.
    std::vector<uint8_t> bad = good;
    std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(p.offset));
    EXPECT_EQ(hst::stringlist::decode(bad, out), HST_ERR_BAD_FORMAT);
    // The variant that returns a list reports the same damage as null, without a status.
    EXPECT_EQ(hst::stringlist::decodeList(bad), nullptr);
  }
}

// ---- Resources ----

class StringListResource : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hst::testing::ResourceFileBuilder(path_, "lists").buildOpen(&file_)); }
  // TearDown runs before the fixture's members are destroyed, so resources are reset while dir_
  // still exists.
  void TearDown() override { hst::resource::resetResources(); }
  hst::testing::TempDir dir_{"stringlist_"};
  // Members are initialised in the order they are declared, so dir_ has to stay above path_.
  std::string path_ = dir_.file("lists.rsc");
  RscFileHandle file_ = 0;
};

// A class other than the one loadResource looks in, so lists stored under it are found just by the
// calls that name the class.
constexpr uint32_t kTagClass = HST_FOURCC('S', 'l', 'T', 'g');

TEST_F(StringListResource, AddLoadAndWriteAcrossReopen) {
  ListPtr list = makeList({"Set.Tag", "=", "value", "1"});
  ASSERT_EQ(hstStringList_addResourceWithType(list.get(), file_, kTagClass, 3), HST_SUCCESS);
  // Adding does not overwrite: a second list with the same class and id is refused.
  EXPECT_EQ(hstStringList_addResourceWithType(list.get(), file_, kTagClass, 3), HST_ERR_EXISTS);

  // Writing replaces the stored list, and adds one that is missing.
  hstStringList_deleteMember(list.get(), 0, 2);
  // Id 3 exists and is replaced, while id 4 is new. Both now hold the two rows left after the
  // deletion.
  ASSERT_EQ(hstStringList_writeResourceWithType(list.get(), file_, kTagClass, 3), HST_SUCCESS);
  ASSERT_EQ(hstStringList_writeResourceWithType(list.get(), file_, kTagClass, 4), HST_SUCCESS);
  // Closing and opening again makes the loads below read what reached the file. The read-only mode
  // is what the last check of this test needs.
  hstResource_closeFile(file_);

  ASSERT_EQ(hstResource_openFile(&file_, path_.c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  for (int32_t id : {3, 4}) {
    SCOPED_TRACE(id);
    ListPtr back = own(hstStringList_loadResourceWithType(file_, kTagClass, id));
    ASSERT_TRUE(back);
    EXPECT_EQ(texts(back.get()), (std::vector<std::string>{"value", "1"}));
    EXPECT_EQ(hstStringList_getInfoFieldCount(back.get()), 2);
    // Row 1 was row 3 when the list was made, so its fields are still 3 and -3 after the deletion
    // and the trip through the file.
    EXPECT_EQ(field(back.get(), 1, 0), 3);
    EXPECT_EQ(field(back.get(), 1, 1), -3);
  }
  EXPECT_EQ(hstStringList_loadResourceWithType(file_, kTagClass, 5), nullptr);
  EXPECT_EQ(hstStringList_loadResource(file_, 3), nullptr);  // another class
  EXPECT_EQ(hstStringList_writeResourceWithType(list.get(), file_, kTagClass, 9), HST_ERR_READ_ONLY);
}

TEST_F(StringListResource, UntypedListsAreStrL) {
  ListPtr list = makeList({"Equal", "Not equal"}, 2);
  // Stored under kStringList explicitly and loaded without a class, which shows that loadResource
  // looks in that class.
  ASSERT_EQ(hstStringList_addResourceWithType(list.get(), file_, hst::resource::kStringList, 901),
            HST_SUCCESS);
  ListPtr back = own(hstStringList_loadResource(file_, 901));
  ASSERT_TRUE(back);
  EXPECT_EQ(texts(back.get()), (std::vector<std::string>{"Equal", "Not equal"}));
}

TEST_F(StringListResource, DamagedStoredListLoadsAsNothing) {
  std::vector<uint8_t> bad = sample();
  // One byte short of a valid encoding. The resource layer takes any bytes, so adding succeeds and
  // the damage shows up when the list is loaded.
  bad.pop_back();
  ASSERT_EQ(hstResource_add(file_, kTagClass, 1, bad.data(), static_cast<uint32_t>(bad.size()), 0),
            HST_SUCCESS);
  EXPECT_EQ(hstStringList_loadResourceWithType(file_, kTagClass, 1), nullptr);
  const char junk[] = "not a list";
  // With its terminating zero this is 11 bytes, less than the 12-byte header of an encoded list.
  ASSERT_EQ(hstResource_add(file_, kTagClass, 2, junk, sizeof junk, 0), HST_SUCCESS);
  EXPECT_EQ(hstStringList_loadResourceWithType(file_, kTagClass, 2), nullptr);
}

}  // namespace
