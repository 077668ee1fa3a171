// Names to numbers: line styles by name, and level masks from lists of level names.
#include <hst/bitmask.h>
#include <hst/levelmask.h>
#include <hst/linestyle.h>
#include <hst/model.h>

#include "design/reader.h"
#include "model/design.h"
#include "output/outputlog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tables hold pairs that differ only in case ("Walls" and "walls", "Dot Dash" and "dot dash"),
// and their rows are not in order of number: the highest level id, 9, is not in the last row. The
// tests below depend on both.
const char kDrawing[] = R"({
  "format": "hst-design", "version": 1,
  "models": [{ "name": "M",
    "levels": [{ "id": 1, "name": "Walls" }, { "id": 3, "name": "Doors" }, { "id": 9, "name": "Roof top" },
               { "id": 4, "name": "walls" }],
    "lineStyles": [{ "number": 0, "name": "Solid" }, { "number": 4, "name": "Dot Dash" },
                   { "number": 9, "name": "dot dash" }, { "number": -3, "name": "1A" }]
  }]
})";

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::model::resetModels();
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(kDrawing, "names.json", &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
  }
  // Some tests never make a mask, so the free is also called with mask_ still null.
  void TearDown() override {
    hstBitMask_free(&mask_);
    hst::model::resetModels();
  }
  // Lists the levels in the mask as text. Bit b stands for level b + 1, so bits 0 and 2 give
  // "1,3".
  std::string bits() const {
    std::string out;
    for (uint32_t b = 0; b < hstBitMask_getCapacity(mask_); ++b)
      if (hstBitMask_testBit(mask_, b)) out += (out.empty() ? "" : ",") + std::to_string(b + 1);
    return out;
  }

  DgnModelRefP model_ = nullptr;
  BitMask* mask_ = nullptr;
};

// Mode 1 ignores case, mode 0 compares exactly, and mode 2 is refused.
TEST_F(NamesTest, LineStyleByName) {
  struct Row {
    const char* name;
    int mode;
    StatusInt status;
    int32_t number;
  };
  // With mode 1 the first row in the table wins even if a later one matches exactly: "dot dash"
  // gives 4, the number of "Dot Dash", and only mode 0 reaches 9. Level lists differ here, as they
  // prefer the exact name.
  const Row rows[] = {
      {"Solid", 1, HST_SUCCESS, 0},       {"SOLID", 1, HST_SUCCESS, 0},
      {"dot dash", 1, HST_SUCCESS, 4},  // the first of two that differ only in case
      {"dot dash", 0, HST_SUCCESS, 9},    {"DOT DASH", 0, HST_ERR_NOT_FOUND, -99},
      {"1a", 1, HST_SUCCESS, -3},         {" Solid", 1, HST_ERR_NOT_FOUND, -99},
      {"", 1, HST_ERR_NOT_FOUND, -99},    {"Dashed", 1, HST_ERR_NOT_FOUND, -99},
      {"Solid", 2, HST_ERR_BAD_ARG, -99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.name + "\" mode " + std::to_string(row.mode));
    // No line style has the number -99, so finding it afterwards shows that a failed call wrote
    // nothing.
    int32_t number = -99;
    EXPECT_EQ(hstLineStyle_numberFromName(&number, row.name, model_, row.mode), row.status);
    EXPECT_EQ(number, row.number);
  }
  int32_t number = 0;
  EXPECT_EQ(hstLineStyle_numberFromName(nullptr, "Solid", model_, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLineStyle_numberFromName(&number, nullptr, model_, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstLineStyle_numberFromName(&number, "Solid", nullptr, 1), HST_ERR_BAD_ARG);
}

// The list follows the rows of the table, not the numbers: "1A" with number -3 is the last member,
// at index 3.
TEST_F(NamesTest, LineStyleNamesInTableOrderWithTheirNumbers) {
  StringList* list = hstLineStyle_nameGetStringList(nullptr, 0);  // the active model
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(hstStringList_getCount(list), 4);
  const char* name = nullptr;
  int32_t* info = nullptr;
  ASSERT_EQ(hstStringList_getMember(&name, &info, list, 3), HST_SUCCESS);
  EXPECT_STREQ(name, "1A");
  EXPECT_EQ(info[0], -3);
  // The caller destroys the list, including the one without members below: an empty table gives an
  // empty list, not null.
  hstStringList_destroy(list);
  hst::model::resetModels();
  list = hstLineStyle_nameGetStringList(nullptr, 0);  // the empty drawing: no rows
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(hstStringList_getCount(list), 0);
  hstStringList_destroy(list);
}

// Mode 0 starts each parse from an empty selection, so a row's result doesn't depend on the row
// before it.
TEST_F(NamesTest, LevelListsReplaceTheMask) {
  struct Row {
    const char* text;
    StatusInt status;
    const char* bits;
  };
  const Row rows[] = {
      {"Walls", HST_SUCCESS, "1"},
      {"Doors,Walls", HST_SUCCESS, "1,3"},
      {"Walls, Doors ,,Roof top,", HST_SUCCESS, "1,3,9"},  // blanks around names, empty names
      {"walls", HST_SUCCESS, "4"},                         // exact case: another level
      {"WALLS", HST_SUCCESS, "1"},                         // no exact name: the first that differs in case
      {"doors,ROOF TOP", HST_SUCCESS, "3,9"},
      {"Walls,Nothing,Doors", HST_ERR_NOT_FOUND, "1,3"},  // unknown names skipped and reported
      {"Nothing", HST_ERR_NOT_FOUND, ""},
      {"", HST_SUCCESS, ""},
      {",,", HST_SUCCESS, ""},
      {"Roof", HST_ERR_NOT_FOUND, ""},
  };
  ASSERT_EQ(hstBitMask_create(&mask_, 0), HST_SUCCESS);
  // Nine bits hold levels 1 to 9, and 9 is the highest id in the drawing, so no parse below has to
  // enlarge the mask.
  ASSERT_EQ(hstBitMask_ensureCapacity(mask_, 9), HST_SUCCESS);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("\"") + row.text + "\"");
    hstBitMask_setBit(mask_, 6, 1);  // level 7: cleared by every parse
    BitMask* before = mask_;
    // The mask is written even when the call reports an unknown name: "Walls,Nothing,Doors" fails
    // and still selects 1 and 3, and "Nothing" leaves the mask empty. A caller can't take a
    // failure to mean that the old selection is still there.
    EXPECT_EQ(levelMask_parseString(&mask_, 0, model_, row.text, ','), row.status);
    EXPECT_EQ(mask_, before);  // the mask is changed in place
    EXPECT_EQ(bits(), row.bits);
    EXPECT_EQ(hstBitMask_getCapacity(mask_), 9u);
  }
}

// The names a list holds that are no level are told in one message-center warning; a list whose names were
// all found says nothing.
TEST_F(NamesTest, LevelListsTellTheNamesNotFound) {
  struct Row {
    const char* text;
    const char* said;  // "" for nothing
  };
  // The wording depends on two things: whether one or more names are missing, and whether any
  // level was found. Names are quoted without the blanks around them, so "Attic " is told as
  // "Attic".
  const Row rows[] = {
      {"Walls,DOORS", ""},
      {"Nowhere",
       "message center [warning]: Level not found: \"Nowhere\" - model \"M\" has no level of that "
       "name; the list selects no level"},
      {"Walls, Nowhere,Attic ,Doors",
       "message center [warning]: Levels not found: \"Nowhere\", \"Attic\" - model \"M\" has no level of "
       "these names; the levels found are selected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The log is cleared for each row, so that a warning from the row before is not counted again.
    hst::output::clearOutputLog();
    levelMask_parseString(&mask_, HST_LEVELMASK_REPLACE, model_, row.text, ',');
    // The entries are joined with nothing between them, so a second warning would make the text
    // differ from the one expected.
    std::string said;
    for (const hst::output::OutputEntry& entry : hst::output::outputLog())
      said += hst::output::describeOutput(entry);
    EXPECT_EQ(said, row.said);
  }
}

// Given a null mask, the parse makes one, which the fixture frees. The steps build on each other:
// ADD keeps level 3 from the first call and brings in 1 and 9, then REPLACE drops all three
// although its only name is unknown.
TEST_F(NamesTest, LevelListModesSeparatorsAndNewMasks) {
  ASSERT_EQ(levelMask_parseString(&mask_, HST_LEVELMASK_REPLACE, model_, "Doors", ','), HST_SUCCESS);
  ASSERT_NE(mask_, nullptr);  // made for the caller, with room for the highest level id
  EXPECT_EQ(hstBitMask_getCapacity(mask_), 9u);
  EXPECT_EQ(bits(), "3");
  ASSERT_EQ(levelMask_parseString(&mask_, HST_LEVELMASK_ADD, model_, "Walls;Roof top", ';'), HST_SUCCESS);
  EXPECT_EQ(bits(), "1,3,9");
  ASSERT_EQ(levelMask_parseString(&mask_, HST_LEVELMASK_REPLACE, model_, "Walls,Doors", ';'),
            HST_ERR_NOT_FOUND);
  EXPECT_EQ(bits(), "");  // "Walls,Doors" is one unknown name

  // A separator of 0 would be the terminator of the text itself, and 128 and -1 lie outside ASCII.
  for (int bad : {0, 128, -1})
    EXPECT_EQ(levelMask_parseString(&mask_, 0, model_, "Walls", bad), HST_ERR_BAD_ARG);
  // An unknown mode and a null mask address, model or text are each refused as bad arguments,
  // apart from the HST_ERR_NOT_FOUND of an unknown name.
  EXPECT_EQ(levelMask_parseString(&mask_, 2, model_, "Walls", ','), HST_ERR_BAD_ARG);
  EXPECT_EQ(levelMask_parseString(nullptr, 0, model_, "Walls", ','), HST_ERR_BAD_ARG);
  EXPECT_EQ(levelMask_parseString(&mask_, 0, nullptr, "Walls", ','), HST_ERR_BAD_ARG);
  EXPECT_EQ(levelMask_parseString(&mask_, 0, model_, nullptr, ','), HST_ERR_BAD_ARG);
}

}  // namespace
