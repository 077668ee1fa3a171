// The console as a person (or a script) uses it: the hst program run on a script, and the Console class
// driven line by line with the plug-in loaded the way the program loads it.
#include <gtest/gtest.h>
#include <hst/resource.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "console.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "host/reset.h"
#include "model/design.h"
#include "render/render.h"
#include "resource/rscdefs.h"
#include "select/selection.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "view/views.h"

namespace {

const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

using hst::testing::ProgramRun;
using hst::testing::runProgram;

TEST(ConsoleProgram, PrintsPublishedFieldsExactly) {
  ProgramRun run = runProgram(
      "PRINT selectorGlobals.typemask[2]\nPRINT selectorGlobals.classMask\nPRINT selectorModeGlobals.mode\n",
      "--design " + kSample + " --app pickattr");
  EXPECT_EQ(run.out,
            "selectorGlobals.typemask[2] = -17\n"
            "selectorGlobals.classMask = 65535\n"
            "selectorModeGlobals.mode = 3\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ConsoleProgram, AFailingLineIsReportedAndTheScriptGoesOn) {
  ProgramRun run = runProgram(
      "PRINT selectorGlobals.nosuch\n"
      "OPEN /no/such/drawing.json\n"
      "PICKATTR NOSUCH thing\n"
      "SET selectorGlobals.textString = \"" +
          std::string(200, 'x') +
          "\"\n"
          "PRINT selectorModeGlobals.mode\n",
      "--design " + kSample + " --app pickattr");
  EXPECT_EQ(run.out, "selectorModeGlobals.mode = 3\n");
  std::istringstream errors(run.err);
  std::vector<std::string> lines;
  for (std::string line; std::getline(errors, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << run.err;
  EXPECT_NE(lines[0].find("nosuch"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("/no/such/drawing.json"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("PICKATTR NOSUCH"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("textString"), std::string::npos) << lines[3];
  EXPECT_EQ(run.status, 1);
}

TEST(ConsoleProgram, AMissingPluginOrDrawingIsReportedAtStart) {
  ProgramRun run =
      runProgram("PRINT selectorModeGlobals.mode\n", "--design /no/such.json --app nosuchplugin");
  EXPECT_NE(run.err.find("/no/such.json"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("nosuchplugin"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 1);
}

// A drawing that cannot be opened at start stops the console before the script runs: going on would run it
// on the empty drawing. A folder is named as one, at start and by OPEN.
TEST(ConsoleProgram, AFolderIsNoDrawing) {
  hst::testing::TempDir dir("folder");
  const std::string folder = dir.file("plans");
  const std::string dxfFolder = dir.file("plan.dxf");
  ASSERT_EQ(system(("mkdir -p " + folder + " " + dxfFolder).c_str()), 0);
  for (const std::string& path : {folder, dxfFolder}) {
    SCOPED_TRACE(path);
    ProgramRun run = runProgram("LEVELS\n", "--design " + path + " --app pickattr");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: " + path + ": is a folder, not a drawing file\nhst: stopped: the drawing " +
                           path + " could not be opened\n");
    EXPECT_EQ(run.status, 1);
  }
  ProgramRun run = runProgram("OPEN " + folder + "\nLEVELS\n", "--design " + kSample + " --app pickattr");
  EXPECT_EQ(run.err, "<stdin>:1: error: " + folder + ": is a folder, not a drawing file\n");
  EXPECT_NE(run.out.find("2 Walls locked=0 color=3\n"), std::string::npos) << run.out;  // the drawing stays

  // A folder given as the script is not an empty script.
  const std::string command = std::string(HST_TEST_BIN) + "/hst --script " + folder + " 2>" + dir.file("err");
  EXPECT_NE(std::system(command.c_str()), 0);
  const std::string err = hst::testing::slurp(dir.file("err"));
  EXPECT_EQ(err, "error: " + folder + ": is a folder, not a script\n");
}

// A script that cannot be opened, or that fails to read part way, names the file (and the line it stopped
// at) and fails the run: the lines it did not reach never ran.
TEST(ConsoleProgram, AScriptThatCannotBeReadIsNamed) {
  hst::testing::TempDir dir("unreadable");
  const std::string missing = dir.file("missing.txt");
  struct Case {
    std::string script;
    std::string err;
  } cases[] = {
      {missing, "error: " + missing + ": cannot read the script: No such file or directory\n"},
      // Opens, and its first read fails: offset 0 of the program's own memory is never mapped.
      {"/proc/self/mem", "error: /proc/self/mem: line 1: cannot read: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string command =
        std::string(HST_TEST_BIN) + "/hst --script " + c.script + " >/dev/null 2>" + dir.file("err");
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string err = hst::testing::slurp(dir.file("err"));
    EXPECT_EQ(err, c.err);
  }
}

// A dialog that the plug-in's resource file lacks, or holds damaged, is named by the file and the dialog.
TEST(ConsoleProgram, ADialogThatCannotBeOpenedNamesTheResourceFile) {
  hst::testing::TempDir dir("dialogs");
  std::filesystem::copy_file(std::string(HST_TEST_BIN) + "/pickattr.so", dir.file("pickattr.so"));
  std::filesystem::copy_file(std::string(HST_TEST_BIN) + "/pickattr.rsc", dir.file("pickattr.rsc"));
  RscFileHandle file = 0;
  ASSERT_EQ(hstResource_openFile(&file, dir.file("pickattr.rsc").c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
  const char damaged[] = "{\"items\": 7";
  ASSERT_EQ(hstResource_delete(file, hst::resource::kDialog, 2), HST_SUCCESS);
  ASSERT_EQ(hstResource_add(file, hst::resource::kDialog, 2, damaged, sizeof damaged - 1, 0), HST_SUCCESS);
  ASSERT_EQ(hstResource_closeFile(file), HST_SUCCESS);

  const std::string rsc = dir.file("pickattr.rsc");
  ProgramRun run =
      runProgram("OPENDIALOG 99\nOPENDIALOG 2\nOPENDIALOG 3\n", "--app " + dir.file("pickattr.so"));
  EXPECT_EQ(run.err, "<stdin>:1: error: " + rsc +
                         ": dialog 99: no such dialog in the file\n<stdin>:2: error: " + rsc +
                         ": dialog 2: not a dialog definition the host can read\n");
  EXPECT_EQ(run.status, 1);
}

// A failing line of a script file names the file and the line; an interactive line or a line of standard
// input given no name has no prefix beyond "<stdin>".
TEST(ConsoleProgram, ScriptErrorsNameTheFileAndLine) {
  hst::testing::TempDir dir("script");
  const std::string script = dir.file("keyins.txt");
  std::ofstream(script) << "# a comment\nPICKATTR TYPE NONE\n\nVALUE 1 7 3\nPRINT selectorGlobals.nosuch\n";
  const std::string command = std::string(HST_TEST_BIN) + "/hst --design " + kSample +
                              " --app pickattr --script " + script + " 2>" + dir.file("err") + " >/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
  const std::string err = hst::testing::slurp(dir.file("err"));
  EXPECT_EQ(err, script + ":4: error: dialog 1 is not open\n" + script +
                     ":5: error: selectorGlobals has no field \"nosuch\"\n");
}

// What a newcomer types wrong about levels: a name the drawing lacks is told, one in the wrong case is found.
TEST(ConsoleProgram, LevelNamesNotFoundAreToldAndCaseIsForgiven) {
  ProgramRun run = runProgram(
      "PICKATTR LEVEL Walls,Nowhere\nPICKATTR LEVEL walls\nPICKATTR TYPE NONE\n"
      "PICKATTR TYPE LINE\nPICKATTR EXECUTE\n",
      "--design " + kSample + " --app pickattr");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "message center [warning]: Level not found: \"Nowhere\" - model \"Default\" has no level of that name; "
      "the levels found are selected\n"
      "message: 4 elements selected\n");  // the lines of Walls, no more
}

// A DXF drawing at start and by OPEN: its unmapped entities are told once on standard output, the key-ins
// work on it, and a drawing whose entities all map says nothing.
TEST(ConsoleProgram, ADxfDrawingTellsWhatItCouldNotMap) {
  const std::string fixtures = std::string(HST_TEST_FIXTURES) + "/dxf/";
  hst::testing::TempDir dir("dxf");
  std::ofstream(dir.file("line.dxf"))
      << "0\nSECTION\n2\nENTITIES\n0\nLINE\n5\n2A\n10\n0\n11\n1\n0\nENDSEC\n0\nEOF\n";
  ProgramRun run = runProgram(
      "PICKATTR TYPE NONE\nPICKATTR TYPE MULTILINE\nPICKATTR EXECUTE\nSELECTION\n"
      "OPEN " +
          dir.file("line.dxf") + "\nELEMENTS\n",
      "--design " + fixtures + "more_kinds.dxf --app pickattr");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, fixtures +
                         "more_kinds.dxf: 1 entity could not be mapped (stored as type 200): WIPEOUT 1\n" +
                         "message: 1 element selected\nselected 1\n136 id=65 type=36 handle=41\n" +
                         "0 id=42 type=3 level=1 color=bylevel style=bylevel weight=bylevel class=0 "
                         "component=0 "
                         "handle=2A\n");
  EXPECT_EQ(run.status, 0);
}

class ConsoleSession : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::ConsoleOptions options;
    options.design = kSample;
    options.apps = {"pickattr"};
    ASSERT_EQ(console_.start(options), 0) << err_.str();
  }
  void TearDown() override { hst::host::resetHost(); }
  std::string run(const std::string& line) {
    out_.str("");
    EXPECT_TRUE(console_.execute(line)) << line << ": " << err_.str();
    return out_.str();
  }
  std::ostringstream out_, err_;
  hst::Console console_{out_, err_};
};

TEST_F(ConsoleSession, SetThenPrintRoundTripsEachKindOfField) {
  struct Case {
    const char* access;
    const char* value;
    const char* printed;
  } cases[] = {
      {"selectorGlobals.colorOn", "1", "1"},
      {"selectorGlobals.typemask[3]", "0xFFEF", "-17"},
      {"selectorGlobals.classMask", "0x8001", "32769"},
      {"selectorGlobals.textHeight", "2.5", "2.5"},
      {"selectorGlobals.cellNames", "\"door,window\"", "\"door,window\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    run(std::string("SET ") + c.access + " = " + c.value);
    EXPECT_EQ(run(std::string("print ") + c.access), std::string(c.access) + " = " + c.printed + "\n");
  }
}

TEST_F(ConsoleSession, LevelsAndAnotherDrawing) {
  std::string levels = run("LEVELS");
  EXPECT_NE(levels.find("1 Default locked=0 color=0\n"), std::string::npos) << levels;
  EXPECT_NE(levels.find("6 Grid locked=1 color=8\n"), std::string::npos) << levels;
  run("OPEN " + kSample);
  EXPECT_EQ(run("PRINT selectorModeGlobals.mode"), "selectorModeGlobals.mode = 3\n");
}

TEST_F(ConsoleSession, DialogActionsWriteTheBoundFields) {
  run("DIALOG PICKATTR");
  EXPECT_NE(run("DIALOGS").find("dialog 1 "), std::string::npos);
  run("TOGGLE 1 6");    // the colour toggle
  run("VALUE 1 7 12");  // the colour combo box
  run("VALUE 1 14 2");  // the mode option button: display
  EXPECT_EQ(run("PRINT selectorGlobals.colorOn"), "selectorGlobals.colorOn = 1\n");
  EXPECT_EQ(run("PRINT selectorGlobals.color"), "selectorGlobals.color = 12\n");
  EXPECT_EQ(run("PRINT selectorModeGlobals.mode"), "selectorModeGlobals.mode = 2\n");

  struct Bad {
    const char* line;
    const char* says;
  } bad[] = {
      {"TOGGLE 1 16", "not a toggle"},  // the Execute button
      {"VALUE 1 14 9", "no option"},
      {"PRESS 7 0", "not open"},
      {"PRESS 1", "dialog id and an item index"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    err_.str("");
    EXPECT_FALSE(console_.execute(b.line));
    EXPECT_NE(err_.str().find(b.says), std::string::npos) << err_.str();
  }
  run("CLOSE 1");
  EXPECT_EQ(run("DIALOGS"), "no dialog is open\n");
}

// A list's rows as DIALOGS <dialog> <index> lists them, and a person's clicks on them.
TEST_F(ConsoleSession, ListRowsAndClicks) {
  run("DIALOG PICKATTR");
  std::string levels = run("DIALOGS 1 3");
  EXPECT_EQ(levels.rfind("[3] lvLs 101 \"Levels\", 8 rows, selected {}", 0), 0u) << levels;
  EXPECT_NE(levels.find("\n  1 \"Walls\" info=2\n"), std::string::npos) << levels;
  run("CLICK 1 3 1 2");
  levels = run("DIALOGS 1 3");
  EXPECT_NE(levels.find("selected {1}"), std::string::npos) << levels;
  EXPECT_NE(levels.find("\n  1 \"Walls\" info=2 selected\n"), std::string::npos) << levels;

  struct Bad {
    const char* line;
    const char* says;
  } bad[] = {
      {"CLICK 1 3 8", "no row 8"},    {"CLICK 1 3 1 3", "usage: CLICK"}, {"CLICK 1 6 0", "not a list"},
      {"DIALOGS 1 99", "no item 99"}, {"DIALOGS 1 x", "usage: DIALOGS"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    err_.str("");
    EXPECT_FALSE(console_.execute(b.line));
    EXPECT_NE(err_.str().find(b.says), std::string::npos) << err_.str();
  }
}

// Every number a host command reads is checked against what it stands for: nothing wraps onto another
// item, dialog or element, and a word that is no number says so.
TEST_F(ConsoleSession, NumbersAreRangeCheckedNotWrapped) {
  run("DIALOG PICKATTR");
  struct Bad {
    const char* line;
    std::string error;
  } bad[] = {
      {"TOGGLE 1 4294967302", "4294967302 is out of range for an item index (-2147483648 to 2147483647)"},
      {"LOCATE 4294967296", "4294967296 is out of range for a file position (0 to 4294967295)"},
      {"LOCATE -1", "-1 is out of range for a file position (0 to 4294967295)"},
      {"CLOSE 4294967297", "4294967297 is out of range for a dialog id (-2147483648 to 2147483647)"},
      {"CLOSE 1 4294967297", "4294967297 is out of range for an action code (-2147483648 to 2147483647)"},
      {"VALUE 1 7 purple", "\"purple\" is not an integer (a value)"},
      {"VALUE 1 7 18446744073709551616",
       "18446744073709551616 is out of range for a value (-9223372036854775808 to 9223372036854775807)"},
      {"SELECT 1 20 0 4294967296", "4294967296 is out of range for a row (-2147483648 to 2147483647)"},
      {"MENU 1 20 1x", "\"1x\" is not an integer (a value)"},
      {"REPLY 99999999999", "99999999999 is out of range for a reply (-2147483648 to 2147483647)"},
      {"PRESS 1 010x", "\"010x\" is not an integer (an item index)"},
      {"VIEW 4294967296 never.png",
       "usage: VIEW <view> <file> [--size <width>x<height>] [--window <x1> <y1> <x2> <y2>]"},
      {"VIEW 0 never.png --size 4294967396x100", "--size expects <width>x<height>, each from 1 to " +
                                                     std::to_string(hst::render::kMaxSide) +
                                                     ", not 4294967396x100"},
      {"SET selectorGlobals.textHeight = nan",
       "\"nan\" is not a finite number (selectorGlobals.textHeight is a double)"},
      {"SET selectorGlobals.textHeight = inf",
       "\"inf\" is not a finite number (selectorGlobals.textHeight is a double)"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    err_.str("");
    EXPECT_FALSE(console_.execute(b.line));
    EXPECT_EQ(err_.str(), std::string("error: ") + b.error + "\n");
  }
  // Nothing was flipped, closed or stored; hexadecimal and signs still read.
  EXPECT_EQ(run("PRINT selectorGlobals.colorOn"), "selectorGlobals.colorOn = 0\n");
  EXPECT_EQ(run("PRINT selectorGlobals.textHeight"), "selectorGlobals.textHeight = 0\n");
  EXPECT_NE(run("DIALOGS").find("dialog 1 "), std::string::npos);
  run("TOGGLE 1 6");  // the colour toggle enables the colour box
  run("VALUE 1 7 0xC");
  EXPECT_EQ(run("PRINT selectorGlobals.color"), "selectorGlobals.color = 12\n");
  run("CLOSE +1");
  EXPECT_EQ(run("DIALOGS"), "no dialog is open\n");
}

TEST(ConsoleJournal, AReplayedJournalLeavesTheSameRecordsAndSelection) {
  hst::testing::TempDir dir("journal");
  const std::string journal = dir.file("session.txt");
  const char* probe =
      "PRINT selectorGlobals.typemask[0]\nPRINT selectorGlobals.typemask[1]\nPRINT selectorGlobals.colorOn\n"
      "PRINT selectorGlobals.color\nPRINT selectorModeGlobals.inclusive\nPRINT selectorGlobals.textString\n"
      "SELECTION\n";
  // A session with key-ins, a typed assignment and dialog edits, recorded.
  ProgramRun recorded = runProgram(std::string("PICKATTR TYPE NONE\n"
                                               "PICKATTR TYPE LINE,ARC,SHAPE\n"
                                               "SET selectorGlobals.textString = \"Room\"\n"
                                               "DIALOG PICKATTR\n"
                                               "TOGGLE 1 6\n"
                                               "VALUE 1 7 3\n"
                                               "PICKATTR SENSE INCLUSIVE\n"
                                               "PICKATTR EXECUTE\n") +
                                       probe,
                                   "--journal " + journal + " --design " + kSample + " --app pickattr");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  // The journal is a console script that opens the drawing and loads the plug-in itself: replayed on a
  // fresh console it ends in the same state.
  const std::string text = hst::testing::slurp(journal);
  EXPECT_EQ(text.find("TOGGLE"), std::string::npos) << "dialog actions are journaled by their effect";
  ProgramRun replayed = runProgram(text + probe, "");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  auto tail = [](const std::string& out) { return out.substr(out.find("selectorGlobals.typemask[0]")); };
  EXPECT_EQ(tail(replayed.out), tail(recorded.out));
  EXPECT_NE(recorded.out.find("selectorGlobals.colorOn = 1"), std::string::npos) << recorded.out;
}

using hst::testing::slurp;

// What a person's dialog actions open through a hook, a data point for the sampling tool and the answer to a
// question are journaled too, so that the replay ends with the same dialogs open and the same criteria.
TEST(ConsoleJournal, OpeningsDataPointsAndAnswersReplay) {
  hst::testing::TempDir dir("journal");
  const std::string journal = dir.file("session.txt");
  const char* probe =
      "DIALOGS\nPRINT selectorGlobals.typemask[0]\nPRINT selectorGlobals.cellNames\n"
      "PRINT selectorGlobals.filledOn\n";
  ProgramRun recorded = runProgram(std::string("DIALOG PICKATTR\n"
                                               "PRESS 1 12\n"  // Properties...: dialog 8
                                               "TOGGLE 8 2\n"  // the fill criterion on
                                               "REPLY 5\n"     // no to the closing question
                                               "CLOSE 1 4\n"   // so dialog 8 stays open
                                               "PICKATTR SAMPLE\n"
                                               "ACCEPT 1280\n") +  // the cell DOOR
                                       probe,
                                   "--journal " + journal + " --design " + kSample + " --app pickattr");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  std::string text = slurp(journal);
  EXPECT_NE(text.find("OPENDIALOG 8 "), std::string::npos) << text;
  ProgramRun replayed = runProgram(text + probe, "");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  auto tail = [](const std::string& out) { return out.substr(out.find("dialog ")); };
  EXPECT_EQ(tail(replayed.out), tail(recorded.out));
  EXPECT_NE(recorded.out.find("dialog 8 \"Properties\""), std::string::npos) << recorded.out;
  EXPECT_NE(recorded.out.find("cellNames = \"DOOR\""), std::string::npos) << recorded.out;
}

// A journal that cannot be written is an error and a failing exit status, and keeps whole lines only; it
// never replaces the drawing or the script, and what it cannot hold is not run.
TEST(ConsoleJournal, FailuresAreReportedAndNothingIsReplaced) {
  hst::testing::TempDir dir("journalfail");
  std::string script;
  for (int i = 0; i < 200; ++i) script += "PICKATTR COLOR " + std::to_string(i % 200) + "\n";
  const std::string scriptFile = dir.file("keyins.txt");
  std::ofstream(scriptFile) << script;
  const std::string selfFile = dir.file("self.txt");
  const std::string drawing = dir.file("drawing.json");
  std::filesystem::copy_file(kSample, drawing);
  const std::string sampleBytes = slurp(kSample);
  const std::string hst = std::string(HST_TEST_BIN) + "/hst";
  const std::string ownRsc = slurp(std::string(HST_TEST_BIN) + "/pickattr.rsc");

  struct Case {
    const char* what;
    std::string command;  // run by sh, standard error into err
    std::string says;
  } cases[] = {
      {"a device that is full", hst + " --journal /dev/full --app pickattr --script " + scriptFile,
       "error: cannot write the journal /dev/full: No space left on device; the journal is stopped"},
      // A file size limit stands for a disk that fills up: the write is cut short.
      {"a disk that fills up",
       "trap '' XFSZ; ulimit -f 10; exec " + hst + " --journal " + dir.file("cut.txt") +
           " --app pickattr --script " + scriptFile,
       "error: cannot write the journal " + std::string(dir.file("cut.txt")) +
           ": File too large; the journal is stopped"},
      {"the script as the journal",
       hst + " --journal " + scriptFile + " --app pickattr --script " + scriptFile,
       "error: the journal would replace " + std::string(scriptFile) + ", the script being read"},
      {"standard input as the journal",
       hst + " --journal " + scriptFile + " --app pickattr --script - <" + scriptFile,
       "error: the journal would replace " + std::string(scriptFile) + ", the script being read"},
      {"the drawing as the journal",
       hst + " --journal " + drawing + " --design " + drawing + " --app pickattr --script " + scriptFile,
       "error: the journal would replace " + std::string(drawing) + ", the drawing to open"},
      {"JOURNAL onto the open drawing",
       "printf 'JOURNAL " + drawing + "\\n' | " + hst + " --design " + drawing + " --app pickattr",
       "error: the journal would replace " + std::string(drawing) + ", the open drawing"},
      {"JOURNAL onto the script",
       "printf 'JOURNAL " + selfFile + "\\n' >" + selfFile + "; " + hst + " --app pickattr --script " +
           selfFile,
       "error: the journal would replace " + selfFile + ", the script being read"},
      {"JOURNAL onto the open settings file",
       "printf 'PICKATTR SETTINGS\\nJOURNAL " + dir.file("pickattr.rsc") +
           "\\n' | CX_PICKATTR=" + dir.path() + " " + hst + " --app pickattr",
       "error: the journal would replace " + dir.file("pickattr.rsc") + ", an open resource file"},
      {"JOURNAL onto the plug-in's own resource file",
       "printf 'JOURNAL " + std::string(HST_TEST_BIN) + "/pickattr.rsc\\n' | " + hst + " --app pickattr",
       "error: the journal would replace " + std::string(HST_TEST_BIN) +
           "/pickattr.rsc, a file of plug-in PICKATTR"},
      {"a key-in holding a carriage return",
       "printf 'PICKATTR TEXTSTRING a\\rb\\nPRINT selectorGlobals.textString\\n' | " + hst + " --journal " +
           dir.file("cr.txt") + " --app pickattr",
       "error: a line holding a carriage return cannot be journaled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string scriptBefore = slurp(scriptFile);
    int status = std::system(("(" + c.command + ") >" + dir.file("out") + " 2>" + dir.file("err")).c_str());
    const std::string err = slurp(dir.file("err"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << "\n" << err;
    EXPECT_NE(err.find(c.says + "\n"), std::string::npos) << err;
    EXPECT_EQ(slurp(scriptFile), scriptBefore);
    EXPECT_EQ(slurp(drawing), sampleBytes);
  }
  EXPECT_EQ(slurp(selfFile), "JOURNAL " + selfFile + "\n");
  EXPECT_EQ(slurp(std::string(HST_TEST_BIN) + "/pickattr.rsc"), ownRsc);
  EXPECT_EQ(slurp(dir.file("pickattr.rsc")).rfind("SQLite format 3", 0), 0u);
  // The cut journal holds its first lines and then the first lines of the script, whole.
  const std::string journal = slurp(dir.file("cut.txt"));
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), '\n');
  const size_t first = journal.find("PICKATTR COLOR ");
  ASSERT_NE(first, std::string::npos) << journal;
  const std::string cut = journal.substr(first);
  EXPECT_EQ(script.compare(0, cut.size(), cut), 0) << cut;
  EXPECT_LT(cut.size(), script.size());
  // The line with a carriage return did not run and is not in the journal.
  EXPECT_EQ(slurp(dir.file("out")), "selectorGlobals.textString = \"\"\n");
  EXPECT_EQ(slurp(dir.file("cr.txt")).find("TEXTSTRING"), std::string::npos);
}

// A journal started while the plug-in has its settings file open leaves the handle out: in a replay the
// number would name no file, or another one.
TEST(ConsoleJournal, AnOpenFileHandleIsNotRepeated) {
  hst::testing::TempDir dir("handle");
  setenv("CX_PICKATTR", dir.path().c_str(), 1);
  const std::string journal = dir.file("journal.txt");
  ProgramRun run = runProgram("PICKATTR SETTINGS\nJOURNAL " + journal + "\nPICKATTR COLOR 3\n",
                              "--design " + kSample + " --app pickattr");
  unsetenv("CX_PICKATTR");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string text = slurp(journal);
  EXPECT_EQ(text.find("SET selectorModeGlobals.settingsFile"), std::string::npos) << text;
  EXPECT_NE(
      text.find("\n# selectorModeGlobals.settingsFile holds the handle of an open file: not repeated\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("SET selectorModeGlobals.mode = 3\n"), std::string::npos) << text;
}

// Every published field and bit mask, and with `sets` the selection set, the display set and the open
// dialogs: what a replay must reproduce.
std::string recordsAndSets(bool sets) {
  std::string text;
  for (const hst::cexpr::Variable* variable : hst::cexpr::variables()) {
    for (const hst::resource::FieldDesc& field : variable->type.fields) {
      std::string value, error;
      hst::cexpr::formatAccess(variable->name + "." + field.name, &value, &error);
      text += variable->name + "." + field.name + " = " + value + "\n";
    }
  }
  for (const std::string& name : hst::dialog::bitMaskVariableNames())
    text += name + " = " + hst::dialog::formatBitMask(*hst::dialog::findBitMaskVariable(name)) + "\n";
  if (!sets) return text;
  // A dialog that a push button opened (8, the properties) is not opened by a replay: no line stands for its
  // opening (docs/console.md). The others are.
  std::istringstream dialogs(hst::dialog::describeDialogs());
  std::string opened;
  for (std::string line; std::getline(dialogs, line);)
    if (line.rfind("dialog 8 ", 0) != 0) opened += line + "\n";
  return text + hst::select::describeSelection() + hst::view::describeDisplaySet() + opened;
}

// Random runs of key-ins, assignments and dialog actions (closing and reopening dialogs, typing into items
// whose key-in changed their field behind them) replay on a fresh host: recorded from the start, to the same
// records, selection and display set and open dialogs; recorded from a JOURNAL in the middle, to the same
// records and level mask (the sets and dialogs as they stood at the JOURNAL are not repeated:
// docs/console.md).
TEST(ConsoleJournal, RandomRunsReplayExactly) {
  const char* const lines[] = {
      "PICKATTR TYPE NONE",
      "PICKATTR TYPE LINE,ARC,SHAPE",
      "PICKATTR TYPE ALL",
      "PICKATTR COLOR 3",
      "PICKATTR COLOR ON",
      "PICKATTR COLOR OFF",
      "PICKATTR WEIGHT 2",
      "PICKATTR WEIGHT ON",
      "PICKATTR SENSE EXCLUSIVE",
      "PICKATTR SENSE INCLUSIVE",
      "PICKATTR MODE DISPLAY",
      "PICKATTR MODE SELECTION",
      "PICKATTR CELL DOOR",
      "PICKATTR SHAREDCELL S1",
      "PICKATTR TEXTSTRING Room",
      "PICKATTR CLASS PRIMARY",
      "PICKATTR EXECUTE",
      "PICKATTR EXECUTE",
      "SET selectorGlobals.colorOn = 1",
      "SET selectorGlobals.color = 5",
      "DIALOG PICKATTR",
      "DIALOG PICKATTR",
      "TOGGLE 1 6",
      "TOGGLE 1 10",
      "VALUE 1 7 2",
      "VALUE 1 7 4",
      "VALUE 1 11 1",
      "VALUE 1 13 0",
      "VALUE 1 14 2",
      "PRESS 1 16",
      "CLOSE 1",
      "CLOSE 1 2",
      "PICKATTR DIALOG SHAREDCELL",
      "TYPEIN 3 0 S1",
      "TYPEIN 3 0 S2,S3",
      "CLOSE 3",
      "PICKATTR DIALOG CELL",
      "TYPEIN 2 0 DOOR",
      "CLOSE 2 2",
      "PICKATTR LEVEL NONE",
      "PICKATTR LEVEL Default",
      "PICKATTR LEVEL ALL",
      "PICKATTR LEVEL Walls,Doors",
      "CLICK 1 3 1",
      "CLICK 1 3 2 2",
      "PRESS 1 5",
      "PRESS 1 12",
      "TOGGLE 8 0",
      "CLOSE 8",
      "PRESS 1 2",
      "SELECT 1 0 1 9",
  };
  hst::testing::TempDir dir("replay");
  const std::string journal = dir.file("journal.txt");
  std::mt19937 random(1414);
  for (int run = 0; run < 300; ++run) {
    const bool fromStart = run % 3 != 2;
    const int count = std::uniform_int_distribution<int>(4, 18)(random);
    const int journalAt = fromStart ? 0 : std::uniform_int_distribution<int>(1, count - 1)(random);
    std::vector<std::string> script;
    for (int i = 0; i < count; ++i) script.push_back(lines[random() % std::size(lines)]);
    std::string recorded, replayed, shown;
    for (const std::string& line : script) shown += "  " + line + "\n";
    SCOPED_TRACE("run " + std::to_string(run) +
                 (fromStart ? "" : ", JOURNAL before line " + std::to_string(journalAt + 1)) + ":\n" + shown);
    {
      std::ostringstream out, err;
      hst::Console console(out, err);
      hst::ConsoleOptions options;
      options.design = kSample;
      options.apps = {"pickattr"};
      if (fromStart) options.journal = journal;
      ASSERT_EQ(console.start(options), 0) << err.str();
      for (int i = 0; i < count; ++i) {
        if (!fromStart && i == journalAt) {
          ASSERT_TRUE(console.execute("JOURNAL " + journal)) << err.str();
        }
        console.execute(script[i]);
      }
      recorded = recordsAndSets(fromStart);
    }
    hst::host::resetHost();
    {
      std::ostringstream out, err;
      hst::Console console(out, err);
      std::ifstream in(journal);
      console.runStream(in);
      replayed = recordsAndSets(fromStart);
    }
    hst::host::resetHost();
    EXPECT_EQ(replayed, recorded) << "journal:\n" << slurp(journal);
    if (replayed != recorded) break;
  }
}

TEST_F(ConsoleSession, HelpListsHostCommandsAndKeyins) {
  std::string help = run("HELP");
  for (const char* word : {"PRINT", "SET", "OPEN", "LEVELS", "DIALOG PICKATTR", "PICKATTR COLOR ON",
                           "HELP <key-in>", "docs/keyins.md"})
    EXPECT_NE(help.find(word), std::string::npos) << word;

  // Every key-in that HELP lists has its part in the reference, which starts at its heading.
  std::istringstream lines(help.substr(help.find("Key-ins of the loaded plug-ins")));
  std::string line;
  std::getline(lines, line);
  int described = 0;
  while (std::getline(lines, line)) {
    const std::string keyin = line.substr(0, line.find("  "));
    SCOPED_TRACE(keyin);
    const std::string part = run("HELP " + keyin);
    EXPECT_EQ(part.rfind("### ", 0), 0u) << part;
    EXPECT_NE(part.find("`" + keyin + "`"), std::string::npos) << part;
    EXPECT_EQ(part.find("\n#"), std::string::npos) << "one part only: " << part;
    ++described;
  }
  EXPECT_EQ(described, 39);
  EXPECT_EQ(run("help pickattr color off"), run("HELP PICKATTR COLOR"));  // one part, several key-ins
  err_.str("");
  EXPECT_FALSE(console_.execute("HELP PICKATTR COLOUR"));
  EXPECT_EQ(err_.str(), "error: no key-in \"PICKATTR COLOUR\" is described; HELP lists them\n");
}

// PRINT of a record names its fields as access strings, each one printable.
TEST_F(ConsoleSession, PrintOfARecordListsItsFields) {
  std::istringstream lines(run("PRINT selectorGlobals"));
  std::set<std::string> fields;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(^(selectorGlobals\.\w+)(\[\d+\])? (\w+)$)")));
    fields.insert(line);
    run("PRINT " + std::string(m[1]) + (m[2].matched && m[3] != "char" ? "[0]" : ""));
  }
  for (const char* field : {"selectorGlobals.typemask[8] int16", "selectorGlobals.colorOn int32",
                            "selectorGlobals.textString[128] char", "selectorGlobals.textHeight double"})
    EXPECT_EQ(fields.count(field), 1u) << field;
  err_.str("");
  EXPECT_FALSE(console_.execute("PRINT"));
  EXPECT_NE(err_.str().find("published: selectorGlobals selectorModeGlobals"), std::string::npos)
      << err_.str();
}

// The status bar's count after a line that executes, in each mode; nothing after a line that does not.
TEST_F(ConsoleSession, TheCountFollowsAnExecute) {
  run("PICKATTR TYPE NONE");
  const struct Step {
    const char* line;
    const char* shows;
  } steps[] = {
      {"PICKATTR TYPE LINE,ARC", ""},
      {"PICKATTR EXECUTE",
       "message center [info]: Elements on locked levels were left out.\n"
       "message: 7 elements selected\n"},
      {"PICKATTR EXECUTE",
       "message center [info]: Elements on locked levels were left out.\n"
       "message: 7 elements selected\n"},  // the same count, told again
      {"PICKATTR TYPE CELL", ""},
      {"PICKATTR MODE DISPLAY", ""},
      {"PICKATTR EXECUTE",
       "message center [info]: Elements on locked levels were left out.\n"
       "message: 9 elements displayed\n"},
      {"PICKATTR OFF", ""},
      {"PICKATTR EXECUTE", "message: all elements displayed\n"},
      {"PICKATTR MODE SELECTION", ""},
      {"PICKATTR EXECUTE", ""},  // off: the selection, empty already, stays so
      {"PICKATTR ON", ""},
      {"PICKATTR LEVEL Doors", ""},
      {"PICKATTR EXECUTE", "message: 3 elements selected\n"},
      {"SELECTION", "selected 3\n864 id=108 type=16\n976 id=109 type=16\n1280 id=112 type=2\n"},
      {"PICKATTR TYPE NONE", ""},
      {"PICKATTR TYPE CELL", ""},
      {"PICKATTR EXECUTE", "message: 1 element selected\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line);
    EXPECT_EQ(run(step.line), step.shows);
  }
  EXPECT_EQ(run("OPEN " + kSample), "");  // another drawing: no count
}

// SELECTION and DISPLAY write their listing to a file after '>'; an element from DXF names its handle.
TEST_F(ConsoleSession, SelectionAndDisplayGoToAFile) {
  hst::testing::TempDir dir("listing");
  run("OPEN " + std::string(HST_TEST_FIXTURES) + "/dxf/entities.dxf");
  run("PICKATTR TYPE NONE");
  run("PICKATTR TYPE LINE");
  run("PICKATTR EXECUTE");
  const std::string shown = run("SELECTION");
  EXPECT_NE(shown.find(" type=3 handle="), std::string::npos) << shown;
  EXPECT_EQ(run("SELECTION > " + dir.file("picked.txt")), "");
  EXPECT_EQ(run("SELECTION >\"" + dir.file("again.txt") + "\""), "");
  for (const char* name : {"picked.txt", "again.txt"}) {
    const std::string text = hst::testing::slurp(dir.file(name));
    EXPECT_EQ(text, shown) << name;
  }
  run("PICKATTR MODE DISPLAY");
  run("PICKATTR EXECUTE");
  const std::string display = run("DISPLAY");
  EXPECT_NE(display.find(" type=3 handle="), std::string::npos) << display;
  run("DISPLAY > " + dir.file("display.txt"));
  const std::string text = hst::testing::slurp(dir.file("display.txt"));
  EXPECT_EQ(text, display);

  const struct Bad {
    std::string line;
    const char* says;
  } bad[] = {
      {"SELECTION > " + dir.file("no/such/folder.txt"), "cannot write "},
      {"SELECTION >", "usage: SELECTION [> <file>]"},
      {"DISPLAY picked.txt", "usage: DISPLAY [> <file>]"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    err_.str("");
    EXPECT_FALSE(console_.execute(b.line));
    EXPECT_NE(err_.str().find(b.says), std::string::npos) << err_.str();
  }
}

// ELEMENTS on the bundled drawing: every line in the fixed form, file positions ascending, components right
// after their header, every keyword type, tag elements naming a listed host, and a type no keyword names.
TEST_F(ConsoleSession, ElementsListsTheSampleInFileOrder) {
  const std::regex fixed(
      R"(^(\d+) id=(\d+) type=(\d+) level=\d+ color=(\d+|bylevel|bycell) style=(-?\d+|bylevel|bycell) )"
      R"(weight=(\d+|bylevel|bycell) class=\d+ component=([01])( components=(\d+))?(.*)$)");
  std::istringstream lines(run("ELEMENTS"));
  std::string line;
  std::set<int> types;
  std::set<std::string> ids;
  std::vector<std::string> tagHosts;
  long previous = -1;
  int componentsLeft = 0;  // of the complex element being listed
  size_t count = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, fixed));
    EXPECT_GT(std::stol(m[1]), previous);
    previous = std::stol(m[1]);
    ids.insert(m[2]);
    types.insert(std::stoi(m[3]));
    EXPECT_EQ(m[7] == "1", componentsLeft > 0);
    if (componentsLeft > 0) --componentsLeft;
    if (m[9].matched && m[7] == "0") componentsLeft = std::stoi(m[9]);
    std::smatch host;
    std::string rest = m[10];
    if (std::regex_search(rest, host, std::regex(R"( host=(\d+)$)"))) {
      EXPECT_EQ(m[3], "37");
      tagHosts.push_back(host[1]);
    }
    ++count;
  }
  EXPECT_EQ(componentsLeft, 0);
  EXPECT_EQ(count, hst::model::elementCount(hstModelRef_getActive()));
  for (int type :
       {2, 3, 4, 6, 7, 11, 12, 14, 15, 16, 17, 18, 19, 23, 24, 27, 33, 35, 36, 87, 94, 105, 37, 66})
    EXPECT_EQ(types.count(type), 1u) << "type " << type;
  EXPECT_FALSE(tagHosts.empty());
  for (const std::string& id : tagHosts) EXPECT_EQ(ids.count(id), 1u) << "host " << id;

  // The cell DOOR, its components, then its tags.
  std::string all = run("elements");
  EXPECT_NE(all.find(" id=112 type=2 level=3 color=4 style=0 weight=0 class=0 component=0 components=2 "
                     "name=\"DOOR\"\n"),
            std::string::npos);
  EXPECT_NE(all.find(" DOOR.WIDTH=900 host=112\n"), std::string::npos);
  EXPECT_NE(all.find(" name=\"COLUMN\" props=attributes linkages=21033\n"), std::string::npos);
}

}  // namespace
