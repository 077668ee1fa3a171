// The type filter and its checks of cells, shared cells, texts and text nodes, judged on the elements of the
// fixture drawing with the criteria record set field by field.
#include <hst/elements.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "match/typefilter.h"
#include "pickattr/match_support.h"

namespace {

using namespace match_testing;

// ---- Type filter and per-type checks

TEST_F(MatchTest, TypeFilterKnowsTheKeywordTypesAndTagElementsOnly) {
  // Each row names an element, its type number and the answer expected while that type's bit has
  // not been cleared. The four rows that end in 0 (types 13, 20, 66 and 106) stand for types the
  // filter does not match at all.
  struct Case {
    uint64_t id;  // 0: the first tag element
    int type;
    int known;
  } cases[] = {
      {33, 2, 1},   {10, 3, 1},    {90, 4, 1},  {91, 6, 1},  {51, 7, 1},  {92, 11, 1},  {93, 12, 1},
      {95, 14, 1},  {98, 15, 1},   {99, 16, 1}, {50, 17, 1}, {73, 18, 1}, {70, 19, 1},  {100, 23, 1},
      {101, 24, 1}, {102, 27, 1},  {60, 33, 1}, {40, 35, 1}, {61, 36, 1}, {0, 37, 1},   {103, 87, 1},
      {104, 94, 1}, {105, 105, 1}, {63, 13, 0}, {64, 20, 0}, {62, 66, 0}, {65, 106, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    // An id of 0 is a marker, not an element id: that row finds its element by type instead.
    Elem e = c.id == 0 ? firstOfType(c.type) : read(c.id);
    // Guards the table against the drawing. If an id held another type, the filter's answer would
    // say nothing about this row, so the assertion ends the whole test here.
    ASSERT_EQ(hstElement_getType(e.data()), c.type);
    EXPECT_EQ(matchType(e.data(), e.model, e.pos), c.known);
    // Only this row's bit changes, so a 0 now comes from the element's own type and not from the
    // state of another one.
    setTypeBit(c.type, false);
    EXPECT_EQ(matchType(e.data(), e.model, e.pos), 0) << "with its bit clear";
    // Puts the bit back, so that no later row runs with an earlier type still cleared.
    setTypeBit(c.type, true);
  }
}

// Cells 35 and 37 follow bit 19 whatever bit 2 and the name list say: cell 35 with both bits set
// and the list "NOTHING" still gives 1, and with bit 2 alone it gives 0 even for the list
// "COLUMN". Cell 30 is the counterpart: bit 19 does nothing for it, and bit 2 with a fitting name
// lets it through.
TEST_F(MatchTest, CellWithSolidLinkageIsJudgedByTheSolidBitAlone) {
  struct Case {
    uint64_t id;
    bool solidBit;
    bool cellBit;
    const char* cellNames;
    int expected;
  } cases[] = {
      {35, true, false, "", 1},       {35, false, true, "", 0},     {35, true, true, "NOTHING", 1},
      {35, false, true, "COLUMN", 0}, {37, true, false, "", 1},     {37, false, true, "PIER", 0},
      {30, true, false, "", 0},       {30, false, true, "DOOR", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("cell " + std::to_string(c.id) + " solid " + std::to_string(c.solidBit) + " cell " +
                 std::to_string(c.cellBit) + " names \"" + c.cellNames + "\"");
    // Type 19 is the solid bit and type 2 the cell bit. Both bits and the list are written for
    // each row, because the record keeps what the row before left in it.
    setTypeBit(19, c.solidBit);
    setTypeBit(2, c.cellBit);
    std::strcpy(selectorGlobals.cellNames, c.cellNames);
    Elem e = read(c.id);
    EXPECT_EQ(matchType(e.data(), e.model, e.pos), c.expected);
  }
}

// The list is split at commas, empty items are dropped, and the rest must equal the whole name
// apart from case. "door, window" gives "door" and " window" with its blank, so cell 30 matches
// and cell 33 does not. An empty list restricts nothing, whereas ",,," is not empty but has no
// items, so it matches no cell.
TEST_F(MatchTest, CellNamesAreCommaSeparatedUntrimmedAndCaseBlind) {
  struct Case {
    const char* list;
    uint64_t id;  // 30 "DOOR", 33 "window", 39 ""
    int expected;
  } cases[] = {
      {"", 30, 1},
      {"", 33, 1},
      {"door", 30, 1},
      {"door", 33, 0},
      {"door,,window", 33, 1},
      {"door, window", 33, 0},
      {"door, window", 30, 1},
      {",,window,,", 33, 1},
      {",,,", 30, 0},
      {" door", 30, 0},
      {"DOOR ", 30, 0},
      {"WINDOW", 33, 1},
      {"win", 33, 0},
      {"windows", 33, 0},
      // Cell 39 has an empty name: no list item is ever empty.
      {"", 39, 1},
      {"door,,window", 39, 0},
      {",,,", 39, 0},
      {"door,", 39, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.list + "\" against cell " + std::to_string(c.id));
    // Clears the whole field and not just its start, so that nothing of a longer list from an
    // earlier row is left behind the new terminator.
    std::memset(selectorGlobals.cellNames, 0, sizeof selectorGlobals.cellNames);
    std::strcpy(selectorGlobals.cellNames, c.list);
    // Copied after the list is set, so the comparison below sees only what the two calls change.
    // Splitting the list in place, as strtok does by writing zeros over the separators, would fail
    // it.
    const SelectorGlobals before = selectorGlobals;
    Elem e = read(c.id);
    // The name check is called directly and then through the filter, which must pass its answer on
    // unchanged.
    EXPECT_EQ(matchCellName(e.data()), c.expected);
    EXPECT_EQ(matchType(e.data(), e.model, e.pos), c.expected);
    EXPECT_EQ(std::memcmp(&before, &selectorGlobals, sizeof before), 0) << "the criteria record changed";
  }
}

TEST_F(MatchTest, CellNamesUseTheWholeFieldButNeverReadPastIt) {
  Elem door = read(30);
  // 506 times 'x' and the five characters of ",door" make 511, which leaves one byte for the
  // terminator. A match therefore needs the last item to be read up to the end of the field.
  std::string full = std::string(kCellNamesSize - 1 - 5, 'x') + ",door";  // 511 characters: fits
  std::strcpy(selectorGlobals.cellNames, full.c_str());
  EXPECT_EQ(matchCellName(door.data()), 1);

  // A stored record whose list runs to the last byte without a terminator: the list ends at the capacity,
  // so its last item is "doo", whatever the next field holds.
  std::memset(selectorGlobals.cellNames, 'x', sizeof selectorGlobals.cellNames);
  // The comma lands on byte 507 and "door" on bytes 508 to 511. Byte 511 is the terminator's place
  // and is not read as part of the list, which leaves "doo".
  std::memcpy(selectorGlobals.cellNames + sizeof selectorGlobals.cellNames - 5, ",door", 5);
  // If this field follows cellNames directly, a reader that ran on would find "door" properly
  // ended by this zero and match cell 30. The expected 0 tells the two behaviours apart.
  selectorGlobals.sharedCellNames[0] = '\0';
  EXPECT_EQ(matchCellName(door.data()), 0);
}

// In several rows the other list would give the opposite answer: cell 41 "Plant" fails on the
// shared list "window" although the cell list names it, and cell 40 passes on an empty shared list
// although the cell list is "NOTHING".
TEST_F(MatchTest, SharedCellNamesComeFromTheirOwnList) {
  struct Case {
    const char* shared;
    const char* cells;
    uint64_t id;  // 40 "WINDOW", 41 "Plant"
    int expected;
  } cases[] = {
      {"", "NOTHING", 40, 1},     {"window", "", 40, 1},     {"plant,window", "", 41, 1},
      {"window", "Plant", 41, 0}, {"DOOR", "WINDOW", 40, 0}, {",plant", "", 41, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.shared + "\" against shared cell " + std::to_string(c.id));
    std::strcpy(selectorGlobals.sharedCellNames, c.shared);
    std::strcpy(selectorGlobals.cellNames, c.cells);
    Elem e = read(c.id);
    EXPECT_EQ(matchSharedCellName(e.data()), c.expected);
    EXPECT_EQ(matchType(e.data(), e.model, e.pos), c.expected);
  }
}

// Text 50: "Living Room", height 500, width 400, font 3, justification 2; the tolerance is 0.01 of 1000.
TEST_F(MatchTest, TextCriteriaWithSizesWithinTheTolerance) {
  // Each row sets a value together with its switch, and a value whose switch is off must not
  // count. Sizes may differ by 10 (0.01 of 1000): 490 and 510 pass for the height of 500, 489.99
  // and 510.01 do not. The string is searched for anywhere in the text and with regard to case, so
  // "g Ro" is found and "living" is not.
  struct Case {
    const char* what;
    std::function<void(SelectorGlobals&)> set;
    int expected;
  } cases[] = {
      {"nothing in force", [](SelectorGlobals&) {}, 1},
      {"font 3", [](SelectorGlobals& g) { g.textFontOn = 1, g.textFont = 3; }, 1},
      {"font 4", [](SelectorGlobals& g) { g.textFontOn = 1, g.textFont = 4; }, 0},
      {"font 4 not in force", [](SelectorGlobals& g) { g.textFontOn = 0, g.textFont = 4; }, 1},
      {"height 510, exactly the tolerance",
       [](SelectorGlobals& g) { g.textHeightOn = 1, g.textHeight = 510; }, 1},
      {"height 490", [](SelectorGlobals& g) { g.textHeightOn = 1, g.textHeight = 490; }, 1},
      {"height 510.01", [](SelectorGlobals& g) { g.textHeightOn = 1, g.textHeight = 510.01; }, 0},
      {"height 489.99", [](SelectorGlobals& g) { g.textHeightOn = 1, g.textHeight = 489.99; }, 0},
      {"width 410", [](SelectorGlobals& g) { g.textWidthOn = 1, g.textWidth = 410; }, 1},
      {"width 389.9", [](SelectorGlobals& g) { g.textWidthOn = 1, g.textWidth = 389.9; }, 0},
      {"width 500 (the height)", [](SelectorGlobals& g) { g.textWidthOn = 1, g.textWidth = 500; }, 0},
      {"string Living", [](SelectorGlobals& g) { g.textStringOn = 1, std::strcpy(g.textString, "Living"); },
       1},
      {"string g Ro", [](SelectorGlobals& g) { g.textStringOn = 1, std::strcpy(g.textString, "g Ro"); }, 1},
      {"string living", [](SelectorGlobals& g) { g.textStringOn = 1, std::strcpy(g.textString, "living"); },
       0},
      {"string empty", [](SelectorGlobals& g) { g.textStringOn = 1, g.textString[0] = '\0'; }, 1},
      {"string Rooms", [](SelectorGlobals& g) { g.textStringOn = 1, std::strcpy(g.textString, "Rooms"); }, 0},
      {"string off", [](SelectorGlobals& g) { g.textStringOn = 0, std::strcpy(g.textString, "Rooms"); }, 1},
      {"justification 2", [](SelectorGlobals& g) { g.textJustOn = 1, g.textJust = 2; }, 1},
      {"justification 3", [](SelectorGlobals& g) { g.textJustOn = 1, g.textJust = 3; }, 0},
      {"all right",
       [](SelectorGlobals& g) {
         // With all five criteria in force each has to hold; "Room" is enough for the string, as
         // it occurs within "Living Room".
         g.textFontOn = g.textHeightOn = g.textWidthOn = g.textStringOn = g.textJustOn = 1;
         g.textFont = 3, g.textHeight = 500, g.textWidth = 400, g.textJust = 2;
         std::strcpy(g.textString, "Room");
       },
       1},
  };
  Elem text = read(50);
  const SelectorGlobals start = selectorGlobals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored before the row's own settings go in. Otherwise a switch left on by an earlier row,
    // such as font 4, would fail the rows after it.
    selectorGlobals = start;
    c.set(selectorGlobals);
    EXPECT_EQ(matchText(text.data()), c.expected);
    EXPECT_EQ(matchType(text.data(), text.model, text.pos), c.expected);
  }
}

// Text node 51: height 300, width 250, font 5, justification 7; lines "First line" and "Second LINE".
TEST_F(MatchTest, TextNodeCriteriaAndTheSearchOfItsText) {
  // The sizes use the same tolerance of 10: 310 passes against 300 and 310.5 fails, 240 passes
  // against 250 and 239 fails. The search covers both lines of the node and regards case, so "st
  // li" is found in "First line" but "second" is not found in "Second LINE".
  struct Case {
    const char* what;
    std::function<void(SelectorGlobals&)> set;
    int expected;
  } cases[] = {
      {"nothing in force", [](SelectorGlobals&) {}, 1},
      {"font 5", [](SelectorGlobals& g) { g.nodeFontOn = 1, g.nodeFont = 5; }, 1},
      {"font 6", [](SelectorGlobals& g) { g.nodeFontOn = 1, g.nodeFont = 6; }, 0},
      {"height 310", [](SelectorGlobals& g) { g.nodeHeightOn = 1, g.nodeHeight = 310; }, 1},
      {"height 310.5", [](SelectorGlobals& g) { g.nodeHeightOn = 1, g.nodeHeight = 310.5; }, 0},
      {"width 240", [](SelectorGlobals& g) { g.nodeWidthOn = 1, g.nodeWidth = 240; }, 1},
      {"width 239", [](SelectorGlobals& g) { g.nodeWidthOn = 1, g.nodeWidth = 239; }, 0},
      {"justification 7", [](SelectorGlobals& g) { g.nodeJustOn = 1, g.nodeJust = 7; }, 1},
      {"justification 8", [](SelectorGlobals& g) { g.nodeJustOn = 1, g.nodeJust = 8; }, 0},
      {"search off", [](SelectorGlobals& g) { g.nodeStringOn = 0, std::strcpy(g.nodeString, "Nowhere"); }, 1},
      {"search Second", [](SelectorGlobals& g) { g.nodeStringOn = 1, std::strcpy(g.nodeString, "Second"); },
       1},
      {"search in the first line",
       [](SelectorGlobals& g) { g.nodeStringOn = 1, std::strcpy(g.nodeString, "st li"); }, 1},
      {"search with case",
       [](SelectorGlobals& g) { g.nodeStringOn = 1, std::strcpy(g.nodeString, "second"); }, 0},
      {"search Nowhere", [](SelectorGlobals& g) { g.nodeStringOn = 1, std::strcpy(g.nodeString, "Nowhere"); },
       0},
      {"search empty", [](SelectorGlobals& g) { g.nodeStringOn = 1, g.nodeString[0] = '\0'; }, 1},
      {"search found but font differs",
       [](SelectorGlobals& g) {
         // The search alone would succeed, since "First line" contains "line"; the font, 6 against
         // the node's 5, must still turn the answer to 0.
         g.nodeStringOn = 1, std::strcpy(g.nodeString, "line");
         g.nodeFontOn = 1, g.nodeFont = 6;
       },
       0},
  };
  Elem node = read(51);
  const SelectorGlobals start = selectorGlobals;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // As for the texts, each row starts from the same record, so only its own criteria are in
    // force.
    selectorGlobals = start;
    c.set(selectorGlobals);
    EXPECT_EQ(matchTextNode(node.data(), node.model, node.pos), c.expected);
    EXPECT_EQ(matchType(node.data(), node.model, node.pos), c.expected);
  }
}

TEST_F(MatchTest, TextNodeSearchReadsTheElementStoredAtThePosition) {
  // The node's own header with the position of text 50 "Living Room": the size and font come from the data
  // passed in, the searched text from the element stored at the position.
  Elem node = read(51);
  // Only the position of the text is kept; the element read for it is gone at the end of this
  // statement.
  const uint32_t textPos = read(50).pos;
  selectorGlobals.nodeStringOn = 1;
  std::strcpy(selectorGlobals.nodeString, "Living");
  EXPECT_EQ(matchTextNode(node.data(), plan_, textPos), 1);
  // "Second" occurs in the node passed in but not in text 50. The 0 at the text's position and the
  // 1 at the node's own position show that the search goes by the position alone.
  std::strcpy(selectorGlobals.nodeString, "Second");
  EXPECT_EQ(matchTextNode(node.data(), plan_, textPos), 0);
  EXPECT_EQ(matchTextNode(node.data(), plan_, node.pos), 1);
}

TEST_F(MatchTest, TextNodeSearchStringWithoutTerminatorIsCutAtItsCapacity) {
  Elem node = read(51);
  selectorGlobals.nodeStringOn = 1;
  // Leaves no zero byte in the field, so the search must stop at the field's size by itself.
  // Neither line of the node holds such a run of 'x', hence no match.
  std::memset(selectorGlobals.nodeString, 'x', sizeof selectorGlobals.nodeString);
  EXPECT_EQ(matchTextNode(node.data(), node.model, node.pos), 0);
}

}  // namespace
