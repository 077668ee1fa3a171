// The view renderer: draws one of the host's views of the active model as a picture, PNG, SVG or PDF, through
// cairo's one drawing interface (docs/views.md says what is drawn and how).
//
// Drawing reads the elements where they lie in the model's store, in file order, and copies none of them; the
// views' state (the display set and control 53), the selection set and the level table are read as they
// stand when drawView is called. A large drawing is measured and drawn as a PNG on several threads, each
// taking a run of elements in file order onto a layer of its own; nothing the threads read changes while
// they run (they read the store and tables made before they start, and call no host function), and drawView
// returns after they have all ended. The caller owns the file written.
#pragma once

#include <hst/base.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace hst::render {

enum class Format { kPng, kSvg, kPdf };

// The picture's format by the suffix of `path` (".png", ".svg", ".pdf", in any case). False for any other.
bool formatForPath(const std::string& path, Format* format);

struct ViewOptions {
  int width = 1600;                       // pixels for a PNG, points for SVG and PDF; 1 to kMaxSide
  int height = 1000;                      // the same
  bool window = false;                    // false: fit to the model; true: show the rectangle below
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the window's corners, units of resolution
  unsigned threads = 0;  // PNG of a large drawing: 0 one per usable core (at most 16), else at most this many
  // PNG of a dense drawing: an element wholly under what later elements painted is not drawn (false: every
  // element is drawn; the picture is the same, for comparison).
  bool cullHidden = true;
};

constexpr int kMaxSide = 16384;

// Draws view `viewNumber` (0 to 7, an active view) of the active model into the file `path`, in the format
// its suffix names, and stores in *drawn (when not null) how many elements drew something in the picture.
// Returns HST_SUCCESS; HST_ERR_BAD_ARG with *error (when not null) saying why for a view
// out of range or not active, a size out of range, a window of no width or height, an unknown suffix;
// HST_ERR_IO when the file cannot be written (nothing useful is left there).
StatusInt drawView(int viewNumber, const std::string& path, const ViewOptions& options, std::string* error,
                   size_t* drawn);

// The rectangle of the model, in units of resolution, that the whole picture of `options` shows (the window
// or the fit, widened to the picture's proportions): a picture pixel (px, py), y down, is the model point
// (x0 + px * (x1 - x0) / width, y1 - py * (y1 - y0) / height). Refuses what drawView refuses (but a path).
StatusInt pictureWindow(int viewNumber, const ViewOptions& options, double* x0, double* y0, double* x1,
                        double* y1, std::string* error);

// The element that a person pointing at picture pixel (px, py) of the view means: the shown element whose
// drawing passes nearest, within `tolerance` pixels (its strokes, the inside of a filled shape, a text's
// line), the later one on a tie; a component stands for the complex element it belongs to. Stores its file
// position. HST_ERR_NOT_FOUND (and *error "no element there") when none is that near; HST_ERR_BAD_ARG for a
// point or tolerance that is not a finite number, and for what pictureWindow refuses.
StatusInt elementNear(int viewNumber, const ViewOptions& options, double px, double py, double tolerance,
                      uint32_t* position, std::string* error);

// The host's colour table: colour number 0 to 255 as 0xRRGGBB (any other number gives colour 0's).
uint32_t colorRgb(uint32_t color);

// The colour the selection set is drawn in, 0xRRGGBB, and the background of every view. Neither is in the
// colour table.
constexpr uint32_t kHighlightRgb = 0xFF40C0;
constexpr uint32_t kBackgroundRgb = 0x101418;

}  // namespace hst::render
