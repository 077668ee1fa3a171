// The resource compiler, run as the build runs it, and the resource file it makes for the plug-in.
#include <hst/dialog.h>
#include <hst/resource.h>
#include <hst/stringlist.h>

#include "app/records.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace hst::resource;

using hst::testing::slurp;

// Replaces a file that exists. The stream closes on return, so a compiler run started next reads
// the whole text.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

struct Outcome {
  // Stays -1 when rcomp did not exit by itself, for example when a signal ended it, so such a run
  // matches no expected status.
  int status = -1;  // exit status
  std::string err;  // what it wrote on standard error
};

// Runs the real rcomp program on sources written to a fresh temporary folder, then looks at its
// exit status, its messages, the files it left and, through the resource functions, the output it
// made.
class Rcomp : public ::testing::Test {
 protected:
  // The tests do not close the handles they get from open(); this reset is the only cleanup after
  // them.
  void TearDown() override { hst::resource::resetResources(); }

  // Runs rcomp with `args` from the test folder, so that file names in messages are as given.
  Outcome rcomp(const std::string& args) {
    std::string errPath = dir_ + "/stderr.txt";
    // HST_TEST_BIN is a string literal joined to its neighbours at compile time. The folder is
    // quoted, but `args` is not: the shell splits it into words, so an argument with a space needs
    // quotes of its own.
    std::string cmd = "cd '" + dir_ + "' && '" HST_TEST_BIN "/rcomp' " + args + " 2> '" + errPath + "'";
    int raw = std::system(cmd.c_str());
    Outcome r;
    // system() returns a wait status, not an exit code; exit code 2 has to be unpacked from it
    // before it can be compared.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = slurp(errPath);
    // Removed so that leftovers() sees only what rcomp itself wrote.
    fs::remove(errPath);
    return r;
  }

  // `extra` is put straight behind the source name, so it has to begin with a space.
  Outcome compile(const std::string& source, const std::string& extra = "") {
    writeFile(dir_ + "/src.r", source);
    return rcomp("-o out.rsc src.r" + extra);
  }

  // Files in the test folder other than the sources: what a run left behind.
  std::set<std::string> leftovers() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      // The size test comes first because size() is unsigned: for a one-letter name, size() - 2
      // would wrap to a huge position and substr would throw.
      if (n.size() < 2 || n.substr(n.size() - 2) != ".r") names.insert(n);
    }
    return names;
  }

  // Uses EXPECT because ASSERT needs a function returning void. After a failure the caller goes on
  // with whatever handle it gets.
  RscFileHandle open() {
    RscFileHandle f = 0;
    EXPECT_EQ(hstResource_openFile(&f, out_.c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
    return f;
  }

  hst::testing::TempDir tmp_{"rcomp"};
  // Both depend on tmp_ and must stay declared after it.
  std::string dir_ = tmp_.path(), out_ = tmp_.file("out.rsc");
};

std::string message(RscFileHandle f, int list, int index) {
  char buffer[256];
  StatusInt st = hstResource_loadFromStringList(buffer, f, list, index, sizeof buffer);
  // A failure comes back as text, "<status N>", so that a comparison shows the status and a caller
  // can look for '<' to tell it from a message.
  return st == HST_SUCCESS ? std::string(buffer) : "<status " + std::to_string(st) + ">";
}

// True when one line of `err` is `file:line: ...` and holds `text`.
bool reported(const std::string& err, const std::string& file, int line, const std::string& text) {
  std::istringstream in(err);
  // The match is anchored at the start of the line, and place and text must be on the same line:
  // the right text reported for another line does not count.
  std::string prefix = file + ":" + std::to_string(line) + ": ";
  for (std::string l; std::getline(in, l);)
    if (l.rfind(prefix, 0) == 0 && l.find(text) != std::string::npos) return true;
  return false;
}

// A raw string, so the backslashes in the messages reach rcomp as typed. The fields of "rec" end
// at bytes 4, 12, 20 and 32; the hole from 20 to 24 is allowed, as fields need only be apart and
// inside the size.
const char kGoodSource[] = R"(# every kind of block
include "more.r"
typedesc "rec" size 32 {
  int32  on        @0     # comment after a field
  int16  words[4]  @4
  char   name[8]   @12
  double h         @24
}
commands 1 {
  0x1010000 pick on
  0x2010000 DIALOG PICK
}
messages 1 {
  1 "one"
  3 "q\"\\\tx\x41"
}
strings 101 info 2 {
  "Line" 0 3
  5 "Five" 7
  "Six"
}
menu 101 { "All" 101 }
synonyms 801 {
  tBtn 1
}
dialog 1 "Main" hook 1 {
  tBtn 1 "On" access "rec.on" hook 4 mask 0x10
  oBtn 2 "Mode" access "rec.words[3]" options {
    "A" 1
    "B" -2 }
  pMen 101 "Menu"
  lBox 3 rows { "r1" "r2" } disabled synonyms 801
  pBtn 4 "Go" button 102 arg 3 command 0x11d0000
  dTxt 5 access "rec.name"
  lBox 6 columns 4 access "rec.on" value info 1
  lvLs 7 access "levelMask"
  pBtn -3 "OK" opens 1 close 1 journal
}
)";

// Compiles one source with every kind of block and reads each block back through the library, so
// the compiler's writing and the library's reading are held against each other.
TEST_F(Rcomp, GoodSourceRoundTrips) {
  // The source includes this file, so it must exist before the compile; its list 2 must end up in
  // the same output as list 1.
  writeFile(dir_ + "/more.r", "messages 2 {\n  0 \"from the include\"\n}\n");
  // Fixes the mask so that the expected mode does not depend on who runs the test: 0666 without
  // 022 is 0644. The old mask is put back before the first ASSERT, which could leave the function.
  mode_t mask = umask(022);
  Outcome r = compile(kGoodSource);
  umask(mask);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Readable by every user that loads the plug-in, as any new file is.
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/out.rsc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  RscFileHandle f = open();

  char ident[32];
  ASSERT_EQ(hstResource_getIdentification(ident, f, sizeof ident), HST_SUCCESS);
  // The identification used when the command line gives none.
  EXPECT_STREQ(ident, "pickattr");

  // A type is looked up by its name, while the other blocks below are loaded by their number.
  TypeDesc t;
  ASSERT_EQ(loadTypeByName(f, "rec", t), HST_SUCCESS);
  EXPECT_EQ(t.size, 32u);
  ASSERT_EQ(t.fields.size(), 4u);
  EXPECT_EQ(t.fields[1].name, "words");
  EXPECT_EQ(t.fields[1].type, FieldType::Int16);
  EXPECT_EQ(t.fields[1].count, 4u);
  EXPECT_EQ(t.fields[3].offset, 24u);

  CommandTableDef c;
  ASSERT_EQ(load(f, 1, c), HST_SUCCESS);
  ASSERT_EQ(c.commands.size(), 2u);
  EXPECT_EQ(c.commands[0].words, (std::vector<std::string>{"PICK", "ON"}));  // words are stored upper case
  EXPECT_EQ(c.commands[0].number, 0x1010000u);

  EXPECT_EQ(message(f, 1, 1), "one");
  EXPECT_EQ(message(f, 1, 2), "");  // a gap is an empty entry
  // The source has an escaped quote, an escaped backslash, a tab, a plain x and \x41, which is the
  // letter A.
  EXPECT_EQ(message(f, 1, 3), "q\"\\\txA");
  EXPECT_EQ(message(f, 2, 0), "from the include");

  StringList* list = hstStringList_loadResource(f, 101);
  ASSERT_NE(list, nullptr);
  // "Line" is row 0, "Five" asks for row 5 and "Six" takes the next one, 6, so there are 7 rows,
  // with 1 to 4 as empty filler.
  EXPECT_EQ(hstStringList_getCount(list), 7);
  EXPECT_EQ(hstStringList_getInfoFieldCount(list), 2);
  const struct {
    int row;
    const char* text;
    int32_t info0, info1;
  } kRows[] = {{0, "Line", 0, 3}, {1, "", 0, 0}, {5, "Five", 7, 0}, {6, "Six", 0, 0}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.row);
    const char* s = nullptr;
    int32_t* info = nullptr;
    ASSERT_EQ(hstStringList_getMember(&s, &info, list, row.row), HST_SUCCESS);
    EXPECT_STREQ(s, row.text);
    EXPECT_EQ(info[0], row.info0);
    EXPECT_EQ(info[1], row.info1);
  }
  // The list is the caller's to destroy.
  hstStringList_destroy(list);

  MenuDef m;
  ASSERT_EQ(load(f, 101, m), HST_SUCCESS);
  ASSERT_EQ(m.entries.size(), 1u);
  EXPECT_EQ(m.entries[0].value, 101);
  SynonymsDef s;
  ASSERT_EQ(load(f, 801, s), HST_SUCCESS);
  EXPECT_EQ(s.items, (std::vector<std::pair<uint32_t, int>>{{HST_ITEM_TOGGLE, 1}}));

  DialogDef d;
  ASSERT_EQ(load(f, 1, d), HST_SUCCESS);
  EXPECT_EQ(d.title, "Main");
  EXPECT_EQ(d.hookId, 1);
  // The items keep the order of the source, so the checks below go by position: items[0] is the
  // first tBtn and items[8] the last pBtn.
  ASSERT_EQ(d.items.size(), 9u);
  EXPECT_EQ(d.items[0].type, HST_ITEM_TOGGLE);
  EXPECT_EQ(d.items[0].access, "rec.on");
  EXPECT_EQ(d.items[0].hookId, 4);
  EXPECT_EQ(d.items[0].mask, 0x10);
  ASSERT_EQ(d.items[1].options.size(), 2u);
  EXPECT_EQ(d.items[1].options[1].label, "B");
  EXPECT_EQ(d.items[1].options[1].value, -2);
  EXPECT_EQ(d.items[2].type, HST_ITEM_MENU);
  EXPECT_EQ(d.items[3].rows, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_FALSE(d.items[3].enabled);
  EXPECT_EQ(d.items[3].synonymsId, 801);
  // The word `button` fills pushButtonArg and `arg` fills itemArg; they are easily mixed up.
  EXPECT_EQ(d.items[4].pushButtonArg, 102);
  EXPECT_EQ(d.items[4].itemArg, 3);
  EXPECT_EQ(d.items[4].commandNumber, 0x11d0000u);
  EXPECT_EQ(d.items[5].type, HST_ITEM_TEXT);
  // This item gives neither columns nor a value: the defaults are one column and -1 for no info
  // field.
  EXPECT_EQ(d.items[5].columns, 1);
  EXPECT_EQ(d.items[5].valueInfo, -1);
  EXPECT_EQ(d.items[6].columns, 4);
  EXPECT_EQ(d.items[6].valueInfo, 1);
  EXPECT_EQ(d.items[7].access, "levelMask");  // a bit mask the host is given at run time
  EXPECT_EQ(d.items[8].opensDialog, 1);
  EXPECT_EQ(d.items[8].closeAction, 1);
  // Only the item with the word `journal` is marked; its neighbour, checked next, is not.
  EXPECT_TRUE(d.items[8].journaled);
  EXPECT_FALSE(d.items[7].journaled);
  // No temporary file stays beside the output.
  EXPECT_EQ(leftovers(), std::set<std::string>{"out.rsc"});
}

TEST_F(Rcomp, IdentificationCanBeGiven) {
  // The single quotes are for the shell, so that both words arrive as one argument.
  ASSERT_EQ(compile("messages 1 { 0 \"x\" }\n", " --ident 'settings v2'").status, 0);
  RscFileHandle f = open();
  char ident[32];
  ASSERT_EQ(hstResource_getIdentification(ident, f, sizeof ident), HST_SUCCESS);
  EXPECT_STREQ(ident, "settings v2");
}

// Each source must fail with `file:line: ...` holding `text`, and leave no output.
struct ErrorCase {
  const char* what;
  const char* source;
  // Counted from 1, at the place where the fault shows: for a duplicate this is the second
  // definition, not the first.
  int line;
  const char* text;
};

const ErrorCase kErrors[] = {
    {"unknown block", "\nmenus 1 {\n}\n", 2, "expected a block"},
    {"dialog id twice", "dialog 1 \"A\" {\n}\ndialog 1 \"B\" {\n}\n", 3, "defined twice"},
    {"message and string list share ids", "messages 5 {\n}\nstrings 5 {\n}\n", 3, "already taken"},
    {"typedesc name twice", "typedesc \"t\" size 4 {\n}\ntypedesc \"t\" size 4 {\n}\n", 3, "defined twice"},
    {"overlapping fields", "typedesc \"t\" size 8 {\n  int32 a @0\n  int16 b @2\n}\n", 3, "overlaps"},
    {"field past the size", "typedesc \"t\" size 8 {\n  int32 a @0\n  double b @4\n}\n", 3, "past the size"},
    {"unknown field type", "typedesc \"t\" size 8 {\n  long a @0\n}\n", 2, "unknown field type 'long'"},
    {"array count 0", "typedesc \"t\" size 8 {\n  char a[0] @0\n}\n", 2, "out of range"},
    {"unknown item type", "dialog 1 \"A\" {\n  tBtn 1\n  xBox 2\n}\n", 3, "unknown item type 'xBox'"},
    {"item twice", "dialog 1 \"A\" {\n  tBtn 1\n  tBtn 1\n}\n", 3, "given twice"},
    {"bad number", "dialog 1 \"A\" {\n  tBtn 12ab\n}\n", 2, "bad number '12ab'"},
    {"id out of range", "dialog 4294967296 \"A\" {\n}\n", 1, "out of range"},
    {"number too large", "commands 1 {\n  0x1ffffffffffffffff A\n}\n", 2, "too large"},
    {"command number 0", "commands 1 {\n  0 A\n}\n", 2, "out of range"},
    {"command without words", "commands 1 {\n  0x10000\n}\n", 2, "expected the command's words"},
    {"same command words twice", "commands 1 {\n  1 A ON\n  2 a on\n}\n", 3, "given twice"},
    {"message entry twice", "messages 1 {\n  1 \"a\"\n  1 \"b\"\n}\n", 3, "entry 1 is given twice"},
    {"message without index", "messages 1 {\n  \"a\"\n}\n", 2, "expected the entry index"},
    {"too many info values", "strings 1 info 1 {\n  \"a\" 1 2\n}\n", 2, "more info values"},
    {"text not closed", "messages 1 {\n  1 \"abc\n}\n", 2, "not closed"},
    {"unknown escape", "messages 1 {\n  1 \"a\\qb\"\n}\n", 2, "unknown escape"},
    {"block not closed", "menu 1 {\n  \"a\" 1\n", 3, "not closed with '}'"},
    {"text after the entry", "menu 1 {\n  \"a\" 1 2\n}\n", 2, "at the end of the entry"},
    {"two menu entries of one value", "menu 1 {\n  \"a\" 1\n  \"b\" 1\n}\n", 3,
     "two entries have the value 1"},
    {"option button without options", "dialog 1 \"A\" {\n  oBtn 1 \"x\"\n}\n", 2, "needs its options"},
    {"push-button argument on a toggle", "dialog 1 \"A\" {\n  tBtn 1 button 102\n}\n", 2,
     "only for push buttons"},
    {"attribute twice", "dialog 1 \"A\" {\n  tBtn 1 hook 4 hook 5\n}\n", 2, "'hook' is given twice"},
    {"options of one value", "dialog 1 \"A\" {\n  oBtn 1 options { \"a\" 1 \"b\" 1 }\n}\n", 2,
     "two entries have the value 1"},
    {"menu item without a menu", "dialog 1 \"A\" {\n  pMen 7\n}\n", 2, "menu 7, which is not defined"},
    {"columns on a toggle", "dialog 1 \"A\" {\n  tBtn 1 columns 2\n}\n", 2, "only for list boxes"},
    {"no columns", "dialog 1 \"A\" {\n  lBox 1 columns 0\n}\n", 2, "the number of columns"},
    {"value without info", "dialog 1 \"A\" {\n  lBox 1 value 2\n}\n", 2, "expected 'info'"},
    {"opens a missing dialog", "dialog 1 \"A\" {\n  pBtn 1 opens 5\n}\n", 2,
     "opens dialog 5, which is not defined"},
    {"undefined synonym list", "dialog 1 \"A\" {\n  tBtn 1 synonyms 9\n}\n", 2, "synonyms 9 is not defined"},
    {"access to a missing field",
     "typedesc \"rec\" size 4 {\n  int32 on @0\n}\ndialog 1 \"A\" {\n  tBtn 1 access \"Rec.off\"\n}\n", 5,
     "has no field off"},
    {"access index out of range",
     "typedesc \"rec\" size 8 {\n  int16 w[4] @0\n}\ndialog 1 \"A\" {\n  tBtn 1 access \"rec.w[4]\"\n}\n", 5,
     "out of range"},
    {"whole array bound",
     "typedesc \"rec\" size 8 {\n  int16 w[4] @0\n}\ndialog 1 \"A\" {\n  cmBx 1 access \"rec.w\"\n}\n", 5,
     "is an array"},
    {"toggle bound to a double",
     "typedesc \"rec\" size 8 {\n  double h @0\n}\ndialog 1 \"A\" {\n  tBtn 1 access \"rec.h\"\n}\n", 5,
     "needs an integer field"},
    {"access string without a field", "dialog 1 \"A\" {\n  tBtn 1 access \"rec\"\n}\n", 2,
     "bad access string"},
    {"missing include", "include \"nowhere.r\"\n", 1, "cannot read \"nowhere.r\""},
    {"file includes itself", "\ninclude \"src.r\"\n", 2, "included twice"},
};

TEST_F(Rcomp, ErrorsNameTheLineAndWriteNothing) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.what);
    // Each source overwrites the src.r of the case before, so all cases can share one folder.
    Outcome r = compile(c.source);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(reported(r.err, "src.r", c.line, c.text)) << r.err;
    // The folder starts empty of output, so even a partly written out.rsc would show here.
    EXPECT_EQ(leftovers(), std::set<std::string>{}) << r.err;
  }
}

TEST_F(Rcomp, ReportsEveryBadLineOfARun) {
  // A bad number is reported once, not again as a missing item id.
  Outcome r =
      compile("dialog 1 \"A\" {\n  xBox 1\n  tBtn 1\n  tBtn 2 hook -1\n  tBtn 3x\n}\nfoo\nmenu 2 {\n}\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(reported(r.err, "src.r", 2, "unknown item type")) << r.err;
  EXPECT_TRUE(reported(r.err, "src.r", 4, "hook id -1 is out of range")) << r.err;
  EXPECT_TRUE(reported(r.err, "src.r", 5, "bad number '3x'")) << r.err;
  EXPECT_TRUE(reported(r.err, "src.r", 7, "expected a block")) << r.err;
  EXPECT_NE(r.err.find("4 errors"), std::string::npos) << r.err;
}

TEST_F(Rcomp, ErrorInAnIncludedFileNamesThatFile) {
  fs::create_directory(dir_ + "/sub");
  writeFile(dir_ + "/sub/inner.r", "# inner\nmenu 3 {\n  \"a\" x\n}\n");
  Outcome r = compile("include \"sub/inner.r\"\n");
  EXPECT_EQ(r.status, 1);
  // The file is named as the include line wrote it, with its folder, and the line is counted
  // within that file.
  EXPECT_TRUE(reported(r.err, "sub/inner.r", 3, "expected the entry's value")) << r.err;
}

// A build that fails must not spoil the result of the last good one. The old bytes are kept for
// comparison, the second compile fails because list 1 is defined twice, and the third shows that
// replacing still works.
TEST_F(Rcomp, AFailedRunKeepsTheOldOutput) {
  ASSERT_EQ(compile("messages 1 { 1 \"old\" }\n").status, 0);
  std::string before = slurp(out_);
  // Without this, two empty reads would compare equal below and prove nothing.
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(compile("messages 1 { 1 \"new\" }\nmessages 1 { 1 \"twice\" }\n").status, 1);
  EXPECT_EQ(slurp(out_), before);
  EXPECT_EQ(leftovers(), std::set<std::string>{"out.rsc"});
  // A good run replaces it whole.
  ASSERT_EQ(compile("messages 1 { 1 \"new\" }\n").status, 0);
  RscFileHandle f = open();
  EXPECT_EQ(message(f, 1, 1), "new");
}

// A wrong command line gives status 2 and the usage text; trouble with a source gives status 1.
TEST_F(Rcomp, UsageErrors) {
  const char* kArgs[] = {"",
                         "src.r",
                         "-o out.rsc",
                         "-o out.rsc src.r other.r",
                         "-o out.rsc src.r --bad",
                         "-o out.rsc -o b.rsc src.r"};
  // The source exists, so a failure in the loop comes from the arguments and not from a file that
  // cannot be read.
  writeFile(dir_ + "/src.r", "");
  for (const char* args : kArgs) {
    SCOPED_TRACE(args);
    Outcome r = rcomp(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: rcomp"), std::string::npos);
  }
  Outcome r = rcomp("-o out.rsc missing.r");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("missing.r:0: cannot read the file"), std::string::npos) << r.err;
  // None of the runs, with bad arguments or with a missing source, made an output file.
  EXPECT_EQ(leftovers(), std::set<std::string>{});
}

// ---- pickattr.rsc, as the build made it ----

class PickattrRsc : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opened read-only: this is the build's own product, which the tests must leave as it is.
    ASSERT_EQ(hstResource_openFile(&file_, HST_TEST_BIN "/pickattr.rsc", HST_RSC_READ_ONLY), HST_SUCCESS);
  }
  void TearDown() override { hst::resource::resetResources(); }

  // The dialog's item of that type and id, or null; *index is its item index.
  const ItemDef* item(const DialogDef& d, uint32_t type, int id, int* index = nullptr) {
    for (size_t i = 0; i < d.items.size(); ++i) {
      // Type and id are needed together, because ids repeat between types: in dialog 1 a list box,
      // a level list, a menu and a toggle all have id 101.
      if (d.items[i].type == type && d.items[i].id == id) {
        // Written only when the item is found, so callers start it at -1.
        if (index) *index = static_cast<int>(i);
        // Points into `d`, so it is good only while that dialog lives and is not loaded again.
        return &d.items[i];
      }
    }
    return nullptr;
  }

  RscFileHandle file_ = 0;
};

// One expected field, with the offset and size the compiler gives the plug-in's own struct.
struct FieldRow {
  const char* name;
  size_t offset;
  size_t size;
};

// The name is the member's own spelling, so the resource must use the same one. For an array the
// size is that of the whole array.
#define SG_FIELD(f) \
  { #f, offsetof(SelectorGlobals, f), sizeof(SelectorGlobals::f) }
#define SMG_FIELD(f) \
  { #f, offsetof(SelectorModeGlobals, f), sizeof(SelectorModeGlobals::f) }

// Compares a stored description with the C++ layout: the same fields, in order, at the same offsets and
// widths.
void expectLayout(const TypeDesc& t, size_t size, const std::vector<FieldRow>& rows) {
  EXPECT_EQ(t.size, size);
  // Stops here when the counts differ, since the loop below indexes both lists with one counter.
  ASSERT_EQ(t.fields.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(t.fields[i].name, rows[i].name);
    EXPECT_EQ(t.fields[i].offset, rows[i].offset);
    // The description stores an element type and a count, the struct only a total: four Int16 are
    // 2 * 4 = 8 bytes.
    EXPECT_EQ(fieldTypeSize(t.fields[i].type) * t.fields[i].count, rows[i].size);
  }
}

// Dialog items name these fields in access strings such as "selectorGlobals.color", so the
// description has to lie exactly over the struct. Whoever adds, moves or resizes a member must
// change the struct, the resource source and these lists together.
TEST_F(PickattrRsc, RecordDescriptionsMatchThePluginsStructs) {
  TypeDesc t;
  ASSERT_EQ(loadTypeByName(file_, "selectorglobals", t), HST_SUCCESS);
  // Rows are compared by position, so they follow the order of the description. Mind that
  // nodeStringOn comes before nodeString, while textString comes before textStringOn.
  expectLayout(t, sizeof(SelectorGlobals),
               {SG_FIELD(typemask),
                SG_FIELD(classMask),
                SG_FIELD(color),
                SG_FIELD(colorOn),
                SG_FIELD(style),
                SG_FIELD(styleOn),
                SG_FIELD(weight),
                SG_FIELD(weightOn),
                SG_FIELD(filled),
                SG_FIELD(filledOn),
                SG_FIELD(hole),
                SG_FIELD(holeOn),
                SG_FIELD(nonSnappable),
                SG_FIELD(snappableOn),
                SG_FIELD(nonPlanar),
                SG_FIELD(planarOn),
                SG_FIELD(viewIndependent),
                SG_FIELD(viewIndependentOn),
                SG_FIELD(attributes),
                SG_FIELD(attributesOn),
                SG_FIELD(modified),
                SG_FIELD(modifiedOn),
                SG_FIELD(newElement),
                SG_FIELD(newOn),
                SG_FIELD(locked),
                SG_FIELD(lockedOn),
                SG_FIELD(allTypesToggle),
                SG_FIELD(textFont),
                SG_FIELD(textFontOn),
                SG_FIELD(textHeight),
                SG_FIELD(textHeightOn),
                SG_FIELD(textWidth),
                SG_FIELD(textWidthOn),
                SG_FIELD(textString),
                SG_FIELD(textStringOn),
                SG_FIELD(textJust),
                SG_FIELD(textJustOn),
                SG_FIELD(nodeFont),
                SG_FIELD(nodeFontOn),
                SG_FIELD(nodeHeight),
                SG_FIELD(nodeHeightOn),
                SG_FIELD(nodeWidth),
                SG_FIELD(nodeWidthOn),
                SG_FIELD(nodeJust),
                SG_FIELD(nodeJustOn),
                SG_FIELD(nodeStringOn),
                SG_FIELD(nodeString),
                SG_FIELD(cellNames),
                SG_FIELD(sharedCellNames),
                SG_FIELD(allLevelsToggle),
                SG_FIELD(allPropertiesToggle),
                SG_FIELD(allClassesToggle)});
  // expectLayout compares only sizes, and Int16 and UInt16 are both two bytes wide, so the sign of
  // typemask and classMask is checked here.
  EXPECT_EQ(t.fields[0].type, FieldType::Int16);
  EXPECT_EQ(t.fields[1].type, FieldType::UInt16);

  // Loads into the same object, which must replace the old fields: leftovers would break the count
  // of 11.
  ASSERT_EQ(loadTypeByName(file_, "selectormodeglobals", t), HST_SUCCESS);
  expectLayout(
      t, sizeof(SelectorModeGlobals),
      {SMG_FIELD(active), SMG_FIELD(inclusive), SMG_FIELD(mode), SMG_FIELD(sampleLevels),
       SMG_FIELD(sampleSymbology), SMG_FIELD(sampleType), SMG_FIELD(sampleProperties), SMG_FIELD(sampleClass),
       SMG_FIELD(queryName), SMG_FIELD(useSavedQueries), SMG_FIELD(settingsFile)});
  // Field 8 is queryName, a text buffer.
  EXPECT_EQ(t.fields[8].type, FieldType::Char);
}

// Compares the whole table in order, so a command that is added, dropped or moved in the resource
// needs the same change here.
TEST_F(PickattrRsc, CommandTableHasEveryCommand) {
  // A further word changes the lower digits: COLOR is 0x1170000, COLOR ON 0x1170100 and COLOR OFF
  // 0x1170200. PICKATTR DIALOG has numbers only together with a fourth-level choice such as CELL
  // or TEXT, and no entry of its own.
  const struct {
    uint32_t number;
    std::vector<std::string> words;
  } kCommands[] = {
      {0x1010000, {"PICKATTR", "ON"}},
      {0x1020000, {"PICKATTR", "OFF"}},
      {0x1030000, {"PICKATTR", "SENSE"}},
      {0x1040000, {"PICKATTR", "MODE"}},
      {0x1050000, {"PICKATTR", "SAMPLE"}},
      {0x1060000, {"PICKATTR", "SETTINGS"}},
      {0x1070000, {"PICKATTR", "OPEN"}},
      {0x1080000, {"PICKATTR", "CREATE"}},
      {0x1090000, {"PICKATTR", "TYPE"}},
      {0x10a0000, {"PICKATTR", "CELL"}},
      {0x10b0000, {"PICKATTR", "SHAREDCELL"}},
      {0x10c0000, {"PICKATTR", "TEXTFONT"}},
      {0x10d0000, {"PICKATTR", "TEXTHEIGHT"}},
      {0x10e0000, {"PICKATTR", "TEXTWIDTH"}},
      {0x10f0000, {"PICKATTR", "TEXTJUST"}},
      {0x1100000, {"PICKATTR", "TEXTSTRING"}},
      {0x1110000, {"PICKATTR", "NODEFONT"}},
      {0x1120000, {"PICKATTR", "NODEHEIGHT"}},
      {0x1130000, {"PICKATTR", "NODEWIDTH"}},
      {0x1140000, {"PICKATTR", "NODEJUST"}},
      {0x1150000, {"PICKATTR", "CLASS"}},
      {0x1160000, {"PICKATTR", "LEVEL"}},
      {0x1170000, {"PICKATTR", "COLOR"}},
      {0x1170100, {"PICKATTR", "COLOR", "ON"}},
      {0x1170200, {"PICKATTR", "COLOR", "OFF"}},
      {0x1180000, {"PICKATTR", "STYLE"}},
      {0x1180100, {"PICKATTR", "STYLE", "ON"}},
      {0x1180200, {"PICKATTR", "STYLE", "OFF"}},
      {0x1190000, {"PICKATTR", "WEIGHT"}},
      {0x1190100, {"PICKATTR", "WEIGHT", "ON"}},
      {0x1190200, {"PICKATTR", "WEIGHT", "OFF"}},
      {0x11a0000, {"PICKATTR", "PROPERTIES"}},
      {0x11b0100, {"PICKATTR", "DIALOG", "CELL"}},
      {0x11b0200, {"PICKATTR", "DIALOG", "SHAREDCELL"}},
      {0x11b0300, {"PICKATTR", "DIALOG", "TEXT"}},
      {0x11b0400, {"PICKATTR", "DIALOG", "TEXTNODE"}},
      {0x11c0000, {"PICKATTR", "TAGS"}},
      {0x11d0000, {"PICKATTR", "EXECUTE"}},
      {0x2010000, {"DIALOG", "PICKATTR"}},
  };
  CommandTableDef table;
  ASSERT_EQ(load(file_, 1, table), HST_SUCCESS);
  // Also keeps the index below inside both lists.
  ASSERT_EQ(table.commands.size(), std::size(kCommands));
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    SCOPED_TRACE(kCommands[i].number);
    EXPECT_EQ(table.commands[i].number, kCommands[i].number);
    EXPECT_EQ(table.commands[i].words, kCommands[i].words);
  }
}

TEST_F(PickattrRsc, MessagesFitTheirBuffers) {
  const struct {
    int list, index;
    size_t buffer;  // what the plug-in reads the text into
  } kMessages[] = {{1, 1, 256},   {1, 2, 256},  {1, 3, 256},  {1, 4, 128},  {1, 5, 128},
                   {102, 0, 64},  {102, 1, 64}, {102, 2, 64}, {102, 3, 64}, {102, 4, 256},
                   {103, 1, 128}, {2, 2, 256},  {2, 3, 256},  {3, 2, 256},  {3, 3, 256}};
  for (const auto& m : kMessages) {
    SCOPED_TRACE(std::to_string(m.list) + "/" + std::to_string(m.index));
    std::string text = message(file_, m.list, m.index);
    // A gap in a message list loads successfully as an empty text, so the status alone would not
    // show a forgotten entry.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find('<'), std::string::npos) << text;  // not a status
    // Strictly less, to leave room for the closing zero byte: a buffer of 64 holds at most 63
    // bytes of text.
    EXPECT_LT(text.size(), m.buffer);
    EXPECT_EQ(text.find('%'), std::string::npos);  // printed through a format
  }
  // The sampling tool's name and prompt read the same from either list.
  EXPECT_EQ(message(file_, 2, 2), message(file_, 3, 2));
  EXPECT_EQ(message(file_, 2, 3), message(file_, 3, 3));
}

// The numbers are compared in row order, not as a set, so sorting or inserting rows in the
// resource shows up here.
TEST_F(PickattrRsc, ListRowsCarryTheirNumbers) {
  const struct {
    int list;
    std::vector<int32_t> numbers;  // info field 1 of each row, in order
  } kLists[] = {
      {101, {2, 3, 4, 6, 7, 11, 12, 14, 15, 16, 17, 18, 19, 23, 24, 27, 33, 35, 36, 37, 87, 94, 105}},
      {801, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {901, {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& l : kLists) {
    SCOPED_TRACE(l.list);
    StringList* list = hstStringList_loadResource(file_, l.list);
    ASSERT_NE(list, nullptr);
    std::vector<int32_t> numbers;
    for (int r = 0; r < hstStringList_getCount(list); ++r) {
      // Starts at a value that none of the lists holds, so a field that was not filled in makes
      // the comparison fail.
      int32_t v = -1;
      const char* text = nullptr;
      EXPECT_EQ(hstStringList_getInfoField(&v, list, r, 1), HST_SUCCESS);
      hstStringList_getMember(&text, nullptr, list, r);
      // Rows that only fill a gap have an empty text; these lists must have none.
      EXPECT_STRNE(text, "");
      numbers.push_back(v);
    }
    EXPECT_EQ(numbers, l.numbers);
    hstStringList_destroy(list);
  }
}

// Checks the main dialog's wiring: which field each item is bound to, which hook it calls, and the
// places and values that belong together.
TEST_F(PickattrRsc, MainDialogBindings) {
  DialogDef d;
  ASSERT_EQ(load(file_, 1, d), HST_SUCCESS);
  EXPECT_EQ(d.hookId, 1);
  const struct {
    uint32_t type;
    int id;
    const char* access;
    int hook;
  } kItems[] = {
      {HST_ITEM_LISTBOX, 101, "", 10},
      {HST_ITEM_LEVELLIST, 101, "levelMask", 16},
      {HST_ITEM_MENU, 101, "", 14},
      {HST_ITEM_MENU, 102, "", 14},
      {HST_ITEM_COMBOBOX, -9, "selectorGlobals.color", 15},
      {HST_ITEM_COMBOBOX, -7, "selectorGlobals.style", 3},
      {HST_ITEM_COMBOBOX, -5, "selectorGlobals.weight", 3},
      {HST_ITEM_OPTION, 102, "selectorModeGlobals.inclusive", 0},
      {HST_ITEM_OPTION, 103, "selectorModeGlobals.mode", 0},
      {HST_ITEM_OPTION, 104, "selectorModeGlobals.active", 0},
  };
  for (const auto& row : kItems) {
    SCOPED_TRACE(std::to_string(row.type) + " " + std::to_string(row.id));
    const ItemDef* it = item(d, row.type, row.id);
    ASSERT_NE(it, nullptr);
    // The loaded access string is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(it->access, row.access);
    EXPECT_EQ(it->hookId, row.hook);
  }
  // Each symbology toggle enables the combo box right after it (hooks 4 and 3 rely on the order).
  const struct {
    int toggle, combo;
    const char* access;
  } kPairs[] = {{101, -9, "selectorGlobals.colorOn"},
                {102, -7, "selectorGlobals.styleOn"},
                {103, -5, "selectorGlobals.weightOn"}};
  for (const auto& p : kPairs) {
    SCOPED_TRACE(p.access);
    // Both start at -1, and each lookup is asserted before the index is used.
    int ti = -1, ci = -1;
    const ItemDef* t = item(d, HST_ITEM_TOGGLE, p.toggle, &ti);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->access, p.access);
    EXPECT_TRUE(t->hookId == 4 || t->hookId == 5);
    ASSERT_NE(item(d, HST_ITEM_COMBOBOX, p.combo, &ci), nullptr);
    // Position matters, not the id: if the color toggle is item 7, combo box -9 has to be item 8.
    // An item put between them breaks the pair.
    EXPECT_EQ(ci, ti + 1);
  }
  const struct {
    int id;
    // Label and value are checked in the order shown; the selection modes run downwards from 3 to
    // 1.
    std::vector<std::pair<const char*, int64_t>> options;
  } kOptions[] = {{102, {{"Inclusive", 1}, {"Exclusive", 0}}},
                  {103, {{"Selection", 3}, {"Display", 2}, {"Location", 1}}},
                  {104, {{"On", 1}, {"Off", 0}}}};
  for (const auto& o : kOptions) {
    const ItemDef* it = item(d, HST_ITEM_OPTION, o.id);
    ASSERT_NE(it, nullptr);
    ASSERT_EQ(it->options.size(), o.options.size());
    for (size_t i = 0; i < o.options.size(); ++i) {
      EXPECT_EQ(it->options[i].label, o.options[i].first);
      EXPECT_EQ(it->options[i].value, o.options[i].second);
    }
  }
  // Push buttons: properties (102), all types and all levels (104 with item arguments 3 and 4), execute.
  std::set<std::pair<int, int>> buttons;
  bool execute = false;
  for (const ItemDef& it : d.items) {
    if (it.type != HST_ITEM_PUSHBUTTON) continue;
    // Buttons without a push-button argument are passed over here; the execute button is
    // recognized by its command number instead.
    if (it.pushButtonArg) {
      buttons.insert({it.pushButtonArg, it.itemArg});
      EXPECT_EQ(it.hookId, 2);
    }
    if (it.commandNumber == 0x11d0000) execute = true;
  }
  // Collected as a set of pairs, so the order of the buttons in the dialog is free, but an
  // unexpected combination fails.
  EXPECT_EQ(buttons, (std::set<std::pair<int, int>>{{102, 0}, {104, 3}, {104, 4}}));
  EXPECT_TRUE(execute);
  MenuDef menu;
  for (int id : {101, 102}) {
    ASSERT_EQ(load(file_, id, menu), HST_SUCCESS);
    std::set<int64_t> values;
    for (const OptionDef& e : menu.entries) values.insert(e.value);
    // Both menus must offer the same three values, in whatever order.
    EXPECT_EQ(values, (std::set<int64_t>{101, 102, 103}));
  }
}

// These items are looked up by dialog, type and id, so renumbering one in the resource breaks
// whoever searches for it.
TEST_F(PickattrRsc, ItemsTheKeyinsAndTheSamplingToolFind) {
  const struct {
    int dialog;
    uint32_t type;
    int id;
  } kItems[] = {{2, HST_ITEM_TEXT, 201},       {4, HST_ITEM_TEXT, 401},       {4, HST_ITEM_TEXT, 402},
                {4, HST_ITEM_TEXT, 403},       {4, HST_ITEM_OPTION, 401},     {4, HST_ITEM_TEXT, 406},
                {5, HST_ITEM_TEXT, 501},       {5, HST_ITEM_TEXT, 502},       {5, HST_ITEM_TEXT, 503},
                {5, HST_ITEM_OPTION, 501},     {7, HST_ITEM_LISTBOX, 701},    {7, HST_ITEM_PUSHBUTTON, 701},
                {7, HST_ITEM_PUSHBUTTON, 702}, {7, HST_ITEM_PUSHBUTTON, 703}, {8, HST_ITEM_LISTBOX, 802},
                {9, HST_ITEM_LISTBOX, 901},    {9, HST_ITEM_LISTBOX, 902},    {9, HST_ITEM_LISTBOX, 903},
                {9, HST_ITEM_TEXT, 901}};
  for (const auto& row : kItems) {
    SCOPED_TRACE(std::to_string(row.dialog) + ": " + std::to_string(row.id));
    DialogDef d;
    ASSERT_EQ(load(file_, row.dialog, d), HST_SUCCESS);
    // The type tells apart items that share an id, such as text 401 and option 401 in dialog 4.
    EXPECT_NE(item(d, row.type, row.id), nullptr);
  }
  // The sampling tool enables the nine items after the first toggle of dialogs 4 and 5.
  for (int dialog : {4, 5}) {
    DialogDef d;
    ASSERT_EQ(load(file_, dialog, d), HST_SUCCESS);
    int index = -1;
    // The first toggle's id follows from the dialog: 401 in dialog 4 and 501 in dialog 5.
    ASSERT_NE(item(d, HST_ITEM_TOGGLE, dialog * 100 + 1, &index), nullptr);
    // The toggle and the nine items after it must end the dialog: with the toggle at index 2 there
    // are exactly 12 items. An item appended later would break this.
    EXPECT_EQ(d.items.size(), static_cast<size_t>(index) + 10);
  }
  // Every member of the synonym lists is an item of some dialog.
  for (int list : {101, 801, 802}) {
    SynonymsDef s;
    ASSERT_EQ(load(file_, list, s), HST_SUCCESS);
    // An empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(s.items.empty());
    DialogDef d;
    // List 101 belongs to dialog 1, lists 801 and 802 to dialog 8.
    ASSERT_EQ(load(file_, list == 101 ? 1 : 8, d), HST_SUCCESS);
    for (const auto& [type, id] : s.items) EXPECT_NE(item(d, type, id), nullptr) << list << " " << id;
  }
  // The properties dialog's toggle-all buttons: all classes (1) and all properties (2).
  DialogDef d;
  ASSERT_EQ(load(file_, 8, d), HST_SUCCESS);
  std::set<int> args;
  for (const ItemDef& it : d.items)
    if (it.type == HST_ITEM_PUSHBUTTON && it.pushButtonArg == 104) args.insert(it.itemArg);
  // Exactly these two arguments, each on a button whose push-button argument is 104.
  EXPECT_EQ(args, (std::set<int>{1, 2}));
}

}  // namespace
