// Saving a drawing read from DXF: an unchanged drawing saves byte for byte; a change rewrites only the
// changed entity's groups and reads back through the importer with the new value; a deletion cuts the
// entity with what it owns; UNDO gets back the original bytes; EXPORT keeps only the selected entities.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dxf/dxf.h"
#include "edit/dxf_records.h"
#include "edit/dxf_writer.h"
#include "edit/edits.h"
#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "model/design_builder.h"
#include "select/selection.h"
#include "support/test_support.h"

namespace {

using hst::edit::Field;

using hst::testing::slurp;

// The drawings of the fixtures that open.
const char* const kFixtures[] = {"blocks_inserted_often.dxf",
                                 "entities.dxf",
                                 "leaders_splines.dxf",
                                 "many_attributes.dxf",
                                 "many_bulges.dxf",
                                 "many_hatch_loops.dxf",
                                 "more_kinds.dxf",
                                 "r26.dxf",
                                 "semantics.dxf"};

// The helpers share one piece of global state, the drawing the host has open. An entity goes by
// `span`, its index in the source's entity list; its span record gives its bytes in the file
// (`begin`, `size`) and the index of its first element in the model. So a test opens a drawing,
// turns a span into elements to select and edit, and compares the saved text with the file at that
// span's bytes.
class DxfWriterTest : public ::testing::Test {
 protected:
  // The host outlives a test object, so it is reset on both sides: a drawing or undo steps left by
  // one test would otherwise reach the next.
  void SetUp() override { hst::host::resetHost(); }
  void TearDown() override { hst::host::resetHost(); }

  // Asked for anew at each use and not kept, since opening another drawing changes which model is
  // active.
  static DgnModelRefP active() { return hstModelRef_getActive(); }
  // Dereferences without a check, so a DXF drawing must be open before this or a helper built on
  // it is called.
  static const hst::dxf::DxfSource& source() { return *hst::dxf::openDxfSource(); }
  // A function that returns a value cannot use ASSERT, so a failed save is recorded here and the
  // test goes on with whatever the text holds.
  static std::string saved() {
    std::string text, error;
    EXPECT_EQ(hst::edit::dxfFileText(&text, &error), HST_SUCCESS) << error;
    return text;
  }
  // The element indexes [first, end) that entity `span` made.
  static std::pair<size_t, size_t> elementsOf(size_t span) {
    // The list stores where an entity's elements start but not where they end: they end where the
    // next entity's begin, and the last entity's run to the end of the model. With first elements
    // 0 and 3 in a model of 5, the ranges are [0, 3) and [3, 5).
    const auto& entities = source().entities;
    const size_t end =
        span + 1 < entities.size() ? entities[span + 1].firstElement : active()->positions.size();
    return {entities[span].firstElement, end};
  }
  // Selects the top-level elements of entity `span` (all of them, or only the first).
  static void selectEntity(size_t span, bool all = true) {
    // The selection is replaced, not added to. The ASSERT in the loop leaves this helper alone, so
    // a test carries on after a failed add, with the failure recorded.
    hst::select::selectionSet().clear();
    auto [first, end] = elementsOf(span);
    for (size_t i = first; i < end; ++i) {
      const HstElementHeader& e = *hst::model::elementAtIndex(active(), i);
      // Components are reached through their cell or other complex header, so adding them here as
      // well would select them twice over. severalTopLevel has the same test, and the two must
      // agree on what counts as top-level.
      if ((e.flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0 || e.type == 37) continue;
      ASSERT_EQ(hst::select::selectionSet().add(active(), active()->positions[i]), HST_SUCCESS);
      // Stops after the first element that was added, which need not be the first of the range, as
      // skipped elements do not count.
      if (!all) break;
    }
  }
  // A view into `text`, which must outlive it. The offsets are those of the file as opened, so
  // `text` has to be the original bytes and not a text saved after a change.
  static std::string_view entityText(const std::string& text, size_t span) {
    return std::string_view(text).substr(source().entities[span].begin, source().entities[span].size);
  }
  // True when top-level elements of entity `span` besides its first exist (a hatch's later loops, say).
  static bool severalTopLevel(size_t span) {
    // Counts with the same filter as selectEntity, so true means that selectEntity(span, false)
    // leaves at least one top-level element of the entity unselected.
    auto [first, end] = elementsOf(span);
    size_t top = 0;
    for (size_t i = first; i < end; ++i) {
      const HstElementHeader& e = *hst::model::elementAtIndex(active(), i);
      if ((e.flags & HST_ELEMENT_COMPLEX_COMPONENT) == 0 && e.type != 37) ++top;
    }
    return top > 1;
  }
};

TEST_F(DxfWriterTest, AnUnchangedDrawingSavesByteForByte) {
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string path = std::string(HST_TEST_FIXTURES) + "/dxf/" + name;
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
    // The save works from the DXF source kept since the open, and source() dereferences this same
    // pointer in the tests below.
    ASSERT_NE(hst::dxf::openDxfSource(), nullptr);
    EXPECT_EQ(saved(), slurp(path));
  }
}

// Each attribute of each entity of each fixture: the saved text differs from the file only inside that
// entity, the importer reads the new value back, and UNDO saves the original bytes again.
TEST_F(DxfWriterTest, AChangeRewritesOnlyItsEntityAndReadsBack) {
  struct Change {
    Field field;
    const char* what;
  };
  const Change kChanges[] = {{Field::kLevel, "level"},
                             {Field::kColor, "color"},
                             {Field::kStyle, "style"},
                             {Field::kWeight, "weight"}};
  // Several paths below skip or refuse a change. The count of changes really read back, checked at
  // the end, keeps the test from passing with nothing compared.
  size_t checked = 0;
  for (const char* name : kFixtures) {
    const std::string path = std::string(HST_TEST_FIXTURES) + "/dxf/" + name;
    const std::string original = slurp(path);
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
    // The version is compared as text, which orders these codes rightly because they have the same
    // length: "AC1009" sorts before "AC1015".
    const bool lineweights = source().version >= "AC1015";
    const size_t spans = source().entities.size();
    // The drawing is opened once per fixture and not per change. That holds because each round
    // that made a step undoes it, so the next starts from the original state.
    for (size_t span = 0; span < spans; ++span) {
      for (const Change& change : kChanges) {
        SCOPED_TRACE(std::string(name) + ": entity " + std::to_string(span) + ": " + change.what);
        selectEntity(span);
        const size_t first = elementsOf(span).first;
        // Taken before the edit, to be compared with `now`, which is read from the same element
        // index after it.
        const hst::model::HeaderFields before =
            hst::model::headerFields(*hst::model::elementAtIndex(active(), first));
        uint32_t value = 0;
        // Each case picks a value other than the present one, because a change to the same value
        // makes no undo step and would test nothing. Colour 5, for example, becomes by-cell, and
        // any other colour becomes 5.
        switch (change.field) {
          case Field::kLevel:
            // Levels are numbered from 1 in table order, so the size of the table is the last
            // level's number. In a drawing with a single level this gives 1 again, and the round
            // is skipped below for want of a step.
            value = before.level == 1 ? static_cast<uint32_t>(active()->levels.size()) : 1;
            break;
          case Field::kColor:
            value = before.color == 5 ? HST_COLOR_BYCELL : 5;
            break;
          case Field::kStyle:
            value = before.style == HST_STYLE_BYLEVEL ? HST_STYLE_BYCELL
                                                      : static_cast<uint32_t>(HST_STYLE_BYLEVEL);
            break;
          case Field::kWeight:
            value = before.weight == 7 ? HST_WEIGHT_BYLEVEL : 7;
            break;
        }
        hst::edit::EditCount count;
        ASSERT_EQ(hst::edit::changeSelection(change.field, value, change.what, &count, &error), HST_SUCCESS)
            << error;
        // The depth is 0 when a round starts, since the round before undid its step, so 0 here
        // means that this change altered nothing.
        if (hst::edit::undoDepth() == 0) continue;  // locked, or the value it had
        std::string text;
        const StatusInt status = hst::edit::dxfFileText(&text, &error);
        const hst::model::HeaderFields now =
            hst::model::headerFields(*hst::model::elementAtIndex(active(), first));
        if (now == before) {
          // The header was left alone (locked) and only the components of its cell changed.
          EXPECT_EQ(status, HST_ERR_BAD_FORMAT);
          EXPECT_NE(error.find("the components of its cell changed but not the cell"), std::string::npos)
              << error;
        } else if (change.field == Field::kWeight && !lineweights) {
          // The edit itself went through. The refusal comes at the save, so that a weight the
          // file's version cannot carry is reported and not silently dropped.
          EXPECT_EQ(status, HST_ERR_BAD_FORMAT);
          EXPECT_NE(error.find("has no lineweights"), std::string::npos) << error;
        } else {
          ASSERT_EQ(status, HST_SUCCESS) << error;
          // Copied, to keep the entity's offsets in the original at hand for the arithmetic below.
          const hst::dxf::DxfEntitySpan s = source().entities[span];
          // The bytes after the entity. The rewritten entity may be longer or shorter, so they are
          // matched from the end of the text: with 1000 original bytes and an entity of 50 at 200,
          // the tail is 750, and a saved text of 1008 leaves 58 for the entity.
          const size_t tail = original.size() - s.begin - s.size;
          // Without this a text that came out too short would make the subtraction below wrap
          // around, or let head and tail overlap and both match.
          ASSERT_GE(text.size(), s.begin + tail);
          EXPECT_EQ(text.substr(0, s.begin), original.substr(0, s.begin));
          EXPECT_EQ(text.substr(text.size() - tail), original.substr(original.size() - tail));
          // Read back by the importer, in a builder of its own: the open drawing stays.
          hst::model::DesignBuilder builder;
          ASSERT_EQ(hst::dxf::dxfToBuilder(text, name, &builder, nullptr, &error), HST_SUCCESS)
              << error << text;
          // Equal counts are what lets the index `first` mean the same element in the model read
          // back as in the open one.
          ASSERT_EQ(builder.model().positions.size(), active()->positions.size());
          // Positions are byte offsets into the model's store, so the header is found by adding
          // one to the start of the store.
          const auto* back = reinterpret_cast<const HstElementHeader*>(builder.model().store.data() +
                                                                       builder.model().positions[first]);
          const hst::model::HeaderFields read = hst::model::headerFields(*back);
          // All four attributes are compared with the session's, not just the changed one, so a
          // rewrite that disturbs a neighbouring group, such as the colour when the level changes,
          // shows up too.
          EXPECT_EQ(read.level, now.level);
          EXPECT_EQ(read.color, now.color);
          EXPECT_EQ(read.style, now.style);
          EXPECT_EQ(read.weight, now.weight);
          ++checked;
        }
        std::string what;
        size_t elements = 0;
        // Undone also after a refused save, or the next change would start from a changed element
        // and the depth test above would no longer tell whether it made a step.
        ASSERT_TRUE(hst::edit::undo(&what, &elements));
        EXPECT_EQ(saved(), original);
      }
    }
  }
  EXPECT_GT(checked, 100u);
}

// Deleting an entity cuts its text with its ATTRIBs or VERTEXes and SEQEND (and what pointed at them goes,
// as dropReferences takes it out: worked out by hand below); deleting a part of an entity that made several
// top-level elements is refused by handle.
TEST_F(DxfWriterTest, ADeletedEntityIsCutWithWhatItOwns) {
  // Both counters are checked at the end, so the fixtures must go on holding at least one entity
  // with sub-records and one that made several top-level elements.
  size_t withSubRecords = 0, refused = 0;
  for (const char* name : kFixtures) {
    const std::string path = std::string(HST_TEST_FIXTURES) + "/dxf/" + name;
    const std::string original = slurp(path);
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
    for (size_t span = 0; span < source().entities.size(); ++span) {
      SCOPED_TRACE(std::string(name) + ": entity " + std::to_string(span));
      const hst::dxf::DxfEntitySpan s = source().entities[span];
      hst::edit::EditCount count;
      if (severalTopLevel(span)) {
        // Deletes the first top-level element and leaves the rest, a state with no DXF form, since
        // the file has one record for them all. The edit succeeds and the save refuses it.
        selectEntity(span, false);
        ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
        std::string text;
        EXPECT_EQ(hst::edit::dxfFileText(&text, &error), HST_ERR_BAD_FORMAT);
        EXPECT_NE(error.find("a DXF entity is deleted whole"), std::string::npos) << error;
        EXPECT_NE(error.find("entity "), std::string::npos) << error;
        ++refused;
        std::string what;
        size_t elements = 0;
        // Puts the first element back, so that the deletion of the whole entity below starts from
        // the drawing as opened.
        ASSERT_TRUE(hst::edit::undo(&what, &elements));
      }
      // Selected again because a deletion takes what it deleted out of the selection.
      selectEntity(span);
      ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
      if (hst::edit::undoDepth() == 0) continue;  // locked
      std::string what;
      size_t elements = 0;
      // The header can still be read after the deletion, which sets a flag and leaves the element
      // in its place until the design is written.
      const HstElementHeader& head = *hst::model::elementAtIndex(active(), elementsOf(span).first);
      if ((head.flags & HST_ELEMENT_DELETED) == 0) {
        // Its header was left alone (on a locked level), its components were not.
        std::string text;
        EXPECT_EQ(hst::edit::dxfFileText(&text, &error), HST_ERR_BAD_FORMAT);
        // The undo has to come before the `continue`: the next entity's check of undoDepth()
        // relies on the depth being 0 again.
        ASSERT_TRUE(hst::edit::undo(&what, &elements));
        continue;
      }
      // The span takes in the sub-records up to SEQEND, so the handles collected from it include
      // those of the ATTRIBs or VERTEXes that go with the entity.
      const std::string_view own = entityText(original, span);
      std::unordered_set<uint64_t> gone;
      hst::edit::collectHandles(own, &gone);
      // The expected text is the original without the entity's bytes, then without the references
      // to its handles. The order matters: the handles are read from the entity's own text, which
      // the cut no longer has.
      const std::string cut =
          hst::edit::dropReferences(original.substr(0, s.begin) + original.substr(s.begin + s.size), gone);
      if (own.find("SEQEND") != std::string_view::npos) ++withSubRecords;
      EXPECT_EQ(saved(), cut);
      hst::model::DesignBuilder builder;
      // What is left must also open. EXPECT is used so that the undo below still runs when it does
      // not.
      EXPECT_EQ(hst::dxf::dxfToBuilder(cut, name, &builder, nullptr, &error), HST_SUCCESS) << error;
      ASSERT_TRUE(hst::edit::undo(&what, &elements));
      EXPECT_EQ(saved(), original);
    }
  }
  EXPECT_GT(withSubRecords, 0u);
  EXPECT_GT(refused, 0u);
}

// The groups a change writes, in the file's own form, worked out by hand.
TEST_F(DxfWriterTest, ChangedGroupsTakeTheFilesForm) {
  // Wraps one entity in a small AC1015 drawing. Its tables fix the numbers the rows use: layer "0"
  // is level 1 and "Walls" level 2; Continuous is style 0 and DASHED style 1.
  auto drawing = [](const std::string& entity, const std::string& eol) {
    std::string text =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n"
        "2\nLTYPE\n0\nLTYPE\n2\nContinuous\n0\nLTYPE\n2\nDASHED\n0\nENDTAB\n0\nTABLE\n2\nLAYER\n0\n"
        "LAYER\n2\n0\n0\nLAYER\n2\nWalls\n0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
        entity + "0\nENDSEC\n0\nEOF\n";
    // The rows are written with plain newlines and turned into the wanted line ends here, so input
    // and expected text are sure to differ in nothing but the entity.
    std::string out;
    for (char c : text) out += c == '\n' ? eol : std::string(1, c);
    return out;
  };
  // The coordinates shared by the rows. No change may touch them, so the same text stands in the
  // entity and in the expected result.
  const std::string kLine = "10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n";
  struct Row {
    const char* name;
    std::string entity;
    Field field;
    uint32_t value;
    std::string expected;
    std::string eol;
  };
  // The numbers to follow: level 2 is written as the name Walls, style 1 as DASHED, by-cell colour
  // as 0, weight 7 as 25 and by-level weight as -1. In the padded rows codes fill three places and
  // integer values six, so -1 takes four blanks before it. A new group goes directly after group 8
  // and ahead of the entity's other data, as 370 before 70 in the last row.
  const Row rows[] = {
      {"a colour replaces 62 and drops the true colour",
       "0\nLINE\n5\n2A\n100\nAcDbEntity\n8\n0\n62\n1\n420\n255\n100\nAcDbLine\n" + kLine, Field::kColor, 5,
       "0\nLINE\n5\n2A\n100\nAcDbEntity\n8\n0\n62\n5\n100\nAcDbLine\n" + kLine, "\n"},
      {"by-cell colour without 62 goes after 8",
       "0\nLINE\n5\n2A\n100\nAcDbEntity\n8\n0\n100\nAcDbLine\n" + kLine, Field::kColor, HST_COLOR_BYCELL,
       "0\nLINE\n5\n2A\n100\nAcDbEntity\n8\n0\n62\n0\n100\nAcDbLine\n" + kLine, "\n"},
      {"a level without 8 goes after AcDbEntity", "0\nLINE\n5\n2A\n100\nAcDbEntity\n100\nAcDbLine\n" + kLine,
       Field::kLevel, 2, "0\nLINE\n5\n2A\n100\nAcDbEntity\n8\nWalls\n100\nAcDbLine\n" + kLine, "\n"},
      {"by-cell style is BYBLOCK", "0\nLINE\n8\n0\n6\nDASHED\n" + kLine, Field::kStyle,
       static_cast<uint32_t>(HST_STYLE_BYCELL), "0\nLINE\n8\n0\n6\nBYBLOCK\n" + kLine, "\n"},
      {"a style by number is the linetype's name", "0\nLINE\n8\n0\n" + kLine, Field::kStyle, 1,
       "0\nLINE\n8\n0\n6\nDASHED\n" + kLine, "\n"},
      {"padded codes and values, CRLF", "  0\nLINE\n  5\n2A\n  8\n0\n 62\n     1\n370\n    25\n" + kLine,
       Field::kWeight, HST_WEIGHT_BYLEVEL, "  0\nLINE\n  5\n2A\n  8\n0\n 62\n     1\n370\n    -1\n" + kLine,
       "\r\n"},
      {"a comment before the entity stays before it", "999\nnote\n0\nLINE\n5\n2A\n8\n0\n" + kLine,
       Field::kColor, 5, "999\nnote\n0\nLINE\n5\n2A\n8\n0\n62\n5\n" + kLine, "\n"},
      {"an inserted group takes the padding", "  0\nLINE\n  5\n2A\n  8\n0\n 70\n     0\n" + kLine,
       Field::kWeight, 7, "  0\nLINE\n  5\n2A\n  8\n0\n370\n    25\n 70\n     0\n" + kLine, "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp runs once for the whole test, so each row clears the drawing and the undo steps of the
    // row before.
    hst::host::resetHost();
    std::string error;
    ASSERT_EQ(hst::dxf::openDxfText(drawing(row.entity, row.eol), "t.dxf", nullptr, &error), HST_SUCCESS)
        << error;
    selectEntity(0);
    hst::edit::EditCount count;
    ASSERT_EQ(hst::edit::changeSelection(row.field, row.value, row.name, &count, &error), HST_SUCCESS)
        << error;
    // The whole drawing is compared, which also shows that header and tables kept their bytes and
    // that new lines took the file's own line ends.
    EXPECT_EQ(saved(), drawing(row.expected, row.eol));
  }
}

// A cell read from an INSERT changes as the INSERT: the block entities that follow it (on layer "0", or
// BYBLOCK) show the change, the others keep what their block gives them; read back, every element is as the
// session showed it, and the INSERT's ATTRIB moved to its new layer.
TEST_F(DxfWriterTest, ACellChangesAsItsInsert) {
  // OUTER holds an INSERT of INNER and a line on Doors with colour 4. INNER's line and the nested
  // INSERT are on layer "0" with colour 0 (BYBLOCK), so they follow the cell while the Doors line
  // does not.
  const std::string text =
      "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nTABLE\n2\n"
      "LAYER\n0\nLAYER\n2\n0\n0\nLAYER\n2\nWalls\n0\nLAYER\n2\nDoors\n0\nENDTAB\n0\nENDSEC\n"
      "0\nSECTION\n2\nBLOCKS\n"
      "0\nBLOCK\n8\n0\n2\nINNER\n70\n0\n10\n0\n20\n0\n30\n0\n"
      "0\nLINE\n8\n0\n62\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n31\n0\n0\nENDBLK\n"
      "0\nBLOCK\n8\n0\n2\nOUTER\n70\n2\n10\n0\n20\n0\n30\n0\n"
      "0\nINSERT\n8\n0\n62\n0\n2\nINNER\n10\n0\n20\n0\n30\n0\n"
      "0\nLINE\n8\nDoors\n62\n4\n10\n0\n20\n1\n30\n0\n11\n1\n21\n1\n31\n0\n"
      "0\nATTDEF\n8\n0\n10\n0\n20\n0\n30\n0\n40\n1\n1\n\n3\nNo.\n2\nNUMBER\n70\n0\n0\nENDBLK\n0\nENDSEC\n"
      "0\nSECTION\n2\nENTITIES\n"
      "0\nINSERT\n5\n2A\n8\n0\n66\n1\n2\nOUTER\n10\n5\n20\n5\n30\n0\n"
      "0\nATTRIB\n5\n2B\n8\n0\n10\n5\n20\n5\n30\n0\n40\n1\n1\n7\n2\nNUMBER\n70\n0\n"
      "0\nSEQEND\n5\n2C\n8\n0\n0\nENDSEC\n0\nEOF\n";
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(text, "cell.dxf", nullptr, &error), HST_SUCCESS) << error;
  selectEntity(0);
  auto [first, end] = elementsOf(0);
  // `acted` counts the elements that took the value, `shared` those left as their block defines
  // them. Each step sums to 4, so the tag is not counted. Level 2 acts on the cell, the nested
  // INSERT and its line, which lie on "0", and passes over the Doors line: 3 and 1. Colour and
  // weight act on the cell's header alone: 1 and 3.
  struct Step {
    Field field;
    uint32_t value;
    size_t acted, shared;
  };
  // The cell, the inner INSERT and its line (both BYBLOCK, on "0"), the Doors line; then the tag.
  const Step steps[] = {{Field::kColor, 5, 1, 3}, {Field::kLevel, 2, 3, 1}, {Field::kWeight, 7, 1, 3}};
  // The steps are not undone in between, so the text saved after the loop carries the three
  // changes together.
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<int>(step.field));
    hst::edit::EditCount count;
    ASSERT_EQ(hst::edit::changeSelection(step.field, step.value, "CHANGE", &count, &error), HST_SUCCESS);
    EXPECT_EQ(count.acted, step.acted);
    EXPECT_EQ(count.shared, step.shared);
  }
  const std::string written = saved();
  // The level change reaches the attribute as well, and its own group 8 must be rewritten, as an
  // ATTRIB names its layer itself.
  EXPECT_NE(written.find("0\nATTRIB\n5\n2B\n8\nWalls\n"), std::string::npos) << written;
  hst::model::DesignBuilder builder;
  ASSERT_EQ(hst::dxf::dxfToBuilder(written, "cell.dxf", &builder, nullptr, &error), HST_SUCCESS) << error;
  ASSERT_EQ(builder.model().positions.size(), active()->positions.size());
  // Compares the whole range of the entity, components and tag included, so a component that the
  // INSERT would resolve differently on reading is caught.
  for (size_t i = first; i < end; ++i) {
    SCOPED_TRACE("element " + std::to_string(i));
    const auto* back = reinterpret_cast<const HstElementHeader*>(builder.model().store.data() +
                                                                 builder.model().positions[i]);
    EXPECT_TRUE(hst::model::headerFields(*back) ==
                hst::model::headerFields(*hst::model::elementAtIndex(active(), i)));
  }
  EXPECT_EQ(hst::model::elementAtIndex(active(), first + 3)->level, 3u) << "the Doors line stays on Doors";
  EXPECT_EQ(hst::model::elementAtIndex(active(), first + 3)->color, 4u);
  // A block's entity alone is not deleted; with its cell it is, and the INSERT goes with its ATTRIB.
  hst::select::selectionSet().clear();
  ASSERT_EQ(hst::select::selectionSet().add(active(), active()->positions[first + 3]), HST_SUCCESS);
  hst::edit::EditCount count;
  // Deleting a lone block component succeeds but does nothing: its block may be inserted
  // elsewhere, so the element is counted as shared and not as acted.
  ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
  EXPECT_EQ(count.acted, 0u);
  EXPECT_EQ(count.shared, 1u);
  selectEntity(0);
  ASSERT_EQ(hst::edit::deleteSelection("DELETE", &count, &error), HST_SUCCESS);
  EXPECT_EQ(count.shared, 0u);
  // The search text with handle 2A skips the INSERT inside OUTER, which has no group 5, and the
  // one with EOF skips the ENDSECs of the earlier sections.
  const size_t at = text.find("0\nINSERT\n5\n2A"), sectionEnd = text.find("0\nENDSEC\n0\nEOF");
  // The changes made above leave no trace, since they were written within the INSERT and its
  // ATTRIB, and both are cut.
  EXPECT_EQ(saved(), text.substr(0, at) + text.substr(sectionEnd));
}

// What pointed at the records left out, record by record.
TEST(DropReferences, TakesOutWhatPointedAtWhatWent) {
  // The function works on text alone and needs no open drawing. Each row is put in this frame,
  // with entities and objects in their own sections as in a real file.
  const std::string kHead = "0\nSECTION\n2\nENTITIES\n";
  const std::string kObjects = "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n";
  const std::string kTail = "0\nENDSEC\n0\nEOF\n";
  struct Row {
    const char* name;
    std::string entities, objects;  // before
    std::string expectedEntities, expectedObjects;
  };
  // Counts and flags that depend on a removed pointer follow it. The first hatch loses its one
  // boundary object, so 97 goes from 1 to 0 and 71 from 1 to 0; the second keeps one of two, so 97
  // becomes 1 and 71 stays 1. In the sort table the 331 takes the 5 after it along, since the two
  // form one entry: 2F goes with 99, and 8A stays with 9A.
  const Row rows[] = {
      {"a reactor leaves its list; an emptied list goes",
       "0\nCIRCLE\n5\n8A\n102\n{ACAD_REACTORS\n330\nA1\n330\n2F\n102\n}\n330\n1F\n8\n0\n"
       "0\nLINE\n5\n8B\n102\n{ACAD_REACTORS\n330\n2f\n102\n}\n330\n1F\n",
       "", "0\nCIRCLE\n5\n8A\n102\n{ACAD_REACTORS\n330\nA1\n102\n}\n330\n1F\n8\n0\n0\nLINE\n5\n8B\n330\n1F\n",
       ""},
      {"an extension dictionary it owned goes with what that holds", "",
       "0\nDICTIONARY\n5\n30\n330\n2F\n3\nDATA\n360\n31\n0\nXRECORD\n5\n31\n330\n30\n1\nhi\n"
       "0\nXRECORD\n5\n32\n330\nC\n1\nkept\n",
       "", "0\nXRECORD\n5\n32\n330\nC\n1\nkept\n"},
      {"a dictionary entry goes with its name", "",
       "0\nDICTIONARY\n5\nC\n330\n0\n3\nA\n350\n2F\n3\nB\n350\n40\n", "",
       "0\nDICTIONARY\n5\nC\n330\n0\n3\nB\n350\n40\n"},
      {"a group's member and a sort table's entry go", "",
       "0\nGROUP\n5\n41\n330\nD\n340\n2F\n340\n8A\n0\nSORTENTSTABLE\n5\n42\n330\nE\n331\n2F\n5\n99\n331\n8A\n"
       "5\n9A\n",
       "", "0\nGROUP\n5\n41\n330\nD\n340\n8A\n0\nSORTENTSTABLE\n5\n42\n330\nE\n331\n8A\n5\n9A\n"},
      {"a hatch's boundary object leaves its path; with none left the hatch is not associative",
       "0\nHATCH\n5\n50\n330\n1F\n8\n0\n 71\n     1\n 91\n1\n 97\n     1\n330\n2F\n 75\n1\n"
       "0\nHATCH\n5\n51\n330\n1F\n 71\n1\n 97\n2\n330\n2F\n330\n8A\n",
       "",
       "0\nHATCH\n5\n50\n330\n1F\n8\n0\n 71\n     0\n 91\n1\n 97\n     0\n 75\n1\n"
       "0\nHATCH\n5\n51\n330\n1F\n 71\n1\n 97\n1\n330\n8A\n",
       ""},
      {"any other pointer becomes the null handle", "0\nLEADER\n5\n52\n330\n1F\n340\n2F\n", "",
       "0\nLEADER\n5\n52\n330\n1F\n340\n0\n", ""},
  };
  // Handles are compared as numbers, not as text: the first row's "2f" is the same handle as "2F".
  const std::unordered_set<uint64_t> gone = {0x2F};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Removal carries on through owners: dictionary 30 goes because 2F owned it, and then record
    // 31 because 30 owned that, while record 32, owned by C, stays.
    EXPECT_EQ(hst::edit::dropReferences(kHead + row.entities + kObjects + row.objects + kTail, gone),
              kHead + row.expectedEntities + kObjects + row.expectedObjects + kTail);
  }
}

// The edit accepts what the session can hold, and the file's limits are checked at the save. Group
// 62 with 0 already stands for by-cell, so colour 0 as a plain colour cannot be written.
TEST_F(DxfWriterTest, ValuesTheFileCannotHoldAreRefused) {
  const std::string path = std::string(HST_TEST_FIXTURES) + "/dxf/entities.dxf";
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
  selectEntity(1);  // the first is on a locked level
  hst::edit::EditCount count;
  ASSERT_EQ(hst::edit::changeSelection(Field::kColor, 0, "CHANGE COLOR 0", &count, &error), HST_SUCCESS);
  std::string text;
  EXPECT_EQ(hst::edit::dxfFileText(&text, &error), HST_ERR_BAD_FORMAT);
  EXPECT_NE(error.find("colour 0 has no DXF colour number"), std::string::npos) << error;
  EXPECT_NE(error.find("entity "), std::string::npos) << error;
}

// The save needs the bytes the drawing was opened from, because its entity offsets point into
// them. The test works on a copy in a temporary folder, as it alters the file.
TEST_F(DxfWriterTest, AFileRewrittenInPlaceIsNotGuessedAt) {
  hst::testing::TempDir dir("dxfsave");
  const std::string path = dir.file("plan.dxf");
  { std::ofstream(path, std::ios::binary) << slurp(std::string(HST_TEST_FIXTURES) + "/dxf/entities.dxf"); }
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
  { std::ofstream(path, std::ios::binary | std::ios::app) << "999\nlater\n"; }
  std::string text;
  // The appended comment moves none of the bytes before it, and still the save is refused: a file
  // that changed under the open drawing is not examined for whether its old offsets might hold.
  EXPECT_EQ(hst::edit::dxfFileText(&text, &error), HST_ERR_IO);
  EXPECT_NE(error.find("rewritten in place"), std::string::npos) << error;
}

TEST_F(DxfWriterTest, ExportKeepsOnlyTheSelectedEntities) {
  const std::string path = std::string(HST_TEST_FIXTURES) + "/dxf/entities.dxf";
  const std::string original = slurp(path);
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
  // The test exports entity 1 and not 0, which is on a locked level in this fixture, so two
  // entities are needed.
  ASSERT_GE(source().entities.size(), 2u);
  selectEntity(1);
  std::string text;
  size_t entities = 0;
  ASSERT_EQ(hst::edit::exportDxfText(&text, &entities, &error), HST_SUCCESS) << error;
  EXPECT_EQ(entities, 1u);
  // A pair of byte offsets, [first, second), for the stretch of entities that the export replaces.
  const auto& section = source().sections.front();
  // What stands before and after the entities, such as header and tables, is kept byte for byte,
  // so the layers the kept entity names are still defined.
  EXPECT_EQ(text, original.substr(0, section.first) + std::string(entityText(original, 1)) +
                      original.substr(section.second));
  hst::dxf::DxfCounts counts;
  hst::model::DesignBuilder builder;
  ASSERT_EQ(hst::dxf::dxfToBuilder(text, "export.dxf", &builder, &counts, &error), HST_SUCCESS) << error;
  // The importer's own count confirms that the text holds one entity, apart from the byte
  // comparison.
  EXPECT_EQ(counts.entities, 1u);
  hst::select::selectionSet().clear();
  // Exporting an empty selection is an error and does not give a drawing without entities.
  EXPECT_EQ(hst::edit::exportDxfText(&text, &entities, &error), HST_ERR_NOT_FOUND);
}

}  // namespace
