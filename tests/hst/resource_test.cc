#include <hst/resource.h>
#include <hst/stringlist.h>

#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The first of the four characters is zero, so a class code need not be printable text. The second
// class below lets tests check that equal ids in different classes stay apart.
constexpr uint32_t kSel = HST_FOURCC(0, 'S', 'E', 'L');
constexpr uint32_t kTag = HST_FOURCC('S', 'l', 'T', 'g');

using hst::testing::slurp;

// Replaces whatever the file held. The stream closes on return, so the bytes are there for the
// call that opens the file next.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class Resource : public ::testing::Test {
 protected:
  void TearDown() override { hst::resource::resetResources(); }

  std::string path(const char* name) const { return dir_.file(name); }

  // A new resource file opened for writing.
  RscFileHandle makeFile(const char* name, const char* identification = "test") {
    // The checks are EXPECT because ASSERT needs a function returning void; after a failure the
    // test goes on with whatever handle it got. Zero is ruled out below because handle 0 means the
    // current task's own file.
    EXPECT_EQ(hstResource_createFile(path(name).c_str(), identification, -1), HST_SUCCESS);
    RscFileHandle h = 0;
    EXPECT_EQ(hstResource_openFile(&h, path(name).c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
    EXPECT_NE(h, 0u);
    return h;
  }

  // Takes the length from hstResource_size, since addString stores no terminating zero. A null
  // load, whether from an absent id or a bad handle, becomes "<missing>", which no test stores as
  // data.
  std::string loadString(RscFileHandle file, uint32_t cls, int32_t id) {
    void* r = hstResource_load(file, cls, id);
    if (!r) return "<missing>";
    std::string s(static_cast<const char*>(r), hstResource_size(r));
    hstResource_free(r);
    return s;
  }

  // Stores the characters alone: "q5" takes two bytes. A failed ASSERT leaves only this helper,
  // not the calling test.
  void addString(RscFileHandle file, uint32_t cls, int32_t id, const std::string& s) {
    ASSERT_EQ(hstResource_add(file, cls, id, s.data(), static_cast<uint32_t>(s.size()), 0), HST_SUCCESS);
  }

  hst::testing::TempDir dir_{"resource_"};
};

// Starts at -1 so that a query which fails without writing is not mistaken for a count of zero.
int32_t countOf(RscFileHandle file, uint32_t cls) {
  int32_t n = -1;
  EXPECT_EQ(hstResource_queryClass(&n, file, cls, HST_RSC_QUERY_COUNT, nullptr), HST_SUCCESS);
  return n;
}

TEST_F(Resource, CountAndEnumerationInAscendingIdOrder) {
  RscFileHandle f = makeFile("a.rsc");
  for (int32_t id : {5, 1, 3, -2}) addString(f, kSel, id, "q" + std::to_string(id));
  addString(f, kTag, 2, "other class");
  EXPECT_EQ(countOf(f, kSel), 4);
  EXPECT_EQ(countOf(f, kTag), 1);
  EXPECT_EQ(countOf(f, HST_FOURCC('n', 'o', 'n', 'e')), 0);
  const int32_t expected[] = {-2, 1, 3, 5};
  for (int32_t index = 0; index < 4; ++index) {
    SCOPED_TRACE(index);
    int32_t id = 0;
    ASSERT_EQ(hstResource_queryClass(&id, f, kSel, HST_RSC_QUERY_ID_AT_INDEX, &index), HST_SUCCESS);
    EXPECT_EQ(id, expected[index]);
  }
  int32_t index = 4, id = 77;
  EXPECT_EQ(hstResource_queryClass(&id, f, kSel, HST_RSC_QUERY_ID_AT_INDEX, &index), HST_ERR_NOT_FOUND);
  index = -1;
  EXPECT_EQ(hstResource_queryClass(&id, f, kSel, HST_RSC_QUERY_ID_AT_INDEX, &index), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_queryClass(&id, f, kSel, HST_RSC_QUERY_ID_AT_INDEX, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_queryClass(&id, f, kSel, 99, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_queryClass(nullptr, f, kSel, HST_RSC_QUERY_COUNT, nullptr), HST_ERR_BAD_ARG);
  std::vector<int32_t> ids;
  ASSERT_EQ(hst::resource::listIds(f, kSel, ids), HST_SUCCESS);
  EXPECT_EQ(ids, (std::vector<int32_t>{-2, 1, 3, 5}));
}

TEST_F(Resource, AddDeleteWriteSurviveReopen) {
  RscFileHandle f = makeFile("a.rsc");
  addString(f, kSel, 1, "one");
  addString(f, kSel, 2, "two");
  addString(f, kSel, 3, "three");
  // The refused duplicate must also leave the stored "two" alone, which is checked after the
  // reopen.
  EXPECT_EQ(hstResource_add(f, kSel, 2, "dup", 3, 0), HST_ERR_EXISTS);
  EXPECT_EQ(hstResource_delete(f, kSel, 1), HST_SUCCESS);
  EXPECT_EQ(hstResource_delete(f, kSel, 1), HST_ERR_NOT_FOUND);

  // Change a loaded resource in place and write it back.
  void* r = hstResource_load(f, kSel, 3);
  ASSERT_NE(r, nullptr);
  // Changes only the loaded copy, and keeps its length of five bytes. The write takes nothing but
  // the pointer, so the copy itself must know its file, class and id.
  std::memcpy(r, "THREE", 5);
  EXPECT_EQ(hstResource_write(r), HST_SUCCESS);
  hstResource_free(r);
  ASSERT_EQ(hstResource_closeFile(f), HST_SUCCESS);

  RscFileHandle g = 0;
  ASSERT_EQ(hstResource_openFile(&g, path("a.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_EQ(loadString(g, kSel, 1), "<missing>");
  EXPECT_EQ(loadString(g, kSel, 2), "two");
  EXPECT_EQ(loadString(g, kSel, 3), "THREE");
  // Id 3 exists under kSel only; a lookup has to match class and id together.
  EXPECT_EQ(loadString(g, kTag, 3), "<missing>");
  char id[16];
  EXPECT_EQ(hstResource_getIdentification(id, g, sizeof id), HST_SUCCESS);
  EXPECT_STREQ(id, "test");
  // Three bytes hold two characters and the terminator, so "test" is cut to "te" and the cut is
  // reported.
  EXPECT_EQ(hstResource_getIdentification(id, g, 3), HST_ERR_TRUNCATED);
  EXPECT_STREQ(id, "te");
}

TEST_F(Resource, SavedQueryRecordRoundTripsByteForByte) {
  // A 1656-byte saved query: name, the 1520-byte criteria record with arbitrary padding and reserved bytes,
  // reserved tail. Every byte value, zeros included, must come back.
  std::vector<uint8_t> record(1656);
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(1520);
  for (auto& b : record) b = static_cast<uint8_t>(rng());
  // Guarantees a zero near the start: code treating the record as a string would stop after five
  // bytes.
  record[5] = 0;
  RscFileHandle f = makeFile("q.rsc");
  ASSERT_EQ(hstResource_add(f, kSel, 1, record.data(), static_cast<uint32_t>(record.size()), 0), HST_SUCCESS);
  hstResource_closeFile(f);
  ASSERT_EQ(hstResource_openFile(&f, path("q.rsc").c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
  void* r = hstResource_load(f, kSel, 1);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(hstResource_size(r), 1656u);
  EXPECT_EQ(std::memcmp(r, record.data(), record.size()), 0);

  // Updating the criteria part in place leaves the name and reserved tail as they were.
  std::vector<uint8_t> criteria(1520);
  for (auto& b : criteria) b = static_cast<uint8_t>(rng());
  // The criteria cover bytes 128 to 1647 (128 + 1520 = 1648), leaving the last 8 of the 1656 bytes
  // as the tail. The same change goes into `record`, so one comparison checks both the new bytes
  // and the untouched ones around them.
  std::memcpy(static_cast<uint8_t*>(r) + 128, criteria.data(), criteria.size());
  std::memcpy(record.data() + 128, criteria.data(), criteria.size());
  ASSERT_EQ(hstResource_write(r), HST_SUCCESS);
  hstResource_free(r);
  // Loaded afresh after the old copy is freed, so the comparison looks at what was stored and not
  // at the buffer just edited.
  r = hstResource_load(f, kSel, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(r, record.data(), record.size()), 0);
  hstResource_free(r);
}

TEST_F(Resource, ReadOnlyFileRefusesEveryChangeAndStaysUnchanged) {
  RscFileHandle f = makeFile("ro.rsc");
  addString(f, kSel, 1, "one");
  hstResource_closeFile(f);
  const std::string before = slurp(path("ro.rsc"));

  ASSERT_EQ(hstResource_openFile(&f, path("ro.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_TRUE(hst::resource::isReadOnly(f));
  EXPECT_EQ(hstResource_add(f, kSel, 2, "two", 3, 0), HST_ERR_READ_ONLY);
  EXPECT_EQ(hstResource_delete(f, kSel, 1), HST_ERR_READ_ONLY);
  void* r = hstResource_load(f, kSel, 1);
  ASSERT_NE(r, nullptr);
  std::memcpy(r, "ONE", 3);
  EXPECT_EQ(hstResource_write(r), HST_ERR_READ_ONLY);
  hstResource_free(r);
  StringList* list = hstStringList_create(1, 2);
  EXPECT_EQ(hstStringList_writeResourceWithType(list, f, kTag, 1), HST_ERR_READ_ONLY);
  hstStringList_destroy(list);
  hstResource_closeFile(f);

  EXPECT_EQ(slurp(path("ro.rsc")), before);
  EXPECT_FALSE(std::filesystem::exists(path("ro.rsc-journal")));
}

TEST_F(Resource, WriteProtectedFileIsNotOpenedForWriting) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes through file permissions";
  RscFileHandle f = makeFile("locked.rsc");
  hstResource_closeFile(f);
  ASSERT_EQ(chmod(path("locked.rsc").c_str(), 0444), 0);
  EXPECT_EQ(hstResource_openFile(&f, path("locked.rsc").c_str(), HST_RSC_READ_WRITE), HST_ERR_READ_ONLY);
  // `f` still held the number of the closed handle, so zero shows that a refused open clears its
  // output.
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(hstResource_openFile(&f, path("locked.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
}

// Writes a plain SQLite database with the given SQL.
void makeSqlite(const std::string& file, const char* sql) {
  // One sqlite3_exec call runs all the statements in the text, so a whole schema fits in one
  // argument.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(Resource, ForeignAndDamagedFilesAreRefused) {
  std::mt19937 rng(7);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  spit(path("noise.rsc"), noise);
  spit(path("text.rsc"), "just some text\n");
  spit(path("header-only.rsc"), std::string("SQLite format 3\0", 16));
  makeSqlite(path("other.db"), "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  // Our table layout, but not marked as a resource file.
  makeSqlite(path("lookalike.db"),
             "CREATE TABLE resources(class INTEGER, id INTEGER, data BLOB, PRIMARY KEY(class, id));"
             "CREATE TABLE identification(text TEXT);");
  // Our tables and format version, but not our application id.
  makeSqlite(path("unmarked.db"),
             "CREATE TABLE resources(class INTEGER, id INTEGER, data BLOB, PRIMARY KEY(class, id));"
             "CREATE TABLE identification(text TEXT); PRAGMA user_version = 1;");
  // Marked, but without the tables.
  makeSqlite(path("marked.db"),
             "PRAGMA application_id = 1213420626; PRAGMA user_version = 1; CREATE TABLE t(x);");
  // A real resource file with enough resources for several pages, cut in half.
  {
    RscFileHandle f = makeFile("big.rsc");
    std::string blob(3000, 'x');
    for (int32_t id = 1; id <= 40; ++id) addString(f, kSel, id, blob);
    hstResource_closeFile(f);
    std::string whole = slurp(path("big.rsc"));
    spit(path("truncated.rsc"), whole.substr(0, whole.size() / 2));
    // Garbage over the schema page.
    const size_t pageSize = static_cast<uint8_t>(whole[16]) << 8 | static_cast<uint8_t>(whole[17]);
    ASSERT_GE(whole.size(), 3 * pageSize);
    std::string scribbled = whole;
    for (size_t i = 100; i < pageSize; ++i) scribbled[i] = static_cast<char>(rng());
    spit(path("scribbled.rsc"), scribbled);
  }
  std::filesystem::create_directory(path("folder.rsc"));

  for (const char* name : {"noise.rsc", "text.rsc", "header-only.rsc", "other.db", "lookalike.db",
                           "marked.db", "unmarked.db", "truncated.rsc", "scribbled.rsc", "folder.rsc"}) {
    for (int mode : {HST_RSC_READ_ONLY, HST_RSC_READ_WRITE}) {
      SCOPED_TRACE(std::string(name) + (mode ? " read-write" : " read-only"));
      const std::string before = std::filesystem::is_directory(path(name)) ? "" : slurp(path(name));
      RscFileHandle h = 99;
      EXPECT_EQ(hstResource_openFile(&h, path(name).c_str(), mode), HST_ERR_NOT_RESOURCE_FILE);
      EXPECT_EQ(h, 0u);
      if (!before.empty()) {
        EXPECT_EQ(slurp(path(name)), before);  // refusing does not repair or touch it
      }
    }
  }
  RscFileHandle h = 99;
  EXPECT_EQ(hstResource_openFile(&h, path("missing.rsc").c_str(), HST_RSC_READ_ONLY), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstResource_createFile(path("noise.rsc").c_str(), "x", -1), HST_ERR_EXISTS);
  EXPECT_EQ(slurp(path("noise.rsc")), noise);
}

// A resource file whose tables still read but that fails the integrity check is refused for writing and
// opens read only: what can be read is, and nothing is written into the damage.
TEST_F(Resource, DamagedFilesOpenOnlyReadOnly) {
  std::mt19937 rng(11);
  auto makeQueries = [&](const char* name, const std::string& blob) {
    RscFileHandle f = makeFile(name);
    for (int32_t id = 1; id <= 40; ++id) addString(f, kSel, id, "Q" + std::to_string(id) + "." + blob);
    hstResource_closeFile(f);
    return slurp(path(name));
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    int32_t readable;  // a query that still loads
  } cases[] = {
      // A key changed in place: the table's rows are out of order, which only the full check sees.
      {"keys.rsc",
       [](std::string& bytes) {
         const size_t at = bytes.find("Q3.");
         ASSERT_NE(at, std::string::npos);
         ASSERT_EQ(bytes[at - 1], 3);  // the id, stored just before the data
         bytes[at - 1] = 90;
       },
       1},
      // Garbage over an inner page that opening alone would not read.
      {"inner-page.rsc",
       [&](std::string& bytes) {
         const size_t pageSize = static_cast<uint8_t>(bytes[16]) << 8 | static_cast<uint8_t>(bytes[17]);
         ASSERT_GE(bytes.size(), 3 * pageSize);
         for (size_t i = 2 * pageSize; i < 3 * pageSize; ++i) bytes[i] = static_cast<char>(rng());
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = makeQueries(c.name, c.readable > 0 ? "small" : std::string(3000, 'x'));
    c.damage(bytes);
    spit(path(c.name), bytes);
    RscFileHandle h = 99;
    EXPECT_EQ(hstResource_openFile(&h, path(c.name).c_str(), HST_RSC_READ_WRITE), HST_ERR_DAMAGED);
    EXPECT_EQ(h, 0u);
    ASSERT_EQ(hstResource_openFile(&h, path(c.name).c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
    EXPECT_TRUE(hst::resource::isDamaged(h));
    EXPECT_TRUE(hst::resource::isReadOnly(h));
    if (c.readable > 0) {
      EXPECT_EQ(loadString(h, kSel, c.readable).substr(0, 3), "Q1.");
    }
    EXPECT_EQ(hstResource_add(h, kSel, 99, "x", 1, 0), HST_ERR_READ_ONLY);
    hstResource_closeFile(h);
    EXPECT_EQ(slurp(path(c.name)), bytes);
  }
  // An undamaged file is not marked.
  RscFileHandle h = makeFile("whole.rsc");
  EXPECT_FALSE(hst::resource::isDamaged(h));
}

// Ids are 32-bit: one that another program stored beyond that is neither listed under a cut id nor loaded as
// another resource.
TEST_F(Resource, IdsBeyondThirtyTwoBitsAreNotCutIntoOthers) {
  RscFileHandle f = makeFile("wide.rsc");
  addString(f, kSel, 1, "first");
  addString(f, kSel, 2147483647, "largest");
  hstResource_closeFile(f);
  hst::resource::resetResources();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path("wide.rsc").c_str(), &db), SQLITE_OK);
  const std::string sql = "INSERT INTO resources VALUES (" + std::to_string(kSel) +
                          ", 4294967297, x'77'); INSERT INTO resources VALUES (" + std::to_string(kSel) +
                          ", -4294967295, x'77');";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  ASSERT_EQ(hstResource_openFile(&f, path("wide.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_EQ(countOf(f, kSel), 4);
  const struct {
    int32_t index;
    StatusInt status;
    int32_t id;
  } rows[] = {{0, HST_ERR_BAD_FORMAT, 0},
              {1, HST_SUCCESS, 1},
              {2, HST_SUCCESS, 2147483647},
              {3, HST_ERR_BAD_FORMAT, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE("index " + std::to_string(row.index));
    int32_t id = 0;
    EXPECT_EQ(hstResource_queryClass(&id, f, kSel, HST_RSC_QUERY_ID_AT_INDEX, &row.index), row.status);
    EXPECT_EQ(id, row.id);
  }
  std::vector<int32_t> ids;
  ASSERT_EQ(hst::resource::listIds(f, kSel, ids), HST_SUCCESS);
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2147483647}));
  EXPECT_EQ(loadString(f, kSel, 1), "first");
}

TEST_F(Resource, ZeroLengthFileIsAnEmptyResourceFile) {
  spit(path("empty.rsc"), "");
  RscFileHandle ro = 0;
  ASSERT_EQ(hstResource_openFile(&ro, path("empty.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_EQ(countOf(ro, kSel), 0);
  EXPECT_EQ(hstResource_load(ro, kSel, 1), nullptr);
  EXPECT_EQ(hstResource_add(ro, kSel, 1, "x", 1, 0), HST_ERR_READ_ONLY);
  EXPECT_EQ(std::filesystem::file_size(path("empty.rsc")), 0u);  // reading leaves it zero-length

  // Opened for writing it becomes a resource file, which the read-only handle then sees too.
  RscFileHandle rw = 0;
  ASSERT_EQ(hstResource_openFile(&rw, path("empty.rsc").c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
  addString(rw, kSel, 1, "first");
  // `ro` was opened while the file had no tables and is not reopened here, so its load must look
  // at the file as it is now.
  EXPECT_EQ(loadString(ro, kSel, 1), "first");
  hstResource_closeFile(rw);
  hstResource_closeFile(ro);
  ASSERT_EQ(hstResource_openFile(&ro, path("empty.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_EQ(loadString(ro, kSel, 1), "first");

  // createFile accepts a zero-length file (what hstFile_create leaves) and refuses anything else.
  spit(path("made.rsc"), "");
  EXPECT_EQ(hstResource_createFile(path("made.rsc").c_str(), "pickattr", -1), HST_SUCCESS);
  // The first call gave the file contents, so the same call now meets an existing file; a matching
  // identification makes no difference.
  EXPECT_EQ(hstResource_createFile(path("made.rsc").c_str(), "pickattr", -1), HST_ERR_EXISTS);
  EXPECT_EQ(hstResource_createFile(path("no-such-dir/x.rsc").c_str(), "pickattr", -1), HST_ERR_IO);
  // A missing parent folder is an I/O error and is not created on the way.
  EXPECT_FALSE(std::filesystem::exists(path("no-such-dir")));
  RscFileHandle made = 0;
  ASSERT_EQ(hstResource_openFile(&made, path("made.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  char id[16];
  EXPECT_EQ(hstResource_getIdentification(id, made, sizeof id), HST_SUCCESS);
  EXPECT_STREQ(id, "pickattr");
}

TEST_F(Resource, HandlesAreCheckedAndNotReused) {
  RscFileHandle a = makeFile("a.rsc");
  addString(a, kSel, 1, "kept");
  void* r = hstResource_load(a, kSel, 1);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(hstResource_closeFile(a), HST_SUCCESS);
  EXPECT_EQ(hstResource_closeFile(a), HST_ERR_BAD_ARG);

  // The loaded copy outlives its file; writing it back now fails cleanly.
  EXPECT_EQ(std::string(static_cast<const char*>(r), hstResource_size(r)), "kept");
  EXPECT_EQ(hstResource_write(r), HST_ERR_BAD_ARG);

  // A new file gets a new handle, so the stale resource cannot land in it.
  RscFileHandle b = 0;
  ASSERT_EQ(hstResource_openFile(&b, path("a.rsc").c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
  EXPECT_NE(a, b);
  EXPECT_EQ(hstResource_write(r), HST_ERR_BAD_ARG);
  hstResource_free(r);

  int32_t n = 0;
  EXPECT_EQ(hstResource_queryClass(&n, a, kSel, HST_RSC_QUERY_COUNT, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_add(12345, kSel, 1, "x", 1, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_delete(12345, kSel, 1), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_load(12345, kSel, 1), nullptr);
  EXPECT_EQ(hstResource_add(b, kSel, 2, nullptr, 4, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstResource_add(b, kSel, 2, nullptr, 0, 0), HST_SUCCESS);  // an empty resource
  void* empty = hstResource_load(b, kSel, 2);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(hstResource_size(empty), 0u);
  hstResource_free(empty);
  EXPECT_EQ(hstResource_free(nullptr), HST_SUCCESS);
  EXPECT_EQ(hstResource_size(nullptr), 0u);

  // After a reset every handle is gone and none is handed out again.
  hst::resource::resetResources();
  EXPECT_FALSE(hst::resource::isOpen(b));
  RscFileHandle c = 0;
  ASSERT_EQ(hstResource_openFile(&c, path("a.rsc").c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_GT(c, b);
}

// Stores message list `id` with the given entries.
void addMessages(RscFileHandle file, int32_t id, const std::vector<std::string>& entries) {
  StringList* list = hstStringList_create(static_cast<int>(entries.size()), 0);
  for (size_t i = 0; i < entries.size(); ++i)
    hstStringList_setMember(list, static_cast<int>(i), entries[i].c_str(), nullptr);
  ASSERT_EQ(hstStringList_addResourceWithType(list, file, hst::resource::kStringList, id), HST_SUCCESS);
  hstStringList_destroy(list);
}

TEST_F(Resource, MessageLookupCutsToTheBuffer) {
  RscFileHandle f = makeFile("m.rsc");
  addMessages(f, 1, {"Cannot open dialog", "Level is locked", "Caf\xC3\xA9"});
  struct Case {
    int index, size;
    const char* text;
    StatusInt status;
  };
  const Case cases[] = {
      {0, 64, "Cannot open dialog", HST_SUCCESS},
      {1, 16, "Level is locked", HST_SUCCESS},  // exact fit with the terminator
      {1, 6, "Level", HST_ERR_TRUNCATED},
      {1, 1, "", HST_ERR_TRUNCATED},
      {2, 5, "Caf", HST_ERR_TRUNCATED},  // the two-byte character is not split
      {2, 6, "Caf\xC3\xA9", HST_SUCCESS},
      {3, 64, "", HST_ERR_NOT_FOUND},
      {-1, 64, "", HST_ERR_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.size));
    char buf[80];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(hstResource_loadFromStringList(buf, f, 1, c.index, c.size), c.status);
    EXPECT_STREQ(buf, c.text);
    for (size_t i = static_cast<size_t>(c.size); i < sizeof buf; ++i) ASSERT_EQ(buf[i], 'Z') << "overrun";
  }
  char buf[8] = "x";
  EXPECT_EQ(hstResource_loadFromStringList(buf, f, 2, 0, sizeof buf), HST_ERR_NOT_FOUND);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(hstResource_loadFromStringList(buf, f, 1, 0, 0), HST_ERR_BAD_ARG);
  ASSERT_EQ(hstResource_add(f, hst::resource::kStringList, 3, "junk", 4, 0), HST_SUCCESS);
  EXPECT_EQ(hstResource_loadFromStringList(buf, f, 3, 0, sizeof buf), HST_ERR_BAD_FORMAT);
}

TEST_F(Resource, HandleZeroIsTheTasksOwnFile) {
  RscFileHandle f = makeFile("own.rsc");
  addMessages(f, 1, {"zero", "one"});
  hstResource_closeFile(f);

  // Outside any task there is no own file.
  RscFileHandle h = 77;
  EXPECT_EQ(hstResource_openFile(&h, nullptr, HST_RSC_READ_ONLY), HST_ERR_NO_TASK);
  EXPECT_EQ(hstResource_load(0, hst::resource::kStringList, 1), nullptr);

  hst::system::Task* task = hst::system::addTask("TEST", path("own.rsc"));
  {
    hst::system::TaskScope scope(task);
    char buf[8];
    // Used before anything opened it: opened read only on first use.
    EXPECT_EQ(hstResource_loadFromStringList(buf, 0, 1, 1, sizeof buf), HST_SUCCESS);
    EXPECT_STREQ(buf, "one");
    ASSERT_NE(task->ownRsc, 0u);
    EXPECT_TRUE(hst::resource::isReadOnly(0));
    EXPECT_EQ(hstResource_openFile(&h, nullptr, HST_RSC_READ_WRITE), HST_SUCCESS);
    EXPECT_EQ(h, task->ownRsc);
    StringList* list = hstStringList_loadResource(0, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(hstStringList_getCount(list), 2);
    hstStringList_destroy(list);
    EXPECT_EQ(hstResource_add(0, kSel, 1, "x", 1, 0), HST_ERR_READ_ONLY);

    // A reset closes it; the next use opens it again rather than trusting the stale handle.
    RscFileHandle stale = task->ownRsc;
    hst::resource::resetResources();
    EXPECT_EQ(hstResource_loadFromStringList(buf, 0, 1, 0, sizeof buf), HST_SUCCESS);
    EXPECT_STREQ(buf, "zero");
    EXPECT_NE(task->ownRsc, stale);
  }
  hst::system::Task* lost = hst::system::addTask("LOST", path("missing.rsc"));
  {
    hst::system::TaskScope scope(lost);
    EXPECT_EQ(hstResource_openFile(&h, nullptr, HST_RSC_READ_ONLY), HST_ERR_NOT_FOUND);
    EXPECT_EQ(lost->ownRsc, 0u);
  }
  hst::system::removeTask(task);
  hst::system::removeTask(lost);
}

// ---- Races and kills ----

// Runs `body` in `count` child processes released together; returns their exit statuses.
template <typename Body>
std::vector<int> raceChildren(int count, Body body) {
  // Nothing is ever written to this pipe. A read on it returns only when every copy of the write
  // end is closed, so closing it starts all the children at nearly the same moment.
  int go[2];
  EXPECT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      // The child inherited its own copy of the write end; left open, it would keep this child and
      // its siblings waiting for ever.
      close(go[1]);
      char c;
      (void)!read(go[0], &c, 1);  // returns at the parent's close
      // _exit skips exit handlers and does not flush buffers copied from the parent, so test
      // output is not printed twice. Only the low eight bits get through, so results of `body`
      // must lie in 0 to 255.
      _exit(body(i));
    }
    children.push_back(pid);
  }
  close(go[0]);
  // The starting signal, given only once all the children exist.
  close(go[1]);
  std::vector<int> statuses;
  for (pid_t pid : children) {
    int status = 0;
    // Waits in the order of creation, so entry i is the result of body(i). A child ended by a
    // signal gives -1, which no exit status can equal.
    waitpid(pid, &status, 0);
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

// The file at `path` is a whole resource file with identification `ident`.
::testing::AssertionResult whole(const std::string& path, const char* ident) {
  // Opening doubles as the check for damage, since it refuses cut or scribbled files; what remains
  // is to compare the identification.
  RscFileHandle h = 0;
  StatusInt st = hstResource_openFile(&h, path.c_str(), HST_RSC_READ_ONLY);
  if (st != HST_SUCCESS) return ::testing::AssertionFailure() << path << " does not open: status " << st;
  char id[32] = "?";
  st = hstResource_getIdentification(id, h, sizeof id);
  // Closed before the result is judged, so neither return below leaves the handle open.
  hstResource_closeFile(h);
  if (st != HST_SUCCESS || std::strcmp(id, ident) != 0)
    return ::testing::AssertionFailure() << path << " has identification \"" << id << "\", status " << st;
  return ::testing::AssertionSuccess();
}

// Of several processes creating one file at once, one makes it and the others leave it alone; an empty
// file (what hstFile_create leaves) is made whole once as well.
TEST_F(Resource, CreatorsRacingLeaveOneWholeFile) {
  for (bool emptyFirst : {false, true}) {
    // The outcome depends on timing, so one round proves little; each of the two starting states
    // gets 25.
    for (int round = 0; round < 25; ++round) {
      SCOPED_TRACE(std::string(emptyFirst ? "empty file, " : "no file, ") + "round " + std::to_string(round));
      const std::string file = path("race.rsc");
      // Clears the file of the round before; in the first round there is nothing to remove, which
      // is no error.
      std::filesystem::remove(file);
      if (emptyFirst) spit(file, "");
      std::vector<int> statuses = raceChildren(
          4, [&](int i) { return hstResource_createFile(file.c_str(), i % 2 ? "odd" : "even", -1); });
      int made = 0;
      for (int st : statuses) {
        EXPECT_TRUE(st == HST_SUCCESS || st == HST_ERR_EXISTS) << "status " << st;
        made += st == HST_SUCCESS;
      }
      // Exactly one: two would mean that a creator replaced another's file, none that they blocked
      // one another.
      EXPECT_EQ(made, 1);
      RscFileHandle h = 0;
      ASSERT_EQ(hstResource_openFile(&h, file.c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
      // Closed before the next round forks, since an open SQLite connection must not be carried
      // into a child process.
      hstResource_closeFile(h);
    }
  }
  // Nothing is left beside the file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename().string());
  // The comparison is with the whole listing, so a leftover journal or temporary file of any name
  // fails it.
  EXPECT_EQ(names, std::vector<std::string>{"race.rsc"});
}

// A barrier that processes forked after it share: each wait returns once `count` of them are waiting.
class SharedBarrier {
 public:
  explicit SharedBarrier(unsigned count) {
    void* shared =
        mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("cannot map a shared barrier");
    barrier_ = static_cast<pthread_barrier_t*>(shared);
    pthread_barrierattr_t attr;
    pthread_barrierattr_init(&attr);
    pthread_barrierattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(barrier_, &attr, count);
    pthread_barrierattr_destroy(&attr);
  }
  ~SharedBarrier() {
    pthread_barrier_destroy(barrier_);
    munmap(barrier_, sizeof(pthread_barrier_t));
  }
  SharedBarrier(const SharedBarrier&) = delete;
  SharedBarrier& operator=(const SharedBarrier&) = delete;
  void wait() { pthread_barrier_wait(barrier_); }

 private:
  pthread_barrier_t* barrier_;
};

// Writers of one file in several processes wait for each other: each reads, then adds and deletes, and no
// change is refused for the other's lock. They go in rounds, all released together, so that they meet at
// every round while a change waits behind no more than the others' few changes of that round: the host
// waits a bounded time for a lock, and on a loaded machine a writer running on unchecked could keep
// another waiting past it (a lock is polled, not queued for) without anything being wrong.
TEST_F(Resource, WritersInTwoProcessesWaitForEachOther) {
  const std::string file = path("shared.rsc");
  ASSERT_EQ(hstResource_createFile(file.c_str(), "shared", -1), HST_SUCCESS);
  const std::string blob(2000, 'q');
  constexpr int kWriters = 3, kRounds = 150;
  SharedBarrier round(kWriters);
  std::vector<int> failures = raceChildren(kWriters, [&](int child) {
    RscFileHandle h = 0;
    const bool opened = hstResource_openFile(&h, file.c_str(), HST_RSC_READ_WRITE) == HST_SUCCESS;
    int failed = 0;
    for (int32_t i = 1; i <= kRounds; ++i) {
      round.wait();  // every child waits as often, opened or not
      if (!opened) continue;
      const int32_t id = child * 1000 + i;
      int32_t count = 0;
      failed += hstResource_queryClass(&count, h, kSel, HST_RSC_QUERY_COUNT, nullptr) != HST_SUCCESS;
      failed +=
          hstResource_add(h, kSel, id, blob.data(), static_cast<uint32_t>(blob.size()), 0) != HST_SUCCESS;
      failed +=
          hstResource_add(h, kTag, id, blob.data(), static_cast<uint32_t>(blob.size()), 0) != HST_SUCCESS;
      if (i % 2 == 0) failed += hstResource_delete(h, kTag, id) != HST_SUCCESS;
    }
    return opened ? std::min(failed, 254) : 255;
  });
  EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
  RscFileHandle h = 0;
  ASSERT_EQ(hstResource_openFile(&h, file.c_str(), HST_RSC_READ_ONLY), HST_SUCCESS);
  EXPECT_EQ(countOf(h, kSel), kWriters * kRounds);
  EXPECT_EQ(countOf(h, kTag), kWriters * kRounds / 2);
}

// A file that another process holds locked for longer than the host waits does not open, and says so as a
// failure to read it: it is neither "not a resource file" nor damaged, and opens once the lock goes.
TEST_F(Resource, AFileLockedElsewhereIsBusyNotForeignOrDamaged) {
  const std::string file = path("locked.rsc");
  ASSERT_EQ(hstResource_createFile(file.c_str(), "locked", -1), HST_SUCCESS);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  RscFileHandle h = 0;
  EXPECT_EQ(hstResource_openFile(&h, file.c_str(), HST_RSC_READ_WRITE), HST_ERR_IO);
  EXPECT_EQ(h, 0u);
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  ASSERT_EQ(hstResource_openFile(&h, file.c_str(), HST_RSC_READ_WRITE), HST_SUCCESS);
  EXPECT_FALSE(hst::resource::isDamaged(h));
  EXPECT_EQ(loadString(h, kSel, 1), "<missing>");
}

// A process killed at any moment while creating files leaves each one missing or whole.
TEST_F(Resource, AKillDuringCreationLeavesNoHalfMadeFile) {
  // The seed fixes the delays, but where the kill lands still varies with the speed of the child.
  std::mt19937 random(14);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string folder = path(("kill" + std::to_string(round)).c_str());
    std::filesystem::create_directory(folder);
    pid_t pid = fork();
    if (pid == 0) {
      // Has no end, so the child never runs on into the rest of the test; only the kill below
      // stops it.
      for (int i = 0;; ++i) {
        const std::string name = folder + "/f" + std::to_string(i) + ".rsc";
        if (i % 2) spit(name, "");  // every other one starts as an empty file
        hstResource_createFile(name.c_str(), "made", -1);
      }
    }
    // Between 0.2 and 4 milliseconds, so that over the rounds the kill can land at different
    // stages of creation.
    usleep(std::uniform_int_distribution<useconds_t>(200, 4000)(random));
    kill(pid, SIGKILL);
    // Once this returns the child is gone and cannot change the folder while it is examined.
    waitpid(pid, nullptr, 0);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().string();
      SCOPED_TRACE(name);
      const std::string base = entry.path().filename().string();
      // The name must end in ".rsc": "f3.rsc" has it at 2 = 6 - 4, while in "f3.rsc-journal" it is
      // at 2 but 14 - 4 is 10.
      ASSERT_EQ(base.rfind(".rsc"), base.size() - 4) << "left behind";
      if (std::filesystem::file_size(name) == 0) {
        // An empty file the child had not reached yet: creating it now makes it whole.
        EXPECT_EQ(hstResource_createFile(name.c_str(), "made", -1), HST_SUCCESS);
      }
      EXPECT_TRUE(whole(name, "made"));
    }
  }
}

// A file left zero-length with the rollback journal of a transaction that never ended is made whole, and
// the journal is not played back into it; a link, dangling or not, is never followed.
TEST_F(Resource, CreationMakesAnInterruptedFileWholeAndFollowsNoLink) {
  spit(path("cut.rsc"), "");
  // This is the name under which SQLite looks for a journal when it opens cut.rsc.
  spit(path("cut.rsc-journal"), std::string(4096, '\x5a'));
  ASSERT_EQ(hstResource_createFile(path("cut.rsc").c_str(), "pickattr", -1), HST_SUCCESS);
  EXPECT_FALSE(std::filesystem::exists(path("cut.rsc-journal")));
  EXPECT_TRUE(whole(path("cut.rsc"), "pickattr"));

  // The target does not exist yet, so the link dangles; following it would create target.rsc,
  // which the check below looks for under its own name.
  ASSERT_EQ(symlink(path("target.rsc").c_str(), path("link.rsc").c_str()), 0);
  EXPECT_EQ(hstResource_createFile(path("link.rsc").c_str(), "pickattr", -1), HST_ERR_EXISTS);
  EXPECT_FALSE(std::filesystem::exists(path("target.rsc")));
  // Now the link leads to an empty file, which creation would accept under its own name, so this
  // refusal is owed to the link alone.
  spit(path("target.rsc"), "");
  EXPECT_EQ(hstResource_createFile(path("link.rsc").c_str(), "pickattr", -1), HST_ERR_EXISTS);
  EXPECT_EQ(std::filesystem::file_size(path("target.rsc")), 0u);
  // is_symlink looks at the link itself, so this also rules out its having been replaced by a
  // regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.rsc")));

  // A new file gets the usual mode, not one only its owner may read.
  mode_t mask = umask(022);
  // With the mask at 022, the usual creation mode 0666 becomes 0644, while a private temporary
  // file moved into place would show 0600.
  ASSERT_EQ(hstResource_createFile(path("mode.rsc").c_str(), "pickattr", -1), HST_SUCCESS);
  // The mask belongs to the whole process, so it is put back for the tests that follow.
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(path("mode.rsc").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
