// The painter's plan of each top-level element (what it and its components draw, with what symbology),
// and the strokes and fills it hands cairo.
#include "render/painter.h"

#include <hst/element.h>

#include <algorithm>
#include <cmath>

#include "model/design.h"
#include "render/palette.h"

namespace hst::render {
namespace {

// What the element is drawn with: what it is shown with (model/symbology.h), "by cell" values from `cell`,
// the symbology of the complex element holding it, with the colour kept to the palette and the weight to 31.
model::Symbology resolve(const Scene& scene, const HstElementHeader* e, const model::Symbology* cell) {
  const model::Symbology level =
      e->level < scene.st->levelSymbology.size() ? scene.st->levelSymbology[e->level] : model::Symbology{};
  model::Symbology s = shownSymbology(*e, level, cell);
  s.color &= 0xFFu;
  s.weight = std::min(s.weight, 31u);
  return s;
}

}  // namespace

void Painter::setPen(const model::Symbology& s, bool highlighted) {
  setColor(highlighted ? kHighlightSlot : s.color & 255);
  int pattern = s.style >= 0 && s.style < kStyleCount ? s.style : 0;
  if (auto it = scene_.st->patternOf.find(s.style); it != scene_.st->patternOf.end()) pattern = it->second;
  // Setting a dash pattern copies it: skip what the element before set already.
  const int key =
      (pattern * static_cast<int>(kWeights) + static_cast<int>(s.weight)) * 2 + (highlighted ? 1 : 0);
  if (key == penKey_) return;
  penKey_ = key;
  width_ = penWidth(s.weight, highlighted);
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

// Fills a complex shape's chained components as one ring, or a cell's filled shapes together with its
// holes (even-odd: a hole inside a filled shape stays open).
void Painter::fillGroup(size_t header, size_t end, unsigned slot, bool complexShape) {
  DgnModelRefP model = scene_.st->model;
  std::vector<Pt> chain;
  Box box;
  for (size_t i = header + 1; i < end; ++i) {
    const HstElementHeader* e = model::elementAtIndex(model, i);
    if ((e->flags & HST_ELEMENT_DELETED) != 0) continue;
    const bool closedKind = e->type == model::kinds::kShape || e->type == model::kinds::kEllipse;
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
    const HstElementHeader* e = model::elementAtIndex(model, i);
    const size_t bytes = size_t{e->sizeWords} * 2;
    const Frame* holder = frames.empty() ? nullptr : &frames.back();
    if ((e->flags & HST_ELEMENT_DELETED) != 0) {
      if (e->componentCount != 0) i += e->componentCount;  // its components go with it
      continue;
    }
    model::Symbology sym = holder != nullptr && holder->forced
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
      if (!f.forced && (e->type == model::kinds::kSolid || e->type == model::kinds::kSurface)) {
        // Read from the body here: the host's own look-ups move hints, and threads draw at once.
        const model::kinds::SolidBody* solid = model::kinds::body<model::kinds::SolidBody>(e, bytes);
        if (solid != nullptr && solid->displayComponent != model::kinds::kNoDisplayComponent &&
            solid->displayComponent < e->componentCount && i + 1 + solid->displayComponent < end)
          f.symbology = resolve(scene_, model::elementAtIndex(model, i + 1 + solid->displayComponent), &sym);
        f.forced = true;
      }
      if (shown && !f.filled) {
        if (e->type == model::kinds::kComplexShape && (e->properties & HST_PROP_FILLED) != 0 &&
            (e->properties & HST_PROP_HOLE) == 0) {
          steps_.push_back(Step{i, f.end, f.symbology, highlighted, false, true, true});
          f.filled = true;
        } else if (e->type == model::kinds::kCell || e->type == model::kinds::kSharedCell) {
          bool holes = false;
          for (size_t k = i + 1; k < f.end && !holes; ++k)
            holes = (model::elementAtIndex(model, k)->properties & HST_PROP_HOLE) != 0;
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
                      (e->type == model::kinds::kShape || e->type == model::kinds::kEllipse) && !holderFilled;
    steps_.push_back(Step{i, i + 1, sym, highlighted, fill, false, false});
  }
}

size_t Painter::paint(const Step& step) {
  if (step.group) {
    fillGroup(step.index, step.end, step.highlighted ? kHighlightSlot : step.symbology.color & 255,
              step.complexShape);
    return 0;
  }
  if (!shows(step)) return 0;
  const double reach = half(step);
  if (cover_ != nullptr && cover_->hidden(outline_, reach, step.fill)) return 1;
  setPen(step.symbology, step.highlighted);
  // The halo lies under the element: first when painting over, last when painting under.
  if (step.highlighted && cover_ == nullptr) halo(outline_);
  if (step.fill) fillRuns(outline_);
  strokeRuns(outline_);
  drawTexts(outline_);
  if (step.highlighted && cover_ != nullptr) halo(outline_);
  if (cover_ != nullptr) cover_->touch(outline_, reach, step.fill);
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

void Painter::target(cairo_t* cr, Coverage* cover) {
  cr_ = cr;
  cover_ = cover;
  penKey_ = -1;
  if (cover_ != nullptr) cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_OVER);
  cairo_set_antialias(cr_, scene_.st->antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Aliased, a round cap or join within half a pixel is as round as one within a tenth, and takes fewer
  // edges.
  if (!scene_.st->antialias) cairo_set_tolerance(cr_, 0.5);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

void Painter::setFont(cairo_t* cr) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Outlines as the face draws them, unhinted: they are scaled afterwards.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, fo);
  cairo_font_options_destroy(fo);
}

size_t Painter::drawUnit(size_t unit) {
  DgnModelRefP model = scene_.st->model;
  plan(unit,
       std::min(model->positions.size(), unit + 1 + model::elementAtIndex(model, unit)->componentCount));
  size_t drawn = 0;
  if (cover_ != nullptr)
    for (size_t s = steps_.size(); s-- > 0;) drawn += paint(steps_[s]);
  else
    for (const Step& step : steps_) drawn += paint(step);
  return drawn;
}

size_t Painter::draw(const uint32_t* units, size_t count) {
  size_t drawn = 0;
  for (size_t k = 0; k < count; ++k) drawn += drawUnit(cover_ != nullptr ? units[count - 1 - k] : units[k]);
  return drawn;
}

bool Painter::shows(const Step& step) {
  if (step.group) return false;
  const HstElementHeader* e = model::elementAtIndex(scene_.st->model, step.index);
  outline_.clear();
  if (!outlineOf(outline_, e, size_t{e->sizeWords} * 2, scene_.st->uorPerSub) || outline_.broken())
    return false;
  return visible(outline_.box(), 3.0 + penWidth(step.symbology.weight, false));
}

double Painter::half(const Step& step) const {
  return penWidth(step.symbology.weight, step.highlighted) / 2 + 2 + (step.highlighted ? kHaloPixels : 0);
}

size_t Painter::footprint(size_t unit, const TileGrid& grid, std::vector<uint32_t>* tiles) {
  DgnModelRefP model = scene_.st->model;
  plan(unit,
       std::min(model->positions.size(), unit + 1 + model::elementAtIndex(model, unit)->componentCount));
  auto add = [tiles](size_t t) {
    tiles->push_back(static_cast<uint32_t>(t));
    return true;
  };
  size_t drawn = 0;
  for (const Step& step : steps_) {
    if (step.group) {  // what its components' outlines hold, more than the fill needs
      Box box;
      for (size_t i = step.index + 1; i < step.end; ++i) {
        const HstElementHeader* e = model::elementAtIndex(model, i);
        part_.clear();
        if ((e->flags & HST_ELEMENT_DELETED) == 0 &&
            outlineOf(part_, e, size_t{e->sizeWords} * 2, scene_.st->uorPerSub) && !part_.broken())
          box.add(part_.box());
      }
      grid.box(box, add);
    } else if (shows(step)) {
      ++drawn;
      grid.outline(outline_, half(step), step.fill, add);
    }
  }
  return drawn;
}

}  // namespace hst::render
