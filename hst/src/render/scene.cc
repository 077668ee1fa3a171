// The view's state taken from the host, the index's boxes of the elements, and the fit of a picture's
// window onto the model.
#include "render/scene.h"

#include <hst/element.h>
#include <hst/view.h>
#include <sched.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <thread>

#include "model/design.h"
#include "render/outline.h"
#include "render/palette.h"
#include "select/selection.h"
#include "view/views.h"

namespace hst::render {
namespace {

// A drawing of more elements than this is drawn without antialiasing (docs/views.md, "dense views").
constexpr size_t kDenseElements = 100000;

// What the fit counts of a text: the rectangle its characters stand in, from its origin by its
// justification (across: left, centre, right; up: the baseline, the middle, the top of the capitals), its
// length taken as its bytes times the width of a character, its height from a quarter below the baseline
// (descenders) to the top of the capitals, turned by its rotation about the origin.
WorldBox textFitBox(const model::kinds::TextBody& t) {
  const double len = t.byteCount * t.width, h = t.height;
  const uint32_t across = t.justification / 3 % 3, up = t.justification % 3;
  const double x0 = -0.5 * across * len, y0 = -0.5 * up * h;
  const double xs[2] = {x0, x0 + len}, ys[2] = {y0 - 0.25 * h, y0 + h};
  const double turn = t.rotationDeg * (M_PI / 180), c = std::cos(turn), s = std::sin(turn);
  WorldBox box;
  for (double x : xs)
    for (double y : ys) {
      const double px = t.origin.x + x * c - y * s, py = t.origin.y + x * s + y * c;
      box.add(WorldBox{px, py, px, py});
    }
  return box;
}

}  // namespace

// The boxes of the top-level elements at units[begin, end): for culling, the coarse outline of each element
// widened by what a coarse curve may cut off (a chord of a sixteenth of a turn strays by under 2% of the
// radius) and, for B-splines, the box of the poles, which holds the curve; for the fit, the coarse outlines
// and the rectangle of a text's characters (textFitBox), as in every element that is not deleted.
void unitBoxes(DgnModelRefP model, const uint32_t* units, UnitBoxes* boxes, size_t begin, size_t end) {
  Outline o(Xform{}, true);  // device = (x, -y)
  const size_t count = model->positions.size();
  for (size_t k = begin; k < end; ++k) {
    const size_t first = units[k];
    const size_t last = std::min(count, first + 1 + model::elementAtIndex(model, first)->componentCount);
    UnitBoxes& out = boxes[k];
    size_t skipTo = first;  // past the components of a deleted complex element
    for (size_t i = first; i < last; ++i) {
      const HstElementHeader* e = model::elementAtIndex(model, i);
      const size_t bytes = size_t{e->sizeWords} * 2;
      if ((e->flags & HST_ELEMENT_DELETED) != 0) {
        skipTo = std::max(skipTo, i + 1 + e->componentCount);
        continue;
      }
      o.clear();
      const bool drawn = i >= skipTo;
      const bool has = outlineOf(o, e, bytes, model->uorPerSub) && !o.broken();
      Box b = has ? o.box() : Box{};
      if (e->type == model::kinds::kText) {
        if (const model::kinds::TextBody* t = model::kinds::body<model::kinds::TextBody>(e, bytes))
          out.fit.add(textFitBox(*t));
      } else if (has) {
        out.fit.add(WorldBox{b.x0, -b.y1, b.x1, -b.y0});
      }
      if (!drawn || !has) continue;
      if (e->type == model::kinds::kSharedCell && e->componentCount == 0) out.pixelSized = true;
      if (e->type == model::kinds::kBsplineCurve || e->type == model::kinds::kBsplineSurface) {
        const bool curve = e->type == model::kinds::kBsplineCurve;
        const model::kinds::BsplineCurveBody* c =
            curve ? model::kinds::body<model::kinds::BsplineCurveBody>(e, bytes) : nullptr;
        const model::kinds::BsplineSurfaceBody* f =
            curve ? nullptr : model::kinds::body<model::kinds::BsplineSurfaceBody>(e, bytes);
        const size_t n = c != nullptr ? c->poleCount : f != nullptr ? size_t{f->uPoles} * f->vPoles : 0;
        const size_t at = kHead + (curve ? sizeof(model::kinds::BsplineCurveBody)
                                         : sizeof(model::kinds::BsplineSurfaceBody));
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

unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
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
  if (!model::isModel(model)) return refuse("there is no active model");
  auto state = std::make_shared<ViewState>();
  ViewState& st = *state;
  st.view = viewNumber;
  st.model = model;
  st.uorPerSub = model->uorPerSub;
  st.colors = &colorTable(model->symbologyTable);
  st.penWidths = &penWidths(model->symbologyTable);
  const size_t count = model->positions.size();
  st.antialias = count <= kDenseElements;
  for (const model::Level& level : model->levels) {
    if (level.id >= st.levelSymbology.size()) st.levelSymbology.resize(level.id + 1);
    st.levelSymbology[level.id] = hst::model::levelSymbology(&level);
  }
  for (const model::LineStyle& style : model->lineStyles)
    st.patternOf[style.number] = patternForStyle(style.number, style.name, style.drawnAs);
  if (select::selectionSet().model() == model) st.selected = select::selectionSet().indexBits();
  st.displaySetOnly = view::viewShowsDisplaySetOnly(viewNumber);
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
    if (view::displaySet().model() == model) st.shown = view::displaySet().indexBits();
    // The top-level elements with a part in the display set, and the box the fit counts of them.
    std::vector<uint32_t> shownUnits;
    for (uint32_t u : index.units()) {
      const size_t end = std::min(count, size_t{u} + 1 + model::elementAtIndex(model, u)->componentCount);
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

StatusInt prepareScene(int viewNumber, const ViewOptions& options, Scene* sceneP, unsigned* threadsP,
                       std::string* error) {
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
  if (options.window &&
      (!(std::fabs(options.x2 - options.x1) > 0) || !(std::fabs(options.y2 - options.y1) > 0) ||
       !std::isfinite(options.x1 + options.x2 + options.y1 + options.y2)))
    return refuse("the window must have a width and a height");

  Scene& scene = *sceneP;
  if (options.state != nullptr) {
    if (options.state->view != viewNumber || options.state->model != hstModelRef_getActive() ||
        !model::isModel(options.state->model))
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

  // A large drawing is measured and drawn on several threads.
  const unsigned cores = options.threads != 0 ? options.threads : usableCores();
  if (threadsP != nullptr)
    *threadsP = count > kLayeredElements ? std::max(1u, std::min(cores, kMaxLayers)) : 1;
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

StatusInt pictureWindow(int viewNumber, const ViewOptions& options, double* x0, double* y0, double* x1,
                        double* y1, std::string* error) {
  Scene scene;
  if (StatusInt status = prepareScene(viewNumber, options, &scene, nullptr, error); status != HST_SUCCESS)
    return status;
  const Xform& xf = scene.xf;
  *x0 = xf.cx - xf.ox / xf.s, *x1 = xf.cx + (options.width - xf.ox) / xf.s;
  *y1 = xf.cy + xf.oy / xf.s, *y0 = xf.cy - (options.height - xf.oy) / xf.s;
  return HST_SUCCESS;
}

}  // namespace hst::render
