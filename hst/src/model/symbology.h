// The symbology an element is shown with: its stored colour, line style and weight, each "by level" value
// taken from its level and each "by cell" value from the complex element that holds it (resolved the same
// way, so through any depth of nesting). The one rule that the views draw with and the property query
// reports (hst/properties.h), so that what is drawn and what a filter matches agree.
//
// An element "by cell" that no complex element holds (a DXF entity BYBLOCK in model space) is shown as DXF
// readers show it: colour 7, line style 0 (continuous) and weight 0 (the default weight). An element whose
// level is not in its model's table takes colour, style and weight 0 for its "by level" values.
//
// Values are passed through unchanged: a drawing that clamps colours to its palette does so itself.
#pragma once

#include <hst/element.h>
#include <hst/model.h>

#include "model/design.h"

#include <cstddef>
#include <cstdint>

namespace hst::model {

struct Symbology {
  uint32_t color = 0;
  int32_t style = 0;
  uint32_t weight = 0;
};

// What a "by cell" value of an element that no complex element holds is shown with.
inline constexpr Symbology kUnheldByCell{7, 0, 0};

// The values that `level` gives its "by level" elements; all 0 for no level.
inline Symbology levelSymbology(const Level* level) {
  return level == nullptr ? Symbology{} : Symbology{level->color, level->style, level->weight};
}

inline bool byLevel(const HstElementHeader& e) {
  return e.color == HST_COLOR_BYLEVEL || e.style == HST_STYLE_BYLEVEL || e.weight == HST_WEIGHT_BYLEVEL;
}
inline bool byCell(const HstElementHeader& e) {
  return e.color == HST_COLOR_BYCELL || e.style == HST_STYLE_BYCELL || e.weight == HST_WEIGHT_BYCELL;
}

// The rule: `element`'s own values, "by level" ones from `level` (its level's values), "by cell" ones from
// `holder` (the shown symbology of the innermost complex element holding it; null when none does).
inline Symbology shownSymbology(const HstElementHeader& element, const Symbology& level,
                                const Symbology* holder) {
  const Symbology& cell = holder != nullptr ? *holder : kUnheldByCell;
  Symbology s;
  s.color = element.color == HST_COLOR_BYLEVEL  ? level.color
            : element.color == HST_COLOR_BYCELL ? cell.color
                                                : element.color;
  s.style = element.style == HST_STYLE_BYLEVEL  ? level.style
            : element.style == HST_STYLE_BYCELL ? cell.style
                                                : element.style;
  s.weight = element.weight == HST_WEIGHT_BYLEVEL  ? level.weight
             : element.weight == HST_WEIGHT_BYCELL ? cell.weight
                                                   : element.weight;
  return s;
}

// The rule for an element of `model` (or of no model: "by level" values then take 0), its level found in
// the model's table. `held(Symbology*)` gives the shown symbology of the complex element holding it and
// returns true, or returns false when none does; it is asked only when a "by cell" value needs it.
template <typename Held>
Symbology shownSymbology(const HstElementHeader& element, DgnModelRefP model, Held held) {
  const Symbology level = byLevel(element) ? levelSymbology(findLevel(model, element.level)) : Symbology{};
  if (!byCell(element)) return shownSymbology(element, level, nullptr);
  Symbology holder;
  const bool isHeld = held(&holder);
  return shownSymbology(element, level, isHeld ? &holder : nullptr);
}

// The same for the element at index `index` of model->positions: its level from the model's table, its
// holder through holderIndex. Moves no look-up hint. REQUIRES: `model` is a model of the open design and
// index < model->positions.size().
Symbology shownSymbology(DgnModelRefP model, size_t index);

// Index value that stands for "no element".
inline constexpr size_t kNoIndex = static_cast<size_t>(-1);

// The index in model->positions of the innermost complex header whose components include the element at
// `index`, or kNoIndex when it is not a component. The first call on a model makes its table of holders
// (4 bytes per element, one pass over the store); every call after it is a look-up. Moves no look-up
// hint. REQUIRES: as for shownSymbology.
size_t holderIndex(DgnModelRefP model, size_t index);

}  // namespace hst::model
