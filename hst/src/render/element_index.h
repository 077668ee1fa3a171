// The spatial index of a model's elements: the box of every top-level element (a complex element with all
// its components) in an R-tree (Boost.Geometry's rtree), so that a view of a window, or the search for the
// element under a pixel, reads only the elements near it instead of walking the whole store.
//
// The module owns the indexes it builds, one per model of the open design, made on first use. An index
// holds while the design stays open and its model's store stays the same: a look-up after another design
// was opened (the design generation moved), or after the store was rebuilt or edited in place (its revision
// moved), builds a new one and drops the indexes of models that are gone. Looking up and querying are for the
// host's thread only: the R-tree itself is packed on the first query that needs it.
#pragma once

#include <hst/model.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace hst::render {

// A rectangle of the model, units of resolution, y up. Empty when it holds no point.
struct WorldBox {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  void add(const WorldBox& b) {
    if (b.empty()) return;
    x0 = std::fmin(x0, b.x0), y0 = std::fmin(y0, b.y0), x1 = std::fmax(x1, b.x1), y1 = std::fmax(y1, b.y1);
  }
};

// What the drawing says of one top-level element for the index: `cull` holds everything it draws at any
// scale (empty: it draws nothing), `fit` what the fit to the model counts, and `pixelSized` is set when a
// part of it is sized in pixels (so no box in model units holds it at every scale).
struct UnitBoxes {
  WorldBox cull;
  WorldBox fit;
  bool pixelSized = false;
};

// Fills boxes[k] for the top-level element starting at element index units[k], for k in [begin, end).
using UnitBoxer = void (*)(DgnModelRefP model, const uint32_t* units, UnitBoxes* boxes, size_t begin,
                           size_t end);

class ElementIndex {
 public:
  ElementIndex(DgnModelRefP model, UnitBoxer boxer, unsigned threads);
  ~ElementIndex();
  ElementIndex(const ElementIndex&) = delete;
  ElementIndex& operator=(const ElementIndex&) = delete;

  // Stores in *units the element indexes of the top-level elements whose box meets `window`, and of every
  // pixel-sized one, ascending. Elements that draw nothing (tags, deleted ones) are never among them.
  // REQUIRES: the host's thread (the first query of a part of the model packs the tree).
  void query(const WorldBox& window, std::vector<uint32_t>* units) const;

  // The box of what the fit counts, over every element; empty when no element has one.
  const WorldBox& fit() const { return fit_; }
  // The box of everything drawn, over every element (pixel-sized parts aside).
  const WorldBox& bounds() const { return bounds_; }
  // Every top-level element that draws something, ascending.
  const std::vector<uint32_t>& units() const { return units_; }

 private:
  // What query finds, as positions in units() (ordinals), ascending.
  void queryOrdinals(const WorldBox& window, std::vector<uint32_t>* ordinals) const;

  // Whether what the top-level element at units()[ordinal] draws may meet `window` (always, for a
  // pixel-sized one).
  bool mayMeet(uint32_t ordinal, const WorldBox& window) const {
    const FlatBox& b = boxes_[ordinal];
    return b.x0 <= window.x1 && b.x1 >= window.x0 && b.y0 <= window.y1 && b.y1 >= window.y0;
  }

  struct Tree;
  struct Boxes;
  mutable std::unique_ptr<Tree> tree_;      // null until a query needs it
  mutable std::unique_ptr<Boxes> pending_;  // the boxes it is packed from, until then
  struct FlatBox {
    float x0, y0, x1, y1;
  };
  std::vector<uint32_t> units_;
  std::vector<FlatBox>
      boxes_;  // by ordinal: each unit's box, rounded outwards; everything for a pixel-sized one
  std::vector<uint32_t> pixelSized_;
  WorldBox fit_, bounds_;
};

// The index of `model` (a model of the open design), built with `boxer` on `threads` threads when there is
// none for the model's store as it stands. The reference stays valid until the next call.
const ElementIndex& elementIndex(DgnModelRefP model, UnitBoxer boxer, unsigned threads);

// Drops every index (the host's reset).
void resetElementIndexes();

}  // namespace hst::render
