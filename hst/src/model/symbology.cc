// The shown symbology of an element of a model, and the table of holders it and the complex-element
// look-ups use.
#include "model/symbology.h"

#include <vector>

namespace hst::model {
namespace {

// Every element's innermost holder, by index + 1, in one pass: a header's span holds the spans of the
// complex elements nested in it, so a stack of open spans gives each element's holder.
void makeHolders(DgnModelRefP model) {
  const size_t count = model->positions.size();
  std::vector<uint32_t>& holders = model->holders;
  holders.assign(count, 0);
  struct Open {
    size_t header, end;
  };
  std::vector<Open> open;
  for (size_t i = 0; i < count; ++i) {
    while (!open.empty() && i >= open.back().end) open.pop_back();
    if (!open.empty()) holders[i] = static_cast<uint32_t>(open.back().header + 1);
    const uint16_t components = elementAtIndex(model, i)->componentCount;
    if (components != 0) open.push_back(Open{i, i + 1 + components});
  }
}

}  // namespace

size_t holderIndex(DgnModelRefP model, size_t index) {
  // Made anew when the store has another number of elements than the table (an edit added or took some).
  if (model->holders.size() != model->positions.size()) [[unlikely]]
    makeHolders(model);
  const uint32_t holder = model->holders[index];
  return holder == 0 ? kNoIndex : holder - 1u;
}

Symbology shownSymbology(DgnModelRefP model, size_t index) {
  return shownSymbology(*elementAtIndex(model, index), model, [model, index](Symbology* holder) {
    const size_t at = holderIndex(model, index);
    if (at == kNoIndex) return false;
    *holder = shownSymbology(model, at);
    return true;
  });
}

}  // namespace hst::model
