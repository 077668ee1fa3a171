// What cells, shared cells, texts and text nodes hold, and TextBlock's carets, search and text, over the
// services fixture.
#include <hst/content.h>
#include <hst/elements.h>
#include <hst/elemhandle.h>
#include <hst/elemref.h>
#include <hst/elmdscr.h>
#include <hst/text.h>

#include "import/import.h"
#include "model/design.h"
#include "support/services_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using hst::testing::narrow;

// Reads names, strings, sizes and parameters out of cells, shared cells, texts and text nodes,
// first through the C extraction calls and then through TextBlock. The elements come from the
// services fixture by id: 20 and 23 are cells, 40 a shared cell, 50 a text, 60 a text node whose
// second line is 62, and 10 a line that holds no text. element() supplies what the C calls take,
// and ref() with model_ makes the handles for TextBlock. A wrong kind of element gives an error
// from the C calls but an empty block from TextBlock.
class ContentTest : public hst::testing::ServicesTest {};

TEST_F(ContentTest, CellAndSharedCellNames) {
  struct Row {
    uint64_t id;
    StatusInt status;
    const char* name;
  };
  const Row rows[] = {
      {20, HST_SUCCESS, "DOOR"},   {23, HST_SUCCESS, "KNOB"},  // a nested cell
      {40, HST_SUCCESS, "Window"},                             // a shared cell, by the cell call as well
      {10, HST_ERR_BAD_ARG, ""},                               // a line has no name
      {50, HST_ERR_BAD_ARG, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("element " + std::to_string(r.id));
    // Holds a letter beforehand, so the refused rows also prove that the name is emptied and not
    // just left alone.
    CXWChar name[512] = {u'x', 0};
    EXPECT_EQ(hstCell_extractName(name, 512, element(r.id)), r.status);
    EXPECT_EQ(narrow(name), r.name);
  }
  CXWChar cut[3];
  // Three units hold two letters and the null, so "DOOR" becomes "DO" and the status reports the
  // cut.
  EXPECT_EQ(hstCell_extractName(cut, 3, element(20)), HST_ERR_TRUNCATED);
  EXPECT_EQ(narrow(cut), "DO");
  EXPECT_EQ(hstCell_extractName(nullptr, 512, element(20)), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstCell_extractName(cut, 0, element(20)), HST_ERR_BAD_ARG);

  CXWChar name[512];
  HstPoint3d origin{};
  double scale = 0;
  EXPECT_EQ(hstSharedCell_extract(&origin, &scale, name, 512, element(40)), HST_SUCCESS);
  EXPECT_EQ(narrow(name), "Window");
  EXPECT_EQ(scale, 2.0);
  EXPECT_EQ(origin.x, 7.0);
  EXPECT_EQ(origin.y, 8.0);
  EXPECT_EQ(hstSharedCell_extract(nullptr, nullptr, name, 512, element(40)), HST_SUCCESS);
  // The reverse does not hold: the cell call accepts a shared cell, but this call refuses an
  // ordinary one. It also clears name, which still held "Window" from the call before.
  EXPECT_EQ(hstSharedCell_extract(nullptr, nullptr, name, 512, element(20)), HST_ERR_BAD_ARG)
      << "a cell is no shared cell";
  EXPECT_EQ(narrow(name), "");
}

TEST_F(ContentTest, TextGivesItsStringParametersAndSize) {
  char text[2048];
  HstTextParams params{};
  int32_t just = -1;
  HstTextSize size{};
  HstPoint3d origin{};
  double rotation = 0;
  ASSERT_EQ(hstText_extract(element(50), text, sizeof text, &params, &just, &size, &origin, &rotation),
            HST_SUCCESS);
  EXPECT_STREQ(text, "Hello World");
  EXPECT_EQ(params.font, 7);
  EXPECT_EQ(params.justification, 5);
  EXPECT_EQ(params.lineCount, 1u);
  // The justification comes out twice, by its own argument and inside the parameters, and the two
  // must agree.
  EXPECT_EQ(just, 5);
  EXPECT_EQ(size.width, 10.0);
  EXPECT_EQ(size.height, 12.5);
  EXPECT_EQ(origin.x, 1.0);
  EXPECT_EQ(rotation, 90.0);
  // Outputs the caller does not want may be null; a null text with size 0 does not count as cut.
  EXPECT_EQ(hstText_extract(element(50), nullptr, 0, nullptr, nullptr, &size, nullptr, nullptr), HST_SUCCESS);

  // Cut to fit, never inside a character: "Second LINE Ü" holds a two-byte character at the end.
  char small[14];
  // The text is 12 one-byte characters, the last a blank, and one two-byte letter: 14 bytes, or 15
  // with the null. A buffer of 14 has room for only half of that letter, so the result stops after
  // the blank.
  EXPECT_EQ(hstText_extract(element(62), small, sizeof small, nullptr, nullptr, nullptr, nullptr, nullptr),
            HST_ERR_TRUNCATED);
  EXPECT_STREQ(small, "Second LINE ");
  char fits[15];
  EXPECT_EQ(hstText_extract(element(62), fits, sizeof fits, nullptr, nullptr, nullptr, nullptr, nullptr),
            HST_SUCCESS);
  EXPECT_STREQ(fits, "Second LINE \xC3\x9C");

  // Overwrites the earlier text, so the empty string below must come from the refused call.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(hstText_extract(element(60), text, sizeof text, &params, nullptr, nullptr, nullptr, nullptr),
            HST_ERR_BAD_ARG)
      << "a text node is no text";
  EXPECT_STREQ(text, "");
}

TEST_F(ContentTest, TextNodeGivesItsSizeAndParameters) {
  HstTextSize size{};
  HstTextParams params{};
  double rotation = 0;
  // Starts away from zero, so the 0.0 expected below shows that the call wrote it.
  HstPoint3d origin{1, 1, 1};
  ASSERT_EQ(hstTextNode_extract(element(60), &size, &params, &rotation, &origin), HST_SUCCESS);
  EXPECT_EQ(size.width, 2.0);
  EXPECT_EQ(size.height, 3.0);
  EXPECT_EQ(params.font, 4);
  EXPECT_EQ(params.justification, 6);
  EXPECT_EQ(params.lineSpacing, 1.5);
  EXPECT_EQ(params.maxLineLength, 40u);
  EXPECT_EQ(params.lineCount, 2u);
  EXPECT_EQ(rotation, 10.0);
  EXPECT_EQ(origin.x, 0.0);
  // The two calls do not overlap: this one refuses a plain text, just as hstText_extract refuses a
  // node.
  EXPECT_EQ(hstTextNode_extract(element(50), &size, &params, nullptr, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstTextNode_extract(nullptr, &size, &params, nullptr, nullptr), HST_ERR_BAD_ARG);
}

// The lines are joined by one newline, and the result must be the same whether the handle was made
// from a reference or from a descriptor read into memory.
TEST_F(ContentTest, TextBlockOfANodeJoinsItsLines) {
  const std::u16string whole = u"first line\nSecond LINE \u00DC";
  ElemHandle onRef(ref(60), model_);
  TextBlock fromRef(onRef);
  EXPECT_EQ(fromRef.ToString(fromRef.Beginning(), fromRef.End()), whole);

  HstElmdscr* d = nullptr;
  ASSERT_NE(hstElmdscr_read(&d, hst::model::findElementById(model_, 60), model_, 0, nullptr), 0u);
  ElemHandle onDescr(d, true);
  TextBlock fromDescr(onDescr);
  EXPECT_EQ(fromDescr.ToString(fromDescr.Beginning(), fromDescr.End()), whole);

  TextBlock text(ElemHandle(ref(50), model_));
  EXPECT_EQ(text.ToString(text.Beginning(), text.End()), u"Hello World");
  TextBlock line(ElemHandle(ref(10), model_));
  // An element without text is no error: its block is empty, and its first and last carets are
  // equal.
  EXPECT_TRUE(line.IsEmpty());
  EXPECT_EQ(line.Beginning(), line.End());
  // Braces are needed here: with round brackets the line would declare a function, not a block.
  TextBlock none{ElemHandle()};
  EXPECT_TRUE(none.IsEmpty());
}

// Positions count UTF-16 units over the joined text, and the end is one past the last unit found:
// "first" is 0 to 5, "line" 6 to 10, the newline sits at 10, "Second" is 11 to 17, "LINE" 18 to 22
// and the last letter 23 to 24. A search backwards gives the last match in the range, so without
// case it finds "LINE", and with case it still has to return the lowercase one at 6.
TEST_F(ContentTest, FindTextHitsAndMisses) {
  TextBlock block(ElemHandle(ref(60), model_));
  struct Row {
    const char16_t* search;
    bool wholeWord, backwards, matchCase;
    StatusInt status;
    size_t start, end;  // of the occurrence, when found
  };
  const Row rows[] = {
      {u"first", false, false, true, HST_SUCCESS, 0, 5},
      {u"line", false, false, true, HST_SUCCESS, 6, 10},
      {u"line", false, true, true, HST_SUCCESS, 6, 10},    // "LINE" differs in case
      {u"line", false, true, false, HST_SUCCESS, 18, 22},  // without case: the last is "LINE"
      {u"LINE", false, false, true, HST_SUCCESS, 18, 22},
      {u"Line", false, false, true, HST_ERR_NOT_FOUND, 0, 0},
      {u"\u00FC", false, false, false, HST_SUCCESS, 23, 24},  // Latin-1 letters without case
      {u"\u00FC", false, false, true, HST_ERR_NOT_FOUND, 0, 0},
      {u"lin", true, false, true, HST_ERR_NOT_FOUND, 0, 0},  // not a whole word
      {u"line", true, false, true, HST_SUCCESS, 6, 10},
      {u"line\nSecond", false, false, true, HST_SUCCESS, 6, 17},  // across the line break
      {u"", false, false, true, HST_SUCCESS, 0, 0},               // the empty text occurs at the start
      {u"first line\nSecond LINE \u00DC!", false, false, true, HST_ERR_NOT_FOUND, 0, 0},  // longer
      {u"xyz", false, false, false, HST_ERR_NOT_FOUND, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(narrow(reinterpret_cast<const CXWChar*>(r.search)));
    bool found = !r.status;
    // Both start at the end of the block, so a miss that moved the start caret would be noticed
    // below.
    Caret start = block.End(), end = block.End();
    StatusInt status = block.FindText(&found, &start, &end, r.search, HST_LANGCODEPAGE_UTF16, r.wholeWord,
                                      r.backwards, r.matchCase, block.Beginning(), block.End());
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(found, r.status == HST_SUCCESS);
    if (r.status == HST_SUCCESS) {
      EXPECT_EQ(start.GetPosition(), r.start);
      EXPECT_EQ(end.GetPosition(), r.end);
    } else {
      EXPECT_EQ(start, block.End()) << "carets untouched on a miss";
    }
  }
}

TEST_F(ContentTest, FindTextSearchesWithinTheRangeOnly) {
  TextBlock block(ElemHandle(ref(60), model_));
  Caret a, b;
  bool found = false;
  // The range "first line" only: "Second" lies beyond it.
  ASSERT_EQ(block.FindText(&found, &a, &b, u"line", HST_LANGCODEPAGE_UTF16, false, false, true,
                           block.Beginning(), block.End()),
            HST_SUCCESS);
  // Kept in its own variable because the following searches are handed b as an output again. It
  // stands at position 10, just before the newline.
  Caret lineEnd = b;
  EXPECT_EQ(block.ToString(block.Beginning(), lineEnd), u"first line");
  // "Second" begins at 11, one past the end of this range, so it must not be found although the
  // block contains it.
  EXPECT_EQ(block.FindText(&found, &a, &b, u"Second", HST_LANGCODEPAGE_UTF16, false, false, true,
                           block.Beginning(), lineEnd),
            HST_ERR_NOT_FOUND);
  // With all three outputs null the status alone answers whether the text occurs.
  EXPECT_EQ(block.FindText(nullptr, nullptr, nullptr, u"line", HST_LANGCODEPAGE_UTF16, false, false, true,
                           block.Beginning(), block.End()),
            HST_SUCCESS);
  // A code page other than HST_LANGCODEPAGE_UTF16 is refused, even though the search text itself
  // would be found.
  EXPECT_EQ(
      block.FindText(&found, &a, &b, u"line", 65001, false, false, true, block.Beginning(), block.End()),
      HST_ERR_BAD_ARG);
  EXPECT_EQ(block.FindText(&found, &a, &b, nullptr, HST_LANGCODEPAGE_UTF16, false, false, true,
                           block.Beginning(), block.End()),
            HST_ERR_BAD_ARG);
  // A range whose start lies after its end is an error here, while ToString answers the same
  // reversed range with an empty text.
  EXPECT_EQ(block.FindText(&found, &a, &b, u"line", HST_LANGCODEPAGE_UTF16, false, false, true, block.End(),
                           block.Beginning()),
            HST_ERR_BAD_ARG);
  EXPECT_FALSE(found);
  // An empty block: only the empty text occurs.
  TextBlock empty(ElemHandle(ref(10), model_));
  EXPECT_EQ(empty.FindText(&found, &a, &b, u"a", HST_LANGCODEPAGE_UTF16, false, false, true,
                           empty.Beginning(), empty.End()),
            HST_ERR_NOT_FOUND);
  // The empty text occurs even in an empty range, matching its hit at position 0 in the full
  // block.
  EXPECT_EQ(empty.FindText(&found, &a, &b, u"", HST_LANGCODEPAGE_UTF16, false, false, true, empty.Beginning(),
                           empty.End()),
            HST_SUCCESS);
  EXPECT_EQ(block.ToString(block.End(), block.Beginning()), u"");
}

// Builds blocks of different lengths in turn, many times over, so that anything left from an
// earlier block would appear in a later one: 24 units from the node, then 11 from the text, then
// none from the line.
TEST_F(ContentTest, TextBlocksStartFromNothingWhateverCameBefore) {
  for (int i = 0; i < 20; ++i) {
    {
      TextBlock node(ElemHandle(ref(60), model_));
      // 10 units for the first line, 1 for the newline and 13 for the second.
      ASSERT_EQ(node.End().GetPosition(), 24u);
    }
    TextBlock text(ElemHandle(ref(50), model_));
    ASSERT_EQ(text.ToString(text.Beginning(), text.End()), u"Hello World");
    TextBlock line(ElemHandle(ref(10), model_));
    ASSERT_TRUE(line.IsEmpty());
  }
}

TEST_F(ContentTest, CallsOnAHandleOfADesignThatHasGoneGiveAnEmptyBlock) {
  // Made while the first design is still open; opening a file below replaces that design and
  // leaves this handle referring to one that has gone.
  ElemHandle h(ref(60), model_);
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  TextBlock block(h);
  // The stale handle must be recognised and treated like one without text, not followed into the
  // old design.
  EXPECT_TRUE(block.IsEmpty());
  // Looks the model up in the newly opened design, so that model_ does not stay on the one that
  // has gone.
  model_ = hst::model::findModel("Main");
}

}  // namespace
