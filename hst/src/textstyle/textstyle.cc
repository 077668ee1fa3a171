// The active text style (a counted object, replaced on every change) and the annotation scales.
#include <hst/textstyle.h>

#include "model/design.h"
#include "textstyle/textstyle.h"

#include <cmath>
#include <map>

struct WksTextStyle::Values {
  hst::textstyle::TextStyleValues v;
};

// Builds a style from plain values and reads them back, for the functions below that work on whole
// value sets instead of single properties.
struct HstTextStyleAccess {
  static WksTextStyle* make(const hst::textstyle::TextStyleValues& values) {
    return new WksTextStyle(WksTextStyle::Values{values});
  }
  static hst::textstyle::TextStyleValues values(const WksTextStyle& style) { return style.values_->v; }
};

namespace hst::textstyle {
namespace {

struct TextStyleState {
  WksTextStyle* active = nullptr;         // one reference held here; made on first use
  std::map<DgnModelRefP, double> scales;  // models whose scale is not 1.0
};

TextStyleState& state() {
  static TextStyleState s;
  return s;
}

}  // namespace

// Gives all four optional properties, so each of them can be read from the default style. The font
// keeps its initial 0.
TextStyleValues defaultTextStyle() {
  TextStyleValues v;
  v.width = 1.0;
  v.height = 1.0;
  v.justification = 0;
  v.nodeJustification = 0;
  return v;
}

}  // namespace hst::textstyle

// Takes its own copy of the values. A change of the active style makes a new object and leaves
// this one as it was.
WksTextStyle::WksTextStyle(const Values& values) : values_(new Values(values)) {}

WksTextStyle::~WksTextStyle() {
  delete values_;
}

namespace {

// The properties a style gives, by number and form.
template <typename T>
struct Property {
  int number;
  // A pointer to member, so one lookup function can serve every row of a table.
  std::optional<T> hst::textstyle::TextStyleValues::*field;
};

const Property<double> kDistances[] = {
    {HST_TEXTSTYLE_WIDTH, &hst::textstyle::TextStyleValues::width},
    {HST_TEXTSTYLE_HEIGHT, &hst::textstyle::TextStyleValues::height},
};

const Property<uint32_t> kCodes[] = {
    {HST_TEXTSTYLE_JUSTIFICATION, &hst::textstyle::TextStyleValues::justification},
    {HST_TEXTSTYLE_NODE_JUSTIFICATION, &hst::textstyle::TextStyleValues::nodeJustification},
};

// Returns false both for a number that is not in the table and for a property the style leaves
// empty. In both cases `value` is left untouched.
template <typename T, size_t N>
bool readProperty(const Property<T> (&table)[N], const hst::textstyle::TextStyleValues& values, int number,
                  T& value) {
  for (const Property<T>& property : table) {
    if (property.number != number) continue;
    const std::optional<T>& given = values.*property.field;
    if (!given.has_value()) return false;
    value = *given;
    return true;
  }
  return false;
}

}  // namespace

// The type of `value` picks the overload and with it the table: uint32_t looks among the
// justifications, double among width and height.
bool WksTextStyle::GetProperty(int property, uint32_t& value) const {
  return readProperty(kCodes, values_->v, property, value);
}

bool WksTextStyle::GetProperty(int property, double& value) const {
  return readProperty(kDistances, values_->v, property, value);
}

uint32_t WksTextStyle::GetFontNo() const {
  return values_->v.font;
}

int WksTextStyle::AddRef() const {
  return ++references_;
}

int WksTextStyle::Release() const {
  // The new count is kept in a local because `references_` is gone once the object deletes itself.
  int left = --references_;
  if (left == 0) delete this;
  return left;
}

double WksTextStyle::GetUorScale(HstCacheP cache) {
  if (cache == nullptr) return 1.0;
  // Finds the design model that owns this cache. A cache that belongs to none of them gets 1.0,
  // the same as a null cache.
  for (DgnModelRefP model : hst::model::designModels())
    if (hstModelRef_getCache(model) == cache) return model->uorPerSub;
  return 1.0;
}

// The caller gets a reference of its own, besides the one the state holds, and must call Release
// when done.
WksTextStyle* TextStyleManager::GetActiveStyle() {
  hst::textstyle::TextStyleState& s = hst::textstyle::state();
  if (s.active == nullptr) s.active = HstTextStyleAccess::make(hst::textstyle::defaultTextStyle());
  s.active->AddRef();
  return s.active;
}

uint32_t TextStyleManager::GetActiveFontNo() {
  WksTextStyle* style = GetActiveStyle();
  uint32_t font = style->GetFontNo();
  style->Release();
  return font;
}

namespace hst::textstyle {

void setActiveTextStyle(const TextStyleValues& values) {
  TextStyleState& s = state();
  // Gives up only the state's reference. The old object lives on until the last caller that holds
  // it has released it too.
  if (s.active != nullptr) s.active->Release();
  s.active = HstTextStyleAccess::make(values);
}

TextStyleValues activeTextStyle() {
  WksTextStyle* style = TextStyleManager::GetActiveStyle();
  // Copied out before Release, after which this function no longer has a claim on the object.
  TextStyleValues values = HstTextStyleAccess::values(*style);
  style->Release();
  return values;
}

bool setAnnotationScale(DgnModelRefP model, double scale) {
  // The finite test also catches NaN, for which `scale <= 0` is false.
  if (!model::isModel(model) || !std::isfinite(scale) || scale <= 0) return false;
  // A scale of 1.0 is stored as no entry, and the reader returns 1.0 for a model without one.
  // Setting 2.0 and then 1.0 leaves the map without the model.
  if (scale == 1.0)
    state().scales.erase(model);
  else
    state().scales[model] = scale;
  return true;
}

void resetTextStyles() {
  setActiveTextStyle(defaultTextStyle());
  state().scales.clear();
}

}  // namespace hst::textstyle

extern "C" double hstModelRef_getEffectiveAnnotationScale(DgnModelRefP model) {
  if (!hst::model::isModel(model)) return 1.0;
  auto found = hst::textstyle::state().scales.find(model);
  return found == hst::textstyle::state().scales.end() ? 1.0 : found->second;
}
