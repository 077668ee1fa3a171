// What is opaque already in a picture, or a cell of one, being drawn from its last element to its first
// ("hidden culling", docs/views.md), by tiles of 16 x 16 pixels.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/outline.h"

namespace hst::render {

// A grid of square tiles over a device rectangle, `width` x `rows` pixels from device point (x0, y0), and
// the tiles that a box, a stroke or an outline may paint, numbered by row from the top left.
class TileGrid {
 public:
  TileGrid(int tile, int width, int rows, int x0 = 0, int y0 = 0)
      : tile_(tile),
        width_(width),
        rows_(rows),
        nx_((width + tile - 1) / tile),
        ny_((rows + tile - 1) / tile),
        x0_(x0),
        y0_(y0) {}
  size_t count() const { return static_cast<size_t>(nx_) * static_cast<size_t>(ny_); }
  int tile() const { return tile_; }
  int across() const { return nx_; }

  // Calls f(tile) for each tile meeting the box, while f returns true.
  template <typename F>
  bool box(const Box& device, F f) const {
    if (device.empty()) return true;
    const Box b{device.x0 - x0_, device.y0 - y0_, device.x1 - x0_, device.y1 - y0_};
    const int tx0 = std::clamp(static_cast<int>(std::floor(b.x0 / tile_)), 0, nx_ - 1);
    const int tx1 = std::clamp(static_cast<int>(std::floor(b.x1 / tile_)), 0, nx_ - 1);
    const double y0 = b.y0, y1 = b.y1;
    if (y1 < 0 || y0 >= rows_ || b.x1 < 0 || b.x0 >= width_) return true;
    const int ty0 = std::clamp(static_cast<int>(std::floor(y0 / tile_)), 0, ny_ - 1);
    const int ty1 = std::clamp(static_cast<int>(std::floor(y1 / tile_)), 0, ny_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx)
        if (!f(static_cast<size_t>(ty) * static_cast<size_t>(nx_) + static_cast<size_t>(tx))) return false;
    return true;
  }

  // The tiles within `half` of segment a-b: row of tiles by row, the part of the segment that comes within
  // `half` of the row, widened by `half`.
  template <typename F>
  bool segment(Pt a, Pt b, double half, F f) const {
    a.x -= x0_, a.y -= y0_, b.x -= x0_, b.y -= y0_;
    const double dy = b.y - a.y;
    const double lo = std::min(a.y, b.y) - half, hi = std::max(a.y, b.y) + half;
    if (hi < 0 || lo >= rows_) return true;
    const int ty0 = std::clamp(static_cast<int>(std::floor(lo / tile_)), 0, ny_ - 1);
    const int ty1 = std::clamp(static_cast<int>(std::floor(hi / tile_)), 0, ny_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty) {
      double xlo = std::min(a.x, b.x), xhi = std::max(a.x, b.x);
      if (std::fabs(dy) > 1e-9) {
        const double r0 = ty * tile_ - half, r1 = (ty + 1) * tile_ + half;
        double t0 = (r0 - a.y) / dy, t1 = (r1 - a.y) / dy;
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::max(t0, 0.0), t1 = std::min(t1, 1.0);
        if (t0 > t1) continue;
        const double xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
        xlo = std::min(xa, xb), xhi = std::max(xa, xb);
      }
      xlo -= half, xhi += half;
      if (xhi < 0 || xlo >= width_) continue;
      if (!row(ty, xlo, xhi, f)) return false;
    }
    return true;
  }

  // The tiles that the inside of ring p[0..n) may meet: row of tiles by row, those between the leftmost and
  // the rightmost of its edges within the row (every point inside has an edge to its left and to its right
  // in the same row of pixels).
  template <typename F>
  bool inside(const Pt* p, size_t n, F f) const {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (size_t i = 0; i < n; ++i) lo = std::min(lo, p[i].y - y0_), hi = std::max(hi, p[i].y - y0_);
    if (!(lo <= hi) || hi < 0 || lo >= rows_) return true;
    const int ty0 = std::clamp(static_cast<int>(std::floor(lo / tile_)), 0, ny_ - 1);
    const int ty1 = std::clamp(static_cast<int>(std::floor(hi / tile_)), 0, ny_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty) {
      const double r0 = ty * tile_, r1 = (ty + 1) * tile_;
      double xlo = HUGE_VAL, xhi = -HUGE_VAL;
      for (size_t i = 0; i < n; ++i) {
        Pt a = p[i], b = p[(i + 1) % n];
        a.x -= x0_, a.y -= y0_, b.x -= x0_, b.y -= y0_;
        const double dy = b.y - a.y;
        double t0 = 0, t1 = 1;
        if (std::fabs(dy) > 1e-9) {
          t0 = (r0 - a.y) / dy, t1 = (r1 - a.y) / dy;
          if (t0 > t1) std::swap(t0, t1);
          t0 = std::max(t0, 0.0), t1 = std::min(t1, 1.0);
          if (t0 > t1) continue;
        } else if (a.y < r0 || a.y > r1) {
          continue;
        }
        const double xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
        xlo = std::min({xlo, xa, xb}), xhi = std::max({xhi, xa, xb});
      }
      if (!(xlo <= xhi) || xhi < 0 || xlo >= width_) continue;
      if (!row(ty, xlo, xhi, f)) return false;
    }
    return true;
  }

  // Calls f(tile) for each tile that the outline may paint with a pen `half` wide on each side: within
  // `half` of its runs, inside its closed runs when `filled`, within the reach of each text; while f
  // returns true.
  template <typename F>
  bool outline(const Outline& o, double half, bool filled, F f) const {
    const std::vector<Pt>& pts = o.points();
    for (const Run& r : o.runs()) {
      if (r.count == 0) continue;
      const Pt* p = pts.data() + r.start;
      if (filled && r.closed && !inside(p, r.count, f)) return false;
      const size_t segments = r.count == 1 ? 1 : r.closed ? r.count : r.count - 1;
      for (size_t i = 0; i < segments; ++i)
        if (!segment(p[i], p[(i + 1) % r.count], half, f)) return false;
    }
    for (const TextItem& t : o.texts()) {
      const double reach = textReach(t) + kGreekPixels + 2;
      Box box;
      box.add(Pt{t.origin.x - reach, t.origin.y - reach});
      box.add(Pt{t.origin.x + reach, t.origin.y + reach});
      if (!this->box(box, f)) return false;
    }
    return true;
  }

 private:
  // Calls f(tile) for the tiles of row ty from the one holding x = xlo to the one holding x = xhi (clamped
  // to the grid), while f returns true.
  template <typename F>
  bool row(int ty, double xlo, double xhi, F f) const {
    const int tx0 = std::clamp(static_cast<int>(std::floor(xlo / tile_)), 0, nx_ - 1);
    const int tx1 = std::clamp(static_cast<int>(std::floor(xhi / tile_)), 0, nx_ - 1);
    for (int tx = tx0; tx <= tx1; ++tx)
      if (!f(static_cast<size_t>(ty) * static_cast<size_t>(nx_) + static_cast<size_t>(tx))) return false;
    return true;
  }

  int tile_, width_, rows_, nx_, ny_;
  int x0_, y0_;
};

// Which pixels of a picture (or a cell of one) are opaque already, by tiles of 16 x 16: for drawing the
// elements from the last to the first ("hidden culling", docs/views.md), where an element is skipped when
// every pixel it could paint is taken by a later one. A tile is looked at only when asked about and painted
// since it was last looked at; once wholly opaque it stays so.
class Coverage {
 public:
  // `surface`: ARGB32, of which the `width` x `rows` pixels from pixel (`left`, `top`) are
  // looked at, that pixel being device point (x0, y0) of the outlines asked about (for a cell of a picture:
  // its corner).
  Coverage(cairo_surface_t* surface, int width, int rows, int left = 0, int top = 0, int x0 = 0, int y0 = 0)
      : surface_(surface),
        left_(left),
        top_(top),
        width_(width),
        rows_(rows),
        nx_((width + kTile - 1) / kTile),
        grid_(kTile, width, rows, x0, y0),
        state_(grid_.count(), kUnknown) {}

  // True when every pixel within `half` of the outline's runs (and inside its closed runs when `filled`,
  // and within the box of each text) is opaque.
  bool hidden(const Outline& o, double half, bool filled) {
    flushed_ = false;
    return grid_.outline(o, half, filled, [this](size_t t) { return opaque(t); });
  }
  bool hidden(const Box& b) {
    flushed_ = false;
    return grid_.box(b, [this](size_t t) { return opaque(t); });
  }
  static constexpr int kTile = 16;
  // A quad: 2 x 2 tiles, 32 x 32 pixels; a cell of 128 pixels has 4 x 4 of them, bit 4 * row + column.
  static constexpr int kQuad = 2 * kTile;
  // True when every tile of the quads in `quads` (a mask of a cell whose corner is this coverage's) is
  // opaque: the test of an element against a cell by the quads it may paint there, without its outline.
  bool hiddenQuads(uint32_t quads) {
    quads &= ~opaqueQuads_;
    if (quads == 0) return true;
    flushed_ = false;
    for (; quads != 0; quads &= quads - 1) {
      const int bit = std::countr_zero(quads);
      const int tx = bit % 4 * 2, ty = bit / 4 * 2;
      for (int y = ty; y < ty + 2; ++y)
        for (int x = tx; x < tx + 2; ++x)
          if (x < nx_ && static_cast<size_t>(y) * static_cast<size_t>(nx_) < state_.size() &&
              !opaque(static_cast<size_t>(y) * static_cast<size_t>(nx_) + static_cast<size_t>(x)))
            return false;
      opaqueQuads_ |= 1u << bit;
    }
    return true;
  }
  // True once every tile is wholly opaque: nothing drawn under it shows any more. Looks at every tile
  // painted since it was last looked at.
  bool full() {
    if (opaqueTiles_ == state_.size()) return true;
    flushed_ = false;
    for (size_t t = 0; t < state_.size(); ++t)
      if (state_[t] == kPainted) opaque(t);
    return opaqueTiles_ == state_.size();
  }
  // Notes that what `hidden` asked about was painted.
  void touch(const Outline& o, double half, bool filled) {
    grid_.outline(o, half, filled, [this](size_t t) { return mark(t); });
  }
  void touch(const Box& b) {
    grid_.box(b, [this](size_t t) { return mark(t); });
  }

 private:
  enum : uint8_t { kUnknown, kPainted, kOpaque };

  bool mark(size_t t) {
    if (state_[t] != kOpaque) state_[t] = kPainted;
    return true;
  }
  bool opaque(size_t t) {
    if (state_[t] == kOpaque) return true;
    if (state_[t] == kUnknown) return false;  // nothing painted there since it was found not opaque
    if (!flushed_) cairo_surface_flush(surface_), flushed_ = true;
    const int tx = static_cast<int>(t % static_cast<size_t>(nx_)), ty = static_cast<int>(t / nx_);
    const int x0 = tx * kTile, x1 = std::min(width_, x0 + kTile);
    const int y0 = ty * kTile, y1 = std::min(rows_, y0 + kTile);
    const int stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_) +
                                static_cast<ptrdiff_t>(top_) * stride + static_cast<ptrdiff_t>(left_) * 4;
    uint32_t all = 0xFFFFFFFFu;
    for (int y = y0; y < y1; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = x0; x < x1; ++x) all &= row[x];
    }
    if ((all >> 24) != 0xFF) {
      state_[t] = kUnknown;
      return false;
    }
    state_[t] = kOpaque;
    ++opaqueTiles_;
    return true;
  }

  cairo_surface_t* surface_;
  int left_, top_;
  int width_, rows_, nx_;
  TileGrid grid_;
  std::vector<uint8_t> state_;
  size_t opaqueTiles_ = 0;
  uint32_t opaqueQuads_ = 0;  // the quads found wholly opaque (of a coverage of one cell)
  bool flushed_ = false;
};

}  // namespace hst::render
