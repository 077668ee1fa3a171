// Drawing a picture of a view: a PNG in layers on several threads, laid together in order, or one SVG or
// PDF; the mark of the picked element; the file written whole or not at all.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <strings.h>

#include <algorithm>
#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#include "model/design.h"
#include "render/coverage.h"
#include "render/painter.h"
#include "render/render.h"
#include "render/scene.h"
#include "util/file_output.h"

namespace hst::render {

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

namespace {

// How far past the picture the elements asked of the index may lie: the clip margin and a little.
constexpr double kQueryMargin = kClipMargin + 8;

void paintBackground(cairo_t* cr) {
  const uint32_t bg = kBackgroundRgb;
  cairo_set_source_rgb(cr, (bg >> 16) / 255.0, (bg >> 8 & 255) / 255.0, (bg & 255) / 255.0);
  cairo_paint(cr);
}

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
