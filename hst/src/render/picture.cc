// Drawing a picture of a view: a PNG in layers on several threads, laid together in order, or one SVG or
// PDF; the mark of the picked element; the file written whole or not at all.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <png.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

#include "model/design.h"
#include "render/coverage.h"
#include "render/painter.h"
#include "render/picture.h"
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
      std::min(model->positions.size(), first + 1 + model::elementAtIndex(model, first)->componentCount);
  Outline outline(scene.xf);
  Box box;
  for (size_t i = first; i < end; ++i) {
    const HstElementHeader* e = model::elementAtIndex(model, i);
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

namespace {

// A picture of more layers than this many bytes besides the picture itself is drawn by fewer threads.
constexpr size_t kLayerBytes = size_t{256} << 20;
// The side of a cell of a culled picture, pixels: a multiple of the coverage's tiles.
constexpr int kCell = 128;
// How far the surface a cell is drawn on reaches past it on every side, pixels.
constexpr int kCellMargin = 64;
// How many elements a cell draws between two looks at whether it is wholly opaque.
constexpr size_t kFullEvery = 64;

// The picture drawn in layers, in file order: the elements cut into runs in file order, each drawn on its
// own layer by a thread of its own, the layers then put over the first one in order. Painting over is
// associative, so the picture is the one a single pass in file order makes. As many layers as kLayerBytes
// holds beside the picture (a large picture is drawn by fewer threads, the largest by one). Stores the
// picture (RGB24, owned by the caller) in *picture.
cairo_status_t drawLayers(const Scene& scene, unsigned threads, const std::vector<uint32_t>& units,
                          cairo_surface_t** picture, size_t* drawn) {
  const int width = scene.width, height = scene.height;
  const size_t pictureBytes = size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(height);
  threads =
      std::min(threads, static_cast<unsigned>(std::min<size_t>(kMaxLayers, kLayerBytes / pictureBytes + 1)));
  threads = std::max(1u, threads);
  std::vector<cairo_surface_t*> layers(threads, nullptr);
  std::vector<size_t> drawnBy(threads, 0);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  for (unsigned t = 0; t < threads; ++t)
    layers[t] = cairo_image_surface_create(t == 0 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
  for (cairo_surface_t* layer : layers)
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(layer);
  auto drawLayer = [&](unsigned t) {
    cairo_t* cr = cairo_create(layers[t]);
    if (t == 0) paintBackground(cr);
    {
      Painter painter(cr, scene);
      const size_t begin = units.size() * t / threads, end = units.size() * (t + 1) / threads;
      drawnBy[t] = painter.draw(units.data() + begin, end - begin);
    }
    cairo_destroy(cr);
  };
  if (status == CAIRO_STATUS_SUCCESS) runOnThreads(threads, drawLayer);
  if (status == CAIRO_STATUS_SUCCESS && threads > 1) {
    // The layers are laid together band by band of rows, one band per thread.
    auto layBand = [&](unsigned b) {
      const int top = height * static_cast<int>(b) / static_cast<int>(threads);
      const int rows = height * static_cast<int>(b + 1) / static_cast<int>(threads) - top;
      if (rows <= 0) return;
      auto band = [&](cairo_surface_t* layer, cairo_format_t pixels) {
        return cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(layer) +
                static_cast<ptrdiff_t>(top) * cairo_image_surface_get_stride(layer),
            pixels, width, rows, cairo_image_surface_get_stride(layer));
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
    runOnThreads(threads, layBand);
    cairo_surface_mark_dirty(layers[0]);
  }
  for (size_t d : drawnBy) *drawn += d;
  for (unsigned t = 1; t < threads; ++t) cairo_surface_destroy(layers[t]);
  *picture = layers[0];
  return status;
}

// A picture of a dense view is drawn cell by cell (drawCells below). Its elements are first sorted into
// the cells they may paint, a thread taking a run of them in file order at a time (and counting what draws
// something); a cell's list is then the runs' lists in turn. A run holds at least kRunUnits elements, so
// that a picture of few gets few runs.
constexpr size_t kRunUnits = 1024;

// Each element of a cell's list comes with the quads of the cell it may paint (Coverage::hiddenQuads), so
// that most hidden elements are told hidden without being outlined again.
static_assert(kCell == 4 * Coverage::kQuad);
struct CellList {
  std::vector<uint32_t> units;  // positions in the job's units, ascending
  std::vector<uint16_t> quads;  // the quads of the cell each may paint
};

// A picture's elements sorted into its cells.
struct Binned {
  TileGrid grid;
  TileGrid quadGrid;
  std::vector<std::vector<CellList>> runs;  // by run, by cell
  std::vector<size_t> drawnBy;              // by run
};

// A cell of one of the pictures, with how many elements it has to look at.
struct CellItem {
  size_t load;
  uint32_t job, cell;
};

// What a thread keeps between the elements it sorts into cells.
struct BinScratch {
  std::vector<uint32_t> touched, cellsTouched;
  std::vector<uint16_t> quadsOf;  // by cell, of the element at hand
};

// A thread's painter for picture j, one per picture it has touched (each holds the picture's transform).
Painter& painterFor(const std::vector<CulledPicture>& jobs, std::vector<std::unique_ptr<Painter>>& painters,
                    size_t j) {
  if (painters[j] == nullptr) painters[j] = std::make_unique<Painter>(jobs[j].scene);
  return *painters[j];
}

// Each picture's grids and its runs, empty; the (job, run) pairs to sort into *runItems and the most cells
// of any picture into *mostCells.
std::vector<Binned> planRuns(const std::vector<CulledPicture>& jobs, unsigned threads,
                             std::vector<std::pair<size_t, size_t>>* runItems, size_t* mostCells) {
  std::vector<Binned> binned;
  for (size_t j = 0; j < jobs.size(); ++j) {
    const Scene& scene = jobs[j].scene;
    const size_t runs = std::min<size_t>(threads, (jobs[j].units.size() + kRunUnits - 1) / kRunUnits);
    binned.push_back(Binned{TileGrid(kCell, scene.width, scene.height),
                            TileGrid(Coverage::kQuad, scene.width, scene.height),
                            {},
                            {}});
    binned.back().runs.resize(runs);
    binned.back().drawnBy.assign(runs, 0);
    *mostCells = std::max(*mostCells, binned.back().grid.count());
    for (size_t r = 0; r < runs; ++r) runItems->emplace_back(j, r);
  }
  return binned;
}

// Sorts run r of a picture's elements into the cells they may paint, each with the quads of the cell.
void binRun(Painter& painter, const std::vector<uint32_t>& units, Binned& b, size_t r, BinScratch& s) {
  std::vector<CellList>& lists = b.runs[r];
  lists.resize(b.grid.count());
  const size_t runs = b.runs.size();
  const size_t begin = units.size() * r / runs, end = units.size() * (r + 1) / runs;
  const size_t quadsAcross = static_cast<size_t>(b.quadGrid.across());
  const size_t cellsAcross = static_cast<size_t>(b.grid.across());
  for (size_t k = begin; k < end; ++k) {
    s.touched.clear();
    b.drawnBy[r] += painter.footprint(units[k], b.quadGrid, &s.touched);
    for (uint32_t q : s.touched) {
      const size_t qx = q % quadsAcross, qy = q / quadsAcross;
      const size_t c = qy / 4 * cellsAcross + qx / 4;
      if (s.quadsOf[c] == 0) s.cellsTouched.push_back(static_cast<uint32_t>(c));
      s.quadsOf[c] = static_cast<uint16_t>(s.quadsOf[c] | 1u << (qy % 4 * 4 + qx % 4));
    }
    for (uint32_t c : s.cellsTouched) {
      lists[c].units.push_back(static_cast<uint32_t>(k));
      lists[c].quads.push_back(s.quadsOf[c]);
      s.quadsOf[c] = 0;
    }
    s.cellsTouched.clear();
  }
}

// Every picture's elements sorted into its cells, the runs shared out among `threads` threads.
std::vector<Binned> binElements(const std::vector<CulledPicture>& jobs, unsigned threads) {
  std::vector<std::pair<size_t, size_t>> runItems;  // (job, run)
  size_t mostCells = 0;
  std::vector<Binned> binned = planRuns(jobs, threads, &runItems, &mostCells);
  std::atomic<size_t> nextRun{0};
  runOnThreads(threads, [&](unsigned) {
    std::vector<std::unique_ptr<Painter>> painters(jobs.size());
    BinScratch scratch;
    scratch.quadsOf.assign(mostCells, 0);
    for (size_t item; (item = nextRun.fetch_add(1)) < runItems.size();) {
      const auto [j, r] = runItems[item];
      binRun(painterFor(jobs, painters, j), jobs[j].units, binned[j], r, scratch);
    }
  });
  return binned;
}

// Every cell of every picture, those with the most to look at first, so that no thread is left with a long
// one at the end.
std::vector<CellItem> cellOrder(const std::vector<Binned>& binned) {
  std::vector<CellItem> order;
  for (size_t j = 0; j < binned.size(); ++j)
    for (size_t c = 0; c < binned[j].grid.count(); ++c) {
      size_t n = 0;
      for (const auto& lists : binned[j].runs) n += lists[c].units.size();
      order.push_back(CellItem{n, static_cast<uint32_t>(j), static_cast<uint32_t>(c)});
    }
  std::stable_sort(order.begin(), order.end(),
                   [](const CellItem& a, const CellItem& b) { return a.load > b.load; });
  return order;
}

// Draws a cell of a picture: its elements from the last to the first, each under what is there, until the
// cell is opaque, then the background under it. It is drawn on a scratch surface reaching kCellMargin past
// it on every side, then copied into the picture: cairo cuts what it draws to a surface's edges in a way
// that can move a pixel near them, so those edges are kept away from the pixels kept.
void drawCell(const CulledPicture& job, const Binned& b, Painter& painter, cairo_surface_t* scratch,
              uint32_t cell) {
  const int width = job.scene.width, height = job.scene.height;
  const int x0 = static_cast<int>(cell % static_cast<size_t>(b.grid.across())) * kCell;
  const int y0 = static_cast<int>(cell / static_cast<size_t>(b.grid.across())) * kCell;
  const int w = std::min(kCell, width - x0), h = std::min(kCell, height - y0);
  cairo_surface_flush(scratch);
  unsigned char* pixels = cairo_image_surface_get_data(scratch);
  const int pitch = cairo_image_surface_get_stride(scratch);
  std::memset(pixels, 0,
              static_cast<size_t>(pitch) * static_cast<size_t>(cairo_image_surface_get_height(scratch)));
  cairo_surface_mark_dirty(scratch);
  cairo_surface_set_device_offset(scratch, kCellMargin - x0, kCellMargin - y0);
  cairo_t* cr = cairo_create(scratch);
  {
    Coverage coverage(scratch, w, h, kCellMargin, kCellMargin, x0, y0);
    painter.target(cr, &coverage);
    size_t examined = 0;
    for (size_t r = b.runs.size(); r-- > 0 && !coverage.full();) {
      const CellList& list = b.runs[r][cell];
      for (size_t j = list.units.size(); j-- > 0;) {
        if (!coverage.hiddenQuads(list.quads[j])) painter.drawUnit(job.units[list.units[j]]);
        if (++examined % kFullEvery == 0 && coverage.full()) break;
      }
    }
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
  cairo_rectangle(cr, x0, y0, w, h);
  cairo_clip(cr);
  paintBackground(cr);
  cairo_destroy(cr);
  cairo_surface_flush(scratch);
  unsigned char* data = cairo_image_surface_get_data(job.picture);
  const int stride = cairo_image_surface_get_stride(job.picture);
  for (int y = 0; y < h; ++y)
    std::memcpy(data + static_cast<ptrdiff_t>(y0 + y) * stride + static_cast<ptrdiff_t>(x0) * 4,
                pixels + static_cast<ptrdiff_t>(kCellMargin + y) * pitch + kCellMargin * 4,
                static_cast<size_t>(w) * 4);
}

// The pictures of dense views with their hidden elements culled (docs/views.md, "Large drawings"), drawn
// together on `threads` threads: each picture's elements are sorted into the cells of kCell pixels they may
// paint, and each cell of every picture is drawn by whichever thread takes it next, from the last of its
// elements to the first, each under what is there, until every tile of the cell is opaque; then the
// background under it. Drawn without antialiasing, a pixel is painted whole or not at all, so each cell
// holds what a single pass in file order leaves there, whatever else is drawn beside it. Adds to each
// job's `drawn` (when `count`) the elements that draw something, and stores its picture (ARGB32, opaque,
// owned by the caller) in its `picture`.
cairo_status_t drawCells(std::vector<CulledPicture>& jobs, unsigned threads, bool count) {
  for (CulledPicture& job : jobs) {
    job.picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, job.scene.width, job.scene.height);
    if (cairo_status_t status = cairo_surface_status(job.picture); status != CAIRO_STATUS_SUCCESS)
      return status;
  }
  const std::vector<Binned> binned = binElements(jobs, threads);
  const std::vector<CellItem> order = cellOrder(binned);
  std::atomic<size_t> next{0};
  std::atomic<int> failed{CAIRO_STATUS_SUCCESS};
  runOnThreads(threads, [&](unsigned) {
    std::vector<std::unique_ptr<Painter>> painters(jobs.size());
    cairo_surface_t* scratch =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kCell + 2 * kCellMargin, kCell + 2 * kCellMargin);
    if (cairo_status_t status = cairo_surface_status(scratch); status != CAIRO_STATUS_SUCCESS)
      failed = status;
    else
      for (size_t item; (item = next.fetch_add(1)) < order.size();) {
        const CellItem& cell = order[item];
        drawCell(jobs[cell.job], binned[cell.job], painterFor(jobs, painters, cell.job), scratch, cell.cell);
      }
    cairo_surface_destroy(scratch);
  });
  if (failed != CAIRO_STATUS_SUCCESS && next < order.size())
    return static_cast<cairo_status_t>(failed.load());
  for (size_t j = 0; j < jobs.size(); ++j) {
    cairo_surface_mark_dirty(jobs[j].picture);
    if (count)
      for (size_t d : binned[j].drawnBy) jobs[j].drawn += d;
  }
  return CAIRO_STATUS_SUCCESS;
}

// libpng's writer into a std::string.
void appendPng(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The picture as a PNG, without an alpha channel (it is opaque everywhere), the picked element marked.
// Written through libpng at zlib's level 3 and without row filters: cairo's own writer takes libpng's
// defaults (level 6, every filter tried on every row), four times as long for files no smaller here.
cairo_status_t writePng(const Scene& scene, cairo_surface_t* picture, std::string* bytes) {
  cairo_surface_t* opaque =
      cairo_image_surface_create_for_data(cairo_image_surface_get_data(picture), CAIRO_FORMAT_RGB24,
                                          scene.width, scene.height, cairo_image_surface_get_stride(picture));
  markPicked(opaque, scene);
  cairo_surface_flush(opaque);
  const unsigned char* rows = cairo_image_surface_get_data(opaque);
  const int stride = cairo_image_surface_get_stride(opaque);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  cairo_status_t status = info == nullptr ? CAIRO_STATUS_NO_MEMORY : CAIRO_STATUS_SUCCESS;
  if (status == CAIRO_STATUS_SUCCESS && setjmp(png_jmpbuf(png)) != 0) status = CAIRO_STATUS_WRITE_ERROR;
  if (status == CAIRO_STATUS_SUCCESS) {
    png_set_write_fn(png, bytes, appendPng, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(scene.width), static_cast<png_uint_32>(scene.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    // A pixel of the picture is a native 32-bit 0x00RRGGBB.
    if constexpr (std::endian::native == std::endian::little) {
      png_set_bgr(png);
      png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
      png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < scene.height; ++y)
      png_write_row(png, const_cast<png_bytep>(rows + static_cast<ptrdiff_t>(y) * stride));
    png_write_end(png, info);
  }
  png_destroy_write_struct(&png, &info);
  cairo_surface_destroy(opaque);
  return status;
}

// The picture as an SVG or PDF, drawn in file order on one thread.
cairo_status_t drawVector(const Scene& scene, Format format, const std::vector<uint32_t>& units,
                          std::string* bytes, size_t* drawn) {
  cairo_surface_t* surface =
      format == Format::kSvg
          ? cairo_svg_surface_create_for_stream(appendBytes, bytes, scene.width, scene.height)
          : cairo_pdf_surface_create_for_stream(appendBytes, bytes, scene.width, scene.height);
  cairo_t* cr = cairo_create(surface);
  paintBackground(cr);
  {
    Painter painter(cr, scene);
    *drawn = painter.draw(units.data(), units.size());
  }
  markPicked(surface, scene);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return status;
}

}  // namespace

void unitsNear(const Scene& scene, std::vector<uint32_t>* units) {
  const WorldBox window = worldOf(scene.xf, -kQueryMargin, -kQueryMargin, scene.width + kQueryMargin,
                                  scene.height + kQueryMargin);
  scene.index->query(window, units);
}

cairo_status_t drawCulledPngs(std::vector<CulledPicture>& jobs, unsigned threads, bool count) {
  cairo_status_t status = drawCells(jobs, threads, count);
  // Each picture encoded by the next thread free.
  std::atomic<size_t> next{0};
  std::atomic<int> failed{CAIRO_STATUS_SUCCESS};
  if (status == CAIRO_STATUS_SUCCESS)
    runOnThreads(static_cast<unsigned>(std::min<size_t>(threads, jobs.size())), [&](unsigned) {
      for (size_t j; (j = next.fetch_add(1)) < jobs.size();)
        if (cairo_status_t s = writePng(jobs[j].scene, jobs[j].picture, &jobs[j].png);
            s != CAIRO_STATUS_SUCCESS)
          failed = s;
    });
  for (CulledPicture& job : jobs) {
    cairo_surface_destroy(job.picture);
    job.picture = nullptr;
  }
  return status != CAIRO_STATUS_SUCCESS ? status : static_cast<cairo_status_t>(failed.load());
}

StatusInt drawViewBytes(int viewNumber, Format format, const ViewOptions& options, std::string* bytes,
                        std::string* error, size_t* drawnP) {
  Scene scene;
  unsigned threads = 1;
  if (StatusInt status = prepareScene(viewNumber, options, &scene, &threads, error); status != HST_SUCCESS)
    return status;
  bytes->clear();
  std::vector<uint32_t> units;
  unitsNear(scene, &units);
  size_t drawn = 0;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (format != Format::kPng) {
    status = drawVector(scene, format, units, bytes, &drawn);
  } else {
    if (!scene.st->antialias && options.cullHidden) {
      std::vector<CulledPicture> jobs(1);
      jobs[0].scene = std::move(scene);
      jobs[0].units = std::move(units);
      status = drawCulledPngs(jobs, threads, drawnP != nullptr);
      drawn = jobs[0].drawn;
      bytes->swap(jobs[0].png);
    } else {
      cairo_surface_t* picture = nullptr;
      status = drawLayers(scene, threads, units, &picture, &drawn);
      if (status == CAIRO_STATUS_SUCCESS) status = writePng(scene, picture, bytes);
      cairo_surface_destroy(picture);
    }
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
    if (StatusInt status = prepareScene(viewNumber, options, &scene, nullptr, error); status != HST_SUCCESS)
      return status;
    if (error != nullptr) *error = "the file must end in .png, .svg or .pdf: " + path;
    return HST_ERR_BAD_ARG;
  }
  std::string bytes;
  if (StatusInt status = drawViewBytes(viewNumber, format, options, &bytes, error, drawnP);
      status != HST_SUCCESS)
    return status;
  // Written beside the picture and renamed over it once whole: a failure leaves the old picture.
  util::AtomicFile file(path);
  if (!file.write(bytes) || !file.commit()) {
    if (error != nullptr) *error = file.error();
    return HST_ERR_IO;
  }
  return HST_SUCCESS;
}

}  // namespace hst::render
