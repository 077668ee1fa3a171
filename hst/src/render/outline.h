// Outlines: an element's geometry as runs of device points, each open or closed, and the texts it places,
// made from the element's bytes where they lie in the store. The outline of every element kind is here; what
// an outline is drawn with, and how, is the painter's (render/painter.h).
#pragma once

#include <hst/element.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "model/element_kinds.h"
#include "render/device.h"

namespace hst::render {

using model::kinds::Point3;

// Texts smaller than this many pixels are drawn greeked: a line where the text would stand.
constexpr double kGreekPixels = 4.0;

struct Run {
  size_t start, count;
  bool closed;
};

// A text to be drawn at a device point, or greeked.
struct TextItem {
  Pt origin;        // device
  double height;    // pixels
  double width;     // pixels, of one character
  double rotation;  // radians, counter-clockwise on the page
  uint32_t justification;
  const char* text;
  size_t bytes;
};

// How far from its origin any glyph of the text may reach, whatever its justification and rotation: the
// widest glyphs of the face advance about 1.4 times a character's width, and reach about 1.5 times the
// height above the baseline or below it.
inline double textReach(const TextItem& t) {
  return 2 * (static_cast<double>(t.bytes) * std::fabs(t.width) + std::fabs(t.height));
}

class Outline {
 public:
  // A coarse outline (for the fit) takes few segments for every curve.
  explicit Outline(const Xform& xf, bool coarse = false) : xf_(xf), coarse_(coarse) {}
  void clear() {
    points_.clear(), runs_.clear(), texts_.clear(), numbers_.clear();
    box_ = Box{};
    broken_ = false;
  }
  void begin() { runs_.push_back(Run{points_.size(), 0, false}); }
  void add(double x, double y) {
    const Pt p = xf_(x, y);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {  // an imported number out of range: drop the element
      broken_ = true;
      return;
    }
    points_.push_back(p);
    box_.add(p);
    ++runs_.back().count;
  }
  void add(const Point3& p) { add(p.x, p.y); }
  void close() { runs_.back().closed = true; }
  void polyline(const Point3* p, size_t n, bool closed) {
    begin();
    for (size_t i = 0; i < n; ++i) add(p[i]);
    if (closed) close();
  }
  // `text` at world point `origin`, sizes in world units, rotation in degrees.
  void text(const Point3& origin, double height, double width, double rotationDeg, uint32_t justification,
            const char* text, size_t bytes) {
    const Pt o = xf_(origin.x, origin.y);
    const TextItem item{o,    height * xf_.s, width * xf_.s, rotationDeg * kPi / 180, justification,
                        text, bytes};
    if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(item.height) ||
        !std::isfinite(item.width) || !std::isfinite(item.rotation)) {
      broken_ = true;
      return;
    }
    // Its box: the origin widened by the text's length every way, enough for any justification.
    const double reach = (static_cast<double>(bytes) * item.width + item.height) * 1.2;
    box_.add(Pt{o.x - reach, o.y - reach});
    box_.add(Pt{o.x + reach, o.y + reach});
    texts_.push_back(item);
  }
  // A text this outline makes itself (a dimension's value, a raster's name), justified `justification`.
  void ownedText(const Point3& origin, double height, double rotationDeg, uint32_t justification,
                 std::string value) {
    numbers_.push_back(std::move(value));
    const std::string& kept = numbers_.back();
    text(origin, height, height * 0.8, rotationDeg, justification, kept.c_str(), kept.size());
  }
  double scale() const { return xf_.s; }
  int segments(int wanted) const { return coarse_ ? std::min(wanted, 16) : wanted; }

  const std::vector<Pt>& points() const { return points_; }
  const std::vector<Run>& runs() const { return runs_; }
  const std::vector<TextItem>& texts() const { return texts_; }
  const Box& box() const { return box_; }
  bool broken() const { return broken_; }

 private:
  Xform xf_;
  bool coarse_;
  std::vector<Pt> points_;
  std::vector<Run> runs_;
  std::vector<TextItem> texts_;
  std::deque<std::string> numbers_;  // a deque: a text made before keeps its place as more are added
  Box box_;
  bool broken_ = false;  // a point was not finite
};

// The points that follow a fixed body, when `count` of them fit within the element's `bytes`.
template <typename T>
const T* trailing(const void* element, size_t bytes, size_t offset, size_t count) {
  if (offset > bytes || count > (bytes - offset) / sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(element) + offset);
}

constexpr size_t kHead = sizeof(HstElementHeader);

// The outline of one element of its own (a complex header has none: its components are drawn), the element
// `bytes` long, a dimension's value in sub-units of `uorPerSub`. Returns false for an element that draws
// nothing.
bool outlineOf(Outline& o, const HstElementHeader* e, size_t bytes, double uorPerSub);

}  // namespace hst::render
