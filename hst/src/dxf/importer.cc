// The DXF import as a whole: importText, which tries one pass and starts over with two when the file asks for
// it, and the run of the passes (first_pass.cc, second_pass.cc) that hands the builder the tables before the
// first element and the file's largest handle after the last; the handles noted and the mapped pages given
// back as the reader goes.
#include "dxf/importer.h"

#include "model/design_limits.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <optional>

namespace hst::dxf {
namespace {

using model::limits::kMaxElementId;

constexpr size_t kReleaseStep = 32u << 20;  // a mapped file's pages are given back in steps of this

}  // namespace

// A handle: hexadecimal, from 1 to the largest element id.
bool parseHandle(std::string_view text, uint64_t* id) {
  text = trim(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *id, 16);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *id >= 1 &&
         *id <= kMaxElementId;
}

void Importer::run(DxfCounts* counts, bool onePass) {
  static const char kBinary[] = "AutoCAD Binary DXF";
  if (text_.substr(0, sizeof kBinary - 1) == kBinary)
    fail(1, "a binary DXF file; only ASCII DXF files are read");
  onePass_ = onePass;
  if (source_ != nullptr) {
    source_->entities.clear();
    source_->sections.clear();
    source_->insertLevelFollowers.clear();
  }
  codec_.configure("", "");  // a file without a header: an old one, in the usual code page
  std::optional<DxfError> deferred;
  try {
    scan();
  } catch (const DxfError& e) {
    // A fault after the start of the entities: one among them, whose values the scan did not check, may
    // come first in the file.
    if (onePass_ || entitySections_.empty()) throw;
    deferred = e;
  }
  if (onePass_ && imageGuessed_ && !imageFiles_.empty()) throw NeedTwoPasses{};
  planBlockTags();
  if (!prepared_) prepare();
  if (!onePass_)
    for (const Section& section : entitySections_) {
      GroupReader reader(text_, section.pos, section.line, false);
      released_ = section.pos;
      Group last{};
      readEntities(reader, deferred.has_value(), &last);
    }
  if (deferred) throw *deferred;
  spanRays();
  // Made-up elements get ids above every handle of the file, so that no id names another DXF object.
  b_.setIdFloor(largestHandle_);
  b_.setDxfHandleLimit(largestHandle_);
  b_.setSymbologyTable(model::SymbologyTable::kDxf);
  if (counts != nullptr) *counts = counts_;
  if (source_ != nullptr) {
    source_->layers.clear();
    for (const Layer& layer : layers_) source_->layers.push_back(layer.written);
    source_->lineTypes = lineTypesWritten_;
    source_->version = std::string(version_);
  }
}

// The tables, line styles and tag sets known so far go to the builder, before the first element.
void Importer::prepare() {
  prepared_ = true;
  for (size_t i = 0; i < layers_.size(); ++i) {
    const Layer& layer = layers_[i];
    int lineweight = layer.lineweight;
    if (lineweight < 0) lineweight = lwDefault_;  // DEFAULT; BYLAYER and BYBLOCK mean nothing on a layer
    b_.addLevel(model::Level{static_cast<uint32_t>(i + 1), layer.name, layer.locked, layer.color,
                             layerStyle(layer.lineType), weightOf(lineweight)});
  }
  for (size_t i = 0; i < lineTypes_.size(); ++i)
    b_.addLineStyle(model::LineStyle{static_cast<int32_t>(i), lineTypes_[i], lineTypesDrawnAs_[i]});
  for (TagSetPlan& plan : tagSets_) {
    model::TagSet set;
    set.name = plan.name;
    for (const std::string& tag : plan.tags) set.tags.push_back(model::TagDef{tag, typeOf(plan, tag)});
    b_.addTagSet(set);
    plan.given = plan.tags.size();
    plan.grown = false;
  }
  grownPlans_.clear();
  widened_.clear();
  // The store takes about as many bytes as the file: reserving them spares copies while it grows.
  b_.reserve(text_.size(), text_.size() / 128);
  if (source_ != nullptr) source_->entities.reserve(text_.size() / 128);  // pages only touched as used
}

void Importer::noteHandle(std::string_view text) {
  uint64_t handle = 0;
  if (parseHandle(text, &handle)) largestHandle_ = std::max(largestHandle_, handle);
}

// Gives the pages of a mapped file before `pos` back to the system, a step at a time: the groups kept
// from them stay readable (the pages are read again on use).
void Importer::giveBack(size_t pos, bool force) {
  if (mapping_ == nullptr || (!force && pos < released_ + kReleaseStep)) return;
  mapping_->release(released_, pos);
  released_ = pos;
}

StatusInt importText(std::string_view text, const std::string& fileName, model::DesignBuilder* builder,
                     DxfCounts* counts, std::string* error, const util::MappedFile* mapping,
                     DxfSource* source) {
  try {
    try {
      Importer(text, *builder, mapping, source).run(counts, true);
    } catch (const NeedTwoPasses&) {
      const size_t limit = builder->storeLimit();
      *builder = model::DesignBuilder();
      builder->setStoreLimit(limit);
      Importer(text, *builder, mapping, source).run(counts, false);
    }
  } catch (const DxfError& e) {
    std::string where = e.line == 0 ? "" : "line " + std::to_string(e.line) + ": ";
    return failure(error, fileName + ": " + where + e.message, HST_ERR_BAD_FORMAT);
  } catch (const model::BuildError& e) {
    return failure(error, fileName + ": " + e.message, HST_ERR_BAD_FORMAT);
  } catch (const std::bad_alloc&) {
    return failure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  }
  return HST_SUCCESS;
}

}  // namespace hst::dxf
