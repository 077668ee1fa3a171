// The view benchmark: the execute benchmark's drawing of 1,000,000 elements (bench/drawing.h) drawn as a
// 1600 x 1000 PNG through the renderer, as `VIEW 0 plan.png` draws it, with a tenth of the elements
// selected so that the highlight is drawn too. It prints one machine-readable line (docs/benchmark.md).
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

double peakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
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
    if (hst::openDesignText(text, "view_bench.json", &error) != HST_SUCCESS)
      fail("the generated drawing does not open: " + error);
  }  // the JSON text goes before the drawing is timed
  const double openMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  DgnModelRefP model = hstModelRef_getActive();
  const size_t count = hst::elementCount(model);
  for (size_t i = 0; i < count; i += 10) hst::selectionSet().add(model, model->positions[i]);

  std::vector<double> ms;
  size_t drawn = 0;
  for (int r = 0; r < runs; ++r) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    if (hst::render::drawView(0, out, options, &error, &drawn) != HST_SUCCESS) fail(error);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf(
      "# view: %zu elements (opened in %.0f ms), %zu drawn, %zu selected, %u hardware threads, %d runs "
      "from %.0f to %.0f ms, picture %s\n",
      count, openMs, drawn, hst::selectionSet().size(), std::max(1u, std::thread::hardware_concurrency()),
      runs, ms.front(), ms.back(), out.c_str());
  std::printf("view size=%zu ms=%.0f peak_mb=%.1f\n", count, ms[ms.size() / 2], peakMb());
  return 0;
}
