// The console's VIEW command: a view of the bundled drawing written as a picture, with the selection the
// plug-in made lit up in it, and every option error given as one error line.
#include <gtest/gtest.h>

#include <cairo.h>

#include <sstream>
#include <string>

#include "console.h"
#include "host/reset.h"
#include "render/render.h"
#include "support/font_cache.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace {

const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

class ConsoleView : public ::testing::Test {
 protected:
  void SetUp() override {
    hst::ConsoleOptions options;
    options.design = kSample;
    options.apps = {"pickattr"};
    ASSERT_EQ(console_.start(options), 0) << err_.str();
    out_.str("");
  }
  void TearDown() override { hst::host::resetHost(); }

  // Runs `line`; returns what it printed, or the error line when `fails`.
  std::string run(const std::string& line, bool fails = false) {
    out_.str(""), err_.str("");
    EXPECT_EQ(console_.execute(line), !fails) << line << ": " << err_.str();
    return fails ? err_.str() : out_.str();
  }

  // The pixel (x, y) of a PNG as 0xRRGGBB.
  static uint32_t pixel(const std::string& path, int x, int y) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS) << path;
    uint32_t p = 0;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
      p = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
    }
    cairo_surface_destroy(s);
    return p;
  }

  hst::testing::TempDir dir_{"view"};
  std::ostringstream out_, err_;
  hst::Console console_{out_, err_};
};

// The hst program draws a view and ends as any session does: in a sanitizer build too, where fontconfig's
// caches would otherwise be reported as leaks at exit and fail it.
TEST(ConsoleViewProgram, ASessionThatDrewAViewEndsCleanly) {
  hst::testing::TempDir dir("viewprogram");
  const hst::testing::ProgramRun run =
      hst::testing::runProgram("VIEW 0 " + dir.file("plan.png") + "\nVIEW 0 " + dir.file("plan.svg") + "\n",
                               "--design " + kSample + " --app pickattr");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// The window 0,-500 to 5000,4500 on 500 x 500 pixels: the filled shape 106 (2000..3500 by -100..100, colour
// 1) covers pixel (275, 450).
TEST_F(ConsoleView, WritesTheViewWithTheSelectionTheKeyInsMade) {
  const std::string before = dir_.file("before.png"), after = dir_.file("after.png");
  EXPECT_EQ(run("VIEW 0 " + before + " --size 500x500 --window 0 -500 5000 4500"),
            "view 0 -> " + before + " (500x500, 22 elements drawn)\n");
  EXPECT_EQ(pixel(before, 275, 450), hst::render::colorRgb(1));

  run("PICKATTR TYPE NONE");
  run("PICKATTR TYPE SHAPE");
  run("PICKATTR EXECUTE");
  ASSERT_NE(run("SELECTION").find("id=106 type=6"), std::string::npos);
  run("VIEW 1 " + after + " --size 500x500 --window 0 -500 5000 4500");
  EXPECT_EQ(pixel(after, 275, 450), hst::render::kHighlightRgb);

  // Without options the view is 1600 x 1000 and fits the model; SVG and PDF by their suffixes.
  EXPECT_EQ(run("VIEW 0 " + dir_.file("plan.svg")),
            "view 0 -> " + dir_.file("plan.svg") + " (1600x1000, 44 elements drawn)\n");
  EXPECT_NE(run("VIEW 0 " + dir_.file("plan.PDF")).find("(1600x1000"), std::string::npos);
}

// The plug-in's display mode switches control 53 on in the active views: they draw only what it displays.
TEST_F(ConsoleView, TheDisplayModeLimitsTheViews) {
  run("PICKATTR MODE DISPLAY");
  run("PICKATTR TYPE NONE");
  run("PICKATTR TYPE ELLIPSE");
  run("PICKATTR EXECUTE");
  ASSERT_EQ(run("DISPLAY").rfind("display 2 views=0,1,2,3\n", 0), 0u);
  const std::string only = dir_.file("only.png");
  EXPECT_EQ(run("VIEW 2 " + only), "view 2 -> " + only + " (1600x1000, 2 elements drawn)\n");
}

TEST_F(ConsoleView, OptionErrorsAreErrorLines) {
  const std::string png = dir_.file("x.png");
  const struct {
    std::string line;
    std::string error;
  } kCases[] = {
      {"VIEW", "usage: VIEW <view> <file>"},
      {"VIEW 0", "usage: VIEW <view> <file>"},
      {"VIEW one " + png, "usage: VIEW <view> <file>"},
      {"VIEW 8 " + png, "view 8 does not exist (views 0 to 7)"},
      {"VIEW 5 " + png, "view 5 is not active"},
      {"VIEW 0 " + dir_.file("x.gif"), "the file must end in .png, .svg or .pdf"},
      {"VIEW 0 " + png + " --size 0x10", "--size expects <width>x<height>, each from 1 to 16384, not 0x10"},
      {"VIEW 0 " + png + " --size 640", "--size expects <width>x<height>"},
      {"VIEW 0 " + png + " --size", "--size expects <width>x<height>"},
      {"VIEW 0 " + png + " --size 20000x10", "not 20000x10"},
      {"VIEW 0 " + png + " --window 0 0 100", "--window expects four numbers <x1> <y1> <x2> <y2>"},
      {"VIEW 0 " + png + " --window 0 0 a 100", "--window expects four numbers"},
      {"VIEW 0 " + png + " --window 0 0 0 100", "the window must have a width and a height"},
      {"VIEW 0 " + png + " --zoom 2", "unknown option --zoom"},
      {"VIEW 0 " + dir_.file("no/such/x.png"), "cannot write " + dir_.file("no/such/x.png")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::string error = run(c.line, true);
    EXPECT_EQ(error.rfind("error: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;  // one line
  }
  EXPECT_NE(hst::Console::help().find("VIEW <view> <file> [--size <width>x<height>]"), std::string::npos);
}

}  // namespace
