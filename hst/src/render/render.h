// The view renderer: draws one of the host's views of the active model as a picture, PNG, SVG or PDF, through
// cairo's one drawing interface (docs/views.md says what is drawn and how).
//
// Drawing reads the elements where they lie in the model's store, in file order, and copies none of them; the
// views' state (the display set and control 53), the selection set and the level table are read as they
// stand when drawView is called. A large drawing is measured and drawn as a PNG on several threads (each
// drawing cells of the picture, or runs of elements in file order onto layers of their own); nothing the
// threads read changes while they run (they read the store and tables made before they start, and call no
// host function), and drawView returns after they have all ended. The caller owns the file written.
#pragma once

#include <hst/base.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace hst::render {

enum class Format { kPng, kSvg, kPdf };

// The picture's format by the suffix of `path` (".png", ".svg", ".pdf", in any case). False for any other.
bool formatForPath(const std::string& path, Format* format);

// What a picture of a view reads of the host besides its window and size: the level colours and line styles,
// the selection set and the display set as they stand, and the element marked. captureView takes it once; a
// caller that draws several pictures of one state of the host (the page's tiles) hands it to each.
struct ViewState;

struct ViewOptions {
  int width = 1600;                       // pixels for a PNG, points for SVG and PDF; 1 to kMaxSide
  int height = 1000;                      // the same
  bool window = false;                    // false: fit to the model; true: show the rectangle below
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the window's corners, units of resolution
  unsigned threads = 0;  // PNG of a large drawing: 0 one per usable core (at most 16), else at most this many
  // PNG of a dense drawing: an element wholly under what later elements painted is not drawn (false: every
  // element is drawn; the picture is the same, for comparison).
  bool cullHidden = true;
  // The element a person picked last (its file position), drawn with a mark; -1 for none. Read when
  // `state` is null (a state holds the mark it was taken with).
  int64_t mark = -1;
  // The state to draw, from captureView for this view while the host's state is the one it was taken in;
  // null: the picture takes its own.
  std::shared_ptr<const ViewState> state;
};

constexpr int kMaxSide = 16384;

// Draws view `viewNumber` (0 to 7, an active view) of the active model into the file `path`, in the format
// its suffix names, and stores in *drawn (when not null) how many elements drew something in the picture.
// Returns HST_SUCCESS; HST_ERR_BAD_ARG with *error (when not null) saying why for a view
// out of range or not active, a size out of range, a window of no width or height, an unknown suffix;
// HST_ERR_IO when the file cannot be written (nothing useful is left there).
StatusInt drawView(int viewNumber, const std::string& path, const ViewOptions& options, std::string* error,
                   size_t* drawn);

// The same, into *bytes (replaced) in `format` instead of a file.
StatusInt drawViewBytes(int viewNumber, Format format, const ViewOptions& options, std::string* bytes,
                        std::string* error, size_t* drawn);

// Takes what a picture of view `viewNumber` (an active view) of the active model reads of the host, with the
// element at file position `mark` (-1: none) to be marked, and readies the model's element index: pictures
// of the state may then be drawn on several threads at once, as long as the host changes nothing meanwhile.
// Null, with *error (when not null) saying why, for a view out of range or not active, or no active model.
// REQUIRES: the host's thread.
std::shared_ptr<const ViewState> captureView(int viewNumber, int64_t mark, std::string* error);

// How many top-level elements the view of `state` shows (all that draw something, or those of the display
// set): what a picture of the whole view has to draw.
size_t shownElements(const ViewState& state);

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

// The page's tiles: squares of kTilePixels on a grid fixed in the model at each zoom, zoom z being the scale
// 2^(z/4) pixels per unit of resolution. Tile (tx, ty) shows the model's square from (tx, ty) to
// (tx + 1, ty + 1) times kTilePixels / 2^(z/4) units, x to the right and y up.
constexpr int kTilePixels = 512;

// Sets options->window to tile (tx, ty) of zoom `zoom`, and its size to kTilePixels square.
void tileWindow(int zoom, int64_t tx, int64_t ty, ViewOptions* options);

// Draws tile (tx, ty) of zoom `zoom` of view `viewNumber` as a PNG into *bytes (replaced): the picture
// drawViewBytes draws of its window (tileWindow), pixel for pixel. With options.state given and the
// drawing dense (culled, without antialiasing), the tiles of that state are shared: a tile not drawn yet is
// drawn together with the tiles around it (docs/views.md, "The tile block") on every usable core (at most
// 16), and the tiles after it are the ones kept; a tile that another call is drawing is waited for. A tile
// drawn alone is drawn on options.threads. Several threads may call it at once, under what captureView
// requires (the host changes nothing meanwhile). Refuses what drawViewBytes refuses; HST_ERR_IO when the
// picture cannot be drawn.
StatusInt drawTile(int viewNumber, int zoom, int64_t tx, int64_t ty, const ViewOptions& options,
                   std::string* bytes, std::string* error);

// What the kept tiles hold now: how many, and their PNGs' bytes (bounded by kKeptTileBytes).
struct KeptTiles {
  size_t tiles = 0;
  size_t bytes = 0;
};
KeptTiles keptTiles();
constexpr size_t kKeptTileBytes = size_t{48} << 20;

// The active model's colour table (the host's, or the DXF colour index for a drawing imported from DXF):
// colour number 0 to 255 as 0xRRGGBB (any other number gives colour 0's).
uint32_t colorRgb(uint32_t color);

// The colour the selection set is drawn in, 0xRRGGBB, the halo drawn around a selected element's strokes
// (two pixels beyond them on each side), the mark around the picked element, and the background of every
// view. None is in the colour table; a selected element is told apart by its halo.
constexpr uint32_t kHighlightRgb = 0xFF40C0;
constexpr uint32_t kHaloRgb = 0xFFFFA0;
constexpr uint32_t kMarkRgb = 0x00E5FF;
constexpr uint32_t kBackgroundRgb = 0x101418;

}  // namespace hst::render
