// The journal: key-in lines and field assignments written as a console script, flushed line by line, refused
// when they could not be replayed, and replayed through the access strings they name.
#include <hst/cexpr.h>
#include <hst/journal.h>
#include <hst/system.h>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "journal/journal.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using hst::resource::FieldType;

// Record whose memory the access strings read and write. The pad field fills bytes 18 and 19, so
// count starts at 20 and height at 24, a multiple of 8, with no hidden gap between them.
struct Rec {
  int16_t typemask[8];
  uint16_t classMask;
  uint16_t pad;
  int32_t count;
  double height;
  char name[16];
};

// Describes Rec by field name, type, offset and element count, which is what lets an access string
// such as selectorGlobals.count reach memory. The pad field is left out, so it has no name there.
// A change of a field's type or array length in Rec must be repeated here; offsets and total size
// follow by themselves.
hst::resource::TypeDesc recDesc() {
  hst::resource::TypeDesc d;
  d.name = "rec";
  d.size = sizeof(Rec);
  d.fields = {
      {"typemask", FieldType::Int16, offsetof(Rec, typemask), 8},
      {"classMask", FieldType::UInt16, offsetof(Rec, classMask), 1},
      {"count", FieldType::Int32, offsetof(Rec, count), 1},
      {"height", FieldType::Double, offsetof(Rec, height), 1},
      {"name", FieldType::Char, offsetof(Rec, name), 16},
  };
  return d;
}

// Fixture that publishes rec_ under the name selectorGlobals in a task called JTEST, so that
// journalled assignments have a real variable to be checked against and replayed into.
class JournalTest : public ::testing::Test {
 protected:
  // The order matters: the resource file with the type description is built before the task that
  // names it is added, and the symbol set is made and filled while that task is current. The type
  // name "rec" given when publishing must match the one set in recDesc.
  void SetUp() override {
    hst::journal::resetJournal();
    ASSERT_TRUE(hst::testing::ResourceFileBuilder(dir_.file("rec.rsc"), "test")
                    .add(hst::resource::kTypeDesc, 1, hst::resource::encode(recDesc()))
                    .build());
    task_ = hst::system::addTask("JTEST", dir_.file("rec.rsc"));
    hst::system::TaskScope scope(task_);
    SymbolSet* set = hstCExpression_initializeSet(4, 0, 1);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(hstDialog_publishComplexVariable(set, "rec", "selectorGlobals", &rec_), HST_SUCCESS);
  }
  // The published symbol holds the address of rec_, a member of this fixture, so the symbols have
  // to be dropped before the fixture is destroyed.
  void TearDown() override {
    hst::journal::resetJournal();
    hst::cexpr::resetCExpr();
    hst::resource::resetResources();
    hst::system::removeTask(task_);
  }

  // Reads the file afresh on every call, so it sees what has really been written, even while the
  // journal is still open.
  std::vector<std::string> lines() const { return hst::testing::splitLines(hst::testing::slurp(path_)); }
  // Journals an int32 under the id of the current task, which is why a scope is opened first. An
  // index of -1 means that nothing is appended to the access string.
  StatusInt journalInt(const char* access, int index, int32_t value) {
    hst::system::TaskScope scope(task_);
    return hstSystem_journalAccessStrByTaskId(hstSystem_getCurrTaskID(), access, HST_JOURNAL_INT32, index,
                                              &value);
  }

  hst::testing::TempDir dir_{"journal"};
  std::string path_ = dir_.file("session.jnl");
  hst::system::Task* task_ = nullptr;
  Rec rec_{};
};

TEST_F(JournalTest, InactiveJournalWritesNothing) {
  EXPECT_EQ(hstSystem_CADInputJournalActive(), 0);
  EXPECT_FALSE(hst::journal::journalActive());
  EXPECT_EQ(hstSystem_journalCommandString("PICKATTR LEVEL NONE"), HST_ERROR);
  EXPECT_EQ(journalInt("selectorGlobals.classMask", -1, 0), HST_ERROR);
  EXPECT_EQ(hst::journal::recordJournalLine("x"), HST_ERROR);
  // Not even an empty file may appear, since only starting the journal creates it.
  EXPECT_FALSE(std::ifstream(path_).good());
}

TEST_F(JournalTest, LinesReachTheFileAsTheyAreWritten) {
  ASSERT_EQ(hst::journal::startJournal(path_), HST_SUCCESS);
  EXPECT_EQ(hstSystem_CADInputJournalActive(), 1);
  EXPECT_EQ(hst::journal::journalPath(), path_);
  ASSERT_EQ(hst::journal::recordJournalLine("PICKATTR TYPE LINE,ARC"), HST_SUCCESS);
  EXPECT_EQ(lines(), std::vector<std::string>{"PICKATTR TYPE LINE,ARC"});  // before the journal stops
  // Recorded lines and command strings go to the same file in call order, with no prefix or marker
  // between the two kinds.
  ASSERT_EQ(hstSystem_journalCommandString("PICKATTR LEVEL A,B"), HST_SUCCESS);
  EXPECT_EQ(lines(), (std::vector<std::string>{"PICKATTR TYPE LINE,ARC", "PICKATTR LEVEL A,B"}));
  hst::journal::stopJournal();
  EXPECT_EQ(hstSystem_CADInputJournalActive(), 0);
  EXPECT_EQ(hstSystem_journalCommandString("later"), HST_ERROR);
  EXPECT_EQ(lines().size(), 2u);
  // Starting again makes the file empty.
  ASSERT_EQ(hst::journal::startJournal(path_), HST_SUCCESS);
  EXPECT_TRUE(lines().empty());
}

TEST_F(JournalTest, EightTypemaskWordsAndTheClassMask) {
  ASSERT_EQ(hst::journal::startJournal(path_), HST_SUCCESS);
  // The casts are needed because these constants do not fit int16_t and a braced list does not
  // allow narrowing. As signed words 0xFFFF is -1, 0xFFEF is 65519 - 65536 = -17, and 0x8000 is
  // -32768.
  const int16_t words[8] = {static_cast<int16_t>(0xFFFF), 0x0004, 0, static_cast<int16_t>(0xFFEF), 0, 0, 0,
                            static_cast<int16_t>(0x8000)};
  {
    hst::system::TaskScope scope(task_);
    for (int i = 0; i < 8; ++i) {
      char access[64];
      std::snprintf(access, sizeof access, "selectorGlobals.typemask[%d]", i);
      // Widening keeps the sign, so the word 0xFFFF is journalled as -1 and not as 65535.
      int32_t value = words[i];
      ASSERT_EQ(hstSystem_journalAccessStrByTaskId(hstSystem_getCurrTaskID(), access, 2, -1, &value),
                HST_SUCCESS);
    }
  }
  // classMask is unsigned, so all bits set is written as 65535, where the same bits in a typemask
  // word give -1.
  int32_t all = 65535;
  ASSERT_EQ(hstSystem_journalAccessStrByTaskId("JTEST", "selectorGlobals.classMask", 2, -1, &all),
            HST_SUCCESS);
  int16_t word = 5;
  ASSERT_EQ(
      hstSystem_journalAccessStrByTaskId("jtest", "selectorGlobals.typemask", HST_JOURNAL_INT16, 2, &word),
      HST_SUCCESS);  // the index argument appends [2]; the task id in any case
  // 0.1 has no exact binary form. The line must hold text that reads back to the very same double,
  // because the check after the replay compares without a tolerance.
  double height = 0.1;
  ASSERT_EQ(
      hstSystem_journalAccessStrByTaskId("JTEST", "selectorGlobals.height", HST_JOURNAL_DOUBLE, -1, &height),
      HST_SUCCESS);
  // typemask[2] appears twice, first 0 and then 5. Lines are neither merged nor sorted, so the
  // replay has to end with 5.
  const std::vector<std::string> expected = {
      "SET selectorGlobals.typemask[0] = -1",  "SET selectorGlobals.typemask[1] = 4",
      "SET selectorGlobals.typemask[2] = 0",   "SET selectorGlobals.typemask[3] = -17",
      "SET selectorGlobals.typemask[4] = 0",   "SET selectorGlobals.typemask[5] = 0",
      "SET selectorGlobals.typemask[6] = 0",   "SET selectorGlobals.typemask[7] = -32768",
      "SET selectorGlobals.classMask = 65535", "SET selectorGlobals.typemask[2] = 5",
      "SET selectorGlobals.height = 0.1",
  };
  EXPECT_EQ(lines(), expected);

  // Replaying the lines through the access strings gives the record the values back.
  for (const std::string& line : lines()) {
    SCOPED_TRACE(line);
    size_t equals = line.find(" = ");
    ASSERT_EQ(line.rfind("SET ", 0), 0u);
    ASSERT_NE(equals, std::string::npos);
    std::string error;
    // Cuts the line into its two sides. In "SET selectorGlobals.height = 0.1" the separator is at
    // 26, so the name is the 22 characters from 4 on and the value starts at 29.
    ASSERT_EQ(hst::cexpr::assignAccess(line.substr(4, equals - 4), line.substr(equals + 3), &error),
              HST_SUCCESS)
        << error;
  }
  // rec_ started as zeros and journalling took its values from the arguments, so what is found
  // here was put there by the replay.
  EXPECT_EQ(rec_.typemask[0], -1);
  EXPECT_EQ(rec_.typemask[2], 5);
  EXPECT_EQ(rec_.typemask[3], static_cast<int16_t>(0xFFEF));
  EXPECT_EQ(rec_.typemask[7], static_cast<int16_t>(0x8000));
  EXPECT_EQ(rec_.classMask, 0xFFFF);
  EXPECT_EQ(rec_.height, 0.1);
}

TEST_F(JournalTest, WhatCouldNotBeReplayedIsRefused) {
  ASSERT_EQ(hst::journal::startJournal(path_), HST_SUCCESS);
  int32_t value = 1;
  // One refused call. Each row departs from a valid call in a single argument, so the status can
  // be traced to that argument.
  struct Row {
    const char* what;
    const char* task;
    const char* access;
    int type, index;
    const void* valueP;
    StatusInt status;
  };
  // Names that do not resolve give "not found" and an unknown task has its own status; the rest
  // are bad arguments. typemask has 8 elements, so index 8 is one past the end, while -1 leaves
  // the whole array, for which one number is no value. A line break would turn one entry into two
  // lines, the second run as a command.
  const Row rows[] = {
      {"unknown task", "NOBODY", "selectorGlobals.count", 2, -1, &value, HST_ERR_NO_TASK},
      {"null task", nullptr, "selectorGlobals.count", 2, -1, &value, HST_ERR_BAD_ARG},
      {"null access", "JTEST", nullptr, 2, -1, &value, HST_ERR_BAD_ARG},
      {"null value", "JTEST", "selectorGlobals.count", 2, -1, nullptr, HST_ERR_BAD_ARG},
      {"unknown type", "JTEST", "selectorGlobals.count", 7, -1, &value, HST_ERR_BAD_ARG},
      {"index below -1", "JTEST", "selectorGlobals.count", 2, -2, &value, HST_ERR_BAD_ARG},
      {"unknown field", "JTEST", "selectorGlobals.nothing", 2, -1, &value, HST_ERR_NOT_FOUND},
      {"unknown variable", "JTEST", "other.count", 2, -1, &value, HST_ERR_NOT_FOUND},
      {"index out of range", "JTEST", "selectorGlobals.typemask", 2, 8, &value, HST_ERR_BAD_ARG},
      {"a whole array", "JTEST", "selectorGlobals.typemask", 2, -1, &value, HST_ERR_BAD_ARG},
      {"text field", "JTEST", "selectorGlobals.name", 2, -1, &value, HST_ERR_BAD_ARG},
      {"line break", "JTEST", "selectorGlobals.count\nPICKATTR EXECUTE", 2, -1, &value, HST_ERR_BAD_ARG},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(hstSystem_journalAccessStrByTaskId(row.task, row.access, row.type, row.index, row.valueP),
              row.status);
  }
  EXPECT_EQ(hstSystem_journalCommandString(nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstSystem_journalCommandString("PICKATTR TYPE LINE\nPICKATTR EXECUTE"), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstSystem_journalCommandString("PICKATTR TYPE LINE\r"), HST_ERR_BAD_ARG);
  // A refusal must come before any writing, so no partial line is left in the file either.
  EXPECT_TRUE(lines().empty());
}

TEST_F(JournalTest, StartFailures) {
  EXPECT_EQ(hst::journal::startJournal(""), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::journal::startJournal(dir_.file("no/such/folder/j.jnl")), HST_ERR_IO);
  EXPECT_FALSE(hst::journal::journalActive());
  ASSERT_EQ(hst::journal::startJournal(path_), HST_SUCCESS);
  // The old journal is closed before the new file is opened, so a failed start leaves no journal
  // active and does not fall back to the earlier one.
  EXPECT_EQ(hst::journal::startJournal(dir_.file("no/such/folder/j.jnl")),
            HST_ERR_IO);  // the first one is stopped
  EXPECT_FALSE(hst::journal::journalActive());
}

}  // namespace
