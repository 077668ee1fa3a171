// Reading design files: the sample and the fixtures, the element store they fill, the errors of broken files
// and the system-function-1 notifications around an open.
#include <hst/element.h>
#include <hst/level.h>
#include <hst/model.h>
#include <hst/system.h>

#include "design/json_scan.h"
#include "design/reader.h"
#include "import/import.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace kinds = hst::model::kinds;

// Paths are formed as kFixtures + "/name" and are later compared as exact strings with the design
// file name and with the start of error messages. A test therefore has to build the expected text
// from the very string it passed to the open, not from a normalised path.
const std::string kFixtures = HST_TEST_FIXTURES;
// The std::string wrapper is needed because the macro is a character literal and two literals
// cannot be joined with +. The string is also what SampleOpens expects back from designFileName(),
// so that function has to return the path as it was given.
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

// The open drawing is process-wide state in hst::model, not something a test object owns. The
// fixture puts that state back to its empty start around each test and supplies short ways to open
// a file and to look at raw elements.
class DesignTest : public ::testing::Test {
 protected:
  // Resetting on both sides means a test depends neither on what ran before it nor leaves a
  // drawing to tests that do not use this fixture. ContentErrors and
  // EndlessDeepAndCutInputIsRefused count on the empty file name this gives, and the notification
  // test counts on an active model called "Default".
  void SetUp() override { hst::model::resetModels(); }
  void TearDown() override { hst::model::resetModels(); }

  // Opens a fixture and fails the test when it does not open.
  void open(const std::string& path) {
    std::string error;
    // ASSERT_EQ returns from the function it stands in, so this helper has to be void, and a
    // failure here leaves only the helper. The calling test carries on with whatever drawing was
    // open before.
    ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
  }

  // The element at the n-th position of the active model.
  static const HstElementHeader* nth(size_t n) {
    // The active model is fetched on each call, so the helper follows the drawing opened last.
    // Positions are in file order and include components and tag elements: n = 1 after a cell is
    // the cell's first component, not the next top-level element. Past the end the result is null,
    // which callers can assert on.
    DgnModelRefP model = hstModelRef_getActive();
    return n < model->positions.size() ? hst::model::elementAt(model, model->positions[n]) : nullptr;
  }

  // Gives the body without checking the element's type or length; the caller has to know which
  // body struct the type carries. KindsTest::as is the counterpart that goes through the
  // length-checked reader.
  template <typename Body>
  static const Body* body(const HstElementHeader* element) {
    // Adding 1 to a header pointer moves by one whole header, 48 bytes, which is where the body
    // starts. The same step on a body pointer, as in textBody + 1, reaches the variable part
    // behind it.
    return reinterpret_cast<const Body*>(element + 1);
  }
};

// The sample doubles as documentation, so this test pins its tables, its active settings and the
// spread of element types in it. Editing examples/sample.json means updating the counts here, and
// the ids and values in the other tests that open it.
TEST_F(DesignTest, SampleOpens) {
  open(kSample);
  EXPECT_EQ(hst::model::designFileName(), kSample);
  ASSERT_EQ(hst::model::designModels().size(), 1u);
  DgnModelRefP model = hstModelRef_getActive();
  EXPECT_EQ(model->name, "Default");
  EXPECT_EQ(hstModelRef_inMasterFile(model), 1);
  EXPECT_EQ(hstModelRef_getUorPerSub(model), 1000.0);

  // Eight levels, only "Grid" locked.
  ASSERT_EQ(model->levels.size(), 8u);
  // The function reports through the pointer and returns a status, so both are checked. With eight
  // levels and a highest id of 8, a level added to the sample changes both numbers.
  uint32_t highest = 0;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, model), HST_SUCCESS);
  EXPECT_EQ(highest, 8u);
  for (const hst::model::Level& level : model->levels)
    EXPECT_EQ(level.locked, level.name == "Grid") << level.name;
  EXPECT_EQ(model->lineStyles.size(), 8u);
  ASSERT_EQ(model->tagSets.size(), 2u);
  // findTagSet returns a pointer into the model, or null for an unknown name. The assertion has to
  // come before door->tags is read, and the size assertion before the loop below indexes four
  // entries.
  const hst::model::TagSet* door = hst::model::findTagSet(model, "DOOR");
  ASSERT_NE(door, nullptr);
  ASSERT_EQ(door->tags.size(), 4u);  // one of each type
  // The index is the type number less one, so DOOR has to list its tags in ascending type order:
  // type 1 at index 0, up to type 4 at index 3. Reordering the tags in the sample fails here even
  // though all four types are still present.
  for (uint16_t type = 1; type <= 4; ++type) EXPECT_EQ(door->tags[type - 1u].type, type);

  // Active settings as documented.
  EXPECT_EQ(tcbP->activeColor, 2u);
  EXPECT_EQ(tcbP->activeStyle, 0);
  EXPECT_EQ(tcbP->activeWeight, 1u);

  // Every type with a keyword, tag elements and a type no keyword names.
  std::vector<int> typesSeen(128, 0);
  // One counter per type number, indexed directly by the type, so the vector has to be longer than
  // the highest type in the sample. The highest one asked for below is 105, which 128 covers.
  // Components are counted like top-level elements because positions lists both.
  for (uint32_t pos : model->positions) ++typesSeen[hst::model::elementAt(model, pos)->type];
  // The last two entries are the special ones. Type 37 is a tag element, which a file writes as
  // "tags" of its host and not as an element of its own; 66 is a type without a keyword, written
  // by number.
  const int wanted[] = {2,  3,  4,  6,  7,  11, 12, 14, 15, 16,  17, 18,
                        19, 23, 24, 27, 33, 35, 36, 87, 94, 105, 37, 66};
  for (int type : wanted) EXPECT_GT(typesSeen[type], 0) << "type " << type;
  // The loop above asks only for at least one of each type. Tags are pinned to an exact number
  // because they are created from the "tags" lists of other elements, where a lost or doubled one
  // would otherwise go unnoticed.
  EXPECT_EQ(typesSeen[37], 7);
}

// A level gives its by-level elements a colour, a line style and a weight; style and weight default to 0.
TEST_F(DesignTest, LevelSymbology) {
  // The design is given as text, and "t.json" serves only as the name put before error messages.
  // The error string is streamed into the assertion so that a refusal shows its reason.
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{"levels": [
      {"id": 1, "name": "A", "color": 1, "style": 3, "weight": 5}, {"id": 2, "name": "B"}]}]})",
                                        "t.json", &error),
            HST_SUCCESS)
      << error;
  const std::vector<hst::model::Level>& levels = hstModelRef_getActive()->levels;
  ASSERT_EQ(levels.size(), 2u);
  // Level A gives all three values and has to keep them apart: 1, 3 and 5 differ, so a swap of two
  // fields would show. Level B gives only an id and a name, and its style and weight have to read
  // as 0. Levels stay in file order, which is why they can be indexed.
  EXPECT_EQ(levels[0].color, 1u);
  EXPECT_EQ(levels[0].style, 3);
  EXPECT_EQ(levels[0].weight, 5u);
  EXPECT_EQ(levels[1].style, 0);
  EXPECT_EQ(levels[1].weight, 0u);
}

// Elements are looked up by the ids the sample gives them, and their fields are then read straight
// from the stored bytes. Ids rather than indexes are used so that adding an element to the sample
// does not shift the checks.
TEST_F(DesignTest, HeaderFieldsAndBodies) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();

  // The lookup takes two steps: findElementById turns an id into a position, and elementAt turns
  // the position into a pointer into the model's store. The pointer belongs to the model and is of
  // no use once another drawing is opened.
  const HstElementHeader* line = hst::model::elementAt(model, hst::model::findElementById(model, 101));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->type, hst::model::kinds::kLine);
  EXPECT_EQ(line->level, 2u);  // "Walls"
  EXPECT_EQ(line->color, 3u);
  EXPECT_EQ(line->weight, 2u);
  EXPECT_EQ(line->flags, 0u);
  // Both fields count 16-bit words from the start of the element. Attribute data sits between
  // attrOffset and sizeWords, so equal values mean there is none; LinkagesFollowTheBody covers the
  // case where they differ.
  EXPECT_EQ(line->attrOffset, line->sizeWords);  // no attribute data
  EXPECT_EQ(body<kinds::LineBody>(line)->end.x, 10000.0);
  EXPECT_EQ(body<kinds::LineBody>(line)->end.z, 0.0);

  const HstElementHeader* lineString = hst::model::elementAt(model, hst::model::findElementById(model, 105));
  // A colour by level is stored as a marker value in the element itself and is not replaced by the
  // level's colour while reading. Code that draws or reports the colour has to resolve it through
  // the level.
  EXPECT_EQ(lineString->color, HST_COLOR_BYLEVEL);
  EXPECT_EQ(lineString->style, 2);
  EXPECT_EQ(body<kinds::PointsBody>(lineString)->count, 3u);

  EXPECT_EQ(hst::model::elementAt(model, hst::model::findElementById(model, 106))->properties,
            HST_PROP_FILLED);
  const HstElementHeader* arc = hst::model::elementAt(model, hst::model::findElementById(model, 109));
  EXPECT_EQ(body<kinds::ArcBody>(arc)->startDeg, 90.0);
  EXPECT_EQ(body<kinds::ArcBody>(arc)->secondaryRadius, 900.0);  // "radius" gives both

  const HstElementHeader* text = hst::model::elementAt(model, hst::model::findElementById(model, 118));
  const auto* textBody = body<kinds::TextBody>(text);
  EXPECT_EQ(textBody->font, 1u);
  EXPECT_EQ(textBody->justification, 2u);
  EXPECT_EQ(textBody->height, 250.0);
  EXPECT_EQ(textBody->width, 200.0);
  // The characters follow the fixed part of the body directly and end in a zero byte, which the
  // string comparison relies on. The stored count leaves that byte out: "Living room" is 6 + 1 + 4
  // = 11 bytes, with a twelfth for the terminator.
  EXPECT_STREQ(reinterpret_cast<const char*>(textBody + 1), "Living room");
  EXPECT_EQ(textBody->byteCount, 11u);
  const auto* kitchen =
      body<kinds::TextBody>(hst::model::elementAt(model, hst::model::findElementById(model, 119)));
  EXPECT_EQ(kitchen->width, 250.0);  // defaults to the height

  const HstElementHeader* grid = hst::model::elementAt(model, hst::model::findElementById(model, 121));
  // Class, properties and snap flags are separate header fields. The grid element is checked for
  // its class and the border for the other two, so a value written to the wrong field is caught.
  EXPECT_EQ(grid->elementClass, 4u);
  const HstElementHeader* border = hst::model::elementAt(model, hst::model::findElementById(model, 123));
  EXPECT_EQ(border->properties, HST_PROP_VIEW_INDEPENDENT);
  EXPECT_EQ(border->snapPlanar, HST_ELEMENT_NON_SNAPPABLE);

  const HstElementHeader* other = hst::model::elementAt(model, hst::model::findElementById(model, 154));
  EXPECT_EQ(other->type, 66u);
  // An element written by type number carries nothing but its header. With a 48-byte header that
  // makes 24 words, so code walking the store must not assume that a body follows.
  EXPECT_EQ(other->sizeWords * 2u, sizeof(HstElementHeader));  // no body
}

// A complex element is stored flat: the header comes first and its components follow as elements
// of their own, marked by a flag. The test steps through that layout for the door cell, which has
// two components.
TEST_F(DesignTest, CellComponentsFollowTheirHeader) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();
  uint32_t pos = hst::model::findElementById(model, 112);
  const HstElementHeader* cell = hst::model::elementAt(model, pos);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->type, hst::model::kinds::kCell);
  // The component flag marks membership in something else, so a top-level cell does not carry it,
  // although it is complex itself. What marks it as holding others is its componentCount.
  EXPECT_EQ(cell->flags & HST_ELEMENT_COMPLEX_COMPONENT, 0u);
  EXPECT_EQ(cell->componentCount, 2u);
  // The cell name is kept behind the fixed CellBody as a zero-terminated string, in the same way
  // as the characters of a text.
  EXPECT_STREQ(reinterpret_cast<const char*>(body<kinds::CellBody>(cell) + 1), "DOOR");

  uint64_t expectedIds[] = {113, 114};
  uint16_t expectedTypes[] = {hst::model::kinds::kLine, hst::model::kinds::kArc};
  for (int i = 0; i < 2; ++i) {
    // pos still names the cell when the loop starts, so it is advanced before it is read. After
    // two rounds it rests on component 114, and one more step below reaches the next top-level
    // element.
    pos = hst::model::nextPosition(model, pos);
    const HstElementHeader* component = hst::model::elementAt(model, pos);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->elementId, expectedIds[i]);
    EXPECT_EQ(component->type, expectedTypes[i]);
    // Comparing the masked value with the flag itself, and not the whole field with it, leaves
    // room for other flag bits on a component.
    EXPECT_EQ(component->flags & HST_ELEMENT_COMPLEX_COMPONENT, HST_ELEMENT_COMPLEX_COMPONENT);
  }
  // The next top-level element is not a component.
  EXPECT_EQ(hst::model::elementAt(model, hst::model::nextPosition(model, pos))->flags &
                HST_ELEMENT_COMPLEX_COMPONENT,
            0u);
  EXPECT_EQ(hst::model::elementAt(model, hst::model::findElementById(model, 115))->properties,
            HST_PROP_LOCKED);
}

// componentCount covers all descendants, not just direct components. A walker can therefore jump
// over a complex element by its count without looking inside the nested ones.
TEST_F(DesignTest, NestedCellCountsEveryComponent) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{
      "levels": [{"id": 1, "name": "A"}],
      "elements": [
        {"kind": "cell", "name": "OUTER", "level": 1, "components": [
          {"kind": "cell", "name": "INNER", "level": 1, "components": [
            {"kind": "line", "level": 1, "points": [[0, 0], [1, 1]]},
            {"kind": "line", "level": 1, "points": [[1, 1], [2, 2]]}]},
          {"kind": "text", "level": 1, "string": "", "height": 1}]},
        {"kind": "line", "level": 1, "points": [[0, 0], [1, 0]]}]}]})",
                                        "nested.json", &error),
            HST_SUCCESS)
      << error;
  // The store order is OUTER, INNER, two lines, the text, then the last line. OUTER counts INNER,
  // both lines and the text, which makes 4 and not the 2 it lists directly; INNER counts its two
  // lines.
  const uint16_t counts[] = {4, 2, 0, 0, 0, 0};
  // INNER is a component and a header at once, so its entry is true although its count is 2. The
  // final line follows the cell in the store but lies outside it, and its false entry shows where
  // the nesting ends.
  const bool component[] = {false, true, true, true, true, false};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // A fatal check, because the lines below dereference the same element. It also catches a store
    // that holds fewer than the six elements listed.
    ASSERT_NE(nth(i), nullptr);
    EXPECT_EQ(nth(i)->componentCount, counts[i]);
    EXPECT_EQ((nth(i)->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0, component[i]);
  }
}

// A file may give ids to some elements and leave them out on others. A fresh id has to avoid those
// that appear later in the file too, so it cannot be settled from the elements read so far.
TEST_F(DesignTest, FreshIdsAreAboveEveryGivenId) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{
      "levels": [{"id": 1, "name": "A"}],
      "elements": [
        {"type": 66, "level": 1},
        {"type": 66, "level": 1, "id": 50},
        {"type": 66, "level": 1},
        {"type": 66, "level": 1, "id": 7}]}]})",
                                        "ids.json", &error),
            HST_SUCCESS)
      << error;
  // The highest given id is 50, so the first element without one gets 51 although 50 comes after
  // it, and the third gets 52. The given 7 is kept even though it is smaller than its neighbours;
  // ids need not rise through a file.
  const uint64_t ids[] = {51, 50, 52, 7};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(nth(i)->elementId, ids[i]) << i;
    // Looking up the id has to lead back to the same element. This fails if the id index were
    // filled before fresh ids were settled and not brought up to date afterwards.
    EXPECT_EQ(hst::model::findElementById(hstModelRef_getActive(), ids[i]),
              hstModelRef_getActive()->positions[i]);
  }
}

// A position is the byte offset of an element in the model's store. The test pins the arithmetic
// that walkers rely on: alignment, the end marker, and the refusal of offsets that fall between
// elements.
TEST_F(DesignTest, ElementStorePositions) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();
  // Walking from 0 by nextPosition visits every element once and ends at the end position.
  uint32_t pos = 0;
  size_t visited = 0;
  // The end position is the loop's only regular way out. Should nextPosition fail and give
  // kNoPosition, the null check inside stops the test rather than letting it run on.
  while (pos != hst::model::endPosition(model)) {
    const HstElementHeader* element = hst::model::elementAt(model, pos);
    ASSERT_NE(element, nullptr) << pos;
    // Element starts are multiples of 8 bytes, and so are element sizes: 4 words of 2 bytes are 8.
    // The second keeps the first true for whatever element comes next, and both matter because the
    // bodies hold doubles.
    EXPECT_EQ(pos % 8, 0u);
    EXPECT_EQ(element->sizeWords % 4, 0u);
    pos = hst::model::nextPosition(model, pos);
    ++visited;
  }
  // Agreement here means the walk neither skipped an element nor stopped early. The line below
  // ties the end position to the size of the store, so no unused bytes trail the last element.
  EXPECT_EQ(visited, hst::model::elementCount(model));
  EXPECT_EQ(hst::model::endPosition(model), model->store.size());

  // Only the start of an element is a position.
  EXPECT_EQ(hst::model::elementAt(model, 8), nullptr);
  // The end position is a valid place to stop at but holds no element. Callers walking a model
  // have to compare with it before they read.
  EXPECT_EQ(hst::model::elementAt(model, hst::model::endPosition(model)), nullptr);
  // Offset 8 is well aligned but lies inside the first element, whose header alone takes 48 bytes.
  // Alignment by itself therefore does not make a position, and stepping on from such an offset
  // gives kNoPosition instead of a guess.
  EXPECT_EQ(hst::model::nextPosition(model, 8), hst::model::kNoPosition);
  EXPECT_EQ(hst::model::findElementById(model, 999), hst::model::kNoPosition);
}

// Copying hands an element's bytes to a caller's buffer of limited size. The contract tested is
// all or nothing: the full element with its size, or an error and an untouched buffer.
TEST_F(DesignTest, CopyElementIsBounded) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();
  uint32_t pos = hst::model::findElementById(model, 118);  // a text: header, body and its bytes
  size_t size = 0;
  // The buffer is filled with 0xEE so that bytes the copy did not write can be told from bytes it
  // did. Zeros would not do, because zero is a common value in an element.
  std::vector<uint8_t> buffer(HST_MAX_ELEMENT_BYTES, 0xEE);
  ASSERT_EQ(hst::model::copyElement(buffer.data(), buffer.size(), model, pos, &size), HST_SUCCESS);
  // The size comes back in bytes while the header counts 16-bit words, hence the factor 2. The
  // byte just past that size must still be 0xEE, which shows that the copy stops at the element
  // and does not clear or fill the rest.
  EXPECT_EQ(size, hst::model::elementAt(model, pos)->sizeWords * 2u);
  EXPECT_EQ(std::memcmp(buffer.data(), hst::model::elementAt(model, pos), size), 0);
  EXPECT_EQ(buffer[size], 0xEE);

  // A buffer one byte short gets nothing.
  std::vector<uint8_t> small(size - 1, 0xEE);
  // The first byte is still 0xEE, so the length is tested before anything is written. A caller
  // never gets a header whose sizeWords promises more than the buffer holds.
  EXPECT_EQ(hst::model::copyElement(small.data(), small.size(), model, pos, &size), HST_ERR_TRUNCATED);
  EXPECT_EQ(small[0], 0xEE);
  // pos + 8 falls inside the text element and is refused as not found. The null last argument
  // shows that a caller who does not need the size can leave it out.
  EXPECT_EQ(hst::model::copyElement(buffer.data(), buffer.size(), model, pos + 8, nullptr),
            HST_ERR_NOT_FOUND);
}

// Several fixtures are opened in turn without a reset between them. Each open replaces the whole
// drawing, so the model pointer is fetched again every time; the one from before no longer names a
// model.
TEST_F(DesignTest, FixturesOpen) {
  open(kFixtures + "/minimal.json");
  DgnModelRefP model = hstModelRef_getActive();
  EXPECT_EQ(model->name, "Default");
  EXPECT_EQ(hst::model::elementCount(model), 1u);
  EXPECT_EQ(nth(0)->elementId, 1u);
  EXPECT_EQ(tcbP->activeColor, 0u);

  open(kFixtures + "/locked_level.json");
  // The earlier pointer belonged to minimal.json, which the open just replaced. Reading through it
  // here would reach a model that is gone.
  model = hstModelRef_getActive();
  EXPECT_EQ(hstModelRef_getUorPerSub(model), 100.0);
  // Levels are found by id, not by index: the locked one has id 7. Level 1 is checked as well so
  // that a reader locking every level would fail.
  ASSERT_NE(hst::model::findLevel(model, 7), nullptr);
  EXPECT_TRUE(hst::model::findLevel(model, 7)->locked);
  EXPECT_FALSE(hst::model::findLevel(model, 1)->locked);
  EXPECT_EQ(tcbP->activeStyle, 2);
  EXPECT_EQ(tcbP->activeWeight, 3u);

  // The active model is the one "active" names; the other is a reference attachment.
  open(kFixtures + "/reference.json");
  ASSERT_EQ(hst::model::designModels().size(), 2u);
  EXPECT_EQ(hstModelRef_getActive()->name, "Plan");
  DgnModelRefP survey = hst::model::findModel("Survey");
  ASSERT_NE(survey, nullptr);
  // Being in the master file is a property of the model, not of being loaded. Both models belong
  // to the open design, yet only Plan answers 1; Survey answers 0 as a reference attachment.
  EXPECT_EQ(hstModelRef_inMasterFile(survey), 0);
  EXPECT_EQ(hstModelRef_inMasterFile(hstModelRef_getActive()), 1);
  // Level tables belong to their model. The same name "Walls" is id 1 in Survey and id 3 in Plan,
  // so a level id means nothing without the model it came from.
  EXPECT_EQ(hst::model::findLevelByName(survey, "Walls")->id, 1u);
  EXPECT_EQ(hst::model::findLevelByName(hstModelRef_getActive(), "Walls")->id, 3u);
  // Element ids are unique per model, not per file.
  EXPECT_NE(hst::model::findElementById(survey, 1), hst::model::kNoPosition);

  open(kFixtures + "/no_levels.json");
  // Starting from 99 makes the written 0 visible. A model without levels is no error: the call
  // succeeds and reports 0, which no real level can have because level ids start at 1.
  uint32_t highest = 99;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, hstModelRef_getActive()), HST_SUCCESS);
  EXPECT_EQ(highest, 0u);
}

// An error has the form "<path>: <place>: <reason>". The place is a line and column when the text
// is not valid JSON and a slash-separated path into the document when its content is wrong; a file
// that cannot be read has no place at all.
TEST_F(DesignTest, BrokenFilesNameFileAndPlace) {
  struct Case {
    const char* file;
    StatusInt status;
    std::string message;  // after "<path>: "
  } cases[] = {
      {"bad_syntax.json", HST_ERR_BAD_FORMAT,
       "line 7, column 81: syntax error while parsing value - unexpected ']'; expected '[', '{', or a "
       "literal"},
      {"bad_unknown_level.json", HST_ERR_BAD_FORMAT,
       "/models/0/elements/1/components/0/level: unknown level \"Foo\""},
      {"bad_wrong_type.json", HST_ERR_BAD_FORMAT,
       "/models/0/levels/0/color: expected an integer from 0 to 255"},
      {"no_such_file.json", HST_ERR_NOT_FOUND, "cannot read: No such file or directory"},
  };
  // A good drawing is opened first so that each failure has something to damage. Its name, active
  // model and active style are compared after every case.
  open(kFixtures + "/locked_level.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = kFixtures + "/" + c.file;
    std::string error;
    // The status separates the causes a caller may want to treat differently: a missing file is
    // HST_ERR_NOT_FOUND, while bad syntax and bad content are both HST_ERR_BAD_FORMAT. Only the
    // message tells those two apart.
    EXPECT_EQ(hst::import::openDesignFile(path, &error), c.status);
    EXPECT_EQ(error, path + ": " + c.message);
    // The drawing open before stays.
    EXPECT_EQ(hst::model::designFileName(), kFixtures + "/locked_level.json");
    EXPECT_EQ(hstModelRef_getActive()->name, "Plan");
    // The active settings live in the tcb and not in the model, so they are checked separately. A
    // reader that applied "active" values while still checking the file would show up here.
    EXPECT_EQ(tcbP->activeStyle, 2);
  }
}

// One content rule per row. Element rows give the elements of a model whose only level is 1 "A".
TEST_F(DesignTest, ContentErrors) {
  // Each row fills either elements or model and leaves the other null. The message is compared in
  // full, wording included, so a changed text in the reader needs the same change here.
  struct Case {
    const char* elements;  // or null: `model` is the whole model
    const char* model;
    const char* message;
  } cases[] = {
      {R"({"kind": "line", "level": 1, "points": [[0,0],[1,0]], "colour": 3})", nullptr,
       "/models/0/elements/0/colour: unknown key"},
      {R"({"kind": "line", "level": 1, "points": [[0,0]]})", nullptr,
       "/models/0/elements/0/points: expected exactly 2 points, not 1"},
      {R"({"kind": "line", "points": [[0,0],[1,0]]})", nullptr, "/models/0/elements/0: missing \"level\""},
      {R"({"kind": "line", "level": 2, "points": [[0,0],[1,0]]})", nullptr,
       "/models/0/elements/0/level: unknown level 2"},
      {R"({"type": 3, "level": 1})", nullptr,
       "/models/0/elements/0/type: type 3 is written as \"kind\": \"line\""},
      {R"({"kind": "line", "type": 3, "level": 1})", nullptr,
       "/models/0/elements/0: give \"kind\" or \"type\", not both"},
      {R"({"kind": "spline", "level": 1})", nullptr, "/models/0/elements/0/kind: unknown kind \"spline\""},
      {R"({"type": 66, "level": 1, "id": 5}, {"type": 66, "level": 1, "id": 5})", nullptr,
       "/models/0/elements/1/id: element id 5 is used twice"},
      {R"({"type": 66, "level": 1, "color": 256})", nullptr,
       "/models/0/elements/0/color: expected an integer from 0 to 255, not 256"},
      {R"({"type": 66, "level": 1, "weight": "heavy"})", nullptr,
       "/models/0/elements/0/weight: expected a number, \"bylevel\" or \"bycell\", not \"heavy\""},
      {R"({"type": 66, "level": 1, "properties": ["frozen"]})", nullptr,
       "/models/0/elements/0/properties/0: unknown property \"frozen\""},
      {R"({"type": 66, "level": 1, "components": []})", nullptr,
       "/models/0/elements/0/components: unknown key"},
      {R"({"kind": "arc", "level": 1, "center": [0,0], "radius": 1, "sweep": 0})", nullptr,
       "/models/0/elements/0/sweep: expected a sweep from -360 to 360 other than 0"},
      {R"({"kind": "ellipse", "level": 1, "center": [0,0]})", nullptr,
       "/models/0/elements/0: expected one of \"radius\" and \"radii\""},
      {R"({"kind": "text", "level": 1, "string": "a\u0000b", "height": 1})", nullptr,
       "/models/0/elements/0/string: a zero character is not allowed"},
      {nullptr, R"({"levels": [{"id": 1, "name": "A"}, {"id": 1, "name": "B"}]})",
       "/models/0/levels/1/id: level id 1 is used twice"},
      {nullptr, R"({"levels": [{"id": 1, "name": "A"}, {"id": 2, "name": "A"}]})",
       "/models/0/levels/1/name: level name \"A\" is used twice"},
      {nullptr, R"({"levels": [{"id": 0, "name": "A"}]})",
       "/models/0/levels/0/id: expected an integer from 1 to 65535, not 0"},
      {nullptr, R"({"levels": [{"id": 1, "name": "A", "weight": 32}]})",
       "/models/0/levels/0/weight: expected an integer from 0 to 31, not 32"},
      {nullptr, R"({"levels": [{"id": 1, "name": "A", "style": 2147483646}]})",
       "/models/0/levels/0/style: expected an integer from -2147483648 to 2147483645, not 2147483646"},
      {nullptr, R"({"uorPerSub": 0})", "/models/0/uorPerSub: expected a number above 0"},
      {nullptr, R"({"master": 1})", "/models/0/master: expected true or false"},
      {nullptr, R"([])", "/models/0: expected an object"},
  };
  for (const Case& c : cases) {
    // For an element row the text goes into a model with level 1 "A". A row may hold more than one
    // element: the one for a repeated id gives two objects separated by a comma, and its message
    // points at /models/0/elements/1.
    std::string model =
        c.elements != nullptr
            ? std::string(R"({"levels": [{"id": 1, "name": "A"}], "elements": [)") + c.elements + "]}"
            : c.model;
    SCOPED_TRACE(model);
    // The row's model is placed as the only entry of "models", which is why the places in the
    // messages start with /models/0. For the first row the result is "t.json:
    // /models/0/elements/0/colour: unknown key".
    std::string text = std::string(R"({"format": "hst-design", "version": 1, "models": [)") + model + "]}";
    std::string error;
    EXPECT_EQ(hst::design::openDesignText(text, "t.json", &error), HST_ERR_BAD_FORMAT);
    EXPECT_EQ(error, std::string("t.json: ") + c.message);
    // Nothing was opened before the loop, so the name has to stay empty after each row. This also
    // keeps the rows independent of each other.
    EXPECT_EQ(hst::model::designFileName(), "");  // the empty drawing stays
  }
}

TEST_F(DesignTest, TopLevelErrors) {
  // These rows give the whole document, because the faults lie outside any one model. Faults of
  // the root object itself carry no place, as in "missing "format""; those of a key in it do, as
  // in "/version". A model without a name is called "Default", so two empty models clash.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"([])", "expected an object"},
      // Where the parser stops, for a number no double holds as for any other fault.
      {"{\"format\": \"hst-design\",\n \"version\": 1e400}",
       "line 2, column 17: number overflow parsing '1e400'"},
      {"[1,\n2,",
       "line 2, column 3: syntax error while parsing value - unexpected end of input; expected '[', "
       "'{', or a literal"},
      // A deep array is named by its type rather than written out.
      {R"({"format": "hst-design", "version": [[[2]]], "models": [{}]})",
       "/version: unsupported version array; this host reads version 1"},
      {R"({"version": 1, "models": [{}]})", "missing \"format\""},
      {R"({"format": "dgn", "version": 1, "models": [{}]})", "/format: expected \"hst-design\""},
      {R"({"format": "hst-design", "version": 2, "models": [{}]})",
       "/version: unsupported version 2; this host reads version 1"},
      {R"({"format": "hst-design", "version": 1, "models": []})", "/models: expected at least one model"},
      {R"({"format": "hst-design", "version": 1, "models": [{}, {}]})",
       "/models/1/name: model name \"Default\" is used twice"},
      {R"({"format": "hst-design", "version": 1, "models": [{}], "active": {"model": "Other"}})",
       "/active/model: unknown model \"Other\""},
      {R"({"format": "hst-design", "version": 1, "models": [{}], "extra": 1})", "/extra: unknown key"},
      {"",
       "line 1, column 1: syntax error while parsing value - unexpected end of input; expected '[', '{', "
       "or a literal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(hst::design::openDesignText(c.text, "t.json", &error), HST_ERR_BAD_FORMAT);
    EXPECT_EQ(error, std::string("t.json: ") + c.message);
  }
}

// Inputs the fuzz target found (fuzz/design_fuzz.cc): each is refused with one line that names the file.
TEST_F(DesignTest, FuzzFindingsAreRefusedOnOneLine) {
  // New findings are added by dropping a file into this folder; no list here has to be changed.
  // Each is held to the general form of a refusal and not to an exact message.
  const std::string folder = kFixtures + "/fuzz/design";
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().string());
    const std::string text = hst::testing::slurp(entry.path());
    std::string error;
    EXPECT_EQ(hst::design::openDesignText(text, "f.json", &error), HST_ERR_BAD_FORMAT);
    // rfind with a start of 0 can only match at the very beginning, so this is a prefix test that
    // does not search the rest of the message.
    EXPECT_EQ(error.rfind("f.json: ", 0), 0u) << error;
    // Bytes below 0x20 include the line break, so this is what keeps a message on one line even
    // when it quotes text from the input. The cast matters: where char is signed, the bytes of
    // non-ASCII characters are negative and would fail the comparison.
    for (char c : error) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << error;
    ++count;
  }
  // An empty folder would let the loop above pass without testing anything. The count makes that a
  // failure.
  EXPECT_GT(count, 0u);
}

// Input that would make a reader run without end, past its stack or past the end of what it was given.
TEST_F(DesignTest, EndlessDeepAndCutInputIsRefused) {
  // The text stops inside the first model, with the model, the "models" array and the root still
  // open. Each use adds "elements" and then closes all three.
  const std::string head =
      R"({"format": "hst-design", "version": 1, "models": [{"levels": [{"id": 1, "name": "A"}], )";
  // A zero byte ends the parser's input: what follows it must not be ignored.
  std::string zero = head + R"("elements": []}]})" + std::string(1, '\0') + "garbage";
  std::string error;
  // The document before the zero byte is complete and valid. A reader that took the zero as the
  // end would open it and drop the rest, so the refusal shows that the full length of the string
  // is looked at.
  EXPECT_EQ(hst::design::openDesignText(zero, "t.json", &error), HST_ERR_BAD_FORMAT);
  // The whole text is one line, so the column is simply the index of the zero byte plus one. The
  // position is computed from the text and stays right if head is changed.
  EXPECT_EQ(error, "t.json: line 1, column " + std::to_string(zero.find('\0') + 1) + ": a zero byte");

  // A solid whose display component nests far deeper than a design may: refused, not counted first.
  for (int depth : {33, 200000}) {
    // 33 sits just past the limit of 32, and 200000 would exhaust the stack of a reader that
    // recursed without a bound. Each wrapper also asks for its component 0 as display component,
    // which would mean counting through the nested elements if the depth were not checked first.
    SCOPED_TRACE(depth);
    std::string nested;
    for (int i = 0; i < depth; ++i)
      nested += R"({"kind": "solid", "level": 1, "displayComponent": 0, "components": [)";
    nested += R"({"kind": "solid", "level": 1})";
    for (int i = 0; i < depth; ++i) nested += "]}";
    EXPECT_EQ(hst::design::openDesignText(head + R"("elements": [)" + nested + "]}]}", "t.json", &error),
              HST_ERR_BAD_FORMAT);
    // Only the end of the message is searched for, since the place in front of it grows with the
    // depth. The output on failure is cut to 200 characters for the same reason.
    EXPECT_NE(error.find(": complex elements nest more than 32 deep"), std::string::npos)
        << error.substr(0, 200);
  }

  // What has no end to read to is refused before it is read: a device, a FIFO, a DXF name linked to one.
  hst::testing::TempDir dir("design");
  // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
  // here does. If the reader opened it without looking at its type first, the test would hang
  // instead of failing.
  ASSERT_EQ(mkfifo(dir.file("fifo.json").c_str(), 0600), 0);
  // The name ends in .dxf but leads to a device that gives zeros without end. The file's type
  // therefore has to be judged after following the link, and in the path for DXF files as well as
  // in the one for JSON.
  ASSERT_EQ(symlink("/dev/zero", dir.file("zero.dxf").c_str()), 0);
  for (const std::string& path : {std::string("/dev/zero"), dir.file("fifo.json"), dir.file("zero.dxf")}) {
    SCOPED_TRACE(path);
    // All three exist, so the status is HST_ERR_IO and not HST_ERR_NOT_FOUND. The message names
    // the path as given, not the target of the link.
    EXPECT_EQ(hst::import::openDesignFile(path, &error), HST_ERR_IO);
    EXPECT_EQ(error, path + ": cannot read: not a regular file");
  }
  // Both readers read a drawing file in one way, with the same words for what they cannot read.
  ASSERT_EQ(mkdir(dir.file("folder.json").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir.file("folder.dxf").c_str(), 0700), 0);
  // Each fault appears once with each extension and has to give the same status and words. A
  // folder has its own message, apart from the "not a regular file" used for devices and FIFOs.
  struct Unreadable {
    std::string name;
    StatusInt status;
    std::string message;  // after "<path>: "
  } unreadable[] = {
      {"folder.json", HST_ERR_IO, "is a folder, not a drawing file"},
      {"folder.dxf", HST_ERR_IO, "is a folder, not a drawing file"},
      {"missing.json", HST_ERR_NOT_FOUND, "cannot read: No such file or directory"},
      {"missing.dxf", HST_ERR_NOT_FOUND, "cannot read: No such file or directory"},
  };
  for (const Unreadable& u : unreadable) {
    SCOPED_TRACE(u.name);
    const std::string path = dir.file(u.name);
    EXPECT_EQ(hst::import::openDesignFile(path, &error), u.status);
    // The same error string is passed to every call in this test. Full equality shows that each
    // failure replaces the earlier text and does not add to it.
    EXPECT_EQ(error, path + ": " + u.message);
  }
  // None of the refused inputs, from the zero byte to the missing files, has left a drawing open.
  EXPECT_EQ(hst::model::designFileName(), "");
}

// What the registered callback saw: (file name, state, active model at that moment).
struct Notice {
  // Held as a copy, so the checks after the open do not depend on how long the pointer given to
  // the callback stays valid.
  std::string fileName;
  // 0 for the notification before the switch and 1 for the one after it, as the test below
  // expects.
  intptr_t state;
  std::string activeModel;
};
// The callback is a plain function with no reference to the running test, so what it sees has to
// go into a variable at namespace scope. Tests clear it before the step they want to look at.
std::vector<Notice> notices;

// The arguments are plain integers, and for this function the first one carries a pointer to the
// file name. The active model is read at the moment of the call; that is how the test can tell
// whether the switch has already happened.
int onNewDesign(intptr_t fileName, intptr_t state, intptr_t) {
  notices.push_back({reinterpret_cast<const char*>(fileName), state, hstModelRef_getActive()->name});
  return 0;
}

TEST_F(DesignTest, OpenRaisesSystemFunction1AroundTheSwitch) {
  hst::system::Task* task = hst::system::addTask("TEST", "");
  {
    // The function is set while the new task is the one in scope. The scope closes before the file
    // is opened, and the notifications still have to arrive, so a registration does not end with
    // the scope.
    hst::system::TaskScope scope(task);
    ASSERT_EQ(hstSystem_setFunction(1, onNewDesign), HST_SUCCESS);
  }
  notices.clear();
  const std::string path = kFixtures + "/locked_level.json";
  open(path);
  // Exactly two calls are expected, and the entries are indexed below, so this check has to be
  // fatal.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].fileName, path);
  EXPECT_EQ(notices[0].state, 0);
  // The first call already carries the new file name although the old model is still active. A
  // callback that wants something from the old drawing has to take it now; by the second call the
  // active model is Plan.
  EXPECT_EQ(notices[0].activeModel, "Default");  // the old drawing is still open
  EXPECT_EQ(notices[1].fileName, path);
  EXPECT_EQ(notices[1].state, 1);
  EXPECT_EQ(notices[1].activeModel, "Plan");

  // A failed open raises nothing.
  notices.clear();
  std::string error;
  // The three files fail at different stages: while parsing, while checking the content, and
  // before anything could be read. The silence after all of them means that a file is fully read
  // and checked before the first notification goes out.
  EXPECT_NE(hst::import::openDesignFile(kFixtures + "/bad_syntax.json", &error), HST_SUCCESS);
  EXPECT_NE(hst::import::openDesignFile(kFixtures + "/bad_unknown_level.json", &error), HST_SUCCESS);
  EXPECT_NE(hst::import::openDesignFile(kFixtures + "/no_such_file.json", &error), HST_SUCCESS);
  EXPECT_TRUE(notices.empty());

  // The empty drawing is announced the same way; a reset is silent.
  hst::model::makeEmptyDesign();
  // Starting an empty drawing gives the same pair of calls as opening a file, with an empty string
  // for the name. Listeners therefore have to cope with a name that is no path.
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].fileName, "");
  EXPECT_EQ(notices[1].activeModel, "Default");
  notices.clear();
  // resetModels has to be silent because the fixture runs it around every test. A notification
  // from it would reach listeners at moments that are not an open at all.
  hst::model::resetModels();
  EXPECT_TRUE(notices.empty());
  hst::system::removeTask(task);
}

// A caller may hold a model reference longer than the drawing lives. The pointer is only handed to
// functions here and never dereferenced, and that is the rule for any code that may hold an old
// one.
TEST_F(DesignTest, ModelsOfAClosedDesignAreNoModels) {
  open(kSample);
  DgnModelRefP old = hstModelRef_getActive();
  open(kFixtures + "/minimal.json");
  EXPECT_FALSE(hst::model::isModel(old));
  // Functions returning a value answer with a neutral one, 0.0, 0 or null, while the level table
  // call, which has a status to return, gives HST_ERR_BAD_ARG. 0.0 units per sub-unit cannot come
  // from an open model, since the reader accepts only numbers above 0.
  EXPECT_EQ(hstModelRef_getUorPerSub(old), 0.0);
  EXPECT_EQ(hst::model::elementCount(old), 0u);
  EXPECT_EQ(hst::model::elementAt(old, 0), nullptr);
  uint32_t highest = 0;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, old), HST_ERR_BAD_ARG);
}

// ---- Every kind, linkages, complex elements and tags, on tests/fixtures/kinds.json

class KindsTest : public DesignTest {
 protected:
  // The base set-up has to run first, because its reset would otherwise throw away the drawing
  // opened here. model_ stays usable as long as a test opens nothing else.
  void SetUp() override {
    DesignTest::SetUp();
    open(kFixtures + "/kinds.json");
    model_ = hstModelRef_getActive();
  }
  // Works for components and top-level elements alike, since ids are unique within a model. Tests
  // assert that the result is not null before they read it when the id itself is under test.
  const HstElementHeader* byId(uint64_t id) const {
    return hst::model::elementAt(model_, hst::model::findElementById(model_, id));
  }
  // The header counts 16-bit words; the readers in kinds take a length in bytes. The size_t factor
  // makes the multiplication happen in the wide type.
  static size_t bytes(const HstElementHeader* element) { return element->sizeWords * size_t{2}; }
  // The body of `element` as a T, read through the bounded reader.
  template <typename T>
  static const T& as(const HstElementHeader* element) {
    // The real length of the element is passed along, so the reader can refuse a body that does
    // not fit. That is the difference from DesignTest::body, which only moves the pointer.
    const T* b = hst::model::kinds::body<T>(element, bytes(element));
    EXPECT_NE(b, nullptr);
    // A missing body is reported once above, and the zeroed stand-by lets the remaining checks run
    // without a null pointer. It is static because the function returns a reference.
    static const T none{};
    return b != nullptr ? *b : none;
  }
  // The n-th Point3 right after the body T.
  template <typename T>
  static hst::model::kinds::Point3 point(const HstElementHeader* element, size_t n) {
    // Copied out with memcpy instead of through a cast pointer, so neither alignment nor the
    // declared type of the bytes matters. A point is three doubles, 24 bytes; n is not checked
    // against the element's count, so callers stay below it.
    hst::model::kinds::Point3 p;
    std::memcpy(&p, reinterpret_cast<const uint8_t*>(element) + sizeof *element + sizeof(T) + n * sizeof p,
                sizeof p);
    return p;
  }
  DgnModelRefP model_ = nullptr;
};

TEST_F(KindsTest, EveryKindsHeaderAndBodyReadBack) {
  using hst::model::kinds::Point3;
  // In this fixture each element's id equals its type number. The loop at the end of the test
  // depends on that: it takes every entry of kKinds, ended by a null keyword, and looks up its
  // type as an id. A new kind with a body thus needs an element in kinds.json and should get a row
  // here.
  struct Case {
    uint64_t id;
    uint16_t type;
    uint32_t level, color;
    int32_t style;
    uint32_t weight;
    uint16_t elementClass, properties, snapPlanar, componentCount;
    // The lambdas capture nothing and so convert to plain function pointers. Null is for kinds
    // where only the header is checked. A fatal assertion inside one leaves just that lambda, not
    // the loop over the rows.
    void (*body)(const HstElementHeader*);  // checks the body, or null
  } cases[] = {
      {3, 3, 1, 1, 2, 3, 4, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::LineBody>(e).end.y, 20.0);
         EXPECT_EQ(as<hst::model::kinds::LineBody>(e).end.z, 30.0);
       }},
      {4, 4, 2, HST_COLOR_BYLEVEL, HST_STYLE_BYLEVEL, HST_WEIGHT_BYLEVEL, 0, 0, 0, 0,
       [](const HstElementHeader* e) { EXPECT_EQ(as<hst::model::kinds::PointsBody>(e).count, 3u); }},
      {6, 6, 1, 6, 0, 0, 0, HST_PROP_FILLED | HST_PROP_HOLE, 0, 0,
       [](const HstElementHeader* e) { EXPECT_EQ(as<hst::model::kinds::PointsBody>(e).count, 4u); }},
      {11, 11, 1, 0, 0, 0, 15, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::PointsBody>(e).count, 3u);
         // Index 2 is the third and last point, read from behind the fixed body. Together with the
         // count it shows that the points are stored in full and in order.
         EXPECT_EQ((point<hst::model::kinds::PointsBody>(e, 2).x), 3.0);
       }},
      {15, 15, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::EllipseBody>(e).primaryRadius, 4.0);
         EXPECT_EQ(as<hst::model::kinds::EllipseBody>(e).secondaryRadius, 2.0);
         EXPECT_EQ(as<hst::model::kinds::EllipseBody>(e).rotationDeg, 30.0);
       }},
      {16, 16, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::ArcBody>(e).startDeg, 45.0);
         // The sweep keeps its sign, so -90 is an arc running the other way from 45 degrees and is
         // not turned into 270.
         EXPECT_EQ(as<hst::model::kinds::ArcBody>(e).sweepDeg, -90.0);
       }},
      {17, 17, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         const hst::model::kinds::TextBody& t = as<hst::model::kinds::TextBody>(e);
         EXPECT_EQ(t.font, 7u);
         EXPECT_EQ(t.justification, 5u);
         EXPECT_EQ(t.height, 12.5);
         EXPECT_EQ(t.width, 10.0);
         EXPECT_EQ(t.rotationDeg, 90.0);
         // "Grüße" has five characters, but ü and ß take two bytes each: 1 + 1 + 2 + 2 + 1 = 7.
         // Buffers for element text have to be sized by this count plus the terminator.
         EXPECT_EQ(t.byteCount, 7u);  // UTF-8 bytes, not characters
         EXPECT_STREQ(hst::model::kinds::elementText(e, bytes(e)), "Grüße");
       }},
      {23, 23, 1, 0, 0, 0, 16, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::ConeBody>(e).top.z, 50.0);
         EXPECT_EQ(as<hst::model::kinds::ConeBody>(e).baseRadius, 10.0);
         EXPECT_EQ(as<hst::model::kinds::ConeBody>(e).topRadius, 0.0);
       }},
      {24, 24, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         const hst::model::kinds::BsplineSurfaceBody& b = as<hst::model::kinds::BsplineSurfaceBody>(e);
         EXPECT_EQ(b.uOrder, 2u);
         EXPECT_EQ(b.vOrder, 3u);
         EXPECT_EQ(b.uPoles, 3u);
         EXPECT_EQ(b.vPoles, 3u);
         // With three poles in the u direction, pole 5 is 1 * 3 + 2: the third pole of the second
         // row, so x is 2 and y is 1. Code that read the poles with v fastest would land on
         // another point.
         EXPECT_EQ((point<hst::model::kinds::BsplineSurfaceBody>(e, 5).x), 2.0);  // u runs fastest
         EXPECT_EQ((point<hst::model::kinds::BsplineSurfaceBody>(e, 5).y), 1.0);
       }},
      {27, 27, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::BsplineCurveBody>(e).order, 3u);
         EXPECT_EQ(as<hst::model::kinds::BsplineCurveBody>(e).poleCount, 4u);
         EXPECT_EQ(as<hst::model::kinds::BsplineCurveBody>(e).closed, 1u);
       }},
      {33, 33, 1, 0, 0, 0, 3, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::DimensionBody>(e).dimensionKind, 2u);
         EXPECT_EQ(as<hst::model::kinds::DimensionBody>(e).count, 3u);
         EXPECT_EQ(as<hst::model::kinds::DimensionBody>(e).textHeight, 2.5);
       }},
      {35, 35, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::SharedCellBody>(e).scale, 2.0);
         EXPECT_EQ(as<hst::model::kinds::SharedCellBody>(e).origin.y, 8.0);
         EXPECT_STREQ(hst::model::kinds::elementText(e, bytes(e)), "WINDOW");
       }},
      {36, 36, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::MultiLineBody>(e).lineCount, 3u);
         EXPECT_EQ(as<hst::model::kinds::MultiLineBody>(e).pointCount, 2u);
         double third;
         // The offsets stand between the fixed body and the points. 48 bytes of header, 8 of body
         // and two doubles of 8 lead to byte 72, the third offset. Points therefore start at a
         // place that depends on lineCount.
         std::memcpy(&third, reinterpret_cast<const uint8_t*>(e) + 48 + 8 + 16, sizeof third);
         EXPECT_EQ(third, 1.5);
       }},
      {87, 87, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::RasterBody>(e).columns, 640u);
         EXPECT_EQ(as<hst::model::kinds::RasterBody>(e).rows, 480u);
         EXPECT_EQ(as<hst::model::kinds::RasterBody>(e).format, 2u);
         EXPECT_EQ(as<hst::model::kinds::RasterBody>(e).pixelSize, 0.5);
       }},
      {94, 94, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         EXPECT_EQ(as<hst::model::kinds::RasterAttachmentBody>(e).width, 320.0);
         EXPECT_STREQ(hst::model::kinds::elementText(e, bytes(e)), "scan.tif");
       }},
      {105, 105, 1, 0, 0, 0, 0, 0, 0, 0,
       [](const HstElementHeader* e) {
         // Both counts are fatal checks because the copy below takes nine indices from a place
         // computed with four vertices. With other counts it would read something else, or run
         // past the element.
         ASSERT_EQ(as<hst::model::kinds::MeshBody>(e).vertexCount, 4u);
         ASSERT_EQ(as<hst::model::kinds::MeshBody>(e).indexCount, 9u);  // 4 + 1, 3 + 1
         int32_t indices[9];
         // The indices follow the vertices: 48 bytes of header, 8 of body and 4 * 24 of points put
         // them at byte 152. A face is its vertex indices, counted from 0, and a closing -1, so
         // four plus three corners take 5 + 4 = 9 entries.
         std::memcpy(indices, reinterpret_cast<const uint8_t*>(e) + 48 + 8 + 4 * 24, sizeof indices);
         const int32_t expected[9] = {0, 1, 2, 3, -1, 0, 2, 3, -1};
         for (int i = 0; i < 9; ++i) EXPECT_EQ(indices[i], expected[i]) << i;
       }},
      {66, 66, 1, 255, 0, 0, 0, 0, HST_ELEMENT_NON_PLANAR | HST_ELEMENT_NON_SNAPPABLE, 0,
       [](const HstElementHeader* e) { EXPECT_EQ(bytes(e), sizeof *e); }},
      {2, 2, 1, 2, 0, 0, 0, 0, 0, 3,
       [](const HstElementHeader* e) { EXPECT_STREQ(hst::model::kinds::elementText(e, bytes(e)), "BOX"); }},
      {7, 7, 1, 0, 0, 0, 0, 0, 0, 2,
       [](const HstElementHeader* e) {
         const hst::model::kinds::TextNodeBody& n = as<hst::model::kinds::TextNodeBody>(e);
         EXPECT_EQ(n.width, 2.0);
         EXPECT_EQ(n.height, 3.0);
         EXPECT_EQ(n.font, 4u);
         EXPECT_EQ(n.justification, 6u);
         EXPECT_EQ(n.lineSpacing, 1.5);
         EXPECT_EQ(n.maxLineLength, 40u);
         EXPECT_EQ(n.rotationDeg, 10.0);
       }},
      {12, 12, 1, 0, 0, 0, 0, 0, 0, 2, nullptr},
      {14, 14, 1, 0, 0, 0, 0, HST_PROP_FILLED, 0, 2, nullptr},
      {18, 18, 1, 0, 0, 0, 0, 0, 0, 1,
       [](const HstElementHeader* e) {
         // A marker stands for "none given", because 0 is a valid index of a component.
         // displayComponentPosition turns it into kNoPosition.
         EXPECT_EQ(as<hst::model::kinds::SolidBody>(e).displayComponent,
                   hst::model::kinds::kNoDisplayComponent);
         EXPECT_EQ(as<hst::model::kinds::SolidBody>(e).surfaceType, 1u);
       }},
      {19, 19, 1, HST_COLOR_BYLEVEL, 0, 0, 0, 0, 0, 3,
       [](const HstElementHeader* e) {
         // The stored index counts nested components too. The cell SIDE is 0, the shape inside it
         // is 1 and the element meant is 2, although it is only the solid's second direct
         // component. Storing it this way lets a reader step forward from the header without
         // looking at the nesting.
         EXPECT_EQ(as<hst::model::kinds::SolidBody>(e).displayComponent,
                   2u);  // after the cell SIDE and its shape
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("element " + std::to_string(c.id));
    const HstElementHeader* e = byId(c.id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, c.type);
    EXPECT_EQ(e->flags, 0u);  // none of these is a component
    EXPECT_EQ(e->level, c.level);
    EXPECT_EQ(e->color, c.color);
    EXPECT_EQ(e->style, c.style);
    EXPECT_EQ(e->weight, c.weight);
    EXPECT_EQ(e->elementClass, c.elementClass);
    EXPECT_EQ(e->properties, c.properties);
    EXPECT_EQ(e->snapPlanar, c.snapPlanar);
    EXPECT_EQ(e->componentCount, c.componentCount);
    // Reserved has to be zero in each element, so a later use of the field can tell a set value
    // from an unset one.
    EXPECT_EQ(e->reserved, 0u);
    EXPECT_EQ(bytes(e) % 8, 0u);
    // The cell with id 2 is left out because it carries linkages, so its attributes start before
    // its end. Its exact offsets are checked in LinkagesFollowTheBody.
    if (c.id != 2) {
      EXPECT_EQ(e->attrOffset, e->sizeWords);
    }
    if (c.body != nullptr) c.body(e);
  }
  // Every kind with a body is in the table above.
  for (const hst::model::kinds::KindDef* k = hst::model::kinds::kKinds; k->kind != nullptr; ++k)
    EXPECT_NE(byId(k->type), nullptr) << k->kind;
}

// Linkages are blocks of attribute data placed one after another behind the body, each with an id
// and a size. The cell BOX has two, 21038 and then 500, and their order matters for the cut and
// broken cases further down.
TEST_F(KindsTest, LinkagesFollowTheBody) {
  const HstElementHeader* cell = byId(2);
  const size_t size = bytes(cell);
  // Header (48), body (32) and "BOX" with its terminator, padded to 88; then 4 words for 21038 (no data) and
  // 8 for 500 (2 + 5 data words, padded to 8).
  EXPECT_EQ(cell->attrOffset, 88u / 2);
  // In words: 44 for header, body and name, then 4 and 8 for the two linkages, 56 in all or 112
  // bytes. Padding every linkage to a multiple of 4 words keeps the next element on an 8-byte
  // boundary.
  EXPECT_EQ(cell->sizeWords, 88u / 2 + 4 + 8);
  EXPECT_TRUE(hst::model::kinds::hasSolidLinkage(cell, size));
  const uint8_t* data = nullptr;
  size_t dataBytes = 0;
  // The data pointer leads into the element itself and nothing is copied, so it lasts no longer
  // than the element's bytes. The call is a fatal check because data stays null when the linkage
  // is not found.
  ASSERT_TRUE(hst::model::kinds::findLinkage(cell, size, 500, &data, &dataBytes));
  // The linkage takes 8 words, of which 2 come before the data; the remaining 6 words are 12
  // bytes. The file gave only 5 values, so the length includes the padding word and cannot tell
  // how many values were written.
  EXPECT_EQ(dataBytes, 12u);
  uint16_t words[6];
  std::memcpy(words, data, sizeof words);
  // The trailing 0 is the padding word. It has to be a defined value, since it is handed out as
  // part of the data.
  const uint16_t expected[6] = {1, 2, 3, 4, 5, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(words[i], expected[i]) << i;
  EXPECT_FALSE(hst::model::kinds::findLinkage(cell, size, 21033, nullptr, nullptr));

  // Without linkages nothing is found; a linkage cut off by a short length is not read.
  EXPECT_FALSE(hst::model::kinds::hasSolidLinkage(byId(3), bytes(byId(3))));
  // Two bytes less cuts the last word of linkage 500, which is then treated as absent rather than
  // returned in part. Linkage 21038 lies before it, still fits and is still found, so one damaged
  // block does not hide those in front of it.
  EXPECT_FALSE(hst::model::kinds::findLinkage(cell, size - 2, 500, nullptr, nullptr));
  EXPECT_TRUE(hst::model::kinds::findLinkage(cell, size - 2, 21038, nullptr, nullptr));
  // A size word of 0 (a broken element) ends the walk instead of looping.
  std::vector<uint8_t> broken(reinterpret_cast<const uint8_t*>(cell),
                              reinterpret_cast<const uint8_t*>(cell) + size);
  // attrOffset * 2 is the first byte of the first linkage and 2 more reach its second word, the
  // size. That linkage is 21038, so a walk looking for 500 has to get past it, and with a size of
  // 0 it would stand still there for ever. The copy keeps the model's own bytes intact.
  std::memset(broken.data() + cell->attrOffset * 2 + 2, 0, 2);
  EXPECT_FALSE(hst::model::kinds::findLinkage(broken.data(), broken.size(), 500, nullptr, nullptr));
}

// Walks ten elements in a row and asks, for each, where it belongs. The functions under test work
// from the flat order, so the rows also fix how nested components and tag elements are laid out.
TEST_F(KindsTest, ComponentsFollowTheirHeader) {
  // File order from the cell BOX: its components, nested ones included, then its tag elements, then the next
  // element.
  struct Row {
    // Tag elements get fresh ids that depend on the highest id in the file, so they are recognised
    // by type and not by number.
    uint64_t id;  // 0: a tag element
    bool component;
    // Innermost and outermost differ only below a nested header: 203 sits in 202, which sits in 2.
    // For 201 and 202 both answers are 2.
    uint64_t header;     // innermost complex header, 0 for none
    uint64_t outermost;  // the outermost element holding it
  } rows[] = {
      {2, false, 0, 2}, {201, true, 2, 2}, {202, true, 2, 2}, {203, true, 202, 2}, {0, false, 0, 0},
      {0, false, 0, 0}, {0, false, 0, 0},  {7, false, 0, 7},  {701, true, 7, 7},   {702, true, 7, 7},
  };
  uint32_t pos = hst::model::findElementById(model_, 2);
  // The end of a complex element is the byte after its last nested component, here the end of 203.
  // Tag elements of the cell start exactly there and are not part of it.
  EXPECT_EQ(hst::model::complexEndPosition(model_, pos),
            hst::model::findElementById(model_, 203) + bytes(byId(203)));
  for (const Row& row : rows) {
    const HstElementHeader* e = hst::model::elementAt(model_, pos);
    ASSERT_NE(e, nullptr);
    SCOPED_TRACE("element " + std::to_string(e->elementId));
    if (row.id == 0) {
      EXPECT_EQ(e->type, hst::model::kinds::kTag);
    } else {
      EXPECT_EQ(e->elementId, row.id);
    }
    EXPECT_EQ((e->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0, row.component);
    uint32_t header = hst::model::complexHeaderPosition(model_, pos);
    // An element that is no component has no header, so the answer is kNoPosition. Tag elements
    // fall under this as well, although they follow directly after the components.
    EXPECT_EQ(header,
              row.header == 0 ? hst::model::kNoPosition : hst::model::findElementById(model_, row.header));
    uint32_t outermost = hst::model::outermostPosition(model_, pos);
    // An element outside any complex element is its own outermost one, so this function gives a
    // usable position for every row. For tag rows the expected value is simply the position just
    // visited.
    EXPECT_EQ(outermost, row.outermost == 0 ? pos : hst::model::findElementById(model_, row.outermost));
    pos = hst::model::nextPosition(model_, pos);
  }
  // A text node's components are texts; a complex string's chain its open elements.
  EXPECT_EQ(hst::model::complexEndPosition(model_, hst::model::findElementById(model_, 3)),
            hst::model::nextPosition(model_, hst::model::findElementById(model_, 3)));
  // Offset 8 lies within the first element, so both functions refuse it in the way nextPosition
  // does.
  EXPECT_EQ(hst::model::complexEndPosition(model_, 8), hst::model::kNoPosition);
  EXPECT_EQ(hst::model::complexHeaderPosition(model_, 8), hst::model::kNoPosition);

  // The solid's display parameters come from its second component, the surface's from its header.
  EXPECT_EQ(hst::model::displayComponentPosition(model_, hst::model::findElementById(model_, 19)),
            hst::model::findElementById(model_, 1903));
  // The surface names no display component and the cell has no such field; both give kNoPosition.
  // The caller then falls back on the header's own symbology.
  EXPECT_EQ(hst::model::displayComponentPosition(model_, hst::model::findElementById(model_, 18)),
            hst::model::kNoPosition);
  EXPECT_EQ(hst::model::displayComponentPosition(model_, hst::model::findElementById(model_, 2)),
            hst::model::kNoPosition);
}

// A tag written under "tags" becomes an element of type 37 that points to its host by id. The test
// reads such elements back and follows the link in both directions, from tag to host and from host
// to tags.
TEST_F(KindsTest, TagElementsNameTheirHostAndHoldTypedValues) {
  const hst::model::TagSet* set = hst::model::findTagSet(model_, "PART");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(hst::model::findTagSet(model_, "part"), nullptr);  // names are compared exactly
  // A tag name may hold a dot while a tag set name may not. The first dot in "PART.NOTE.EXTRA" is
  // thus the border between set and tag, and no such name can be read in two ways.
  ASSERT_NE(hst::model::findTagDef(*set, "NOTE.EXTRA"), nullptr);
  EXPECT_EQ(hst::model::findTagDef(*set, "CODE")->type, hst::model::kinds::kTagInt32);
  // "NOTE" is the beginning of an existing name and still finds nothing, so the comparison covers
  // the whole name.
  EXPECT_EQ(hst::model::findTagDef(*set, "NOTE"), nullptr);

  // A row lists all three value fields though a tag has just one type. The fields that do not
  // belong to the type have to read as 0 or as an empty string, so a reader of a TagView never
  // meets leftovers.
  struct Row {
    uint64_t host;
    const char* tag;
    uint16_t type;
    int32_t integer;
    double number;
    const char* string;
  } rows[] = {
      // The cell's own tags, then its component's, all after the cell's last component.
      {2, "LABEL", hst::model::kinds::kTagString, 0, 0, "box \"A\""},
      {2, "COUNT", hst::model::kinds::kTagInt16, -32768, 0, ""},
      {201, "CODE", hst::model::kinds::kTagInt32, 2147483647, 0, ""},
      {19, "MASS", hst::model::kinds::kTagDouble, 0, 12.0, ""},
      {19, "NOTE.EXTRA", hst::model::kinds::kTagString, 0, 0, ""},
  };
  // Gathered in file order, which the rows follow. The size is checked before the loop because
  // rows and tags are then indexed together.
  std::vector<uint32_t> tags;
  for (uint32_t pos : model_->positions)
    if (hst::model::elementAt(model_, pos)->type == hst::model::kinds::kTag) tags.push_back(pos);
  ASSERT_EQ(tags.size(), std::size(rows));
  // Tags of a complex element come after its last component, and so do those of the components
  // inside it. Placing them in between would break the rule that componentCount elements follow
  // the header.
  EXPECT_EQ(tags[0], hst::model::complexEndPosition(model_, hst::model::findElementById(model_, 2)));
  EXPECT_EQ(tags[3], hst::model::complexEndPosition(model_, hst::model::findElementById(model_, 19)));
  for (size_t i = 0; i < tags.size(); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.tag);
    const HstElementHeader* e = hst::model::elementAt(model_, tags[i]);
    EXPECT_EQ(e->flags, 0u);  // not a component
    // The file gives a tag no level of its own; it takes that of its host. Level-based selections
    // therefore pick a tag together with the element it describes.
    EXPECT_EQ(e->level, byId(row.host)->level);
    hst::model::kinds::TagView view{};
    // A fatal check, because the view's string pointers are null until the tag has been read.
    ASSERT_TRUE(hst::model::kinds::readTag(e, bytes(e), &view));
    EXPECT_EQ(view.hostId, row.host);
    EXPECT_STREQ(view.setName, "PART");
    EXPECT_STREQ(view.tagName, row.tag);
    EXPECT_EQ(view.valueType, row.type);
    EXPECT_EQ(view.integer, row.integer);
    EXPECT_EQ(view.number, row.number);
    EXPECT_STREQ(view.string, row.string);
    // The tag stores the host's id and not its position, so the host has to be looked up. Here the
    // id leads back to the position found directly, also for host 201, which is a component.
    EXPECT_EQ(hst::model::tagHostPosition(model_, tags[i]), hst::model::findElementById(model_, row.host));
    // Tag elements got fresh ids above every id the file gave.
    EXPECT_GT(e->elementId, 1903u);
  }
  const std::vector<uint32_t>& ofCell =
      hst::model::tagElementsOf(model_, hst::model::findElementById(model_, 2));
  // The lookup is by the host's own position: the cell gets its two tags, and the tag of its
  // component 201 is listed under 201 only. To collect everything on a cell, a caller has to ask
  // for each component as well.
  EXPECT_EQ(ofCell, (std::vector<uint32_t>{tags[0], tags[1]}));
  EXPECT_EQ(hst::model::tagElementsOf(model_, hst::model::findElementById(model_, 201)),
            (std::vector<uint32_t>{tags[2]}));
  EXPECT_TRUE(hst::model::tagElementsOf(model_, hst::model::findElementById(model_, 3)).empty());
  // An offset that is no element gives an empty list, just like an element without tags. Callers
  // can loop over the result without testing the position first.
  EXPECT_TRUE(hst::model::tagElementsOf(model_, 8).empty());
  EXPECT_EQ(hst::model::tagHostPosition(model_, hst::model::findElementById(model_, 2)),
            hst::model::kNoPosition);  // not a tag

  // A tag element cut short is not read past its end.
  const HstElementHeader* first = hst::model::elementAt(model_, tags[0]);
  // The length covers the header, the fixed body and three bytes of what follows, too few for the
  // strings behind them. The reader has to notice that no terminator comes in time. The null view
  // shows that a caller may ask just whether this is a readable tag.
  EXPECT_FALSE(
      hst::model::kinds::readTag(first, sizeof *first + sizeof(hst::model::kinds::TagBody) + 3, nullptr));
  EXPECT_FALSE(hst::model::kinds::readTag(byId(3), bytes(byId(3)), nullptr));  // not a tag element
}

TEST_F(DesignTest, TagIdsAndHostsWithoutIds) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{
      "levels": [{"id": 1, "name": "A"}],
      "tagSets": [{"name": "S", "tags": [{"name": "T", "type": "int32"}]}],
      "elements": [
        {"type": 66, "level": 1, "tags": [{"set": "S", "tag": "T", "value": 1, "id": 40}]},
        {"type": 66, "level": 1, "id": 9, "tags": [{"set": "S", "tag": "T", "value": 2}]}]}]})",
                                        "tags.json", &error),
            HST_SUCCESS)
      << error;
  // File order: host (fresh id 41), its tag (40), host 9, its tag (fresh id 42).
  const uint64_t ids[] = {41, 40, 9, 42};
  // 0 marks an element that is no tag. The first host was given no id, so its tag has to carry the
  // fresh 41; the link can be written only once that number is settled. Fresh ids start at 41
  // because the given ids of tags count too, and 40 is the highest.
  const uint64_t hosts[] = {0, 41, 0, 9};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nth(i)->elementId, ids[i]);
    hst::model::kinds::TagView view{};
    // The expected value doubles as the type check: readTag has to succeed exactly for the rows
    // that name a host.
    EXPECT_EQ(hst::model::kinds::readTag(nth(i), nth(i)->sizeWords * 2u, &view), hosts[i] != 0);
    if (hosts[i] != 0) {
      EXPECT_EQ(view.hostId, hosts[i]);
    }
  }
}

// What a design holds, model by model, for comparing two reads of it.
std::string designSnapshot() {
  // Everything goes into one string, so two designs can be compared with a single test and a
  // difference shows up in the failure output. It describes the drawing open at the time of the
  // call.
  std::ostringstream out;
  out << "active " << hstModelRef_getActive()->name << " " << tcbP->activeColor << " " << tcbP->activeStyle
      << " " << tcbP->activeWeight << "\n";
  for (DgnModelRefP model : hst::model::designModels()) {
    out << "model " << model->name << " " << model->master << " " << model->uorPerSub << "\n";
    for (const hst::model::Level& level : model->levels)
      out << " level " << level.id << " " << level.name << " " << level.locked << " " << level.color << "\n";
    for (const hst::model::LineStyle& style : model->lineStyles)
      out << " style " << style.number << " " << style.name << "\n";
    for (const hst::model::TagSet& set : model->tagSets) {
      out << " set " << set.name;
      for (const hst::model::TagDef& def : set.tags) out << " " << def.name << ":" << def.type;
      out << "\n";
    }
    for (uint32_t pos : model->positions) {
      const HstElementHeader* e = hst::model::elementAt(model, pos);
      // The position is written next to the bytes, so a shift in the store shows even where the
      // contents agree.
      out << " " << pos << ":";
      const auto* bytes = reinterpret_cast<const uint8_t*>(e);
      // The bytes of the whole element are written as numbers, header, padding and linkages
      // included. Unset padding would make two equal designs differ, so this also demands that the
      // store is filled in a fixed way. The int conversion is needed because a uint8_t would be
      // printed as a character.
      for (size_t i = 0; i < size_t{e->sizeWords} * 2; ++i) out << " " << int{bytes[i]};
      out << " tags";
      for (uint32_t tag : hst::model::tagElementsOf(model, pos)) out << " " << tag;
      out << "\n";
    }
  }
  return out.str();
}

// The reader streams a file whose tables come before the elements that use them and replays the whole
// document otherwise (here: its keys in alphabetical order, "elements" before "levels" and "models" before
// "version"): both give the same design.
TEST_F(DesignTest, StreamedAndReplayedReadsGiveTheSameDesign) {
  for (const std::string& path : {kSample, kFixtures + "/kinds.json", kFixtures + "/reference.json",
                                  kFixtures + "/render.json", kFixtures + "/locked_level.json"}) {
    SCOPED_TRACE(path);
    const std::string text = hst::testing::slurp(path);
    std::string error;
    // The files keep their usual order of keys, so this is the streamed read. Its snapshot has to
    // be taken now, since the second open replaces the drawing.
    ASSERT_EQ(hst::design::openDesignText(text, "a.json", &error), HST_SUCCESS) << error;
    const std::string streamed = designSnapshot();
    // This json type keeps object keys sorted, so parsing and dumping the text again gives the
    // alphabetical order that forces the replay. Arrays keep their order, and with it the order of
    // elements and levels.
    const nlohmann::json document = nlohmann::json::parse(text);
    ASSERT_EQ(hst::design::openDesignText(document.dump(), "b.json", &error), HST_SUCCESS) << error;
    // Equality covers element ids and positions too. Fresh ids must therefore follow the order of
    // the elements in the file and not the order in which the reader came to handle them.
    EXPECT_EQ(designSnapshot(), streamed);
  }
}

// The events of a parse, written out one per line, from the library's parser or from the plain scan.
struct EventLog {
  // One string for all events, so two logs can be compared at once. The class has no base; both
  // callers take it as a template argument and need just the member names and signatures.
  std::string lines;
  bool null() { return add("null"); }
  bool boolean(bool v) { return add(v ? "true" : "false"); }
  // Signed and unsigned integers and floats are logged under different words. The reader's range
  // checks can depend on which of them arrives, so 1 as an unsigned number and 1.0 as a float must
  // not count as the same event.
  bool number_integer(int64_t v) { return add("int " + std::to_string(v)); }
  bool number_unsigned(uint64_t v) { return add("unsigned " + std::to_string(v)); }
  // Seventeen significant digits tell any two different doubles apart, so a conversion that is off
  // by the last bit shows. The number's source text is ignored, as only the value has to agree.
  bool number_float(double v, const std::string&) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "float %.17g", v);
    return add(buffer);
  }
  // The library hands over strings it has built, and the scan hands over views through text and
  // name. Both pairs write the same words, so the logs do not show which of the two produced them.
  bool string(std::string& v) { return write("string", v); }
  bool text(std::string_view v) { return write("string", v); }
  bool key(std::string& v) { return write("key", v); }
  bool name(std::string_view v) { return write("key", v); }
  bool binary(nlohmann::json::binary_t&) { return add("binary"); }
  // The size is left out, since a parser of JSON text does not know it when the bracket opens.
  // Only the nesting is compared.
  bool start_object(size_t) { return add("{"); }
  bool end_object() { return add("}"); }
  bool start_array(size_t) { return add("["); }
  bool end_array() { return add("]"); }
  template <typename Exception>
  bool parse_error(size_t, const std::string&, const Exception&) {
    // False tells the library to stop, and sax_parse then returns false. Its reason is not kept,
    // because only the yes or no matters here.
    return false;
  }

 private:
  bool add(const std::string& line) {
    lines += line + "\n";
    // True asks the caller to go on. The log accepts every event, so a parse ends early only
    // because of the text.
    return true;
  }
  bool write(const char* what, std::string_view v) {
    std::string hex;
    // Bytes are written as decimal numbers, so a line break or a quote inside a string cannot be
    // taken for the border between two events. The unsigned loop variable keeps bytes above 127
    // from turning negative.
    for (unsigned char c : v) hex += " " + std::to_string(c);
    return add(std::string(what) + hex);
  }
};

// The plain scan either declines a text or gives exactly the events the library's parser gives for it.
TEST(PlainScan, GivesTheLibrarysEventsOrDeclines) {
  struct Case {
    std::string text;
    bool plain;  // the scan reads it
  } cases[] = {
      {R"({"a": [1, -2, 0, -0, 3.5, -0.25, 1e3, 1E-2, 2.5e+2, 18446744073709551615, -9223372036854775808]})",
       true},
      {R"([true, false, null, [], {}, [[]], {"": {}}, "", "a\"b\\c\/d\b\f\n\r\t"])", true},
      {" \t\r\n[\"caf\xC3\xA9\", \"\xE2\x82\xAC\", \"\xF0\x9F\x98\x80\", \"\xED\x9F\xBF\"]\n ", true},
      {R"({"k": 1, "k": 2})", true},
      {"0.1000000000000000055511151231257827021181583404541015625", true},
      // Digits and plain string bytes are read eight at a time: runs that end at every place of a word,
      // at the limits of the integers, and at the end of the text.
      {"[1,12,1234567,12345678,123456789,1234567890123456,12345678901234567,123456789012345678]", true},
      {"[1234567890123456789,12345678901234567890,-123456789012345678,-1234567890123456789]", true},
      {"[9007199254740993,-12345678.5e3,0,-0,100000000]", true},
      {"12345678901", true},
      {R"(["abcdefgh", "abcdefghijklmnop", "abcdefg\"hijk", "abcdefghijklmn\\o", "abcdefghi\nj"])", true},
      {"[\"abcdefghij\xC3\xA9klmnopqrstu\", \"abcdefgh\xE2\x82\xAC\", "
       "\"~~~~~~~~~~ !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}\"]",
       true},
      {"{\"abcdefghijklmnopq\": \"12345678\"}", true},
      {"4.9e-324", true},
      // Declined: numbers beyond what the scan reads exactly, \u escapes, bytes the parser refuses in a
      // string.
      {"18446744073709551616", false},
      {"-9223372036854775809", false},
      {"1e400", false},
      {"1e-400", false},
      {R"(["\u0041"])", false},
      {"[\"\x7F\"]", false},
      {"[\"a\tb\"]", false},
      {"[\"abcdefghijk\tlm\"]", false},
      {"[\"abcdefghij\x7Fklmnopq\"]", false},
      {"[\"abcdefghij\x80klmnopq\"]", false},
      {"[\"\xC0\xAF\"]", false},
      {"[\"\xED\xA0\x80\"]", false},
      {"[\"\xF4\x90\x80\x80\"]", false},
      {"[\"\xE2\x82\"]", false},
      {"\xEF\xBB\xBF{}", false},
      // Declined: syntax errors, which the library's parser words.
      {"", false},
      {"  ", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{\"a\": 1,}", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[-]", false},
      {"[+1]", false},
      {"[1e]", false},
      {"[tru]", false},
      {"[nulll]", false},
      {"{} {}", false},
      {"[1}", false},
      {"{\"a\": 1]", false},
      {"[\"open", false},
      {"{\"a\":", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EventLog plain;
    // For a declined text only the refusal is checked. What the log holds by then is of no
    // meaning, so a user of the scan has to drop it before starting again with the library.
    EXPECT_EQ(hst::design::json::scanPlainJson(c.text, plain), c.plain);
    if (c.plain) {
      EventLog library;
      // The library has to accept what the scan accepted. Otherwise the scan would let through a
      // text that is no valid JSON, and the drawing would open without the error it should give.
      EXPECT_TRUE(nlohmann::json::sax_parse(c.text, &library));
      EXPECT_EQ(plain.lines, library.lines);
    }
  }
  // The drawings of the tree: every one the scan reads gives the library's events, and the scan reads the
  // sample and the fixtures that open.
  std::vector<std::string> files = {kSample};
  // The iterator does not go into subfolders, which is why the fuzz folder is listed on its own;
  // seen from kFixtures it is an entry that is no regular file and is skipped. New files in these
  // folders are picked up without a change here.
  for (const std::string& folder :
       {kFixtures, kFixtures + "/fuzz/design", std::string(HST_SOURCE_DIR) + "/fuzz/corpus/design"})
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::string text = hst::testing::slurp(path);
    EventLog plain, library;
    const bool read = hst::design::json::scanPlainJson(text, plain);
    const bool parsed = nlohmann::json::sax_parse(text, &library);
    // Files with syntax errors are in the list as well, and the scan is free to decline them. The
    // comparison runs only when it claims to have read one.
    if (read) {
      EXPECT_TRUE(parsed);
      EXPECT_EQ(plain.lines, library.lines);
    }
    // Without this a scan that declined everything would pass. The sample and the fuzz corpus are
    // therefore required to be read; for the other files a refusal is accepted.
    if (path == kSample || path.find("/corpus/") != std::string::npos) {
      EXPECT_TRUE(read);
    }
  }
}

// A file may give its keys in any order: the fault reported is the one the checks meet first in the order
// of the format (a syntax error; the root's keys, "format", "version", the models; in a model its keys,
// "name", "master", "uorPerSub", the tables, the elements), not the one a reader of the text meets first.
TEST_F(DesignTest, FaultsDoNotDependOnTheOrderOfKeys) {
  // Written without braces so that it can be put at the front or at the end of the root object.
  // Placed last, it forces the reader to see the models before it knows the format and version.
  const std::string head = R"("format": "hst-design", "version": 1)";
  const std::string level = R"("levels": [{"id": 1, "name": "A"}])";
  // The level is named and not numbered, so this element can be resolved only once the level table
  // is known. In a text with "elements" first, that table is still to come.
  const std::string line = R"({"kind": "line", "level": "A", "points": [[0,0],[1,0]]})";
  // Has one point where two are needed. It is planted before other faults, to show that the
  // message is not about it when something earlier in the order of the format is wrong too.
  const std::string badLine = R"({"kind": "line", "level": "A", "points": [[0,0]]})";
  struct Case {
    std::string text;
    const char* message;  // after "t.json: "; null when the file opens
    // Tells which of two repeated keys was used: the row with "elements" twice has one faulty line
    // in the first and two good ones in the second, and 2 elements have to come out. Unused when a
    // message is expected.
    size_t elements;      // of the active model, when it opens
  } cases[] = {
      // Tables after the elements that use them, and the root's format and version after the models.
      {"{\"models\": [{\"elements\": [" + line + "], " + level + "}], " + head + "}", nullptr, 1},
      {"{\"models\": [{\"elements\": [" + line + ", " + line + R"(], "tagSets": [], "lineStyles": [], )" +
           level + ", \"name\": \"M\"}], \"active\": {\"model\": \"M\"}, " + head + "}",
       nullptr, 2},
      // A key given twice: the last one counts, as for every other object.
      {"{" + head + ", \"models\": [{" + level + ", \"elements\": [" + badLine + "], \"elements\": [" + line +
           ", " + line + "]}]}",
       nullptr, 2},
      {"{" + head + ", \"models\": [{\"elements\": [" + line + "]}], \"models\": [{" + level +
           ", \"elements\": [" + line + "]}]}",
       nullptr, 1},
      // A fault of the root or the model before one of an element that comes first in the text.
      {"{\"models\": [{" + level + ", \"elements\": [" + badLine + R"(]}], "format": "dgn", "version": 1})",
       "/format: expected \"hst-design\"", 0},
      {"{\"models\": [{" + level + ", \"elements\": [" + badLine + "]}], " + head + R"(, "extra": 1})",
       "/extra: unknown key", 0},
      {"{" + head + ", \"models\": [{" + level + ", \"elements\": [" + badLine + R"(], "master": 1}]})",
       "/models/0/master: expected true or false", 0},
      {"{" + head + ", \"models\": [{\"elements\": [" + line + "], " + level + R"(, "zone": 1}]})",
       "/models/0/zone: unknown key", 0},
      {"{" + head + ", \"models\": [{\"elements\": [" + line + "]}]}",
       "/models/0/elements/0/level: unknown level \"A\"", 0},
      // Within an element, an unknown key before a bad value, wherever it stands.
      {"{" + head + ", \"models\": [{" + level +
           R"(, "elements": [{"kind": "line", "level": "B", "points": [[0,0],[1,0]], "colour": 3}]}]})",
       "/models/0/elements/0/colour: unknown key", 0},
      // A syntax error after a fault of the content.
      {"{" + head + ", \"models\": [{" + level + ", \"elements\": [" + badLine + "]}]",
       "line 1, column 153: syntax error while parsing object - unexpected end of input; expected '}'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    if (c.message == nullptr) {
      // Fatal, because the count below would otherwise be taken from the drawing of an earlier
      // row.
      ASSERT_EQ(hst::design::openDesignText(c.text, "t.json", &error), HST_SUCCESS) << error;
      EXPECT_EQ(hst::model::elementCount(hstModelRef_getActive()), c.elements);
    } else {
      EXPECT_EQ(hst::design::openDesignText(c.text, "t.json", &error), HST_ERR_BAD_FORMAT);
      // In the last row the text is 152 characters long and lacks the root's closing brace, so the
      // end is met at column 153. That message wins over the bad line inside it, which means
      // content faults are held back until the whole text has parsed.
      EXPECT_EQ(error, std::string("t.json: ") + c.message);
    }
  }
}

// Rows over one model with level 1 "A" and tag set "S" with one tag of each type.
TEST_F(DesignTest, KindAndTagErrors) {
  // One of elements and tagSets is null in each row and is then filled with a default. Several
  // rows sit just past a limit: the set name has 33 bytes for a limit of 32, the tag name 36 for
  // 35, and 32768 is one above the largest int16.
  struct Case {
    const char* elements;  // or null: `tagSets` is the model's tag sets
    const char* tagSets;
    const char* message;
  } cases[] = {
      {R"({"kind": "textNode", "level": 1, "height": 1, "components": [{"type": 66, "level": 1}]})", nullptr,
       "/models/0/elements/0/components/0: a textNode holds only elements of type 17"},
      {R"({"type": 37, "level": 1})", nullptr,
       "/models/0/elements/0/type: type 37 is written as \"tags\" of its host element"},
      {R"({"kind": "solid", "level": 1, "displayComponent": 0})", nullptr,
       "/models/0/elements/0/displayComponent: the element has no components"},
      {R"({"kind": "solid", "level": 1, "displayComponent": 1, "components": [{"type": 66, "level": 1}]})",
       nullptr, "/models/0/elements/0/displayComponent: expected an integer from 0 to 0, not 1"},
      {R"({"kind": "mesh", "level": 1, "points": [[0,0],[1,0],[1,1]], "faces": [[0, 1, 3]]})", nullptr,
       "/models/0/elements/0/faces/0/2: expected an integer from 0 to 2, not 3"},
      {R"({"kind": "mesh", "level": 1, "points": [[0,0],[1,0],[1,1]], "faces": [[0, 1]]})", nullptr,
       "/models/0/elements/0/faces/0: expected at least 3 vertex indices, not 2"},
      {R"({"kind": "bsplineSurface", "level": 1, "uOrder": 2, "vOrder": 2,
           "poles": [[[0,0],[1,0]], [[0,1],[1,1],[2,1]]]})",
       nullptr, "/models/0/elements/0/poles/1: expected 2 poles, as the first row has"},
      {R"({"kind": "bspline", "level": 1, "order": 4, "poles": [[0,0],[1,0],[2,0]]})", nullptr,
       "/models/0/elements/0/poles: expected at least 4 points, not 3"},
      {R"({"kind": "cone", "level": 1, "base": [0,0], "top": [0,1], "baseRadius": 1, "topRadius": -1})",
       nullptr, "/models/0/elements/0/topRadius: expected a number of 0 or above"},
      {R"({"kind": "multiLine", "level": 1, "offsets": [], "points": [[0,0],[1,0]]})", nullptr,
       "/models/0/elements/0/offsets: expected at least one offset"},
      {R"({"kind": "raster", "level": 1, "columns": 0, "rows": 1})", nullptr,
       "/models/0/elements/0/columns: expected an integer from 1 to 1000000, not 0"},
      {R"({"kind": "rasterAttachment", "level": 1, "width": 1, "height": 1})", nullptr,
       "/models/0/elements/0: missing \"file\""},
      {R"({"kind": "line", "level": 1, "points": [[0,0],[1,0]], "components": []})", nullptr,
       "/models/0/elements/0/components: unknown key"},
      {R"({"type": 66, "level": 1, "linkages": [{"id": 0}]})", nullptr,
       "/models/0/elements/0/linkages/0/id: expected an integer from 1 to 65535, not 0"},
      {R"({"type": 66, "level": 1, "linkages": [{"id": 5, "data": [65536]}]})", nullptr,
       "/models/0/elements/0/linkages/0/data/0: expected an integer from 0 to 65535, not 65536"},
      {R"({"type": 66, "level": 1, "linkages": [{"id": 5, "size": 3}]})", nullptr,
       "/models/0/elements/0/linkages/0/size: unknown key"},
      // Tag values against their definitions.
      {R"({"type": 66, "level": 1, "tags": [{"set": "X", "tag": "I", "value": 1}]})", nullptr,
       "/models/0/elements/0/tags/0/set: unknown tag set \"X\""},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "i", "value": 1}]})", nullptr,
       "/models/0/elements/0/tags/0/tag: tag set \"S\" has no tag \"i\""},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "I", "value": "1"}]})", nullptr,
       "/models/0/elements/0/tags/0/value: expected an integer from -32768 to 32767"},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "I", "value": 32768}]})", nullptr,
       "/models/0/elements/0/tags/0/value: expected an integer from -32768 to 32767, not 32768"},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "L", "value": 2147483648}]})", nullptr,
       "/models/0/elements/0/tags/0/value: expected an integer from -2147483648 to 2147483647, not "
       "2147483648"},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "L", "value": 1.5}]})", nullptr,
       "/models/0/elements/0/tags/0/value: expected an integer from -2147483648 to 2147483647"},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "D", "value": "x"}]})", nullptr,
       "/models/0/elements/0/tags/0/value: expected a number"},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "T", "value": 5}]})", nullptr,
       "/models/0/elements/0/tags/0/value: expected a string"},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "T"}]})", nullptr,
       "/models/0/elements/0/tags/0: missing \"value\""},
      {R"({"type": 66, "level": 1, "tags": [{"set": "S", "tag": "T", "value": "a"},
                                              {"set": "S", "tag": "T", "value": "b"}]})",
       nullptr, "/models/0/elements/0/tags/1: tag \"S.T\" is given twice"},
      {R"({"type": 66, "level": 1, "id": 4, "tags": [{"set": "S", "tag": "T", "value": "a", "id": 4}]})",
       nullptr, "/models/0/elements/0/tags/0/id: element id 4 is used twice"},
      // Tag sets.
      {nullptr, R"([{"name": "S", "tags": []}, {"name": "S", "tags": []}])",
       "/models/0/tagSets/1/name: tag set \"S\" is used twice"},
      {nullptr, R"([{"name": "A.B", "tags": []}])",
       "/models/0/tagSets/0/name: a tag set name holds no \".\""},
      {nullptr, R"([{"name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "tags": []}])",
       "/models/0/tagSets/0/name: a tag set name has at most 32 bytes"},
      {nullptr, R"([{"name": "S", "tags": [{"name": "T", "type": "int8"}]}])",
       "/models/0/tagSets/0/tags/0/type: expected \"string\", \"int16\", \"int32\" or \"double\", not "
       "\"int8\""},
      {nullptr,
       R"([{"name": "S", "tags": [{"name": "T", "type": "int16"}, {"name": "T", "type": "double"}]}])",
       "/models/0/tagSets/0/tags/1/name: tag \"T\" is used twice in its set"},
      {nullptr,
       R"([{"name": "S", "tags": [{"name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "type": "int16"}]}])",
       "/models/0/tagSets/0/tags/0/name: a tag name has at most 35 bytes"},
      {nullptr, R"([{"name": "S"}])", "/models/0/tagSets/0: missing \"tags\""},
  };
  const char* kTagSets =
      R"([{"name": "S", "tags": [{"name": "T", "type": "string"}, {"name": "I", "type": "int16"},
                                  {"name": "L", "type": "int32"}, {"name": "D", "type": "double"}]}])";
  for (const Case& c : cases) {
    // A tag set row gets an empty element list, so its fault is the only one in the text. An
    // element row gets the default tag sets, whether it uses tags or not.
    std::string model = std::string(R"({"levels": [{"id": 1, "name": "A"}], "tagSets": )") +
                        (c.tagSets != nullptr ? c.tagSets : kTagSets) + R"(, "elements": [)" +
                        (c.elements != nullptr ? c.elements : "") + "]}";
    SCOPED_TRACE(model);
    std::string text = std::string(R"({"format": "hst-design", "version": 1, "models": [)") + model + "]}";
    std::string error;
    EXPECT_EQ(hst::design::openDesignText(text, "t.json", &error), HST_ERR_BAD_FORMAT);
    // The places go as deep as the fault: a bad vertex index is reported at faces/0/2, the third
    // index of the first face, while a face with too few of them is reported at faces/0.
    EXPECT_EQ(error, std::string("t.json: ") + c.message);
  }
}

// Ties the documentation to the table of kinds: a kind added to kKinds without a row in the
// document fails here. The other direction, a documented kind that does not exist, is not looked
// at.
TEST(DesignFormat, EveryKindIsDocumented) {
  const std::string text = hst::testing::slurp(std::string(HST_SOURCE_DIR) + "/docs/design-format.md");
  // Stops at once when the document came back empty, instead of reporting every kind as
  // undocumented.
  ASSERT_FALSE(text.empty());
  // The searched text is the start of a table row with keyword and type number, for instance "|
  // `line` | 3 |". Spacing and backquotes have to match, so a reformatted table in the document
  // needs a change here. The table ends at the entry whose keyword is null.
  for (const hst::model::kinds::KindDef* k = hst::model::kinds::kKinds; k->kind != nullptr; ++k)
    EXPECT_NE(text.find("| `" + std::string(k->kind) + "` | " + std::to_string(k->type) + " |"),
              std::string::npos)
        << k->kind;
}

}  // namespace
