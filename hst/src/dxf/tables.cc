// The tables of the DXF import: the LAYER and LTYPE tables read, the level and line style a layer or
// linetype name written on an entity stands for, the lineweights, and the symbology and id that every element
// of an entity takes (common()).
#include "dxf/importer.h"

#include "model/design_limits.h"

#include <cstdlib>
#include <string>

namespace hst::dxf {
namespace {

using model::limits::kMaxLevelId;

// The standard lineweights (hundredths of a millimetre); a weight is an index in this list.
const int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                            53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// Each layer is a level, and level ids end at 65535: a drawing with more is refused, not folded onto one.
std::string tooManyLayers() {
  return "the drawing has more than " + std::to_string(kMaxLevelId) + " layers; a design holds at most " +
         std::to_string(kMaxLevelId) + " levels";
}

}  // namespace

int lineweightOf(uint32_t weight) {
  return weight < std::size(kLineweights) ? kLineweights[weight] : -1;
}

namespace {

// The host style (docs/views.md, "Symbology") that a linetype's pattern (its 49 groups: a dash of that
// length, a gap of minus it, a dot for 0) looks like: solid when nothing breaks the line (no elements, as a
// "Continuous" has, or no gap), else dotted, dash dot, dash double-dot, long dash short dash (two dashes) or
// a medium dash by its dashes and dots.
int32_t hostStyleOfDashes(const Record& r) {
  int dashes = 0, dots = 0, gaps = 0;
  for (const Group* g = r.begin; g != r.end; ++g) {
    if (g->code != 49) continue;
    if (g->number > 0)
      ++dashes;
    else if (g->number < 0)
      ++gaps;
    else
      ++dots;
  }
  if (gaps == 0) return 0;
  if (dashes == 0) return dots > 0 ? 1 : 0;
  if (dots >= 2) return 6;
  if (dots == 1) return 4;
  return dashes >= 2 ? 7 : 2;
}

}  // namespace

void Importer::readTables(const std::vector<Record>& records) {
  std::string_view table;
  for (const Record& r : records) {
    if (r.type == "TABLE") table = trim(r.text(2));
    if (r.type == "LAYER" && table == "LAYER") {
      Layer layer;
      layer.name = plain(codec_, r.text(2));
      layer.written = std::string(r.text(2));
      layer.locked = (static_cast<int>(r.number(70, 0)) & 4) != 0;
      int color = std::abs(static_cast<int>(r.number(62, 7)));  // negative: the layer is off
      layer.color = color <= 255 ? static_cast<uint32_t>(color) : 0;
      layer.lineType = std::string(r.text(6));
      layer.lineweight = static_cast<int>(r.number(370, -3));
      if (!layer.name.empty() && layerIds_.count(upper(layer.name)) == 0) {
        if (layers_.size() >= kMaxLevelId) fail(r.line, tooManyLayers());
        layers_.push_back(layer);
        layerIds_[upper(layer.name)] = static_cast<uint32_t>(layers_.size());
        if (layer.name == "0") zeroLevel_ = static_cast<uint32_t>(layers_.size());
      }
    }
    if (r.type == "LTYPE" && table == "LTYPE") {
      std::string name = plain(codec_, r.text(2));
      std::string key = upper(name);
      if (name.empty() || key == "BYLAYER" || key == "BYBLOCK" || lineTypeNumbers_.count(key) != 0) continue;
      lineTypeNumbers_[key] = static_cast<int32_t>(lineTypes_.size());
      lineTypes_.push_back(name);
      lineTypesWritten_.push_back(std::string(r.text(2)));
      lineTypesDrawnAs_.push_back(hostStyleOfDashes(r));
    }
  }
}

// The level of layer name `raw` (group 8 as written).
uint32_t Importer::levelOf(std::string_view raw) {
  if (const uint32_t* cached = layerByText_.find(raw)) return *cached;
  std::string name = plain(codec_, raw);
  if (name.empty()) name = "0";
  std::string key = upper(name);
  uint32_t id = 1;
  auto found = layerIds_.find(key);
  if (found != layerIds_.end()) {
    id = found->second;
  } else {
    if (layers_.size() >= kMaxLevelId) fail(0, tooManyLayers());  // at the entity's line (readEntity)
    layers_.push_back(Layer{name, false, 7, "", -3, raw.empty() ? "0" : std::string(raw)});
    id = static_cast<uint32_t>(layers_.size());
    layerIds_[key] = id;
    if (name == "0") zeroLevel_ = id;
    b_.addLevel(model::Level{id, name, false, 7, layerStyle(""), weightOf(lwDefault_)});
  }
  layerByText_.add(raw, id);
  return id;
}

// The line style of linetype name `raw` (group 6 as written).
int32_t Importer::styleOf(std::string_view raw) {
  if (const int32_t* cached = styleByText_.find(raw)) return *cached;
  const std::string lineType = upper(trim(raw));
  int32_t style = HST_STYLE_BYLEVEL;
  auto found = lineTypeNumbers_.find(lineType);
  if (lineType == "BYBLOCK")
    style = HST_STYLE_BYCELL;
  else if (found != lineTypeNumbers_.end())
    style = found->second;
  styleByText_.add(raw, style);
  return style;
}

// The line style of a layer whose linetype (group 6) is `lineType`: the linetype's number; for none, or one
// the table lacks, the number of "Continuous" (0 when the table lacks that too).
int32_t Importer::layerStyle(const std::string& lineType) const {
  const std::string key = upper(trim(plain(codec_, lineType)));
  auto found = lineTypeNumbers_.find(key);
  if (found == lineTypeNumbers_.end()) found = lineTypeNumbers_.find("CONTINUOUS");
  return found != lineTypeNumbers_.end() ? found->second : 0;
}

// The weight of a lineweight in hundredths of a mm: the largest standard lineweight not above it.
uint32_t Importer::weightOf(int hundredths) const {
  uint32_t index = 0;
  for (uint32_t i = 0; i < std::size(kLineweights); ++i)
    if (kLineweights[i] <= hundredths) index = i;
  return index;
}

// The level, colour, line style, weight and id of the element of `r`.
Head Importer::common(const Record& r, bool topLevel) {
  // One look through the groups for the five that every element reads (the first of each counts), kept for
  // the other elements of the same record.
  if (found_.begin != r.begin || found_.end != r.end || r.begin == nullptr) {
    found_ = Found{r.begin, r.end, {}};
    for (const Group* g = r.begin; g != r.end; ++g) {
      const int slot = g->code == 8     ? 0
                       : g->code == 62  ? 1
                       : g->code == 6   ? 2
                       : g->code == 370 ? 3
                       : g->code == 5   ? 4
                                        : -1;
      if (slot >= 0 && found_.groups[slot] == nullptr) found_.groups[slot] = g;
    }
  }
  const Group* const* found = found_.groups;
  Head head;
  HstElementHeader& h = head.header;
  h.level = levelOf(found[0] != nullptr ? found[0]->text : std::string_view("0"));
  // A block's entities on layer "0" are drawn on the layer of the INSERT that shows them.
  if (insertLevel_ != 0 && h.level == zeroLevel_) {
    h.level = insertLevel_;
    head.followsInsertLevel = true;
  }
  const int color = found[1] != nullptr ? static_cast<int>(found[1]->number) : 256;
  h.color = color == 0                   ? HST_COLOR_BYCELL
            : color >= 1 && color <= 255 ? static_cast<uint32_t>(color)
                                         : HST_COLOR_BYLEVEL;
  h.style = styleOf(found[2] != nullptr ? found[2]->text : std::string_view("BYLAYER"));
  const int weight = found[3] != nullptr ? static_cast<int>(found[3]->number) : -1;
  if (weight == -2) {
    h.weight = HST_WEIGHT_BYCELL;
  } else if (weight == -3) {
    h.weight = weightOf(lwDefault_);
  } else if (weight < 0) {
    h.weight = HST_WEIGHT_BYLEVEL;
  } else {
    h.weight = weightOf(weight);
  }
  // Made-up elements get fresh ids from the builder, above every handle of the file (the floor).
  uint64_t id = 0;
  if (topLevel && found[4] != nullptr && parseHandle(found[4]->text, &id) && !b_.idUsed(id)) head.id = id;
  return head;
}

}  // namespace hst::dxf
