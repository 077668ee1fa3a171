// The painter: draws top-level elements, each with its components, onto one cairo context of a picture, in
// file order or (culling hidden elements) from the last to the first. It holds the sources, the pen and
// the glyph outlines it made, so that drawing an element allocates nothing once they are made. One painter
// per thread; it reads the scene and the store and calls no host function.
#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/symbology.h"
#include "render/coverage.h"
#include "render/outline.h"
#include "render/scene.h"

namespace hst::render {

constexpr unsigned kHighlightSlot = 256;  // the painter's colour source for the highlight
constexpr unsigned kHaloSlot = 257;       // and for the halo around it
constexpr double kHaloPixels = 2;         // how far the halo reaches past a selected element's strokes

class Painter {
 public:
  // A painter of `scene`, with nothing to draw onto until target() gives it a context.
  explicit Painter(const Scene& scene)
      : scene_(scene),
        outline_(scene.xf),
        part_(scene.xf),
        clip_{-kClipMargin, -kClipMargin, scene.width + kClipMargin, scene.height + kClipMargin} {}
  // A painter of `scene`, drawing onto `cr` (see target).
  Painter(cairo_t* cr, const Scene& scene, Coverage* cover = nullptr) : Painter(scene) { target(cr, cover); }

  // Draws onto `cr` from now on, with `cover`, the sources and glyph outlines made so far kept. `cover`,
  // when not null, has the elements drawn from the last to the first, each under what is there already and
  // skipped where that is opaque; a PNG without antialiasing only (then coverage is all or nothing, and
  // painting under is painting over in the other order).
  void target(cairo_t* cr, Coverage* cover);

  // Draws the top-level elements at `units` (element indexes, ascending), each with its components, that
  // the view shows: in file order, or from the last to the first with a coverage. Returns how many elements
  // drew something.
  size_t draw(const uint32_t* units, size_t count);

  // Draws the top-level element at element index `unit` with its components; returns how many of them drew
  // something.
  size_t drawUnit(size_t unit);

  // Appends to *tiles every tile of `grid` that the top-level element at element index `unit` may paint
  // (the tiles a coverage looks at before drawing it; one may come more than once), drawing nothing.
  // Returns how many of its elements would draw something.
  size_t footprint(size_t unit, const TileGrid& grid, std::vector<uint32_t>* tiles);

  ~Painter() {
    for (cairo_pattern_t* source : sources_)
      if (source != nullptr) cairo_pattern_destroy(source);
    if (glyphCr_ != nullptr) cairo_destroy(glyphCr_);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

 private:
  struct Frame {
    size_t end;                  // index just past the complex element's last component
    model::Symbology symbology;  // for its components' "by cell" values
    bool forced;                 // a solid or surface: its components take `symbology` whole
    bool highlighted;            // it, or a complex element holding it, is selected
    bool shown;                  // it, or one holding it, is in the display set
    bool filled;                 // its holes and filled shapes were filled together already
  };

  // One thing a top-level element draws: an element's own outline, or the fill of a complex element's
  // components together.
  struct Step {
    size_t index, end;  // the element; for a group fill, its components end at `end`
    model::Symbology symbology;
    bool highlighted, fill, group, complexShape;
  };
  void plan(size_t begin, size_t end);  // the steps of the top-level element at begin, into steps_
  size_t paint(const Step& step);       // 1 when it drew something
  bool shows(const Step& step);         // whether paint would draw something (an outline in the picture)
  double half(const Step& step) const;  // how far its paint may reach from its outline, pixels
  void fillGroup(size_t header, size_t end, unsigned slot, bool complexShape);
  bool visible(const Box& box, double margin) const {
    return !box.empty() && box.y1 + margin >= 0 && box.y0 - margin <= scene_.height && box.x1 + margin >= 0 &&
           box.x0 - margin <= scene_.width;
  }
  // Colour `slot` of the table (0 to 255) or the highlight (kHighlightSlot). Each source is made once per
  // painter, so that setting one allocates nothing.
  void setColor(unsigned slot) {
    cairo_pattern_t*& source = sources_[std::min(slot, kHaloSlot)];
    if (source == nullptr) {
      const uint32_t rgb = slot >= kHaloSlot        ? kHaloRgb
                           : slot == kHighlightSlot ? kHighlightRgb
                                                    : (*scene_.st->colors)[slot];
      source =
          cairo_pattern_create_rgb((rgb >> 16 & 255) / 255.0, (rgb >> 8 & 255) / 255.0, (rgb & 255) / 255.0);
    }
    cairo_set_source(cr_, source);
  }
  void setPen(const model::Symbology& s, bool highlighted);
  // The width a stroke of weight `weight` (at most 31) is drawn with: its pen width in the model's weight
  // table, two pixels more for a selected element.
  double penWidth(uint32_t weight, bool highlighted) const {
    return (*scene_.st->penWidths)[weight] + (highlighted ? 2 : 0);
  }
  void halo(const Outline& o);       // strokes the halo of a selected element set with setPen
  void ring(const Pt* p, size_t n);  // adds a closed ring, cut to the box, to the path
  void fillRuns(const Outline& o);
  void strokeRuns(const Outline& o);
  void drawTexts(const Outline& o);
  struct Glyph {
    std::vector<cairo_path_data_t> path;  // at kGlyphEm, the pen at the origin, y down
    double advance = 0;
  };
  const Glyph& glyph(char32_t cp);
  static void setFont(cairo_t* cr);  // the face the glyph outlines are taken from

  cairo_t* cr_ = nullptr;
  const Scene& scene_;
  Outline outline_;
  Outline part_;  // a component's outline, for a fill of several
  ClipBox clip_;
  std::vector<Pt> clipped_;
  double width_ = 1;
  std::unordered_map<char32_t, Glyph> glyphs_;
  cairo_t* glyphCr_ = nullptr;  // the context the glyph outlines are taken on, made on first need
  std::array<cairo_pattern_t*, kHaloSlot + 1> sources_{};
  Coverage* cover_ = nullptr;
  std::vector<Frame> frames_;
  std::vector<Step> steps_;
  int penKey_ = -1;  // the dash pattern and width set last (-1: none known)
  bool dashed_ = false;
  double dashes_[6] = {};
  int dashCount_ = 0;
};

}  // namespace hst::render
