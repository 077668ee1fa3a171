// Published variables and access strings, over a record described in a real resource file.
#include <hst/cexpr.h>
#include <hst/resource.h>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using hst::resource::FieldType;

// Publishes one C record as the variable testRec and reads and writes its fields through text such
// as "testRec.words[3]". The fixture encodes a description of the record into a resource file,
// adds a task for that file, makes a symbol set under that task and publishes the address of rec_
// in it. From then on the variable and rec_ are the same storage, so a test can change the record
// directly and print it by name, or assign by name and inspect the bytes. The tests cover
// printing, refusals, assignment limits, the typed calls used for dialog items, and what
// publishing needs.
struct Rec {
  int16_t words[4];
  uint16_t mask;
  // Fills bytes 10 and 11 so that count starts at offset 12. It is left out of the description, so
  // no access string reaches it.
  uint16_t pad;
  int32_t count;
  double height;
  char name[8];
  int32_t after;  // follows the text: must never be touched by a write to name
  uint8_t small;
  int8_t tiny;
  uint16_t pad2;
  uint32_t big;
  int64_t huge;
};

// Describes Rec for the resource file. Offsets come from offsetof, so they follow the struct when
// it changes, but a new field stays unreachable by name until it gets a row here.
hst::resource::TypeDesc recDesc() {
  hst::resource::TypeDesc d;
  d.name = "rec";
  d.size = sizeof(Rec);
  // The last number in a row is the element count. It sets the index limit, so words accepts 0 to
  // 3, and for name it is the capacity of 8 bytes including the terminating null.
  d.fields = {
      {"words", FieldType::Int16, offsetof(Rec, words), 4},
      {"mask", FieldType::UInt16, offsetof(Rec, mask), 1},
      {"count", FieldType::Int32, offsetof(Rec, count), 1},
      {"height", FieldType::Double, offsetof(Rec, height), 1},
      {"name", FieldType::Char, offsetof(Rec, name), 8},
      {"after", FieldType::Int32, offsetof(Rec, after), 1},
      {"small", FieldType::UInt8, offsetof(Rec, small), 1},
      {"tiny", FieldType::Int8, offsetof(Rec, tiny), 1},
      {"big", FieldType::UInt32, offsetof(Rec, big), 1},
      {"huge", FieldType::Int64, offsetof(Rec, huge), 1},
  };
  return d;
}

// The ASSERT inside returns from this helper only; a test that calls it carries on after the
// failure.
void addResource(RscFileHandle file, uint32_t cls, int32_t id, const std::vector<uint8_t>& bytes) {
  ASSERT_EQ(hstResource_add(file, cls, id, bytes.data(), static_cast<uint32_t>(bytes.size()), 0),
            HST_SUCCESS);
}

class CExprTest : public ::testing::Test {
 protected:
  // The order matters: the resource file must exist before the task is given its path, and the set
  // must be made while that task is current, because hstCExpression_initializeSet gives null
  // without one.
  void SetUp() override {
    ASSERT_TRUE(hst::testing::ResourceFileBuilder(path_, "test")
                    .add(hst::resource::kTypeDesc, 1, hst::resource::encode(recDesc()))
                    .build());

    task_ = hst::system::addTask("TEST", path_);
    hst::system::TaskScope scope(task_);
    set_ = hstCExpression_initializeSet(4, 0, 1);
    ASSERT_NE(set_, nullptr);
    // Published before the fields are filled. That works because the variable refers to rec_
    // itself and not to a copy of it.
    ASSERT_EQ(hstDialog_publishComplexVariable(set_, "rec", "testRec", &rec_), HST_SUCCESS);
    // 0xFFEF is 65519 unsigned; as a signed 16-bit value it is 65519 - 65536 = -17.
    rec_.words[0] = static_cast<int16_t>(0xFFEF);
    rec_.words[1] = 1;
    rec_.words[2] = 2;
    rec_.words[3] = 3;
    rec_.mask = 0xFFFF;
    rec_.count = -5;
    rec_.height = 0.1;
    // Five characters and a null, six of the eight bytes. Element 1 is the quote, character code
    // 34.
    std::strcpy(rec_.name, "a\"b\\\n");
    rec_.after = 77;
    rec_.small = 200;
    rec_.tiny = -3;
    // Above 2147483647, so it would print as a negative number if it were read as signed.
    rec_.big = 4000000000u;
    rec_.huge = -9000000000LL;
  }

  // The published variable holds the address of rec_, which dies with the fixture, so the
  // expression state has to be cleared after each test.
  void TearDown() override {
    hst::cexpr::resetCExpr();
    hst::system::removeTask(task_);
    hst::resource::resetResources();
  }

  // Reads a field through its access string. A failure is recorded with the reason but does not
  // stop the test, and the caller then compares whatever is in out.
  std::string print(const std::string& access) {
    std::string out, error;
    EXPECT_EQ(hst::cexpr::formatAccess(access, &out, &error), HST_SUCCESS) << error;
    return out;
  }

  hst::testing::TempDir dir_{"cexpr"};
  // Must stay below dir_: members are initialized in the order they are declared, and this one
  // calls dir_.
  std::string path_ = dir_.file("test.rsc");
  hst::system::Task* task_ = nullptr;
  SymbolSet* set_ = nullptr;
  Rec rec_{};
};

// The expected texts follow from the values in SetUp and the declared types: all sixteen bits set
// print as 65535 for mask, while the word 0xFFEF prints as -17.
TEST_F(CExprTest, PrintsEachFieldAsItsDeclaredType) {
  struct Case {
    const char* access;
    const char* expected;
  } cases[] = {
      {"testRec.words[0]", "-17"},          // signed 16-bit word 0xFFEF
      {"testRec.mask", "65535"},            // unsigned 16-bit 0xFFFF
      {" testRec . words [ 3 ] ", "3"},     // blanks around every token
      {"testRec.words", "{-17, 1, 2, 3}"},  // a whole array
      {"testRec.count", "-5"},
      {"testRec.height", "0.1"},              // shortest form that reads back the same
      {"testRec.name", "\"a\\\"b\\\\\\n\""},  // quotes, backslashes and control characters escaped
      {"testRec.name[1]", "34"},              // one char element is a small integer
      {"testRec.small", "200"},
      {"testRec.tiny", "-3"},
      {"testRec.big", "4000000000"},
      {"testRec.huge", "-9000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    EXPECT_EQ(print(c.access), c.expected);
  }
}

// The status tells the kinds of refusal apart: an unknown variable or field is not found, an index
// beyond the array is a bad argument, and text that does not form an access to a field is a bad
// format. The twenty-digit index does not fit in 64 bits and must still be out of range, not wrap
// round to a small valid index.
TEST_F(CExprTest, RefusesBadAccessStringsWithAReason) {
  struct Case {
    const char* access;
    StatusInt status;
    const char* inError;
  } cases[] = {
      {"nosuch.count", HST_ERR_NOT_FOUND, "nosuch"},
      {"testrec.count", HST_ERR_NOT_FOUND, "testrec"},  // variable names keep their case
      {"testRec.nosuch", HST_ERR_NOT_FOUND, "nosuch"},
      {"testRec.words[4]", HST_ERR_BAD_ARG, "out of range"},
      {"testRec.words[99999999999999999999]", HST_ERR_BAD_ARG, "out of range"},
      {"testRec.count[0]", HST_ERR_BAD_FORMAT, "not an array"},
      {"testRec.words[1", HST_ERR_BAD_FORMAT, "']'"},
      {"testRec.words[-1]", HST_ERR_BAD_FORMAT, "index"},
      {"testRec", HST_ERR_BAD_FORMAT, "field"},
      {"testRec.", HST_ERR_BAD_FORMAT, "field name"},
      {"testRec.count extra", HST_ERR_BAD_FORMAT, "unexpected"},
      {"", HST_ERR_BAD_FORMAT, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    // A starting value that no access would print, so a refusal that clears or partly fills the
    // output shows up.
    std::string out = "unchanged", error;
    EXPECT_EQ(hst::cexpr::formatAccess(c.access, &out, &error), c.status);
    EXPECT_NE(error.find(c.inError), std::string::npos) << error;
    EXPECT_EQ(out, "unchanged");
  }
}

// Decimal input is checked against the range of the type, hexadecimal against its width. For a
// signed 16-bit word 32768 is refused, yet 0xFFEF, which is 65519, fits in sixteen bits and is
// stored as -17; 0x10000 needs a seventeenth bit and is refused. For refused rows the last column
// is the value from SetUp.
TEST_F(CExprTest, AssignsInPlaceOrRefusesWithoutWriting) {
  struct Case {
    const char* access;
    const char* value;
    StatusInt status;
    const char* printed;  // the field afterwards
  } cases[] = {
      {"testRec.words[1]", "-1", HST_SUCCESS, "-1"},
      {"testRec.words[1]", "0xFFEF", HST_SUCCESS, "-17"},  // hexadecimal is a bit pattern of the width
      {"testRec.words[1]", " 32767 ", HST_SUCCESS, "32767"},
      {"testRec.words[1]", "32768", HST_ERR_BAD_ARG, "1"},
      {"testRec.words[1]", "-32769", HST_ERR_BAD_ARG, "1"},
      {"testRec.words[1]", "0x10000", HST_ERR_BAD_ARG, "1"},
      {"testRec.mask", "0", HST_SUCCESS, "0"},
      {"testRec.mask", "-1", HST_ERR_BAD_ARG, "65535"},
      {"testRec.small", "256", HST_ERR_BAD_ARG, "200"},
      {"testRec.tiny", "-128", HST_SUCCESS, "-128"},
      {"testRec.big", "4294967295", HST_SUCCESS, "4294967295"},
      {"testRec.huge", "-9223372036854775808", HST_SUCCESS, "-9223372036854775808"},
      {"testRec.huge", "9223372036854775808", HST_ERR_BAD_ARG, "-9000000000"},
      {"testRec.count", "abc", HST_ERR_BAD_FORMAT, "-5"},
      {"testRec.count", "1.5", HST_ERR_BAD_FORMAT, "-5"},
      {"testRec.count", "", HST_ERR_BAD_FORMAT, "-5"},
      {"testRec.height", "2.5e3", HST_SUCCESS, "2500"},
      {"testRec.height", "-7", HST_SUCCESS, "-7"},
      {"testRec.height", "1.2.3", HST_ERR_BAD_FORMAT, "0.1"},
      {"testRec.height", "nan", HST_ERR_BAD_ARG, "0.1"},  // read, but no finite number
      {"testRec.height", "-inf", HST_ERR_BAD_ARG, "0.1"},
      {"testRec.height", "infinity", HST_ERR_BAD_ARG, "0.1"},
      {"testRec.height", "1e400", HST_ERR_BAD_FORMAT, "0.1"},
      {"testRec.name", "\"hi you\"", HST_SUCCESS, "\"hi you\""},
      {"testRec.name", "  bare  ", HST_SUCCESS, "\"bare\""},
      {"testRec.name", "\"a\\tb\\x01\"", HST_SUCCESS, "\"a\\tb\\x01\""},
      {"testRec.name", "1234567", HST_SUCCESS, "\"1234567\""},  // capacity 8: seven characters fit
      {"testRec.name", "12345678", HST_ERR_BAD_ARG, "\"a\\\"b\\\\\\n\""},
      {"testRec.name", "\"unterminated", HST_ERR_BAD_FORMAT, "\"a\\\"b\\\\\\n\""},
      {"testRec.name", "\"bad \\q\"", HST_ERR_BAD_FORMAT, "\"a\\\"b\\\\\\n\""},
      {"testRec.name", "\"\\x00\"", HST_ERR_BAD_FORMAT, "\"a\\\"b\\\\\\n\""},
      {"testRec.words", "1", HST_ERR_BAD_FORMAT, "{-17, 1, 2, 3}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.access) + " = " + c.value);
    // Used twice: to prove that a refused assignment changed nothing, and to put the record back
    // so that each row starts from the SetUp values.
    Rec saved = rec_;
    std::string error;
    EXPECT_EQ(hst::cexpr::assignAccess(c.access, c.value, &error), c.status) << error;
    if (c.status != HST_SUCCESS) {
      EXPECT_FALSE(error.empty());
      // Compares the whole record, not just the named field, so a stray write into a neighbour is
      // caught as well.
      EXPECT_EQ(std::memcmp(&saved, &rec_, sizeof rec_), 0) << "a refused assignment wrote";
    }
    EXPECT_EQ(print(c.access), c.printed);
    rec_ = saved;
  }
}

// The longer text goes in first so that "34567" is left behind it; writing "ab" must then turn
// those bytes into nulls.
TEST_F(CExprTest, TextWriteClearsTheRestOfTheArrayAndNeverTheNextField) {
  std::string error;
  ASSERT_EQ(hst::cexpr::assignAccess("testRec.name", "1234567", &error), HST_SUCCESS);
  ASSERT_EQ(hst::cexpr::assignAccess("testRec.name", "ab", &error), HST_SUCCESS);
  // All eight bytes are compared, since a string comparison would stop at the first null and miss
  // leftovers.
  EXPECT_EQ(std::memcmp(rec_.name, "ab\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(rec_.after, 77);
  // Twelve characters against room for seven: the text is refused, not cut to fit.
  ASSERT_EQ(hst::cexpr::assignAccess("testRec.name", "way too long", &error), HST_ERR_BAD_ARG);
  EXPECT_NE(error.find("at most 7"), std::string::npos) << error;
  EXPECT_EQ(rec_.after, 77);
}

// A round trip through the escapes: a quote, a backslash, a tab and the control character 0x7F are
// printed, then the printed form is assigned back.
TEST_F(CExprTest, PrintedTextReadsBackTheSame) {
  std::strcpy(rec_.name, "\"\\\t\x7f");
  std::string printed = print("testRec.name");
  // Wiped first, so the comparison below can only succeed if the assignment really wrote the text.
  std::memset(rec_.name, 0, sizeof rec_.name);
  std::string error;
  ASSERT_EQ(hst::cexpr::assignAccess("testRec.name", printed, &error), HST_SUCCESS) << error;
  EXPECT_STREQ(rec_.name, "\"\\\t\x7f");
}

// The access string is resolved once, and the same Access then serves several reads and writes of
// the field.
TEST_F(CExprTest, TypedAccessForDialogItems) {
  hst::cexpr::Access a;
  ASSERT_EQ(hst::cexpr::resolveAccess("testRec.words[2]", &a, nullptr), HST_SUCCESS);
  // 0xFFFF is 65535, too large for a signed word but a valid sixteen-bit pattern, so it is stored
  // as -1. The two values tried next lie just outside both readings, 65536 above the unsigned
  // range and -32769 below the signed one.
  EXPECT_EQ(hst::cexpr::writeInteger(a, 0xFFFF, nullptr), HST_SUCCESS);  // either reading of the 16 bits
  EXPECT_EQ(rec_.words[2], -1);
  EXPECT_EQ(hst::cexpr::writeInteger(a, 0x10000, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::cexpr::writeInteger(a, -32769, nullptr), HST_ERR_BAD_ARG);
  double d = 0;
  EXPECT_EQ(hst::cexpr::readDouble(a, &d, nullptr), HST_SUCCESS);
  EXPECT_EQ(d, -1.0);
  // An integer field takes a double only when nothing is lost: 2.5 is refused, 12.0 is stored as
  // 12.
  EXPECT_EQ(hst::cexpr::writeDouble(a, 2.5, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::cexpr::writeDouble(a, 12.0, nullptr), HST_SUCCESS);
  EXPECT_EQ(rec_.words[2], 12);

  ASSERT_EQ(hst::cexpr::resolveAccess("testRec.name", &a, nullptr), HST_SUCCESS);
  std::string text;
  int64_t i;
  EXPECT_EQ(hst::cexpr::readInteger(a, &i, nullptr), HST_ERR_BAD_FORMAT);
  // The quotes become part of the stored text here, whereas assignAccess treats them as delimiters
  // and removes them.
  EXPECT_EQ(hst::cexpr::writeText(a, "\"q\"", false, nullptr), HST_SUCCESS);  // taken literally
  EXPECT_EQ(hst::cexpr::readText(a, &text, nullptr), HST_SUCCESS);
  EXPECT_EQ(text, "\"q\"");
  // Eight characters need nine bytes with the null, one more than name has. The earlier text must
  // survive the refusal.
  EXPECT_EQ(hst::cexpr::writeText(a, "toolong!", true, nullptr), HST_ERR_BAD_ARG);
  EXPECT_STREQ(rec_.name, "\"q\"");
}

// Each refused publication must also leave no variable behind, because a half-registered name
// could later be read or written without a valid description.
TEST_F(CExprTest, PublishingNeedsTheTypeDescriptionAndATask) {
  hst::system::TaskScope scope(task_);
  int other = 0;
  EXPECT_EQ(hstDialog_publishComplexVariable(set_, "nosuchtype", "other", &other), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::cexpr::findVariable("other"), nullptr);
  {
    // A description whose field runs past the record would let every write through it overrun.
    hst::resource::TypeDesc tooLong;
    // The record is 4 bytes long but its text field runs from byte 0 to byte 8.
    tooLong.name = "toolong";
    tooLong.size = 4;
    tooLong.fields = {{"text", FieldType::Char, 0, 8}};
    RscFileHandle file = 0;
    ASSERT_EQ(hstResource_openFile(&file, path_.c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
    // Id 2, since SetUp already used id 1 for the description of rec. The status below is a bad
    // format and not "not found", which shows that this description was found and rejected.
    addResource(file, hst::resource::kTypeDesc, 2, hst::resource::encode(tooLong));
    hstResource_closeFile(file);
  }
  EXPECT_EQ(hstDialog_publishComplexVariable(set_, "toolong", "other", &other), HST_ERR_BAD_FORMAT);
  EXPECT_EQ(hst::cexpr::findVariable("other"), nullptr);
  EXPECT_EQ(hstDialog_publishComplexVariable(nullptr, "rec", "other", &other), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstDialog_publishComplexVariable(set_, "rec", "other", nullptr), HST_ERR_BAD_ARG);
  {
    // No task is current inside this block, so there is nothing for a new set to belong to.
    hst::system::TaskScope none(nullptr);
    EXPECT_EQ(hstCExpression_initializeSet(4, 0, 1), nullptr);
  }
  // Publishing a name again moves it to the new record.
  Rec second{};
  // 42 differs from the -5 in rec_, so the printed value tells which record the name now refers
  // to.
  second.count = 42;
  ASSERT_EQ(hstDialog_publishComplexVariable(set_, "rec", "testRec", &second), HST_SUCCESS);
  EXPECT_EQ(print("testRec.count"), "42");
}

TEST_F(CExprTest, ForgettingTheTaskDropsItsVariables) {
  // Checks that the variable exists beforehand; otherwise its absence afterwards would prove
  // nothing.
  ASSERT_NE(hst::cexpr::findVariable("testRec"), nullptr);
  hst::cexpr::forgetPublishedVariables(task_);
  EXPECT_EQ(hst::cexpr::findVariable("testRec"), nullptr);
  hst::system::TaskScope scope(task_);
  // set_ still holds the old address, but its set went with the task's variables, so the call must
  // answer with an error.
  EXPECT_EQ(hstDialog_publishComplexVariable(set_, "rec", "testRec", &rec_), HST_ERR_BAD_ARG);  // set is gone
}

}  // namespace
