// The edit family: the design file written back reads to the same drawing; CHANGE and DELETE act on the
// selection as the console's commands do, undo to the very bytes of the open, keep what changed per element
// and leave locked elements and tags' symbology alone; and every whole file goes through AtomicFile, which
// leaves the target as it was when a write fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "design/reader.h"
#include "edit/design_writer.h"
#include "edit/edits.h"
#include "edit/export.h"
#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "select/selection.h"
#include "support/test_support.h"
#include "util/file_output.h"

namespace {

using hst::testing::TempDir;

using hst::testing::slurp;

// Everything the design reader makes of a file, to compare two designs.
struct Snapshot {
  // The name of the active model, not a pointer to it: the models are replaced when the saved text
  // is opened, and the two snapshots must still compare.
  std::string active;
  uint32_t color, weight;
  int32_t style;
  // One model's contents. The store is kept as raw bytes, while levels, line styles and tag
  // definitions become lines of text in table order, so one vector comparison covers them and a
  // failure shows the entry that differs.
  struct ModelShot {
    std::string name;
    bool master;
    double uorPerSub;
    std::vector<uint8_t> store;
    std::vector<std::string> tables;
  };
  std::vector<ModelShot> models;

  // Copies everything out of the host, so a snapshot stays valid after another design is opened.
  static Snapshot take() {
    // The values are given by position and must follow the order of the fields: colour, weight,
    // then style. Colour and weight have the same type, so swapping them would compile unnoticed.
    Snapshot s{hstModelRef_getActive()->name, tcbP->activeColor, tcbP->activeWeight, tcbP->activeStyle, {}};
    for (DgnModelRefP m : hst::model::designModels()) {
      ModelShot shot{m->name, m->master, m->uorPerSub, m->store, {}};
      for (const hst::model::Level& l : m->levels)
        shot.tables.push_back("level " + std::to_string(l.id) + " " + l.name + " " +
                              std::to_string(l.locked) + " " + std::to_string(l.color));
      for (const hst::model::LineStyle& ls : m->lineStyles)
        shot.tables.push_back("style " + std::to_string(ls.number) + " " + ls.name);
      // A tag definition is listed under its set's name, so a definition that moved to another set
      // counts as a difference. A set without definitions leaves no line.
      for (const hst::model::TagSet& set : m->tagSets)
        for (const hst::model::TagDef& def : set.tags)
          shot.tables.push_back("tag " + set.name + "." + def.name + " " + std::to_string(def.type));
      s.models.push_back(std::move(shot));
    }
    return s;
  }
};

// Takes two snapshots and records the differences as test failures. The comparisons are exact,
// doubles included, since a saved design must lose nothing.
void expectSame(const Snapshot& a, const Snapshot& b) {
  EXPECT_EQ(a.active, b.active);
  EXPECT_EQ(a.color, b.color);
  EXPECT_EQ(a.style, b.style);
  EXPECT_EQ(a.weight, b.weight);
  // Has to stop here when the counts differ, because the loop indexes both lists with the same
  // `i`.
  ASSERT_EQ(a.models.size(), b.models.size());
  for (size_t i = 0; i < a.models.size(); ++i) {
    SCOPED_TRACE("model " + a.models[i].name);
    EXPECT_EQ(a.models[i].name, b.models[i].name);
    EXPECT_EQ(a.models[i].master, b.models[i].master);
    EXPECT_EQ(a.models[i].uorPerSub, b.models[i].uorPerSub);
    EXPECT_EQ(a.models[i].tables, b.models[i].tables);
    // Compared inside EXPECT_TRUE so that a difference prints one line and not the contents of two
    // byte vectors.
    EXPECT_TRUE(a.models[i].store == b.models[i].store) << "the element bytes differ";
  }
}

// Opens a design into the host's global state and finds elements by id. An id is looked up anew at
// each use, because positions change when a saved design without its deleted elements is read
// back.
class EditTest : public ::testing::Test {
 protected:
  void SetUp() override { hst::host::resetHost(); }
  void TearDown() override { hst::host::resetHost(); }

  // An ASSERT in a helper leaves the helper alone; the test goes on after a failed open, with the
  // failure recorded.
  static void openFile(const std::string& path) {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
  }
  static void openText(const std::string& text) {
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(text, "test.json", &error), HST_SUCCESS) << error;
  }
  // The design written and read back.
  static void reopenSaved() {
    // The text is complete before the open replaces the design it was made from. Afterwards the
    // selection, positions and undo steps of the old design no longer apply.
    std::string text, error;
    ASSERT_EQ(hst::edit::designFileText(&text, &error), HST_SUCCESS) << error;
    ASSERT_EQ(hst::design::openDesignText(text, "saved.json", &error), HST_SUCCESS) << error << "\n" << text;
  }
  static DgnModelRefP active() { return hstModelRef_getActive(); }
  // Gives kNoPosition when the model has no such element, which is how the tests check that a
  // deleted one is gone.
  static uint32_t pos(uint64_t id) { return hst::model::findElementById(active(), id); }
  // Needs an id that the active model has, as the result is dereferenced without a check.
  static const HstElementHeader& el(uint64_t id) { return *hst::model::elementAt(active(), pos(id)); }
  // Replaces the selection. The ids must belong to the active model, and may name components as
  // well as top-level elements.
  static void select(std::initializer_list<uint64_t> ids) {
    hst::select::selectionSet().clear();
    for (uint64_t id : ids) ASSERT_EQ(hst::select::selectionSet().add(active(), pos(id)), HST_SUCCESS) << id;
  }
};

// Every drawing of the examples and fixtures, and one of awkward values, reads back byte for byte.
TEST_F(EditTest, ASavedDesignReadsBackToTheSameDrawing) {
  const std::string fixtures = HST_TEST_FIXTURES;
  const std::vector<std::string> files = {std::string(HST_SOURCE_DIR) + "/examples/sample.json",
                                          fixtures + "/kinds.json",
                                          fixtures + "/locked_level.json",
                                          fixtures + "/minimal.json",
                                          fixtures + "/no_levels.json",
                                          fixtures + "/reference.json",
                                          fixtures + "/render.json",
                                          fixtures + "/elements/services.json",
                                          fixtures + "/match/match.json"};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    openFile(file);
    // Taken before the save, so that a writer that altered the open design while writing it would
    // be caught as well.
    const Snapshot before = Snapshot::take();
    reopenSaved();
    expectSame(before, Snapshot::take());
  }
  // Numbers that round, signed zeros, texts with escapes and other scripts, ids past 32 bits, a display
  // component after a nested one, linkages and tags of every type on a component.
  const char kAwkward[] = R"({"format": "hst-design", "version": 1,
    "active": {"model": "Second", "color": 255, "style": -5, "weight": 31},
    "models": [
      {"name": "First \"quoted\"", "uorPerSub": 0.1, "levels": [{"id": 65535, "name": "3", "color": 9}],
       "lineStyles": [{"number": -7, "name": "Back\\slash"}],
       "tagSets": [{"name": "T", "tags": [{"name": "S", "type": "string"}, {"name": "I", "type": "int16"},
                                          {"name": "J", "type": "int32"}, {"name": "D", "type": "double"}]}],
       "elements": [
        {"kind": "line", "id": 4000000000, "level": "3", "color": "bylevel", "style": "bycell",
         "weight": "bylevel", "class": 65535, "properties": ["locked", "nonSnappable", "deleted"],
         "points": [[0.1, -0.0, -0.0], [1e300, 5e-324, 2.5]]},
        {"kind": "text", "level": 65535, "string": "tab\t nl\n \u00e9 \u4e2d \ud83d\ude00 \"q\" \\",
         "height": 3.333333333333333, "origin": [1, 2, 3], "font": 65535, "justification": 255},
        {"kind": "solid", "level": "3", "surfaceType": 1, "displayComponent": 1, "components": [
          {"kind": "cell", "level": "3", "name": "", "components": [
            {"kind": "shape", "level": "3", "points": [[0, 0], [1, 0], [1, 1]]}]},
          {"kind": "line", "level": "3", "points": [[0, 0], [1, 1]],
           "linkages": [{"id": 21033}, {"id": 7, "data": [1, 0, 65535]}],
           "tags": [{"set": "T", "tag": "S", "value": ""}, {"set": "T", "tag": "I", "value": -32768},
                    {"set": "T", "tag": "J", "value": 2147483647}, {"set": "T", "tag": "D", "value": -0.5}]}]},
        {"type": 66, "level": "3"},
        {"kind": "sharedCell", "level": "3", "name": "W", "scale": 0.5},
        {"kind": "mesh", "level": "3", "points": [[0, 0], [1, 0], [1, 1], [0, 1]], "faces": [[0, 1, 2], [0, 2, 3]]},
        {"kind": "multiLine", "level": "3", "offsets": [-1.5, 0, 1.5], "points": [[0, 0], [10, 0]]},
        {"kind": "bsplineSurface", "level": "3", "uOrder": 2, "vOrder": 2,
         "poles": [[[0, 0], [1, 0], [2, 0]], [[0, 1], [1, 1], [2, 1]]]},
        {"kind": "textNode", "level": "3", "height": 2, "width": 1, "lineSpacing": 0.5, "maxLineLength": 80,
         "components": [{"kind": "text", "level": "3", "string": "a", "height": 2}]}
       ]},
      {"name": "Second", "master": false, "levels": [{"id": 1, "name": "L"}],
       "elements": [{"kind": "complexShape", "level": "L", "components": [
         {"kind": "arc", "level": "L", "center": [0, 0], "radii": [2, 1], "rotation": 30, "start": -90,
          "sweep": -360}]}]}
    ]})";
  // The comparison is of bytes, so a -0.0 written as 0 fails though the two are equal as numbers.
  // The level with id 65535 is named "3": as a string "3" is its name, as a number 65535 its id,
  // and the writer must not mix them up. The second model is the active one, so the choice of
  // model has to be saved too.
  openText(kAwkward);
  const Snapshot before = Snapshot::take();
  reopenSaved();
  expectSame(before, Snapshot::take());
}

// The first part stacks a colour change, a level change and a deletion on one selection and checks
// the counts, the tags and the save. The second opens the drawing afresh and undoes six steps back
// to the first byte.
TEST_F(EditTest, ChangesActOnTheSelectionWithComponentsAndUndoToTheOpenedBytes) {
  openFile(std::string(HST_SOURCE_DIR) + "/examples/sample.json");
  // A copy of the store before any edit. The sample is opened again further down, and the last
  // undo must bring back these bytes.
  const std::vector<uint8_t> opened = active()->store;
  // 112 is the DOOR cell (a line and an arc, four tags), 101 a wall line; 115 the locked CHAIR cell.
  select({101, 112, 115});
  hst::edit::EditCount count;
  std::string error;
  ASSERT_EQ(hst::edit::changeSelection(hst::edit::Field::kColor, 7, "CHANGE COLOR 7", &count, &error),
            HST_SUCCESS);
  EXPECT_EQ(count.acted, 4u);    // the line, the cell header and its two components
  EXPECT_EQ(count.skipped, 3u);  // the locked cell and its two components
  // 101 was selected itself, 113 was reached as a component of cell 112, and 116 belongs to the
  // locked cell 115 and must keep its colour.
  EXPECT_EQ(el(101).color, 7u);
  EXPECT_EQ(el(113).color, 7u);
  EXPECT_NE(el(116).color, 7u);
  // Edits change elements in place, so this position holds for the steps that follow, until
  // another design is opened.
  const uint32_t cellPos = pos(112);
  // The loops over the tags would pass without checking anything if the cell had none.
  ASSERT_FALSE(hst::model::tagElementsOf(active(), cellPos).empty());
  // A colour change leaves the tags of a changed cell alone; they still have colour 0 while the
  // cell has 7.
  for (uint32_t tag : hst::model::tagElementsOf(active(), cellPos))
    EXPECT_EQ(hst::model::elementAt(active(), tag)->color, 0u);

  ASSERT_EQ(
      hst::edit::changeSelection(hst::edit::Field::kLevel, 5, "CHANGE LEVEL Annotation", &count, &error),
      HST_SUCCESS);
  // Unlike the colour, the level does carry over to the tags, which move with their cell.
  for (uint32_t tag : hst::model::tagElementsOf(active(), cellPos))
    EXPECT_EQ(hst::model::elementAt(active(), tag)->level, 5u);
  // The kinds of change add up over the steps as bits, and an element that was not selected, such
  // as 102, has none.
  EXPECT_EQ(hst::edit::changesOf(active(), pos(101)), hst::edit::kChangedColor | hst::edit::kChangedLevel);
  EXPECT_EQ(hst::edit::changesOf(active(), pos(102)), 0u);

  ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
  // The line, the cell and its two components. The four tags go too, as the loop below shows, but
  // are not part of this count.
  EXPECT_EQ(count.acted, 4u);
  // Deletion sets a flag and the element stays in the store, so el() can still read it and an undo
  // can bring it back.
  EXPECT_NE(el(101).flags & HST_ELEMENT_DELETED, 0);
  for (uint32_t tag : hst::model::tagElementsOf(active(), cellPos))
    EXPECT_NE(hst::model::elementAt(active(), tag)->flags & HST_ELEMENT_DELETED, 0);
  EXPECT_EQ(hst::select::selectionSet().size(), 1u)
      << "the locked cell stays selected, the deleted ones leave";
  EXPECT_TRUE(hst::edit::hasUnsavedChanges());
  const auto changed = hst::edit::changedElements(active());
  EXPECT_EQ(changed.size(), 8u);  // the line, the cell and its components, its four tags
  EXPECT_EQ(changed.front(),
            (std::pair<uint32_t, uint32_t>{
                pos(101), hst::edit::kChangedColor | hst::edit::kChangedLevel | hst::edit::kChangedDeleted}));

  // A save leaves the deleted elements out, and the changed ones carry their values.
  {
    std::string text;
    ASSERT_EQ(hst::edit::designFileText(&text, &error), HST_SUCCESS);
    // Ties the saved state to the current point in the undo steps and not to a simple flag:
    // undoing past it makes the design unsaved, and redoing back to it makes it saved again.
    hst::edit::markSaved();
    EXPECT_FALSE(hst::edit::hasUnsavedChanges());
    std::string what;
    size_t n;
    ASSERT_TRUE(hst::edit::undo(&what, &n));
    EXPECT_EQ(what, "DELETE");
    EXPECT_TRUE(hst::edit::hasUnsavedChanges());
    ASSERT_TRUE(hst::edit::redo(&what, &n));
    EXPECT_FALSE(hst::edit::hasUnsavedChanges());
    // Still counts the eight deleted elements, which are flagged but present, so the design read
    // back has exactly eight fewer.
    const size_t before = hst::model::elementCount(active());
    ASSERT_EQ(hst::design::openDesignText(text, "saved.json", &error), HST_SUCCESS) << error;
    EXPECT_EQ(hst::model::elementCount(active()), before - 8);
    EXPECT_EQ(pos(101), hst::model::kNoPosition);
    EXPECT_EQ(pos(112), hst::model::kNoPosition);
    // The locked cell was in the selection too, but the deletion skipped it, so it is in the saved
    // text.
    EXPECT_NE(pos(115), hst::model::kNoPosition);
    EXPECT_FALSE(hst::edit::hasUnsavedChanges()) << "another design forgets the steps";
    EXPECT_EQ(hst::edit::undoDepth(), 0u);
  }
  openFile(std::string(HST_SOURCE_DIR) + "/examples/sample.json");
  // The locked cell is left out this time.
  select({101, 112});
  // Three changes of the same field make three steps, each keeping the value before it, so undo
  // has to go back through them in reverse order.
  for (uint32_t value : {3u, 4u, HST_COLOR_BYLEVEL})
    ASSERT_EQ(hst::edit::changeSelection(hst::edit::Field::kColor, value, "c", &count, &error), HST_SUCCESS);
  ASSERT_EQ(hst::edit::changeSelection(hst::edit::Field::kStyle, HST_STYLE_BYCELL, "s", &count, &error),
            HST_SUCCESS);
  ASSERT_EQ(hst::edit::changeSelection(hst::edit::Field::kWeight, 31, "w", &count, &error), HST_SUCCESS);
  ASSERT_EQ(hst::edit::deleteSelection("d", &count, &error), HST_SUCCESS);
  // Three colours, a style, a weight and a deletion.
  EXPECT_EQ(hst::edit::undoDepth(), 6u);
  std::string what;
  size_t n;
  // undo() returns false once no step is left, which ends the loop.
  while (hst::edit::undo(&what, &n)) {
  }
  // Comparing the whole store shows that the undo left no trace in any element, not just in the
  // changed fields.
  EXPECT_TRUE(active()->store == opened) << "undone to the bytes of the open";
  EXPECT_TRUE(hst::edit::changedElements(active()).empty());
  EXPECT_FALSE(hst::edit::hasUnsavedChanges());
  // The undone steps are kept for redo until a new step is made.
  EXPECT_EQ(hst::edit::redoDepth(), 6u);
  // A new step after an undo drops the steps undone.
  select({102});
  // One new step on another element is enough to drop the six waiting for redo, since they were
  // made on a state that no longer follows.
  ASSERT_EQ(hst::edit::changeSelection(hst::edit::Field::kColor, 9, "c", &count, &error), HST_SUCCESS);
  EXPECT_EQ(hst::edit::redoDepth(), 0u);
  // A change that alters no stored value is no step.
  ASSERT_EQ(hst::edit::changeSelection(hst::edit::Field::kColor, 9, "c", &count, &error), HST_SUCCESS);
  // The element still counts as acted on, although it already had colour 9 and the number of steps
  // stays at 1.
  EXPECT_EQ(count.acted, 1u);
  EXPECT_EQ(hst::edit::undoDepth(), 1u);
}

// A refused edit must leave no trace: the last check is that neither attempt added an undo step.
TEST_F(EditTest, RefusesAnEmptySelectionAndALevelTheModelLacks) {
  openFile(std::string(HST_SOURCE_DIR) + "/examples/sample.json");
  hst::edit::EditCount count;
  std::string error;
  EXPECT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_ERR_NOT_FOUND);
  EXPECT_EQ(error, "nothing is selected");
  select({101});
  // The level number is checked against the model's table before any element is touched, so no
  // element can end up on a level that does not exist.
  EXPECT_EQ(hst::edit::changeSelection(hst::edit::Field::kLevel, 99, "x", &count, &error), HST_ERR_NOT_FOUND);
  EXPECT_EQ(error, "model \"Default\" has no level 99");
  EXPECT_EQ(hst::edit::undoDepth(), 0u);
}

TEST_F(EditTest, DeletingAComponentLeavesItOutOfItsCellAndItsDisplayComponent) {
  openText(R"({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, "name": "A"}],
    "elements": [
      {"kind": "solid", "id": 1, "level": "A", "displayComponent": 1, "components": [
        {"kind": "line", "id": 2, "level": "A", "points": [[0, 0], [1, 1]]},
        {"kind": "line", "id": 3, "level": "A", "points": [[0, 0], [2, 2]]},
        {"kind": "line", "id": 4, "level": "A", "points": [[0, 0], [3, 3]]}]}]}]})");
  select({2});
  hst::edit::EditCount count;
  std::string error;
  ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
  reopenSaved();
  EXPECT_EQ(el(1).componentCount, 2);
  EXPECT_EQ(hst::model::displayComponentPosition(active(), pos(1)), pos(3));
  select({3});
  ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
  reopenSaved();
  EXPECT_EQ(el(1).componentCount, 1);
  EXPECT_EQ(hst::model::displayComponentPosition(active(), pos(1)), hst::model::kNoPosition);
}

TEST_F(EditTest, ExportListsTheSelectionAsCsvAndJson) {
  openFile(std::string(HST_SOURCE_DIR) + "/examples/sample.json");
  // A wall line, the DOOR cell's arc (a component), a text with a comma-free name.
  select({101, 114});
  // Set by each export to the number of elements listed; the CSV heading line is not counted, as
  // the 2 below shows.
  size_t rows = 0;
  // The first column is the element's position in the store, so it is 0 for the first element and
  // is looked up for 114. The cell column names the cell a component belongs to, here DOOR for the
  // arc, and stays empty for a line that stands alone.
  EXPECT_EQ(hst::edit::exportText(hst::edit::ExportFormat::kCsv, &rows),
            "position,id,handle,type,level,color,style,weight,class,cell,text\n"
            "0,101,,3,Walls,3,0,2,0,,\n" +
                std::to_string(pos(114)) + ",114,,16,Doors,4,1,0,0,DOOR,\n");
  EXPECT_EQ(rows, 2u);
  // What CSV leaves empty is null in JSON, so a missing text can be told from an empty one.
  const std::string json = hst::edit::exportText(hst::edit::ExportFormat::kJson, &rows);
  EXPECT_NE(
      json.find(R"({"position": 0, "id": 101, "handle": null, "type": 3, "level": "Walls", "color": 3, )"
                R"("style": 0, "weight": 2, "class": 0, "cell": null, "text": null})"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("cell": "DOOR")"), std::string::npos) << json;
  // Quotes and commas in a text are quoted in CSV and escaped in JSON.
  openText(R"({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, "name": "A,B"}],
    "elements": [{"kind": "text", "id": 5, "level": 1, "color": "bycell", "string": "say \"hi\", now",
                  "height": 1}]}]})");
  select({5});
  // A field with a comma or quote is put in quotes and its own quotes are doubled: say "hi", now
  // becomes "say ""hi"", now". The by-cell colour is written as a word and not as its stored
  // number.
  EXPECT_EQ(hst::edit::exportText(hst::edit::ExportFormat::kCsv, &rows),
            "position,id,handle,type,level,color,style,weight,class,cell,text\n"
            "0,5,,17,\"A,B\",bycell,0,0,0,,\"say \"\"hi\"\", now\"\n");
  EXPECT_NE(hst::edit::exportText(hst::edit::ExportFormat::kJson, &rows)
                .find(R"("color": "bycell", "style": 0, "weight": 0, "class": 0, "cell": null, )"
                      R"("text": "say \"hi\", now"})"),
            std::string::npos);
  // A text a spreadsheet would run as a formula gets a leading quote in CSV (names and texts, not numbers);
  // JSON keeps it as it is.
  openText(R"j({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, "name": "-cut"}],
    "elements": [{"kind": "text", "id": 5, "level": 1, "style": -3, "string": "=HYPERLINK(\"x\")", "height": 1},
                 {"kind": "text", "id": 6, "level": 1, "string": "@SUM(A1)", "height": 1},
                 {"kind": "text", "id": 7, "level": 1, "string": "+1", "height": 1},
                 {"kind": "text", "id": 8, "level": 1, "string": "a=b", "height": 1}]}]})j");
  // The four texts begin with =, @, + and a, and the level's name begins with a minus sign, so
  // names and texts are both covered.
  select({5, 6, 7, 8});
  const std::string guarded = hst::edit::exportText(hst::edit::ExportFormat::kCsv, &rows);
  // The guarding quote goes in before the CSV quoting, so it stands inside the outer quotes. The
  // level -cut gets one too, but the style -3 does not, as a quote would turn the number into
  // text.
  EXPECT_NE(guarded.find(",5,,17,'-cut,0,-3,0,0,,\"'=HYPERLINK(\"\"x\"\")\"\n"), std::string::npos)
      << guarded;
  EXPECT_NE(guarded.find(",'@SUM(A1)\n"), std::string::npos) << guarded;
  EXPECT_NE(guarded.find(",'+1\n"), std::string::npos) << guarded;
  // What matters is the first character: an equals sign further in leaves the text as it is.
  EXPECT_NE(guarded.find(",a=b\n"), std::string::npos) << guarded;
  EXPECT_NE(hst::edit::exportText(hst::edit::ExportFormat::kJson, &rows).find(R"j("text": "@SUM(A1)")j"),
            std::string::npos);
}

// The host's writes of a whole file: the ways one fails, each leaving the target as it was and no temporary
// file behind.
TEST(AtomicFile, AFailedWriteLeavesTheTargetAsItWas) {
  // The folder is the test's own, so whatever is found in it at the end was left by the writes
  // below.
  TempDir dir("atomic");
  const std::string target = dir.file("picture.png");
  std::ofstream(target) << "the old picture";
  std::string error;
  // Writing over an existing file works and replaces it whole. The new content is then what the
  // failing writes must leave in place.
  ASSERT_TRUE(hst::util::writeFileAtomically(target, "the new one", &error)) << error;
  EXPECT_EQ(slurp(target), "the new one");

  // Paths that fail for different reasons, each with the part of the message that tells them
  // apart. The last takes the target, a plain file, for a folder.
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"no folder", dir.file("missing/x.json"), "No such file or directory"},
      {"a folder", dir.path(), "is a folder"},
      {"below a file", target + "/x.json", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(hst::util::writeFileAtomically(c.path, "bytes", &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // rfind with start 0 looks at the beginning of the text alone, so this checks that the message
    // starts with these words.
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
  }

  // A full disk, as a file size limit makes it: the write fails part way, the old bytes stay.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {
  }, previous{};
  // By default a write past the limit raises SIGXFSZ, which ends the process. With the signal
  // ignored the write returns an error instead, as it would on a full disk.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  // Lowers the soft limit and leaves the hard one, because a process without privileges could not
  // raise a lowered hard limit again.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // 3 << 20 is 3145728 bytes, far beyond the limit of 4096, so the write fails after it has begun
  // and not when the file is opened.
  const bool wrote = hst::util::writeFileAtomically(target, std::string(3 << 20, 'x'), &error);
  // The limit and the signal hold for the whole process, so both are put back before the checks,
  // whose own output may go to a file.
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(wrote);
  EXPECT_NE(error.find("File too large"), std::string::npos) << error;
  EXPECT_EQ(slurp(target), "the new one");
  size_t files = 0;
  // Lists the folder after the failures above, so a temporary file left by one of them, or a
  // folder made for the missing path, would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ(entry.path().filename(), "picture.png");
  }
  EXPECT_EQ(files, 1u) << "the temporary file is removed";

  // A new file gets 0666 less the umask, an existing one keeps its permissions.
  chmod(target.c_str(), 0640);
  // The mode set just above is 0640, so a replacement that took the permissions of a newly made
  // file would not match below unless the umask happened to give the same.
  ASSERT_TRUE(hst::util::writeFileAtomically(target, "again", &error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds and keeps the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Two stamps of an untouched file must be equal, or a file would seem to have changed when it
  // had not.
  EXPECT_EQ(hst::util::fileStamp(target), hst::util::fileStamp(target));
  // A file that does not exist gives a stamp marked as not known and no error.
  EXPECT_FALSE(hst::util::fileStamp(dir.file("none")).known);
}

}  // namespace
