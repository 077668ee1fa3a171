// Reading design files: the sample and the fixtures, the element store they fill, the errors of broken files
// and the system-function-1 notifications around an open.
#include <hst/element.h>
#include <hst/level.h>
#include <hst/model.h>
#include <hst/system.h>

#include "model/design.h"
#include "model/element_kinds.h"
#include "system/task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace kinds = hst::kinds;

const std::string kFixtures = HST_TEST_FIXTURES;
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

class DesignTest : public ::testing::Test {
 protected:
  void SetUp() override { hst::resetModels(); }
  void TearDown() override { hst::resetModels(); }

  // Opens a fixture and fails the test when it does not open.
  void open(const std::string& path) {
    std::string error;
    ASSERT_EQ(hst::openDesignFile(path, &error), HST_SUCCESS) << error;
  }

  // The element at the n-th position of the active model.
  static const HstElementHeader* nth(size_t n) {
    DgnModelRefP model = hstModelRef_getActive();
    return n < model->positions.size() ? hst::elementAt(model, model->positions[n]) : nullptr;
  }

  template <typename Body>
  static const Body* body(const HstElementHeader* element) {
    return reinterpret_cast<const Body*>(element + 1);
  }
};

TEST_F(DesignTest, SampleOpens) {
  open(kSample);
  EXPECT_EQ(hst::designFileName(), kSample);
  ASSERT_EQ(hst::designModels().size(), 1u);
  DgnModelRefP model = hstModelRef_getActive();
  EXPECT_EQ(model->name, "Default");
  EXPECT_EQ(hstModelRef_inMasterFile(model), 1);
  EXPECT_EQ(hstModelRef_getUorPerSub(model), 1000.0);

  // Six levels, only "Grid" locked.
  ASSERT_EQ(model->levels.size(), 6u);
  uint32_t highest = 0;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, model), HST_SUCCESS);
  EXPECT_EQ(highest, 6u);
  for (const hst::Level& level : model->levels) EXPECT_EQ(level.locked, level.name == "Grid") << level.name;
  EXPECT_EQ(model->lineStyles.size(), 8u);

  // Active settings as documented.
  EXPECT_EQ(tcbP->activeColor, 2u);
  EXPECT_EQ(tcbP->activeStyle, 0);
  EXPECT_EQ(tcbP->activeWeight, 1u);

  // 20 elements and 4 components; every kind is there.
  EXPECT_EQ(hst::elementCount(model), 24u);
  std::vector<int> typesSeen(128, 0);
  for (uint32_t pos : model->positions) ++typesSeen[hst::elementAt(model, pos)->type];
  const int wanted[] = {kinds::kLine,    kinds::kLineString, kinds::kShape, kinds::kArc,
                        kinds::kEllipse, kinds::kText,       kinds::kCell,  37};
  for (int type : wanted) EXPECT_GT(typesSeen[type], 0) << "type " << type;
}

TEST_F(DesignTest, HeaderFieldsAndBodies) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();

  const HstElementHeader* line = hst::elementAt(model, hst::findElementById(model, 101));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->type, kinds::kLine);
  EXPECT_EQ(line->level, 2u);  // "Walls"
  EXPECT_EQ(line->color, 3u);
  EXPECT_EQ(line->weight, 2u);
  EXPECT_EQ(line->flags, 0u);
  EXPECT_EQ(line->attrOffset, line->sizeWords);  // no attribute data
  EXPECT_EQ(body<kinds::LineBody>(line)->end.x, 10000.0);
  EXPECT_EQ(body<kinds::LineBody>(line)->end.z, 0.0);

  const HstElementHeader* lineString = hst::elementAt(model, hst::findElementById(model, 105));
  EXPECT_EQ(lineString->color, HST_COLOR_BYLEVEL);
  EXPECT_EQ(lineString->style, 2);
  EXPECT_EQ(body<kinds::PointsBody>(lineString)->count, 3u);

  EXPECT_EQ(hst::elementAt(model, hst::findElementById(model, 106))->properties, HST_PROP_FILLED);
  const HstElementHeader* arc = hst::elementAt(model, hst::findElementById(model, 109));
  EXPECT_EQ(body<kinds::ArcBody>(arc)->startDeg, 90.0);
  EXPECT_EQ(body<kinds::ArcBody>(arc)->secondaryRadius, 900.0);  // "radius" gives both

  const HstElementHeader* text = hst::elementAt(model, hst::findElementById(model, 118));
  const auto* textBody = body<kinds::TextBody>(text);
  EXPECT_EQ(textBody->font, 1u);
  EXPECT_EQ(textBody->justification, 2u);
  EXPECT_EQ(textBody->height, 250.0);
  EXPECT_EQ(textBody->width, 200.0);
  EXPECT_STREQ(reinterpret_cast<const char*>(textBody + 1), "Living room");
  EXPECT_EQ(textBody->byteCount, 11u);
  const auto* kitchen = body<kinds::TextBody>(hst::elementAt(model, hst::findElementById(model, 119)));
  EXPECT_EQ(kitchen->width, 250.0);  // defaults to the height

  const HstElementHeader* grid = hst::elementAt(model, hst::findElementById(model, 121));
  EXPECT_EQ(grid->elementClass, 4u);
  const HstElementHeader* border = hst::elementAt(model, hst::findElementById(model, 123));
  EXPECT_EQ(border->properties, HST_PROP_VIEW_INDEPENDENT);
  EXPECT_EQ(border->snapPlanar, HST_ELEMENT_NON_SNAPPABLE);

  const HstElementHeader* tag = hst::elementAt(model, hst::findElementById(model, 124));
  EXPECT_EQ(tag->type, 37u);
  EXPECT_EQ(tag->sizeWords * 2u, sizeof(HstElementHeader));  // no body
}

TEST_F(DesignTest, CellComponentsFollowTheirHeader) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();
  uint32_t pos = hst::findElementById(model, 112);
  const HstElementHeader* cell = hst::elementAt(model, pos);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->type, kinds::kCell);
  EXPECT_EQ(cell->flags & HST_ELEMENT_COMPLEX_COMPONENT, 0u);
  EXPECT_EQ(cell->componentCount, 2u);
  EXPECT_STREQ(reinterpret_cast<const char*>(body<kinds::CellBody>(cell) + 1), "DOOR");

  uint64_t expectedIds[] = {113, 114};
  uint16_t expectedTypes[] = {kinds::kLine, kinds::kArc};
  for (int i = 0; i < 2; ++i) {
    pos = hst::nextPosition(model, pos);
    const HstElementHeader* component = hst::elementAt(model, pos);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->elementId, expectedIds[i]);
    EXPECT_EQ(component->type, expectedTypes[i]);
    EXPECT_EQ(component->flags & HST_ELEMENT_COMPLEX_COMPONENT, HST_ELEMENT_COMPLEX_COMPONENT);
  }
  // The next top-level element is not a component.
  EXPECT_EQ(hst::elementAt(model, hst::nextPosition(model, pos))->flags & HST_ELEMENT_COMPLEX_COMPONENT, 0u);
  EXPECT_EQ(hst::elementAt(model, hst::findElementById(model, 115))->properties, HST_PROP_LOCKED);
}

TEST_F(DesignTest, NestedCellCountsEveryComponent) {
  std::string error;
  ASSERT_EQ(hst::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{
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
  const uint16_t counts[] = {4, 2, 0, 0, 0, 0};
  const bool component[] = {false, true, true, true, true, false};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(nth(i), nullptr);
    EXPECT_EQ(nth(i)->componentCount, counts[i]);
    EXPECT_EQ((nth(i)->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0, component[i]);
  }
}

TEST_F(DesignTest, FreshIdsAreAboveEveryGivenId) {
  std::string error;
  ASSERT_EQ(hst::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{
      "levels": [{"id": 1, "name": "A"}],
      "elements": [
        {"type": 66, "level": 1},
        {"type": 66, "level": 1, "id": 50},
        {"type": 66, "level": 1},
        {"type": 66, "level": 1, "id": 7}]}]})",
                                "ids.json", &error),
            HST_SUCCESS)
      << error;
  const uint64_t ids[] = {51, 50, 52, 7};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(nth(i)->elementId, ids[i]) << i;
    EXPECT_EQ(hst::findElementById(hstModelRef_getActive(), ids[i]), hstModelRef_getActive()->positions[i]);
  }
}

TEST_F(DesignTest, ElementStorePositions) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();
  // Walking from 0 by nextPosition visits every element once and ends at the end position.
  uint32_t pos = 0;
  size_t visited = 0;
  while (pos != hst::endPosition(model)) {
    const HstElementHeader* element = hst::elementAt(model, pos);
    ASSERT_NE(element, nullptr) << pos;
    EXPECT_EQ(pos % 8, 0u);
    EXPECT_EQ(element->sizeWords % 4, 0u);
    pos = hst::nextPosition(model, pos);
    ++visited;
  }
  EXPECT_EQ(visited, hst::elementCount(model));
  EXPECT_EQ(hst::endPosition(model), model->store.size());

  // Only the start of an element is a position.
  EXPECT_EQ(hst::elementAt(model, 8), nullptr);
  EXPECT_EQ(hst::elementAt(model, hst::endPosition(model)), nullptr);
  EXPECT_EQ(hst::nextPosition(model, 8), hst::kNoPosition);
  EXPECT_EQ(hst::findElementById(model, 999), hst::kNoPosition);
}

TEST_F(DesignTest, CopyElementIsBounded) {
  open(kSample);
  DgnModelRefP model = hstModelRef_getActive();
  uint32_t pos = hst::findElementById(model, 118);  // a text: header, body and its bytes
  size_t size = 0;
  std::vector<uint8_t> buffer(HST_MAX_ELEMENT_BYTES, 0xEE);
  ASSERT_EQ(hst::copyElement(buffer.data(), buffer.size(), model, pos, &size), HST_SUCCESS);
  EXPECT_EQ(size, hst::elementAt(model, pos)->sizeWords * 2u);
  EXPECT_EQ(std::memcmp(buffer.data(), hst::elementAt(model, pos), size), 0);
  EXPECT_EQ(buffer[size], 0xEE);

  // A buffer one byte short gets nothing.
  std::vector<uint8_t> small(size - 1, 0xEE);
  EXPECT_EQ(hst::copyElement(small.data(), small.size(), model, pos, &size), HST_ERR_TRUNCATED);
  EXPECT_EQ(small[0], 0xEE);
  EXPECT_EQ(hst::copyElement(buffer.data(), buffer.size(), model, pos + 8, nullptr), HST_ERR_NOT_FOUND);
}

TEST_F(DesignTest, FixturesOpen) {
  open(kFixtures + "/minimal.json");
  DgnModelRefP model = hstModelRef_getActive();
  EXPECT_EQ(model->name, "Default");
  EXPECT_EQ(hst::elementCount(model), 1u);
  EXPECT_EQ(nth(0)->elementId, 1u);
  EXPECT_EQ(tcbP->activeColor, 0u);

  open(kFixtures + "/locked_level.json");
  model = hstModelRef_getActive();
  EXPECT_EQ(hstModelRef_getUorPerSub(model), 100.0);
  ASSERT_NE(hst::findLevel(model, 7), nullptr);
  EXPECT_TRUE(hst::findLevel(model, 7)->locked);
  EXPECT_FALSE(hst::findLevel(model, 1)->locked);
  EXPECT_EQ(tcbP->activeStyle, 2);
  EXPECT_EQ(tcbP->activeWeight, 3u);

  // The active model is the one "active" names; the other is a reference attachment.
  open(kFixtures + "/reference.json");
  ASSERT_EQ(hst::designModels().size(), 2u);
  EXPECT_EQ(hstModelRef_getActive()->name, "Plan");
  DgnModelRefP survey = hst::findModel("Survey");
  ASSERT_NE(survey, nullptr);
  EXPECT_EQ(hstModelRef_inMasterFile(survey), 0);
  EXPECT_EQ(hstModelRef_inMasterFile(hstModelRef_getActive()), 1);
  EXPECT_EQ(hst::findLevelByName(survey, "Walls")->id, 1u);
  EXPECT_EQ(hst::findLevelByName(hstModelRef_getActive(), "Walls")->id, 3u);
  // Element ids are unique per model, not per file.
  EXPECT_NE(hst::findElementById(survey, 1), hst::kNoPosition);

  open(kFixtures + "/no_levels.json");
  uint32_t highest = 99;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, hstModelRef_getActive()), HST_SUCCESS);
  EXPECT_EQ(highest, 0u);
}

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
  open(kFixtures + "/locked_level.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = kFixtures + "/" + c.file;
    std::string error;
    EXPECT_EQ(hst::openDesignFile(path, &error), c.status);
    EXPECT_EQ(error, path + ": " + c.message);
    // The drawing open before stays.
    EXPECT_EQ(hst::designFileName(), kFixtures + "/locked_level.json");
    EXPECT_EQ(hstModelRef_getActive()->name, "Plan");
    EXPECT_EQ(tcbP->activeStyle, 2);
  }
}

// One content rule per row. Element rows give the elements of a model whose only level is 1 "A".
TEST_F(DesignTest, ContentErrors) {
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
      {nullptr, R"({"uorPerSub": 0})", "/models/0/uorPerSub: expected a number above 0"},
      {nullptr, R"({"master": 1})", "/models/0/master: expected true or false"},
      {nullptr, R"([])", "/models/0: expected an object"},
  };
  for (const Case& c : cases) {
    std::string model =
        c.elements != nullptr
            ? std::string(R"({"levels": [{"id": 1, "name": "A"}], "elements": [)") + c.elements + "]}"
            : c.model;
    SCOPED_TRACE(model);
    std::string text = std::string(R"({"format": "hst-design", "version": 1, "models": [)") + model + "]}";
    std::string error;
    EXPECT_EQ(hst::openDesignText(text, "t.json", &error), HST_ERR_BAD_FORMAT);
    EXPECT_EQ(error, std::string("t.json: ") + c.message);
    EXPECT_EQ(hst::designFileName(), "");  // the empty drawing stays
  }
}

TEST_F(DesignTest, TopLevelErrors) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"([])", "expected an object"},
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
    EXPECT_EQ(hst::openDesignText(c.text, "t.json", &error), HST_ERR_BAD_FORMAT);
    EXPECT_EQ(error, std::string("t.json: ") + c.message);
  }
}

// What the registered callback saw: (file name, state, active model at that moment).
struct Notice {
  std::string fileName;
  intptr_t state;
  std::string activeModel;
};
std::vector<Notice> notices;

int onNewDesign(intptr_t fileName, intptr_t state, intptr_t) {
  notices.push_back({reinterpret_cast<const char*>(fileName), state, hstModelRef_getActive()->name});
  return 0;
}

TEST_F(DesignTest, OpenRaisesSystemFunction1AroundTheSwitch) {
  hst::Task* task = hst::addTask("TEST", "");
  {
    hst::TaskScope scope(task);
    ASSERT_EQ(hstSystem_setFunction(1, onNewDesign), HST_SUCCESS);
  }
  notices.clear();
  const std::string path = kFixtures + "/locked_level.json";
  open(path);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].fileName, path);
  EXPECT_EQ(notices[0].state, 0);
  EXPECT_EQ(notices[0].activeModel, "Default");  // the old drawing is still open
  EXPECT_EQ(notices[1].fileName, path);
  EXPECT_EQ(notices[1].state, 1);
  EXPECT_EQ(notices[1].activeModel, "Plan");

  // A failed open raises nothing.
  notices.clear();
  std::string error;
  EXPECT_NE(hst::openDesignFile(kFixtures + "/bad_syntax.json", &error), HST_SUCCESS);
  EXPECT_NE(hst::openDesignFile(kFixtures + "/bad_unknown_level.json", &error), HST_SUCCESS);
  EXPECT_NE(hst::openDesignFile(kFixtures + "/no_such_file.json", &error), HST_SUCCESS);
  EXPECT_TRUE(notices.empty());

  // The empty drawing is announced the same way; a reset is silent.
  hst::makeEmptyDesign();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].fileName, "");
  EXPECT_EQ(notices[1].activeModel, "Default");
  notices.clear();
  hst::resetModels();
  EXPECT_TRUE(notices.empty());
  hst::removeTask(task);
}

TEST_F(DesignTest, ModelsOfAClosedDesignAreNoModels) {
  open(kSample);
  DgnModelRefP old = hstModelRef_getActive();
  open(kFixtures + "/minimal.json");
  EXPECT_FALSE(hst::isModel(old));
  EXPECT_EQ(hstModelRef_getUorPerSub(old), 0.0);
  EXPECT_EQ(hst::elementCount(old), 0u);
  EXPECT_EQ(hst::elementAt(old, 0), nullptr);
  uint32_t highest = 0;
  EXPECT_EQ(hstLevelTable_getHighestLevelId(&highest, old), HST_ERR_BAD_ARG);
}

TEST(DesignFormat, EveryKindIsDocumented) {
  std::ifstream in(std::string(HST_SOURCE_DIR) + "/docs/design-format.md");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  for (const kinds::KindDef* k = kinds::kKinds; k->kind != nullptr; ++k)
    EXPECT_NE(text.str().find("| `" + std::string(k->kind) + "` | " + std::to_string(k->type) + " |"),
              std::string::npos)
        << k->kind;
}

}  // namespace
