// The sampling tool through the console, with the plug-in loaded as the host loads it: PICKATTR SAMPLE, then
// ACCEPT on elements of the bundled drawing (lines, texts, text nodes, cells, shared cells, a solid cell) and
// of a small drawing with texts longer than their fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "host/reset.h"
#include "model/design.h"
#include "select/selection.h"
#include "support/test_support.h"

namespace {

const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

class Sample : public ::testing::Test {
 protected:
  void start(const std::string& design) {
    hst::ConsoleOptions options;
    options.design = design;
    options.apps = {"pickattr"};
    ASSERT_EQ(console_.start(options), 0) << err_.str();
  }
  void TearDown() override { hst::host::resetHost(); }
  std::string run(const std::string& line) {
    out_.str("");
    err_.str("");
    EXPECT_TRUE(console_.execute(line)) << line << ": " << err_.str();
    return out_.str();
  }
  std::string print(const std::string& access) {
    std::string line = run("PRINT " + access);
    const size_t equals = line.find(" = ");
    return equals == std::string::npos ? line : line.substr(equals + 3, line.size() - equals - 4);
  }
  bool dialogOpen(int id) {
    return run("DIALOGS").find("dialog " + std::to_string(id) + " ") != std::string::npos;
  }

  std::ostringstream out_, err_;
  hst::Console console_{out_, err_};
};

// Each kind of element with every switch on, and with the switches that change what it gives switched off.
TEST_F(Sample, EachKindOfElementGivesItsCriteria) {
  start(kSample);
  struct Case {
    const char* what;
    uint32_t position;
    std::vector<int>
        switchesOff;  // item indices of dialog 6: 0 levels, 1 symbology, 2 type, 3 properties, 4 class
    std::vector<std::pair<const char*, const char*>> fields;
    std::vector<int> dialogsOpened;
  } cases[] = {
      {"line, all switches",
       0,
       {},
       {{"selectorGlobals.typemask[0]", "4"},
        {"selectorGlobals.typemask[1]", "0"},
        {"selectorGlobals.color", "3"},
        {"selectorGlobals.colorOn", "1"},
        {"selectorGlobals.style", "0"},
        {"selectorGlobals.styleOn", "1"},
        {"selectorGlobals.weight", "2"},
        {"selectorGlobals.weightOn", "1"},
        {"selectorGlobals.classMask", "1"},
        {"selectorGlobals.newElement", "0"},
        {"selectorGlobals.locked", "0"}},
       {}},
      {"line with its properties",
       6760,
       {},
       {{"selectorGlobals.newElement", "1"},
        {"selectorGlobals.modified", "1"},
        {"selectorGlobals.nonPlanar", "1"},
        {"selectorGlobals.attributes", "1"},
        {"selectorGlobals.nonSnappable", "0"},
        {"selectorGlobals.newOn", "0"},
        {"selectorGlobals.color", "15"},
        {"selectorGlobals.weight", "6"},
        {"selectorGlobals.style", "6"}},
       {}},
      {"line string, properties off",
       3248,
       {3},
       {{"selectorGlobals.typemask[0]", "8"},
        {"selectorGlobals.nonPlanar", "1"},
        {"selectorGlobals.viewIndependent", "0"}},
       {}},
      {"line string, properties on",
       3248,
       {},
       {{"selectorGlobals.viewIndependent", "1"},
        {"selectorGlobals.nonSnappable", "1"},
        {"selectorGlobals.nonPlanar", "0"},
        {"selectorGlobals.attributes", "0"}},
       {}},
      {"symbology off",
       864,
       {1},
       {{"selectorGlobals.typemask[0]", "-32768"},
        {"selectorGlobals.colorOn", "0"},
        {"selectorGlobals.styleOn", "0"},
        {"selectorGlobals.weightOn", "0"},
        {"selectorGlobals.color", "15"}},
       {}},
      {"type and class off",
       1088,
       {2, 4},
       {{"selectorGlobals.typemask[0]", "-32768"},
        {"selectorGlobals.color", "5"},
        {"selectorGlobals.classMask", "1"}},
       {}},
      {"class of a construction element",
       3752,
       {},
       {{"selectorGlobals.classMask", "4"}, {"selectorGlobals.typemask[0]", "1024"}},
       {}},
      {"locked cell, plain: no symbology",
       2000,
       {},
       {{"selectorGlobals.typemask[0]", "2"},
        {"selectorGlobals.cellNames", "\"CHAIR\""},
        {"selectorGlobals.colorOn", "0"},
        {"selectorGlobals.locked", "1"}},
       {2}},
      {"shared cell",
       5688,
       {},
       {{"selectorGlobals.typemask[0]", "0"},
        {"selectorGlobals.typemask[2]", "4"},
        {"selectorGlobals.sharedCellNames", "\"WINDOW\""},
        {"selectorGlobals.cellNames", "\"CHAIR\""},
        {"selectorGlobals.colorOn", "0"}},
       {3}},
      {"cell with a solid linkage",
       6488,
       {},
       {{"selectorGlobals.typemask[0]", "0"},
        {"selectorGlobals.typemask[1]", "4"},
        {"selectorGlobals.colorOn", "1"},
        {"selectorGlobals.weightOn", "1"},
        {"selectorGlobals.styleOn", "1"},
        {"selectorGlobals.color", "-2"},
        {"selectorGlobals.cellNames", "\"CHAIR\""}},
       {}},
      {"text",
       2808,
       {},
       {{"selectorGlobals.typemask[1]", "1"},
        {"selectorGlobals.textString", "\"Kitchen\""},
        {"selectorGlobals.textStringOn", "1"},
        {"selectorGlobals.textFontOn", "1"},
        {"selectorGlobals.color", "2"},
        {"selectorGlobals.modified", "1"}},
       {4}},
      {"text node, type off",
       3376,
       {2},
       {{"selectorGlobals.typemask[1]", "1"},
        {"selectorGlobals.nodeString", "\"Oak floor\\nCeiling 2.60 m\""},
        {"selectorGlobals.nodeStringOn", "1"},
        {"selectorGlobals.nodeJustOn", "1"},
        {"selectorGlobals.nodeHeight", "120"}},
       {5}},
  };
  run("PICKATTR SAMPLE");
  ASSERT_TRUE(dialogOpen(6));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int id : {2, 3, 4, 5})
      if (dialogOpen(id)) run("CLOSE " + std::to_string(id));
    run("SET selectorGlobals.color = 15");
    run("RESET");  // each accept starts a new locate that refuses locked elements; a reset allows them again
    for (int index = 0; index < 5; ++index) run("VALUE 6 " + std::to_string(index) + " 1");
    for (int index : c.switchesOff) run("VALUE 6 " + std::to_string(index) + " 0");
    EXPECT_EQ(run("ACCEPT " + std::to_string(c.position)), "accepted\n");
    for (const auto& [access, value] : c.fields) EXPECT_EQ(print(access), value) << access;
    for (int id : {2, 3, 4, 5}) {
      const bool expected =
          std::find(c.dialogsOpened.begin(), c.dialogsOpened.end(), id) != c.dialogsOpened.end();
      EXPECT_EQ(dialogOpen(id), expected) << "dialog " << id;
    }
  }
}

// The levels sampled limit the execute to the sampled element's level; with levels off every level is in.
TEST_F(Sample, LevelsAreTheElementsOrAll) {
  start(kSample);
  run("PICKATTR SAMPLE");
  run("VALUE 6 3 0");  // properties off: the line's own
  run("ACCEPT 0");     // a line on level 2, colour 3, weight 2
  run("VALUE 6 1 0");  // symbology off
  run("ACCEPT 0");
  run("PICKATTR EXECUTE");
  EXPECT_EQ(run("SELECTION"),
            "selected 4\n0 id=101 type=3\n96 id=102 type=3\n192 id=103 type=3\n288 id=104 type=3\n");
  run("PICKATTR SAMPLE");  // dialog 6 was closed by the execute: every switch on again
  EXPECT_EQ(print("selectorModeGlobals.sampleSymbology"), "1");
  run("VALUE 6 0 0");
  run("VALUE 6 1 0");
  run("VALUE 6 3 0");
  run("ACCEPT 0");
  run("PICKATTR EXECUTE");
  const std::string selection = run("SELECTION");
  EXPECT_NE(selection.find("6760 id=153 type=3\n"), std::string::npos) << selection;  // a line on level 7
  EXPECT_EQ(selection.find("3056 "), std::string::npos) << selection;                 // on the locked level
}

// The tool's life: a second SAMPLE keeps the switches the user chose, a reset keeps the dialog, the execute
// ends the tool and closes the dialog, a component is ignored.
TEST_F(Sample, TheToolKeepsItsDialogUntilAnotherCommand) {
  start(kSample);
  std::string said = run("PICKATTR SAMPLE");
  EXPECT_EQ(said,
            "command: Sample Element Attributes\nprompt: Identify the element whose attributes become the "
            "criteria\n");
  run("VALUE 6 2 0");
  run("PICKATTR SAMPLE");
  EXPECT_EQ(print("selectorModeGlobals.sampleType"), "0");
  EXPECT_EQ(print("selectorModeGlobals.sampleLevels"), "1");
  run("RESET");
  EXPECT_TRUE(dialogOpen(6));
  run("PICKATTR TYPE NONE");
  run("ACCEPT 1368");  // a component of the DOOR cell: nothing copied
  EXPECT_EQ(print("selectorGlobals.typemask[0]"), "0");
  EXPECT_EQ(print("selectorGlobals.colorOn"), "0");
  // After an accept the locate starts afresh and refuses locked elements again, until a reset.
  EXPECT_EQ(run("ACCEPT 2000"), "rejected: Element is locked\n");
  run("RESET");
  EXPECT_EQ(run("ACCEPT 2000"), "accepted\n");
  run("PICKATTR SETTINGS OFF");  // the sampling command is not running inside another key-in: dialog 6 closes
  EXPECT_FALSE(dialogOpen(6));
  run("PICKATTR SAMPLE");
  ASSERT_TRUE(dialogOpen(6));
  run("PICKATTR EXECUTE");
  EXPECT_FALSE(dialogOpen(6));
  err_.str("");
  EXPECT_FALSE(console_.execute("ACCEPT 0"));  // no tool takes data points now
}

// Texts longer than their fields are cut to 127 bytes at a whole character; the rest of the record is intact.
TEST_F(Sample, LongTextsAreCutToTheirFields) {
  hst::testing::TempDir dir("sample");
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += static_cast<char>('a' + i % 26);
  const std::string wide = std::string(126, 'w') + "\xC3\xA9" + "tail";  // e-acute straddles byte 127
  std::ofstream(dir.file("long.json"))
      << R"({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, "name": "Default"}],
           "elements": [
             {"kind": "text", "id": 1, "level": 1, "string": ")"
      << longText << R"(", "height": 3, "width": 2},
             {"kind": "text", "id": 2, "level": 1, "string": ")"
      << wide << R"(", "height": 3, "width": 2},
             {"kind": "textNode", "id": 3, "level": 1, "height": 3, "width": 2, "components": [
               {"kind": "text", "id": 4, "level": 1, "string": ")"
      << longText.substr(0, 100) << R"(", "height": 3, "width": 2},
               {"kind": "text", "id": 5, "level": 1, "string": ")"
      << longText.substr(100) << R"(", "height": 3, "width": 2}]}]}]})";
  start(dir.file("long.json"));
  const std::string elements = run("ELEMENTS");
  std::vector<std::string> positions;
  std::istringstream lines(elements);
  for (std::string line; std::getline(lines, line);)
    if (line.find("component=0") != std::string::npos) positions.push_back(line.substr(0, line.find(' ')));
  ASSERT_EQ(positions.size(), 3u) << elements;

  run("SET selectorGlobals.textStringOn = 0");
  run("PICKATTR SAMPLE");
  run("ACCEPT " + positions[0]);
  EXPECT_EQ(print("selectorGlobals.textString"), "\"" + longText.substr(0, 127) + "\"");
  EXPECT_EQ(print("selectorGlobals.textStringOn"), "1");
  run("ACCEPT " + positions[1]);
  EXPECT_EQ(print("selectorGlobals.textString"), "\"" + std::string(126, 'w') + "\"");
  run("ACCEPT " + positions[2]);
  EXPECT_EQ(print("selectorGlobals.nodeString"),
            "\"" + (longText.substr(0, 100) + "\\n" + longText.substr(100, 26)) + "\"");
  EXPECT_EQ(print("selectorGlobals.nodeStringOn"), "1");
  EXPECT_EQ(print("selectorGlobals.cellNames"), "\"\"");  // the field after nodeString
}

// Every outermost element of the drawings the host makes (design files and DXF), sampled with every switch
// on, is selected by the execute that follows: sampling copies what the filters judge. Left out are the
// elements that no execute acts on: those on locked levels, those of a class of 16 or more (the class
// filter fails them) and those of a type without a keyword (the type filter fails them; in DXF drawings the
// entities stored as type 200).
TEST(SampleSelects, EverySampledElementSelectsItself) {
  // The types with a keyword of PICKATTR TYPE (docs/keyins.md), and tag elements.
  const std::set<int> keywordTypes = {2,  3,  4,  6,  7,  11, 12, 14, 15, 16, 17, 18,
                                      19, 23, 24, 27, 33, 35, 36, 37, 87, 94, 105};
  const std::string fixtures = HST_TEST_FIXTURES;
  const std::string drawings[] = {
      kSample,
      fixtures + "/kinds.json",
      fixtures + "/shown.json",
      fixtures + "/render.json",
      fixtures + "/reference.json",
      fixtures + "/locked_level.json",
      fixtures + "/elements/services.json",
      fixtures + "/match/match.json",
      fixtures + "/dxf/entities.dxf",
      fixtures + "/dxf/leaders_splines.dxf",
      fixtures + "/dxf/more_kinds.dxf",
  };
  for (const std::string& drawing : drawings) {
    SCOPED_TRACE(drawing);
    std::ostringstream out, err;
    hst::Console console(out, err);
    hst::ConsoleOptions options;
    options.design = drawing;
    options.apps = {"pickattr"};
    ASSERT_EQ(console.start(options), 0) << err.str();
    auto run = [&](const std::string& line) {
      out.str("");
      EXPECT_TRUE(console.execute(line)) << line << ": " << err.str();
      return out.str();
    };
    DgnModelRefP model = hstModelRef_getActive();
    std::vector<uint32_t> outermost;
    for (uint32_t pos : model->positions) {
      const HstElementHeader* e = hst::model::elementAt(model, pos);
      const hst::model::Level* level = hst::model::findLevel(model, e->level);
      if ((e->flags & (HST_ELEMENT_COMPLEX_COMPONENT | HST_ELEMENT_DELETED)) == 0 &&
          !(level != nullptr && level->locked) && e->elementClass < 16 && keywordTypes.count(e->type) != 0)
        outermost.push_back(pos);
    }
    ASSERT_FALSE(outermost.empty());
    for (uint32_t pos : outermost) {
      const HstElementHeader* e = hst::model::elementAt(model, pos);
      SCOPED_TRACE("element at " + std::to_string(pos) + ", id " + std::to_string(e->elementId) + ", type " +
                   std::to_string(e->type));
      run("PICKATTR SAMPLE");  // every switch on: the execute before closed dialog 6
      run("RESET");            // a locked element may be picked
      ASSERT_EQ(run("ACCEPT " + std::to_string(pos)), "accepted\n");
      for (int id : {2, 3, 4, 5})  // the details dialogs the sample opened
        if (run("DIALOGS").find("dialog " + std::to_string(id) + " ") != std::string::npos)
          run("CLOSE " + std::to_string(id));
      run("PICKATTR EXECUTE");
      const std::vector<uint32_t> selected = hst::select::selectedPositions();
      EXPECT_NE(std::find(selected.begin(), selected.end(), pos), selected.end());
    }
    hst::host::resetHost();
  }
}

}  // namespace
