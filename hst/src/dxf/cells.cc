// The cells of the DXF import: an INSERT (or ACAD_TABLE) as a cell holding its block's entities, placed,
// and the tags its ATTRIBs give.
#include "dxf/importer.h"

#include "model/design_limits.h"
#include "model/element_kinds.h"

#include <algorithm>
#include <cmath>

namespace hst::dxf {

// The bytes of an attribute's text that its tag element holds: the most that fit in one element beside the
// longest set and tag names. A longer text is cut there (at a character), as names are cut to their limits,
// rather than refusing the whole drawing over one attribute.
constexpr size_t kMaxTagText = HST_MAX_ELEMENT_BYTES - sizeof(HstElementHeader) -
                               sizeof(model::kinds::TagBody) - model::limits::kMaxTagSetName -
                               model::limits::kMaxTagName - 3 - 7;

namespace {

using model::limits::kMaxTagName;
constexpr int kMaxDepth =
    model::limits::kMaxNesting - 2;  // cells within cells, with room for the block's own levels

}  // namespace

// INSERT, and ACAD_TABLE (a table is drawn by a block of its own, inserted at 10 along the direction 11; its
// 41 and 50 mean other things).
void Importer::onInsert(const Entity& e, const Xform& x, int depth, bool topLevel) {
  const Record& r = e.main;
  const bool table = r.type == "ACAD_TABLE";
  const std::string name = plain(codec_, r.text(2));
  // A table is nothing but its block.
  if (table && blocks_.count(upper(name)) == 0) return other(r, topLevel);
  const Point origin = pointOf(r, 10);
  model::kinds::CellBody cell{};
  cell.origin = at(x, origin);
  const Head head = common(r, topLevel);
  const uint32_t pos = put(head, model::kinds::kCell, 0,
                           [&](std::vector<uint8_t>& out) { model::kinds::encodeCell(out, cell, name); });
  b_.openComponents(pos);
  const std::string key = upper(name);
  auto found = blocks_.find(key);
  // A block that holds itself, nesting too deep or too many components: the cell stops there.
  if (found != blocks_.end() && depth < kMaxDepth && open_.count(key) == 0) {
    Block& block = found->second;
    const size_t storeBefore = b_.model().store.size();
    if (block.bytes > 0 && storeBefore + block.bytes > b_.storeLimit())
      fail(0, "block \"" + block.name + "\" would expand the drawing's elements past " +
                  model::storeLimitText(b_.storeLimit()));
    const double sx = table ? 1 : r.number(41, 1), sy = table ? 1 : r.number(42, 1),
                 sz = table ? 1 : r.number(43, 1);
    const double rot = table ? std::atan2(r.number(21, 0), r.number(11, 1)) : r.number(50, 0) * kPi / 180;
    Xform local;
    local.a = std::cos(rot) * sx;
    local.b = std::sin(rot) * sx;
    local.c = -std::sin(rot) * sy;
    local.d = std::cos(rot) * sy;
    local.sz = sz;
    local.tx = origin.x - (local.a * block.base.x + local.c * block.base.y);
    local.ty = origin.y - (local.b * block.base.x + local.d * block.base.y);
    local.tz = origin.z - sz * block.base.z;
    const Xform placed = x.after(local);
    open_.insert(key);
    const uint32_t outerLevel = insertLevel_;
    insertLevel_ = head.header.level;  // where the block's layer-"0" entities are drawn
    for (const Entity& child : block.entities) {
      if (child.main.type == "ATTDEF") continue;  // a definition, not drawn
      if (full()) break;
      element(child, placed, depth + 1, false);
    }
    insertLevel_ = outerLevel;
    open_.erase(key);
    block.bytes = std::max(block.bytes, b_.model().store.size() - storeBefore);
    if (depth == 0 && block.bytes > heavyBlock()) checkExpansion(key, block);
  }
  b_.closeComponents();
  const std::string set = setName(name);
  const TagSetPlan* plan = findPlan(set);
  if (plan == nullptr) return;
  std::set<std::string> given;
  for (const Record& attrib : e.subs) {
    std::string tag = cut(plain(codec_, attrib.text(2)), kMaxTagName);
    if (tag.empty() || !given.insert(tag).second) continue;
    auto kind = plan->kinds.find(tag);
    if (kind == plan->kinds.end()) continue;
    const std::string_view valueText = attrib.text(1);
    model::TagValue value;
    std::string owned;
    switch (kind->second) {
      case kTagInt32:
        parseInteger(valueText, &value.integer);
        break;
      case kTagDouble:
        parseDouble(valueText, &value.number);
        break;
      default:
        owned = cut(plain(codec_, valueText), kMaxTagText);
        value.text = owned;
    }
    b_.addTag(pos, set, tag, value);
  }
}

}  // namespace hst::dxf
