// The passes and the tables of the DXF import: the sections read once or twice, the LAYER and LTYPE tables,
// the blocks, the image definitions, the tags that ATTDEFs and ATTRIBs name and type, and the symbology and
// id that every element of an entity takes.
#include "dxf/importer.h"

#include "model/design_limits.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>
#include <optional>

namespace hst::dxf {
namespace {

using model::limits::kMaxElementId;
using model::limits::kMaxLevelId;
using model::limits::kMaxTagName;
using model::limits::kMaxTagSetName;
constexpr size_t kReleaseStep = 32u << 20;  // a mapped file's pages are given back in steps of this

// Each layer is a level, and level ids end at 65535: a drawing with more is refused, not folded onto one.
// The standard lineweights (hundredths of a millimetre); a weight is an index in this list.
const int kLineweights[] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                            53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

std::string tooManyLayers() {
  return "the drawing has more than " + std::to_string(kMaxLevelId) + " layers; a design holds at most " +
         std::to_string(kMaxLevelId) + " levels";
}

// The tag definition type of each TagKind.
const uint16_t kTagTypes[] = {model::kinds::kTagInt32, model::kinds::kTagDouble, model::kinds::kTagString};

TagKind kindOfValue(std::string_view text) {
  int64_t i = 0;
  double d = 0;
  if (parseInteger(text, &i) && i >= INT32_MIN && i <= INT32_MAX) return kTagInt32;
  if (parseDouble(text, &d)) return kTagDouble;
  return kTagString;
}

// A handle: hexadecimal, from 1 to the largest element id.
bool parseHandle(std::string_view text, uint64_t* id) {
  text = trim(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *id, 16);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *id >= 1 &&
         *id <= kMaxElementId;
}

}  // namespace

int lineweightOf(uint32_t weight) {
  return weight < std::size(kLineweights) ? kLineweights[weight] : -1;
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
  b_.setColorTable(model::ColorTable::kDxf);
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
    b_.addLineStyle(model::LineStyle{static_cast<int32_t>(i), lineTypes_[i]});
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

// --- The first pass

namespace {

// True when the group after the one `reader` read last names a header variable (9).
bool variableFollows(const GroupReader& reader) {
  GroupReader peek = reader;
  Group g{};
  try {
    return peek.next(&g, false) && g.code == 9;
  } catch (const DxfError&) {
    return false;  // reported when it is read
  }
}

}  // namespace

void Importer::scan() {
  GroupReader reader(text_, 0, 0, true);
  Group g{};
  auto next = [&](bool check) {
    if (!reader.next(&g, check)) {
      if (!reader.sawGroup()) fail(0, "not a DXF file: it is empty");
      fail(reader.line(), "the file is truncated: it ends without 0/EOF");
    }
    if (g.code == 5 || g.code == 105) noteHandle(g.text);
    giveBack(reader.pos(), false);
  };
  for (;;) {
    next(true);
    if (g.code == 0 && g.text == "EOF") {
      giveBack(reader.pos(), true);
      return;
    }
    if (g.code != 0 || g.text != "SECTION")
      fail(g.line, "expected 0/SECTION, not " + std::to_string(g.code) + "/" + shown(g.text));
    const uint32_t sectionLine = g.line;
    next(true);
    const std::string_view name = g.code == 2 ? trim(g.text) : std::string_view{};
    if (name.empty()) fail(sectionLine, "the SECTION has no name (group 2)");
    const bool entities = name == "ENTITIES";
    const bool header = name == "HEADER";
    std::string_view version, codePage;  // $ACADVER, $DWGCODEPAGE
    std::string_view variable;           // the header variable whose value comes next
    int lwDefault = 25;                  // $LWDEFAULT
    const bool kept = name == "TABLES" || name == "BLOCKS" || name == "OBJECTS";
    // A table or block after the entities changes what they mean: only two passes read that right.
    if (onePass_ && prepared_ && (name == "TABLES" || name == "BLOCKS")) throw NeedTwoPasses{};
    if (entities) {
      entitySections_.push_back(Section{reader.pos(), reader.line()});
      planBlockTags();  // the blocks' ATTRIBs come before the entities' in the file
    }
    std::vector<Group> groups;
    if (entities && onePass_) {
      if (!prepared_) prepare();
      readEntities(reader, false, &g);
    } else {
      lightReset();
      for (;;) {
        next(!entities);  // the entities' values are checked as they are read
        // Some writers put an ENDSEC in the middle of the header, with more variables after it.
        if (header && g.code == 0 && g.text == "ENDSEC" && variableFollows(reader)) continue;
        if (g.code == 0 && (g.text == "ENDSEC" || g.text == "EOF")) break;
        if (header) {
          if (g.code == 9) {
            variable = trim(g.text);
          } else if (variable == "$ACADVER" && g.code == 1) {
            version = trim(g.text);
          } else if (variable == "$DWGCODEPAGE" && g.code == 3) {
            codePage = trim(g.text);
          } else if (variable == "$LWDEFAULT" && g.code == 370 && g.number >= 0) {
            lwDefault = static_cast<int>(g.number);
          } else if (variable == "$DIMTXT" && g.code == 40 && g.number > 0) {
            dimText_ = g.number;
          }
        }
        if (entities) light(g);
        if (kept) groups.push_back(g);
      }
      if (entities) light(Group{0, g.line, "ENDSEC", 0});
    }
    if (g.text != "ENDSEC")
      fail(sectionLine, "the file is truncated: section " + std::string(name) + " has no ENDSEC");
    if (header) {
      version_ = version;
      codec_.configure(version, codePage);
      // Levels and elements written so far took the default for DEFAULT.
      if (onePass_ && prepared_ && lwDefault != lwDefault_) throw NeedTwoPasses{};
      lwDefault_ = lwDefault;
    }
    if (!kept) continue;
    // Each kept section's groups stay where they are: its records point into them.
    kept_.push_back(std::move(groups));
    std::vector<Record> records = recordsOf(kept_.back());
    if (name == "TABLES") readTables(records);
    if (name == "BLOCKS") readBlocks(records);
    if (name == "OBJECTS") objectsSeen_ = true;
    if (name == "OBJECTS")
      for (const Record& r : records)
        if (r.type == "IMAGEDEF") imageFiles_[upper(trim(r.text(5)))] = plain(codec_, r.text(1));
  }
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

std::vector<Record> Importer::recordsOf(const std::vector<Group>& g) {
  std::vector<Record> records;
  size_t i = 0;
  while (i < g.size()) {
    Record r;
    if (g[i].code == 0) {
      r.type = g[i].text;
      r.line = g[i].line;
      ++i;
    } else {
      r.line = g[i].line;  // groups before the first record (a header's variables)
    }
    r.begin = g.data() + i;
    while (i < g.size() && g[i].code != 0) ++i;
    r.end = g.data() + i;
    records.push_back(r);
  }
  return records;
}

// The ATTRIBs of the INSERTs in the entities, seen group by group in the first pass: they type the tags.
void Importer::light(const Group& g) {
  if (g.code != 0) {
    if (light_.record == kInsertRecord && g.code == 2 && !light_.haveName) {
      light_.name = g.text;
      light_.haveName = true;
    } else if (light_.record == kAttribRecord && g.code == 2 && !light_.haveTag) {
      light_.tag = g.text;
      light_.haveTag = true;
    } else if (light_.record == kAttribRecord && g.code == 1 && !light_.haveValue) {
      light_.value = g.text;
      light_.haveValue = true;
    }
    return;
  }
  if (light_.record == kAttribRecord) noteTag(plain(codec_, light_.name), light_.tag, &light_.value);
  if (g.text == "ATTRIB" && light_.inInsert) {
    light_.record = kAttribRecord;
    light_.haveTag = light_.haveValue = false;
    light_.tag = light_.value = {};
  } else if (g.text == "SEQEND" && light_.inInsert) {
    light_.record = kOtherRecord;
    light_.inInsert = false;
  } else {
    light_.inInsert = g.text == "INSERT";
    light_.record = light_.inInsert ? kInsertRecord : kOtherRecord;
    light_.haveName = false;
    light_.name = {};
  }
}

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
    }
  }
}

void Importer::readBlocks(const std::vector<Record>& records) {
  size_t i = 0;
  while (i < records.size()) {
    if (records[i].type != "BLOCK") {
      ++i;
      continue;
    }
    Block block;
    block.name = plain(codec_, records[i].text(2));
    block.base = pointOf(records[i], 10);
    size_t first = ++i;
    while (i < records.size() && records[i].type != "ENDBLK") ++i;
    block.entities = assemble(records, first, i);
    // A block's ATTDEFs name the tags its cells may carry.
    for (const Entity& e : block.entities)
      if (e.main.type == "ATTDEF") noteTag(block.name, e.main.text(2), nullptr);
    std::string key = upper(block.name);
    if (blocks_.count(key) == 0) blocks_[key] = std::move(block);
  }
}

// Joins the records [first, last) into entities, each with the ATTRIBs or VERTEXes that follow it.
std::vector<Entity> Importer::assemble(const std::vector<Record>& records, size_t first, size_t last) {
  std::vector<Entity> out;
  for (size_t i = first; i < last; ++i) {
    const Record& r = records[i];
    if (r.type.empty() || r.type == "SEQEND") continue;
    Entity e{r, {}};
    if (const char* sub = subRecordOf(r.type)) {
      while (i + 1 < last && records[i + 1].type == sub) e.subs.push_back(records[++i]);
      if (i + 1 < last && records[i + 1].type == "SEQEND") ++i;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// --- Tag sets: one per block name whose ATTDEFs or ATTRIBs name tags.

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

// --- The second pass: the entities, one at a time

// Reads the entities from `reader` to the end of their section, whose 0 group (ENDSEC or EOF) it leaves in
// *last. A text that ends first is a fault, unless `quiet` (the scan has found a fault to report).
void Importer::readEntities(GroupReader& reader, bool quiet, Group* last) {
  bool ended = false;
  auto fetch = [&](Group* g) {
    if (ended) return false;
    const size_t at = reader.pos();
    const uint32_t atLine = reader.line();
    if (!reader.next(g, true)) {
      if (!quiet) fail(reader.line(), "the file is truncated: it ends without 0/EOF");
      ended = true;
      return false;
    }
    if (g->code == 5 || g->code == 105) noteHandle(g->text);
    giveBack(reader.pos(), false);
    if (g->code == 0) {
      entityEnd_ = at;  // the next record starts here
      entityEndLine_ = atLine;
    }
    if (g->code == 0 && (g->text == "ENDSEC" || g->text == "EOF")) {
      ended = true;
      *last = *g;
    }
    return !ended;
  };
  Group next{};
  bool haveNext = false;
  // Appends the groups of the record that `head` starts to groups_; stops at the next record's 0 group.
  auto readRecord = [&](const Group& head) {
    Span span{head.text, head.line, groups_.size(), 0};
    Group g{};
    while (fetch(&g)) {
      if (g.code == 0) {
        next = g;
        haveNext = true;
        break;
      }
      groups_.push_back(g);
    }
    span.end = groups_.size();
    return span;
  };
  Group g{};
  while (fetch(&g))  // groups before the first record are no entity's
    if (g.code == 0) {
      next = g;
      haveNext = true;
      break;
    }
  if (source_ != nullptr && haveNext) source_->sections.emplace_back(entityEnd_, 0);
  while (haveNext) {
    haveNext = false;
    groups_.clear();
    spans_.clear();
    entityBegin_ = entityEnd_;  // the fetch of the head's 0 group left its start there
    const Group head = next;
    spans_.push_back(readRecord(head));
    if (head.text.empty() || head.text == "SEQEND") continue;
    if (const char* sub = subRecordOf(head.text)) {
      while (haveNext && next.text == sub) {
        haveNext = false;
        const Group subHead = next;
        spans_.push_back(readRecord(subHead));
      }
      if (haveNext && next.text == "SEQEND") {
        haveNext = false;
        const Group end = next;
        readRecord(end);
      }
    }
    // The groups are all read: now the records can point into them.
    entity_.main = recordOf(spans_[0]);
    entity_.subs.clear();
    for (size_t i = 1; i < spans_.size(); ++i) entity_.subs.push_back(recordOf(spans_[i]));
    readEntity(entity_);
  }
  if (source_ != nullptr && !source_->sections.empty() && source_->sections.back().second == 0)
    source_->sections.back().second = entityEnd_;  // the start of 0/ENDSEC
}

void Importer::readEntity(const Entity& entity) {
  // A rule of the design that writing the entity breaks, or a limit of the design it passes, is a fault of
  // the file at the entity's line.
  try {
    writeEntity(entity);
  } catch (const model::BuildError& e) {
    fail(entity.main.line, e.message);
  } catch (const DxfError& e) {
    if (e.line != 0) throw;
    fail(entity.main.line, e.message);
  }
}

void Importer::writeEntity(const Entity& entity) {
  // An entity of a layout (paper space) is drawn on a sheet, not in the model: the design leaves it out.
  if (const Group* space = entity.main.find(67); space != nullptr && space->number == 1) {
    ++counts_.paperSpace;
    return;
  }
  ++counts_.entities;
  found_ = Found{};  // the groups of the entity before may have stood where this one's do
  if (counted_ && entity.main.type == "INSERT") {
    auto ahead = insertsAhead_.find(upper(plain(codec_, entity.main.text(2))));
    if (ahead != insertsAhead_.end() && ahead->second > 0) --ahead->second;
  }
  if (onePass_ && entity.main.type == "INSERT" && !entity.subs.empty()) {
    for (const Record& attrib : entity.subs) {
      std::string_view value = attrib.text(1);
      noteTag(plain(codec_, entity.main.text(2)), attrib.text(2), &value);
    }
    syncTags();
  }
  b_.beginEntity();
  const size_t firstElement = b_.model().positions.size();
  bad_ = false;
  bool tooBig = false;
  const uint32_t unmapped = counts_.unmapped;
  const size_t rays = rays_.size();
  const size_t followers = source_ != nullptr ? source_->insertLevelFollowers.size() : 0;
  try {
    element(entity, Xform{}, 0, true);
  } catch (const model::BuildError& e) {
    if (!e.tooBig) throw;
    tooBig = true;
  }
  // Coordinates near the limit of a double can overflow when placed, and an element can grow past the
  // largest size: such an entity is not mapped.
  if (bad_ || tooBig) {
    b_.rollbackEntity();
    rays_.resize(rays);
    if (source_ != nullptr) source_->insertLevelFollowers.resize(followers);
    counts_.unmapped = unmapped;
    b_.beginEntity();
    other(entity.main, true);
  }
  b_.commitEntity();
  if (source_ != nullptr && b_.model().positions.size() > firstElement)
    source_->entities.push_back(DxfEntitySpan{entityBegin_, static_cast<uint32_t>(entityEnd_ - entityBegin_),
                                              static_cast<uint32_t>(firstElement)});
  if (counts_.unmapped != unmapped) ++counts_.unmappedKinds[std::string(entity.main.type)];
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

// --- Large blocks

// Counts the INSERTs of the model space from the end of the entity being written to the end of the file, by
// block. Their values are not checked here: they are when they are read.
void Importer::countInsertsAhead() {
  counted_ = true;
  GroupReader reader(text_, entityEnd_, entityEndLine_, false);
  Group g{};
  bool inEntities = true, inInsert = false, haveName = false, paper = false;
  std::string_view name;
  auto endRecord = [&] {
    if (inInsert && haveName && !paper) ++insertsAhead_[upper(plain(codec_, name))];
    inInsert = haveName = paper = false;
  };
  try {
    std::string_view sectionStart;
    while (reader.next(&g, false)) {
      if (g.code == 0) {
        endRecord();
        if (g.text == "EOF") break;
        sectionStart = g.text;
        if (g.text == "ENDSEC") inEntities = false;
        inInsert = inEntities && g.text == "INSERT";
      } else if (sectionStart == "SECTION" && g.code == 2) {
        inEntities = trim(g.text) == "ENTITIES";
        sectionStart = {};
      } else if (inInsert && g.code == 2 && !haveName) {
        name = g.text;
        haveName = true;
      } else if (inInsert && g.code == 67 && trim(g.text) == "1") {
        paper = true;
      }
    }
    endRecord();
  } catch (const DxfError&) {
    endRecord();  // a fault that the reading reports at its place
  }
}

// Refuses the drawing when what is built, and the INSERTs of large blocks still to come, would pass the
// store's limit: before any of them is built.
void Importer::checkExpansion(const std::string& key, const Block& block) {
  if (block.bytes > heavyBlock() && std::find(heavy_.begin(), heavy_.end(), key) == heavy_.end())
    heavy_.push_back(key);
  if (!counted_ && !heavy_.empty()) countInsertsAhead();
  size_t total = b_.model().store.size();
  const Block* largest = &block;
  size_t largestShare = 0;
  for (const std::string& each : heavy_) {
    const Block& heavy = blocks_.find(each)->second;
    auto ahead = insertsAhead_.find(each);
    const size_t share = ahead != insertsAhead_.end() ? heavy.bytes * ahead->second : 0;
    total += share;
    if (share > largestShare) {
      largestShare = share;
      largest = &heavy;
    }
  }
  if (total > b_.storeLimit())
    fail(0, "block \"" + largest->name + "\" would expand the drawing's elements to " +
                model::sizeText(total) + ", past " + model::storeLimitText(b_.storeLimit()));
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
