// The key-ins as a user types them: through the command parser into the loaded plug-in, the records read back
// through access strings, the items of open dialogs resynchronised.
#include <hst/bitmask.h>
#include <hst/dialog.h>
#include <hst/model.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cexpr/access.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "host/loader.h"
#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "parse/commands.h"
#include "textstyle/textstyle.h"

namespace {

// Checks that typed commands end up in the plug-in's global records, and that open dialogs follow
// them. Each test starts with the sample design opened and the plug-in loaded; key-ins go in as
// text, and results come back as printed field text or as the value a dialog item holds. The
// largest test is table driven and rebuilds the host for each row, while the other tests run their
// steps on one load, so there the order of key-ins matters.
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

// The helpers are static and keep no state; what one key-in changes stays in the host and the
// plug-in's records until TearDown resets them.
class Keyins : public ::testing::Test {
 protected:
  // The design is opened before the plug-in is loaded. A fatal failure here returns from SetUp
  // only: googletest then skips the test body, but a test that calls SetUp itself carries on.
  void SetUp() override {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
    ASSERT_EQ(hst::host::loadApplication("pickattr", {}, nullptr, &error), HST_SUCCESS) << error;
  }
  void TearDown() override { hst::host::resetHost(); }

  // Returns void because ASSERT macros need it. A refused key-in fails the test but ends only this
  // helper, so the caller's next statements still run.
  static void keyin(const std::string& line) {
    std::string error;
    ASSERT_EQ(hst::parse::runKeyin(line, &error), HST_SUCCESS) << line << ": " << error;
  }
  // Uses EXPECT because a function returning a string cannot hold an ASSERT. The result is the
  // printed form, so a text field comes back with its quotation marks.
  static std::string print(const std::string& access) {
    std::string value, error;
    EXPECT_EQ(hst::cexpr::formatAccess(access, &value, &error), HST_SUCCESS) << error;
    return value;
  }
  // Writes the field directly, without going through the command parser, so open dialogs are not
  // told of the change; OpenDialogsShowTheNewValues relies on that.
  static void set(const std::string& access, const std::string& value) {
    std::string error;
    ASSERT_EQ(hst::cexpr::assignAccess(access, value, &error), HST_SUCCESS) << error;
  }
};

// Each row: the key-ins typed (after a fresh start), then the fields that must hold the given values.
struct Row {
  // Must not be empty: the last entry labels the row in failure output. It is the key-in under
  // test, and those before it only prepare the state.
  std::vector<std::string> keyins;
  // Access string and expected printed text. Text fields need the quotation marks in the expected
  // value, numbers are plain decimal.
  std::vector<std::pair<std::string, std::string>> fields;
};

// Compares as text, so a number matches only in the exact form the formatter prints. An access
// string that cannot be read ends the check for this row; a wrong value is reported and the
// remaining fields are still compared.
void check(const Row& row) {
  for (const auto& [access, value] : row.fields) {
    SCOPED_TRACE(access);
    std::string printed, error;
    ASSERT_EQ(hst::cexpr::formatAccess(access, &printed, &error), HST_SUCCESS) << error;
    EXPECT_EQ(printed, value);
  }
}

TEST_F(Keyins, ArgumentTextsAndTheFieldsTheySet) {
  // Open prefix that the rows finish with a word number. A type sits in word (type - 1) / 16 at
  // bit (type - 1) % 16, so LINE, type 3, is bit 2 of word 0 and prints as 4. With ARC on bit 15
  // the word is 0x8004, which prints as -32764 because the words are signed 16-bit.
  const std::string t = "selectorGlobals.typemask[";
  // Rows with a preparing key-in start from a known value, so a key-in that does nothing can be
  // told from one that sets the default. "LINE, ARC" gives 4 because the token " ARC" with its
  // blank names no type, and "TEXTHEIGHT tall" leaves the 2000 set just before.
  const Row rows[] = {
      // TYPE: tokens between commas, blanks part of the token, NONE/ALL only as the whole argument.
      {{"PICKATTR TYPE NONE", "PICKATTR TYPE LINE,ARC"}, {{t + "0]", std::to_string(int16_t(0x8004))}}},
      {{"PICKATTR TYPE NONE", "PICKATTR TYPE LINE, ARC"}, {{t + "0]", "4"}}},
      {{"PICKATTR TYPE NONE", "PICKATTR TYPE ,,line,,,"}, {{t + "0]", "4"}}},
      {{"PICKATTR TYPE NONE", "PICKATTR TYPE NONE,LINE"}, {{t + "0]", "4"}, {t + "2]", "0"}}},
      {{"PICKATTR TYPE ALL", "PICKATTR TYPE LINE"}, {{t + "2]", "-1"}, {t + "7]", "-1"}}},
      {{"PICKATTR TYPE NONE", "PICKATTR TYPE mesh,Text,RasterAttachment"},
       {{t + "6]", "256"}, {t + "1]", "1"}, {t + "5]", "8192"}}},
      // CLASS: one keyword only.
      {{"PICKATTR CLASS NONE", "PICKATTR CLASS primary"}, {{"selectorGlobals.classMask", "1"}}},
      {{"PICKATTR CLASS NONE", "PICKATTR CLASS PRIMARY,CONSTRUCTION"}, {{"selectorGlobals.classMask", "0"}}},
      {{"PICKATTR CLASS NONE", "PICKATTR CLASS LINEARPATTERN"}, {{"selectorGlobals.classMask", "32"}}},
      // COLOR / WEIGHT: ALL keeps the value and switches the criterion off; a word that is no number is 0.
      {{"PICKATTR COLOR 7", "PICKATTR COLOR ALL"},
       {{"selectorGlobals.color", "7"}, {"selectorGlobals.colorOn", "0"}}},
      {{"PICKATTR COLOR red"}, {{"selectorGlobals.color", "0"}, {"selectorGlobals.colorOn", "1"}}},
      {{"PICKATTR COLOR   12abc"}, {{"selectorGlobals.color", "12"}}},
      {{"PICKATTR COLOR OFF"}, {{"selectorGlobals.colorOn", "0"}}},
      {{"PICKATTR WEIGHT 3", "PICKATTR WEIGHT OFF", "PICKATTR WEIGHT ON"},
       {{"selectorGlobals.weight", "3"}, {"selectorGlobals.weightOn", "1"}}},
      {{"PICKATTR WEIGHT 99999999999"}, {{"selectorGlobals.weight", "2147483647"}}},
      // STYLE: numbers (a lone sign or nothing is 0), else a line-style name of the model.
      {{"PICKATTR STYLE"}, {{"selectorGlobals.style", "0"}, {"selectorGlobals.styleOn", "1"}}},
      {{"PICKATTR STYLE -"}, {{"selectorGlobals.style", "0"}, {"selectorGlobals.styleOn", "1"}}},
      {{"PICKATTR STYLE +7"}, {{"selectorGlobals.style", "7"}}},
      {{"PICKATTR STYLE -3"}, {{"selectorGlobals.style", "-3"}}},
      {{"PICKATTR STYLE dotted"}, {{"selectorGlobals.style", "1"}, {"selectorGlobals.styleOn", "1"}}},
      {{"PICKATTR STYLE 3a"}, {{"selectorGlobals.style", "0"}, {"selectorGlobals.styleOn", "0"}}},
      {{"PICKATTR STYLE --3"}, {{"selectorGlobals.styleOn", "0"}}},
      {{"PICKATTR STYLE 4", "PICKATTR STYLE ALL"},
       {{"selectorGlobals.style", "4"}, {"selectorGlobals.styleOn", "0"}}},
      // SENSE, MODE, ON, OFF.
      {{"PICKATTR SENSE exclusive"}, {{"selectorModeGlobals.inclusive", "0"}}},
      {{"PICKATTR SENSE sideways"}, {{"selectorModeGlobals.inclusive", "1"}}},
      {{"PICKATTR MODE display"}, {{"selectorModeGlobals.mode", "2"}}},
      {{"PICKATTR MODE LOCATION"}, {{"selectorModeGlobals.mode", "1"}}},
      {{"PICKATTR MODE nowhere"}, {{"selectorModeGlobals.mode", "3"}}},
      {{"PICKATTR OFF"}, {{"selectorModeGlobals.active", "0"}}},
      {{"PICKATTR OFF", "PICKATTR ON anything"}, {{"selectorModeGlobals.active", "1"}}},
      // PROPERTIES: a keyword sets its value and enable; ALL takes every enable out, values kept.
      {{"PICKATTR PROPERTIES NEW"}, {{"selectorGlobals.newElement", "1"}, {"selectorGlobals.newOn", "1"}}},
      {{"PICKATTR PROPERTIES notnew"}, {{"selectorGlobals.newElement", "0"}, {"selectorGlobals.newOn", "1"}}},
      {{"PICKATTR PROPERTIES HOLE", "PICKATTR PROPERTIES FILLED", "PICKATTR PROPERTIES ALL"},
       {{"selectorGlobals.hole", "1"},
        {"selectorGlobals.holeOn", "0"},
        {"selectorGlobals.filled", "1"},
        {"selectorGlobals.filledOn", "0"}}},
      {{"PICKATTR PROPERTIES SOLID"}, {{"selectorGlobals.hole", "0"}, {"selectorGlobals.holeOn", "1"}}},
      {{"PICKATTR PROPERTIES NONSNAPPABLE"},
       {{"selectorGlobals.nonSnappable", "1"}, {"selectorGlobals.snappableOn", "1"}}},
      {{"PICKATTR PROPERTIES sideways"}, {{"selectorGlobals.lockedOn", "0"}}},
      // Text and text-node setters.
      {{"PICKATTR TEXTFONT 3"}, {{"selectorGlobals.textFont", "3"}, {"selectorGlobals.textFontOn", "1"}}},
      {{"PICKATTR TEXTJUST x"}, {{"selectorGlobals.textJust", "0"}, {"selectorGlobals.textJustOn", "1"}}},
      {{"PICKATTR TEXTHEIGHT 2.5"},
       {{"selectorGlobals.textHeight", "2500"}, {"selectorGlobals.textHeightOn", "1"}}},
      {{"PICKATTR TEXTHEIGHT 2", "PICKATTR TEXTHEIGHT tall"},
       {{"selectorGlobals.textHeight", "2000"}, {"selectorGlobals.textHeightOn", "1"}}},
      {{"PICKATTR TEXTWIDTH nothing"}, {{"selectorGlobals.textWidthOn", "0"}}},
      {{"PICKATTR NODEFONT 4"}, {{"selectorGlobals.nodeFont", "4"}, {"selectorGlobals.nodeFontOn", "1"}}},
      {{"PICKATTR NODEHEIGHT 1"},
       {{"selectorGlobals.nodeHeight", "1000"}, {"selectorGlobals.nodeHeightOn", "1"}}},
      {{"PICKATTR NODEWIDTH 40uor"}, {{"selectorGlobals.nodeWidth", "40"}}},
      {{"PICKATTR NODEJUST 7"}, {{"selectorGlobals.nodeJust", "7"}, {"selectorGlobals.nodeJustOn", "1"}}},
      {{"PICKATTR TEXTSTRING  Room 12"},
       {{"selectorGlobals.textString", "\" Room 12\""}, {"selectorGlobals.textStringOn", "1"}}},
      {{"PICKATTR CELL door,,window"}, {{"selectorGlobals.cellNames", "\"door,,window\""}}},
      {{"PICKATTR SHAREDCELL CHAIR"}, {{"selectorGlobals.sharedCellNames", "\"CHAIR\""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.keyins.back());
    // The fixture is already set up when the loop starts, so each row first undoes that state.
    // Without the reset, values would leak between rows: "STYLE dotted" leaves style 1 switched
    // on, while the later "STYLE 3a" row expects 0 and off. The last row is undone by googletest's
    // own TearDown call.
    TearDown();
    SetUp();
    for (const std::string& line : row.keyins) keyin(line);
    check(row);
  }
}

TEST_F(Keyins, NoKeyinTouchesTheToggleFields) {
  // Mixes NONE and ALL over types, classes, levels and properties, since these are the key-ins
  // most like what the toggles stand for. The toggles are read once, after the whole run.
  for (const char* line : {"PICKATTR TYPE NONE", "PICKATTR CLASS NONE", "PICKATTR LEVEL NONE",
                           "PICKATTR PROPERTIES ALL", "PICKATTR TYPE ALL", "PICKATTR LEVEL ALL"})
    keyin(line);
  EXPECT_EQ(print("selectorGlobals.allTypesToggle"), "1");
  EXPECT_EQ(print("selectorGlobals.allLevelsToggle"), "1");
  EXPECT_EQ(print("selectorGlobals.allClassesToggle"), "1");
  EXPECT_EQ(print("selectorGlobals.allPropertiesToggle"), "0");
}

TEST_F(Keyins, OverlongTextIsCutToTheFieldNeverPastIt) {
  set("selectorGlobals.textStringOn", "0");
  // 300 characters go in and 127 are kept. The enable was cleared just before, so reading 1
  // afterwards shows that the key-in set it.
  keyin("PICKATTR TEXTSTRING " + std::string(300, 'x'));
  EXPECT_EQ(print("selectorGlobals.textString"), "\"" + std::string(127, 'x') + "\"");
  EXPECT_EQ(print("selectorGlobals.textStringOn"), "1");  // the field after it is untouched but for this
  // Exactly 511 characters is the longest text that fits whole; the 600 below are cut to the same
  // length. The second run uses another letter so that leftover text from the first cannot pass
  // for the result.
  keyin("PICKATTR CELL " + std::string(511, 'c'));
  EXPECT_EQ(print("selectorGlobals.cellNames"), "\"" + std::string(511, 'c') + "\"");
  EXPECT_EQ(print("selectorGlobals.sharedCellNames"), "\"\"");
  keyin("PICKATTR CELL " + std::string(600, 'd'));
  EXPECT_EQ(print("selectorGlobals.cellNames"), "\"" + std::string(511, 'd') + "\"");
  EXPECT_EQ(print("selectorGlobals.sharedCellNames"), "\"\"");
  // A cut never splits a character: 127 bytes would end inside the last "é".
  keyin("PICKATTR TEXTSTRING " + std::string(126, 'a') + "\xC3\xA9");
  // The last character takes two bytes, the 127th and 128th of the text. Keeping 127 would leave
  // half of it, so both bytes are dropped and 126 remain.
  EXPECT_EQ(print("selectorGlobals.textString"), "\"" + std::string(126, 'a') + "\"");
}

TEST_F(Keyins, OpenDialogsShowTheNewValues) {
  keyin("DIALOG PICKATTR");
  DialogBox* db = hstDialog_find(1, nullptr);
  ASSERT_NE(db, nullptr);
  // Asks the dialog item for its own value instead of reading the record, so a key-in that changed
  // the record but did not resynchronise the dialog would fail here.
  auto value = [db](uint32_t type, int id) {
    DialogItem* item = hstDialog_itemGetByTypeAndId(db, type, id, 0);
    EXPECT_NE(item, nullptr);
    DialogValue v{};
    hstDialog_itemGetValue(nullptr, &v, nullptr, db, item->itemIndex, 0);
    return v.intValue;
  };
  // One key-in has to refresh two items: the toggle that switches the criterion on and the combo
  // box with the number.
  keyin("PICKATTR COLOR 9");
  EXPECT_EQ(value(HST_ITEM_TOGGLE, 101), 1);
  EXPECT_EQ(value(HST_ITEM_COMBOBOX, -9), 9);
  keyin("PICKATTR MODE DISPLAY");
  EXPECT_EQ(value(HST_ITEM_OPTION, 103), 2);
  keyin("PICKATTR OFF");
  EXPECT_EQ(value(HST_ITEM_OPTION, 104), 0);
  keyin("PICKATTR SENSE EXCLUSIVE");
  EXPECT_EQ(value(HST_ITEM_OPTION, 102), 0);
  keyin("PICKATTR STYLE 5");
  EXPECT_EQ(value(HST_ITEM_COMBOBOX, -7), 5);
  keyin("PICKATTR WEIGHT 4");
  EXPECT_EQ(value(HST_ITEM_COMBOBOX, -5), 4);
  // A style name the drawing does not have changes nothing and resynchronises nothing.
  set("selectorGlobals.style", "6");
  keyin("PICKATTR STYLE no such style");
  // The record holds 6 by now, written without telling the dialog. Still seeing 5 proves that the
  // unknown name triggered no refresh; a refresh would have brought up the 6.
  EXPECT_EQ(value(HST_ITEM_COMBOBOX, -7), 5);
}

TEST_F(Keyins, TextDialogsOpenFilledFromTheActiveTextStyle) {
  hst::textstyle::TextStyleValues style;
  // Font, height and the two justifications all differ, so a value copied into the wrong field
  // shows up.
  style.font = 7;
  style.height = 2.5;  // sub-units; the sample has 1000 resolution units per sub-unit
  style.width = 0.0;
  style.justification = 4;
  style.nodeJustification = 6;
  hst::textstyle::setActiveTextStyle(style);

  // Leaves height 9000 with its enable on. Opening the dialog must replace the 9000 with the
  // style's 2.5 * 1000 = 2500, yet leave the enable at 1.
  keyin("PICKATTR TEXTHEIGHT 9");
  keyin("PICKATTR TEXTSTRING Room");
  keyin("PICKATTR DIALOG TEXT");
  EXPECT_EQ(print("selectorGlobals.textFont"), "7");
  EXPECT_EQ(print("selectorGlobals.textHeight"), "2500");
  EXPECT_EQ(print("selectorGlobals.textWidth"), "0");
  EXPECT_EQ(print("selectorGlobals.textJust"), "4");
  EXPECT_EQ(print("selectorGlobals.textHeightOn"), "1");  // enables and the string keep their values
  EXPECT_EQ(print("selectorGlobals.textString"), "\"Room\"");
  EXPECT_EQ(print("selectorGlobals.textFontOn"), "0");

  // Moves the height away from the style's 2500 again, so that a second fill would be noticed:
  // 9000 must survive the repeated dialog key-in.
  keyin("PICKATTR TEXTHEIGHT 9");
  keyin("PICKATTR DIALOG TEXT");  // open already: shown only
  EXPECT_EQ(print("selectorGlobals.textHeight"), "9000");

  // The annotation scale multiplies the height on filling: 2.5 * 1000 * 2 = 5000. The node dialog
  // also takes nodeJustification, 6, where the text dialog took justification, 4.
  ASSERT_TRUE(hst::textstyle::setAnnotationScale(hstModelRef_getActive(), 2.0));
  keyin("PICKATTR DIALOG TEXTNODE");
  EXPECT_EQ(print("selectorGlobals.nodeHeight"), "5000");
  EXPECT_EQ(print("selectorGlobals.nodeJust"), "6");
  EXPECT_EQ(print("selectorGlobals.nodeFont"), "7");
}

TEST_F(Keyins, DialogKeyinsShowOrOpenTheirDialogs) {
  struct Case {
    const char* keyin;
    int dialog;
  } cases[] = {{"PICKATTR DIALOG CELL", 2},
               {"PICKATTR DIALOG SHAREDCELL", 3},
               {"PICKATTR TAGS", 9},
               {"PICKATTR PROPERTIES", 8}};
  // All cases share one load and nothing closes the dialogs, so those of earlier cases may still
  // be open; each check therefore goes by dialog id.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyin);
    keyin(c.keyin);
    DialogBox* db = hstDialog_find(c.dialog, nullptr);
    ASSERT_NE(db, nullptr);
    // Taken after the first key-in, so the later comparison counts only what the second one adds.
    int shown = db->showCount;
    keyin(c.keyin);  // open already: shown, not opened a second time
    EXPECT_EQ(hstDialog_find(c.dialog, nullptr), db);
    EXPECT_EQ(db->showCount, shown + 1);
    // The blank and quotation mark after the number end the id, so searching for dialog 2 cannot
    // hit an id such as 20.
    std::string listing = hst::dialog::describeDialogs(), line = "dialog " + std::to_string(c.dialog) + " \"";
    size_t first = listing.find(line);
    EXPECT_NE(first, std::string::npos);
    // Searching on from just behind the first hit must find nothing, which proves that a single
    // dialog with this id is listed.
    EXPECT_EQ(listing.find(line, first + 1), std::string::npos) << listing;
  }
}

}  // namespace
