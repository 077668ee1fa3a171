// The palette of the views: the model's colour table (the host's, or the DXF colour index) as 0xRRGGBB by
// colour number, the width each weight is drawn with, and the dash pattern each line style is drawn with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/design.h"

namespace hst::render {

// The colour table `which`: colour number 0 to 255 as 0xRRGGBB. Made once, on first use.
const std::array<uint32_t, 256>& colorTable(model::SymbologyTable which);

// The pen width in pixels of weight 0 to kWeights - 1 in the weight table `which`: 1 + weight for the host's;
// for a DXF drawing's lineweights, the lineweight's width on a screen of 96 pixels an inch and at least one
// pixel (0.25 mm and less one pixel, 0.50 mm 1.9, 2.11 mm 8), as the programs that write them show them in
// model space. Made once, on first use.
constexpr uint32_t kWeights = 32;
const std::array<double, kWeights>& penWidths(model::SymbologyTable which);

// Dash patterns in pixels at widths up to one pixel (longer in proportion to a wider line), by line style 0
// to 7.
struct DashPattern {
  int count;
  double dashes[6];
};
constexpr int kStyleCount = 8;
extern const DashPattern kDashes[kStyleCount];  // by pattern number

// The pattern of a line style: by the words of its name first (an imported drawing numbers its styles by
// table order), else by the host style its file's definition looks like (`drawnAs`, -1 for none), else by
// its number.
int patternForStyle(int32_t number, const std::string& name, int32_t drawnAs);

}  // namespace hst::render
