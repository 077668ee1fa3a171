// The table benchmark: opening a drawing whose level or line-style table is large, through openDesignText and
// openDxfText, at sizes that grow by a factor of 4 (docs/benchmark.md). Google Benchmark fits the times to
// n, so a look-up that turns quadratic again shows as a poor fit and a time that grows 16-fold per step.
#include <benchmark/benchmark.h>

#include "design/reader.h"
#include "dxf/dxf.h"
#include "model/design.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A design file with `n` levels (or line styles) and one element on the last level.
std::string designWith(int64_t n, bool styles) {
  std::string text = R"({"format": "hst-design", "version": 1, "models": [{"levels": [)";
  if (styles) {
    text += R"({"id": 1, "name": "A"}], "lineStyles": [)";
    for (int64_t i = 0; i < n; ++i)
      text += (i ? "," : "") + std::string(R"({"number": )") + std::to_string(i) + R"(, "name": "S)" +
              std::to_string(i) + "\"}";
    text += R"(], "elements": [{"type": 66, "level": 1, "style": 0}]}]})";
  } else {
    for (int64_t i = 1; i <= n; ++i)
      text += (i > 1 ? "," : "") + std::string(R"({"id": )") + std::to_string(i) + R"(, "name": "L)" +
              std::to_string(i) + "\"}";
    text += R"(], "elements": [{"type": 66, "level": ")" + ("L" + std::to_string(n)) + R"("}]}]})";
  }
  return text;
}

// A DXF drawing with `n` layers in its table and a point on each.
std::string dxfWith(int64_t n) {
  std::string text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (int64_t i = 0; i < n; ++i) text += "0\nLAYER\n2\nL" + std::to_string(i) + "\n70\n0\n62\n7\n";
  text += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  for (int64_t i = 0; i < n; ++i) text += "0\nPOINT\n8\nL" + std::to_string(i) + "\n10\n0\n20\n0\n30\n0\n";
  return text + "0\nENDSEC\n0\nEOF\n";
}

void open(benchmark::State& state, const std::string& text, bool dxf) {
  for (auto _ : state) {
    std::string error;
    StatusInt status = dxf ? hst::dxf::openDxfText(text, "bench.dxf", nullptr, &error)
                           : hst::design::openDesignText(text, "bench.json", &error);
    if (status != HST_SUCCESS) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetComplexityN(state.range(0));
}

void levels(benchmark::State& state) {
  open(state, designWith(state.range(0), false), false);
}
void lineStyles(benchmark::State& state) {
  open(state, designWith(state.range(0), true), false);
}
void dxfLayers(benchmark::State& state) {
  open(state, dxfWith(state.range(0)), true);
}

}  // namespace

BENCHMARK(levels)
    ->RangeMultiplier(4)
    ->Range(1024, 65535)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lineStyles)
    ->RangeMultiplier(4)
    ->Range(4096, 262144)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(dxfLayers)
    ->RangeMultiplier(4)
    ->Range(1024, 65535)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
