// The active text style and the annotation scales: the internal interface through which the drawing sets
// them.
#pragma once

#include <hst/model.h>

#include <cstdint>
#include <optional>

namespace hst::textstyle {

// A text style's values; an empty one is a property the style does not give.
struct TextStyleValues {
  uint32_t font = 0;
  std::optional<double> width;   // sub-units
  std::optional<double> height;  // sub-units
  std::optional<uint32_t> justification;
  std::optional<uint32_t> nodeJustification;
};

// The host's default style: font 0, width and height 1.0 sub-unit, both justifications 0 (left bottom).
TextStyleValues defaultTextStyle();

// Makes `values` the active text style. References handed out earlier keep the old values.
void setActiveTextStyle(const TextStyleValues& values);
TextStyleValues activeTextStyle();

// Sets the annotation scale of `model` (above 0 and finite; false otherwise and nothing changes).
bool setAnnotationScale(DgnModelRefP model, double scale);

// The default style active, every annotation scale 1.0.
void resetTextStyles();

}  // namespace hst::textstyle
