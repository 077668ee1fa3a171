// The console's listings as a script reads them: names and texts that hold quotes, commas, line breaks,
// blanks or nothing at all come out whole on their line and read back to the same bytes, through LEVELS,
// DIALOGS and ELEMENTS alike; plain names print as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace {

using hst::testing::ProgramRun;
using hst::testing::runProgram;
using hst::testing::splitLines;

// The names a drawing may hold that a listing must not break on. Level names may not be empty; the empty
// text and the empty cell name are added to the elements below.
const std::vector<std::string> kOddNames = {
    "Walls",  // plain: printed bare in LEVELS, as ever
    "Wall \"A\", east",
    "two\nlines",
    "with space",
    "back\\slash",
    "comma,only",
    "tab\tand\x7f",
    "trailing\r",
    "Grüße",
};

// Reads the double-quoted text that starts at `*at` in `line` by the listing's rule (\" \\ and \xNN), and
// moves `*at` past it. False when there is no whole quoted text there.
bool readQuoted(const std::string& line, size_t* at, std::string* text) {
  size_t i = *at;
  if (i >= line.size() || line[i] != '"') return false;
  text->clear();
  for (++i; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c != '\\') {
      *text += c;
      continue;
    }
    if (++i >= line.size()) return false;
    if (line[i] == 'x') {
      if (i + 2 >= line.size()) return false;
      *text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      *text += line[i];
    }
  }
  return false;
}

// The name field of a LEVELS line at `*at`: a quoted text, or the bare word up to the next blank.
bool readName(const std::string& line, size_t* at, std::string* name) {
  if (*at < line.size() && line[*at] == '"') return readQuoted(line, at, name);
  const size_t end = line.find(' ', *at);
  if (end == std::string::npos || end == *at) return false;
  *name = line.substr(*at, end - *at);
  *at = end;
  return true;
}

// Every quoted value of `key=` in `line`, read back.
std::vector<std::string> quotedValues(const std::string& line, const std::string& key) {
  std::vector<std::string> values;
  for (size_t at = line.find(" " + key + "=\""); at != std::string::npos;
       at = line.find(" " + key + "=\"", at)) {
    size_t from = at + key.size() + 2;
    std::string value;
    if (!readQuoted(line, &from, &value)) break;
    values.push_back(value);
    at = from;
  }
  return values;
}

class ListingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json levels = nlohmann::json::array(), elements = nlohmann::json::array();
    for (size_t i = 0; i < kOddNames.size(); ++i) {
      const int id = static_cast<int>(i) + 1;
      levels.push_back({{"id", id}, {"name", kOddNames[i]}, {"color", id}});
      elements.push_back({{"kind", "text"}, {"level", id}, {"string", kOddNames[i]}, {"height", 10}});
      elements.push_back({{"kind", "cell"},
                          {"level", id},
                          {"name", kOddNames[i]},
                          {"components", {{{"kind", "line"}, {"level", id}, {"points", {{0, 0}, {1, 1}}}}}}});
    }
    elements.push_back({{"kind", "text"}, {"level", 1}, {"string", ""}, {"height", 10}});
    elements.push_back({{"kind", "cell"},
                        {"level", 1},
                        {"name", ""},
                        {"components", {{{"kind", "line"}, {"level", 1}, {"points", {{0, 0}, {1, 1}}}}}}});
    nlohmann::json design = {
        {"format", "hst-design"}, {"version", 1}, {"models", {{{"levels", levels}, {"elements", elements}}}}};
    path_ = dir_.file("odd.json");
    std::ofstream(path_) << design.dump();
  }

  ProgramRun run(const std::string& script) {
    ProgramRun result = runProgram(script, "--design " + path_ + " --app pickattr");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    return result;
  }

  hst::testing::TempDir dir_{"listings"};
  std::string path_;
};

// LEVELS: one line per level, the name bare when it is plain and quoted otherwise, read back exactly.
TEST_F(ListingsTest, LevelsReadBack) {
  const std::vector<std::string> got = splitLines(run("LEVELS\n").out);
  ASSERT_EQ(got.size(), kOddNames.size());
  EXPECT_EQ(got[0], "1 Walls locked=0 color=1");
  for (size_t i = 0; i < kOddNames.size(); ++i) {
    SCOPED_TRACE(got[i]);
    const std::string id = std::to_string(i + 1) + " ";
    ASSERT_EQ(got[i].rfind(id, 0), 0u);
    size_t at = id.size();
    std::string name;
    ASSERT_TRUE(readName(got[i], &at, &name));
    EXPECT_EQ(name, kOddNames[i]);
    EXPECT_EQ(got[i].substr(at), " locked=0 color=" + std::to_string(i + 1));
  }
}

// DIALOGS: the level list's rows quote each name by the same rule, one line each.
TEST_F(ListingsTest, DialogRowsReadBack) {
  const std::vector<std::string> items = splitLines(run("DIALOG PICKATTR\nDIALOGS 1\n").out);
  auto levelList = std::find_if(items.begin(), items.end(),
                                [](const std::string& l) { return l.find("] lvLs ") != std::string::npos; });
  ASSERT_NE(levelList, items.end());
  const std::string index = levelList->substr(1, levelList->find(']') - 1);
  const std::vector<std::string> got = splitLines(run("DIALOG PICKATTR\nDIALOGS 1 " + index + "\n").out);
  ASSERT_EQ(got.size(), kOddNames.size() + 1);  // the item's own line, then a row per level
  std::vector<std::string> names;
  for (size_t r = 1; r < got.size(); ++r) {
    SCOPED_TRACE(got[r]);
    const std::string head = "  " + std::to_string(r - 1) + " ";
    ASSERT_EQ(got[r].rfind(head, 0), 0u);
    size_t at = head.size();
    std::string name;
    ASSERT_TRUE(readQuoted(got[r], &at, &name));
    EXPECT_EQ(got[r].find(" info=", at), at) << "after the name's cell";
    names.push_back(name);
  }
  std::vector<std::string> want = kOddNames;
  std::sort(want.begin(), want.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, want);
}

// ELEMENTS: texts and cell names, the empty ones included, come back whole from their element's line.
TEST_F(ListingsTest, ElementTextsReadBack) {
  const std::vector<std::string> got = splitLines(run("ELEMENTS\n").out);
  ASSERT_EQ(got.size(), 3 * kOddNames.size() + 3);  // a text, a cell and its component per name
  std::vector<std::string> texts, cellNames;
  for (const std::string& line : got) {
    SCOPED_TRACE(line);
    for (const std::string& t : quotedValues(line, "text")) texts.push_back(t);
    for (const std::string& n : quotedValues(line, "name")) cellNames.push_back(n);
  }
  std::vector<std::string> want = kOddNames;
  want.push_back("");
  EXPECT_EQ(texts, want);
  EXPECT_EQ(cellNames, want);
}

}  // namespace
