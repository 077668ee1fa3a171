// The view benchmark: the execute benchmark's drawing of 1,000,000 elements (bench/drawing.h) drawn as a
// 1600 x 1000 PNG through the renderer, as `VIEW 0 plan.png` draws it, with a tenth of the elements
// selected so that the highlight is drawn too; then the page's tiles of that view, as `GET /tile` draws
// them. It prints two machine-readable lines (docs/benchmark.md).
#include <hst/model.h>

#include "design/reader.h"
#include "drawing.h"
#include "model/design.h"
#include "render/render.h"
#include "select/selection.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "view_bench: %s\n", what.c_str());
  std::exit(1);
}

// The system keeps ru_maxrss as a high-water mark for the whole process, in KiB on Linux, hence
// the division by 1024. The figure therefore covers building the text and opening the design, not
// just the drawing.
double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The page's tiles of the fit of a `width` x `height` pane: 512 pixels square at the zoom nearest the fit's
// scale (hst/console/page/page.js), drawn one after the other on a quarter of the hardware threads each,
// from one view state (as the page server draws them). The first tile drawn is timed apart; then every tile
// once more. Prints the machine-readable tile line.
void benchTiles(size_t count, int width, int height) {
  constexpr int kTile = hst::render::kTilePixels;
  hst::render::ViewOptions fit;
  fit.width = width, fit.height = height;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string error;
  if (hst::render::pictureWindow(0, fit, &x0, &y0, &x1, &y1, &error) != HST_SUCCESS) fail(error);
  const double zoom = std::round(4 * std::log2(width / (x1 - x0)));
  const double scale = std::exp2(zoom / 4);
  const double ox = std::round(width / 2.0 - (x0 + x1) / 2 * scale),
               oy = std::round(height / 2.0 + (y0 + y1) / 2 * scale);
  std::vector<std::pair<long, long>> tiles;
  for (long ty = static_cast<long>(std::floor((oy - height) / kTile)); ty <= std::floor((oy - 1) / kTile);
       ++ty)
    for (long tx = static_cast<long>(std::floor(-ox / kTile)); tx <= std::floor((width - 1 - ox) / kTile);
         ++tx)
      tiles.emplace_back(tx, ty);
  hst::render::ViewOptions options;  // every usable core, as the page server draws a tile's block
  auto state = std::chrono::steady_clock::now();
  options.state = hst::render::captureView(0, -1, &error);
  if (options.state == nullptr) fail(error);
  const double stateMs = msSince(state);
  auto drawTile = [&](const std::pair<long, long>& t) {
    std::string bytes;
    const auto start = std::chrono::steady_clock::now();
    if (hst::render::drawTile(0, static_cast<int>(zoom), t.first, t.second, options, &bytes, &error) !=
        HST_SUCCESS)
      fail(error);
    return msSince(start);
  };
  const double firstMs = drawTile(tiles.front());
  std::vector<double> ms;
  for (const auto& t : tiles) ms.push_back(drawTile(t));
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  const hst::render::KeptTiles kept = hst::render::keptTiles();
  std::printf("# tiles: zoom %.0f, %zu tiles of %d pixels, the state in %.1f ms, on every core, each ms:",
              zoom, tiles.size(), kTile, stateMs);
  for (double m : ms) std::printf(" %.1f", m);
  std::printf("\n");
  std::printf("view_tile size=%zu tiles=%zu first_ms=%.1f ms=%.1f max_ms=%.1f kept=%zu kept_kb=%.0f\n", count,
              tiles.size(), firstMs, sorted[sorted.size() / 2], sorted.back(), kept.tiles,
              static_cast<double>(kept.bytes) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  size_t size = 1000000;
  int runs = 5;
  std::string out = "view_bench.png";
  hst::render::ViewOptions options;  // 1600 x 1000, fit to the model
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc)
      size = std::strtoul(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc)
      out = argv[++i];
    else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
      options.threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    else if (std::strcmp(argv[i], "--every-element") == 0)
      options.cullHidden = false;
    else
      fail("usage: view_bench [--size N] [--runs N] [--out FILE.png] [--threads N] [--every-element]");
  }

  const auto t0 = std::chrono::steady_clock::now();
  {
    size_t stored = 0;
    std::string text = bench::Generator(size).build(&stored);
    std::string error;
    if (hst::design::openDesignText(text, "view_bench.json", &error) != HST_SUCCESS)
      fail("the generated drawing does not open: " + error);
  }  // the JSON text goes before the drawing is timed
  const double openMs = msSince(t0);
  DgnModelRefP model = hstModelRef_getActive();
  const size_t count = hst::model::elementCount(model);
  for (size_t i = 0; i < count; i += 10) hst::select::selectionSet().add(model, model->positions[i]);

  std::vector<double> ms;
  size_t drawn = 0;
  for (int r = 0; r < runs; ++r) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (hst::render::drawView(0, out, options, &error, &drawn) != HST_SUCCESS) fail(error);
    ms.push_back(msSince(start));
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "# view: %zu elements (opened in %.0f ms), %zu drawn, %zu selected, %u hardware threads, %d runs "
      "from %.0f to %.0f ms, picture %s\n",
      count, openMs, drawn, hst::select::selectionSet().size(),
      std::max(1u, std::thread::hardware_concurrency()), runs, ms.front(), ms.back(), out.c_str());
  std::printf("view size=%zu ms=%.0f peak_mb=%.1f\n", count, ms[ms.size() / 2], peakMb());
  std::fflush(stdout);
  benchTiles(count, options.width, options.height);
  return 0;
}
