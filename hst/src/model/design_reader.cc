// The design-file reader: a state machine over the parser's events that checks each table and element as
// it is complete and writes it into the model's DesignBuilder.
#include "model/design_reader.h"

#include "model/body_json.h"
#include "model/design.h"
#include "model/design_builder.h"
#include "model/design_json.h"
#include "model/design_limits.h"
#include "model/element_kinds.h"
#include "model/json_scan.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace hst::model {
namespace {

using json::fail;
using json::Place;
using json::quote;
using json::Tape;
using json::Value;

using limits::kMaxComponents;
using limits::kMaxElementId;
using limits::kMaxLevelId;
using limits::kMaxNesting;
using limits::kMaxStore;
using limits::kMaxTagName;
using limits::kMaxTagSetName;

const char* const kActiveKeys[] = {"model", "color", "style", "weight", nullptr};
const char* const kLevelKeys[] = {"id", "name", "locked", "color", "style", "weight", nullptr};
const char* const kLineStyleKeys[] = {"number", "name", nullptr};
const char* const kLinkageKeys[] = {"id", "data", nullptr};
const char* const kTagSetKeys[] = {"name", "tags", nullptr};
const char* const kTagDefKeys[] = {"name", "type", nullptr};
const char* const kTagValueKeys[] = {"set", "tag", "value", "id", nullptr};

// The keys of the root and of a model, in the order their values are checked. A replayed document gives them
// in this order, after any key not in the list (which is refused first).
const char* const kRootOrder[] = {"format", "version", "models", "active", nullptr};
const char* const kModelOrder[] = {"name",       "master",  "uorPerSub", "levels",
                                   "lineStyles", "tagSets", "elements",  nullptr};

// A BuildError of a table or element that the reader's own checks let through, reported at `place`.
[[noreturn]] void failBuild(const Place& place, const BuildError& e) {
  fail(place, e.message);
}

std::string elementBytes(size_t bytes) {
  return "the element takes " + std::to_string(bytes) + " bytes, more than " +
         std::to_string(HST_MAX_ELEMENT_BYTES);
}

std::string plainName(Value value, const Place& at) {
  std::string_view name = json::string(value, at);
  if (name.empty()) fail(at, "expected a name, not an empty text");
  if (name.find('\0') != std::string_view::npos) fail(at, "a zero character is not allowed");
  return std::string(name);
}

std::string plainName(Value object, const Place& place, const char* key) {
  return plainName(json::require(object, place, key), Place(place, key));
}

// A symbology value (member `key` of the element at `place`): a number from `low` to `high`, or "bylevel" /
// "bycell"; 0 when absent.
int64_t symbology(Value value, const Place& place, const char* key, int64_t low, int64_t high,
                  int64_t byLevel, int64_t byCell) {
  if (!value.valid()) return 0;
  const Place at(place, key);
  if (value.isString()) {
    std::string_view word = value.asString();
    if (word == "bylevel") return byLevel;
    if (word == "bycell") return byCell;
    fail(at, "expected a number, \"bylevel\" or \"bycell\", not " + quote(word));
  }
  return json::integer(value, at, low, high);
}

// --- Tables

void readLevels(Value list, const Place& model, DesignBuilder& builder) {
  const Place at(model, "levels");
  json::array(list, at);
  std::unordered_set<uint32_t> ids;
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kLevelKeys);
    Level level;
    level.id = static_cast<uint32_t>(
        json::integer(json::require(item, here, "id"), Place(here, "id"), 1, kMaxLevelId));
    level.name = plainName(item, here, "name");
    level.locked = json::booleanOr(item, here, "locked", false);
    level.color = static_cast<uint32_t>(json::integerOr(item, here, "color", 0, 255, 0));
    level.style =
        static_cast<int32_t>(json::integerOr(item, here, "style", INT32_MIN, HST_STYLE_BYCELL - 1, 0));
    level.weight = static_cast<uint32_t>(json::integerOr(item, here, "weight", 0, 31, 0));
    if (!ids.insert(level.id).second)
      fail(Place(here, "id"), "level id " + std::to_string(level.id) + " is used twice");
    if (!names.insert(level.name).second)
      fail(Place(here, "name"), "level name " + quote(level.name) + " is used twice");
    try {
      builder.addLevel(level);
    } catch (const BuildError& e) {
      failBuild(here, e);
    }
  }
}

void readLineStyles(Value list, const Place& model, DesignBuilder& builder) {
  const Place at(model, "lineStyles");
  json::array(list, at);
  std::unordered_set<int32_t> numbers;
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kLineStyleKeys);
    LineStyle style;
    style.number = static_cast<int32_t>(json::integer(
        json::require(item, here, "number"), Place(here, "number"), INT32_MIN, HST_STYLE_BYCELL - 1));
    style.name = plainName(item, here, "name");
    if (!numbers.insert(style.number).second)
      fail(Place(here, "number"), "line style " + std::to_string(style.number) + " is used twice");
    try {
      builder.addLineStyle(style);
    } catch (const BuildError& e) {
      failBuild(here, e);
    }
  }
}

// The words of a tag definition's "type" and their type codes.
struct TagTypeWord {
  const char* word;
  uint16_t type;
};
const TagTypeWord kTagTypeWords[] = {
    {"string", kinds::kTagString},
    {"int16", kinds::kTagInt16},
    {"int32", kinds::kTagInt32},
    {"double", kinds::kTagDouble},
};

void readTagSets(Value list, const Place& model, DesignBuilder& builder) {
  const Place at(model, "tagSets");
  json::array(list, at);
  std::unordered_set<std::string> setNames;
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kTagSetKeys);
    TagSet set;
    const Place nameAt(here, "name");
    set.name = plainName(item, here, "name");
    // The tags dialog and its criteria hold a set name of 32 bytes, cut at its first ".".
    if (set.name.size() > kMaxTagSetName)
      fail(nameAt, "a tag set name has at most " + std::to_string(kMaxTagSetName) + " bytes");
    if (set.name.find('.') != std::string::npos) fail(nameAt, "a tag set name holds no \".\"");
    if (!setNames.insert(set.name).second) fail(nameAt, "tag set " + quote(set.name) + " is used twice");
    const Place tagsAt(here, "tags");
    Value tags = json::array(json::require(item, here, "tags"), tagsAt);
    std::unordered_set<std::string> tagNames;
    for (size_t t = 0; t < tags.size(); ++t) {
      const Place tagAt(tagsAt, t);
      json::checkObject(tags[t], tagAt, kTagDefKeys);
      TagDef def;
      def.name = plainName(tags[t], tagAt, "name");
      if (def.name.size() > kMaxTagName)
        fail(Place(tagAt, "name"), "a tag name has at most " + std::to_string(kMaxTagName) + " bytes");
      std::string_view word = json::string(json::require(tags[t], tagAt, "type"), Place(tagAt, "type"));
      for (const TagTypeWord& each : kTagTypeWords)
        if (word == each.word) def.type = each.type;
      if (def.type == 0)
        fail(Place(tagAt, "type"),
             "expected \"string\", \"int16\", \"int32\" or \"double\", not " + quote(word));
      if (!tagNames.insert(def.name).second)
        fail(Place(tagAt, "name"), "tag " + quote(def.name) + " is used twice in its set");
      set.tags.push_back(def);
    }
    try {
      builder.addTagSet(set);
    } catch (const BuildError& e) {
      failBuild(here, e);
    }
  }
}

// --- Elements

// Checks one model's elements and writes them into its builder, one top-level element (an entity) at a
// time. REQUIRES: the model's tables are complete; they must not change while the writer lives.
class ElementWriter {
 public:
  // Every element names a level and may name tags: their tables are indexed once, so that a model with many
  // levels or tags is read in time linear in its size.
  explicit ElementWriter(DesignBuilder& builder) : builder_(builder), levelKnown_(kMaxLevelId + 1, 0) {
    for (const Level& level : builder.model().levels) {
      levelKnown_[level.id] = 1;
      levelByName_.emplace(level.name, level.id);
    }
    for (const TagSet& set : builder.model().tagSets) {
      auto& tags = tagIndex_[set.name];
      for (const TagDef& def : set.tags) tags.emplace(def.name, &def);
    }
  }
  ElementWriter(const ElementWriter&) = delete;
  ElementWriter& operator=(const ElementWriter&) = delete;

  // Writes the top-level element `element` at `place`, its components and its tags.
  void write(Value element, const Place& place) {
    builder_.beginEntity();
    read(element, place, 0, nullptr);
    writeTags(place);
    try {
      builder_.commitEntity();
    } catch (const BuildError& e) {
      failBuild(place, e);
    }
  }

 private:
  // One tag value of the entity, checked and stored once the whole top-level element is.
  struct PendingTag {
    Value item;            // the object in the host's "tags"
    const TagDef* def;     // its tag
    std::string_view set;  // its set's name
    uint32_t hostPos;      // the host element's file position
    uint32_t pathStart;    // where in paths_ the host's component indices start
    uint32_t pathLength;   // how many (0 for the top-level element)
    uint32_t index;        // its index in "tags"
  };

  // The keys every element may have, a slot each in the element's record.
  enum Common {
    kKind,
    kType,
    kId,
    kLevel,
    kColor,
    kStyle,
    kWeight,
    kClass,
    kProperties,
    kLinkages,
    kTags,
    kCommon
  };

  // The slot of `key`, or -1 when it is not one of the common keys.
  static int commonKey(std::string_view key) {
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

  // Checks the element (and its components, `holder` the kind that holds it) and writes it. `depth` is
  // 0 for a top-level element.
  void read(Value element, const Place& place, int depth, const kinds::KindDef* holder) {
    if (!element.isObject()) fail(place, "expected an object");
    // The element's record: its common keys by slot, the last one of a key given twice. The other keys
    // are the kind's, checked once the kind is known.
    Value common[kCommon];
    bool others = false;
    for (size_t i = 0; i < element.size(); ++i) {
      const int slot = commonKey(element[i].key());
      if (slot >= 0)
        common[slot] = element[i];
      else
        others = true;
    }
    const kinds::KindDef* kind = nullptr;
    HstElementHeader header{};
    Value kindValue = common[kKind];
    Value typeValue = common[kType];
    if (kindValue.valid() && typeValue.valid()) fail(place, "give \"kind\" or \"type\", not both");
    if (kindValue.valid()) {
      const Place at(place, "kind");
      std::string_view word = json::string(kindValue, at);
      kind = kinds::findKind(word);
      if (kind == nullptr) fail(at, "unknown kind " + quote(word));
      header.type = kind->type;
    } else if (typeValue.valid()) {
      const Place at(place, "type");
      header.type = static_cast<uint16_t>(json::integer(typeValue, at, 0, 65535));
      if (const kinds::KindDef* known = kinds::findKindByType(header.type))
        fail(at, "type " + std::to_string(header.type) + " is written as \"kind\": " + quote(known->kind));
      if (header.type == kinds::kTag) fail(at, "type 37 is written as \"tags\" of its host element");
    } else {
      fail(place, "missing \"kind\"");
    }
    const kinds::BodyJson* bodyJson = kind != nullptr ? &kinds::bodyJson(*kind) : nullptr;
    if (others) {
      // The first key in the file's order that neither list knows.
      for (size_t i = 0; i < element.size(); ++i) {
        const std::string_view key = element[i].key();
        if (commonKey(key) >= 0) continue;
        bool known = false;
        for (const char* const* k = bodyJson != nullptr ? bodyJson->keys : nullptr;
             k != nullptr && *k != nullptr; ++k)
          known = known || json::sameKey(key, *k);
        if (!known) fail(Place(place, key), "unknown key");
      }
    }

    header.level = levelOf(common[kLevel], place);
    header.color = static_cast<uint32_t>(
        symbology(common[kColor], place, "color", 0, 255, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL));
    header.style = static_cast<int32_t>(symbology(common[kStyle], place, "style", INT32_MIN,
                                                  HST_STYLE_BYCELL - 1, HST_STYLE_BYLEVEL, HST_STYLE_BYCELL));
    header.weight = static_cast<uint32_t>(
        symbology(common[kWeight], place, "weight", 0, 31, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL));
    if (common[kClass].valid())
      header.elementClass =
          static_cast<uint16_t>(json::integer(common[kClass], Place(place, "class"), 0, 65535));
    readProperties(common[kProperties], place, header);

    body_.clear();
    if (bodyJson != nullptr) bodyJson->read(element, place, scratch_, body_);
    readLinkages(common[kLinkages], place);
    const size_t bodyEnd = (sizeof header + body_.size() + 7) & ~size_t{7};
    const size_t bytes = bodyEnd + links_.size();  // each linkage is a multiple of 8 bytes
    if (bytes > HST_MAX_ELEMENT_BYTES) fail(place, elementBytes(bytes));
    if (builder_.model().store.size() + bytes > kMaxStore)
      fail(place, "the model's elements take more than 4 GiB");
    uint64_t id = 0;
    if (Value idValue = common[kId]; idValue.valid()) {
      const Place at(place, "id");
      id = json::unsignedInteger(idValue, at, 1, kMaxElementId);
      if (builder_.idUsed(id)) fail(at, "element id " + std::to_string(id) + " is used twice");
    }
    const size_t firstTag = pending_.size();
    readTags(common[kTags], place);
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
    } catch (const BuildError& e) {
      failBuild(place, e);
    }
    for (size_t t = firstTag; t < pending_.size(); ++t) pending_[t].hostPos = pos;

    if (kind == nullptr || !kind->complex) return;
    Value components = json::arrayOr(element, place, "components");
    if (!components.valid() || components.empty()) return;
    const Place at(place, "components");
    if (depth >= kMaxNesting)
      fail(at, "complex elements nest more than " + std::to_string(kMaxNesting) + " deep");
    const size_t before = builder_.model().positions.size();
    try {
      builder_.openComponents(pos);
    } catch (const BuildError& e) {
      failBuild(at, e);
    }
    for (size_t i = 0; i < components.size(); ++i) {
      path_.push_back(static_cast<uint32_t>(i));
      read(components[i], Place(at, i), depth + 1, kind);
      path_.pop_back();
    }
    const size_t count = builder_.model().positions.size() - before;
    if (count > kMaxComponents)
      fail(at, "a complex element holds at most " + std::to_string(kMaxComponents) + " components, not " +
                   std::to_string(count));
    try {
      builder_.closeComponents();
    } catch (const BuildError& e) {
      failBuild(at, e);
    }
  }

  // The bytes of the element's "linkages" into links_: each a head (id, size in words) and its data words,
  // padded with zero words to a multiple of 4 words.
  void readLinkages(Value list, const Place& place) {
    links_.clear();
    if (!list.valid()) return;
    const Place at(place, "linkages");
    json::array(list, at);
    for (size_t i = 0; i < list.size(); ++i) {
      Value item = list[i];
      const Place here(at, i);
      json::checkObject(item, here, kLinkageKeys);
      kinds::LinkageHeader head{};
      head.id =
          static_cast<uint16_t>(json::integer(json::require(item, here, "id"), Place(here, "id"), 1, 65535));
      words_.clear();
      if (Value data = json::arrayOr(item, here, "data"); data.valid()) {
        const Place dataAt(here, "data");
        for (size_t w = 0; w < data.size(); ++w)
          words_.push_back(static_cast<uint16_t>(json::integer(data[w], Place(dataAt, w), 0, 65535)));
      }
      const size_t size = (2 + words_.size() + 3) & ~size_t{3};
      if (size > 65532) fail(Place(here, "data"), "a linkage holds at most 65530 words of data");
      head.sizeWords = static_cast<uint16_t>(size);
      const size_t start = links_.size();
      links_.resize(start + size * 2, 0);
      std::memcpy(links_.data() + start, &head, sizeof head);
      if (!words_.empty()) std::memcpy(links_.data() + start + sizeof head, words_.data(), words_.size() * 2);
    }
  }

  // Checks the element's "tags" against the model's tag sets and keeps them for writeTags.
  void readTags(Value list, const Place& place) {
    if (!list.valid()) return;
    const Place at(place, "tags");
    json::array(list, at);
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
      json::require(item, here, "value");
      pending_.push_back(PendingTag{item, tag->second, set->first, kNoPosition,
                                    static_cast<uint32_t>(paths_.size()), static_cast<uint32_t>(path_.size()),
                                    static_cast<uint32_t>(i)});
      paths_.insert(paths_.end(), path_.begin(), path_.end());
    }
  }

  // Checks the values of the entity's tags and hands them to the builder, in the order of their hosts.
  void writeTags(const Place& top) {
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
      TagValue typed;
      switch (tag.def->type) {
        case kinds::kTagString:
          typed.text = json::string(value, valueAt);
          if (typed.text.find('\0') != std::string_view::npos)
            fail(valueAt, "a zero character is not allowed");
          break;
        case kinds::kTagInt16:
          typed.integer = json::integer(value, valueAt, INT16_MIN, INT16_MAX);
          break;
        case kinds::kTagInt32:
          typed.integer = json::integer(value, valueAt, INT32_MIN, INT32_MAX);
          break;
        default:
          typed.number = json::number(value, valueAt);
          break;
      }
      const size_t body =
          sizeof(kinds::TagBody) + tag.set.size() + tag.def->name.size() + typed.text.size() + 3;
      const size_t bytes = (sizeof(HstElementHeader) + body + 7) & ~size_t{7};
      if (bytes > HST_MAX_ELEMENT_BYTES) fail(here, elementBytes(bytes));
      if (storeAt + bytes > kMaxStore) fail(here, "the model's elements take more than 4 GiB");
      storeAt += bytes;
      uint64_t id = 0;
      if (Value idValue = tag.item.member("id"); idValue.valid()) {
        const Place idAt(here, "id");
        id = json::unsignedInteger(idValue, idAt, 1, kMaxElementId);
        if (builder_.idUsed(id) || !tagIds_.insert(id).second)
          fail(idAt, "element id " + std::to_string(id) + " is used twice");
      }
      try {
        builder_.addTag(tag.hostPos, tag.set, tag.def->name, typed, id);
      } catch (const BuildError& e) {
        failBuild(here, e);
      }
    }
    pending_.clear();
    paths_.clear();
  }

  uint32_t levelOf(Value value, const Place& place) {
    if (!value.valid()) fail(place, "missing \"level\"");
    const Place at(place, "level");
    if (value.isString()) {
      std::string_view name = value.asString();
      auto found = levelByName_.find(name);
      if (found != levelByName_.end()) return found->second;
      fail(at, "unknown level " + quote(name));
    }
    if (!value.isInteger()) fail(at, "expected a level name or id");
    uint32_t id = static_cast<uint32_t>(json::integer(value, at, 1, kMaxLevelId));
    if (levelKnown_[id] != 0) return id;
    fail(at, "unknown level " + std::to_string(id));
  }

  static void readProperties(Value list, const Place& place, HstElementHeader& header) {
    if (!list.valid()) return;
    const Place at(place, "properties");
    json::array(list, at);
    for (size_t i = 0; i < list.size(); ++i) {
      std::string_view word = json::string(list[i], Place(at, i));
      const PropertyWord* found = nullptr;
      for (const PropertyWord* p = kPropertyWords; p->word != nullptr; ++p)
        if (json::sameKey(word, p->word)) found = p;
      if (found == nullptr) fail(Place(at, i), "unknown property " + quote(word));
      header.*(found->field) |= found->bit;
    }
  }

  DesignBuilder& builder_;
  std::vector<uint8_t> levelKnown_;                             // by level id: 1 for a level of the model
  std::unordered_map<std::string_view, uint32_t> levelByName_;  // level id by name
  std::unordered_map<std::string_view, std::unordered_map<std::string_view, const TagDef*>> tagIndex_;
  // Room reused from one element to the next.
  kinds::BodyScratch scratch_;
  std::vector<uint8_t> body_;                   // the body being read
  std::vector<uint8_t> links_;                  // its linkages
  std::vector<uint16_t> words_;                 // one linkage's data
  std::vector<PendingTag> pending_;             // the entity's tags
  std::vector<uint32_t> path_;                  // the component indices of the element being read
  std::vector<uint32_t> paths_;                 // those of the hosts of pending_
  std::unordered_set<const TagDef*> hostTags_;  // the tags readTags has read for one host
  std::unordered_set<uint64_t> tagIds_;         // the ids writeTags has given out for the entity
};

// --- The state machine

// Receives the events of one design text (nlohmann's SAX interface, which the plain scan gives as well, with
// text and name for string and key) and builds its design. A fault of the content is kept (the first one)
// and the rest of the text only parsed, so that a syntax error after it is still found. With `inOrder`, the
// events come from a replayed document, keys in the order of the checks; otherwise a key that the streamed
// order cannot check (a table after the elements, a key given twice) stops the reader without a message,
// and the text is to be replayed.
class DesignReader {
 public:
  DesignReader(size_t textBytes, bool inOrder)
      : textBytes_(textBytes), inOrder_(inOrder), design_(std::make_unique<Design>()) {}
  DesignReader(const DesignReader&) = delete;
  DesignReader& operator=(const DesignReader&) = delete;

  bool null() {
    return scalar([](Tape& t) { t.null(); });
  }
  bool boolean(bool v) {
    return scalar([v](Tape& t) { t.boolean(v); });
  }
  bool number_integer(nlohmann::json::number_integer_t v) {
    return scalar([v](Tape& t) { t.integer(v); });
  }
  bool number_unsigned(nlohmann::json::number_unsigned_t v) {
    return scalar([v](Tape& t) { t.unsignedInteger(v); });
  }
  bool number_float(nlohmann::json::number_float_t v, const std::string&) {
    return scalar([v](Tape& t) { t.number(v); });
  }
  bool string(std::string& v) { return text(v); }
  bool text(std::string_view v) {
    return scalar([v](Tape& t) { t.string(v); });
  }
  bool binary(nlohmann::json::binary_t&) {  // not in JSON text
    return scalar([](Tape& t) { t.null(); });
  }
  bool start_object(std::size_t) { return start(true); }
  bool start_array(std::size_t) { return start(false); }
  bool end_object() { return end(); }
  bool end_array() { return end(); }
  bool key(std::string& k) { return name(k); }
  bool name(std::string_view k);
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& e) {
    syntaxError_ = true;
    byte_ = position;
    message_ = e.what();
    return false;
  }

  bool syntaxError() const { return syntaxError_; }
  size_t byte() const { return byte_; }
  const std::string& message() const { return message_; }

  // After the last event: whether the design was read; if not, the first fault (none when the reader
  // stopped for a replay).
  bool read() const { return !stopped_ && context_ == Context::kDone; }
  const std::optional<json::DesignError>& fault() const { return fault_; }

  // The design read. REQUIRES: read().
  std::unique_ptr<Design> take() { return std::move(design_); }

 private:
  enum class Context { kTop, kRoot, kModels, kModel, kElements, kDone };  // where the parser is
  enum class Next { kRoot, kModels, kModel, kElements, kCapture };        // what the next value starts
  enum class What {
    kFormat,
    kVersion,
    kActive,
    kName,
    kMaster,
    kUorPerSub,
    kLevels,
    kLineStyles,
    kTagSets,
    kElement
  };  // what the value being captured is

  template <typename Feed>
  bool scalar(Feed feed) {
    if (stopped_) return true;
    try {
      if (capturing_) {
        feed(tape_);
        return true;
      }
      if (next_ != Next::kCapture) {
        wrongStart();
      }
      tape_.clear();
      feed(tape_);
      captured();
    } catch (const json::DesignError& e) {
      stop(e);
    }
    return true;
  }

  bool start(bool object);
  bool end();
  [[noreturn]] void wrongStart();  // the value that starts is not of the type its place needs
  void captured();
  void rootKey(std::string_view key);
  void modelKey(std::string_view key);
  void once(unsigned& seen, unsigned bit);  // a key of the root or a model, given a second time?
  void checkHead();
  void beginModel();
  void finishModel();
  void finishRoot();

  void stop(const json::DesignError& e) {
    stopped_ = true;
    fault_ = e;
  }
  void stopToReplay() {
    if (!inOrder_) stopped_ = true;
  }

  const size_t textBytes_;
  const bool inOrder_;
  const Place top_;                     // the whole file
  const Place models_{top_, "models"};  // "/models"
  Context context_ = Context::kTop;
  Next next_ = Next::kRoot;
  What what_ = What::kFormat;
  bool capturing_ = false;  // the events go into tape_
  bool stopped_ = false;
  std::optional<json::DesignError> fault_;
  bool syntaxError_ = false;
  size_t byte_ = 0;
  std::string message_;

  Tape tape_;                       // the value being captured
  Tape format_, version_, active_;  // the root's values, checked when the models begin or at the end
  bool hasFormat_ = false, hasVersion_ = false, hasActive_ = false, hasModels_ = false;
  bool headChecked_ = false;
  unsigned rootKeys_ = 0;  // the root's keys given so far, a bit each

  size_t modelCount_ = 0;  // models begun
  size_t elementIndex_ = 0;
  unsigned modelKeys_ = 0;  // the model's keys given so far
  bool hasElements_ = false;
  bool hasName_ = false;
  std::string modelName_;
  bool master_ = true;
  double uorPerSub_ = 1000.0;
  bool reserved_ = false;  // the first model with elements has made room for them
  std::unique_ptr<DesignBuilder> builder_;
  std::unique_ptr<ElementWriter> writer_;

  std::unique_ptr<Design> design_;
  std::vector<std::string> modelNames_;
};

bool DesignReader::start(bool object) {
  if (stopped_) return true;
  try {
    if (capturing_) {
      object ? tape_.startObject() : tape_.startArray();
      return true;
    }
    switch (next_) {
      case Next::kRoot:
        if (!object) wrongStart();
        context_ = Context::kRoot;
        break;
      case Next::kModels:
        if (object) wrongStart();
        context_ = Context::kModels;
        next_ = Next::kModel;
        break;
      case Next::kModel:
        if (!object) wrongStart();
        beginModel();
        break;
      case Next::kElements:
        if (object) wrongStart();
        context_ = Context::kElements;
        next_ = Next::kCapture;
        what_ = What::kElement;
        elementIndex_ = 0;
        break;
      case Next::kCapture:
        tape_.clear();
        capturing_ = true;
        object ? tape_.startObject() : tape_.startArray();
        break;
    }
  } catch (const json::DesignError& e) {
    stop(e);
  }
  return true;
}

void DesignReader::wrongStart() {
  switch (next_) {
    case Next::kRoot:
      fail(top_, "expected an object");
    case Next::kModels:
      fail(models_, "expected an array");
    case Next::kModel:
      fail(Place(models_, modelCount_), "expected an object");
    case Next::kElements:
    case Next::kCapture: {  // (a captured value may be of any type: never asked for)
      const Place model(models_, modelCount_ - 1);
      fail(Place(model, "elements"), "expected an array");
    }
  }
  std::abort();
}

bool DesignReader::end() {
  if (stopped_) return true;
  try {
    if (capturing_) {
      tape_.end();
      if (tape_.complete()) {
        capturing_ = false;
        captured();
      }
      return true;
    }
    switch (context_) {
      case Context::kRoot:
        finishRoot();
        context_ = Context::kDone;
        break;
      case Context::kModels:
        if (modelCount_ == 0) fail(models_, "expected at least one model");
        context_ = Context::kRoot;
        break;
      case Context::kModel:
        finishModel();
        context_ = Context::kModels;
        next_ = Next::kModel;
        break;
      case Context::kElements:
        context_ = Context::kModel;
        break;
      default:
        break;
    }
  } catch (const json::DesignError& e) {
    stop(e);
  }
  return true;
}

bool DesignReader::name(std::string_view k) {
  if (stopped_) return true;
  try {
    if (capturing_)
      tape_.key(k);
    else if (context_ == Context::kRoot)
      rootKey(k);
    else if (context_ == Context::kModel)
      modelKey(k);
  } catch (const json::DesignError& e) {
    stop(e);
  }
  return true;
}

void DesignReader::once(unsigned& seen, unsigned bit) {
  if ((seen & bit) != 0) stopToReplay();  // a document keeps the last: replaying it does the same
  seen |= bit;
}

void DesignReader::rootKey(std::string_view key) {
  for (unsigned i = 0; kRootOrder[i] != nullptr; ++i) {
    if (!json::sameKey(key, kRootOrder[i])) continue;
    once(rootKeys_, 1u << i);
    if (key == "models") {
      hasModels_ = true;
      if (inOrder_) checkHead();  // the root's format and version come first, when given
      next_ = Next::kModels;
      return;
    }
    next_ = Next::kCapture;
    what_ = key == "format" ? What::kFormat : key == "version" ? What::kVersion : What::kActive;
    return;
  }
  fail(Place(top_, key), "unknown key");
}

void DesignReader::modelKey(std::string_view key) {
  static const What kWhat[] = {What::kName,       What::kMaster,  What::kUorPerSub, What::kLevels,
                               What::kLineStyles, What::kTagSets, What::kElement};
  for (unsigned i = 0; kModelOrder[i] != nullptr; ++i) {
    if (!json::sameKey(key, kModelOrder[i])) continue;
    once(modelKeys_, 1u << i);
    const What what = kWhat[i];
    if (what == What::kElement) {
      hasElements_ = true;
      writer_ = std::make_unique<ElementWriter>(*builder_);
      next_ = Next::kElements;
      return;
    }
    // The elements are checked against the tables: a table after them needs the replay.
    if ((what == What::kLevels || what == What::kLineStyles || what == What::kTagSets) && hasElements_)
      stopToReplay();
    next_ = Next::kCapture;
    what_ = what;
    return;
  }
  const Place model(models_, modelCount_ - 1);
  fail(Place(model, key), "unknown key");
}

void DesignReader::captured() {
  Value value = tape_.root();
  const Place model(models_, modelCount_ > 0 ? modelCount_ - 1 : 0);
  switch (what_) {
    case What::kFormat:
      std::swap(format_, tape_);
      hasFormat_ = true;
      break;
    case What::kVersion:
      std::swap(version_, tape_);
      hasVersion_ = true;
      break;
    case What::kActive:
      std::swap(active_, tape_);
      hasActive_ = true;
      break;
    case What::kName:
      modelName_ = plainName(value, Place(model, "name"));
      hasName_ = true;
      break;
    case What::kMaster:
      if (!value.isBoolean()) fail(Place(model, "master"), "expected true or false");
      master_ = value.asBoolean();
      break;
    case What::kUorPerSub: {
      const Place at(model, "uorPerSub");
      uorPerSub_ = json::number(value, at);
      if (uorPerSub_ <= 0) fail(at, "expected a number above 0");
      break;
    }
    case What::kLevels:
      readLevels(value, model, *builder_);
      break;
    case What::kLineStyles:
      readLineStyles(value, model, *builder_);
      break;
    case What::kTagSets:
      readTagSets(value, model, *builder_);
      break;
    case What::kElement: {
      if (!reserved_ && textBytes_ > 0) {
        // The first model with elements: about as many store bytes as the text has, a little fewer, and an
        // element every 128 bytes of text.
        builder_->reserve(textBytes_ / 10 * 9, textBytes_ / 128);
        reserved_ = true;
      }
      const Place elements(model, "elements");
      writer_->write(value, Place(elements, elementIndex_));
      ++elementIndex_;
      break;
    }
  }
}

void DesignReader::checkHead() {
  headChecked_ = true;
  if (!hasFormat_) fail(top_, "missing \"format\"");
  Value format = format_.root();
  if (!format.isString() || format.asString() != "hst-design")
    fail(Place(top_, "format"), "expected \"hst-design\"");
  if (!hasVersion_) fail(top_, "missing \"version\"");
  Value version = version_.root();
  if (!version.isInteger() || version.asInteger() != 1)
    fail(Place(top_, "version"), "unsupported version " + version.describe() + "; this host reads version 1");
}

void DesignReader::beginModel() {
  ++modelCount_;
  context_ = Context::kModel;
  modelKeys_ = 0;
  hasElements_ = false;
  hasName_ = false;
  modelName_.clear();
  master_ = true;
  uorPerSub_ = 1000.0;
  writer_.reset();
  builder_ = std::make_unique<DesignBuilder>();
}

void DesignReader::finishModel() {
  const Place model(models_, modelCount_ - 1);
  std::string name = hasName_ ? modelName_ : "Default";
  for (const std::string& each : modelNames_)
    if (each == name) fail(Place(model, "name"), "model name " + quote(name) + " is used twice");
  modelNames_.push_back(name);
  builder_->setModel(name, master_, uorPerSub_);
  writer_.reset();
  std::unique_ptr<Design> part;
  try {
    part = builder_->finish();
  } catch (const BuildError& e) {
    failBuild(model, e);
  }
  builder_.reset();
  design_->models.push_back(part->owned.front().get());
  design_->owned.push_back(std::move(part->owned.front()));
}

void DesignReader::finishRoot() {
  if (!headChecked_) checkHead();
  if (!hasModels_) fail(top_, "missing \"models\"");
  design_->active = design_->models.front();
  if (!hasActive_) return;
  const Place at(top_, "active");
  Value active = active_.root();
  json::checkObject(active, at, kActiveKeys);
  if (Value name = active.member("model"); name.valid()) {
    std::string_view wanted = json::string(name, Place(at, "model"));
    design_->active = nullptr;
    for (DgnModelRefP model : design_->models)
      if (model->name == wanted) design_->active = model;
    if (design_->active == nullptr) fail(Place(at, "model"), "unknown model " + quote(wanted));
  }
  design_->settings.activeColor = static_cast<uint32_t>(json::integerOr(active, at, "color", 0, 255, 0));
  design_->settings.activeStyle =
      static_cast<int32_t>(json::integerOr(active, at, "style", INT32_MIN, HST_STYLE_BYCELL - 1, 0));
  design_->settings.activeWeight = static_cast<uint32_t>(json::integerOr(active, at, "weight", 0, 31, 0));
}

// --- Replaying a document

// Gives `reader` the events of `root` as the parser would, but the keys of the root and of each model in
// the order of their checks: the keys the format does not know first (in the document's order), then those
// of kRootOrder or kModelOrder. Walks with a stack of its own: a document may nest deeper than a thread's
// stack would take.
void replay(const nlohmann::json& root, DesignReader& reader) {
  enum class Role { kOther, kRoot, kModels, kModel };
  struct Frame {
    const nlohmann::json* value;
    Role role;
    std::vector<std::pair<const std::string*, const nlohmann::json*>> members;  // of an object, in order
    size_t next;
  };
  std::vector<Frame> stack;
  auto emit = [&](const nlohmann::json& value, Role role) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
      case Type::object: {
        reader.start_object(value.size());
        Frame frame{&value, role, {}, 0};
        const char* const* order = role == Role::kRoot    ? kRootOrder
                                   : role == Role::kModel ? kModelOrder
                                                          : nullptr;
        auto listed = [order](const std::string& key) {
          for (const char* const* k = order; k != nullptr && *k != nullptr; ++k)
            if (key == *k) return true;
          return false;
        };
        for (const auto& item : value.items())
          if (!listed(item.key())) frame.members.emplace_back(&item.key(), &item.value());
        for (const char* const* k = order; k != nullptr && *k != nullptr; ++k) {
          auto found = value.find(*k);
          if (found != value.end()) frame.members.emplace_back(&found.key(), &*found);
        }
        stack.push_back(std::move(frame));
        break;
      }
      case Type::array:
        reader.start_array(value.size());
        stack.push_back(Frame{&value, role, {}, 0});
        break;
      case Type::boolean:
        reader.boolean(value.get<bool>());
        break;
      case Type::number_integer:
        reader.number_integer(value.get<nlohmann::json::number_integer_t>());
        break;
      case Type::number_unsigned:
        reader.number_unsigned(value.get<nlohmann::json::number_unsigned_t>());
        break;
      case Type::number_float:
        reader.number_float(value.get<double>(), std::string());
        break;
      case Type::string: {
        std::string text = value.get<std::string>();
        reader.string(text);
        break;
      }
      default:  // null; a document parsed from text holds nothing else
        reader.null();
        break;
    }
  };
  emit(root, Role::kRoot);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.value->is_object()) {
      if (top.next == top.members.size()) {
        reader.end_object();
        stack.pop_back();
        continue;
      }
      const auto [key, child] = top.members[top.next++];
      const Role role = top.role == Role::kRoot && *key == "models" ? Role::kModels : Role::kOther;
      std::string text = *key;
      reader.key(text);
      emit(*child, role);  // may grow the stack: `top` is not used after it
    } else {
      if (top.next == top.value->size()) {
        reader.end_array();
        stack.pop_back();
        continue;
      }
      const nlohmann::json& child = (*top.value)[top.next++];
      emit(child, top.role == Role::kModels ? Role::kModel : Role::kOther);
    }
  }
}

// Builds the document as the library's own parser does and keeps where and why it stopped.
class PlacedParser {
 public:
  explicit PlacedParser(nlohmann::json& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(nlohmann::json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(nlohmann::json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(nlohmann::json::number_float_t v, const std::string& s) {
    return dom_.number_float(v, s);
  }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(nlohmann::json::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  nlohmann::detail::json_sax_dom_parser<nlohmann::json> dom_;
};

// Line and column (from 1) of byte `byte` (from 1, as the JSON parser counts) of `text`.
std::string place(const std::string& text, size_t byte) {
  size_t index = byte > 0 ? byte - 1 : 0;
  if (index > text.size()) index = text.size();
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < index; ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return "line " + std::to_string(line) + ", column " + std::to_string(index - lineStart + 1);
}

// The parser's message without its "[json.exception...] " prefix and any "parse error at ...: " before it.
std::string syntaxMessage(const std::string& what) {
  std::string text = what;
  size_t start = text.find("parse error");
  if (start != std::string::npos) start = text.find(": ", start);
  if (start != std::string::npos) text = text.substr(start + 2);
  start = text.find("] ");
  return start == std::string::npos ? text : text.substr(start + 2);
}

ReadResult failure(StatusInt status, std::string error) {
  ReadResult result;
  result.status = status;
  result.error = std::move(error);
  return result;
}

ReadResult finish(DesignReader& reader) {
  if (reader.read()) {
    ReadResult result;
    result.design = reader.take();
    return result;
  }
  if (!reader.fault()) return failure(HST_ERR_BAD_FORMAT, "not a design file");  // not after a replay
  const json::DesignError& e = *reader.fault();
  return failure(HST_ERR_BAD_FORMAT, e.pointer.empty() ? e.message : e.pointer + ": " + e.message);
}

ReadResult readDocument(const nlohmann::json& root, size_t textBytes) {
  DesignReader reader(textBytes, true);
  replay(root, reader);
  return finish(reader);
}

}  // namespace

ReadResult readDesignText(const std::string& text) {
  // The parser takes a zero byte for the end of the text: what follows one would be ignored.
  if (size_t zero = text.find('\0'); zero != std::string::npos)
    return failure(HST_ERR_BAD_FORMAT, place(text, zero + 1) + ": a zero byte");
  try {
    // The plain scan reads most files; what it declines the library's parser reads, in the same way.
    bool wellFormed = false;
    {
      DesignReader reader(text.size(), false);
      if (json::scanPlainJson(text, reader)) {
        if (reader.read()) return finish(reader);
        wellFormed = true;
      }
    }
    if (!wellFormed) {
      DesignReader reader(text.size(), false);
      const bool parsed = nlohmann::json::sax_parse(text, &reader);
      if (!parsed || reader.syntaxError())
        return failure(HST_ERR_BAD_FORMAT,
                       place(text, reader.byte()) + ": " +
                           (reader.syntaxError() ? syntaxMessage(reader.message()) : "not a JSON text"));
      if (reader.read()) return finish(reader);
      // A fault found while streaming may not be the one the order of the checks finds first.
    }
    // The slow way: the whole document, replayed in the order of the checks.
    nlohmann::json root;
    PlacedParser parser(root);
    if (!nlohmann::json::sax_parse(text, &parser)) return failure(HST_ERR_BAD_FORMAT, "not a JSON text");
    return readDocument(root, text.size());
  } catch (const std::bad_alloc&) {
    return failure(HST_ERR_NO_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return failure(HST_ERR_BAD_FORMAT, e.what());
  }
}

}  // namespace hst::model
