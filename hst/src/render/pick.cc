// The click search: the shown element whose drawing passes nearest a picture pixel.
#include <hst/element.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/design.h"
#include "render/outline.h"
#include "render/render.h"
#include "render/scene.h"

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

StatusInt elementNear(int viewNumber, const ViewOptions& options, double px, double py, double tolerance,
                      uint32_t* position, std::string* error) {
  if (!std::isfinite(px) || !std::isfinite(py) || !std::isfinite(tolerance)) {
    if (error != nullptr) *error = "the point and the tolerance must be numbers";
    return HST_ERR_BAD_ARG;
  }
  Scene scene;
  if (StatusInt status = prepareScene(viewNumber, options, &scene, nullptr, error); status != HST_SUCCESS)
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
    const HstElementHeader* e = model::elementAtIndex(model, i);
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
