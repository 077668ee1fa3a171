// The tables of a design file, and the checks the reader's parts share.
#include "design/tables.h"

#include "model/design_limits.h"
#include "model/element_kinds.h"

#include <unordered_set>

namespace hst::design {

using json::fail;
using json::Place;
using json::quote;
using json::Value;

using model::limits::kMaxLevelId;
using model::limits::kMaxTagName;
using model::limits::kMaxTagSetName;

namespace {

// Null-terminated key lists, one for each kind of object in the tables, handed to checkObject.
const char* const kLevelKeys[] = {"id", "name", "locked", "color", "style", "weight", nullptr};
const char* const kLineStyleKeys[] = {"number", "name", nullptr};
const char* const kTagSetKeys[] = {"name", "tags", nullptr};
const char* const kTagDefKeys[] = {"name", "type", nullptr};

// The words of a tag definition's "type" and their type codes.
struct TagTypeWord {
  const char* word;
  uint16_t type;
};
const TagTypeWord kTagTypeWords[] = {
    {"string", model::kinds::kTagString},
    {"int16", model::kinds::kTagInt16},
    {"int32", model::kinds::kTagInt32},
    {"double", model::kinds::kTagDouble},
};

}  // namespace

// Adds the place that a BuildError lacks. DesignReader catches DesignError alone, so a BuildError
// passed on as it is would escape its handlers.
void failBuild(const Place& place, const model::BuildError& e) {
  fail(place, e.message);
}

// Builds the text only; comparing the size with the limit is the caller's part.
std::string elementBytes(size_t bytes) {
  return "the element takes " + std::to_string(bytes) + " bytes, more than " +
         std::to_string(HST_MAX_ELEMENT_BYTES);
}

// Returns a copy, so the name does not depend on the captured value, whose tape is reused. A text
// such as "a", zero, "b" is refused, since code that takes it as a C string would see just "a".
std::string plainName(Value value, const Place& at) {
  std::string_view name = json::string(value, at);
  if (name.empty()) fail(at, "expected a name, not an empty text");
  if (name.find('\0') != std::string_view::npos) fail(at, "a zero character is not allowed");
  return std::string(name);
}

// The key is required: its absence is reported for the object at `place`, a bad value at the key
// itself.
std::string plainName(Value object, const Place& place, std::string_view key) {
  return plainName(json::require(object, place, key), Place(place, key));
}

// --- Tables

void readLevels(Value list, const Place& model, model::DesignBuilder& builder) {
  const Place at(model, "levels");
  json::array(list, at);
  // Both sets live for one call, so ids and names must be unique within a model, while two models
  // may use the same ones.
  std::unordered_set<uint32_t> ids;
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kLevelKeys);
    model::Level level;
    // The range is checked on the wide integer before the cast, so the cast cannot cut a value
    // down to a valid id. Level 0 is refused, as ids start at 1.
    level.id = static_cast<uint32_t>(
        json::integer(json::require(item, here, "id"), Place(here, "id"), 1, kMaxLevelId));
    level.name = plainName(item, here, "name");
    level.locked = json::booleanOr(item, here, "locked", false);
    level.color = static_cast<uint32_t>(json::integerOr(item, here, "color", 0, 255, 0));
    // The upper bound leaves out HST_STYLE_BYCELL itself; negative numbers are accepted.
    level.style =
        static_cast<int32_t>(json::integerOr(item, here, "style", INT32_MIN, HST_STYLE_BYCELL - 1, 0));
    level.weight = static_cast<uint32_t>(json::integerOr(item, here, "weight", 0, 31, 0));
    // With ids 1, 2, 1 the third insert fails, and the fault is placed at entry 2, the repeat, not
    // at the first use.
    if (!ids.insert(level.id).second)
      fail(Place(here, "id"), "level id " + std::to_string(level.id) + " is used twice");
    if (!names.insert(level.name).second)
      fail(Place(here, "name"), "level name " + quote(level.name) + " is used twice");
    try {
      // The builder may refuse what the checks above let through; its error is then reported for
      // the whole entry.
      builder.addLevel(level);
    } catch (const model::BuildError& e) {
      failBuild(here, e);
    }
  }
}

void readLineStyles(Value list, const Place& model, model::DesignBuilder& builder) {
  const Place at(model, "lineStyles");
  json::array(list, at);
  // Uniqueness is checked on numbers alone: two line styles may share a name here.
  std::unordered_set<int32_t> numbers;
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kLineStyleKeys);
    model::LineStyle style;
    // Unlike a level's style, the number has no default and must be given.
    style.number = static_cast<int32_t>(json::integer(
        json::require(item, here, "number"), Place(here, "number"), INT32_MIN, HST_STYLE_BYCELL - 1));
    style.name = plainName(item, here, "name");
    if (!numbers.insert(style.number).second)
      fail(Place(here, "number"), "line style " + std::to_string(style.number) + " is used twice");
    try {
      builder.addLineStyle(style);
    } catch (const model::BuildError& e) {
      failBuild(here, e);
    }
  }
}

void readTagSets(Value list, const Place& model, model::DesignBuilder& builder) {
  const Place at(model, "tagSets");
  json::array(list, at);
  // Set names are unique within the model. Tag names get a set of their own for each tag set
  // below, so two tag sets may both hold a tag "cost".
  std::unordered_set<std::string> setNames;
  for (size_t i = 0; i < list.size(); ++i) {
    Value item = list[i];
    const Place here(at, i);
    json::checkObject(item, here, kTagSetKeys);
    model::TagSet set;
    const Place nameAt(here, "name");
    set.name = plainName(item, here, "name");
    // The tags dialog and its criteria hold a set name of 32 bytes, cut at its first ".".
    if (set.name.size() > kMaxTagSetName)
      fail(nameAt, "a tag set name has at most " + std::to_string(kMaxTagSetName) + " bytes");
    // A dot is refused because the name would be cut there: "pipe.a" and "pipe.b" would both
    // become "pipe".
    if (set.name.find('.') != std::string::npos) fail(nameAt, "a tag set name holds no \".\"");
    if (!setNames.insert(set.name).second) fail(nameAt, "tag set " + quote(set.name) + " is used twice");
    const Place tagsAt(here, "tags");
    // The key must be present, but an empty array passes these checks.
    Value tags = json::array(json::require(item, here, "tags"), tagsAt);
    std::unordered_set<std::string> tagNames;
    for (size_t t = 0; t < tags.size(); ++t) {
      const Place tagAt(tagsAt, t);
      json::checkObject(tags[t], tagAt, kTagDefKeys);
      model::TagDef def;
      def.name = plainName(tags[t], tagAt, "name");
      // The limit counts bytes, not characters, so a name with multi-byte letters reaches it
      // sooner.
      if (def.name.size() > kMaxTagName)
        fail(Place(tagAt, "name"), "a tag name has at most " + std::to_string(kMaxTagName) + " bytes");
      std::string_view word = json::string(json::require(tags[t], tagAt, "type"), Place(tagAt, "type"));
      // An unknown word leaves def.type as TagDef sets it. The test below relies on that being 0,
      // and on no code in kTagTypeWords being 0.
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
      // The set goes to the builder once all its tags have passed, so a fault in a late tag does
      // not leave half a set there.
      builder.addTagSet(set);
    } catch (const model::BuildError& e) {
      failBuild(here, e);
    }
  }
}

}  // namespace hst::design
