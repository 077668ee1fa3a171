// The colour tables, the pen widths of the weights and the line styles' dash patterns.
#include "render/palette.h"

#include <hst/model.h>
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "dxf/dxf.h"
#include "render/render.h"

namespace hst::render {
namespace {

// Turns colour numbers, weights and line styles into the RGB words, pixel widths and dash patterns
// that strokes and fills are drawn with. Colours and widths each have two tables, one for DXF
// symbology and one for everything else, built on first use and only read afterwards. The tables
// do not check an index: the painter cuts colours to 0 to 255 and weights to 31 beforehand, and
// colorRgb checks for itself. Line styles take another path, in which patternForStyle picks an
// index into kDashes from a style's name or numbers.
std::array<uint32_t, 256> makeColorTable() {
  // 0 to 15: the named colours; then 24 hues in 10 steps of brightness.
  static const uint32_t kNamed[16] = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0xFF00FF,
                                      0xFF7F00, 0x00FFFF, 0x404040, 0xC0C0C0, 0x9B0000, 0x9B9B00,
                                      0x009B00, 0x009B9B, 0x00009B, 0x9B009B};
  std::array<uint32_t, 256> table{};
  for (int i = 0; i < 16; ++i) table[static_cast<size_t>(i)] = kNamed[i];
  for (int i = 16; i < 256; ++i) {
    const int hue = (i - 16) % 24, step = (i - 16) / 24;
    // Odd steps are paler as well as darker. Slot 40 is hue 0, step 1: v 0.92 and sat 0.6 give c
    // 0.552 and m 0.368, so 0xEB5E5E, where slot 16 is 0xFF0000.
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
      // h is at most 23 * 15 / 60 = 5.75, so only sector 5 lands here.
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
  // Slot 0 is no named colour but still needs a value, as colorRgb falls back to it.
  static const uint32_t kNamed[10] = {0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF,
                                      0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0};
  static const uint32_t kGreys[6] = {0x333333, 0x505050, 0x696969, 0x828282, 0xBEBEBE, 0xFFFFFF};
  static const double kBrightness[5] = {1.0, 0.65, 0.5, 0.3, 0.15};
  std::array<uint32_t, 256> table{};
  for (int i = 0; i < 10; ++i) table[static_cast<size_t>(i)] = kNamed[i];
  for (int i = 0; i < 6; ++i) table[static_cast<size_t>(250 + i)] = kGreys[i];
  for (int i = 10; i < 250; ++i) {
    const int hue = (i - 10) / 10 * 15, sub = i % 10;
    // Slot 13 has sub 3: high is 165.75 and low 82.875, which gives 0xA55252.
    const double high = 255 * kBrightness[sub / 2], low = sub % 2 == 0 ? 0 : high / 2;
    const int sector = hue / 60;
    const double f = (hue % 60) / 60.0, rising = low + (high - low) * f,
                 falling = low + (high - low) * (1 - f);
    // One row for each 60 degrees of hue; hue ends at 345, so sector stays within 0 to 5.
    const double rgb[6][3] = {{high, rising, low},  {falling, high, low}, {low, high, rising},
                              {low, falling, high}, {rising, low, high},  {high, low, falling}};
    // Cuts fractions off, unlike the rounding in the other table: 127.5 becomes 127. The small
    // addend keeps a value just under a whole number from losing one.
    auto byte = [](double v) { return static_cast<uint32_t>(std::floor(v + 1e-9)); };
    const double* c = rgb[sector];
    table[static_cast<size_t>(i)] = byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
  }
  return table;
}

bool nameHas(const std::string& name, const char* word) {
  return strcasestr(name.c_str(), word) != nullptr;
}

}  // namespace

// The reference stays good for the rest of the program, so callers may keep a pointer to the
// table.
const std::array<uint32_t, 256>& colorTable(model::SymbologyTable which) {
  static const std::array<uint32_t, 256> host = makeColorTable();
  static const std::array<uint32_t, 256> dxf = makeDxfColorTable();
  return which == model::SymbologyTable::kDxf ? dxf : host;
}

const std::array<double, kWeights>& penWidths(model::SymbologyTable which) {
  static const std::array<double, kWeights> host = [] {
    std::array<double, kWeights> widths{};
    for (uint32_t w = 0; w < kWeights; ++w) widths[w] = 1.0 + w;
    return widths;
  }();
  static const std::array<double, kWeights> dxf = [] {
    constexpr double kPixelsPerHundredthMm = 96.0 / 2540.0;
    std::array<double, kWeights> widths{};
    // Carried from weight to weight, so widths never shrink as the weight grows. A lineweight of
    // 50 gives 1.89 pixels, and 25 (0.94) is raised to 1.
    int widest = 0;
    for (uint32_t w = 0; w < kWeights; ++w) {
      // A weight past the standard lineweights is drawn as the widest of them.
      const int lineweight = dxf::dxfLineweightOf(w);
      widest = std::max(widest, lineweight);
      widths[w] = std::max(1.0, widest * kPixelsPerHundredthMm);
    }
    return widths;
  }();
  return which == model::SymbologyTable::kDxf ? dxf : host;
}

// Lengths alternate drawn and gap, and the painter scales them by three quarters of the pen width,
// at least 1: at width 4, dotted becomes 6 on, 12 off. Its buffer holds six lengths, and a count
// of 0 means an unbroken line.
const DashPattern kDashes[kStyleCount] = {
    {0, {}},                   // 0
    {2, {2, 4}},               // 1 dotted
    {2, {12, 6}},              // 2 medium dash
    {2, {24, 8}},              // 3 long dash
    {4, {12, 5, 2, 5}},        // 4 dot dash
    {2, {6, 5}},               // 5 short dash
    {6, {12, 4, 2, 4, 2, 4}},  // 6 dash double-dot
    {4, {24, 5, 8, 5}},        // 7 long dash short dash
};

// The first match wins, so names with several words are tested before the single words in them:
// "dash dot" gives 4, not 1 or 2, and "short dash" gives 5.
int patternForStyle(int32_t number, const std::string& name, int32_t drawnAs) {
  if (nameHas(name, "continuous") || nameHas(name, "solid")) return 0;
  if (nameHas(name, "double") || nameHas(name, "phantom")) return 6;
  if (nameHas(name, "long") && nameHas(name, "short")) return 7;
  if (nameHas(name, "center") || nameHas(name, "centre")) return 7;
  if (nameHas(name, "dot") && nameHas(name, "dash")) return 4;
  if (nameHas(name, "dash") && nameHas(name, "long")) return 3;
  if (nameHas(name, "dot")) return 1;
  if (nameHas(name, "hidden") || nameHas(name, "short")) return 5;
  if (nameHas(name, "dash")) return 2;
  // Reached when no word matched, as with an empty name. A drawnAs past the table gives 0 without
  // trying `number`.
  if (drawnAs >= 0) return drawnAs < kStyleCount ? drawnAs : 0;
  return number >= 0 && number < kStyleCount ? number : 0;
}

// Asks the host for the active model at each call, whereas the painter reads the table its scene
// holds.
uint32_t colorRgb(uint32_t color) {
  DgnModelRefP model = hstModelRef_getActive();
  return colorTable(model::isModel(model) ? model->symbologyTable
                                          : model::SymbologyTable::kHost)[color < 256 ? color : 0];
}

}  // namespace hst::render
