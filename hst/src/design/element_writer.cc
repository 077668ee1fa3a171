// The element writer: the common keys of an element, its body (design/bodies.h), linkages, components and
// tags.
#include "design/element_writer.h"

#include "design/tables.h"
#include "model/design.h"
#include "model/design_limits.h"

#include <cstring>

namespace hst::design {

using json::fail;
using json::Place;
using json::quote;
using json::Tape;
using json::Value;

using model::limits::kMaxComponents;
using model::limits::kMaxElementId;
using model::limits::kMaxLevelId;
using model::limits::kMaxNesting;
using model::limits::kMaxStore;

namespace {

const char* const kLinkageKeys[] = {"id", "data", nullptr};
// "set", "tag" and "value" are required by readTags; "id" may be left out. The null entry ends the
// list.
const char* const kTagValueKeys[] = {"set", "tag", "value", "id", nullptr};

// A symbology value (member `key` of the element at `place`): a number from `low` to `high`, or "bylevel" /
// "bycell"; 0 when absent.
int64_t symbology(Value value, const Place& place, std::string_view key, int64_t low, int64_t high,
                  int64_t byLevel, int64_t byCell) {
  if (!value.valid()) return 0;
  const Place at(place, key);
  // A string is taken as one of the two words and not parsed as a number, so "3" in quotes is
  // refused where a bare 3 is accepted.
  if (value.isString()) {
    std::string_view word = value.asString();
    if (word == "bylevel") return byLevel;
    if (word == "bycell") return byCell;
    fail(at, "expected a number, \"bylevel\" or \"bycell\", not " + quote(word));
  }
  return json::integer(value, at, low, high);
}

}  // namespace

// The indexes hold views of the level and tag names and pointers to the TagDefs themselves, which
// is why the tables must stay in place while the writer lives. levelKnown_ has one slot more than
// kMaxLevelId so that the highest id can index it directly; slot 0 stays 0. Since emplace keeps
// the entry already there, the first of two equal level names wins, and two tag sets of the same
// name would share one index.
ElementWriter::ElementWriter(model::DesignBuilder& builder)
    : builder_(builder), levelKnown_(kMaxLevelId + 1, 0) {
  for (const model::Level& level : builder.model().levels) {
    levelKnown_[level.id] = 1;
    levelByName_.emplace(level.name, level.id);
  }
  for (const model::TagSet& set : builder.model().tagSets) {
    auto& tags = tagIndex_[set.name];
    for (const model::TagDef& def : set.tags) tags.emplace(def.name, &def);
  }
}

// The whole tree is written first, depth first, with each host ahead of its components. Tags wait
// in pending_ meanwhile and follow after the last component, so they never land between a complex
// element and what it holds. The commit comes last, once elements and tags have both been handed
// over.
void ElementWriter::write(Value element, const Place& place) {
  builder_.beginEntity();
  read(element, place, 0, nullptr);
  writeTags(place);
  try {
    builder_.commitEntity();
  } catch (const model::BuildError& e) {
    failBuild(place, e);
  }
}

int ElementWriter::commonKey(std::string_view key) {
  // Choosing by length first leaves at most four comparisons for a key, and none for a length no
  // common key has. "color", for example, is compared with "level" and then matches.
  switch (key.size()) {
    case 2:
      return json::isKey(key, "id") ? kId : -1;
    case 4:
      return json::isKey(key, "kind")   ? kKind
             : json::isKey(key, "type") ? kType
             : json::isKey(key, "tags") ? kTags
                                        : -1;
    case 5:
      return json::isKey(key, "level")   ? kLevel
             : json::isKey(key, "color") ? kColor
             : json::isKey(key, "style") ? kStyle
             : json::isKey(key, "class") ? kClass
                                         : -1;
    case 6:
      return json::isKey(key, "weight") ? kWeight : -1;
    case 8:
      return json::isKey(key, "linkages") ? kLinkages : -1;
    case 10:
      return json::isKey(key, "properties") ? kProperties : -1;
    default:
      return -1;
  }
}

HstElementHeader ElementWriter::readHeader(Value element, const Place& place, Value* common,
                                           const model::kinds::KindDef** kindP, const BodyJson** bodyP) {
  if (!element.isObject()) fail(place, "expected an object");
  // The element's record: its common keys by slot, the last one of a key given twice. The other keys
  // are the kind's, checked once the kind is known.
  uint64_t others = 0;  // bit i: member i (of the first 64) is not a common key
  bool othersPast64 = false;
  for (size_t i = 0; i < element.size(); ++i) {
    const int slot = commonKey(element[i].key());
    if (slot >= 0)
      common[slot] = element[i];
    else if (i < 64)
      others |= uint64_t{1} << i;
    else
      othersPast64 = true;
  }
  const model::kinds::KindDef* kind = nullptr;
  HstElementHeader header{};
  Value kindValue = common[kKind];
  Value typeValue = common[kType];
  if (kindValue.valid() && typeValue.valid()) fail(place, "give \"kind\" or \"type\", not both");
  if (kindValue.valid()) {
    const Place at(place, "kind");
    std::string_view word = json::string(kindValue, at);
    kind = model::kinds::findKind(word);
    if (kind == nullptr) fail(at, "unknown kind " + quote(word));
    header.type = kind->type;
  } else if (typeValue.valid()) {
    const Place at(place, "type");
    header.type = static_cast<uint16_t>(json::integer(typeValue, at, 0, 65535));
    if (const model::kinds::KindDef* known = model::kinds::findKindByType(header.type))
      fail(at, "type " + std::to_string(header.type) + " is written as \"kind\": " + quote(known->kind));
    if (header.type == model::kinds::kTag) fail(at, "type 37 is written as \"tags\" of its host element");
  } else {
    fail(place, "missing \"kind\"");
  }
  // With no kind there is no key list, so every key that is not common is reported as unknown.
  const BodyJson* kindBody = kind != nullptr ? &bodyJson(*kind) : nullptr;
  // The first key in the file's order that neither list knows.
  for (size_t i = 0; i < element.size() && (others != 0 || othersPast64); ++i) {
    // The test of i must come before the shift: shifting a 64-bit value by 64 or more is
    // undefined.
    if (i < 64 ? (others >> i & 1) == 0 : commonKey(element[i].key()) >= 0) continue;
    const std::string_view key = element[i].key();
    bool known = false;
    for (const char* const* k = kindBody != nullptr ? kindBody->keys : nullptr;
         k != nullptr && *k != nullptr && !known; ++k)
      known = json::sameKey(key, *k);
    if (!known) fail(Place(place, key), "unknown key");
    // Clearing the bit lets the loop stop as soon as the noted keys have been checked, unless
    // members past the first 64 remain to be looked at.
    if (i < 64) others &= ~(uint64_t{1} << i);
  }

  header.level = levelOf(common[kLevel], place);
  header.color = static_cast<uint32_t>(
      symbology(common[kColor], place, "color", 0, 255, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL));
  // The upper bound stops one below HST_STYLE_BYCELL, so a number in the file cannot turn into the
  // value kept for "bycell".
  header.style = static_cast<int32_t>(symbology(common[kStyle], place, "style", INT32_MIN,
                                                HST_STYLE_BYCELL - 1, HST_STYLE_BYLEVEL, HST_STYLE_BYCELL));
  header.weight = static_cast<uint32_t>(
      symbology(common[kWeight], place, "weight", 0, 31, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL));
  if (common[kClass].valid())
    header.elementClass =
        static_cast<uint16_t>(json::integer(common[kClass], Place(place, "class"), 0, 65535));
  readProperties(common[kProperties], place, header);
  *kindP = kind;
  *bodyP = kindBody;
  return header;
}

// body_, links_, words_ and scratch_ are shared by all levels of the recursion. This element's
// bytes must therefore be in the builder before the first component is read, because that call
// overwrites them. What is needed afterwards (kind, pos, the count before) is held in locals.
void ElementWriter::read(Value element, const Place& place, int depth, const model::kinds::KindDef* holder) {
  Value common[kCommon];
  const model::kinds::KindDef* kind = nullptr;
  const BodyJson* kindBody = nullptr;
  HstElementHeader header = readHeader(element, place, common, &kind, &kindBody);

  body_.clear();
  if (kindBody != nullptr) kindBody->read(element, place, scratch_, body_);
  readLinkages(common[kLinkages], place);
  // Adding 7 and clearing the low three bits rounds up to a multiple of 8: 45 bytes become 48, and
  // 48 stay 48. The total is checked against both limits before the builder is given anything of
  // this element.
  const size_t bodyEnd = (sizeof header + body_.size() + 7) & ~size_t{7};
  const size_t bytes = bodyEnd + links_.size();  // each linkage is a multiple of 8 bytes
  if (bytes > HST_MAX_ELEMENT_BYTES) fail(place, elementBytes(bytes));
  if (builder_.model().store.size() + bytes > kMaxStore)
    fail(place, "the model's elements take more than 4 GiB");
  // 0 stands for "no id given"; it cannot clash with an id from the file, since those start at 1.
  uint64_t id = 0;
  if (Value idValue = common[kId]; idValue.valid()) {
    const Place at(place, "id");
    id = json::unsignedInteger(idValue, at, 1, kMaxElementId);
    if (builder_.idUsed(id)) fail(at, "element id " + std::to_string(id) + " is used twice");
  }
  // The element's position is not known until it is finished, so its tags are queued without one
  // and firstTag remembers where they begin.
  const size_t firstTag = pending_.size();
  readTags(common[kTags], place);
  // A componentType of 0 means that the holder takes elements of any type.
  if (holder != nullptr && holder->componentType != 0 && header.type != holder->componentType)
    fail(place, "a " + std::string(holder->kind) + " holds only elements of type " +
                    std::to_string(holder->componentType));

  uint32_t pos = 0;
  try {
    std::vector<uint8_t>& out = builder_.startElement(header, id);
    out.insert(out.end(), body_.begin(), body_.end());
    if (!links_.empty()) {
      builder_.endBody();
      out.insert(out.end(), links_.begin(), links_.end());
    }
    pos = builder_.finishElement();
  } catch (const model::BuildError& e) {
    failBuild(place, e);
  }
  // This has to happen before the components are read. Their tags go to the same queue, and a
  // later pass from firstTag would give them this element's position as well.
  for (size_t t = firstTag; t < pending_.size(); ++t) pending_[t].hostPos = pos;

  if (kind == nullptr || !kind->complex) return;
  Value components = json::arrayOr(element, place, "components");
  // An empty list is treated like a missing one: the builder's open and close calls are both
  // skipped.
  if (!components.valid() || components.empty()) return;
  const Place at(place, "components");
  // Besides bounding the recursion, this keeps path_ at no more than kMaxNesting entries, which
  // the fixed array of places in writeTags relies on.
  if (depth >= kMaxNesting)
    fail(at, "complex elements nest more than " + std::to_string(kMaxNesting) + " deep");
  const size_t before = builder_.model().positions.size();
  try {
    builder_.openComponents(pos);
  } catch (const model::BuildError& e) {
    failBuild(at, e);
  }
  for (size_t i = 0; i < components.size(); ++i) {
    path_.push_back(static_cast<uint32_t>(i));
    read(components[i], Place(at, i), depth + 1, kind);
    path_.pop_back();
  }
  // The count is what the builder's positions gained during the loop, not components.size(), so
  // whatever nested components add counts towards the limit too.
  const size_t count = builder_.model().positions.size() - before;
  if (count > kMaxComponents)
    fail(at, "a complex element holds at most " + std::to_string(kMaxComponents) + " components, not " +
                 std::to_string(count));
  try {
    builder_.closeComponents();
  } catch (const model::BuildError& e) {
    failBuild(at, e);
  }
}

void ElementWriter::readLinkages(Value list, const Place& place) {
  links_.clear();
  if (!list.valid()) return;
  const Place at(place, "linkages");
  json::array(list, at);
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kLinkageKeys);
    model::kinds::LinkageHeader head{};
    head.id =
        static_cast<uint16_t>(json::integer(json::require(item, here, "id"), Place(here, "id"), 1, 65535));
    words_.clear();
    if (Value data = json::arrayOr(item, here, "data"); data.valid()) {
      const Place dataAt(here, "data");
      for (size_t w = 0; w < data.size(); ++w)
        words_.push_back(static_cast<uint16_t>(json::integer(data[w], Place(dataAt, w), 0, 65535)));
    }
    // The 2 is the head, counted in words, and the sum is rounded up to a multiple of 4. Three
    // data words give 8, one of three padding words being used up per missing word; no data at all
    // gives 4. With 65530 data words the size is 65532, while one more would make it 65536, which
    // no longer fits the 16-bit sizeWords.
    const size_t size = (2 + words_.size() + 3) & ~size_t{3};
    if (size > 65532) fail(Place(here, "data"), "a linkage holds at most 65530 words of data");
    head.sizeWords = static_cast<uint16_t>(size);
    const size_t start = links_.size();
    // The new bytes are zeroed here, so the padding needs no further step. The pointer is taken
    // again from links_ afterwards because growing may move the buffer.
    links_.resize(start + size * 2, 0);
    std::memcpy(links_.data() + start, &head, sizeof head);
    if (!words_.empty()) std::memcpy(links_.data() + start + sizeof head, words_.data(), words_.size() * 2);
  }
}

void ElementWriter::readTags(Value list, const Place& place) {
  if (!list.valid()) return;
  const Place at(place, "tags");
  json::array(list, at);
  // Cleared for each host: a tag may occur once on an element but again on its components.
  hostTags_.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kTagValueKeys);
    std::string_view setName = json::string(json::require(item, here, "set"), Place(here, "set"));
    std::string_view tagName = json::string(json::require(item, here, "tag"), Place(here, "tag"));
    auto set = tagIndex_.find(setName);
    if (set == tagIndex_.end()) fail(Place(here, "set"), "unknown tag set " + quote(setName));
    auto tag = set->second.find(tagName);
    if (tag == set->second.end())
      fail(Place(here, "tag"), "tag set " + quote(setName) + " has no tag " + quote(tagName));
    if (!hostTags_.insert(tag->second).second)
      fail(here, "tag " + quote(std::string(setName) + "." + std::string(tagName)) + " is given twice");
    // Only the presence of the value is checked here, so that writeTags can fetch the member
    // without testing for it; its type and range are checked there.
    json::require(item, here, "value");
    // path_ changes as the recursion goes on, so the host's indices are copied to paths_ and found
    // again by start and length. For a host at component 2, then 0, with three entries already in
    // paths_, pathStart is 3 and pathLength 2.
    pending_.push_back(PendingTag{item, tag->second, set->first, model::kNoPosition,
                                  static_cast<uint32_t>(paths_.size()), static_cast<uint32_t>(path_.size()),
                                  static_cast<uint32_t>(i)});
    paths_.insert(paths_.end(), path_.begin(), path_.end());
  }
}

void ElementWriter::writeTags(const Place& top) {
  // A running total: each tag's padded size is added as it passes, so the store limit is tested
  // against all the entity's tags so far.
  size_t storeAt = builder_.model().store.size();
  tagIds_.clear();
  for (const PendingTag& tag : pending_) {
    // The tag's place: the top-level element, its component indices, "tags" and the index.
    Place chain[2 * kMaxNesting + 4];
    const Place* at = &top;
    size_t n = 0;
    for (uint32_t k = 0; k < tag.pathLength; ++k) {
      chain[n] = Place(*at, "components");
      at = &chain[n++];
      chain[n] = Place(*at, paths_[tag.pathStart + k]);
      at = &chain[n++];
    }
    chain[n] = Place(*at, "tags");
    at = &chain[n++];
    chain[n] = Place(*at, tag.index);
    const Place& here = chain[n];

    const Place valueAt(here, "value");
    Value value = tag.item.member("value");
    model::TagValue typed;
    switch (tag.def->type) {
      case model::kinds::kTagString:
        typed.text = json::string(value, valueAt);
        if (typed.text.find('\0') != std::string_view::npos) fail(valueAt, "a zero character is not allowed");
        break;
      case model::kinds::kTagInt16:
        typed.integer = json::integer(value, valueAt, INT16_MIN, INT16_MAX);
        break;
      case model::kinds::kTagInt32:
        typed.integer = json::integer(value, valueAt, INT32_MIN, INT32_MAX);
        break;
      // Any other tag type is read as a floating-point number.
      default:
        typed.number = json::number(value, valueAt);
        break;
    }
    // For a tag that is not a string, typed.text is still empty and adds nothing to the size.
    const size_t body =
        sizeof(model::kinds::TagBody) + tag.set.size() + tag.def->name.size() + typed.text.size() + 3;
    const size_t bytes = (sizeof(HstElementHeader) + body + 7) & ~size_t{7};
    if (bytes > HST_MAX_ELEMENT_BYTES) fail(here, elementBytes(bytes));
    if (storeAt + bytes > kMaxStore) fail(here, "the model's elements take more than 4 GiB");
    storeAt += bytes;
    uint64_t id = 0;
    if (Value idValue = tag.item.member("id"); idValue.valid()) {
      const Place idAt(here, "id");
      id = json::unsignedInteger(idValue, idAt, 1, kMaxElementId);
      // The builder is asked about ids it already knows, and tagIds_ catches two tags of this
      // entity that ask for the same one. Since the components have been written by now, a tag
      // cannot take the id of one of them either.
      if (builder_.idUsed(id) || !tagIds_.insert(id).second)
        fail(idAt, "element id " + std::to_string(id) + " is used twice");
    }
    try {
      builder_.addTag(tag.hostPos, tag.set, tag.def->name, typed, id);
    } catch (const model::BuildError& e) {
      failBuild(here, e);
    }
  }
  // The queue and the paths it points into are emptied together, ready for the next entity.
  pending_.clear();
  paths_.clear();
}

uint32_t ElementWriter::levelOf(Value value, const Place& place) {
  if (!value.valid()) fail(place, "missing \"level\"");
  const Place at(place, "level");
  // A string is looked up as a name only: "5" finds a level called 5, not the level with id 5.
  if (value.isString()) {
    std::string_view name = value.asString();
    auto found = levelByName_.find(name);
    if (found != levelByName_.end()) return found->second;
    fail(at, "unknown level " + quote(name));
  }
  if (!value.isInteger()) fail(at, "expected a level name or id");
  // The range check is what makes the index into levelKnown_ valid; it also refuses 0.
  uint32_t id = static_cast<uint32_t>(json::integer(value, at, 1, kMaxLevelId));
  if (levelKnown_[id] != 0) return id;
  fail(at, "unknown level " + std::to_string(id));
}

void ElementWriter::readProperties(Value list, const Place& place, HstElementHeader& header) {
  if (!list.valid()) return;
  const Place at(place, "properties");
  json::array(list, at);
  for (size_t i = 0; i < list.size(); ++i) {
    std::string_view word = json::string(list[i], Place(at, i));
    const model::PropertyWord* found = nullptr;
    for (const model::PropertyWord* p = model::kPropertyWords; p->word != nullptr; ++p)
      if (json::sameKey(word, p->word)) found = p;
    if (found == nullptr) fail(Place(at, i), "unknown property " + quote(word));
    // Each table row names the header field its bit belongs to, so one list of words can set flags
    // in different fields. Because the bit is ORed in, a word given twice has the same effect as
    // once.
    header.*(found->field) |= found->bit;
  }
}

}  // namespace hst::design
