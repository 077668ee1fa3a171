// The palette of the views: the model's colour table (the host's, or the DXF colour index) as 0xRRGGBB by
// colour number, and the dash pattern each line style is drawn with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/design.h"

namespace hst::render {

// The colour table `which`: colour number 0 to 255 as 0xRRGGBB. Made once, on first use.
const std::array<uint32_t, 256>& colorTable(model::ColorTable which);

// Dash patterns in pixels at widths up to one pixel (longer in proportion to a wider line), by line style 0
// to 7.
struct DashPattern {
  int count;
  double dashes[6];
};
constexpr int kStyleCount = 8;
extern const DashPattern kDashes[kStyleCount];  // by pattern number

// The pattern of a named line style: by the words of its name first (an imported drawing numbers its styles
// by table order), else by its number.
int patternForStyle(int32_t number, const std::string& name);

}  // namespace hst::render
