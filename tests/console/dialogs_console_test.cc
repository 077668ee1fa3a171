// The plug-in's dialogs as a person uses them from the console: the plug-in loaded the way the hst program
// loads it, each dialog opened, its lists clicked and selected, its buttons pressed, its menus picked and the
// dialog closed; then the records (PRINT), the rows and selections (DIALOGS <dialog> <index>), the labels and
// enabled states, and the selection after PICKATTR EXECUTE.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "console.h"
#include "host/reset.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace {

const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

// Item indices of the main dialog (1), the properties dialog (8) and the tags dialog (9) that the checks
// read. The console lines name them by number: PRESS 1 12 (Properties...), PRESS 1 17 (Line Styles...); in
// dialog 9 the value field is 2 and the buttons Add, Remove, AND, OR are 4 to 7.
enum MainItem {
  kTypes = 0,
  kTypeMenu = 1,
  kAllTypes = 2,
  kLevels = 3,
  kLevelMenu = 4,
  kAllLevels = 5,
  kColorOn = 6,
  kColor = 7,
  kStyle = 9
};
enum PropertiesItem { kClasses = 0, kAllClasses = 1, kFillOn = 2, kFill = 3, kAllProperties = 20 };
enum TagsItem { kTagNames = 0, kOperators = 1, kCriteria = 3 };

class DialogsConsole : public ::testing::Test {
 protected:
  void SetUp() override { start(kSample); }
  void TearDown() override { hst::host::resetHost(); }
  void start(const std::string& design) {
    hst::ConsoleOptions options;
    options.design = design;
    options.apps = {"pickattr"};
    ASSERT_EQ(console_.start(options), 0) << err_.str();
  }
  std::string run(const std::string& line) {
    out_.str("");
    EXPECT_TRUE(console_.execute(line)) << line << ": " << err_.str();
    return out_.str();
  }
  void runAll(std::initializer_list<std::string> lines) {
    for (const std::string& line : lines) run(line);
  }
  // The value PRINT gives for a field.
  std::string print(const std::string& access) {
    std::string line = run("PRINT " + access);
    return line.substr(access.size() + 3, line.size() - access.size() - 4);
  }
  // The item's own line of DIALOGS <dialog>.
  std::string item(int dialog, int index) {
    std::string rows = run("DIALOGS " + std::to_string(dialog) + " " + std::to_string(index));
    return rows.substr(0, rows.find('\n'));
  }
  // The rows of a list below its item line, as DIALOGS <dialog> <index> prints them.
  std::string rows(int dialog, int index) {
    std::string all = run("DIALOGS " + std::to_string(dialog) + " " + std::to_string(index));
    return all.substr(all.find('\n') + 1);
  }
  std::string selected(int dialog, int index) {
    std::smatch m;
    std::string line = item(dialog, index);
    return std::regex_search(line, m, std::regex("selected \\{([0-9,]*)\\}")) ? m[1].str() : "?";
  }
  std::string label(int dialog, int index) {
    std::smatch m;
    std::string line = item(dialog, index);
    return std::regex_search(line, m, std::regex("\"([^\"]*)\"")) ? m[1].str() : "?";
  }
  bool enabled(int dialog, int index) { return item(dialog, index).find("(disabled)") == std::string::npos; }
  std::string typemask() {
    std::string words;
    for (int i = 0; i < 8; ++i)
      words += (i ? " " : "") + print("selectorGlobals.typemask[" + std::to_string(i) + "]");
    return words;
  }
  std::string selection() {
    run("PICKATTR EXECUTE");
    return run("SELECTION");
  }
  // Builds one tag criterion the way a person does: the tag row, the operator row, the value, Add.
  void addCriterion(int tagRow, int operatorRow, const std::string& value) {
    runAll({"CLICK 9 0 " + std::to_string(tagRow), "CLICK 9 1 " + std::to_string(operatorRow),
            "TYPEIN 9 2 " + value, "PRESS 9 4"});
  }

  std::ostringstream out_, err_;
  hst::Console console_{out_, err_};
};

// Rows 1 and 9 of the type list carry lines (3) and arcs (16).
TEST_F(DialogsConsole, TheTypeListSelectionIsTheTypeMask) {
  run("DIALOG PICKATTR");
  EXPECT_EQ(selected(1, kTypes), "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,20,21,22");
  EXPECT_NE(rows(1, kTypes).find("  19 \"Tag\" info=0,37\n"), std::string::npos);

  run("SELECT 1 0 1 9");
  // Types no row carries keep their bits: 1, 5, 8, 9, 10 and 13 in word 0 (0x1391), 20 to 22, 25, 26 and
  // 28 to 32 in word 1 (0xFB38), every type of words 3, 4 and 7.
  EXPECT_EQ(typemask(), "-27755 -1224 -30 -1 -1 -8257 -257 -1");
  EXPECT_EQ(selection(),
            "selected 7\n0 id=101 type=3\n96 id=102 type=3\n192 id=103 type=3\n288 id=104 type=3\n"
            "864 id=108 type=16\n976 id=109 type=16\n6760 id=153 type=3\n");

  // A key-in shows in the list; the list's own changes are not read back.
  run("PICKATTR TYPE NONE");
  EXPECT_EQ(selected(1, kTypes), "");
  run("PICKATTR TYPE TEXT,ARC");
  EXPECT_EQ(selected(1, kTypes), "9,10");
  EXPECT_EQ(print("selectorGlobals.typemask[1]"), "1");

  // A click makes its row the selection; with nothing selected every listed type is cleared.
  run("CLICK 1 0 19");
  EXPECT_EQ(typemask(), "0 0 16 0 0 0 0 0");
  run("PICKATTR TYPE ALL");
  run("SELECT 1 0");
  EXPECT_EQ(typemask(), "5009 -1224 -30 -1 -1 -8257 -257 -1");
}

TEST_F(DialogsConsole, TheListMenusSelectAllNoneOrTheInverse) {
  run("DIALOG PICKATTR");
  EXPECT_EQ(run("CONTEXT 1 0").rfind("menu 102 ", 0), 0u);
  EXPECT_EQ(run("CONTEXT 1 3").rfind("menu 101 ", 0), 0u);
  EXPECT_EQ(run("CONTEXT 1 6"), "");  // any other item: no menu

  struct Case {
    const char* before;  // SELECT of the list first
    int menu, entry;
    const char* rows;  // selected afterwards
    const char* field;
    const char* value;
  } cases[] = {
      {"SELECT 1 0 0 2", kTypeMenu, 103, "1,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22",
       "selectorGlobals.typemask[0]", "-11"},
      {"SELECT 1 0 0 2", kTypeMenu, 101, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22",
       "selectorGlobals.typemask[2]", "-1"},
      {"SELECT 1 0 0 2", kTypeMenu, 102, "", "selectorGlobals.typemask[0]", "5009"},
      {"SELECT 1 3 0 2", kLevelMenu, 103, "1,3,4,5,6,7", nullptr, nullptr},
      {"SELECT 1 3 0 2", kLevelMenu, 101, "0,1,2,3,4,5,6,7", nullptr, nullptr},
      {"SELECT 1 3 0 2", kLevelMenu, 102, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + ", menu entry " + std::to_string(c.entry));
    run(c.before);
    run("MENU 1 " + std::to_string(c.menu) + " " + std::to_string(c.entry));
    EXPECT_EQ(selected(1, c.menu == kTypeMenu ? kTypes : kLevels), c.rows);
    if (c.field != nullptr) {
      EXPECT_EQ(print(c.field), c.value);
    }
  }
  // The level list's selection is the level mask: Default and Doors select the elements on levels 1 and 3.
  runAll({"PICKATTR TYPE ALL", "SELECT 1 3 0 2"});
  run("MENU 1 4 103");
  run("MENU 1 4 103");
  std::string chosen = selection();
  EXPECT_NE(chosen.find("864 id=108 type=16\n"), std::string::npos) << chosen;  // level 3
  EXPECT_NE(chosen.find("3248 id=123 type=4\n"), std::string::npos) << chosen;  // level 1
  EXPECT_EQ(chosen.find(" id=101 "), std::string::npos) << chosen;              // level 2
}

TEST_F(DialogsConsole, ToggleAllButtonsSetOrClearAllAndRelabel) {
  runAll({"DIALOG PICKATTR", "PRESS 1 12"});
  struct Case {
    int dialog, button;
    const char* toggle;
    const char* field;         // a field the button sets or clears
    const char* clearedValue;  // after the first press from the start values
    const char* setValue;      // after the second
    int list;                  // the list that shows it, or -1
  } cases[] = {
      {1, kAllTypes, "allTypesToggle", "typemask[2]", "0", "-1", kTypes},
      {1, kAllLevels, "allLevelsToggle", nullptr, nullptr, nullptr, kLevels},
      {8, kAllClasses, "allClassesToggle", "classMask", "0", "65535", kClasses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toggle);
    const std::string press = "PRESS " + std::to_string(c.dialog) + " " + std::to_string(c.button);
    const std::string toggle = std::string("selectorGlobals.") + c.toggle;
    EXPECT_EQ(print(toggle), "1");
    run(press);
    EXPECT_EQ(label(c.dialog, c.button), "Select All");
    EXPECT_EQ(print(toggle), "0");
    if (c.field != nullptr) {
      EXPECT_EQ(print(std::string("selectorGlobals.") + c.field), c.clearedValue);
    }
    EXPECT_EQ(selected(c.dialog, c.list), "");
    run(press);
    EXPECT_EQ(label(c.dialog, c.button), "Clear All");
    EXPECT_EQ(print(toggle), "1");
    if (c.field != nullptr) {
      EXPECT_EQ(print(std::string("selectorGlobals.") + c.field), c.setValue);
    }
    EXPECT_EQ(selected(c.dialog, c.list).find("0,1,2,3,4,5,6,7"), 0u);
  }
  // Every type, the tag elements' type 37 included.
  EXPECT_EQ(typemask(), "-1 -1 -1 -1 -1 -1 -1 -1");

  // The properties button puts the nine enables in force and leaves their values alone.
  run("SET selectorGlobals.filled = 1");
  run("PRESS 8 20");
  EXPECT_EQ(label(8, kAllProperties), "Clear All");
  EXPECT_EQ(print("selectorGlobals.allPropertiesToggle"), "1");
  for (const char* enable : {"filledOn", "holeOn", "snappableOn", "planarOn", "viewIndependentOn",
                             "attributesOn", "modifiedOn", "newOn", "lockedOn"})
    EXPECT_EQ(print(std::string("selectorGlobals.") + enable), "1") << enable;
  EXPECT_EQ(print("selectorGlobals.filled"), "1");
  EXPECT_EQ(print("selectorGlobals.hole"), "0");
  EXPECT_TRUE(enabled(8, kFill));  // the property toggles show the change, and enable their values
  run("PRESS 8 20");
  EXPECT_EQ(print("selectorGlobals.lockedOn"), "0");
  EXPECT_FALSE(enabled(8, kFill));
}

TEST_F(DialogsConsole, ATogglesValueEnablesTheItemAfterIt) {
  runAll({"DIALOG PICKATTR", "PRESS 1 12"});
  struct Case {
    int dialog, toggle;
  } cases[] = {{1, kColorOn}, {8, kFillOn}};  // hook 5 (also the focus), hook 4
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    const std::string d = std::to_string(c.dialog), t = std::to_string(c.toggle);
    EXPECT_FALSE(enabled(c.dialog, c.toggle + 1));
    err_.str("");
    EXPECT_FALSE(console_.execute("VALUE " + d + " " + std::to_string(c.toggle + 1) + " 1"));
    EXPECT_NE(err_.str().find("error: "), std::string::npos);
    run("TOGGLE " + d + " " + t);
    EXPECT_TRUE(enabled(c.dialog, c.toggle + 1));
    run("TOGGLE " + d + " " + t);
    EXPECT_FALSE(enabled(c.dialog, c.toggle + 1));
  }
  EXPECT_NE(item(1, kColor).find("(focus)"), std::string::npos);
}

TEST_F(DialogsConsole, ClosingTheMainDialogGoesAsFarAsItsActionCode) {
  struct Case {
    int action;
    int reply;        // queued for the closing question; 0: none asked
    bool closesFile;  // the saved queries are switched off
    bool showsAll;    // the display set is emptied and the views show every element
    bool queues;      // the dialogs still open are closed by the queued command
  } cases[] = {
      {1, 0, true, false, false},  {5, 0, true, true, false}, {2, 0, true, true, true},
      {4, 5, false, false, false}, {4, 4, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action) + " reply " + std::to_string(c.reply));
    runAll({"PICKATTR MODE DISPLAY", "PICKATTR TYPE NONE", "PICKATTR TYPE LINE", "PICKATTR EXECUTE",
            "SET selectorModeGlobals.useSavedQueries = 1", "DIALOG PICKATTR", "PRESS 1 12"});
    ASSERT_NE(run("DISPLAY"), "display 0 views=none\n");
    if (c.reply != 0) run("REPLY " + std::to_string(c.reply));
    std::string out = run("CLOSE 1 " + std::to_string(c.action));
    EXPECT_EQ(out.find("alert: Close Select By Attributes?") != std::string::npos, c.reply != 0) << out;
    EXPECT_EQ(print("selectorModeGlobals.useSavedQueries"), c.closesFile ? "0" : "1");
    EXPECT_EQ(run("DISPLAY") == "display 0 views=none\n", c.showsAll) << run("DISPLAY");
    EXPECT_EQ(run("DIALOGS").find("dialog 8 ") == std::string::npos, c.queues);
    runAll({"PICKATTR MODE SELECTION", "PICKATTR EXECUTE"});
    if (!c.queues) run("CLOSE 8");
  }
}

TEST_F(DialogsConsole, TheClassListSelectionIsTheClassMask) {
  runAll({"DIALOG PICKATTR", "PRESS 1 12"});
  EXPECT_EQ(selected(8, kClasses), "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
  EXPECT_NE(rows(8, kClasses).find("  2 \"Construction\" info=0,2 selected\n"), std::string::npos);
  run("SELECT 8 0 1 4 15");
  EXPECT_EQ(print("selectorGlobals.classMask"), "32786");
  run("PICKATTR CLASS NONE");
  EXPECT_EQ(selected(8, kClasses), "");
  run("CLICK 8 0 1");
  EXPECT_EQ(selection(), "selected 1\n2928 id=120 type=17\n");
}

TEST_F(DialogsConsole, TheLineStyleListPicksAStyleAndADoubleClickPressesOk) {
  run("DIALOG PICKATTR");
  run("PRESS 1 17");
  EXPECT_NE(rows(10, 0).find("  3 \"Long dash\" info=3\n"), std::string::npos);
  run("CLICK 10 0 3");
  EXPECT_EQ(print("selectorGlobals.style"), "3");
  EXPECT_NE(item(1, kStyle).find("= 3 (3)"), std::string::npos) << item(1, kStyle);
  EXPECT_NE(run("DIALOGS").find("dialog 10 "), std::string::npos);  // a single click leaves it open
  run("CLICK 10 0 5 2");
  EXPECT_EQ(print("selectorGlobals.style"), "5");
  EXPECT_NE(item(1, kStyle).find("= 5 (5)"), std::string::npos) << item(1, kStyle);  // before OK closed it
  EXPECT_EQ(run("DIALOGS").find("dialog 10 "), std::string::npos);                   // OK was pressed
}

TEST_F(DialogsConsole, AColourByLevelShowsTheColourOfTheLevelClickedLast) {
  run("DIALOG PICKATTR");
  EXPECT_NE(item(1, kColor).find(", icon 2"), std::string::npos) << item(1, kColor);
  run("PICKATTR COLOR -1");
  EXPECT_NE(item(1, kColor).find(", icon 0"), std::string::npos) << item(1, kColor);  // no row clicked
  run("CLICK 1 3 2");                                                                 // Doors, colour 4
  run("PICKATTR COLOR -1");
  EXPECT_NE(item(1, kColor).find(", icon 4"), std::string::npos) << item(1, kColor);
  run("VALUE 1 7 -1");  // a person's value shows at once
  EXPECT_NE(item(1, kColor).find(", icon 4"), std::string::npos) << item(1, kColor);
  run("VALUE 1 7 12");
  EXPECT_EQ(print("selectorGlobals.color"), "12");
  EXPECT_NE(item(1, kColor).find(", icon 12"), std::string::npos) << item(1, kColor);
  runAll({"CLOSE 1", "DIALOG PICKATTR"});
  EXPECT_NE(item(1, kColor).find("= 12 (12)"), std::string::npos) << item(1, kColor);
  EXPECT_NE(item(1, kColor).find(", icon 12"), std::string::npos) << item(1, kColor);
}

// Tag names of the sample, sorted: DOOR.FIRE_RATING, DOOR.MAKER, DOOR.WEIGHT, DOOR.WIDTH, ROOM.AREA,
// ROOM.NAME, ROOM.NUMBER; operators =, >, <, >=, <=, <>.
TEST_F(DialogsConsole, TagCriteriaAreBuiltInTheTagsDialog) {
  run("PICKATTR TAGS");
  EXPECT_EQ(rows(9, kTagNames),
            "  0 \"DOOR.FIRE_RATING\" info=0,0\n  1 \"DOOR.MAKER\" info=0,0\n  2 \"DOOR.WEIGHT\" info=0,0\n"
            "  3 \"DOOR.WIDTH\" info=0,0\n  4 \"ROOM.AREA\" info=0,0\n  5 \"ROOM.NAME\" info=0,0\n"
            "  6 \"ROOM.NUMBER\" info=0,0\n");
  EXPECT_NE(rows(9, kOperators).find("  5 \"<>\" info=0,6\n"), std::string::npos);

  addCriterion(1, 0, "acme");  // DOOR.MAKER = acme: the door
  addCriterion(4, 2, "40");    // ROOM.AREA < 40: the living room
  addCriterion(3, 3, "1000");  // DOOR.WIDTH >= 1000: no door
  EXPECT_EQ(rows(9, kCriteria),
            "  0 \"DOOR.MAKER\" \"=\" \"acme\" \"AND\" info=0,0,0,1,0,0,0,1\n"
            "  1 \"ROOM.AREA\" \"<\" \"40\" \"AND\" info=0,0,0,3,0,0,0,1\n"
            "  2 \"DOOR.WIDTH\" \">=\" \"1000\" \"AND\" info=0,0,0,4,0,0,0,1\n");
  runAll({"PICKATTR TYPE NONE", "PICKATTR TYPE CELL,TEXT"});
  EXPECT_EQ(selection(), "selected 0\n");  // the door AND the room AND ...: nothing

  // OR on line 1: (MAKER = acme AND AREA < 40) OR WIDTH >= 1000 — still nothing; then OR on line 0 too.
  runAll({"CLICK 9 3 1", "PRESS 9 7"});
  EXPECT_NE(rows(9, kCriteria).find("  1 \"ROOM.AREA\" \"<\" \"40\" \"OR\" info=0,0,0,3,0,0,0,2 selected\n"),
            std::string::npos);
  EXPECT_EQ(selection(), "selected 0\n");
  // MAKER = acme OR AREA < 40 OR ...: the door ends it on the first criterion, the room on the second.
  runAll({"CLICK 9 3 0", "PRESS 9 7"});
  const std::string both = "selected 2\n1280 id=112 type=2\n2360 id=118 type=17\n";
  EXPECT_EQ(selection(), both);

  // The criteria outlive the dialog.
  runAll({"CLOSE 9", "PICKATTR TAGS"});
  EXPECT_EQ(item(9, kCriteria), "[3] lBox 903 \"Criteria\", 3 rows, selected {}");
  EXPECT_EQ(selection(), both);

  // AND on line 0 again, then remove line 1: MAKER = acme AND WIDTH >= 1000.
  runAll({"CLICK 9 3 0", "PRESS 9 6", "CLICK 9 3 1", "PRESS 9 5"});
  EXPECT_EQ(rows(9, kCriteria),
            "  0 \"DOOR.MAKER\" \"=\" \"acme\" \"AND\" info=0,0,0,1,0,0,0,1\n"
            "  1 \"DOOR.WIDTH\" \">=\" \"1000\" \"AND\" info=0,0,0,4,0,0,0,1 selected\n");
  EXPECT_EQ(selection(), "selected 0\n");
}

// A second open of an open dialog, however it comes (OPENDIALOG, a key-in, a push button), shows the open
// one: there is never a second instance whose close would free what the first still shows.
TEST_F(DialogsConsole, ASecondOpenShowsTheOpenDialog) {
  for (int id = 1; id <= 10; ++id) {
    SCOPED_TRACE("dialog " + std::to_string(id));
    const std::string open = "OPENDIALOG " + std::to_string(id) + " PICKATTR";
    out_.str("");
    if (!console_.execute(open)) continue;  // a dialog whose hooks refuse it here (none open twice either)
    run(open);
    std::string listing = run("DIALOGS");
    size_t count = 0;
    for (size_t at = listing.find("dialog " + std::to_string(id) + " "); at != std::string::npos;
         at = listing.find("dialog " + std::to_string(id) + " ", at + 1))
      ++count;
    EXPECT_EQ(count, 1u) << listing;
    run("CLOSE " + std::to_string(id));
    err_.str("");
    EXPECT_FALSE(console_.execute("CLOSE " + std::to_string(id)));
    hst::host::resetHost();
    start(kSample);
  }

  // The tags dialog opened from its button, then by OPENDIALOG and by its key-in: one dialog, one list.
  runAll({"DIALOG PICKATTR", "DIALOG PICKATTR"});
  EXPECT_EQ(run("DIALOGS"), "dialog 1 \"Select By Attributes\" (PICKATTR), 19 items\n");
  run("PICKATTR TAGS");
  addCriterion(1, 0, "acme");
  runAll({"OPENDIALOG 9 PICKATTR", "PICKATTR TAGS", "CLOSE 9"});
  err_.str("");
  EXPECT_FALSE(console_.execute("CLOSE 9"));
  run("PICKATTR TAGS");
  EXPECT_EQ(rows(9, kCriteria), "  0 \"DOOR.MAKER\" \"=\" \"acme\" \"AND\" info=0,0,0,1,0,0,0,1\n");
}

TEST_F(DialogsConsole, TagButtonsWithSomethingMissingChangeNothing) {
  run("PICKATTR TAGS");
  addCriterion(1, 0, "acme");
  const std::string one = rows(9, kCriteria);
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  } cases[] = {
      {"no tag selected", {"SELECT 9 0", "CLICK 9 1 0", "TYPEIN 9 2 x", "PRESS 9 4"}},
      {"no operator selected", {"CLICK 9 0 0", "SELECT 9 1", "TYPEIN 9 2 x", "PRESS 9 4"}},
      {"an empty value", {"CLICK 9 0 0", "CLICK 9 1 0", "TYPEIN 9 2 ", "PRESS 9 4"}},
      {"remove without a line", {"SELECT 9 3", "PRESS 9 5"}},
      {"AND without a line", {"SELECT 9 3", "PRESS 9 6"}},
      {"OR without a line", {"SELECT 9 3", "PRESS 9 7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& line : c.lines) run(line);
    EXPECT_EQ(rows(9, kCriteria), one);
  }
}

// Tag sets listed together in one sorted list; names as long as the host allows them (a 32-byte set name, a
// 35-byte tag name) are listed uncut; a model without tag sets gives an empty list, and nothing can be added.
TEST_F(DialogsConsole, TheTagNameListHoldsEveryTagOfTheModel) {
  const std::string longSet(32, 'S'), longTag(35, 'T');
  struct Case {
    const char* what;
    std::string tagSets;
    std::string rows;
  } cases[] = {
      {"two sets",
       R"([{"name": "Z", "tags": [{"name": "B", "type": "string"}, {"name": "A", "type": "int32"}]},)"
       R"( {"name": "S", "tags": [{"name": "A", "type": "double"}]}])",
       "  0 \"S.A\" info=0,0\n  1 \"Z.A\" info=0,0\n  2 \"Z.B\" info=0,0\n"},
      {"the longest names",
       R"([{"name": ")" + longSet + R"(", "tags": [{"name": ")" + longTag + R"(", "type": "string"}]},)" +
           R"( {"name": "TAIL", "tags": [{"name": "X", "type": "string"}]}])",
       "  0 \"" + longSet + "." + longTag + "\" info=0,0\n  1 \"TAIL.X\" info=0,0\n"},
      {"no tag sets", "[]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hst::testing::TempDir dir("tagsets");
    std::ofstream(dir.file("design.json"))
        << R"({"format": "hst-design", "version": 1, "models": [{"name": "M", "tagSets": )" << c.tagSets
        << R"(, "elements": []}]})";
    run("OPEN " + dir.file("design.json"));
    run("PICKATTR TAGS");
    EXPECT_EQ(rows(9, kTagNames), c.rows);
    if (c.rows.empty()) {
      runAll({"CLICK 9 1 0", "TYPEIN 9 2 1", "PRESS 9 4"});
      EXPECT_EQ(item(9, kCriteria), "[3] lBox 903 \"Criteria\", 0 rows, selected {}");
    }
    run("CLOSE 9");
  }
}

using hst::testing::ProgramRun;
using hst::testing::runProgram;

// The journal of a run of list edits, menu picks and toggle-all presses, replayed into a fresh console,
// leaves the same records and selects the same elements.
TEST(DialogsJournal, AReplayedJournalOfDialogEditsGivesTheSameRecords) {
  hst::testing::TempDir dir("journal");
  const std::string journal = dir.file("session.txt");
  std::string probe =
      "PICKATTR EXECUTE\nSELECTION\nPRINT levelMask\nPRINT selectorGlobals.classMask\n"
      "PRINT selectorGlobals.lockedOn\nPRINT selectorGlobals.allPropertiesToggle\n";
  for (int i = 0; i < 8; ++i) probe += "PRINT selectorGlobals.typemask[" + std::to_string(i) + "]\n";
  ProgramRun recorded = runProgram(
      "DIALOG PICKATTR\n"
      "SELECT 1 0 1 9 10 19\n"  // lines, arcs, text, tag elements
      "CONTEXT 1 0\nMENU 1 1 103\nMENU 1 1 103\n"
      "CONTEXT 1 3\nMENU 1 4 101\n"
      "CLICK 1 3 2\nSELECT 1 3 1 2 4\n"
      "PRESS 1 12\nSELECT 8 0 0 1 6\nCLICK 8 0 0\nPRESS 8 20\n"
      "PRESS 1 2\nPRESS 1 2\nSELECT 1 0 1 9 10\n"
      "CLOSE 8\nCLOSE 1\n" +
          probe,
      "--journal " + journal + " --design " + kSample + " --app pickattr");
  ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;
  const std::string text = hst::testing::slurp(journal);
  EXPECT_NE(text.find("PICKATTR LEVEL Walls,Doors,Annotation\n"), std::string::npos) << text;
  EXPECT_NE(text.find("SET selectorGlobals.classMask = 1\n"), std::string::npos) << text;
  ProgramRun replayed = runProgram(text + probe, "--app pickattr");
  ASSERT_EQ(replayed.status, 0) << replayed.out << replayed.err;
  auto tail = [](const std::string& out) { return out.substr(out.find("selected ")); };
  EXPECT_EQ(tail(replayed.out), tail(recorded.out));
  EXPECT_NE(recorded.out.find("selectorGlobals.classMask = 1\nselectorGlobals.lockedOn = 1\n"),
            std::string::npos)
      << recorded.out;
}

// A journal whose key-ins close dialogs themselves does not close them again: the Execute button's PICKATTR
// EXECUTE closes the sampling settings (6), closing the main dialog closes the cell dialogs. The replay runs
// every line and ends where the recording did.
TEST(DialogsJournal, ClosesThatAJournaledLineCausesAreNotJournaledAgain) {
  const struct {
    const char* what;
    const char* lines;
  } cases[] = {
      {"the Execute button closes dialog 6", "PICKATTR SAMPLE\nDIALOG PICKATTR\nPRESS 1 16\n"},
      {"closing the main dialog closes the others",
       "DIALOG PICKATTR\nPICKATTR DIALOG SHAREDCELL\nPICKATTR DIALOG CELL\nCLOSE 1 2\n"},
      {"a cell dialog closed before the main dialog",
       "DIALOG PICKATTR\nPICKATTR DIALOG CELL\nCLOSE 2 1\nPRESS 1 12\nCLOSE 1 2\n"},
  };
  const std::string probe = "DIALOGS\nPRINT selectorModeGlobals.mode\nSELECTION\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hst::testing::TempDir dir("journal");
    const std::string journal = dir.file("session.txt");
    ProgramRun recorded = runProgram(std::string(c.lines) + probe,
                                     "--journal " + journal + " --design " + kSample + " --app pickattr");
    ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;
    const std::string text = hst::testing::slurp(journal);
    ProgramRun replayed = runProgram(text + probe, "--app pickattr");
    EXPECT_EQ(replayed.status, 0) << text << replayed.err;
    EXPECT_EQ(replayed.err, "");
    EXPECT_EQ(replayed.out, recorded.out);
  }
}

// Saved-query edits in dialog 7 are journaled as the actions themselves (the list clicks and button presses),
// never as the settings file's handle: replayed on a copy of the settings file the session started from,
// they leave the same queries.
TEST(DialogsJournal, SavedQueryEditsReplayOnACopyOfTheStartingFile) {
  hst::testing::TempDir recording("recorded"), replaying("replayed");
  for (const auto* dir : {&recording, &replaying}) {
    hst::testing::ResourceFileBuilder builder(dir->file("pickattr.rsc"), "pickattr");
    std::vector<uint8_t> record(1656, 0);
    std::memcpy(record.data(), "start", 5);
    builder.add(0x53454C, 1, record);
    ASSERT_TRUE(builder.build());
  }
  const std::string journal = recording.file("session.txt");
  const std::string lines =
      "PICKATTR SETTINGS\n"
      "TYPEIN 7 2 walls\nPICKATTR COLOR 3\nPRESS 7 3\n"  // Add: id 2
      "CLICK 7 1 0\nTYPEIN 7 2 renamed\nPRESS 7 5\n"     // recall the first, Update it
      "TYPEIN 7 2 doors\nPRESS 7 3\n"                    // Add: id 3
      "CLICK 7 1 1\nPRESS 7 4\n";                        // Delete walls
  const std::string probe = "QUERIES\nPRINT selectorGlobals.color\nPRINT selectorModeGlobals.queryName\n";
  setenv("CX_PICKATTR", recording.path().c_str(), 1);
  ProgramRun recorded =
      runProgram(lines + probe, "--journal " + journal + " --design " + kSample + " --app pickattr");
  ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;
  const std::string text = hst::testing::slurp(journal);
  EXPECT_FALSE(std::regex_search(text, std::regex("settingsFile = [1-9]"))) << text;
  EXPECT_NE(text.find("\nPRESS 7 3\n"), std::string::npos) << text;
  setenv("CX_PICKATTR", replaying.path().c_str(), 1);
  ProgramRun replayed = runProgram(text + probe, "--app pickattr");
  unsetenv("CX_PICKATTR");
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  auto queries = [](std::string out, const hst::testing::TempDir& dir) {
    out = out.substr(out.find("settings "));
    out.replace(out.find(dir.path()), dir.path().size(), "<dir>");
    return out;
  };
  EXPECT_EQ(queries(recorded.out, recording),
            "settings <dir>/pickattr.rsc (writable)\n1 \"renamed\" tags=0\n3 \"doors\" tags=0\n"
            "selectorGlobals.color = 3\nselectorModeGlobals.queryName = \"walls\"\n");
  EXPECT_EQ(queries(replayed.out, replaying), queries(recorded.out, recording));
}

}  // namespace
