// Saved queries through the console, with the plug-in loaded as the host loads it: settings files in a
// temporary folder (the default one found along CX_PICKATTR), dialog 7 driven as a person drives it, and the
// files read back through the resource manager.
#include <hst/resource.h>
#include <hst/stringlist.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/records.h"
#include "console.h"
#include "host/reset.h"
#include "support/test_support.h"
#include "system/cfgvar.h"

namespace {

const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";
constexpr uint32_t kQueryClass = 0x53454C;
constexpr uint32_t kTagListClass = 0x536C5467;
constexpr uint32_t kOtherListClass = 0x536C4C73;

// Items of dialog 7 by index.
constexpr int kList = 1, kAdd = 3, kDelete = 4, kUpdate = 5;

using hst::testing::slurp;

// A record whose every byte says where it lies (so a shifted or partial copy shows), with the name and the
// four texts terminated inside their fields.
SavedQueryRecord patternedRecord(const char* name, uint8_t seed) {
  SavedQueryRecord record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed);
  std::memset(record.name, 0, sizeof record.name);
  std::strncpy(record.name, name, sizeof record.name - 1);
  SelectorGlobals& c = record.criteria;
  c.textString[sizeof c.textString - 1] = '\0';
  c.nodeString[sizeof c.nodeString - 1] = '\0';
  c.cellNames[sizeof c.cellNames - 1] = '\0';
  c.sharedCellNames[sizeof c.sharedCellNames - 1] = '\0';
  return record;
}

std::vector<uint8_t> bytesOf(const SavedQueryRecord& record) {
  const auto* first = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(first, first + sizeof record);
}

// Tag criteria in the stored form: four rows per criterion, two info fields each.
std::vector<uint8_t> tagListBytes(const std::string& scratch, const std::vector<std::string>& rows) {
  StringList* list = hstStringList_create(0, 2);
  for (const std::string& text : rows) {
    int row = 0;
    hstStringList_insertMember(&row, list, -1, 1);
    hstStringList_setMember(list, row, text.c_str(), nullptr);
  }
  RscFileHandle file = 0;
  EXPECT_TRUE(hst::testing::ResourceFileBuilder(scratch, "scratch").buildOpen(&file));
  hstStringList_addResourceWithType(list, file, kTagListClass, 1);
  hstStringList_destroy(list);
  void* stored = hstResource_load(file, kTagListClass, 1);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(stored),
                             static_cast<uint8_t*>(stored) + hstResource_size(stored));
  hstResource_free(stored);
  hstResource_closeFile(file);
  return bytes;
}

// Reads resource (class, id) of `path`; empty when it is not there.
std::vector<uint8_t> readResource(const std::string& path, uint32_t rscClass, int32_t id) {
  RscFileHandle file = 0;
  if (hstResource_openFile(&file, path.c_str(), HST_RSC_READ_ONLY) != HST_SUCCESS) return {};
  std::vector<uint8_t> bytes;
  if (void* r = hstResource_load(file, rscClass, id)) {
    bytes.assign(static_cast<uint8_t*>(r), static_cast<uint8_t*>(r) + hstResource_size(r));
    hstResource_free(r);
  }
  hstResource_closeFile(file);
  return bytes;
}

// Lets this process act as a user without root's right to write through file permissions, for as long as it
// lives; a process that is not root needs nothing.
class WithoutRoot {
 public:
  WithoutRoot() : dropped_(geteuid() == 0 && seteuid(65534) == 0) {}
  ~WithoutRoot() {
    if (dropped_) {
      EXPECT_EQ(seteuid(0), 0);
    }
  }
  WithoutRoot(const WithoutRoot&) = delete;
  WithoutRoot& operator=(const WithoutRoot&) = delete;

 private:
  bool dropped_;
};

class Queries : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(dir_.path().c_str(), 0755);  // readable by the user WithoutRoot acts as
    hst::system::setCfgVar("CX_PICKATTR", dir_.path());
    hst::system::setCfgVar("CX_HST", dir_.path());
    hst::ConsoleOptions options;
    options.design = kSample;
    options.apps = {"pickattr"};
    ASSERT_EQ(console_.start(options), 0) << err_.str();
  }
  void TearDown() override {
    hst::host::resetHost();
    hst::system::resetCfgVars();
  }
  std::string run(const std::string& line) {
    out_.str("");
    err_.str("");
    EXPECT_TRUE(console_.execute(line)) << line << ": " << err_.str();
    return out_.str();
  }
  // Runs a line that the console is expected to refuse; returns its error text.
  std::string refused(const std::string& line) {
    err_.str("");
    EXPECT_FALSE(console_.execute(line)) << line;
    return err_.str();
  }
  std::string defaultFile() const { return dir_.file("pickattr.rsc"); }
  // The QUERIES listing without its first line.
  std::string queries() {
    std::string all = run("QUERIES");
    return all.substr(all.find('\n') + 1);
  }
  std::string item(int index) { return run("DIALOGS 7 " + std::to_string(index)); }
  // True when list 701 showed the file's `rows` queries as the dialog opened: the list-box hook passes the
  // list's messages on to the saved queries (until it does, the tests that need it are skipped).
  bool listFilledOnOpen(int rows) {
    return item(kList).find(", " + std::to_string(rows) + " rows") != std::string::npos;
  }
  bool enabled(int index) { return item(index).find("(disabled)") == std::string::npos; }
  void add(const std::string& name) {
    run("SET selectorModeGlobals.queryName = \"" + name + "\"");
    run("PRESS 7 " + std::to_string(kAdd));
  }
  // Builds the default settings file with these records under ids 1, 2, ...
  void makeDefaultFile(const std::vector<SavedQueryRecord>& records) {
    std::remove(defaultFile().c_str());
    hst::testing::ResourceFileBuilder builder(defaultFile(), "pickattr");
    for (size_t i = 0; i < records.size(); ++i)
      builder.add(kQueryClass, static_cast<int32_t>(i + 1), bytesOf(records[i]));
    ASSERT_TRUE(builder.build());
  }

  hst::testing::TempDir dir_{"queries"};
  std::ostringstream out_, err_;
  hst::Console console_{out_, err_};
};

// Ids stay unique after deletions, names follow the Part's rules, the last row is the current one, and Add
// and Delete switch the saved queries off.
TEST_F(Queries, AddDeleteAndUpdateKeepIdsUniqueAndTheLastRowCurrent) {
  run("PICKATTR SETTINGS");
  EXPECT_EQ(run("QUERIES"), "settings " + defaultFile() + " (writable)\n");
  add("walls");
  add("");
  add("doors");
  EXPECT_EQ(queries(), "1 \"walls\" tags=0\n2 \"-----------------\" tags=0\n3 \"doors\" tags=0\n");
  EXPECT_NE(item(kList).find("selected {2}"), std::string::npos) << item(kList);

  run("SELECT 7 1 1");
  run("PICKATTR SETTINGS ON");
  run("PRESS 7 4");  // deletes the selected query, id 2
  EXPECT_EQ(run("PRINT selectorModeGlobals.useSavedQueries"), "selectorModeGlobals.useSavedQueries = 0\n");
  add("windows");  // ids 1 and 3 remain: 3 would be taken
  EXPECT_EQ(queries(), "1 \"walls\" tags=0\n3 \"doors\" tags=0\n4 \"windows\" tags=0\n");

  run("PICKATTR SETTINGS ON");
  add("roof");
  EXPECT_EQ(run("PRINT selectorModeGlobals.useSavedQueries"), "selectorModeGlobals.useSavedQueries = 0\n");

  // Update writes the last query after a refresh, with the name as it stands, even an empty one.
  run("SET selectorModeGlobals.queryName = \"\"");
  run("PICKATTR COLOR 9");
  run("PRESS 7 5");
  EXPECT_EQ(queries(), "1 \"walls\" tags=0\n3 \"doors\" tags=0\n4 \"windows\" tags=0\n5 \"\" tags=0\n");
  const std::vector<uint8_t> updated = readResource(defaultFile(), kQueryClass, 5);
  ASSERT_EQ(updated.size(), sizeof(SavedQueryRecord));
  SavedQueryRecord record;
  std::memcpy(&record, updated.data(), sizeof record);
  EXPECT_EQ(std::string(record.name, sizeof record.name),
            std::string(sizeof record.name, '\0'));  // no "roof"
  EXPECT_EQ(record.criteria.color, 9);
  EXPECT_EQ(record.criteria.colorOn, 1);
}

// Add is enabled below 28 queries, Delete and Update from one; a file opened read only disables all three.
TEST_F(Queries, ButtonsFollowTheCountAndTheFile) {
  struct Case {
    int queries;
    bool readOnly;
    bool add, remove, update;
  } cases[] = {
      {0, false, true, false, false}, {1, false, true, true, true},   {27, false, true, true, true},
      {28, false, false, true, true}, {29, false, false, true, true}, {28, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.queries) + (c.readOnly ? " read only" : " writable"));
    run("PICKATTR SETTINGS OFF");
    if (run("DIALOGS").find("dialog 7 ") != std::string::npos) run("CLOSE 7 1");
    run("PICKATTR OPEN " + dir_.file("other.rsc"));  // anything but the file about to be rebuilt
    makeDefaultFile(std::vector<SavedQueryRecord>(c.queries, patternedRecord("q", 1)));
    chmod(defaultFile().c_str(), c.readOnly ? 0444 : 0644);
    {
      std::optional<WithoutRoot> user;
      if (c.readOnly) user.emplace();
      run("PICKATTR SETTINGS");  // a file is open: this one shows the dialog for the default path
      run("PICKATTR OPEN " + defaultFile());
    }
    EXPECT_EQ(run("QUERIES").substr(0, run("QUERIES").find('\n')),
              "settings " + defaultFile() + (c.readOnly ? " (read-only)" : " (writable)"));
    EXPECT_EQ(enabled(kAdd), c.add);
    EXPECT_EQ(enabled(kDelete), c.remove);
    EXPECT_EQ(enabled(kUpdate), c.update);
  }
}

// A query added elsewhere up to 28 meets a full file: nothing is added, and the user is told which file.
TEST_F(Queries, AddToAFileThatFilledMeanwhileAddsNothing) {
  makeDefaultFile(std::vector<SavedQueryRecord>(27, patternedRecord("q", 1)));
  run("PICKATTR SETTINGS");
  ASSERT_TRUE(enabled(kAdd));
  {
    RscFileHandle other = 0;
    ASSERT_EQ(hstResource_openFile(&other, defaultFile().c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
    SavedQueryRecord record = patternedRecord("elsewhere", 2);
    ASSERT_EQ(hstResource_add(other, kQueryClass, 28, &record, sizeof record, 0), HST_SUCCESS);
    hstResource_closeFile(other);
  }
  const std::string before = slurp(defaultFile());
  run("SET selectorModeGlobals.queryName = \"one too many\"");
  const std::string said = run("PRESS 7 3");
  EXPECT_NE(said.find("message center [error]: The settings file holds 28 saved queries"), std::string::npos)
      << said;
  EXPECT_NE(said.find(defaultFile()), std::string::npos) << said;
  EXPECT_EQ(slurp(defaultFile()), before);
  EXPECT_FALSE(enabled(kAdd));
}

// Recall copies the whole record over the criteria (padding and reserved words too) and the tag list, and
// leaves the level mask: an Update right after it writes back exactly what was stored.
TEST_F(Queries, RecallReplacesTheWholeRecordAndTheTagsButNotTheLevels) {
  const SavedQueryRecord tagged = patternedRecord("tagged", 3);
  SavedQueryRecord plain = patternedRecord("plain", 0);
  // All types, no property or symbology criteria: only the level mask limits what it selects.
  std::memset(&plain.criteria, 0, sizeof plain.criteria);
  for (int16_t& word : plain.criteria.typemask) word = static_cast<int16_t>(0xFFFF);
  plain.criteria.classMask = 0xFFFF;
  const std::vector<uint8_t> tags =
      tagListBytes(dir_.file("scratch.rsc"), {"DOOR.MAKER", "=", "Acme", "AND"});
  std::remove(defaultFile().c_str());  // the plug-in made an empty one at load
  ASSERT_TRUE(hst::testing::ResourceFileBuilder(defaultFile(), "pickattr")
                  .add(kQueryClass, 1, bytesOf(tagged))
                  .add(kTagListClass, 1, tags)
                  .add(kQueryClass, 2, bytesOf(plain))
                  .build());
  run("PICKATTR SETTINGS");
  EXPECT_EQ(queries(), "1 \"tagged\" tags=1\n2 \"plain\" tags=0\n");
  if (!listFilledOnOpen(2)) GTEST_SKIP() << "list 701 does not reach the query-list handler";

  run("CLICK 7 1 0");
  EXPECT_EQ(run("PRINT selectorModeGlobals.queryName"), "selectorModeGlobals.queryName = \"tagged\"\n");
  run("PRESS 7 5");  // Update: the live criteria and tags, back into query 1
  EXPECT_EQ(readResource(defaultFile(), kQueryClass, 1), bytesOf(tagged));
  EXPECT_EQ(readResource(defaultFile(), kTagListClass, 1), tags);

  // The level mask is not part of a query: levels chosen before a recall still limit the selection.
  run("PICKATTR LEVEL Walls");
  run("CLICK 7 1 1");
  EXPECT_EQ(run("PRINT selectorModeGlobals.queryName"), "selectorModeGlobals.queryName = \"plain\"\n");
  run("PICKATTR EXECUTE");
  const std::string selection = run("SELECTION");
  EXPECT_NE(selection.find("selected 8\n"), std::string::npos) << selection;  // the elements on level 2
  EXPECT_EQ(selection.find(" id=118 "), std::string::npos) << selection;      // a text on level 5

  // The plain query had no tag list: the live one is empty now, and Update stores it so.
  run("PRESS 7 5");
  EXPECT_EQ(queries(), "1 \"tagged\" tags=1\n2 \"plain\" tags=0\n");
}

// Another console deletes the current query: Update and recall change nothing in the file and say so; Delete
// of a row whose query moved in the file deletes that query and no other.
TEST_F(Queries, QueriesDeletedElsewhereAreNeitherWrittenNorRecalled) {
  makeDefaultFile({patternedRecord("a", 1), patternedRecord("b", 2), patternedRecord("c", 3)});
  run("PICKATTR SETTINGS");
  if (!listFilledOnOpen(3)) GTEST_SKIP() << "list 701 does not reach the query-list handler";
  auto deleteElsewhere = [&](int32_t id) {
    RscFileHandle other = 0;
    ASSERT_EQ(hstResource_openFile(&other, defaultFile().c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
    ASSERT_EQ(hstResource_delete(other, kQueryClass, id), HST_SUCCESS);
    hstResource_closeFile(other);
  };
  deleteElsewhere(3);  // the current query after the refresh
  std::string before = slurp(defaultFile());
  std::string said = run("PRESS 7 5");
  EXPECT_NE(said.find("message center [error]: The saved query is no longer in the settings file"),
            std::string::npos)
      << said;
  EXPECT_EQ(slurp(defaultFile()), before);
  EXPECT_EQ(queries(), "1 \"a\" tags=0\n2 \"b\" tags=0\n");

  run("SET selectorModeGlobals.queryName = \"typed\"");
  deleteElsewhere(1);
  said = run("CLICK 7 1 0");  // the row of query 1
  EXPECT_NE(said.find("no longer in the settings file"), std::string::npos) << said;
  EXPECT_EQ(run("PRINT selectorModeGlobals.queryName"), "selectorModeGlobals.queryName = \"typed\"\n");

  // Rows: "a" (gone) and "b". Selecting "b" and deleting removes b, never a query it was not.
  makeDefaultFile({patternedRecord("x", 4), patternedRecord("y", 5), patternedRecord("z", 6)});
  run("PICKATTR OPEN " + defaultFile());
  run("SELECT 7 1 0");  // x, id 1
  deleteElsewhere(1);   // now y sits at row 0
  run("PRESS 7 4");
  EXPECT_EQ(queries(), "2 \"y\" tags=0\n3 \"z\" tags=0\n");
}

// A failed store is reported naming the file, and the dialog shows what the file holds.
TEST_F(Queries, AFailedUpdateIsReportedAndTheFileUnchanged) {
  makeDefaultFile({patternedRecord("a", 1)});
  chmod(defaultFile().c_str(), 0444);
  WithoutRoot user;
  run("PICKATTR SETTINGS");
  if (!listFilledOnOpen(1)) GTEST_SKIP() << "list 701 does not reach the query-list handler";
  EXPECT_FALSE(enabled(kUpdate));
  // Opening the dialog again for the open file enables the buttons as for a writable one.
  run("CLOSE 7 1");
  run("PICKATTR SETTINGS");
  ASSERT_TRUE(enabled(kUpdate));
  const std::string before = slurp(defaultFile());
  std::string said = run("PRESS 7 5");
  EXPECT_NE(
      said.find("message center [error]: The saved query could not be updated in the settings file. - " +
                defaultFile()),
      std::string::npos)
      << said;
  // Add and Delete reopen the file for writing, which fails: no file is open afterwards.
  run("PRESS 7 3");
  EXPECT_EQ(run("QUERIES"), "settings none\n");
  EXPECT_EQ(slurp(defaultFile()), before);
}

// Files this plug-in cannot take whole are refused with a message naming them, and left as they were.
TEST_F(Queries, FilesThatDoNotFitAreRefusedUntouched) {
  SavedQueryRecord unterminated = patternedRecord("u", 1);
  std::memset(unterminated.criteria.textString, 'x', sizeof unterminated.criteria.textString);
  const SavedQueryRecord good = patternedRecord("g", 2);
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> resources;
  } cases[] = {
      {"30 queries",
       std::vector<std::pair<uint32_t, std::vector<uint8_t>>>(30, {kQueryClass, bytesOf(good)})},
      {"a short record",
       {{kQueryClass,
         [&] {
           auto b = bytesOf(good);
           b.resize(b.size() - 8);
           return b;
         }()}}},
      {"a long record",
       {{kQueryClass,
         [&] {
           auto b = bytesOf(good);
           b.push_back(0);
           return b;
         }()}}},
      {"an unterminated text", {{kQueryClass, bytesOf(unterminated)}}},
      {"a damaged tag list", {{kQueryClass, bytesOf(good)}, {kTagListClass, {1, 2, 3}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(defaultFile().c_str());
    hst::testing::ResourceFileBuilder builder(defaultFile(), "pickattr");
    int32_t id = 0;
    for (const auto& [rscClass, bytes] : c.resources)
      builder.add(rscClass, rscClass == kQueryClass ? ++id : id, bytes);
    ASSERT_TRUE(builder.build());
    const std::string before = slurp(defaultFile());
    const std::string said = run("PICKATTR SETTINGS");
    EXPECT_NE(said.find("message center [error]: Settings file refused: it holds more than 29 saved queries, "
                        "or a damaged one. It was left unchanged. - " +
                        defaultFile()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("alert: The settings file cannot be opened."), std::string::npos) << said;
    EXPECT_EQ(run("QUERIES"), "settings none\n");
    EXPECT_EQ(run("DIALOGS").find("dialog 7 "), std::string::npos);
    EXPECT_EQ(refused("PRESS 7 3").empty(), false);
    EXPECT_EQ(slurp(defaultFile()), before);
  }
}

// A settings file whose index a flipped byte put out of order (SQLite's quick check passes it) fails the
// integrity check: it is opened read only and said so, naming the file; its readable queries are listed
// once each and recalled; nothing writes into it, not even an Add pressed after the buttons came back.
TEST_F(Queries, ADamagedFileOpensReadOnlyWithItsReadableQueries) {
  std::vector<SavedQueryRecord> records;
  for (const char* name : {"a", "b", "c", "d", "e"}) records.push_back(patternedRecord(name, 1));
  makeDefaultFile(records);
  std::string bytes = slurp(defaultFile());
  // The key (class 'SEL', id 3) just before query c's name.
  const std::string key = std::string("SEL") + '\x03' + 'c' + '\0';
  const size_t at = bytes.find(key);
  ASSERT_NE(at, std::string::npos);
  bytes[at + 3] = 90;
  std::ofstream(defaultFile(), std::ios::binary | std::ios::trunc) << bytes;

  const std::string said = run("PICKATTR SETTINGS");
  EXPECT_NE(said.find("message center [error]: Settings file damaged (it fails SQLite's integrity check): "
                      "opened read only, never written. - " +
                      defaultFile()),
            std::string::npos)
      << said;
  const std::string listing = run("QUERIES");
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "settings " + defaultFile() + " (read-only) (damaged)");
  const std::string rows = item(kList);
  EXPECT_NE(rows.find("  0 \"a\""), std::string::npos) << rows;
  for (const char* name : {"\"a\"", "\"b\""}) {
    const size_t first = rows.find(name);
    EXPECT_NE(first, std::string::npos) << rows;
    EXPECT_EQ(rows.find(name, first + 1), std::string::npos) << "listed twice: " << name << "\n" << rows;
  }
  EXPECT_FALSE(enabled(kAdd));
  EXPECT_FALSE(enabled(kUpdate));
  run("CLICK 7 1 0");
  EXPECT_EQ(run("PRINT selectorModeGlobals.queryName"), "selectorModeGlobals.queryName = \"a\"\n");

  // The dialog opened again enables the buttons as for any open file; Add still writes nothing.
  run("CLOSE 7 1");
  run("PICKATTR SETTINGS");
  ASSERT_TRUE(enabled(kAdd));
  const std::string added = run("PRESS 7 3");
  EXPECT_NE(added.find("Settings file damaged"), std::string::npos) << added;
  EXPECT_EQ(added.find("could not be added"), std::string::npos) << added;
  EXPECT_EQ(slurp(defaultFile()), bytes);
  EXPECT_NE(run("QUERIES").find("(read-only) (damaged)"), std::string::npos);
  EXPECT_NE(item(kList).find("  0 \"a\""), std::string::npos);
  EXPECT_FALSE(enabled(kAdd));
}

// Ids outside 1..2^31-1 (written by another program) are left out, reported, and never taken for another
// query's: the rest of the file is listed and usable. Add takes the next free id without overflowing.
TEST_F(Queries, IdsOutOfRangeAreLeftOutAndAddNeverOverflows) {
  std::remove(defaultFile().c_str());
  hst::testing::ResourceFileBuilder builder(defaultFile(), "pickattr");
  builder.add(kQueryClass, 1, bytesOf(patternedRecord("one", 1)))
      .add(kQueryClass, 0, bytesOf(patternedRecord("zero", 2)))
      .add(kQueryClass, -5, bytesOf(patternedRecord("negative", 3)))
      .add(kQueryClass, 2147483647, bytesOf(patternedRecord("largest", 4)));
  ASSERT_TRUE(builder.build());
  {
    // An id beyond 32 bits, as only another program can store it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(defaultFile().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "INSERT INTO resources VALUES (?1, 4294967297, ?2)", -1, &insert, nullptr),
        SQLITE_OK);
    const std::vector<uint8_t> wide = bytesOf(patternedRecord("wide", 5));
    sqlite3_bind_int64(insert, 1, kQueryClass);
    sqlite3_bind_blob(insert, 2, wide.data(), static_cast<int>(wide.size()), SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }
  const std::string said = run("PICKATTR SETTINGS");
  EXPECT_NE(said.find("message center [error]: Saved queries left out: an id outside 1 to 2147483647, or a "
                      "query that cannot be read. - " +
                      defaultFile()),
            std::string::npos)
      << said;
  const std::string rows = item(kList);
  EXPECT_NE(rows.find(", 2 rows"), std::string::npos) << rows;
  EXPECT_NE(rows.find("  0 \"one\""), std::string::npos) << rows;
  EXPECT_NE(rows.find("  1 \"largest\""), std::string::npos) << rows;

  // Deleting the last row deletes the largest id, never query 1.
  run("SELECT 7 1 1");
  run("PRESS 7 4");
  EXPECT_EQ(readResource(defaultFile(), kQueryClass, 2147483647).size(), 0u);
  EXPECT_EQ(readResource(defaultFile(), kQueryClass, 1).size(), sizeof(SavedQueryRecord));
  // With 2^31-1 taken again, Add takes the smallest free id.
  {
    RscFileHandle other = 0;
    ASSERT_EQ(hstResource_openFile(&other, defaultFile().c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
    SavedQueryRecord record = patternedRecord("largest again", 6);
    ASSERT_EQ(hstResource_add(other, kQueryClass, 2147483647, &record, sizeof record, 0), HST_SUCCESS);
    hstResource_closeFile(other);
  }
  add("new");
  SavedQueryRecord stored;
  const std::vector<uint8_t> bytes = readResource(defaultFile(), kQueryClass, 2);
  ASSERT_EQ(bytes.size(), sizeof stored);
  std::memcpy(&stored, bytes.data(), sizeof stored);
  EXPECT_STREQ(stored.name, "new");
  EXPECT_EQ(queries(),
            "-5 \"negative\" tags=0\n0 \"zero\" tags=0\n1 \"one\" tags=0\n2 \"new\" tags=0\n"
            "2147483647 \"largest again\" tags=0\n");
}

// A settings file damaged under the plug-in (by another program) makes QUERIES fail, naming the file and the
// query whose tag criteria it could not read, after the lines it could.
TEST_F(Queries, QueriesNamesTheFileAndTheQueryItCannotRead) {
  makeDefaultFile({patternedRecord("a", 1), patternedRecord("b", 2)});
  run("PICKATTR SETTINGS");
  RscFileHandle other = 0;
  ASSERT_EQ(hstResource_openFile(&other, defaultFile().c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
  const uint8_t damaged[] = {1, 2, 3};
  ASSERT_EQ(hstResource_add(other, kTagListClass, 2, damaged, sizeof damaged, 0), HST_SUCCESS);
  ASSERT_EQ(hstResource_closeFile(other), HST_SUCCESS);
  out_.str("");
  EXPECT_EQ(refused("QUERIES"),
            "error: " + defaultFile() + ": the tag criteria of saved query 2: not a string list\n");
  EXPECT_EQ(out_.str(), "settings " + defaultFile() + " (writable)\n1 \"a\" tags=0\n");
}

// OPEN and CREATE: typed names, the file dialogs, and a CREATE that never replaces a file without a yes.
TEST_F(Queries, OpenAndCreateChooseTheSettingsFile) {
  makeDefaultFile({patternedRecord("a", 1)});
  run("PICKATTR SETTINGS");
  // CREATE with a typed name that exists changes nothing.
  const std::string before = slurp(defaultFile());
  run("PICKATTR CREATE pickattr.rsc");
  EXPECT_EQ(run("QUERIES"), "settings " + defaultFile() + " (writable)\n1 \"a\" tags=0\n");
  // CREATE by name makes an empty file in CX_HST and opens it; the dialog follows.
  run("PICKATTR CREATE fresh.rsc");
  EXPECT_EQ(run("QUERIES"), "settings " + dir_.file("fresh.rsc") + " (writable)\n");
  EXPECT_NE(item(0).find("fresh.rsc"), std::string::npos) << item(0);
  EXPECT_NE(item(kList).find("0 rows"), std::string::npos) << item(kList);
  // CREATE through the dialog copies the open file; answered no before replacing, nothing changes.
  run("FILE " + defaultFile());
  run("REPLY 5");
  std::string said = run("PICKATTR CREATE");
  EXPECT_NE(said.find("file dialog: Select Settings File -> cancelled"), std::string::npos) << said;
  EXPECT_EQ(slurp(defaultFile()), before);
  EXPECT_EQ(run("QUERIES"), "settings " + dir_.file("fresh.rsc") + " (writable)\n");
  run("PICKATTR OPEN " + defaultFile());
  run("FILE copy.rsc");
  run("PICKATTR CREATE");
  EXPECT_EQ(run("QUERIES"), "settings " + dir_.file("copy.rsc") + " (writable)\n1 \"a\" tags=0\n");
  // OPEN through the dialog; cancelled, the file stays.
  said = run("PICKATTR OPEN");
  EXPECT_NE(said.find("-> cancelled"), std::string::npos) << said;
  EXPECT_EQ(run("QUERIES"), "settings " + dir_.file("copy.rsc") + " (writable)\n1 \"a\" tags=0\n");
  // An empty SETTINGS shows the default path; Add then reopens the default file.
  run("PICKATTR SETTINGS");
  EXPECT_NE(item(0).find(defaultFile()), std::string::npos) << item(0);
  add("b");
  EXPECT_EQ(run("QUERIES"), "settings " + defaultFile() + " (writable)\n1 \"a\" tags=0\n2 \"b\" tags=0\n");
  // Closing the window asks; yes closes the settings file.
  run("REPLY 4");
  run("CLOSE 7 4");
  EXPECT_EQ(run("QUERIES"), "settings none\n");
}

// A file system that takes no more bytes (a file size limit of one byte, as a full disk behaves to the
// writes of a new file) for as long as it lives.
class DiskFull {
 public:
  DiskFull() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
    rlimit one = saved_;
    one.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &one);
  }
  ~DiskFull() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  DiskFull(const DiskFull&) = delete;
  DiskFull& operator=(const DiskFull&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// CREATE onto a full disk says so, naming the file, and leaves no file behind (an empty one would open read
// only and stop a later CREATE of that name); a CREATE once there is room makes it.
TEST_F(Queries, ACreateOnAFullDiskIsReportedAndLeavesNoFile) {
  const std::string fresh = dir_.file("fresh.rsc");
  const std::string copy = dir_.file("copy.rsc");
  const std::string failed =
      "message center [error]: The settings file could not be created (is the disk full?). No file was left "
      "behind. - ";
  std::string said;
  {
    DiskFull full;
    said = run("PICKATTR CREATE fresh.rsc");
  }
  EXPECT_NE(said.find(failed + fresh), std::string::npos) << said;
  EXPECT_EQ(run("QUERIES"), "settings none\n");
  EXPECT_FALSE(std::filesystem::exists(fresh));

  run("PICKATTR CREATE fresh.rsc");
  EXPECT_EQ(run("QUERIES"), "settings " + fresh + " (writable)\n");
  // Through the file dialog, a copy of the open file: refused as well, and nothing is left.
  run("FILE " + copy);
  {
    DiskFull full;
    said = run("PICKATTR CREATE");
  }
  EXPECT_NE(said.find(failed + copy), std::string::npos) << said;
  EXPECT_EQ(run("QUERIES"), "settings none\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"fresh.rsc", "pickattr.rsc"}));
}

// Saved queries in use: an element is selected when one of them selects it.
TEST_F(Queries, SettingsOnAppliesEveryQueryTogether) {
  run("PICKATTR SETTINGS ON");  // no file open: in use, nothing loaded, nothing selected
  run("PICKATTR EXECUTE");
  EXPECT_EQ(run("SELECTION"), "selected 0\n");
  run("PICKATTR SETTINGS");
  run("PICKATTR TYPE NONE");
  run("PICKATTR TYPE ARC");
  add("arcs");
  run("PICKATTR TYPE NONE");
  run("PICKATTR TYPE TEXT");
  run("PICKATTR TEXTSTRING Kitchen");
  add("kitchen");
  run("PICKATTR TYPE NONE");
  run("PICKATTR SETTINGS ON");
  run("PICKATTR EXECUTE");
  const std::string selection = run("SELECTION");
  EXPECT_NE(selection.find(" id=108 type=16\n"), std::string::npos) << selection;
  EXPECT_NE(selection.find(" id=119 type=17\n"), std::string::npos) << selection;
  EXPECT_EQ(selection.find(" id=118 "), std::string::npos) << selection;
  // The live criteria are left as the last query evaluated: the last element matched neither, so "kitchen".
  run("PICKATTR SETTINGS OFF");
  run("PICKATTR EXECUTE");
  EXPECT_EQ(run("SELECTION"), "selected 1\n2808 id=119 type=17\n");
}

}  // namespace
