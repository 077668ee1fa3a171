// The view renderer: the scene (what a view shows, taken once), the outline of each element kind in device
// coordinates, and the drawing of the outlines in file order through cairo.
#include "render/render.h"

#include <hst/element.h>
#include <hst/model.h>
#include <hst/view.h>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <sched.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <barrier>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/design.h"
#include "model/element_kinds.h"
#include "model/symbology.h"
#include "render/element_index.h"
#include "select/selection.h"
#include "util/file_output.h"
#include "util/utf.h"
#include "view/views.h"

namespace hst::render {
namespace {

using kinds::Point3;

constexpr double kPi = 3.14159265358979323846;
// Device coordinates are kept within this far of the picture: cairo holds them as 24.8 fixed point.
constexpr double kDeviceLimit = 1 << 20;
// How far past the picture a painter hands strokes to cairo: more than the widest pen (34 pixels
// highlighted) and its caps.
constexpr double kClipMargin = 40;
constexpr unsigned kHighlightSlot = 256;  // the painter's colour source for the highlight
constexpr unsigned kHaloSlot = 257;       // and for the halo around it
constexpr double kHaloPixels = 2;         // how far the halo reaches past a selected element's strokes
// A drawing of more elements than this is drawn without antialiasing (docs/views.md, "dense views").
constexpr size_t kDenseElements = 100000;
// A PNG of a drawing of more elements than this is drawn in layers, one thread each.
constexpr size_t kLayeredElements = 20000;
constexpr unsigned kMaxLayers = 16;
constexpr size_t kLayerBytes = size_t{256} << 20;  // at most this much in layers besides the picture
// Justifications (docs/views.md): across = code / 3 % 3 (left, centre, right), up = code % 3 (baseline,
// middle, top).
constexpr uint32_t kLeftBaseline = 0, kLeftTop = 2, kCentreMiddle = 4;
// The size the glyph outlines are taken at, and the height of a capital in it.
constexpr double kGlyphEm = 64;
constexpr double kCapEm = kGlyphEm / 1.37;
// Texts smaller than this many pixels are drawn greeked: a line where the text would stand.
constexpr double kGreekPixels = 4.0;

// --- The colour table and the line styles

std::array<uint32_t, 256> makeColorTable() {
  // 0 to 15: the named colours; then 24 hues in 10 steps of brightness.
  static const uint32_t kNamed[16] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF,
                                      0xFF7F00, 0x00FFFF, 0x404040, 0xC0C0C0, 0x9B0000, 0x9B9B00,
                                      0x009B00, 0x009B9B, 0x00009B, 0x9B009B};
  std::array<uint32_t, 256> table{};
  for (int i = 0; i < 16; ++i) table[static_cast<size_t>(i)] = kNamed[i];
  for (int i = 16; i < 256; ++i) {
    const int hue = (i - 16) % 24, step = (i - 16) / 24;
    const double h = hue * 15.0 / 60.0, v = 1.0 - step * 0.08, sat = step % 2 == 0 ? 1.0 : 0.6;
    const double c = v * sat, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h)) {
      case 0:
        r = c, g = x;
        break;
      case 1:
        r = x, g = c;
        break;
      case 2:
        g = c, b = x;
        break;
      case 3:
        g = x, b = c;
        break;
      case 4:
        r = x, b = c;
        break;
      default:
        r = c, b = x;
        break;
    }
    auto byte = [](double f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255)); };
    table[static_cast<size_t>(i)] = byte(r + m) << 16 | byte(g + m) << 8 | byte(b + m);
  }
  return table;
}

// The DXF colour index (ACI): 1 to 9 named, 10 to 249 twenty-four hues of 15 degrees in five brightnesses
// (1, 0.65, 0.5, 0.3, 0.15), each full and, at the odd numbers, half-saturated; 250 to 255 greys.
std::array<uint32_t, 256> makeDxfColorTable() {
  static const uint32_t kNamed[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                      0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  static const uint32_t kGreys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};
  static const double kBrightness[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
  std::array<uint32_t, 256> table{};
  for (int i = 0; i < 10; ++i) table[static_cast<size_t>(i)] = kNamed[i];
  for (int i = 0; i < 6; ++i) table[static_cast<size_t>(250 + i)] = kGreys[i];
  for (int i = 10; i < 250; ++i) {
    const int hue = (i - 10) / 10 * 15, sub = i % 10;
    const double high = 255 * kBrightness[sub / 2], low = sub % 2 == 0 ? 0 : high / 2;
    const int sector = hue / 60;
    const double f = (hue % 60) / 60.0, rising = low + (high - low) * f,
                 falling = low + (high - low) * (1 - f);
    const double rgb[6][3] = {{high, rising, low},  {falling, high, low}, {low, high, rising},
                              {low, falling, high}, {rising, low, high},  {high, low, falling}};
    auto byte = [](double v) { return static_cast<uint32_t>(std::floor(v + 1e-9)); };
    const double* c = rgb[sector];
    table[static_cast<size_t>(i)] = byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
  }
  return table;
}

const std::array<uint32_t, 256>& colorTable(ColorTable which) {
  static const std::array<uint32_t, 256> host = makeColorTable();
  static const std::array<uint32_t, 256> dxf = makeDxfColorTable();
  return which == ColorTable::kDxf ? dxf : host;
}

// Dash patterns in pixels at widths up to one pixel (longer in proportion to a wider line), by line style 0
// to 7.
struct DashPattern {
  int count;
  double dashes[6];
};
const DashPattern kDashes[] = {
    {0, {}},                   // 0
    {2, {2, 4}},               // 1 dotted
    {2, {12, 6}},              // 2 medium dash
    {2, {24, 8}},              // 3 long dash
    {4, {12, 5, 2, 5}},        // 4 dot dash
    {2, {6, 5}},               // 5 short dash
    {6, {12, 4, 2, 4, 2, 4}},  // 6 dash double-dot
    {4, {24, 5, 8, 5}},        // 7 long dash short dash
};
constexpr int kStyleCount = 8;

bool nameHas(const std::string& name, const char* word) {
  return strcasestr(name.c_str(), word) != nullptr;
}

// The pattern of a named line style: by the words of its name first (an imported drawing numbers its styles
// by table order), else by its number.
int patternForStyle(int32_t number, const std::string& name) {
  if (nameHas(name, "continuous") || nameHas(name, "solid")) return 0;
  if (nameHas(name, "double") || nameHas(name, "phantom")) return 6;
  if (nameHas(name, "long") && nameHas(name, "short")) return 7;
  if (nameHas(name, "center") || nameHas(name, "centre")) return 7;
  if (nameHas(name, "dot") && nameHas(name, "dash")) return 4;
  if (nameHas(name, "dash") && nameHas(name, "long")) return 3;
  if (nameHas(name, "dot")) return 1;
  if (nameHas(name, "hidden") || nameHas(name, "short")) return 5;
  if (nameHas(name, "dash")) return 2;
  return number >= 0 && number < kStyleCount ? number : 0;
}

// --- The scene: what the view shows, taken before drawing starts and only read while it runs.

struct Pt {
  double x, y;
};

// World (units of resolution, y up) to device (pixels or points, y down). The difference from the centre is
// taken of halves, (x/2 - cx/2) * 2s: the same number as (x - cx) * s, but finite for any two finite
// coordinates (an imported line from -1e308 to 1e308 overflows x - cx).
struct Xform {
  double s = 1, cx = 0, cy = 0, ox = 0, oy = 0;
  Pt operator()(double x, double y) const {
    const double s2 = 2 * s;
    return {(x * 0.5 - cx * 0.5) * s2 + ox, oy - (y * 0.5 - cy * 0.5) * s2};
  }
};

}  // namespace

struct ViewState {
  int view = 0;
  DgnModelRefP model = nullptr;
  double uorPerSub = 1000;
  bool antialias = true;
  bool displaySetOnly = false;
  std::vector<Symbology> levelSymbology;              // by level id: what its "by level" elements take
  const std::array<uint32_t, 256>* colors = nullptr;  // the model's colour table, 0xRRGGBB by number
  std::unordered_map<int32_t, int> patternOf;         // line style number -> dash pattern
  std::vector<uint64_t> selected;                     // bit i: element i (file order) is in the selection set
  std::vector<uint64_t> shown;                        // bit i: in the display set (read when displaySetOnly)
  WorldBox shownFit;      // what the fit counts of the display set (displaySetOnly)
  size_t shownUnits = 0;  // top-level elements the view shows
  int64_t mark = -1;      // element index of the element marked, -1 for none
};

namespace {

// A picture's scene: the state it draws and how its window maps onto it.
struct Scene {
  std::shared_ptr<const ViewState> held;  // the state, when this scene took it itself
  const ViewState* st = nullptr;
  Xform xf;
  int width = 0, height = 0;
  const ElementIndex* index = nullptr;  // the model's
};

// The rectangle of the model that device rectangle (x0, y0) to (x1, y1) shows.
WorldBox worldOf(const Xform& xf, double x0, double y0, double x1, double y1) {
  // Beyond the largest number, the box reaches as far as numbers go.
  auto finite = [](double v) { return std::clamp(v, -DBL_MAX, DBL_MAX); };
  return WorldBox{finite((x0 - xf.ox) / xf.s + xf.cx), finite(xf.cy + (xf.oy - y1) / xf.s),
                  finite((x1 - xf.ox) / xf.s + xf.cx), finite(xf.cy + (xf.oy - y0) / xf.s)};
}

bool bitAt(const std::vector<uint64_t>& bits, size_t i) {
  return i / 64 < bits.size() && (bits[i / 64] >> (i % 64) & 1) != 0;
}

// --- Outlines: an element's geometry as runs of device points, each open or closed.

struct Run {
  size_t start, count;
  bool closed;
};

struct Box {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  void add(Pt p) {
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  void add(const Box& b) {
    if (b.x0 <= b.x1) add(Pt{b.x0, b.y0}), add(Pt{b.x1, b.y1});
  }
  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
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
double textReach(const TextItem& t) {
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
  std::vector<std::string> numbers_;
  Box box_;
  bool broken_ = false;  // a point was not finite
};

// Segments for a curve of `pixels` device length: enough that a chord strays by under a quarter pixel.
int segmentsFor(double radiusPixels, double sweepRad) {
  const double r = std::max(radiusPixels, 0.0);
  const double step = r > 1 ? 2 * std::acos(std::max(0.0, 1 - 0.25 / r)) : kPi / 2;
  return std::clamp(static_cast<int>(std::ceil(std::fabs(sweepRad) / step)), 2, 720);
}

void ellipseArc(Outline& o, const Point3& c, double a, double b, double rotDeg, double startDeg,
                double sweepDeg, bool closed) {
  const double rot = rotDeg * kPi / 180, start = startDeg * kPi / 180, sweep = sweepDeg * kPi / 180;
  const int n = o.segments(segmentsFor(std::max(a, b) * o.scale(), sweep));
  const double cr = std::cos(rot), sr = std::sin(rot);
  o.begin();
  for (int i = 0; i <= n; ++i) {
    if (closed && i == n) break;
    const double t = start + sweep * i / n;
    const double x = a * std::cos(t), y = b * std::sin(t);
    o.add(c.x + x * cr - y * sr, c.y + x * sr + y * cr);
  }
  if (closed) o.close();
}

// A uniform B-spline of `order` over `count` poles (clamped at both ends, or periodic when closed), at
// parameter t in [0, 1]: de Boor's evaluation.
Point3 bsplinePoint(const Point3* poles, size_t count, int order, bool closed, double t) {
  const int k = order;
  const size_t n = closed ? count + static_cast<size_t>(k - 1) : count;  // poles, wrapped when closed
  auto pole = [&](size_t i) { return poles[i % count]; };
  auto knot = [&](long i) -> double {
    if (closed) return static_cast<double>(i);
    const long last = static_cast<long>(n) - k + 1;  // spans
    return static_cast<double>(std::clamp(i - (k - 1), 0L, last));
  };
  const long spans = closed ? static_cast<long>(count) : static_cast<long>(n) - k + 1;
  const double u = closed ? (k - 1) + t * static_cast<double>(spans) : t * static_cast<double>(spans);
  long span = closed ? static_cast<long>(std::floor(u)) : static_cast<long>(std::floor(u)) + (k - 1);
  span = std::clamp(span, static_cast<long>(k - 1), static_cast<long>(n) - 1);
  Point3 d[16];
  for (int j = 0; j < k; ++j) d[j] = pole(static_cast<size_t>(span - (k - 1) + j));
  for (int r = 1; r < k; ++r)
    for (int j = k - 1; j >= r; --j) {
      const long i = span - (k - 1) + j;
      const double lo = knot(i), hi = knot(i + k - r);
      const double alpha = hi > lo ? (u - lo) / (hi - lo) : 0.0;
      d[j] = Point3{(1 - alpha) * d[j - 1].x + alpha * d[j].x, (1 - alpha) * d[j - 1].y + alpha * d[j].y,
                    (1 - alpha) * d[j - 1].z + alpha * d[j].z};
    }
  return d[k - 1];
}

double polygonPixels(const Outline& o, const Point3* p, size_t n) {
  double length = 0;
  for (size_t i = 1; i < n; ++i) length += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
  return length * o.scale();
}

void bsplineCurve(Outline& o, const Point3* poles, size_t count, int order, bool closed) {
  if (count == 0 || order < 2 || order > 15 || count < static_cast<size_t>(order)) return;
  const int n = o.segments(std::clamp(static_cast<int>(polygonPixels(o, poles, count) / 3), 8, 2000));
  o.begin();
  for (int i = 0; i <= n; ++i) {
    if (closed && i == n) break;
    o.add(bsplinePoint(poles, count, order, closed, static_cast<double>(i) / n));
  }
  if (closed) o.close();
}

// A curve through its points: Catmull-Rom between each pair.
void interpolatingCurve(Outline& o, const Point3* p, size_t n) {
  if (n < 2) return;
  o.begin();
  o.add(p[0]);
  for (size_t i = 0; i + 1 < n; ++i) {
    const Point3& p0 = p[i == 0 ? 0 : i - 1];
    const Point3 &p1 = p[i], &p2 = p[i + 1];
    const Point3& p3 = p[i + 2 < n ? i + 2 : n - 1];
    const int steps = o.segments(std::clamp(static_cast<int>(polygonPixels(o, &p[i], 2) / 3), 2, 200));
    for (int s = 1; s <= steps; ++s) {
      const double t = static_cast<double>(s) / steps, t2 = t * t, t3 = t2 * t;
      auto blend = [&](double a, double b, double c, double d) {
        return 0.5 *
               (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      o.add(blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y));
    }
  }
}

// A dimension: extension lines from the measured points to the dimension line through the last point, the
// line itself with ticks, and its value (the distance in sub-units) above its middle.
void dimension(Outline& o, const kinds::DimensionBody& d, const Point3* p, double uorPerSub) {
  const size_t n = d.count;
  if (n < 2) return;
  const size_t measured = n >= 3 ? n - 1 : n;
  const Point3& place = p[n - 1];
  for (size_t i = 0; i + 1 < measured; ++i) {
    const Point3 &a = p[i], &b = p[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    if (len == 0) continue;
    const double ux = dx / len, uy = dy / len;
    // The offset of the dimension line: the part of (place - a) across the measured direction.
    const double off = n >= 3 ? (place.x - a.x) * -uy + (place.y - a.y) * ux : 0.0;
    const Point3 qa{a.x - uy * off, a.y + ux * off, 0}, qb{b.x - uy * off, b.y + ux * off, 0};
    if (off != 0) {
      o.begin(), o.add(a), o.add(qa);
      o.begin(), o.add(b), o.add(qb);
    }
    o.begin(), o.add(qa), o.add(qb);
    const double height = d.textHeight > 0 ? d.textHeight : len / 25;
    const double tick = height * 0.5;
    for (const Point3& q : {qa, qb}) {
      o.begin();
      o.add(q.x - (ux + uy) * tick, q.y - (uy - ux) * tick);
      o.add(q.x + (ux + uy) * tick, q.y + (uy - ux) * tick);
    }
    char value[64];
    std::snprintf(value, sizeof value, "%.2f", len / uorPerSub);
    const double side = off >= 0 ? 1 : -1;
    double angle = std::atan2(uy, ux) * 180 / kPi;
    if (angle > 90.0001 || angle < -89.9999) angle += 180;  // keep the value upright
    const Point3 mid{(qa.x + qb.x) / 2 - uy * height * 0.8 * side,
                     (qa.y + qb.y) / 2 + ux * height * 0.8 * side, 0};
    o.ownedText(mid, height, angle, kCentreMiddle, value);
  }
}

// Offset polylines of a multi-line's work line, one per offset, with mitred corners.
void multiLine(Outline& o, const double* offsets, size_t lines, const Point3* p, size_t n) {
  if (n < 2) return;
  for (size_t l = 0; l < lines; ++l) {
    o.begin();
    for (size_t i = 0; i < n; ++i) {
      auto normal = [&](size_t a, size_t b) {
        const double dx = p[b].x - p[a].x, dy = p[b].y - p[a].y, len = std::hypot(dx, dy);
        return len > 0 ? Pt{-dy / len, dx / len} : Pt{0, 0};
      };
      Pt nrm;
      if (i == 0) {
        nrm = normal(0, 1);
      } else if (i == n - 1) {
        nrm = normal(n - 2, n - 1);
      } else {
        const Pt a = normal(i - 1, i), b = normal(i, i + 1);
        Pt m{a.x + b.x, a.y + b.y};
        const double dot = m.x * a.x + m.y * a.y;
        nrm = std::fabs(dot) > 1e-9 ? Pt{m.x / dot, m.y / dot} : a;
      }
      o.add(p[i].x + nrm.x * offsets[l], p[i].y + nrm.y * offsets[l]);
    }
  }
}

// A cone seen from above: the circles at both ends (ellipses when its axis leans) and the two lines that
// join them at the sides.
void cone(Outline& o, const kinds::ConeBody& c) {
  const double ax = c.top.x - c.base.x, ay = c.top.y - c.base.y, az = c.top.z - c.base.z;
  const double len = std::sqrt(ax * ax + ay * ay + az * az), flat = std::hypot(ax, ay);
  const double squash = len > 0 ? std::fabs(az) / len : 1.0;
  const double rotDeg = flat > 0 ? std::atan2(ay, ax) * 180 / kPi + 90 : 0.0;
  const double rot = rotDeg * kPi / 180;
  struct End {
    Point3 c;
    double r;
  };
  for (const End& e : {End{c.base, c.baseRadius}, End{c.top, c.topRadius}}) {
    if (e.r <= 0) continue;
    ellipseArc(o, e.c, e.r, std::max(e.r * squash, e.r * 1e-3), rotDeg, 0, 360, true);
  }
  for (double side : {1.0, -1.0}) {
    o.begin();
    o.add(c.base.x + side * c.baseRadius * std::cos(rot), c.base.y + side * c.baseRadius * std::sin(rot));
    o.add(c.top.x + side * c.topRadius * std::cos(rot), c.top.y + side * c.topRadius * std::sin(rot));
  }
}

// A B-spline surface as a wire frame: its four edges and three lines across each way.
void bsplineSurface(Outline& o, const kinds::BsplineSurfaceBody& b, const Point3* poles) {
  const size_t nu = b.uPoles, nv = b.vPoles;
  const int ku = static_cast<int>(b.uOrder), kv = static_cast<int>(b.vOrder);
  if (ku < 2 || kv < 2 || ku > 15 || kv > 15 || nu < static_cast<size_t>(ku) || nv < static_cast<size_t>(kv))
    return;
  std::vector<Point3> column(nv), row(nu);
  auto surfacePoint = [&](double u, double v) {
    for (size_t j = 0; j < nv; ++j) column[j] = bsplinePoint(poles + j * nu, nu, ku, false, u);
    return bsplinePoint(column.data(), nv, kv, false, v);
  };
  const int steps = 24;
  for (int line = 0; line <= 4; ++line) {
    const double fixed = line / 4.0;
    for (int way = 0; way < 2; ++way) {
      o.begin();
      for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        o.add(way == 0 ? surfacePoint(t, fixed) : surfacePoint(fixed, t));
      }
    }
  }
}

void rectangle(Outline& o, const Point3& origin, double w, double h) {
  o.begin();
  o.add(origin.x, origin.y), o.add(origin.x + w, origin.y), o.add(origin.x + w, origin.y + h),
      o.add(origin.x, origin.y + h);
  o.close();
}

// The points that follow a fixed body, when `count` of them fit within the element's `bytes`.
template <typename T>
const T* trailing(const void* element, size_t bytes, size_t offset, size_t count) {
  if (offset > bytes || count > (bytes - offset) / sizeof(T)) return nullptr;
  return reinterpret_cast<const T*>(static_cast<const uint8_t*>(element) + offset);
}

constexpr size_t kHead = sizeof(HstElementHeader);

// The outline of one element of its own (a complex header has none: its components are drawn). Returns
// false for an element that draws nothing.
bool outlineOf(Outline& o, const HstElementHeader* e, size_t bytes, double uorPerSub) {
  using namespace kinds;
  switch (e->type) {
    case kLine:
      if (const LineBody* l = body<LineBody>(e, bytes)) {
        o.begin(), o.add(l->start), o.add(l->end);
        return true;
      }
      return false;
    case kLineString:
    case kShape:
    case kCurve:
      if (const PointsBody* pb = body<PointsBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *pb, pb->count);
        if (p == nullptr || pb->count < 2) return false;
        if (e->type == kCurve)
          interpolatingCurve(o, p, pb->count);
        else
          o.polyline(p, pb->count, e->type == kShape);
        return true;
      }
      return false;
    case kEllipse:
      if (const EllipseBody* b = body<EllipseBody>(e, bytes)) {
        ellipseArc(o, b->center, b->primaryRadius, b->secondaryRadius, b->rotationDeg, 0, 360, true);
        return true;
      }
      return false;
    case kArc:
      if (const ArcBody* b = body<ArcBody>(e, bytes)) {
        ellipseArc(o, b->center, b->primaryRadius, b->secondaryRadius, b->rotationDeg, b->startDeg,
                   b->sweepDeg, false);
        return true;
      }
      return false;
    case kText:
      if (const TextBody* t = body<TextBody>(e, bytes)) {
        const char* s = textAt(e, bytes, kHead + sizeof *t, t->byteCount);
        if (s == nullptr) return false;
        o.text(t->origin, t->height, t->width, t->rotationDeg, t->justification, s, t->byteCount);
        return true;
      }
      return false;
    case kSharedCell:
      // A placement without components (its definition is not in the file): a cross and its name.
      if (const SharedCellBody* c = body<SharedCellBody>(e, bytes)) {
        if (e->componentCount != 0) return false;
        const char* name = textAt(e, bytes, kHead + sizeof *c, c->nameBytes);
        const double arm = 8 / o.scale();
        o.begin(), o.add(c->origin.x - arm, c->origin.y), o.add(c->origin.x + arm, c->origin.y);
        o.begin(), o.add(c->origin.x, c->origin.y - arm), o.add(c->origin.x, c->origin.y + arm);
        if (name != nullptr && c->nameBytes != 0)
          o.text(Point3{c->origin.x + arm, c->origin.y + arm, 0}, 10 / o.scale(), 8 / o.scale(), 0, 0, name,
                 c->nameBytes);
        return true;
      }
      return false;
    case kCone:
      if (const ConeBody* c = body<ConeBody>(e, bytes)) {
        cone(o, *c);
        return true;
      }
      return false;
    case kBsplineSurface:
      if (const BsplineSurfaceBody* b = body<BsplineSurfaceBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *b, size_t{b->uPoles} * b->vPoles);
        if (p == nullptr) return false;
        bsplineSurface(o, *b, p);
        return true;
      }
      return false;
    case kBsplineCurve:
      if (const BsplineCurveBody* b = body<BsplineCurveBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *b, b->poleCount);
        if (p == nullptr) return false;
        bsplineCurve(o, p, b->poleCount, static_cast<int>(b->order), b->closed != 0);
        return true;
      }
      return false;
    case kDimension:
      if (const DimensionBody* d = body<DimensionBody>(e, bytes)) {
        const Point3* p = trailing<Point3>(e, bytes, kHead + sizeof *d, d->count);
        if (p == nullptr) return false;
        dimension(o, *d, p, uorPerSub);
        return true;
      }
      return false;
    case kMultiLine:
      if (const MultiLineBody* m = body<MultiLineBody>(e, bytes)) {
        const double* off = trailing<double>(e, bytes, kHead + sizeof *m, m->lineCount);
        const size_t pointsAt = kHead + sizeof *m + size_t{m->lineCount} * sizeof(double);
        const Point3* p = trailing<Point3>(e, bytes, pointsAt, m->pointCount);
        if (off == nullptr || p == nullptr) return false;
        multiLine(o, off, m->lineCount, p, m->pointCount);
        return true;
      }
      return false;
    case kRaster:
      if (const RasterBody* r = body<RasterBody>(e, bytes)) {
        const double w = r->columns * r->pixelSize, h = r->rows * r->pixelSize;
        rectangle(o, r->origin, w, h);
        char name[64];
        std::snprintf(name, sizeof name, "raster %ux%u", r->columns, r->rows);
        const double size = std::min(w, h) / 40;
        o.ownedText(Point3{r->origin.x + size, r->origin.y + h - size, 0}, size, 0, kLeftTop, name);
        return true;
      }
      return false;
    case kRasterAttachment:
      if (const RasterAttachmentBody* r = body<RasterAttachmentBody>(e, bytes)) {
        rectangle(o, r->origin, r->width, r->height);
        const char* file = textAt(e, bytes, kHead + sizeof *r, r->fileBytes);
        const double size = std::min(r->width, r->height) / 40;
        if (file != nullptr)
          o.ownedText(Point3{r->origin.x + size, r->origin.y + size, 0}, size, 0, kLeftBaseline, file);
        return true;
      }
      return false;
    case kMesh:
      if (const MeshBody* m = body<MeshBody>(e, bytes)) {
        const Point3* v = trailing<Point3>(e, bytes, kHead + sizeof *m, m->vertexCount);
        const int32_t* idx = trailing<int32_t>(
            e, bytes, kHead + sizeof *m + size_t{m->vertexCount} * sizeof(Point3), m->indexCount);
        if (v == nullptr || idx == nullptr) return false;
        bool open = false;
        for (uint32_t i = 0; i < m->indexCount; ++i) {
          if (idx[i] < 0) {
            if (open) o.close();
            open = false;
            continue;
          }
          if (static_cast<uint32_t>(idx[i]) >= m->vertexCount) continue;
          if (!open) o.begin(), open = true;
          o.add(v[idx[i]]);
        }
        if (open) o.close();
        return true;
      }
      return false;
    default:
      return false;
  }
}

// --- Symbology

// What the element is drawn with: what it is shown with (model/symbology.h), "by cell" values from `cell`,
// the symbology of the complex element holding it, with the colour kept to the palette and the weight to 31.
Symbology resolve(const Scene& scene, const HstElementHeader* e, const Symbology* cell) {
  const Symbology level =
      e->level < scene.st->levelSymbology.size() ? scene.st->levelSymbology[e->level] : Symbology{};
  Symbology s = shownSymbology(*e, level, cell);
  s.color &= 0xFFu;
  s.weight = std::min(s.weight, 31u);
  return s;
}

// --- Drawing

// The device rectangle a painter draws within: the picture, widened by the widest pen and its caps.
struct ClipBox {
  double x0, y0, x1, y1;
  bool holds(const Pt& p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  bool holds(const Box& b) const { return b.x0 >= x0 && b.x1 <= x1 && b.y0 >= y0 && b.y1 <= y1; }
};

// Which pixels of a layer are opaque already, by tiles of 16 x 16: for drawing the elements from the last
// to the first ("hidden culling", docs/views.md), where an element is skipped when every pixel it could
// paint is taken by a later one. A tile is looked at only when asked about and painted since it was last
// looked at; once wholly opaque it stays so.
class Coverage {
 public:
  // `surface`: the layer, ARGB32, `width` x `rows` pixels.
  Coverage(cairo_surface_t* surface, int width, int rows)
      : surface_(surface),
        width_(width),
        rows_(rows),
        nx_((width + kTile - 1) / kTile),
        ny_((rows + kTile - 1) / kTile),
        state_(static_cast<size_t>(nx_) * static_cast<size_t>(ny_), kUnknown) {}

  // True when every pixel within `half` of the outline's runs (and inside its closed runs when `filled`,
  // and within the box of each text) is opaque.
  bool hidden(const Outline& o, double half, bool filled) {
    flushed_ = false;
    return forEachTile(o, half, filled, [this](size_t t) { return opaque(t); });
  }
  bool hidden(const Box& b) {
    flushed_ = false;
    return boxTiles(b, [this](size_t t) { return opaque(t); });
  }
  static constexpr int kTile = 16;
  static size_t tileCount(int width, int rows) {
    return static_cast<size_t>((width + kTile - 1) / kTile) * static_cast<size_t>((rows + kTile - 1) / kTile);
  }
  // Takes the tiles set in `above` (opaque in the layers laid over this one) as opaque: nothing under them
  // shows.
  void cover(const std::vector<uint8_t>& above) {
    for (size_t t = 0; t < state_.size(); ++t)
      if (above[t] != 0) state_[t] = kOpaque;
  }
  // Notes that what `hidden` asked about was painted.
  void touch(const Outline& o, double half, bool filled) {
    forEachTile(o, half, filled, [this](size_t t) { return mark(t); });
  }
  void touch(const Box& b) {
    boxTiles(b, [this](size_t t) { return mark(t); });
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
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    uint32_t all = 0xFFFFFFFFu;
    for (int y = y0; y < y1; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      for (int x = x0; x < x1; ++x) all &= row[x];
    }
    state_[t] = (all >> 24) == 0xFF ? kOpaque : kUnknown;
    return state_[t] == kOpaque;
  }

  // Calls f(tile) for each tile meeting the box, while f returns true.
  template <typename F>
  bool boxTiles(const Box& b, F f) {
    if (b.empty()) return true;
    const int tx0 = std::clamp(static_cast<int>(std::floor(b.x0 / kTile)), 0, nx_ - 1);
    const int tx1 = std::clamp(static_cast<int>(std::floor(b.x1 / kTile)), 0, nx_ - 1);
    const double y0 = b.y0, y1 = b.y1;
    if (y1 < 0 || y0 >= rows_ || b.x1 < 0 || b.x0 >= width_) return true;
    const int ty0 = std::clamp(static_cast<int>(std::floor(y0 / kTile)), 0, ny_ - 1);
    const int ty1 = std::clamp(static_cast<int>(std::floor(y1 / kTile)), 0, ny_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty)
      for (int tx = tx0; tx <= tx1; ++tx)
        if (!f(static_cast<size_t>(ty) * static_cast<size_t>(nx_) + static_cast<size_t>(tx))) return false;
    return true;
  }

  // The tiles within `half` of segment a-b: row of tiles by row, the part of the segment that comes within
  // `half` of the row, widened by `half`.
  template <typename F>
  bool segmentTiles(Pt a, Pt b, double half, F f) {
    const double dy = b.y - a.y;
    const double lo = std::min(a.y, b.y) - half, hi = std::max(a.y, b.y) + half;
    if (hi < 0 || lo >= rows_) return true;
    const int ty0 = std::clamp(static_cast<int>(std::floor(lo / kTile)), 0, ny_ - 1);
    const int ty1 = std::clamp(static_cast<int>(std::floor(hi / kTile)), 0, ny_ - 1);
    for (int ty = ty0; ty <= ty1; ++ty) {
      double xlo = std::min(a.x, b.x), xhi = std::max(a.x, b.x);
      if (std::fabs(dy) > 1e-9) {
        const double r0 = ty * kTile - half, r1 = (ty + 1) * kTile + half;
        double t0 = (r0 - a.y) / dy, t1 = (r1 - a.y) / dy;
        if (t0 > t1) std::swap(t0, t1);
        t0 = std::max(t0, 0.0), t1 = std::min(t1, 1.0);
        if (t0 > t1) continue;
        const double xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
        xlo = std::min(xa, xb), xhi = std::max(xa, xb);
      }
      xlo -= half, xhi += half;
      if (xhi < 0 || xlo >= width_) continue;
      const int tx0 = std::clamp(static_cast<int>(std::floor(xlo / kTile)), 0, nx_ - 1);
      const int tx1 = std::clamp(static_cast<int>(std::floor(xhi / kTile)), 0, nx_ - 1);
      for (int tx = tx0; tx <= tx1; ++tx)
        if (!f(static_cast<size_t>(ty) * static_cast<size_t>(nx_) + static_cast<size_t>(tx))) return false;
    }
    return true;
  }

  template <typename F>
  bool forEachTile(const Outline& o, double half, bool filled, F f) {
    const std::vector<Pt>& pts = o.points();
    for (const Run& r : o.runs()) {
      if (r.count == 0) continue;
      const Pt* p = pts.data() + r.start;
      if (filled && r.closed) {
        Box box;
        for (size_t i = 0; i < r.count; ++i) box.add(p[i]);
        if (!boxTiles(box, f)) return false;
      }
      const size_t segments = r.count == 1 ? 1 : r.closed ? r.count : r.count - 1;
      for (size_t i = 0; i < segments; ++i)
        if (!segmentTiles(p[i], p[(i + 1) % r.count], half, f)) return false;
    }
    for (const TextItem& t : o.texts()) {
      const double reach = textReach(t) + kGreekPixels + 2;
      Box box;
      box.add(Pt{t.origin.x - reach, t.origin.y - reach});
      box.add(Pt{t.origin.x + reach, t.origin.y + reach});
      if (!boxTiles(box, f)) return false;
    }
    return true;
  }

  cairo_surface_t* surface_;
  int width_, rows_, nx_, ny_;
  std::vector<uint8_t> state_;
  bool flushed_ = false;
};

// For the tiles of band `band` (of as many bands of tile rows as there are layers): (*above)[t][tile] is set
// when every pixel of the tile is opaque in one or another of the layers over layer t. REQUIRES: the layers
// are ARGB32 of one size, flushed, and nothing paints them meanwhile.
void opaqueAbove(const std::vector<cairo_surface_t*>& layers, unsigned band,
                 std::vector<std::vector<uint8_t>>* above) {
  const int width = cairo_image_surface_get_width(layers[0]),
            rows = cairo_image_surface_get_height(layers[0]);
  const int tile = Coverage::kTile, nx = (width + tile - 1) / tile, ny = (rows + tile - 1) / tile;
  const int count = static_cast<int>(layers.size());
  const int ty0 = ny * static_cast<int>(band) / count, ty1 = ny * static_cast<int>(band + 1) / count;
  uint32_t alpha[Coverage::kTile * Coverage::kTile];
  for (int ty = ty0; ty < ty1; ++ty)
    for (int tx = 0; tx < nx; ++tx) {
      const int x0 = tx * tile, x1 = std::min(width, x0 + tile), y0 = ty * tile,
                y1 = std::min(rows, y0 + tile);
      std::fill(alpha, alpha + (x1 - x0) * (y1 - y0), 0u);
      for (int s = count - 1; s > 0; --s) {  // down from the top: what lies over layer s - 1
        const unsigned char* data = cairo_image_surface_get_data(layers[static_cast<size_t>(s)]);
        const int stride = cairo_image_surface_get_stride(layers[static_cast<size_t>(s)]);
        uint32_t all = 0xFFFFFFFFu;
        for (int y = y0, k = 0; y < y1; ++y) {
          const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
          for (int x = x0; x < x1; ++x, ++k) all &= (alpha[k] |= row[x]);
        }
        if ((all >> 24) == 0xFF)
          (*above)[static_cast<size_t>(s - 1)]
                  [static_cast<size_t>(ty) * static_cast<size_t>(nx) + static_cast<size_t>(tx)] = 1;
      }
    }
}

class Painter {
 public:
  // `cover`, when not null, has the elements drawn from the last to the first, each under what is there
  // already and skipped where that is opaque; a PNG without antialiasing only (then coverage is all or
  // nothing, and painting under is painting over in the other order).
  Painter(cairo_t* cr, const Scene& scene, Coverage* cover = nullptr)
      : cr_(cr),
        scene_(scene),
        outline_(scene.xf),
        part_(scene.xf),
        clip_{-kClipMargin, -kClipMargin, scene.width + kClipMargin, scene.height + kClipMargin},
        cover_(cover) {
    if (cover_ != nullptr) cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_OVER);
    cairo_set_antialias(cr_, scene.st->antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Aliased, a round cap or join within half a pixel is as round as one within a tenth, and takes fewer
    // edges.
    if (!scene.st->antialias) cairo_set_tolerance(cr_, 0.5);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // Outlines as the face draws them, unhinted: they are scaled afterwards.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, fo);
    cairo_font_options_destroy(fo);
  }

  // Draws the top-level elements at `units` (element indexes, ascending), each with its components, that
  // the view shows: in file order, or from the last to the first with a coverage. Returns how many elements
  // drew something.
  size_t draw(const uint32_t* units, size_t count);

  ~Painter() {
    for (cairo_pattern_t* source : sources_)
      if (source != nullptr) cairo_pattern_destroy(source);
  }
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

 private:
  struct Frame {
    size_t end;           // index just past the complex element's last component
    Symbology symbology;  // for its components' "by cell" values
    bool forced;          // a solid or surface: its components take `symbology` whole
    bool highlighted;     // it, or a complex element holding it, is selected
    bool shown;           // it, or one holding it, is in the display set
    bool filled;          // its holes and filled shapes were filled together already
  };

  // One thing a top-level element draws: an element's own outline, or the fill of a complex element's
  // components together.
  struct Step {
    size_t index, end;  // the element; for a group fill, its components end at `end`
    Symbology symbology;
    bool highlighted, fill, group, complexShape;
  };
  void plan(size_t begin, size_t end);  // the steps of the top-level element at begin, into steps_
  size_t paint(const Step& step);       // 1 when it drew something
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
  void setPen(const Symbology& s, bool highlighted);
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

  cairo_t* cr_;
  const Scene& scene_;
  Outline outline_;
  Outline part_;  // a component's outline, for a fill of several
  ClipBox clip_;
  std::vector<Pt> clipped_;
  double width_ = 1;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::array<cairo_pattern_t*, kHaloSlot + 1> sources_{};
  Coverage* cover_;
  std::vector<Frame> frames_;
  std::vector<Step> steps_;
  int penKey_ = -1;  // the dash pattern and width set last (-1: none known)
  bool dashed_ = false;
  double dashes_[6] = {};
  int dashCount_ = 0;
};

void Painter::setPen(const Symbology& s, bool highlighted) {
  setColor(highlighted ? kHighlightSlot : s.color & 255);
  const uint32_t weight = s.weight + (highlighted ? 2 : 0);
  int pattern = s.style >= 0 && s.style < kStyleCount ? s.style : 0;
  if (auto it = scene_.st->patternOf.find(s.style); it != scene_.st->patternOf.end()) pattern = it->second;
  // Setting a dash pattern copies it: skip what the element before set already.
  const int key = pattern * 64 + static_cast<int>(weight);
  if (key == penKey_) return;
  penKey_ = key;
  width_ = 1.0 + weight;
  cairo_set_line_width(cr_, width_);
  const DashPattern& d = kDashes[pattern];
  const double unit = std::max(1.0, width_ * 0.75);
  for (int i = 0; i < d.count; ++i) dashes_[i] = d.dashes[i] * unit;
  dashCount_ = d.count;
  dashed_ = d.count != 0;
  cairo_set_dash(cr_, dashes_, d.count, 0);
  // Round ends on every dash cost the stroker more than the dashes themselves.
  cairo_set_line_cap(cr_, dashed_ ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
}

// Cuts segment a-b to the box (Liang-Barsky); false when nothing of it is left.
bool clipSegment(Pt& a, Pt& b, const ClipBox& box) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  const Pt a0 = a;
  a = Pt{a0.x + t0 * dx, a0.y + t0 * dy};
  b = Pt{a0.x + t1 * dx, a0.y + t1 * dy};
  return true;
}

// Cuts a closed ring to the box (Sutherland-Hodgman), into `out` (empty when nothing is left).
void clipRing(const Pt* in, size_t n, const ClipBox& box, std::vector<Pt>& out) {
  std::vector<Pt> cur(in, in + n), next;
  for (int edge = 0; edge < 4 && !cur.empty(); ++edge) {
    auto inside = [&](const Pt& p) {
      return edge == 0   ? p.x >= box.x0
             : edge == 1 ? p.x <= box.x1
             : edge == 2 ? p.y >= box.y0
                         : p.y <= box.y1;
    };
    auto cross = [&](const Pt& a, const Pt& b) {
      const double t = edge == 0   ? (box.x0 - a.x) / (b.x - a.x)
                       : edge == 1 ? (box.x1 - a.x) / (b.x - a.x)
                       : edge == 2 ? (box.y0 - a.y) / (b.y - a.y)
                                   : (box.y1 - a.y) / (b.y - a.y);
      return Pt{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    };
    next.clear();
    for (size_t i = 0; i < cur.size(); ++i) {
      const Pt& a = cur[i];
      const Pt& b = cur[(i + 1) % cur.size()];
      if (inside(a)) {
        next.push_back(a);
        if (!inside(b)) next.push_back(cross(a, b));
      } else if (inside(b)) {
        next.push_back(cross(a, b));
      }
    }
    cur.swap(next);
  }
  out = std::move(cur);
}

void Painter::ring(const Pt* p, size_t n) {
  if (n < 3) return;
  if (std::any_of(p, p + n, [&](const Pt& q) { return !clip_.holds(q); })) {
    clipRing(p, n, clip_, clipped_);
    p = clipped_.data(), n = clipped_.size();
    if (n < 3) return;
  }
  cairo_move_to(cr_, p[0].x, p[0].y);
  for (size_t k = 1; k < n; ++k) cairo_line_to(cr_, p[k].x, p[k].y);
  cairo_close_path(cr_);
}

void Painter::fillRuns(const Outline& o) {
  for (const Run& r : o.runs())
    if (r.closed) ring(o.points().data() + r.start, r.count);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr_);
}

// Strokes every run. A run that reaches far past the picture goes in pieces cut to it (cairo holds device
// coordinates in fixed point, and its stroker would dash the whole run); a dashed piece is stroked on its
// own with the dash phase it has along its run.
void Painter::strokeRuns(const Outline& o) {
  if (o.runs().empty()) return;
  const std::vector<Pt>& pts = o.points();
  const bool whole = clip_.holds(o.box());
  bool pending = false;
  for (const Run& r : o.runs()) {
    if (r.count == 0) continue;
    const Pt* p = pts.data() + r.start;
    if (whole) {
      cairo_move_to(cr_, p[0].x, p[0].y);
      for (size_t i = 1; i < r.count; ++i) cairo_line_to(cr_, p[i].x, p[i].y);
      if (r.count == 1) cairo_line_to(cr_, p[0].x, p[0].y);
      if (r.closed) cairo_close_path(cr_);
      pending = true;
      continue;
    }
    const size_t segments = r.closed ? r.count : r.count - 1;
    double along = 0;     // length of the run before segment i
    bool joined = false;  // the path's current point is the start of segment i
    for (size_t i = 0; i < segments; ++i) {
      Pt a = p[i], b = p[(i + 1) % r.count];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      const bool inside = clip_.holds(a) && clip_.holds(b);
      if (inside || clipSegment(a, b, clip_)) {
        if (!joined) {
          if (dashed_ && pending) cairo_stroke(cr_), pending = false;
          if (dashed_)
            cairo_set_dash(cr_, dashes_, dashCount_, along + std::hypot(a.x - p[i].x, a.y - p[i].y));
          cairo_move_to(cr_, a.x, a.y);
        }
        cairo_line_to(cr_, b.x, b.y);
        pending = true;
        joined = inside || (b.x == p[(i + 1) % r.count].x && b.y == p[(i + 1) % r.count].y);
      } else {
        joined = false;
      }
      along += length;
    }
    if (dashed_ && pending) cairo_stroke(cr_), pending = false;
  }
  if (pending) cairo_stroke(cr_);
  if (dashed_) cairo_set_dash(cr_, dashes_, dashCount_, 0);
}

void Painter::drawTexts(const Outline& o) {
  for (const TextItem& t : o.texts()) {
    if (t.bytes == 0 || !std::isfinite(t.height) || t.height <= 0) continue;
    // Horizontal part of the justification (0 left, 1 centre, 2 right) and vertical (0 baseline, 1 middle,
    // 2 top): docs/views.md.
    const uint32_t across = t.justification / 3 % 3, up = t.justification % 3;
    const double c = std::cos(t.rotation), s = std::sin(t.rotation);
    if (t.height < kGreekPixels || !utf::isValidUtf8(t.text, t.bytes)) {
      const double length = static_cast<double>(t.bytes) * t.width * 0.8;
      const double x0 = -length * across / 2.0, y0 = t.height * (up == 0 ? 0.5 : up == 1 ? 0 : -0.5);
      const double lw = std::clamp(t.height * 0.6, 1.0, kGreekPixels);
      cairo_set_line_width(cr_, lw);
      cairo_set_dash(cr_, nullptr, 0, 0);
      // Device y runs down: page rotation by +angle is (c, -s).
      auto at = [&](double x, double y) {
        return Pt{t.origin.x + x * c + y * s, t.origin.y - x * s + y * c};
      };
      const Pt a = at(x0, -y0), b = at(x0 + length, -y0);
      Pt a1 = a, b1 = b;
      if (clipSegment(a1, b1, clip_)) {
        cairo_move_to(cr_, a1.x, a1.y);
        cairo_line_to(cr_, b1.x, b1.y);
        cairo_stroke(cr_);
      }
      cairo_set_line_width(cr_, width_);
      penKey_ = -1;  // the dashes are off
      continue;
    }
    if (std::fabs(t.origin.x) > kDeviceLimit || std::fabs(t.origin.y) > kDeviceLimit ||
        t.height > kDeviceLimit)
      continue;
    // A text's height is the height of its capitals: the em is about 1.37 of it in the face drawn.
    const double k = t.height * 1.37 / kGlyphEm, stretch = t.width / t.height;
    double advance = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.text);
    for (size_t at = 0; at < t.bytes;) {
      char32_t cp;
      at += utf::decodeUtf8(bytes + at, t.bytes - at, &cp);
      advance += glyph(cp).advance;
    }
    const double dx = -advance * across / 2.0, dy = up == 0 ? 0.0 : up == 1 ? kCapEm / 2 : kCapEm;
    // Glyph space (em units, y down) to the device: stretched, scaled, turned, placed.
    auto at = [&](double x, double y) {
      const double lx = x * k * stretch, ly = y * k;
      return Pt{t.origin.x + lx * c + ly * s, t.origin.y - lx * s + ly * c};
    };
    double pen = dx;
    for (size_t i = 0; i < t.bytes;) {
      char32_t cp;
      i += utf::decodeUtf8(bytes + i, t.bytes - i, &cp);
      const Glyph& g = glyph(cp);
      for (size_t j = 0; j < g.path.size(); j += static_cast<size_t>(g.path[j].header.length)) {
        const cairo_path_data_t* d = &g.path[j];
        auto point = [&](int n) { return at(pen + d[n].point.x, dy + d[n].point.y); };
        switch (d->header.type) {
          case CAIRO_PATH_MOVE_TO: {
            const Pt q = point(1);
            cairo_move_to(cr_, q.x, q.y);
            break;
          }
          case CAIRO_PATH_LINE_TO: {
            const Pt q = point(1);
            cairo_line_to(cr_, q.x, q.y);
            break;
          }
          case CAIRO_PATH_CURVE_TO: {
            const Pt q1 = point(1), q2 = point(2), q3 = point(3);
            cairo_curve_to(cr_, q1.x, q1.y, q2.x, q2.y, q3.x, q3.y);
            break;
          }
          case CAIRO_PATH_CLOSE_PATH:
            cairo_close_path(cr_);
            break;
        }
      }
      pen += g.advance;
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
}

// The outline of one character at kGlyphEm, made once per painter: every text is drawn from these, at any
// size and angle, so that no font is made for each size and angle a drawing holds.
const Painter::Glyph& Painter::glyph(char32_t cp) {
  auto found = glyphs_.find(cp);
  if (found != glyphs_.end()) return found->second;
  Glyph& g = glyphs_[cp];
  char utf8[5] = {};
  utf::encodeUtf8(cp < 0x20 || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF ? U'\uFFFD' : cp, utf8);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_font_size(cr_, kGlyphEm);
  cairo_new_path(cr_);
  cairo_move_to(cr_, 0, 0);
  cairo_text_path(cr_, utf8);
  cairo_path_t* path = cairo_copy_path(cr_);
  if (path->status == CAIRO_STATUS_SUCCESS) g.path.assign(path->data, path->data + path->num_data);
  cairo_path_destroy(path);
  cairo_text_extents_t ext;
  cairo_text_extents(cr_, utf8, &ext);
  g.advance = ext.x_advance;
  cairo_new_path(cr_);
  cairo_restore(cr_);
  return g;
}

// Fills a complex shape's chained components as one ring, or a cell's filled shapes together with its
// holes (even-odd: a hole inside a filled shape stays open).
void Painter::fillGroup(size_t header, size_t end, unsigned slot, bool complexShape) {
  DgnModelRefP model = scene_.st->model;
  std::vector<Pt> chain;
  Box box;
  for (size_t i = header + 1; i < end; ++i) {
    const HstElementHeader* e = elementAtIndex(model, i);
    if ((e->flags & HST_ELEMENT_DELETED) != 0) continue;
    const bool closedKind = e->type == kinds::kShape || e->type == kinds::kEllipse;
    if (!complexShape && (!closedKind || (e->properties & (HST_PROP_HOLE | HST_PROP_FILLED)) == 0)) continue;
    part_.clear();
    if (!outlineOf(part_, e, size_t{e->sizeWords} * 2, scene_.st->uorPerSub) || part_.broken()) continue;
    box.add(part_.box());
    for (const Run& r : part_.runs()) {
      const Pt* p = part_.points().data() + r.start;
      if (complexShape)
        chain.insert(chain.end(), p, p + r.count);
      else if (r.closed)
        ring(p, r.count);
    }
  }
  if (cover_ != nullptr && cover_->hidden(box)) {
    cairo_new_path(cr_);
    return;
  }
  if (complexShape) ring(chain.data(), chain.size());
  setColor(slot);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr_);
  if (cover_ != nullptr) cover_->touch(box);
}

void Painter::plan(size_t begin, size_t end) {
  DgnModelRefP model = scene_.st->model;
  std::vector<Frame>& frames = frames_;
  frames.clear();
  steps_.clear();
  for (size_t i = begin; i < end; ++i) {
    while (!frames.empty() && i >= frames.back().end) frames.pop_back();
    const HstElementHeader* e = elementAtIndex(model, i);
    const size_t bytes = size_t{e->sizeWords} * 2;
    const Frame* holder = frames.empty() ? nullptr : &frames.back();
    if ((e->flags & HST_ELEMENT_DELETED) != 0) {
      if (e->componentCount != 0) i += e->componentCount;  // its components go with it
      continue;
    }
    Symbology sym = holder != nullptr && holder->forced
                        ? holder->symbology
                        : resolve(scene_, e, holder ? &holder->symbology : nullptr);
    const bool highlighted = bitAt(scene_.st->selected, i) || (holder != nullptr && holder->highlighted);
    const bool shown =
        !scene_.st->displaySetOnly || bitAt(scene_.st->shown, i) || (holder != nullptr && holder->shown);
    const bool holderFilled = holder != nullptr && holder->filled;  // `holder` goes with a push below

    if (e->componentCount != 0) {
      Frame f{std::min(end, i + 1 + e->componentCount),
              sym,
              holder != nullptr && holder->forced,
              highlighted,
              shown,
              holderFilled};
      if (!f.forced && (e->type == kinds::kSolid || e->type == kinds::kSurface)) {
        // Read from the body here: the host's own look-ups move hints, and layers are drawn at once.
        const kinds::SolidBody* solid = kinds::body<kinds::SolidBody>(e, bytes);
        if (solid != nullptr && solid->displayComponent != kinds::kNoDisplayComponent &&
            solid->displayComponent < e->componentCount && i + 1 + solid->displayComponent < end)
          f.symbology = resolve(scene_, elementAtIndex(model, i + 1 + solid->displayComponent), &sym);
        f.forced = true;
      }
      if (shown && !f.filled) {
        if (e->type == kinds::kComplexShape && (e->properties & HST_PROP_FILLED) != 0 &&
            (e->properties & HST_PROP_HOLE) == 0) {
          steps_.push_back(Step{i, f.end, f.symbology, highlighted, false, true, true});
          f.filled = true;
        } else if (e->type == kinds::kCell || e->type == kinds::kSharedCell) {
          bool holes = false;
          for (size_t k = i + 1; k < f.end && !holes; ++k)
            holes = (elementAtIndex(model, k)->properties & HST_PROP_HOLE) != 0;
          if (holes) {
            steps_.push_back(Step{i, f.end, f.symbology, highlighted, false, true, false});
            f.filled = true;
          }
        }
      }
      frames.push_back(f);
    }
    if (!shown) continue;
    const bool fill = (e->properties & HST_PROP_FILLED) != 0 && (e->properties & HST_PROP_HOLE) == 0 &&
                      (e->type == kinds::kShape || e->type == kinds::kEllipse) && !holderFilled;
    steps_.push_back(Step{i, i + 1, sym, highlighted, fill, false, false});
  }
}

size_t Painter::paint(const Step& step) {
  if (step.group) {
    fillGroup(step.index, step.end, step.highlighted ? kHighlightSlot : step.symbology.color & 255,
              step.complexShape);
    return 0;
  }
  const HstElementHeader* e = elementAtIndex(scene_.st->model, step.index);
  outline_.clear();
  if (!outlineOf(outline_, e, size_t{e->sizeWords} * 2, scene_.st->uorPerSub) || outline_.broken()) return 0;
  const double margin = 4.0 + step.symbology.weight;
  if (!visible(outline_.box(), margin)) return 0;
  const double half = (1.0 + step.symbology.weight + (step.highlighted ? 2 : 0)) / 2 + 2 +
                      (step.highlighted ? kHaloPixels : 0);
  if (cover_ != nullptr && cover_->hidden(outline_, half, step.fill)) return 1;
  setPen(step.symbology, step.highlighted);
  // The halo lies under the element: first when painting over, last when painting under.
  if (step.highlighted && cover_ == nullptr) halo(outline_);
  if (step.fill) fillRuns(outline_);
  strokeRuns(outline_);
  drawTexts(outline_);
  if (step.highlighted && cover_ != nullptr) halo(outline_);
  if (cover_ != nullptr) cover_->touch(outline_, half, step.fill);
  return 1;
}

void Painter::halo(const Outline& o) {
  const bool dashed = dashed_;
  setColor(kHaloSlot);
  cairo_set_dash(cr_, nullptr, 0, 0);
  dashed_ = false;
  cairo_set_line_width(cr_, width_ + 2 * kHaloPixels);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  strokeRuns(o);
  // The element's own pen again.
  dashed_ = dashed;
  cairo_set_line_width(cr_, width_);
  cairo_set_dash(cr_, dashes_, dashCount_, 0);
  cairo_set_line_cap(cr_, dashed_ ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
  setColor(kHighlightSlot);
}

size_t Painter::draw(const uint32_t* units, size_t count) {
  DgnModelRefP model = scene_.st->model;
  const size_t elements = model->positions.size();
  size_t drawn = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t u = cover_ != nullptr ? units[count - 1 - k] : units[k];
    plan(u, std::min(elements, u + 1 + elementAtIndex(model, u)->componentCount));
    if (cover_ != nullptr)
      for (size_t s = steps_.size(); s-- > 0;) drawn += paint(steps_[s]);
    else
      for (const Step& step : steps_) drawn += paint(step);
  }
  return drawn;
}

// --- The index's boxes: each top-level element's, in world units.

// The boxes of the top-level elements at units[begin, end): for culling, the coarse outline of each element
// widened by what a coarse curve may cut off (a chord of a sixteenth of a turn strays by under 2% of the
// radius) and, for B-splines, the box of the poles, which holds the curve; for the fit, the coarse outlines
// and a text's origin and length along its baseline, as in every element that is not deleted.
void unitBoxes(DgnModelRefP model, const uint32_t* units, UnitBoxes* boxes, size_t begin, size_t end) {
  Outline o(Xform{}, true);  // device = (x, -y)
  const size_t count = model->positions.size();
  for (size_t k = begin; k < end; ++k) {
    const size_t first = units[k];
    const size_t last = std::min(count, first + 1 + elementAtIndex(model, first)->componentCount);
    UnitBoxes& out = boxes[k];
    size_t skipTo = first;  // past the components of a deleted complex element
    for (size_t i = first; i < last; ++i) {
      const HstElementHeader* e = elementAtIndex(model, i);
      const size_t bytes = size_t{e->sizeWords} * 2;
      if ((e->flags & HST_ELEMENT_DELETED) != 0) {
        skipTo = std::max(skipTo, i + 1 + e->componentCount);
        continue;
      }
      o.clear();
      const bool drawn = i >= skipTo;
      const bool has = outlineOf(o, e, bytes, model->uorPerSub) && !o.broken();
      Box b = has ? o.box() : Box{};
      if (e->type == kinds::kText) {
        if (const kinds::TextBody* t = kinds::body<kinds::TextBody>(e, bytes)) {
          const double len = t->byteCount * t->width;
          out.fit.add(WorldBox{t->origin.x - len, t->origin.y - len, t->origin.x + len, t->origin.y + len});
        }
      } else if (has) {
        out.fit.add(WorldBox{b.x0, -b.y1, b.x1, -b.y0});
      }
      if (!drawn || !has) continue;
      if (e->type == kinds::kSharedCell && e->componentCount == 0) out.pixelSized = true;
      if (e->type == kinds::kBsplineCurve || e->type == kinds::kBsplineSurface) {
        const bool curve = e->type == kinds::kBsplineCurve;
        const kinds::BsplineCurveBody* c = curve ? kinds::body<kinds::BsplineCurveBody>(e, bytes) : nullptr;
        const kinds::BsplineSurfaceBody* f =
            curve ? nullptr : kinds::body<kinds::BsplineSurfaceBody>(e, bytes);
        const size_t n = c != nullptr ? c->poleCount : f != nullptr ? size_t{f->uPoles} * f->vPoles : 0;
        const size_t at =
            kHead + (curve ? sizeof(kinds::BsplineCurveBody) : sizeof(kinds::BsplineSurfaceBody));
        if (const Point3* p = trailing<Point3>(e, bytes, at, n))
          for (size_t j = 0; j < n; ++j) b.add(Pt{p[j].x, -p[j].y});
      }
      for (const TextItem& t : o.texts()) {  // the outline's box of a text holds most of its glyphs, not all
        const double reach = textReach(t);
        b.add(Pt{t.origin.x - reach, t.origin.y - reach});
        b.add(Pt{t.origin.x + reach, t.origin.y + reach});
      }
      const double pad = std::max(b.x1 - b.x0, b.y1 - b.y0) * 0.02;
      out.cull.add(WorldBox{b.x0 - pad, -b.y1 - pad, b.x1 + pad, -b.y0 + pad});
    }
  }
}

}  // namespace

namespace {

// The cores this process may run on (a pinned process gets fewer than the machine has).
unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

bool formatForPath(const std::string& path, Format* format) {
  static const struct {
    const char* suffix;
    Format format;
  } kSuffixes[] = {{".png", Format::kPng}, {".svg", Format::kSvg}, {".pdf", Format::kPdf}};
  for (const auto& s : kSuffixes) {
    const size_t n = std::strlen(s.suffix);
    if (path.size() > n && strcasecmp(path.c_str() + path.size() - n, s.suffix) == 0) {
      *format = s.format;
      return true;
    }
  }
  return false;
}

uint32_t colorRgb(uint32_t color) {
  DgnModelRefP model = hstModelRef_getActive();
  return colorTable(isModel(model) ? model->colorTable : ColorTable::kHost)[color < 256 ? color : 0];
}

std::shared_ptr<const ViewState> captureView(int viewNumber, int64_t mark, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return nullptr;
  };
  if (viewNumber < 0 || viewNumber >= HST_VIEW_COUNT)
    return refuse("view " + std::to_string(viewNumber) + " does not exist (views 0 to 7)");
  if (hstView_isActive(viewNumber) == 0)
    return refuse("view " + std::to_string(viewNumber) + " is not active");
  DgnModelRefP model = hstModelRef_getActive();
  if (!isModel(model)) return refuse("there is no active model");
  auto state = std::make_shared<ViewState>();
  ViewState& st = *state;
  st.view = viewNumber;
  st.model = model;
  st.uorPerSub = model->uorPerSub;
  st.colors = &colorTable(model->colorTable);
  const size_t count = model->positions.size();
  st.antialias = count <= kDenseElements;
  for (const Level& level : model->levels) {
    if (level.id >= st.levelSymbology.size()) st.levelSymbology.resize(level.id + 1);
    st.levelSymbology[level.id] = hst::levelSymbology(&level);
  }
  for (const LineStyle& style : model->lineStyles)
    st.patternOf[style.number] = patternForStyle(style.number, style.name);
  if (selectionSet().model() == model) st.selected = selectionSet().indexBits();
  st.displaySetOnly = viewShowsDisplaySetOnly(viewNumber);
  const ElementIndex& index =
      elementIndex(model, unitBoxes, std::max(1u, std::min(usableCores(), kMaxLayers)));
  // The index's tree packed now (a query of a point off the model), so that pictures of this state only
  // read it.
  std::vector<uint32_t> none;
  if (!index.bounds().empty())
    index.query(
        WorldBox{index.bounds().x0 - 1, index.bounds().y0 - 1, index.bounds().x0 - 1, index.bounds().y0 - 1},
        &none);
  if (st.displaySetOnly) {
    if (displaySet().model() == model) st.shown = displaySet().indexBits();
    // The top-level elements with a part in the display set, and the box the fit counts of them.
    std::vector<uint32_t> shownUnits;
    for (uint32_t u : index.units()) {
      const size_t end = std::min(count, size_t{u} + 1 + elementAtIndex(model, u)->componentCount);
      for (size_t i = u; i < end; ++i)
        if (bitAt(st.shown, i)) {
          shownUnits.push_back(u);
          break;
        }
    }
    std::vector<UnitBoxes> boxes(shownUnits.size());
    unitBoxes(model, shownUnits.data(), boxes.data(), 0, shownUnits.size());
    for (const UnitBoxes& b : boxes) st.shownFit.add(b.fit);
    st.shownUnits = shownUnits.size();
  } else {
    st.shownUnits = index.units().size();
  }
  if (mark >= 0) {
    const auto at =
        std::lower_bound(model->positions.begin(), model->positions.end(), static_cast<uint32_t>(mark));
    if (at != model->positions.end() && *at == mark) st.mark = at - model->positions.begin();
  }
  return state;
}

size_t shownElements(const ViewState& state) {
  return state.shownUnits;
}

namespace {

// What drawView, pictureWindow and elementNear share: the checks of the view and the options, the scene with
// its transform, and the number of threads a PNG is drawn on. `path` (may be empty) is checked for its
// suffix.
StatusInt prepareScene(int viewNumber, const std::string* path, const ViewOptions& options, Scene* sceneP,
                       unsigned* threadsP, Format* formatP, std::string* error) {
  auto refuse = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return HST_ERR_BAD_ARG;
  };
  if (viewNumber < 0 || viewNumber >= HST_VIEW_COUNT)
    return refuse("view " + std::to_string(viewNumber) + " does not exist (views 0 to 7)");
  if (hstView_isActive(viewNumber) == 0)
    return refuse("view " + std::to_string(viewNumber) + " is not active");
  if (options.width < 1 || options.height < 1 || options.width > kMaxSide || options.height > kMaxSide)
    return refuse("the size must be from 1x1 to " + std::to_string(kMaxSide) + "x" +
                  std::to_string(kMaxSide));
  if (path != nullptr && !formatForPath(*path, formatP))
    return refuse("the file must end in .png, .svg or .pdf: " + *path);
  if (options.window &&
      (!(std::fabs(options.x2 - options.x1) > 0) || !(std::fabs(options.y2 - options.y1) > 0) ||
       !std::isfinite(options.x1 + options.x2 + options.y1 + options.y2)))
    return refuse("the window must have a width and a height");

  Scene& scene = *sceneP;
  if (options.state != nullptr) {
    if (options.state->view != viewNumber || options.state->model != hstModelRef_getActive() ||
        !isModel(options.state->model))
      return refuse("the view's state was taken for another view or model");
    scene.st = options.state.get();
  } else {
    scene.held = captureView(viewNumber, options.mark, error);
    if (scene.held == nullptr) return HST_ERR_BAD_ARG;
    scene.st = scene.held.get();
  }
  DgnModelRefP model = scene.st->model;
  scene.width = options.width;
  scene.height = options.height;
  const size_t count = model->positions.size();

  // A large drawing is measured and drawn on several threads, as many layers as kLayerBytes holds beside the
  // picture itself (a large picture is drawn by fewer threads, the largest by one).
  const unsigned cores = options.threads != 0 ? options.threads : usableCores();
  const size_t pictureBytes =
      size_t{4} * static_cast<size_t>(options.width) * static_cast<size_t>(options.height);
  const unsigned layersFit =
      static_cast<unsigned>(std::min<size_t>(kMaxLayers, kLayerBytes / pictureBytes + 1));
  *threadsP = count > kLayeredElements ? std::max(1u, std::min({cores, kMaxLayers, layersFit})) : 1;
  const ElementIndex& index = elementIndex(model, unitBoxes, std::max(1u, std::min(cores, kMaxLayers)));
  scene.index = &index;
  // In a view of the display set only, the fit is to what it shows.
  const WorldBox& fit =
      scene.st->displaySetOnly && !scene.st->shownFit.empty() ? scene.st->shownFit : index.fit();
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool margin = false;
  if (options.window) {
    x0 = std::min(options.x1, options.x2), x1 = std::max(options.x1, options.x2);
    y0 = std::min(options.y1, options.y2), y1 = std::max(options.y1, options.y2);
  } else if (!fit.empty() && std::isfinite(fit.x0) && std::isfinite(fit.x1) && std::isfinite(fit.y0) &&
             std::isfinite(fit.y1)) {
    x0 = fit.x0, y0 = fit.y0, x1 = fit.x1, y1 = fit.y1;
    margin = true;
  } else {
    x0 = 0, y0 = 0, x1 = 10 * model->uorPerSub, y1 = 10 * model->uorPerSub;  // the empty drawing
  }
  if (std::isfinite(x1 - x0) && std::isfinite(y1 - y0) && std::isfinite(x0 + x1) && std::isfinite(y0 + y1) &&
      std::max(x1 - x0, y1 - y0) < 1e300) {
    if (margin) {
      // A margin of a twentieth around the model; a model of one point or one line still gets an extent.
      const double span = std::max({x1 - x0, y1 - y0, 1.0});
      const double extra = span * 0.05;
      x0 -= extra, x1 += extra, y0 -= extra, y1 += extra;
    }
    scene.xf.s =
        std::min(options.width / std::max(x1 - x0, 1e-300), options.height / std::max(y1 - y0, 1e-300));
    scene.xf.cx = (x0 + x1) / 2, scene.xf.cy = (y0 + y1) / 2;
  } else {
    // Ends so far apart that their difference overflows: the centre and the half extents, of halves.
    double hx = x1 * 0.5 - x0 * 0.5, hy = y1 * 0.5 - y0 * 0.5;
    if (margin) {
      const double extra = std::max({hx, hy, 0.5}) * 0.1;
      hx = std::min(hx + extra, DBL_MAX), hy = std::min(hy + extra, DBL_MAX);
    }
    scene.xf.s =
        std::min(options.width * 0.5 / std::max(hx, 1e-300), options.height * 0.5 / std::max(hy, 1e-300));
    scene.xf.cx = x0 * 0.5 + x1 * 0.5, scene.xf.cy = y0 * 0.5 + y1 * 0.5;
  }
  scene.xf.ox = options.width / 2.0, scene.xf.oy = options.height / 2.0;

  return HST_SUCCESS;
}

}  // namespace

namespace {

// How far past the picture the elements asked of the index may lie: the clip margin and a little.
constexpr double kQueryMargin = kClipMargin + 8;

void paintBackground(cairo_t* cr) {
  const uint32_t bg = kBackgroundRgb;
  cairo_set_source_rgb(cr, (bg >> 16) / 255.0, (bg >> 8 & 255) / 255.0, (bg & 255) / 255.0);
  cairo_paint(cr);
}

}  // namespace

namespace {

// Draws the mark of the picked element: the corners of its box (with its components), four pixels out, in
// kMarkRgb. Nothing when there is none or it lies outside the picture.
void markPicked(cairo_surface_t* surface, const Scene& scene) {
  const ViewState& st = *scene.st;
  if (st.mark < 0) return;
  DgnModelRefP model = st.model;
  const size_t first = static_cast<size_t>(st.mark);
  const size_t end =
      std::min(model->positions.size(), first + 1 + elementAtIndex(model, first)->componentCount);
  Outline outline(scene.xf);
  Box box;
  for (size_t i = first; i < end; ++i) {
    const HstElementHeader* e = elementAtIndex(model, i);
    outline.clear();
    if ((e->flags & HST_ELEMENT_DELETED) == 0 &&
        outlineOf(outline, e, size_t{e->sizeWords} * 2, st.uorPerSub) && !outline.broken())
      box.add(outline.box());
  }
  if (box.empty() || box.x1 < -kClipMargin || box.y1 < -kClipMargin || box.x0 > scene.width + kClipMargin ||
      box.y0 > scene.height + kClipMargin)
    return;
  const double x0 = std::max(box.x0 - 4, -kClipMargin), y0 = std::max(box.y0 - 4, -kClipMargin);
  const double x1 = std::min(box.x1 + 4, scene.width + kClipMargin);
  const double y1 = std::min(box.y1 + 4, scene.height + kClipMargin);
  const double arm = std::clamp(std::min(x1 - x0, y1 - y0) / 3, 4.0, 12.0);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, (kMarkRgb >> 16) / 255.0, (kMarkRgb >> 8 & 255) / 255.0, (kMarkRgb & 255) / 255.0);
  cairo_set_line_width(cr, 2);
  const double corners[4][4] = {{x0, y0, 1, 1}, {x1, y0, -1, 1}, {x0, y1, 1, -1}, {x1, y1, -1, -1}};
  for (const auto& c : corners) {
    cairo_move_to(cr, c[0] + c[2] * arm, c[1]);
    cairo_line_to(cr, c[0], c[1]);
    cairo_line_to(cr, c[0], c[1] + c[3] * arm);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
}

// cairo's writer into a std::string.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

StatusInt drawViewBytes(int viewNumber, Format format, const ViewOptions& options, std::string* bytes,
                        std::string* error, size_t* drawnP) {
  Scene scene;
  unsigned threads = 1;
  Format unused = Format::kPng;
  if (StatusInt status = prepareScene(viewNumber, nullptr, options, &scene, &threads, &unused, error);
      status != HST_SUCCESS)
    return status;
  bytes->clear();

  size_t drawn = 0;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (format == Format::kPng) {
    // The elements near the picture, cut into runs in file order, each drawn on its own layer by a thread of
    // its own; the layers are then put over the first one in order. Painting over is associative, so the
    // picture is the one a single pass in file order makes. Culling hidden elements, each layer is drawn
    // from its last element to its first, each under what is there, and the background goes under the
    // first layer last.
    const bool cull = !scene.st->antialias && options.cullHidden;
    std::vector<uint32_t> units;
    scene.index->query(worldOf(scene.xf, -kQueryMargin, -kQueryMargin, options.width + kQueryMargin,
                               options.height + kQueryMargin),
                       &units);
    // Culling on several threads, every layer draws the last `first` elements of its run, then (once all
    // have) the rest of it with the tiles opaque in the layers above it taken as opaque: those hide whatever
    // the layer would paint there. The top layer, with nothing above it, takes only those first elements.
    const bool seeded = cull && threads > 1;
    const size_t first = seeded ? units.size() / (4 * threads) : 0;
    const unsigned shares = seeded ? threads - 1 : threads;
    std::vector<size_t> starts;
    for (unsigned t = 0; t < shares; ++t) starts.push_back((units.size() - first) * t / shares);
    if (seeded) starts.push_back(units.size() - first);
    starts.push_back(units.size());
    std::barrier<> together(static_cast<ptrdiff_t>(threads));
    std::vector<std::vector<uint8_t>> above(threads);  // by layer: tiles wholly opaque in the layers above
    for (std::vector<uint8_t>& tiles : above)
      tiles.assign(Coverage::tileCount(options.width, options.height), 0);
    std::vector<cairo_surface_t*> layers(threads, nullptr);
    std::vector<size_t> drawnBy(threads, 0);
    for (unsigned t = 0; t < threads; ++t)
      layers[t] = cairo_image_surface_create(t == 0 && !cull ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32,
                                             options.width, options.height);
    for (cairo_surface_t* layer : layers)
      if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(layer);
    auto drawLayer = [&](unsigned t) {
      cairo_t* cr = cairo_create(layers[t]);
      if (t == 0 && !cull) paintBackground(cr);
      {
        Coverage coverage(layers[t], options.width, options.height);
        Painter painter(cr, scene, cull ? &coverage : nullptr);
        const size_t begin = starts[t], end = starts[t + 1];
        const size_t cut = seeded ? end - std::min(end - begin, first) : begin;
        drawnBy[t] = painter.draw(units.data() + cut, end - cut);
        if (seeded) {
          cairo_surface_flush(layers[t]);
          together.arrive_and_wait();  // every layer has drawn its first part
          opaqueAbove(layers, t, &above);
          together.arrive_and_wait();  // and every band of tiles is known for every layer
          coverage.cover(above[t]);
        }
        drawnBy[t] += painter.draw(units.data() + begin, cut - begin);
      }
      if (t == 0 && cull) {
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
        paintBackground(cr);
      }
      cairo_destroy(cr);
    };
    if (status == CAIRO_STATUS_SUCCESS) {
      if (threads == 1) {
        drawLayer(0);
      } else {
        std::vector<std::thread> running;
        for (unsigned t = 0; t < threads; ++t) running.emplace_back(drawLayer, t);
        for (std::thread& t : running) t.join();
        // The layers are laid together band by band of rows, one band per thread.
        auto layBand = [&](unsigned b) {
          const int top = options.height * static_cast<int>(b) / static_cast<int>(threads);
          const int rows = options.height * static_cast<int>(b + 1) / static_cast<int>(threads) - top;
          if (rows <= 0) return;
          auto band = [&](cairo_surface_t* layer, cairo_format_t pixels) {
            return cairo_image_surface_create_for_data(
                cairo_image_surface_get_data(layer) +
                    static_cast<ptrdiff_t>(top) * cairo_image_surface_get_stride(layer),
                pixels, options.width, rows, cairo_image_surface_get_stride(layer));
          };
          cairo_surface_t* base = band(layers[0], CAIRO_FORMAT_RGB24);
          cairo_t* cr = cairo_create(base);
          for (unsigned t = 1; t < threads; ++t) {
            cairo_surface_t* over = band(layers[t], CAIRO_FORMAT_ARGB32);
            cairo_set_source_surface(cr, over, 0, 0);
            cairo_paint(cr);
            cairo_surface_destroy(over);
          }
          cairo_destroy(cr);
          cairo_surface_destroy(base);
        };
        for (cairo_surface_t* layer : layers) cairo_surface_flush(layer);
        running.clear();
        for (unsigned b = 0; b < threads; ++b) running.emplace_back(layBand, b);
        for (std::thread& t : running) t.join();
        cairo_surface_mark_dirty(layers[0]);
      }
      for (size_t d : drawnBy) drawn += d;
      // Opaque everywhere now: written without an alpha channel, as every picture.
      cairo_surface_t* picture = cairo_image_surface_create_for_data(
          cairo_image_surface_get_data(layers[0]), CAIRO_FORMAT_RGB24, options.width, options.height,
          cairo_image_surface_get_stride(layers[0]));
      markPicked(picture, scene);
      status = cairo_surface_write_to_png_stream(picture, appendBytes, bytes);
      cairo_surface_destroy(picture);
    }
    for (cairo_surface_t* layer : layers) cairo_surface_destroy(layer);
  } else {
    cairo_surface_t* surface =
        format == Format::kSvg
            ? cairo_svg_surface_create_for_stream(appendBytes, bytes, options.width, options.height)
            : cairo_pdf_surface_create_for_stream(appendBytes, bytes, options.width, options.height);
    cairo_t* cr = cairo_create(surface);
    paintBackground(cr);
    std::vector<uint32_t> units;
    scene.index->query(worldOf(scene.xf, -kQueryMargin, -kQueryMargin, options.width + kQueryMargin,
                               options.height + kQueryMargin),
                       &units);
    Painter painter(cr, scene);
    drawn = painter.draw(units.data(), units.size());
    markPicked(surface, scene);
    status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    if (error != nullptr) *error = std::string("cannot draw the picture: ") + cairo_status_to_string(status);
    return HST_ERR_IO;
  }
  if (drawnP != nullptr) *drawnP = drawn;
  return HST_SUCCESS;
}

StatusInt drawView(int viewNumber, const std::string& path, const ViewOptions& options, std::string* error,
                   size_t* drawnP) {
  Format format = Format::kPng;
  if (!formatForPath(path, &format)) {
    // The view and the options are refused first, as a picture of any format would refuse them.
    Scene scene;
    unsigned threads = 1;
    if (StatusInt status = prepareScene(viewNumber, nullptr, options, &scene, &threads, &format, error);
        status != HST_SUCCESS)
      return status;
    if (error != nullptr) *error = "the file must end in .png, .svg or .pdf: " + path;
    return HST_ERR_BAD_ARG;
  }
  std::string bytes;
  if (StatusInt status = drawViewBytes(viewNumber, format, options, &bytes, error, drawnP);
      status != HST_SUCCESS)
    return status;
  // Written beside the picture and renamed over it once whole: a failure leaves the old picture.
  AtomicFile file(path);
  if (!file.write(bytes) || !file.commit()) {
    if (error != nullptr) *error = file.error();
    return HST_ERR_IO;
  }
  return HST_SUCCESS;
}

}  // namespace hst::render

namespace hst::render {
namespace {

double segmentDistance(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool insideRing(Pt p, const Pt* ring, size_t n) {
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
        p.x < (ring[j].x - ring[i].x) * (p.y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
      inside = !inside;
  return inside;
}

// How far device point `p` lies from what the outline draws: its strokes, the inside of a filled ring, a
// text's baseline widened by half its height.
double outlineDistance(const Outline& o, Pt p, bool filled) {
  double best = HUGE_VAL;
  const std::vector<Pt>& pts = o.points();
  for (const Run& run : o.runs()) {
    const Pt* r = pts.data() + run.start;
    if (run.count == 1) best = std::min(best, std::hypot(p.x - r->x, p.y - r->y));
    for (size_t k = 1; k < run.count; ++k) best = std::min(best, segmentDistance(p, r[k - 1], r[k]));
    if (run.closed && run.count > 2) {
      best = std::min(best, segmentDistance(p, r[run.count - 1], r[0]));
      if (filled && insideRing(p, r, run.count)) best = 0;
    }
  }
  for (const TextItem& t : o.texts()) {
    const double len = static_cast<double>(t.bytes) * t.width;
    const double c = std::cos(t.rotation), s = std::sin(t.rotation);
    const Pt mid{t.origin.x - s * t.height / 2, t.origin.y - c * t.height / 2};  // y down on the page
    const Pt a = mid, b{mid.x + c * len, mid.y - s * len};
    best = std::min(best, std::max(0.0, segmentDistance(p, a, b) - t.height / 2));
  }
  return best;
}

}  // namespace

StatusInt pictureWindow(int viewNumber, const ViewOptions& options, double* x0, double* y0, double* x1,
                        double* y1, std::string* error) {
  Scene scene;
  unsigned threads = 1;
  Format format = Format::kPng;
  if (StatusInt status = prepareScene(viewNumber, nullptr, options, &scene, &threads, &format, error);
      status != HST_SUCCESS)
    return status;
  const Xform& xf = scene.xf;
  *x0 = xf.cx - xf.ox / xf.s, *x1 = xf.cx + (options.width - xf.ox) / xf.s;
  *y1 = xf.cy + xf.oy / xf.s, *y0 = xf.cy - (options.height - xf.oy) / xf.s;
  return HST_SUCCESS;
}

StatusInt elementNear(int viewNumber, const ViewOptions& options, double px, double py, double tolerance,
                      uint32_t* position, std::string* error) {
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(tolerance)) {
    if (error != nullptr) *error = "the point and the tolerance must be numbers";
    return HST_ERR_BAD_ARG;
  }
  Scene scene;
  unsigned threads = 1;
  Format format = Format::kPng;
  if (StatusInt status = prepareScene(viewNumber, nullptr, options, &scene, &threads, &format, error);
      status != HST_SUCCESS)
    return status;
  DgnModelRefP model = scene.st->model;
  const size_t count = model->positions.size();
  struct Frame {
    size_t end, top;
    bool shown;
  };
  std::vector<Frame> frames;
  Outline outline(scene.xf);
  const Pt p{px, py};
  double best = tolerance;
  size_t found = count;
  // Only the elements whose boxes come within the tolerance (and a pixel) of the point.
  std::vector<uint32_t> units;
  const double reach = std::fabs(tolerance) + 1;
  scene.index->query(worldOf(scene.xf, px - reach, py - reach, px + reach, py + reach), &units);
  size_t next = 0;  // the next of `units`
  for (size_t i = 0; i < count; ++i) {
    while (!frames.empty() && i >= frames.back().end) frames.pop_back();
    if (frames.empty()) {  // at a top-level element: go on with the next one near the point
      if (next == units.size()) break;
      i = units[next++];
    }
    const HstElementHeader* e = elementAtIndex(model, i);
    const size_t bytes = size_t{e->sizeWords} * 2;
    if ((e->flags & HST_ELEMENT_DELETED) != 0) {
      if (e->componentCount != 0) i += e->componentCount;
      continue;
    }
    const Frame* holder = frames.empty() ? nullptr : &frames.back();
    const bool shown =
        !scene.st->displaySetOnly || bitAt(scene.st->shown, i) || (holder != nullptr && holder->shown);
    const size_t top = holder != nullptr ? holder->top : i;
    if (e->componentCount != 0) frames.push_back({std::min(count, i + 1 + e->componentCount), top, shown});
    if (!shown) continue;
    outline.clear();
    if (!outlineOf(outline, e, bytes, scene.st->uorPerSub) || outline.broken()) continue;
    const Box& b = outline.box();
    if (px < b.x0 - best || px > b.x1 + best || py < b.y0 - best || py > b.y1 + best) continue;
    const bool filled = (e->properties & HST_PROP_FILLED) != 0 && (e->properties & HST_PROP_HOLE) == 0;
    const double d = outlineDistance(outline, p, filled);
    if (d <= best) {  // later elements are drawn over earlier ones: on a tie the later one is seen
      best = d;
      found = top;
    }
  }
  if (found == count) {
    if (error != nullptr) *error = "no element there";
    return HST_ERR_NOT_FOUND;
  }
  *position = model->positions[found];
  return HST_SUCCESS;
}

}  // namespace hst::render
