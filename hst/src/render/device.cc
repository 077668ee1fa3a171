// Cutting strokes and rings to a device box.
#include "render/device.h"

#include <utility>

namespace hst::render {

// Cuts strokes and rings to a box by plain arithmetic, keeping nothing between calls. clipSegment
// narrows one parameter interval, t0 to t1, against the four sides in turn and rewrites the end
// points only when something is left. clipRing passes the whole ring through one side after
// another, each pass reading the ring that the pass before it made.
bool clipSegment(Pt& a, Pt& b, const ClipBox& box) {
  double t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side, so no t crosses it: the segment is either wholly outside or not cut
    // here.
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
      // The divisor is not zero, as cross is called only for two ends on opposite sides of this
      // edge.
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

}  // namespace hst::render
