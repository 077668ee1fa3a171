/*
 * Tests the JSON form of the resource definitions (types, dialogs, command tables, synonyms,
 * menus) and their loading from a resource file. The first tests work in memory: a definition goes
 * through encode and decode and is encoded again, so that the two encodings can be compared as a
 * whole. Tables of malformed JSON then go through expectRefused, which wants one error code for
 * each row. The last tests use a fixture that opens a resource file in a temporary directory,
 * store encoded bytes under a class and id, and read them back by id, by name or through the
 * current task.
 */
#include <hst/resource.h>

#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hst::resource;

// Copies just the characters, with no terminating zero, so the decoder sees exactly the JSON text
// and "" becomes an empty buffer.
std::vector<uint8_t> bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}
std::string str(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

constexpr uint32_t kListBox = HST_FOURCC('l', 'B', 'o', 'x');
constexpr uint32_t kToggle = HST_FOURCC('t', 'B', 't', 'n');
constexpr uint32_t kOption = HST_FOURCC('o', 'B', 't', 'n');

// A layout that passes check: the eight int16 values of "mask" fill bytes 0 to 15, "flags" takes
// 16 and 17, "height" 24 to 31 and "name" 32 to 39, which ends exactly at the size of 40. The gap
// at 18 to 23 is allowed. CheckNamesTheEntryAtFault moves these offsets, so keep the two in step.
TypeDesc sampleType() {
  return {"rec",
          40,
          {{"mask", FieldType::Int16, 0, 8},
           {"flags", FieldType::UInt16, 16},
           {"height", FieldType::Double, 24},
           {"name", FieldType::Char, 32, 8}}};
}

// The first item sets its fields to telling values so that one lost in encoding shows up; the
// second sets only type and id, leaving the rest at their defaults.
DialogDef sampleDialog() {
  DialogDef d;
  d.id = 7;
  // The title holds a two-byte UTF-8 character and quotes, so the encoder has to escape the quotes
  // and keep the other bytes intact.
  d.title = "Tri\xC3\xA9s \"quoted\"";
  d.hookId = 11;
  ItemDef full;
  full.type = kToggle;
  full.id = -9;
  full.label = "Color";
  full.access = "rec.flags";
  full.hookId = 4;
  full.itemArg = 3;
  full.pushButtonArg = 104;
  full.enabled = false;
  // Bit 40 lies outside 32 bits, so a mask narrowed to an int on the way would come back as 0.
  full.mask = int64_t{1} << 40;
  full.options = {{"On", 1}, {"Min", INT64_MIN}};
  // The empty row in the middle must survive as a row of its own, since dropping it would shift
  // "c" up.
  full.rows = {"a", "", "c"};
  full.synonymsId = 802;
  full.commandNumber = 0x11d0000;
  ItemDef plain;
  plain.type = HST_FOURCC('\x01', 'a', 'b', 'c');  // not printable: stored as a number
  plain.id = 5;
  d.items = {full, plain};
  return d;
}

// ---- Encoding and decoding ----

TEST(RscDefs, TypeDescRoundTrips) {
  TypeDesc in = sampleType();
  TypeDesc out;
  ASSERT_EQ(decode(encode(in), out), HST_SUCCESS);
  EXPECT_EQ(out.name, "rec");
  EXPECT_EQ(out.size, 40u);
  ASSERT_EQ(out.fields.size(), 4u);
  EXPECT_EQ(out.fields[0].count, 8u);
  EXPECT_EQ(out.fields[2].type, FieldType::Double);
  EXPECT_EQ(out.fields[3].offset, 32u);
  // Comparing the encodings also covers the members not checked one by one above.
  EXPECT_EQ(encode(out), encode(in));
}

TEST(RscDefs, DialogRoundTripsEveryItemField) {
  DialogDef in = sampleDialog();
  DialogDef out;
  ASSERT_EQ(decode(encode(in), out), HST_SUCCESS);
  EXPECT_EQ(out.id, 7);
  EXPECT_EQ(out.title, in.title);
  EXPECT_EQ(out.hookId, 11);
  ASSERT_EQ(out.items.size(), 2u);
  const ItemDef& a = out.items[0];
  EXPECT_EQ(a.type, kToggle);
  EXPECT_EQ(a.id, -9);
  EXPECT_EQ(a.label, "Color");
  EXPECT_EQ(a.access, "rec.flags");
  EXPECT_EQ(a.hookId, 4);
  EXPECT_EQ(a.itemArg, 3);
  EXPECT_EQ(a.pushButtonArg, 104);
  EXPECT_FALSE(a.enabled);
  EXPECT_EQ(a.mask, int64_t{1} << 40);
  ASSERT_EQ(a.options.size(), 2u);
  EXPECT_EQ(a.options[1].value, INT64_MIN);
  EXPECT_EQ(a.rows, (std::vector<std::string>{"a", "", "c"}));
  EXPECT_EQ(a.synonymsId, 802);
  EXPECT_EQ(a.commandNumber, 0x11d0000u);
  EXPECT_EQ(out.items[1].type, HST_FOURCC('\x01', 'a', 'b', 'c'));
  // The plain item never set this, so true must come from the default of ItemDef and hold through
  // the round trip.
  EXPECT_TRUE(out.items[1].enabled);
  EXPECT_EQ(encode(out), encode(in));
  // Readable codes are written as text.
  EXPECT_NE(str(encode(in)).find("\"tBtn\""), std::string::npos);
}

TEST(RscDefs, CommandsSynonymsAndMenusRoundTrip) {
  CommandTableDef c{{{{"PICKATTR", "COLOR", "ON"}, 0x1170100}, {{"DIALOG", "PICKATTR"}, 0x2010000}}};
  CommandTableDef c2;
  ASSERT_EQ(decode(encode(c), c2), HST_SUCCESS);
  ASSERT_EQ(c2.commands.size(), 2u);
  EXPECT_EQ(c2.commands[0].words, (std::vector<std::string>{"PICKATTR", "COLOR", "ON"}));
  EXPECT_EQ(c2.commands[1].number, 0x2010000u);

  // The negative id shows that the number in a pair is signed.
  SynonymsDef s{802, {{kToggle, 801}, {kOption, -3}}};
  SynonymsDef s2;
  ASSERT_EQ(decode(encode(s), s2), HST_SUCCESS);
  EXPECT_EQ(s2.id, 802);
  EXPECT_EQ(s2.items, s.items);

  MenuDef m{101, {{"Select All", 101}, {"Invert", 103}}};
  MenuDef m2;
  ASSERT_EQ(decode(encode(m), m2), HST_SUCCESS);
  ASSERT_EQ(m2.entries.size(), 2u);
  EXPECT_EQ(m2.entries[1].label, "Invert");
  EXPECT_EQ(m2.entries[1].value, 103);
}

TEST(RscDefs, MissingItemFieldsTakeTheirDefaults) {
  DialogDef d;
  // The number 1816293240 is 0x6C426F78, the bytes of 'l', 'B', 'o', 'x' with the first character
  // highest, so both items have the same type. They are accepted together because their ids
  // differ.
  ASSERT_EQ(decode(bytes(R"({"id":3,"items":[{"type":"lBox","id":1},{"type":1816293240,"id":2}]})"), d),
            HST_SUCCESS);
  EXPECT_EQ(d.title, "");
  EXPECT_EQ(d.hookId, 0);
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].type, kListBox);
  EXPECT_EQ(d.items[1].type, kListBox);  // a code may also be given as its number
  // An absent "enabled" means true, unlike the other members here, which fall back to zero or
  // empty.
  EXPECT_TRUE(d.items[0].enabled);
  EXPECT_EQ(d.items[0].mask, 0);
  EXPECT_TRUE(d.items[0].options.empty());
}

// Every row must be refused with HST_ERR_BAD_FORMAT, without throwing.
struct BadCase {
  const char* what;
  const char* json;
};

// Def has to be named at the call because it appears in no parameter; it selects the decode
// overload. A failing row does not stop the rows after it.
template <typename Def>
void expectRefused(const std::vector<BadCase>& cases) {
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each row, so nothing from an earlier decode carries over.
    Def out;
    EXPECT_EQ(decode(bytes(c.json), out), HST_ERR_BAD_FORMAT);
  }
}

// The bounds need 64-bit arithmetic: 2147483648 doubles of 8 bytes make 2 to the 34th, which wraps
// to 0 in 32 bits and would seem to fit. The smaller cases miss narrowly: an int32 at offset 1
// ends at 5 in a size of 4, and five int16 values need 10 bytes of 8. Fields must also come in
// ascending offset order, even when they do not overlap.
TEST(RscDefs, RefusesBadTypeDescriptions) {
  expectRefused<TypeDesc>({
      {"empty", ""},
      {"not JSON", "{name"},
      {"trailing text", R"({"name":"t","size":4,"fields":[]} x)"},
      {"an array", "[]"},
      {"no fields", R"({"name":"t","size":4})"},
      {"size is text", R"({"name":"t","size":"4","fields":[]})"},
      {"size is a float", R"({"name":"t","size":4.5,"fields":[]})"},
      {"size negative", R"({"name":"t","size":-4,"fields":[]})"},
      {"size past 32 bits", R"({"name":"t","size":4294967296,"fields":[]})"},
      {"size 0", R"({"name":"t","size":0,"fields":[]})"},
      {"name empty", R"({"name":"","size":4,"fields":[]})"},
      {"unknown type", R"({"name":"t","size":4,"fields":[{"name":"a","type":"int24","offset":0}]})"},
      {"count 0", R"({"name":"t","size":4,"fields":[{"name":"a","type":"int8","offset":0,"count":0}]})"},
      {"past the size", R"({"name":"t","size":4,"fields":[{"name":"a","type":"int32","offset":1}]})"},
      {"array past the size",
       R"({"name":"t","size":8,"fields":[{"name":"a","type":"int16","offset":0,"count":5}]})"},
      {"count far past the size",
       R"({"name":"t","size":8,"fields":[{"name":"a","type":"double","offset":0,"count":2147483648}]})"},
      {"overlap", R"({"name":"t","size":8,"fields":[{"name":"a","type":"int32","offset":0},)"
                  R"({"name":"b","type":"int32","offset":2}]})"},
      {"out of order", R"({"name":"t","size":8,"fields":[{"name":"a","type":"int32","offset":4},)"
                       R"({"name":"b","type":"int32","offset":0}]})"},
      {"same name twice", R"({"name":"t","size":8,"fields":[{"name":"a","type":"int32","offset":0},)"
                          R"({"name":"a","type":"int32","offset":4}]})"},
      {"field name with a dot",
       R"({"name":"t","size":4,"fields":[{"name":"a.b","type":"int32","offset":0}]})"},
      {"field not an object", R"({"name":"t","size":4,"fields":[1]})"},
  });
}

// Words are compared without regard to case, so "A ON" and "a on" clash even though their numbers
// differ. The number 4294967296 would become 0 if cut to 32 bits, and has to be refused rather
// than narrowed.
TEST(RscDefs, RefusesBadCommandTables) {
  expectRefused<CommandTableDef>({
      {"no commands member", "{}"},
      {"no words", R"({"commands":[{"words":[],"number":1}]})"},
      {"empty word", R"({"commands":[{"words":["A",""],"number":1}]})"},
      {"word with a blank", R"({"commands":[{"words":["A B"],"number":1}]})"},
      {"word not text", R"({"commands":[{"words":[1],"number":1}]})"},
      {"number 0", R"({"commands":[{"words":["A"],"number":0}]})"},
      {"number past 32 bits", R"({"commands":[{"words":["A"],"number":4294967296}]})"},
      {"same words twice, any case",
       R"({"commands":[{"words":["A","ON"],"number":1},{"words":["a","on"],"number":2}]})"},
  });
}

// An item is identified by type and id together, and option values must be unique within an item.
// A hook may not be negative, though an item id may, as the -9 in sampleDialog shows.
TEST(RscDefs, RefusesBadDialogsSynonymsAndMenus) {
  expectRefused<DialogDef>({
      {"no items", R"({"id":1})"},
      {"item type 0", R"({"id":1,"items":[{"type":0,"id":1}]})"},
      {"type code of three characters", R"({"id":1,"items":[{"type":"lBo","id":1}]})"},
      {"type code with a blank", R"({"id":1,"items":[{"type":"l Bo","id":1}]})"},
      {"item without an id", R"({"id":1,"items":[{"type":"lBox"}]})"},
      {"id past int", R"({"id":1,"items":[{"type":"lBox","id":2147483648}]})"},
      {"the same item twice", R"({"id":1,"items":[{"type":"lBox","id":1},{"type":"lBox","id":1}]})"},
      {"enabled not a boolean", R"({"id":1,"items":[{"type":"lBox","id":1,"enabled":1}]})"},
      {"option not a pair", R"({"id":1,"items":[{"type":"oBtn","id":1,"options":[["On"]]}]})"},
      {"two options of one value",
       R"({"id":1,"items":[{"type":"oBtn","id":1,"options":[["A",1],["B",1]]}]})"},
      {"negative hook", R"({"id":1,"hook":-1,"items":[]})"},
      {"row not text", R"({"id":1,"items":[{"type":"lBox","id":1,"rows":[3]}]})"},
  });
  expectRefused<SynonymsDef>({
      {"item not a pair", R"({"id":1,"items":[["tBtn"]]})"},
      {"the same item twice", R"({"id":1,"items":[["tBtn",1],["tBtn",1]]})"},
  });
  expectRefused<MenuDef>({
      {"no entries", R"({"id":1})"},
      {"two entries of one value", R"({"id":1,"entries":[["A",101],["B",101]]})"},
  });
}

// Stops one byte short of the full length, so even losing the last byte must be noticed. This
// holds only while the encoding ends in a byte that the JSON needs; a trailing newline would break
// the test.
TEST(RscDefs, EveryCutOfAnEncodingIsRefused) {
  std::vector<uint8_t> full = encode(sampleDialog());
  for (size_t n = 0; n < full.size(); ++n) {
    DialogDef out;
    std::span<const uint8_t> cut(full.data(), n);
    ASSERT_EQ(decode(cut, out), HST_ERR_BAD_FORMAT) << "cut at " << n;
  }
}

TEST(RscDefs, CheckNamesTheEntryAtFault) {
  TypeDesc t = sampleType();
  t.fields[2].offset = 20;  // "height" (8 bytes) now overlaps nothing but ends at 28: fine
  // Starts at a value that is no valid index here, as the sample has only four fields.
  int index = 99;
  EXPECT_EQ(check(t, &index), "");
  t.fields[3].offset = 26;  // "name" starts inside "height"
  EXPECT_NE(check(t, &index), "");
  EXPECT_EQ(index, 3);
  t = sampleType();
  t.size = 0;
  EXPECT_NE(check(t, &index), "");
  // The fault lies in the description itself and not in one field, so the index is -1. It held 3
  // before, which proves that check writes it.
  EXPECT_EQ(index, -1);
}

TEST(RscDefs, FieldTypeTable) {
  const struct {
    FieldType type;
    const char* name;
    uint32_t size;
  } kRows[] = {{FieldType::Int8, "int8", 1},     {FieldType::UInt8, "uint8", 1},
               {FieldType::Int16, "int16", 2},   {FieldType::UInt16, "uint16", 2},
               {FieldType::Int32, "int32", 4},   {FieldType::UInt32, "uint32", 4},
               {FieldType::Int64, "int64", 8},   {FieldType::UInt64, "uint64", 8},
               {FieldType::Double, "double", 8}, {FieldType::Char, "char", 1}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fieldTypeSize(row.type), row.size);
    EXPECT_STREQ(fieldTypeName(row.type), row.name);
    // Starts as Char so that, for the other types, a lookup that returned true without setting the
    // result would be caught.
    FieldType t = FieldType::Char;
    ASSERT_TRUE(fieldTypeFromName(row.name, t));
    EXPECT_EQ(t, row.type);
  }
  FieldType t = FieldType::Int8;
  EXPECT_FALSE(fieldTypeFromName("Int16", t));
  // A failed lookup leaves the caller's value as it was.
  EXPECT_EQ(t, FieldType::Int8);
}

// ---- Loading from a resource file ----

class RscDefsFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hst::testing::ResourceFileBuilder(path_, "test").buildOpen(&file_)); }
  // Runs before the members are destroyed, so the temporary directory still exists during the
  // reset.
  void TearDown() override { hst::resource::resetResources(); }
  // Stores the bytes without judging them, which lets tests plant damaged definitions. It must
  // return void for ASSERT_EQ to compile, and a failure there leaves only this helper, not the
  // calling test.
  void add(uint32_t rscClass, int32_t id, const std::vector<uint8_t>& b) {
    ASSERT_EQ(hstResource_add(file_, rscClass, id, b.data(), static_cast<uint32_t>(b.size()), 0),
              HST_SUCCESS);
  }

  // Must stay declared before path_, whose initializer uses it; members are initialized in
  // declaration order.
  hst::testing::TempDir dir_{"rscdefs"};
  std::string path_ = dir_.file("defs.rsc");
  RscFileHandle file_ = 0;
};

TEST_F(RscDefsFile, LoadsByIdAndTheResourceIdWins) {
  DialogDef d = sampleDialog();  // says id 7
  add(kDialog, 12, encode(d));
  DialogDef out;
  ASSERT_EQ(load(file_, 12, out), HST_SUCCESS);
  EXPECT_EQ(out.id, 12);
  EXPECT_EQ(out.items.size(), 2u);
  // The id written inside the JSON is no key for the lookup; only the id given to add counts.
  EXPECT_EQ(load(file_, 7, out), HST_ERR_NOT_FOUND);

  add(kMenu, 3, bytes("{not json"));
  MenuDef m;
  EXPECT_EQ(load(file_, 3, m), HST_ERR_BAD_FORMAT);
  // The class decides the kind: a dialog's bytes under the menu class are no menu.
  add(kMenu, 4, encode(d));
  // The bytes are well-formed JSON but have no "entries", which a menu requires.
  EXPECT_EQ(load(file_, 4, m), HST_ERR_BAD_FORMAT);
  // An unknown file handle gives a different error from an unknown id in an open file.
  EXPECT_EQ(load(RscFileHandle{9999}, 12, out), HST_ERR_BAD_ARG);
}

TEST_F(RscDefsFile, FindsATypeDescriptionByName) {
  TypeDesc a = sampleType();
  TypeDesc b = sampleType();
  b.name = "other";
  // The size tells the two descriptions apart after loading; 48 stays valid because the last field
  // ends at 40.
  b.size = 48;
  add(kTypeDesc, 5, encode(a));
  add(kTypeDesc, 2, encode(b));
  TypeDesc out;
  ASSERT_EQ(loadTypeByName(file_, "other", out), HST_SUCCESS);
  EXPECT_EQ(out.size, 48u);
  ASSERT_EQ(loadTypeByName(file_, "rec", out), HST_SUCCESS);
  EXPECT_EQ(out.size, 40u);
  EXPECT_EQ(loadTypeByName(file_, "REC", out), HST_ERR_NOT_FOUND);  // names are compared exactly

  // A damaged description does not hide the others, but a name that is not found may be the damaged one's.
  add(kTypeDesc, 1, bytes("{}"));
  EXPECT_EQ(loadTypeByName(file_, "rec", out), HST_SUCCESS);
  EXPECT_EQ(loadTypeByName(file_, "missing", out), HST_ERR_BAD_FORMAT);
}

TEST_F(RscDefsFile, FileZeroIsTheTasksOwnFile) {
  // The id inside the bytes is 0, so the 801 expected below can come only from the resource id.
  add(kSynonyms, 801, encode(SynonymsDef{0, {{kToggle, 801}}}));
  // Closed first, so that the later load has to reach the file through the task's path and not
  // through this handle.
  ASSERT_EQ(hstResource_closeFile(file_), HST_SUCCESS);
  SynonymsDef out;
  // With no current task, file 0 stands for nothing, and the error says so instead of reporting a
  // missing resource.
  EXPECT_EQ(load(0, 801, out), HST_ERR_NO_TASK);
  hst::system::Task* task = hst::system::addTask("RSCDEFS", path_);
  {
    // Makes the task current until the closing brace, so the scope has ended before the task is
    // removed.
    hst::system::TaskScope scope(task);
    ASSERT_EQ(load(0, 801, out), HST_SUCCESS);
    EXPECT_EQ(out.id, 801);
    ASSERT_EQ(out.items.size(), 1u);
    TypeDesc t;
    // The file holds no type description at all, so the answer is a plain not found and not the
    // bad format that a damaged one causes.
    EXPECT_EQ(loadTypeByName(0, "rec", t), HST_ERR_NOT_FOUND);
  }
  // TearDown resets once more after this, so resetResources has to work when called twice in a
  // row.
  hst::resource::resetResources();
  hst::system::removeTask(task);
}

}  // namespace
