// The edit commands at the console: CHANGE, DELETE, UNDO, REDO, EXPORT and SAVE on the selection set, their
// output and error lines, the questions before losing work, a journal that replays to the same saved
// bytes, and files that a full disk or a missing folder leave as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "console.h"
#include "dialog/actions.h"
#include "host/reset.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace {

// The tests that save work on a copy in a TempDir. BadInputIsRefusedWithALineNamingIt opens this
// file in place, and none of its lines may succeed in saving.
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";
// Each line ends in a newline, so the text can be put in front of a script for runProgram or split
// with getline, as SetUp does. On the sample it selects 7 elements, the count the tests' output
// lines expect.
const std::string kSelectLinesAndArcs =
    "PICKATTR MODE SELECTION\nPICKATTR TYPE NONE\nPICKATTR TYPE LINE,ARC\nPICKATTR EXECUTE\n";

using hst::testing::ProgramRun;
using hst::testing::runProgram;
using hst::testing::splitLines;
using hst::testing::TempDir;

using hst::testing::slurp;

TEST(EditCommands, ChangeDeleteUndoRedoPrintWhatTheyDid) {
  TempDir dir("edits");
  const std::string drawing = dir.file("plan.json");
  std::filesystem::copy_file(kSample, drawing);
  // The order carries the test: five changes, then a delete, so the first UNDO brings back the
  // elements and the second takes off only the level change, which REDO puts on again. EXPORT,
  // SAVE and ELEMENTS then all see the same state.
  ProgramRun run = runProgram(kSelectLinesAndArcs +
                                  "CHANGE COLOR 7\n"
                                  "CHANGE WEIGHT BYLEVEL\n"
                                  "CHANGE STYLE Dotted\n"
                                  "CHANGE STYLE 2147483646\n"  // BYCELL as its number
                                  "CHANGE LEVEL Doors\n"
                                  "DELETE\n"
                                  "UNDO\n"
                                  "UNDO\n"
                                  "REDO\n"
                                  "EXPORT " +
                                  dir.file("rows.csv") +
                                  "\n"
                                  "SAVE\n"
                                  "ELEMENTS\n",
                              "--design " + drawing + " --app pickattr");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // Compared as one unbroken block, so an extra line between these fails the test. DELETE empties
  // the selection and its UNDO restores it, hence the two message lines. The level change reports
  // 7 elements when made but 5 when undone or redone; the two counts are not interchangeable.
  const std::string expected =
      "changed 7 elements\n"
      "changed 7 elements\n"
      "changed 7 elements\n"
      "changed 7 elements\n"
      "changed 7 elements\n"
      "deleted 7 elements\n"
      "message: 0 elements selected\n"
      "undone: DELETE (7 elements)\n"
      "message: 7 elements selected\n"
      "undone: CHANGE LEVEL Doors (5 elements)\n"
      "redone: CHANGE LEVEL Doors (5 elements)\n"
      "exported 7 elements to " +
      dir.file("rows.csv") + "\nsaved " + drawing + "\n";
  EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  // One row shows the whole session: style=bycell comes from the number 2147483646, and level=3
  // from the redone level change, as element 101 starts on level 2.
  EXPECT_NE(run.out.find("0 id=101 type=3 level=3 color=7 style=bycell weight=bylevel"), std::string::npos)
      << run.out;
  // The file has one line more than the 7 elements exported.
  EXPECT_EQ(splitLines(slurp(dir.file("rows.csv"))).size(), 8u);
  // What was saved is what the session had: opened again, it lists the same elements.
  ProgramRun reread = runProgram("ELEMENTS\n", "--design " + drawing);
  // The second run loads no app and gives one command, so its whole output is the listing and must
  // occur as it stands in the first run's output.
  EXPECT_NE(run.out.find(reread.out), std::string::npos) << reread.out;
}

TEST(EditCommands, BadInputIsRefusedWithALineNamingIt) {
  // Each row is one script line and a part of the error it must give. Nothing is selected in this
  // run, so a bad value has to be reported before the empty selection is. UNDO and REDO find
  // nothing because no earlier row makes an edit. The twenty-digit colour does not fit in 64 bits
  // and must be refused, not wrapped into range.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"CHANGE", "usage: CHANGE LEVEL <name> | COLOR <n> | STYLE <n|name> | WEIGHT <n>"},
      {"CHANGE SIZE 3", "CHANGE takes LEVEL, COLOR, STYLE or WEIGHT, not \"SIZE\""},
      {"CHANGE COLOR 256",
       "256 is not a colour: expected 0 to 255, BYLEVEL (4294967295) or BYCELL (4294967294)"},
      {"CHANGE COLOR red", "\"red\" is not a colour"},
      {"CHANGE COLOR 99999999999999999999", "is not a colour"},
      {"CHANGE WEIGHT 32", "32 is not a weight: expected 0 to 31"},
      {"CHANGE WEIGHT -1", "-1 is not a weight"},
      {"CHANGE STYLE Wavy", "no line style \"Wavy\" in model \"Default\""},
      {"CHANGE STYLE 2147483648", "2147483648 is not a line style"},
      {"CHANGE LEVEL Roof", "no level \"Roof\" in model \"Default\""},
      {"DELETE now", "usage: DELETE"},
      {"UNDO", "nothing to undo"},
      {"REDO", "nothing to redo"},
      {"EXPORT", "usage: EXPORT <file>"},
      {"EXPORT rows.txt", "rows.txt: EXPORT writes .csv and .json files"},
      {"EXPORT rows.dxf", "rows.dxf: only a drawing read from DXF exports DXF"},
      {"EXPORT /no/such/folder/rows.csv", "cannot write /no/such/folder/rows.csv: No such file or directory"},
      {"SAVE plan.txt", "plan.txt: SAVE writes design files, named .json"},
      {"SAVE plan.dxf", "plan.dxf: a design file is not saved as DXF"},
      {"SAVE /no/such/folder/plan.json", "cannot write /no/such/folder/plan.json: No such file or directory"},
  };
  std::string script;
  for (const Case& c : cases) script += std::string(c.line) + "\n";
  ProgramRun run = runProgram(script, "--design " + kSample + " --app pickattr");
  const std::vector<std::string> errors = splitLines(run.err);
  // ASSERT, because the loop below pairs errors[i] with cases[i] and would read past the table if
  // there were more errors than rows. Equal counts also show that a failed line does not stop the
  // script.
  ASSERT_EQ(errors.size(), std::size(cases)) << run.err;
  for (size_t i = 0; i < errors.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_NE(errors[i].find(cases[i].error), std::string::npos) << errors[i];
  }
  EXPECT_EQ(run.status, 1);
  // Nothing selected is no edit.
  run = runProgram("CHANGE COLOR 3\nDELETE\n", "--design " + kSample + " --app pickattr");
  // Compared whole, so the script name, the line numbers and the order are held too. CHANGE has a
  // good colour here, which leaves the empty selection as the only reason to refuse.
  EXPECT_EQ(run.err,
            "<stdin>:1: error: CHANGE: nothing is selected\n<stdin>:2: error: DELETE: nothing is selected\n");
}

// A DXF drawing saves as DXF: the changed entities rewritten, UNDO back to the file's own bytes, EXPORT of
// the selected entities; a journal of the session replays to the same bytes.
TEST(EditCommands, ADxfDrawingSavesAsDxf) {
  TempDir dir("dxf");
  const std::string start = dir.file("plan.dxf"), changed = dir.file("changed.dxf"),
                    undone = dir.file("undone.dxf"), picked = dir.file("picked.dxf");
  std::filesystem::copy_file(std::string(HST_TEST_FIXTURES) + "/dxf/entities.dxf", start);
  const std::string original = slurp(start);
  // The changed drawing is saved before UNDO and the undone one after it, each under its own name,
  // so both states can be compared with the original. The two SAVE lines between them must fail
  // without ending the session or touching the undo history.
  ProgramRun run =
      runProgram(kSelectLinesAndArcs + "CHANGE COLOR 5\nSAVE " + changed + "\nEXPORT " + picked +
                     "\nSAVE x.json\nSAVE /no/such/folder/plan.dxf\nUNDO\nSAVE " + undone + "\n",
                 "--journal " + dir.file("journal.txt") + " --design " + start + " --app pickattr");
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> errors = splitLines(run.err);
  ASSERT_EQ(errors.size(), 2u) << run.err;
  EXPECT_NE(errors[0].find("x.json: a drawing read from DXF is saved as DXF; SAVE writes .dxf files"),
            std::string::npos)
      << errors[0];
  EXPECT_NE(errors[1].find("cannot write /no/such/folder/plan.dxf: No such file or directory"),
            std::string::npos)
      << errors[1];
  EXPECT_NE(run.out.find("saved " + changed), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("entities to " + picked), std::string::npos) << run.out;
  const std::string bytes = slurp(changed), exported = slurp(picked);
  EXPECT_NE(bytes, original);
  EXPECT_EQ(slurp(undone), original);
  EXPECT_LT(exported.size(), original.size());
  // The source must stay as it was for another reason as well: the replay below opens it again as
  // its starting point.
  EXPECT_EQ(slurp(start), original);
  // Removed so that the comparisons below can only pass on files the replay wrote itself.
  std::filesystem::remove(changed);
  std::filesystem::remove(picked);
  // Run without options: the drawing and the app have to come from the journal.
  ProgramRun replayed = runProgram(slurp(dir.file("journal.txt")), "");
  EXPECT_EQ(slurp(changed), bytes) << replayed.err;
  EXPECT_EQ(slurp(picked), exported);
}

// Runs a Console inside the test process, so a test can look at the result, the output and the
// state after each line. Every test starts with the sample's lines and arcs selected in drawing_,
// with no edit made, and with an identical second drawing in other_.
class EditSession : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(kSample, drawing_);
    std::filesystem::copy_file(kSample, other_);
    hst::ConsoleOptions options;
    options.design = drawing_;
    options.apps = {"pickattr"};
    // A failed ASSERT in SetUp keeps the test body from running, so no test works on a drawing
    // that did not open.
    ASSERT_EQ(console_.start(options), 0) << err_.str();
    std::istringstream select(kSelectLinesAndArcs);
    for (std::string line; std::getline(select, line);) run(line);
  }
  // Runs after a failed test as well, so the next one does not inherit its host state.
  void TearDown() override { hst::host::resetHost(); }
  // Both streams are emptied first, so the returned text and err_ belong to this line alone; read
  // err_ before the next call. Pass ok as false for a line that must be refused.
  std::string run(const std::string& line, bool ok = true) {
    out_.str("");
    err_.str("");
    EXPECT_EQ(console_.execute(line), ok) << line << ": " << err_.str();
    return out_.str();
  }
  // Members are built in this order and destroyed in reverse: the paths need the folder, and the
  // console needs the streams it is given, so keep console_ last.
  TempDir dir_{"session"};
  const std::string drawing_ = dir_.file("plan.json"), other_ = dir_.file("other.json");
  std::ostringstream out_, err_;
  hst::Console console_{out_, err_};
};

// Opening another drawing over edits not saved asks first; the answer by default is no.
TEST_F(EditSession, OpeningOverUnsavedEditsAsksFirst) {
  // An edit first, since without one there would be nothing to lose and no question.
  run("CHANGE COLOR 9");
  run("OPEN " + other_, false);
  EXPECT_NE(err_.str().find(other_ + " not opened: " + drawing_ + " has changes that are not saved"),
            std::string::npos)
      << err_.str();
  EXPECT_NE(run("ELEMENTS").find("0 id=101 type=3 level=2 color=9"), std::string::npos);
  // Saved, it opens without a question; and SAVE then writes the drawing opened, not the first one.
  EXPECT_EQ(run("SAVE"), "saved " + drawing_ + "\n");
  // Empty output means no alert was printed.
  EXPECT_EQ(run("OPEN " + other_), "");
  // Kept to show that the later SAVE leaves the first drawing alone. PICKATTR EXECUTE then selects
  // in the newly opened drawing, with the mode and types set in SetUp. The comma in the text
  // searched for keeps a longer number such as 1010 from matching.
  const std::string first = slurp(drawing_);
  run("PICKATTR EXECUTE");
  run("DELETE");
  EXPECT_EQ(run("SAVE"), "saved " + other_ + "\n");
  EXPECT_EQ(slurp(drawing_), first);
  EXPECT_EQ(slurp(other_).find("\"id\": 101,"), std::string::npos);
  // An answered yes lets the open go on and the edits go.
  run("UNDO");
  // The UNDO after SAVE makes the drawing differ from its file again, so the open has to ask.
  // REPLY 4 is queued beforehand and answers yes. Colour 9 in the listing proves the switch, as
  // other_ never had it.
  run("REPLY 4");
  EXPECT_NE(run("OPEN " + drawing_).find("alert: "), std::string::npos);
  EXPECT_NE(run("ELEMENTS").find("0 id=101 type=3 level=2 color=9"), std::string::npos);
}

// Quitting over edits not saved asks as opening does; saved (or answered yes) it quits.
TEST_F(EditSession, QuittingOverUnsavedEditsAsksFirst) {
  for (const char* word : {"QUIT", "EXIT"}) {
    SCOPED_TRACE(word);
    // The fixture's console and the previous round have used the host already; each round starts
    // from a reset one.
    hst::host::resetHost();
    hst::Console console(out_, err_);
    hst::ConsoleOptions options;
    options.design = drawing_;
    options.apps = {"pickattr"};
    ASSERT_EQ(console.start(options), 0) << err_.str();
    // A colour the drawing has not had yet (the first round saves its own).
    const std::string change = std::string("CHANGE COLOR ") + (std::string(word) == "QUIT" ? "9" : "10");
    for (const std::string& line :
         {std::string("PICKATTR MODE SELECTION"), std::string("PICKATTR EXECUTE"), change})
      ASSERT_TRUE(console.execute(line)) << line;
    err_.str("");
    out_.str("");
    // A refused quit is a failed line and must leave quitRequested false, or the caller would end
    // the session anyway.
    EXPECT_FALSE(console.execute(word));
    EXPECT_FALSE(console.quitRequested());
    EXPECT_NE(out_.str().find("alert: " + drawing_ +
                              " has changes that are not saved. Quit and lose them? [reply No]"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(
        err_.str().find("not quit: " + drawing_ +
                        " has changes that are not saved (SAVE them, or REPLY 4 before QUIT to lose them)"),
        std::string::npos)
        << err_.str();
    out_.str("");
    if (std::string(word) == "QUIT") {
      ASSERT_TRUE(console.execute("SAVE"));  // saved, it quits without a question
    } else {
      ASSERT_TRUE(console.execute("REPLY 4"));
    }
    EXPECT_TRUE(console.execute(word));
    EXPECT_TRUE(console.quitRequested());
    // Holds for both words: after SAVE, QUIT prints no question, so both sides are true; after
    // REPLY 4, EXIT still prints it, so both are false.
    EXPECT_EQ(out_.str().find("Quit and lose") == std::string::npos, std::string(word) == "QUIT")
        << out_.str();
  }
}

// A drawing another program rewrote since it was opened is not overwritten without a yes.
TEST_F(EditSession, SavingOverAFileChangedByAnotherProgramAsksFirst) {
  run("CHANGE COLOR 9");
  // The added newline changes the file's bytes but leaves it valid JSON. The temporary stream
  // closes at the end of the statement, so the text is on disk before SAVE looks.
  std::ofstream(drawing_, std::ios::app) << "\n";  // another program's edit
  const std::string theirs = slurp(drawing_);
  run("SAVE", false);
  EXPECT_NE(err_.str().find(drawing_ + ": changed by another program since it was opened; not saved"),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(slurp(drawing_), theirs);
  run("REPLY 4");
  EXPECT_NE(run("SAVE").find("saved " + drawing_), std::string::npos);
  EXPECT_NE(slurp(drawing_), theirs);
  // The earlier reply is used up, so a question here would get the default no and fail the line.
  EXPECT_EQ(run("SAVE"), "saved " + drawing_ + "\n") << "its own save is no other program's";
}

// A session of edits journaled and replayed on a copy of the starting drawing saves the same bytes.
TEST(EditJournal, AReplaySavesTheSameBytes) {
  TempDir dir("journal");
  const std::string start = dir.file("start.json"), saved = dir.file("saved.json");
  std::filesystem::copy_file(kSample, start);
  // SAVE goes to another name, so start.json is still the starting drawing when the journal is
  // replayed. The selection changes to texts halfway, which means the replay must repeat the
  // PICKATTR lines too, not just the edits.
  ProgramRun recorded =
      runProgram(kSelectLinesAndArcs +
                     "CHANGE COLOR 5\nCHANGE LEVEL Annotation\nDELETE\nUNDO\n"
                     "PICKATTR TYPE NONE\nPICKATTR TYPE TEXT\nPICKATTR EXECUTE\n"
                     "CHANGE STYLE BYLEVEL\nDELETE\nUNDO\nREDO\nEXPORT " +
                     dir.file("rows.json") + "\nSAVE " + saved + "\n",
                 "--journal " + dir.file("journal.txt") + " --design " + start + " --app pickattr");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string bytes = slurp(saved), rows = slurp(dir.file("rows.json"));
  // Without this, two empty results would compare equal.
  ASSERT_FALSE(bytes.empty());
  std::filesystem::remove(saved);
  std::filesystem::remove(dir.file("rows.json"));
  ProgramRun replayed = runProgram(slurp(dir.file("journal.txt")), "");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(slurp(saved), bytes);
  EXPECT_EQ(slurp(dir.file("rows.json")), rows);
}

// A line that a REPLY refused leaves neither itself nor the reply in the journal: replayed, the reply would
// stay queued and answer the next question instead.
TEST(EditJournal, ARefusedOpenTakesItsReplyAlong) {
  TempDir dir("journal");
  const std::string start = dir.file("start.json"), other = dir.file("other.json");
  std::filesystem::copy_file(kSample, start);
  std::filesystem::copy_file(kSample, other);
  // The first OPEN is answered no by REPLY 5 and leaves the edit in place, so the second one asks
  // again and is let through by REPLY 4. LEVELS stands between them as an ordinary line after the
  // refusal.
  ProgramRun recorded =
      runProgram(kSelectLinesAndArcs + "CHANGE COLOR 5\nREPLY 5\nOPEN " + other + "\nLEVELS\nREPLY 4\nOPEN " +
                     other + "\nELEMENTS\n",
                 "--journal " + dir.file("journal.txt") + " --design " + start + " --app pickattr");
  EXPECT_EQ(recorded.status, 1) << recorded.err;  // the refused open
  EXPECT_NE(recorded.err.find(other + " not opened"), std::string::npos) << recorded.err;
  const std::string journal = slurp(dir.file("journal.txt"));
  EXPECT_EQ(journal.find("REPLY 5"), std::string::npos) << journal;
  EXPECT_NE(journal.find("REPLY 4\nOPEN " + other + "\n"), std::string::npos) << journal;
  ProgramRun replayed = runProgram(journal + "ELEMENTS\n", "");
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  // Two questions were printed; the last is that of the accepted open. What follows its line is
  // the ELEMENTS listing of the other drawing, which the replay must print as well.
  const std::string listing = recorded.out.substr(recorded.out.rfind("alert: "));
  EXPECT_NE(replayed.out.find(listing.substr(listing.find('\n') + 1)), std::string::npos) << replayed.out;
}

// The same for a person's answer given while the question waits (the page's message box).
TEST_F(EditSession, ARefusalAnsweredWhileItWaitsLeavesNothingInTheJournal) {
  const std::string journal = dir_.file("journal.txt");
  run("JOURNAL " + journal);
  run("CHANGE COLOR 9");
  // The waiter is called while execute is still busy with QUIT or OPEN, so REPLY enters the same
  // console a second time, from inside the first call.
  hst::dialog::setQuestionWaiter([this](const hst::dialog::Question&) { console_.execute("REPLY 5"); });
  run("QUIT", false);
  run("OPEN " + other_, false);
  // Taken out before the fixture goes, because the function holds this and would otherwise be
  // called on a destroyed object.
  hst::dialog::setQuestionWaiter(nullptr);
  EXPECT_FALSE(console_.quitRequested());
  run("JOURNAL OFF");
  const std::string text = slurp(journal);
  EXPECT_EQ(text.find("REPLY"), std::string::npos) << text;
  EXPECT_EQ(text.find("OPEN " + other_), std::string::npos) << text;
  // Shows that the journal was recording; the two searches above would also pass on an empty file.
  EXPECT_NE(text.find("CHANGE COLOR 9\n"), std::string::npos) << text;
}

// A full disk (a file size limit here) fails VIEW, SAVE, EXPORT and a listing, and leaves each file whole.
TEST(EditCommands, AFullDiskLeavesEveryFileAsItWas) {
  TempDir dir("full");
  const std::string picture = dir.file("plan.png"), svg = dir.file("plan.svg"),
                    drawing = dir.file("plan.json"), rows = dir.file("rows.csv"),
                    listing = dir.file("elements.txt");
  // Known contents make a cut or emptied file show up below.
  for (const std::string& file : {picture, svg, rows, listing}) std::ofstream(file) << "what was there";
  // Enough lines that every output takes more than the limit.
  std::string elements;
  // An element takes about 60 characters, so 400 come to over 20,000 bytes, well past the 4096
  // that the limit allows.
  for (int i = 0; i < 400; ++i)
    elements += std::string(i == 0 ? "" : ",") + R"({"kind": "line", "level": 1, "points": [[0, )" +
                std::to_string(i) + "], [1000, " + std::to_string(i * 7) + "]]}";
  std::ofstream(drawing) << R"({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, )"
                         << R"("name": "A"}], "elements": [)" << elements << "]}]}";
  const std::string original = slurp(drawing);
  std::ofstream(dir.file("script")) << "PICKATTR MODE SELECTION\nPICKATTR EXECUTE\nCHANGE COLOR 9\nVIEW 0 "
                                    << picture << "\nVIEW 0 " << svg << "\nSAVE\nEXPORT " << rows
                                    << "\nSELECTION > " << listing << "\n";
  // Going over the limit normally kills the process with SIGXFSZ. Ignored here, and still ignored
  // after exec, it lets the write fail with "File too large" instead. Bash is named because its
  // ulimit -f counts in 1024 bytes, while the shell that std::system starts may use another unit.
  // The out and err files are under the limit too.
  const std::string command = "trap '' XFSZ; ulimit -f 4; exec " + std::string(HST_TEST_BIN) +
                              "/hst --design " + drawing + " --app pickattr --script " + dir.file("script") +
                              " >" + dir.file("out") + " 2>" + dir.file("err");
  ASSERT_NE(std::system(("bash -c \"" + command + "\"").c_str()), 0);
  const std::string err = slurp(dir.file("err"));
  // One line each for the two VIEWs, SAVE, EXPORT and the redirected SELECTION: each failure is
  // reported and the script goes on.
  EXPECT_EQ(splitLines(err).size(), 5u) << err;
  for (const std::string& file : {picture, svg, drawing, rows, listing}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(slurp(file), file == drawing ? original : "what was there");
    EXPECT_NE(err.find("cannot write " + file + ": File too large"), std::string::npos) << err;
  }
  size_t files = 0;
  // Counts names that begin with a dot; a temporary file under another kind of name would not be
  // noticed.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files += entry.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0u) << "no temporary file is left";
}

// HELP and docs/console.md name every host command.
TEST(EditCommands, EveryHostCommandIsDocumented) {
  const std::string doc = slurp(std::string(HST_SOURCE_DIR) + "/docs/console.md");
  const std::string help = hst::Console::help();
  for (const std::string& word : hst::Console::commandWords()) {
    SCOPED_TRACE(word);
    bool inTable = false;
    std::istringstream rows(doc);
    for (std::string row; std::getline(rows, row);)
      inTable |= row.rfind("| `", 0) == 0 && row.find("`" + word) != std::string::npos;
    EXPECT_TRUE(inTable);
    // The two spaces are the indent of a command in the help text, so a word used inside a
    // sentence there does not pass.
    EXPECT_NE(help.find("  " + word), std::string::npos);
  }
}

}  // namespace
