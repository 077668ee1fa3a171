// The console's ELEMENTS line, on the fixture that holds every element kind and on a design made in the
// test.
#include <hst/model.h>

#include "design/reader.h"
#include "element_list.h"
#include "import/import.h"
#include "model/design.h"
#include "support/design_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ElementListTest = hst::testing::DesignFixtureTest;

// The console's line per element: the eight fixed fields, then the extra ones of each kind.
TEST_F(ElementListTest, ElementLines) {
  // The model reference is fetched only after the design is open, because hstModelRef_getActive
  // answers for the design that is active at the time of the call.
  open("kinds.json");
  DgnModelRefP model = hstModelRef_getActive();
  // Rows find their element by id, which often equals its type but need not: 201 is a type 3
  // element and 1904 a type 37 one. The file position is left out of the row and put in front at
  // run time, so a shift in the fixture's layout does not break the table.
  struct Case {
    uint64_t id;
    const char* line;  // after "<file position> "
  } cases[] = {
      {3, "id=3 type=3 level=1 color=1 style=2 weight=3 class=4 component=0"},
      {4, "id=4 type=4 level=2 color=bylevel style=bylevel weight=bylevel class=0 component=0"},
      {6, "id=6 type=6 level=1 color=6 style=0 weight=0 class=0 component=0 props=hole,filled"},
      {17, "id=17 type=17 level=1 color=0 style=0 weight=0 class=0 component=0 text=\"Grüße\""},
      {23, "id=23 type=23 level=1 color=0 style=0 weight=0 class=16 component=0"},
      {35, "id=35 type=35 level=1 color=0 style=0 weight=0 class=0 component=0 name=\"WINDOW\""},
      {94, "id=94 type=94 level=1 color=0 style=0 weight=0 class=0 component=0 file=\"scan.tif\""},
      {66,
       "id=66 type=66 level=1 color=255 style=0 weight=0 class=0 component=0 props=nonPlanar,nonSnappable"},
      {2,
       "id=2 type=2 level=1 color=2 style=0 weight=0 class=0 component=0 components=3 name=\"BOX\" "
       "props=attributes linkages=21038,500"},
      {201, "id=201 type=3 level=1 color=bycell style=0 weight=0 class=0 component=1"},
      {202, "id=202 type=2 level=2 color=0 style=0 weight=0 class=0 component=1 components=1 name=\"\""},
      {1904,
       "id=1904 type=37 level=1 color=0 style=0 weight=0 class=0 component=0 PART.LABEL=\"box \\\"A\\\"\" "
       "host=2"},
      {1905, "id=1905 type=37 level=1 color=0 style=0 weight=0 class=0 component=0 PART.COUNT=-32768 host=2"},
      {1907, "id=1907 type=37 level=1 color=0 style=0 weight=0 class=0 component=0 PART.MASS=12 host=19"},
      {1908,
       "id=1908 type=37 level=1 color=0 style=0 weight=0 class=0 component=0 PART.NOTE.EXTRA=\"\" host=19"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    uint32_t pos = hst::model::findElementById(model, c.id);
    // An assertion that ends the test, since kNoPosition is no place to describe an element from.
    ASSERT_NE(pos, hst::model::kNoPosition);
    EXPECT_EQ(hst::describeElement(model, pos), std::to_string(pos) + " " + c.line);
  }
  // The solid names the position of the component that gives its display parameters.
  uint32_t solid = hst::model::findElementById(model, 19);
  // This line cannot sit in the table: display= carries the file position of element 1903, not its
  // id, and that is known only once the design is open.
  EXPECT_EQ(hst::describeElement(model, solid),
            std::to_string(solid) +
                " id=19 type=19 level=1 color=bylevel style=0 weight=0 class=0 component=0 " +
                "components=3 display=" + std::to_string(hst::model::findElementById(model, 1903)));
  // A position inside the solid, where no element starts, gives an empty string and not a partial
  // line.
  EXPECT_EQ(hst::describeElement(model, solid + 8), "");

  // Texts are quoted with their control characters escaped; a double keeps its exact value.
  std::string error;
  // The raw string leaves escapes to the JSON reader, so the stored text is a, one backslash, b, a
  // line feed, a tab and c.
  ASSERT_EQ(hst::design::openDesignText(R"({"format": "hst-design", "version": 1, "models": [{
      "levels": [{"id": 1, "name": "A"}],
      "tagSets": [{"name": "S", "tags": [{"name": "D", "type": "double"}]}],
      "elements": [
        {"kind": "text", "id": 1, "level": 1, "height": 1, "string": "a\\b\n\tc", "properties": ["deleted"],
         "tags": [{"set": "S", "tag": "D", "value": 0.1, "id": 2}]}]}]})",
                                        "lines.json", &error),
            HST_SUCCESS)
      << error;
  // Fetched again because the second open changed the active design.
  model = hstModelRef_getActive();
  // The backslash prints doubled, the line feed as \x0A and the tab as \x09. A code has exactly
  // two hex digits, so the c after \x09 is read as text.
  EXPECT_EQ(hst::describeElement(model, 0),
            "0 id=1 type=17 level=1 color=0 style=0 weight=0 class=0 component=0 text=\"a\\\\b\\x0A\\x09c\" "
            "props=deleted");
  // The tag written inside the text is an element of its own, stored right after its host.
  uint32_t tag = hst::model::nextPosition(model, 0);
  // host= gives the host's id, 1, not its position, 0.
  EXPECT_EQ(hst::describeElement(model, tag),
            std::to_string(tag) +
                " id=2 type=37 level=1 color=0 style=0 weight=0 class=0 component=0 S.D=0.1 host=1");
}

}  // namespace
