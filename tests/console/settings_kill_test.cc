// Settings files against the hst program as a person's session ends it: killed (SIGKILL) at random instants
// while it adds, updates and deletes saved queries, and started on files that are read only, damaged or not
// resource files at all; and two sessions adding to one file at once.
#include <fcntl.h>
#include <hst/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/records.h"
#include "support/test_support.h"

namespace {

const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";
const std::string kHst = std::string(HST_TEST_BIN) + "/hst";
constexpr uint32_t kQueryClass = 0x53454C;
const std::string kModeLine = "selectorModeGlobals.mode = 3";

using hst::testing::slurp;

// Starts hst on `script` with CX_PICKATTR set to `folder`, standard output into `out`. Returns its pid.
pid_t startConsole(const std::string& folder, const std::string& script, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("CX_PICKATTR", folder.c_str(), 1);
    const int in = open(script.c_str(), O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(output, 1);
    dup2(null, 2);
    execl(kHst.c_str(), "hst", "--design", kSample.c_str(), "--app", "pickattr", "--script", "-",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The saved queries of a file, by id: name and the record's bytes.
struct Stored {
  std::string name;
  std::vector<uint8_t> bytes;
};

::testing::AssertionResult readQueries(const std::string& path, std::map<int, Stored>* queries) {
  queries->clear();
  RscFileHandle file = 0;
  // For writing: a change that a kill cut short is rolled back on the way in.
  StatusInt status = hstResource_openFile(&file, path.c_str(), HST_RSC_READ_WRITE);
  if (status != HST_SUCCESS) return ::testing::AssertionFailure() << "opening " << path << ": " << status;
  int32_t count = 0;
  hstResource_queryClass(&count, file, kQueryClass, HST_RSC_QUERY_COUNT, nullptr);
  for (int index = 0; index < count; ++index) {
    int32_t id = 0;
    hstResource_queryClass(&id, file, kQueryClass, HST_RSC_QUERY_ID_AT_INDEX, &index);
    void* r = hstResource_load(file, kQueryClass, id);
    Stored s;
    if (r != nullptr) {
      s.bytes.assign(static_cast<uint8_t*>(r), static_cast<uint8_t*>(r) + hstResource_size(r));
      s.name = std::string(static_cast<char*>(r), strnlen(static_cast<char*>(r), 128));
    }
    hstResource_free(r);
    (*queries)[id] = s;
  }
  hstResource_closeFile(file);
  return ::testing::AssertionSuccess();
}

// The record a query "q<n>" holds: the reference record with colour n and that name.
std::vector<uint8_t> expectedRecord(const std::vector<uint8_t>& reference, const std::string& name) {
  SavedQueryRecord record;
  std::memcpy(&record, reference.data(), sizeof record);
  std::memset(record.name, 0, sizeof record.name);
  std::strncpy(record.name, name.c_str(), sizeof record.name - 1);
  record.criteria.color = std::stoi(name.substr(1));
  const auto* first = reinterpret_cast<const uint8_t*>(&record);
  return std::vector<uint8_t>(first, first + sizeof record);
}

enum class Op { kAdd, kUpdate, kDelete };

// Each operation is followed by a listing, a line that prints, and a line that fails: its error report
// flushes standard output, so a listing seen in the output was complete before the next operation began.
std::string listingBlock() {
  return "QUERIES\nPRINT selectorModeGlobals.mode\nPRINT nosuch\n";
}

// The listings of a run's output, each a map id -> name, complete ones only.
std::vector<std::map<int, std::string>> listings(const std::string& output, bool* writable) {
  std::vector<std::map<int, std::string>> out;
  std::istringstream lines(output);
  std::map<int, std::string> current;
  bool inListing = false;
  *writable = true;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("settings ", 0) == 0) {
      inListing = true;
      current.clear();
      if (line.find("(writable)") == std::string::npos) *writable = false;
    } else if (inListing && line == kModeLine) {
      out.push_back(current);
      inListing = false;
    } else if (inListing) {
      const size_t quote = line.find(" \"");
      current[std::stoi(line.substr(0, quote))] =
          line.substr(quote + 2, line.find('"', quote + 2) - quote - 2);
    }
  }
  return out;
}

TEST(SettingsKill, EveryQueryCommittedBeforeAKillReadsBackByteForByte) {
  hst::testing::TempDir dir("kill");
  const std::string file = dir.file("pickattr.rsc");

  // The reference record: the criteria at load, as one Add stores them.
  std::ofstream(dir.file("ref.txt")) << "PICKATTR SETTINGS\nSET selectorGlobals.color = 0\n"
                                        "SET selectorModeGlobals.queryName = \"q0\"\nPRESS 7 3\n";
  // Its run also times how long the program takes to start and do one operation on this machine: the kill
  // instants spread over twice that and 200 ms more, so that most kills land after the first listing however
  // slow the machine or its load, and the others during the start.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitFor(startConsole(dir.path(), dir.file("ref.txt"), dir.file("out"))), 0)
      << slurp(dir.file("out"));
  const auto killRange = std::chrono::duration_cast<std::chrono::microseconds>(
      2 * (std::chrono::steady_clock::now() - started) + std::chrono::milliseconds(200));
  std::map<int, Stored> stored;
  ASSERT_TRUE(readQueries(file, &stored));
  ASSERT_EQ(stored.size(), 1u);
  const std::vector<uint8_t> reference = stored.begin()->second.bytes;
  ASSERT_EQ(reference.size(), sizeof(SavedQueryRecord));
  std::remove(file.c_str());

  std::mt19937 rng(20261225);
  std::vector<Op> ops;
  std::vector<int> numbers;
  std::string script = "PICKATTR SETTINGS\n" + listingBlock();
  for (int i = 1; i <= 400; ++i) {
    const int pick = static_cast<int>(rng() % 4);
    const Op op = pick < 2 ? Op::kAdd : pick == 2 ? Op::kUpdate : Op::kDelete;
    ops.push_back(op);
    numbers.push_back(i);
    if (op != Op::kDelete)
      script += "SET selectorGlobals.color = " + std::to_string(i) +
                "\nSET selectorModeGlobals.queryName = \"q" + std::to_string(i) + "\"\n";
    script += op == Op::kAdd ? "PRESS 7 3\n" : op == Op::kUpdate ? "PRESS 7 5\n" : "PRESS 7 4\n";
    script += listingBlock();
  }
  std::ofstream(dir.file("script.txt")) << script;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int kills = 0, checkedAfterOperations = 0;
  while (kills < 250 && std::chrono::steady_clock::now() < deadline) {
    const pid_t pid = startConsole(dir.path(), dir.file("script.txt"), dir.file("out"));
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % killRange.count()));
    kill(pid, SIGKILL);
    waitFor(pid);
    ++kills;
    SCOPED_TRACE("kill " + std::to_string(kills));

    bool writable = true;
    const std::vector<std::map<int, std::string>> seen = listings(slurp(dir.file("out")), &writable);
    ASSERT_TRUE(writable) << slurp(dir.file("out"));
    if (access(file.c_str(), F_OK) != 0) {
      // Killed before the plug-in made the default settings file: nothing was listed either.
      ASSERT_TRUE(seen.empty()) << slurp(dir.file("out"));
      continue;
    }
    ASSERT_TRUE(readQueries(file, &stored));
    // Every query in the file is whole: what its add or update stored, byte for byte.
    std::map<int, std::string> found;
    for (const auto& [id, query] : stored) {
      ASSERT_EQ(query.bytes, expectedRecord(reference, query.name))
          << "query " << id << " \"" << query.name << "\"";
      found[id] = query.name;
    }
    if (seen.empty()) continue;  // killed before the first listing was out
    ++checkedAfterOperations;
    // The file holds the last listing seen, or that listing after the one operation that followed it.
    const std::map<int, std::string>& last = seen.back();
    if (found == last) continue;
    const size_t next = seen.size() - 1;  // listing k follows operation k - 1
    ASSERT_LT(next, ops.size());
    std::map<int, std::string> after = last;
    const std::string name = "q" + std::to_string(numbers[next]);
    if (ops[next] == Op::kAdd && after.size() < 28 && found.size() == after.size() + 1) {
      // A new id above every query's (lists left behind by a kill can take the next ones).
      const int added = found.rbegin()->first;
      EXPECT_TRUE(after.empty() || added > after.rbegin()->first) << added;
      after[added] = name;
    } else if (ops[next] == Op::kUpdate && !after.empty())
      after.rbegin()->second = name;
    else if (ops[next] == Op::kDelete && !after.empty())
      after.erase(std::prev(after.end()));
    EXPECT_EQ(found, after) << "after listing " << next;
  }
  // Floors that say the run tested something, loose enough for a slow machine under load.
  EXPECT_GE(kills, 50);
  EXPECT_GT(checkedAfterOperations, kills / 4);
  EXPECT_FALSE(stored.empty());
}

// Files that cannot be the settings file: each is refused with the messages that say so, or opened read only
// with Add, Delete and Update disabled, and none is changed.
TEST(SettingsKill, ReadOnlyDamagedAndForeignFilesAreLeftAlone) {
  hst::testing::TempDir dir("refused");
  chmod(dir.path().c_str(), 0777);  // the console's output goes here
  const std::string file = dir.file("pickattr.rsc");
  SavedQueryRecord record{};
  std::strcpy(record.name, "kept");
  struct Case {
    const char* what;
    std::function<void()> make;
    std::vector<std::string> said;
  } cases[] = {
      {"read only",
       [&] {
         ASSERT_TRUE(hst::testing::ResourceFileBuilder(file, "pickattr")
                         .add(kQueryClass, 1, &record, sizeof record)
                         .build());
         chmod(file.c_str(), 0444);
       },
       {"settings " + file + " (read-only)", "[3] pBtn 701 \"Add\" (disabled)",
        "[4] pBtn 702 \"Delete\" (disabled)", "[5] pBtn 703 \"Update\" (disabled)"}},
      {"damaged record",
       [&] {
         ASSERT_TRUE(
             hst::testing::ResourceFileBuilder(file, "pickattr").add(kQueryClass, 1, &record, 1000).build());
       },
       {"message center [error]: Settings file refused: it holds more than 29 saved queries, or a damaged "
        "one. "
        "It was left unchanged. - " +
            file,
        "alert: The settings file cannot be opened. Check that it exists and is a resource file. - " + file +
            " [reply OK]",
        "settings none"}},
      {"damaged database",
       [&] {
         ASSERT_TRUE(hst::testing::ResourceFileBuilder(file, "pickattr")
                         .add(kQueryClass, 1, &record, sizeof record)
                         .build());
         std::string bytes = slurp(file);
         for (size_t i = 100; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
         std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
       },
       {"alert: The settings file cannot be opened. Check that it exists and is a resource file. - " + file +
            " [reply OK]",
        "settings none"}},
      {"not a resource file",
       [&] { std::ofstream(file) << "just some notes\n"; },
       {"alert: The settings file cannot be opened. Check that it exists and is a resource file. - " + file +
            " [reply OK]",
        "settings none"}},
  };
  std::ofstream(dir.file("script.txt"))
      << "PICKATTR SETTINGS\nQUERIES\nDIALOGS 7\nPRESS 7 3\nPRESS 7 5\nQUERIES\n";
  // The plug-in and its resource file, readable by the user the console runs as.
  const std::string plugin = dir.file("app");
  mkdir(plugin.c_str(), 0755);
  for (const char* name : {"pickattr.so", "pickattr.rsc"}) {
    std::ofstream(plugin + "/" + name, std::ios::binary) << slurp(std::string(HST_TEST_BIN) + "/" + name);
    chmod((plugin + "/" + name).c_str(), 0755);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(file.c_str());
    c.make();
    const std::string before = slurp(file);
    // Run as a user without root's right to write through file permissions.
    const pid_t pid = fork();
    if (pid == 0) {
      if (geteuid() == 0 && setuid(65534) != 0) _exit(126);
      setenv("CX_PICKATTR", dir.path().c_str(), 1);
      const std::string command = kHst + " --design " + kSample + " --app " + plugin + "/pickattr.so" +
                                  " --script " + dir.file("script.txt") + " >" + dir.file("out") +
                                  " 2>/dev/null";
      _exit(system(command.c_str()) == -1 ? 125 : 0);
    }
    waitFor(pid);
    const std::string out = slurp(dir.file("out"));
    for (const std::string& line : c.said)
      EXPECT_NE(out.find(line + "\n"), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(slurp(file), before);
  }
}

// Two sessions adding to one settings file at once: each add waits for the other's and takes the next free
// id; every query arrives and none is refused.
TEST(SettingsKill, TwoSessionsAddingAtOnceLoseNothing) {
  hst::testing::TempDir dir("writers");
  const std::string file = dir.file("pickattr.rsc");
  ASSERT_EQ(hstResource_createFile(file.c_str(), "pickattr", -1), HST_SUCCESS);
  std::string lines = "PICKATTR SETTINGS\n";
  for (int i = 0; i < 14; ++i) lines += "PRESS 7 3\n";
  std::ofstream(dir.file("script.txt")) << lines;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::remove(file.c_str());
    ASSERT_EQ(hstResource_createFile(file.c_str(), "pickattr", -1), HST_SUCCESS);
    const pid_t a = startConsole(dir.path(), dir.file("script.txt"), dir.file("a.out"));
    const pid_t b = startConsole(dir.path(), dir.file("script.txt"), dir.file("b.out"));
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    for (const char* out : {"a.out", "b.out"})
      EXPECT_EQ(slurp(dir.file(out)).find("could not be added"), std::string::npos) << slurp(dir.file(out));
    std::map<int, Stored> queries;
    ASSERT_TRUE(readQueries(file, &queries));
    EXPECT_EQ(queries.size(), 28u);
  }
}

}  // namespace
