// The painter's texts: each character's outline taken from the face once, then placed, scaled and turned
// for every text; texts too small to read drawn greeked.
#include <algorithm>
#include <cmath>

#include "render/painter.h"
#include "util/utf.h"

namespace hst::render {
namespace {

// The size the glyph outlines are taken at, and the height of a capital in it.
constexpr double kGlyphEm = 64;
constexpr double kCapEm = kGlyphEm / 1.37;

}  // namespace

void Painter::drawTexts(const Outline& o) {
  for (const TextItem& t : o.texts()) {
    if (t.bytes == 0 || !std::isfinite(t.height) || t.height <= 0) continue;
    // Horizontal part of the justification (0 left, 1 centre, 2 right) and vertical (0 baseline, 1 middle,
    // 2 top): docs/views.md.
    const uint32_t across = t.justification / 3 % 3, up = t.justification % 3;
    const double c = std::cos(t.rotation), s = std::sin(t.rotation);
    if (t.height < kGreekPixels || !util::isValidUtf8(t.text, t.bytes)) {
      const double length = static_cast<double>(t.bytes) * t.width * 0.8;
      const double x0 = -length * across / 2.0, y0 = t.height * (up == 0 ? 0.5 : up == 1 ? 0 : -0.5);
      const double lw = std::clamp(t.height * 0.6, 1.0, kGreekPixels);
      cairo_set_line_width(cr_, lw);
      cairo_set_dash(cr_, nullptr, 0, 0);
      // Device y runs down: page rotation by +angle is (c, -s).
      auto at = [&](double x, double y) {
        return Pt{t.origin.x + x * c + y * s, t.origin.y - x * s + y * c};
      };
      const Pt a = at(x0, -y0), b = at(x0 + length, -y0);
      Pt a1 = a, b1 = b;
      if (clipSegment(a1, b1, clip_)) {
        cairo_move_to(cr_, a1.x, a1.y);
        cairo_line_to(cr_, b1.x, b1.y);
        cairo_stroke(cr_);
      }
      cairo_set_line_width(cr_, width_);
      penKey_ = -1;  // the dashes are off
      continue;
    }
    if (std::fabs(t.origin.x) > kDeviceLimit || std::fabs(t.origin.y) > kDeviceLimit ||
        t.height > kDeviceLimit)
      continue;
    // A text's height is the height of its capitals: the em is about 1.37 of it in the face drawn.
    const double k = t.height * 1.37 / kGlyphEm, stretch = t.width / t.height;
    double advance = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.text);
    for (size_t at = 0; at < t.bytes;) {
      char32_t cp;
      at += util::decodeUtf8(bytes + at, t.bytes - at, &cp);
      advance += glyph(cp).advance;
    }
    const double dx = -advance * across / 2.0, dy = up == 0 ? 0.0 : up == 1 ? kCapEm / 2 : kCapEm;
    // Glyph space (em units, y down) to the device: stretched, scaled, turned, placed.
    auto at = [&](double x, double y) {
      const double lx = x * k * stretch, ly = y * k;
      return Pt{t.origin.x + lx * c + ly * s, t.origin.y - lx * s + ly * c};
    };
    double pen = dx;
    for (size_t i = 0; i < t.bytes;) {
      char32_t cp;
      i += util::decodeUtf8(bytes + i, t.bytes - i, &cp);
      const Glyph& g = glyph(cp);
      for (size_t j = 0; j < g.path.size(); j += static_cast<size_t>(g.path[j].header.length)) {
        const cairo_path_data_t* d = &g.path[j];
        auto point = [&](int n) { return at(pen + d[n].point.x, dy + d[n].point.y); };
        switch (d->header.type) {
          case CAIRO_PATH_MOVE_TO: {
            const Pt q = point(1);
            cairo_move_to(cr_, q.x, q.y);
            break;
          }
          case CAIRO_PATH_LINE_TO: {
            const Pt q = point(1);
            cairo_line_to(cr_, q.x, q.y);
            break;
          }
          case CAIRO_PATH_CURVE_TO: {
            const Pt q1 = point(1), q2 = point(2), q3 = point(3);
            cairo_curve_to(cr_, q1.x, q1.y, q2.x, q2.y, q3.x, q3.y);
            break;
          }
          case CAIRO_PATH_CLOSE_PATH:
            cairo_close_path(cr_);
            break;
        }
      }
      pen += g.advance;
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }
}

// The outline of one character at kGlyphEm, made once per painter: every text is drawn from these, at any
// size and angle, so that no font is made for each size and angle a drawing holds.
const Painter::Glyph& Painter::glyph(char32_t cp) {
  auto found = glyphs_.find(cp);
  if (found != glyphs_.end()) return found->second;
  Glyph& g = glyphs_[cp];
  char utf8[5] = {};
  util::encodeUtf8(cp < 0x20 || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF ? U'\uFFFD' : cp, utf8);
  // Taken on a context of the painter's own, the same whatever the picture it draws.
  if (glyphCr_ == nullptr) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    glyphCr_ = cairo_create(scratch);
    cairo_surface_destroy(scratch);
    setFont(glyphCr_);
    cairo_set_font_size(glyphCr_, kGlyphEm);
  }
  cairo_new_path(glyphCr_);
  cairo_move_to(glyphCr_, 0, 0);
  cairo_text_path(glyphCr_, utf8);
  cairo_path_t* path = cairo_copy_path(glyphCr_);
  if (path->status == CAIRO_STATUS_SUCCESS) g.path.assign(path->data, path->data + path->num_data);
  cairo_path_destroy(path);
  cairo_text_extents_t ext;
  cairo_text_extents(glyphCr_, utf8, &ext);
  g.advance = ext.x_advance;
  cairo_new_path(glyphCr_);
  return g;
}

}  // namespace hst::render
