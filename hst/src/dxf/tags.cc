// The tag sets of the DXF import: one per block name whose ATTDEFs or ATTRIBs name tags, each tag typed by
// the narrowest kind that all its ATTRIB values read as; in one pass the builder learns the tags and the
// types that widened as the entities bring them.
#include "dxf/importer.h"

#include "model/design_limits.h"

#include <algorithm>
#include <climits>
#include <string>

namespace hst::dxf {
namespace {

using model::limits::kMaxTagName;
using model::limits::kMaxTagSetName;

// The tag definition type of each TagKind.
const uint16_t kTagTypes[] = {model::kinds::kTagInt32, model::kinds::kTagDouble, model::kinds::kTagString};

TagKind kindOfValue(std::string_view text) {
  int64_t i = 0;
  double d = 0;
  if (parseInteger(text, &i) && i >= INT32_MIN && i <= INT32_MAX) return kTagInt32;
  if (parseDouble(text, &d)) return kTagDouble;
  return kTagString;
}

}  // namespace

uint16_t Importer::typeOf(const TagSetPlan& plan, const std::string& tag) {
  const int kind = plan.kinds.find(tag)->second;
  return kTagTypes[kind < 0 ? kTagString : kind];
}

// After the ATTRIBs of an entity were noted in one pass: the builder learns the new tags and the types that
// widened, and only those.
void Importer::syncTags() {
  for (size_t index : grownPlans_) {
    TagSetPlan& plan = tagSets_[index];
    for (size_t i = plan.given; i < plan.tags.size(); ++i)
      b_.addTagDef(plan.name, model::TagDef{plan.tags[i], typeOf(plan, plan.tags[i])});
    plan.given = plan.tags.size();
    plan.grown = false;
  }
  grownPlans_.clear();
  for (const auto& [index, tag] : widened_)
    if (!b_.retypeTag(tagSets_[index].name, *tag, typeOf(tagSets_[index], *tag))) throw NeedTwoPasses{};
  widened_.clear();
}

std::string Importer::setName(const std::string& blockName) {
  std::string name = blockName;
  std::replace(name.begin(), name.end(), '.', '_');  // a tag set name holds no "."
  return cut(name, kMaxTagSetName);
}

TagSetPlan* Importer::findPlan(std::string_view set) {
  auto found = planIndex_.find(std::string(set));
  return found != planIndex_.end() ? &tagSets_[found->second] : nullptr;
}

void Importer::noteTag(const std::string& blockName, std::string_view tagText,
                       const std::string_view* value) {
  std::string set = setName(blockName);
  std::string tag = cut(plain(codec_, tagText), kMaxTagName);
  if (set.empty() || tag.empty()) return;
  TagSetPlan* plan = findPlan(set);
  if (plan == nullptr) {
    planIndex_.emplace(set, tagSets_.size());
    tagSets_.push_back(TagSetPlan{set, {}, {}});
    plan = &tagSets_.back();
  }
  const size_t index = static_cast<size_t>(plan - tagSets_.data());
  auto found = plan->kinds.find(tag);
  if (found == plan->kinds.end()) {
    if (plan->tags.size() >= model::limits::kMaxTags) return;  // a set holds no more: the tag is left out
    plan->tags.push_back(tag);
    found = plan->kinds.emplace(tag, -1).first;  // no value seen yet
    if (!plan->grown) grownPlans_.push_back(index);
    plan->grown = true;
  }
  if (value == nullptr) return;
  const int kind = std::max(found->second, static_cast<int>(kindOfValue(*value)));
  if (kind != found->second) widened_.emplace_back(index, &found->first);
  found->second = kind;
}

// The ATTRIB values of the INSERTs in blocks count as well as those of the entities.
void Importer::planBlockTags() {
  for (const auto& [key, block] : blocks_)
    for (const Entity& e : block.entities)
      if (e.main.type == "INSERT")
        for (const Record& attrib : e.subs) {
          std::string_view value = attrib.text(1);
          noteTag(plain(codec_, e.main.text(2)), attrib.text(2), &value);
        }
}

}  // namespace hst::dxf
