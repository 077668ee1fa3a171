// The view renderer: pictures of a small drawing read back pixel by pixel where known elements lie (colour,
// fill, hole, by-level colour, an evaluated B-spline, text, the highlight, the display set), SVG and PDF as
// files another program reads, and the layered drawing of a large drawing against the single pass.
#include <gtest/gtest.h>
#include <hst/select.h>
#include <hst/view.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "design/reader.h"
#include "dxf/dxf.h"
#include "import/import.h"
#include "model/design.h"
#include "render/render.h"
#include "select/selection.h"
#include "support/font_cache.h"
#include "support/test_support.h"
#include "view/views.h"

namespace {

using hst::render::ViewOptions;

const std::string kFixture = std::string(HST_TEST_FIXTURES) + "/render.json";

// A picture read back: pixels as 0xRRGGBB.
class Picture {
 public:
  explicit Picture(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Picture() { cairo_surface_destroy(surface_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return cairo_image_surface_get_width(surface_); }
  int height() const { return cairo_image_surface_get_height(surface_); }
  uint32_t at(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }

 private:
  cairo_surface_t* surface_;
};

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::view::resetViews();
    hst::select::resetSelection();
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
    model_ = hstModelRef_getActive();
  }
  void TearDown() override {
    hst::view::resetViews();
    hst::select::resetSelection();
    hst::model::resetModels();
  }

  uint32_t position(uint64_t id) { return hst::model::findElementById(model_, id); }

  // The fixture's window 0,0 to 1000,1000 on 100 x 100 pixels: world (x, y) is pixel (x / 10, 100 - y / 10).
  std::string draw(int view, const std::string& name, int64_t mark = -1) {
    ViewOptions options;
    options.mark = mark;
    options.width = options.height = 100;
    options.window = true;
    options.x1 = 0, options.y1 = 0, options.x2 = 1000, options.y2 = 1000;
    const std::string path = dir_.file(name);
    std::string error;
    EXPECT_EQ(hst::render::drawView(view, path, options, &error, nullptr), HST_SUCCESS) << error;
    return path;
  }

  hst::testing::TempDir dir_{"render"};
  DgnModelRefP model_ = nullptr;
};

constexpr uint32_t kBackground = hst::render::kBackgroundRgb;

TEST_F(RenderTest, ElementsAreDrawnInTheirColoursWhereTheyLie) {
  Picture picture(draw(0, "plain.png"));
  ASSERT_TRUE(picture.ok());
  ASSERT_EQ(picture.width(), 100);
  const struct {
    const char* what;
    int x, y;
    uint32_t rgb;
  } kCases[] = {
      {"a line of colour 3", 50, 90, hst::render::colorRgb(3)},
      {"inside a filled shape", 20, 60, hst::render::colorRgb(2)},
      {"inside a shape that is not filled", 50, 60, kBackground},
      {"inside a hole of a filled cell", 80, 60, kBackground},
      {"the cell's fill outside its hole", 72, 68, hst::render::colorRgb(1)},
      {"a line by level takes its level's colour", 50, 35, hst::render::colorRgb(4)},
      {"a B-spline through its evaluated middle", 50, 7, hst::render::colorRgb(6)},
      {"not along its control polygon", 50, 0, kBackground},
      {"left of a text's origin", 5, 21, kBackground},
      {"a line of weight 2 is three pixels wide", 50, 89, hst::render::colorRgb(3)},
      {"and no wider", 50, 87, kBackground},
      {"an arc runs counter-clockwise from its start", 17, 82, hst::render::colorRgb(5)},
      {"and not the other way", 17, 87, kBackground},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(picture.at(c.x, c.y), c.rgb) << std::hex << picture.at(c.x, c.y);
  }
  // The text "HH" stands on its origin (10, 24), six pixels high: its strokes show in colour 7, cyan (their
  // edges blended with the background).
  int textPixels = 0;
  for (int y = 17; y <= 24; ++y)
    for (int x = 10; x <= 22; ++x) {
      const uint32_t p = picture.at(x, y);
      textPixels += (p >> 16 & 255) < 0x60 && (p >> 8 & 255) > 0x80 && (p & 255) > 0x80;
    }
  EXPECT_GE(textPixels, 6);
  // Line style 2 (medium dash) leaves gaps along its row (75), the solid line none along its own (90).
  int dashGaps = 0, solidGaps = 0;
  for (int x = 11; x < 90; ++x) {
    dashGaps += picture.at(x, 75) == kBackground;
    solidGaps += picture.at(x, 90) == kBackground;
  }
  EXPECT_GE(dashGaps, 10);
  EXPECT_EQ(solidGaps, 0);
}

// The lines of the shown-symbology fixture lie at y = 105, 205, ... 805, each drawn in the colour that the
// property query reports it is shown with (tests/hst/properties_test.cc has the same table): by level, by
// cell through nested cells, by cell with no cell holding it, a solid's display component by cell.
// Three lines of a DXF drawing: colour 1 at y 250 of lineweight 1.40 mm, colour 3 at y 500 of 0.50 mm,
// colour 5 at y 750 of 0.25 mm.
constexpr char kDxfLines[] =
    "0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n62\n1\n370\n140\n10\n100\n20\n250\n11\n900\n21\n250\n"
    "0\nLINE\n8\n0\n62\n3\n370\n50\n10\n100\n20\n500\n11\n900\n21\n500\n"
    "0\nLINE\n8\n0\n62\n5\n370\n25\n10\n100\n20\n750\n11\n900\n21\n750\n"
    "0\nENDSEC\n0\nEOF\n";

// A drawing imported from DXF is drawn with the DXF colour index and lineweights, as the program that made
// it drew it: its colour 1 is red and 5 blue, where the host's table has 1 blue and 5 magenta, and a line
// is as wide as its lineweight on a screen of 96 pixels an inch, at least a pixel (where a host weight is
// 1 + weight pixels: a 0.50 mm line, weight 11, would be 12 pixels wide).
TEST_F(RenderTest, ADxfDrawingIsDrawnWithTheDxfColoursAndLineweights) {
  EXPECT_EQ(hst::render::colorRgb(1), 0x0000FFu);
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(kDxfLines, "lines.dxf", nullptr, &error), HST_SUCCESS) << error;
  Picture picture(draw(0, "dxf.png"));
  ASSERT_TRUE(picture.ok());
  // Down the middle column each line lights its own channel only; its light summed over the rows, as a
  // share of full light above the background, is its width in pixels (the edges antialiased; the other lines'
  // rows hold less of it than the background).
  const struct {
    const char* what;
    int shift;  // the channel: 16 red, 8 green, 0 blue
    double pixels;
  } kLines[] = {{"colour 1, 1.40 mm", 16, 140 * 96 / 2540.0},
                {"colour 3, 0.50 mm", 8, 50 * 96 / 2540.0},
                {"colour 5, 0.25 mm: one pixel", 0, 1.0}};
  for (const auto& line : kLines) {
    SCOPED_TRACE(line.what);
    const double background = kBackground >> line.shift & 255;
    double width = 0;
    int fullest = 0;
    for (int y = 0; y < picture.height(); ++y) {
      const uint32_t level = picture.at(50, y) >> line.shift & 255;
      width += std::max(0.0, (level - background) / (255 - background));
      if (level > (picture.at(50, fullest) >> line.shift & 255)) fullest = y;
    }
    EXPECT_NEAR(width, line.pixels, 0.35);
    if (line.pixels > 3) {
      EXPECT_EQ(picture.at(50, fullest), 0xFF0000u);  // its middle is the colour itself
    }
  }
  EXPECT_EQ(hst::render::colorRgb(1), 0xFF0000u);  // the swatches of the dialogs follow
  // The index's rule: 10 is red, 11 red half-saturated, 12 red at 0.65; 250 to 255 greys.
  EXPECT_EQ(hst::render::colorRgb(10), 0xFF0000u);
  EXPECT_EQ(hst::render::colorRgb(11), 0xFF7F7Fu);
  EXPECT_EQ(hst::render::colorRgb(12), 0xA50000u);
  EXPECT_EQ(hst::render::colorRgb(30), 0xFF7F00u);
  EXPECT_EQ(hst::render::colorRgb(250), 0x333333u);
}

// Two lines of a DXF drawing, 1.40 mm wide, by linetypes whose names say nothing: at y 250 one whose
// pattern has no elements (continuous), second in the table, at y 750 one of a dash and a gap, first.
constexpr char kDxfLinetypes[] =
    "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n"
    "0\nLTYPE\n2\nODD\n70\n0\n72\n65\n73\n2\n40\n0.75\n49\n0.5\n49\n-0.25\n"
    "0\nLTYPE\n2\nK5LT32768\n70\n0\n72\n65\n73\n0\n40\n0.0\n"
    "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
    "0\nLINE\n8\n0\n6\nK5LT32768\n62\n1\n370\n140\n10\n100\n20\n250\n11\n900\n21\n250\n"
    "0\nLINE\n8\n0\n6\nODD\n62\n5\n370\n140\n10\n100\n20\n750\n11\n900\n21\n750\n"
    "0\nENDSEC\n0\nEOF\n";

// A DXF linetype is drawn as its own pattern looks: without gaps it is solid, whatever its place in the
// table (a style's number there is its table order, not a host style).
TEST_F(RenderTest, ADxfLinetypeIsDrawnAsItsPattern) {
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(kDxfLinetypes, "linetypes.dxf", nullptr, &error), HST_SUCCESS) << error;
  Picture picture(draw(0, "linetypes.png"));
  ASSERT_TRUE(picture.ok());
  int solidGaps = 0, dashedGaps = 0;
  for (int x = 15; x < 85; ++x) {
    solidGaps += picture.at(x, 75) != 0xFF0000u;
    dashedGaps += picture.at(x, 25) != 0x0000FFu;
  }
  EXPECT_EQ(solidGaps, 0);
  EXPECT_GE(dashedGaps, 5);
}

// The fit holds a text by the rectangle its characters stand in, so that a drawing with long texts (a
// title block's) fills the view: a line from (0, 0) to (1000, 0) and a text of 20 characters 40 wide and 40
// high, left of, centred on and right of its origin, and turned a quarter.
TEST_F(RenderTest, TheFitHoldsATextByItsCharacters) {
  const struct {
    const char* what;
    int justification;
    const char* origin;
    int rotation;
    bool across;    // the window's extent to check: across (x) or up (y)
    double lo, hi;  // what it must hold
  } kCases[] = {{"left of its origin", 0, "[0, 100]", 0, true, 0, 1000},
                {"centred on its origin", 3, "[500, 100]", 0, true, 0, 1000},
                {"right of its origin", 6, "[1000, 100]", 0, true, 0, 1000},
                {"turned a quarter", 0, "[0, 100]", 90, false, 0, 900}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir_.file("text.json");
    std::ofstream(path)
        << (std::string(R"({"format": "hst-design", "version": 1, "models": [{"name": "T", "uorPerSub": 1,
          "levels": [{"id": 1, "name": "One", "color": 3}], "elements": [
          {"kind": "line", "id": 1, "level": 1, "points": [[0, 0], [1000, 0]]},
          {"kind": "text", "id": 2, "level": 1, "string": "ABCDEFGHIJKLMNOPQRST", "height": 40, "width": 40,
           "justification": )") +
            std::to_string(c.justification) + R"(, "origin": )" + c.origin + R"(, "rotation": )" +
            std::to_string(c.rotation) + "}]}]}");
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(path, &error), HST_SUCCESS) << error;
    ViewOptions options;
    options.width = 200, options.height = 100;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(hst::render::pictureWindow(0, options, &x0, &y0, &x1, &y1, &error), HST_SUCCESS) << error;
    const double lo = c.across ? x0 : y0, hi = c.across ? x1 : y1;
    EXPECT_LE(lo, c.lo);
    EXPECT_GE(hi, c.hi);
    // Before, the fit took the text's length every way from its origin: 1,600 units or more.
    EXPECT_LT(hi - lo, 1.25 * (c.hi - c.lo)) << lo << " " << hi;
  }
}

TEST_F(RenderTest, ByLevelAndByCellAreDrawnAsTheyAreShown) {
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(std::string(HST_TEST_FIXTURES) + "/shown.json", &error), HST_SUCCESS)
      << error;
  Picture picture(draw(0, "shown.png"));
  ASSERT_TRUE(picture.ok());
  const struct {
    uint64_t id;
    int y;  // the world y of the line
    uint32_t color;
  } kRows[] = {{1, 105, 1}, {2, 205, 7}, {4, 305, 2},  {6, 405, 2},
               {7, 505, 5}, {8, 605, 2}, {10, 705, 4}, {11, 805, 6}};
  for (const auto& row : kRows) {
    SCOPED_TRACE("element " + std::to_string(row.id));
    const int py = 100 - row.y / 10 - 1;  // the pixel row the line covers whole, whatever its weight
    int inColour = 0;
    for (int x = 11; x < 90; ++x) inColour += picture.at(x, py) == hst::render::colorRgb(row.color);
    EXPECT_GE(inColour, 10);
  }
}

TEST_F(RenderTest, TheSelectionIsHighlightedInEveryView) {
  ASSERT_EQ(hst::select::selectionSet().add(model_, position(7)), HST_SUCCESS);
  for (int view : {0, 1}) {
    SCOPED_TRACE(view);
    Picture picture(draw(view, "selected" + std::to_string(view) + ".png"));
    EXPECT_EQ(picture.at(50, 35), hst::render::kHighlightRgb);
    EXPECT_EQ(picture.at(50, 90), hst::render::colorRgb(3));  // the line not selected
    // A halo along the selected line's strokes, on both sides; none along the other.
    int above = 0, below = 0, other = 0;
    for (int d = 1; d <= 8; ++d) {
      above += picture.at(50, 35 - d) == hst::render::kHaloRgb;
      below += picture.at(50, 35 + d) == hst::render::kHaloRgb;
      other += (picture.at(50, 90 - d) == hst::render::kHaloRgb) +
               (picture.at(50, 90 + d) == hst::render::kHaloRgb);
    }
    EXPECT_GE(above, 1);
    EXPECT_GE(below, 1);
    EXPECT_EQ(other, 0);
  }
  // Neither the halo nor the mark is a colour an element may have, in the host's table or in DXF's.
  auto neitherHaloNorMark = [](const char* table) {
    SCOPED_TRACE(table);
    for (uint32_t c = 0; c < 256; ++c) {
      EXPECT_NE(hst::render::colorRgb(c), hst::render::kHaloRgb) << c;
      EXPECT_NE(hst::render::colorRgb(c), hst::render::kMarkRgb) << c;
    }
  };
  neitherHaloNorMark("host");
  std::string error;
  ASSERT_EQ(hst::dxf::openDxfText(kDxfLines, "lines.dxf", nullptr, &error), HST_SUCCESS) << error;
  neitherHaloNorMark("DXF");
  ASSERT_EQ(hst::import::openDesignFile(kFixture, &error), HST_SUCCESS) << error;
  model_ = hstModelRef_getActive();  // the fixture's model anew
  // A selected cell lights up with its components: its fill takes the highlight (within its components'
  // halos).
  hst::select::resetSelection();
  ASSERT_EQ(hst::select::selectionSet().add(model_, position(4)), HST_SUCCESS);
  Picture cell(draw(0, "cell.png"));
  int lit = 0;
  for (int y = 63; y <= 73; ++y)
    for (int x = 67; x <= 77; ++x) lit += cell.at(x, y) == hst::render::kHighlightRgb;
  EXPECT_GE(lit, 20);
  EXPECT_EQ(cell.at(80, 60), kBackground);
}

TEST_F(RenderTest, ThePickedElementIsMarkedAndAStateIsSharedByPictures) {
  auto marks = [](const Picture& picture) {
    int n = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) n += picture.at(x, y) == hst::render::kMarkRgb;
    return n;
  };
  EXPECT_EQ(marks(Picture(draw(0, "plain.png"))), 0);
  EXPECT_GT(marks(Picture(draw(0, "marked.png", position(7)))), 8);
  // A state taken once draws what the picture would take itself, until the host changes.
  std::string error;
  ViewOptions options;
  options.width = options.height = 100;
  options.state = hst::render::captureView(0, position(7), &error);
  ASSERT_NE(options.state, nullptr) << error;
  ASSERT_EQ(hst::select::selectionSet().add(model_, position(7)), HST_SUCCESS);
  std::string shared, own;
  ASSERT_EQ(hst::render::drawViewBytes(0, hst::render::Format::kPng, options, &shared, &error, nullptr),
            HST_SUCCESS);
  options.state = hst::render::captureView(0, position(7), &error);
  ASSERT_EQ(hst::render::drawViewBytes(0, hst::render::Format::kPng, options, &own, &error, nullptr),
            HST_SUCCESS);
  EXPECT_NE(shared, own);  // the first state was taken before the selection
  options.state = nullptr;
  options.mark = position(7);
  std::string fresh;
  ASSERT_EQ(hst::render::drawViewBytes(0, hst::render::Format::kPng, options, &fresh, &error, nullptr),
            HST_SUCCESS);
  EXPECT_EQ(fresh, own);
  // A state is for the view it was taken for.
  options.state = hst::render::captureView(1, -1, &error);
  ASSERT_NE(options.state, nullptr) << error;
  EXPECT_EQ(hst::render::drawViewBytes(0, hst::render::Format::kPng, options, &fresh, &error, nullptr),
            HST_ERR_BAD_ARG);
}

TEST_F(RenderTest, AViewShowingTheDisplaySetDrawsOnlyIt) {
  ASSERT_EQ(hst::view::displaySet().add(model_, position(1)), HST_SUCCESS);
  ASSERT_EQ(hstView_setDisplayControl(HST_VIEW_DISPLAY_SET_ONLY, 0, 1), HST_SUCCESS);
  Picture only(draw(0, "only.png"));
  EXPECT_EQ(only.at(50, 90), hst::render::colorRgb(3));
  EXPECT_EQ(only.at(20, 60), kBackground);
  EXPECT_EQ(only.at(50, 35), kBackground);
  Picture other(draw(1, "other.png"));  // control 53 is off in view 1
  EXPECT_EQ(other.at(20, 60), hst::render::colorRgb(2));
  // Its fit is to what it shows: the shown line's box, with the margin, inside the model's.
  ViewOptions options;
  options.width = options.height = 100;
  double shown[4], all[4];
  std::string error;
  ASSERT_EQ(hst::render::pictureWindow(0, options, &shown[0], &shown[1], &shown[2], &shown[3], &error),
            HST_SUCCESS)
      << error;
  ASSERT_EQ(hst::render::pictureWindow(1, options, &all[0], &all[1], &all[2], &all[3], &error), HST_SUCCESS);
  EXPECT_LT(shown[2] - shown[0], all[2] - all[0]);
  EXPECT_GE(shown[0], all[0]);
  EXPECT_LE(shown[2], all[2]);
}

TEST_F(RenderTest, APixelFindsTheElementDrawnThere) {
  ViewOptions options;
  options.width = options.height = 100;
  options.window = true;
  options.x1 = 0, options.y1 = 0, options.x2 = 1000, options.y2 = 1000;
  const struct {
    const char* what;
    double x, y;
    int64_t id;  // 0: none
  } kCases[] = {
      {"on a line", 50, 90.5, 1},
      {"inside a filled shape", 20, 60, 2},
      {"inside a shape that is not filled, far from its edges", 50, 60, 0},
      {"near the edge of a shape that is not filled", 41.5, 60, 3},
      {"a component's fill stands for its cell", 72, 68, 4},
      {"on nothing", 5, 3, 0},
      {"outside the picture", -50, 50, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    uint32_t found = 0;
    std::string error;
    const StatusInt status = hst::render::elementNear(0, options, c.x, c.y, 3, &found, &error);
    if (c.id == 0) {
      EXPECT_EQ(status, HST_ERR_NOT_FOUND);
      EXPECT_EQ(error, "no element there");
    } else {
      ASSERT_EQ(status, HST_SUCCESS) << error;
      EXPECT_EQ(found, position(static_cast<uint64_t>(c.id)));
    }
  }
  // A view showing only the display set finds only what it draws.
  ASSERT_EQ(hst::view::displaySet().add(model_, position(1)), HST_SUCCESS);
  ASSERT_EQ(hstView_setDisplayControl(HST_VIEW_DISPLAY_SET_ONLY, 0, 1), HST_SUCCESS);
  uint32_t found = 0;
  EXPECT_EQ(hst::render::elementNear(0, options, 20, 60, 3, &found, nullptr), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::render::elementNear(0, options, 50, 90.5, 3, &found, nullptr), HST_SUCCESS);
  EXPECT_EQ(found, position(1));
  std::string error;
  EXPECT_EQ(hst::render::elementNear(9, options, 50, 90, 3, &found, &error), HST_ERR_BAD_ARG);
  EXPECT_EQ(error, "view 9 does not exist (views 0 to 7)");
  // A point that is no number matches nothing rather than everything.
  for (double bad : {std::nan(""), HUGE_VAL}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(hst::render::elementNear(0, options, bad, 50, 3, &found, &error), HST_ERR_BAD_ARG);
    EXPECT_EQ(hst::render::elementNear(0, options, 50, bad, 3, &found, &error), HST_ERR_BAD_ARG);
  }
}

TEST_F(RenderTest, ThePictureWindowIsTheWindowWidenedToThePicture) {
  ViewOptions options;
  options.width = 200, options.height = 100;
  options.window = true;
  options.x1 = 0, options.y1 = 0, options.x2 = 1000, options.y2 = 1000;
  double x0, y0, x1, y1;
  std::string error;
  ASSERT_EQ(hst::render::pictureWindow(0, options, &x0, &y0, &x1, &y1, &error), HST_SUCCESS) << error;
  EXPECT_DOUBLE_EQ(x0, -500);
  EXPECT_DOUBLE_EQ(x1, 1500);
  EXPECT_DOUBLE_EQ(y0, 0);
  EXPECT_DOUBLE_EQ(y1, 1000);
  options.x2 = 0;
  EXPECT_EQ(hst::render::pictureWindow(0, options, &x0, &y0, &x1, &y1, &error), HST_ERR_BAD_ARG);
  EXPECT_EQ(error, "the window must have a width and a height");
}

TEST_F(RenderTest, TheFitShowsTheWholeModelWithAMargin) {
  ViewOptions options;
  options.width = 300, options.height = 200;
  std::string error;
  const std::string path = dir_.file("fit.png");
  ASSERT_EQ(hst::render::drawView(0, path, options, &error, nullptr), HST_SUCCESS) << error;
  Picture picture(path);
  ASSERT_EQ(picture.width(), 300);
  ASSERT_EQ(picture.height(), 200);
  int red = 0, border = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      red += picture.at(x, y) == hst::render::colorRgb(3);
      if ((y < 4 || y >= 196) && picture.at(x, y) != kBackground) ++border;
    }
  EXPECT_GT(red, 100);  // the red line, some 150 pixels long
  EXPECT_EQ(border, 0);
}

// Coordinates whose differences overflow (an imported line from -1e308 to 1e308) leave every other element
// drawn: in the fit, where the long line crosses the picture, and in a window on the short line.
TEST_F(RenderTest, CoordinatesThatOverflowTheirDifferenceDrawTheRest) {
  const std::string design = dir_.file("huge.json");
  std::ofstream(design) << R"({"format": "hst-design", "version": 1, "models": [{
    "levels": [{"id": 1, "name": "Default", "color": 3}],
    "elements": [
      {"kind": "line", "level": 1, "color": 3, "points": [[-1e308, -1e308], [1e308, 1e308]]},
      {"kind": "line", "level": 1, "color": 4, "points": [[0, 500], [1000, 500]]}]}]})";
  hst::view::resetViews();
  hst::model::resetModels();
  std::string error;
  ASSERT_EQ(hst::import::openDesignFile(design, &error), HST_SUCCESS) << error;
  const struct {
    const char* what;
    bool window;
    size_t drawn;
  } cases[] = {{"the fit", false, 2}, {"a window on the short line", true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewOptions options;
    options.width = options.height = 100;
    options.window = c.window;
    options.x1 = 0, options.y1 = 0, options.x2 = 1000, options.y2 = 1000;
    const std::string path = dir_.file("huge.png");
    size_t drawn = 0;
    ASSERT_EQ(hst::render::drawView(0, path, options, &error, &drawn), HST_SUCCESS) << error;
    EXPECT_EQ(drawn, c.drawn);
    Picture picture(path);
    ASSERT_TRUE(picture.ok());
    int colored = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) colored += picture.at(x, y) != kBackground;
    EXPECT_GT(colored, c.window ? 150 : 50);  // the short line across the window, and the long one
  }
}

TEST_F(RenderTest, SvgAndPdfAreWrittenThroughTheSameDrawing) {
  // Only the three lines shown: each one is one path of the SVG.
  for (uint64_t id : {1, 7, 9}) ASSERT_EQ(hst::view::displaySet().add(model_, position(id)), HST_SUCCESS);
  ASSERT_EQ(hstView_setDisplayControl(HST_VIEW_DISPLAY_SET_ONLY, 0, 1), HST_SUCCESS);
  const std::string svg = draw(0, "view.svg");
  xmlDocPtr doc = xmlReadFile(svg.c_str(), nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
  int paths = 0;
  std::vector<xmlNodePtr> stack{root};
  while (!stack.empty()) {
    xmlNodePtr node = stack.back();
    stack.pop_back();
    if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "path") == 0) ++paths;
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next) stack.push_back(child);
  }
  xmlFreeDoc(doc);
  EXPECT_EQ(paths, 3);

  const std::string text = hst::testing::slurp(draw(0, "view.pdf"));
  EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
  EXPECT_NE(text.find("%%EOF"), std::string::npos);
}

TEST_F(RenderTest, RefusesWhatItCannotDraw) {
  ViewOptions options;
  std::string error;
  EXPECT_EQ(hst::render::drawView(8, dir_.file("x.png"), options, &error, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::render::drawView(5, dir_.file("x.png"), options, &error, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(error, "view 5 is not active");
  EXPECT_EQ(hst::render::drawView(0, dir_.file("x.gif"), options, &error, nullptr), HST_ERR_BAD_ARG);
  EXPECT_EQ(hst::render::drawView(0, dir_.file("no/such/folder/x.png"), options, &error, nullptr),
            HST_ERR_IO);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// The element index answers for the design open now: after another is opened, a click and a view of a
// window find its element (a line reaching far past the window on both sides) and none of the first one's.
TEST_F(RenderTest, TheIndexFollowsTheOpenDesign) {
  uint32_t found = 0;
  ViewOptions options;
  options.width = options.height = 100;
  options.window = true;
  options.x1 = 0, options.y1 = 0, options.x2 = 1000, options.y2 = 1000;
  ASSERT_EQ(hst::render::elementNear(0, options, 50, 90.5, 3, &found, nullptr), HST_SUCCESS);
  ASSERT_EQ(found, position(1));
  std::string error;
  ASSERT_EQ(
      hst::design::openDesignText(
          "{\"format\":\"hst-design\",\"version\":1,\"models\":[{\"levels\":[{\"id\":1,\"name\":\"A\"}],"
          "\"elements\":[{\"kind\":\"line\",\"id\":5,\"level\":1,\"color\":4,\"weight\":2,"
          "\"points\":[[-1000000,500],[1000000,500]]}]}]}",
          "other.json", &error),
      HST_SUCCESS)
      << error;
  model_ = hstModelRef_getActive();
  EXPECT_EQ(hst::render::elementNear(0, options, 50, 90.5, 3, &found, nullptr), HST_ERR_NOT_FOUND);
  ASSERT_EQ(hst::render::elementNear(0, options, 50, 50, 3, &found, &error), HST_SUCCESS) << error;
  EXPECT_EQ(found, position(5));
  Picture picture(draw(0, "other.png"));
  EXPECT_EQ(picture.at(50, 50), hst::render::colorRgb(4));
  EXPECT_EQ(picture.at(50, 90), kBackground);
}

// A drawing of `count` overlapping elements of many colours, weights and line styles (any change of order
// would show): lines mostly, with filled shapes, texts, dimensions, cells holding a hole and filled complex
// shapes.
std::string randomDrawing(int count) {
  std::string json =
      "{\"format\":\"hst-design\",\"version\":1,\"models\":[{\"levels\":[{\"id\":1,\"name\":\"A\"}],"
      "\"elements\":[";
  uint64_t state = 12345;
  auto next = [&state](int n) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<int>(state % static_cast<uint64_t>(n));
  };
  auto point = [&next]() {
    return "[" + std::to_string(next(10000)) + "," + std::to_string(next(10000)) + "]";
  };
  auto head = [&next](const char* kind) {
    return std::string("{\"kind\":\"") + kind + "\",\"level\":1,\"color\":" + std::to_string(next(256)) +
           ",\"weight\":" + std::to_string(next(16)) + ",\"style\":" + std::to_string(next(8));
  };
  for (int i = 0; i < count;) {
    if (i != 0) json += ',';
    const int roll = next(100);
    if (roll < 90) {
      json += head("line") + ",\"points\":[" + point() + "," + point() + "]}";
      i += 1;
    } else if (roll < 95) {
      json += head("shape") + ",\"properties\":[\"filled\"],\"points\":[" + point() + "," + point() + "," +
              point() + "," + point() + "]}";
      i += 1;
    } else if (roll == 95) {
      json += head("dimension") + ",\"points\":[" + point() + "," + point() + "," + point() + "," + point() +
              "]}";
      i += 1;
    } else if (roll < 97) {
      json += head("text") + ",\"string\":\"Room " + std::to_string(i) +
              "\",\"height\":" + std::to_string(100 + next(400)) + ",\"origin\":" + point() + "}";
      i += 1;
    } else if (roll < 99) {
      const int x = next(9000), y = next(9000), w = 200 + next(800);
      auto square = [&](int x0, int y0, int side) {
        return "[[" + std::to_string(x0) + "," + std::to_string(y0) + "],[" + std::to_string(x0 + side) +
               "," + std::to_string(y0) + "],[" + std::to_string(x0 + side) + "," +
               std::to_string(y0 + side) + "],[" + std::to_string(x0) + "," + std::to_string(y0 + side) +
               "]]";
      };
      json += head("cell") + ",\"name\":\"C\",\"components\":[{\"kind\":\"shape\",\"level\":1," +
              "\"color\":\"bycell\",\"properties\":[\"filled\"],\"points\":" + square(x, y, w) +
              "},{\"kind\":\"shape\",\"level\":1,\"color\":3,\"properties\":[\"hole\"],\"points\":" +
              square(x + w / 4, y + w / 4, w / 2) + "}]}";
      i += 3;
    } else {
      json += head("complexShape") + ",\"properties\":[\"filled\"],\"components\":[" + head("lineString") +
              ",\"points\":[" + point() + "," + point() + "," + point() + "]}," + head("line") +
              ",\"points\":[" + point() + "," + point() + "]}]}";
      i += 3;
    }
  }
  json += "]}]}";
  return json;
}

// Every pixel of two pictures of one size that differs by more than `steps` in a channel.
int differingPixels(const Picture& a, const Picture& b, int steps) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a.at(x, y) >> shift & 255) -
                     static_cast<int>(b.at(x, y) >> shift & 255)) > steps) {
          ++differing;
          break;
        }
  return differing;
}

// A drawing large enough to be drawn in layers on several threads gives the picture of one pass in file
// order; a dense one (drawn without antialiasing, so that every pixel is painted whole or not at all)
// culled of its hidden elements, cell by cell, gives the very picture of every element drawn, and the same
// count of elements drawn: over the whole drawing, and in a window that cuts through it.
TEST(RenderLayers, TheLayeredAndTheCulledDrawingAreTheSinglePass) {
  const struct {
    const char* what;
    int elements;
    int width, height;
    bool window;
    unsigned threads;
    int steps;  // how far a channel may differ: blending rounds once more over a layer
  } kCases[] = {
      {"antialiased, in layers", 30000, 400, 300, false, 4, 2},
      {"dense, hidden elements culled", 100500, 400, 300, false, 4, 0},
      {"dense, culled, a window cutting through it", 100500, 1200, 900, true, 6, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_EQ(hst::design::openDesignText(randomDrawing(c.elements), "layers.json", &error), HST_SUCCESS)
        << error;
    DgnModelRefP model = hstModelRef_getActive();
    for (size_t i = 0; i < hst::model::elementCount(model); i += 7)
      hst::select::selectionSet().add(model, model->positions[i]);
    hst::testing::TempDir dir("layers");
    ViewOptions options;
    options.width = c.width, options.height = c.height;
    if (c.window)
      options.window = true, options.x1 = 2000, options.y1 = 3000, options.x2 = 6500, options.y2 = 6000;
    options.threads = 1;
    options.cullHidden = false;
    size_t drawnOne = 0, drawnMany = 0;
    ASSERT_EQ(hst::render::drawView(0, dir.file("one.png"), options, &error, &drawnOne), HST_SUCCESS)
        << error;
    options.threads = c.threads;
    options.cullHidden = true;
    ASSERT_EQ(hst::render::drawView(0, dir.file("many.png"), options, &error, &drawnMany), HST_SUCCESS)
        << error;
    Picture one(dir.file("one.png")), many(dir.file("many.png"));
    EXPECT_EQ(differingPixels(one, many, c.steps), 0);
    EXPECT_EQ(drawnOne, drawnMany);
    hst::select::resetSelection();
    hst::model::resetModels();
  }
}

// The page's tiles of a dense drawing, drawn a block at a time and kept: every tile is the very picture of
// its square drawn alone, whether it was drawn first, with the block of another, kept, waited for by
// several callers at once, or drawn again for a new state; a new state forgets the old one's tiles.
TEST(RenderTiles, ATileIsItsSquareDrawnAlone) {
  std::string error;
  ASSERT_EQ(hst::design::openDesignText(randomDrawing(100500), "tiles.json", &error), HST_SUCCESS) << error;
  DgnModelRefP model = hstModelRef_getActive();
  for (size_t i = 0; i < hst::model::elementCount(model); i += 5)
    hst::select::selectionSet().add(model, model->positions[i]);
  constexpr int kZoom = -12;  // tiles of 4,096 units: the drawing's 10,000 lie across three of them
  ViewOptions options;
  options.threads = 4;
  auto alone = [&](int64_t tx, int64_t ty) {
    ViewOptions tile = options;
    hst::render::tileWindow(kZoom, tx, ty, &tile);
    std::string bytes;
    EXPECT_EQ(hst::render::drawViewBytes(0, hst::render::Format::kPng, tile, &bytes, &error, nullptr),
              HST_SUCCESS)
        << error;
    return bytes;
  };
  auto tile = [&](int64_t tx, int64_t ty) {
    std::string bytes;
    EXPECT_EQ(hst::render::drawTile(0, kZoom, tx, ty, options, &bytes, &error), HST_SUCCESS) << error;
    return bytes;
  };
  auto same = [&](int64_t tx, int64_t ty, const std::string& bytes) {
    SCOPED_TRACE("tile " + std::to_string(tx) + "," + std::to_string(ty));
    const std::string expected = alone(tx, ty);
    EXPECT_FALSE(expected.empty());
    EXPECT_TRUE(bytes == expected);  // the same pixels, so the same PNG
  };

  options.state = hst::render::captureView(0, model->positions[100], &error);
  ASSERT_NE(options.state, nullptr) << error;
  // The first tile draws its block; the others of it are kept; (3, 3) lies past it and draws another.
  const struct { int64_t tx, ty; } kAsked[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 2}, {0, 0}, {3, 3}, {2, 2}};
  for (const auto& t : kAsked) same(t.tx, t.ty, tile(t.tx, t.ty));
  EXPECT_GT(hst::render::keptTiles().tiles, 25u);
  EXPECT_LE(hst::render::keptTiles().bytes, hst::render::kKeptTileBytes);

  // A new state (another selection, no mark): the old tiles are forgotten, and callers asking at once for
  // tiles of one block wait for the one that draws it.
  hst::select::resetSelection();
  for (size_t i = 0; i < hst::model::elementCount(model); i += 3)
    hst::select::selectionSet().add(model, model->positions[i]);
  const std::string before = tile(1, 1);
  options.state = hst::render::captureView(0, -1, &error);
  ASSERT_NE(options.state, nullptr) << error;
  std::vector<std::string> got(6);
  {
    std::vector<std::thread> callers;
    for (int c = 0; c < 6; ++c) callers.emplace_back([&, c] { got[c] = tile(c % 3, c / 3); });
    for (std::thread& t : callers) t.join();
  }
  for (int c = 0; c < 6; ++c) same(c % 3, c / 3, got[c]);
  EXPECT_FALSE(got[4] == before);
  EXPECT_EQ(hst::render::keptTiles().tiles, 25u);
  hst::select::resetSelection();
  hst::model::resetModels();
}

}  // namespace
