// Reading design files and switching the open design.
#include "model/design.h"

#include "model/design_builder.h"
#include "model/design_json.h"
#include "model/design_limits.h"
#include "model/design_state.h"
#include "model/element_kinds.h"
#include "system/events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

extern "C" {
// The one active settings block; its contents follow the open design.
static HstTcb activeSettings{};
// The pointer keeps its value when designs change: install() copies the new design's settings into
// the same block, so a caller may hold on to it.
HST_EXPORT HstTcb* tcbP = &activeSettings;
}

namespace hst {
namespace model {
namespace {

using json::child;
using json::fail;
using json::quote;
using json::Value;

using limits::kMaxComponents;
using limits::kMaxElementId;
using limits::kMaxLevelId;
using limits::kMaxNesting;
using limits::kMaxStore;
using limits::kMaxTagName;
using limits::kMaxTagSetName;

// The key lists end with null and are handed to json::checkObject together with the object they
// describe. A new key has to be added to its list as well as to the code that reads it.
const char* const kTopKeys[] = {"format", "version", "active", "models", nullptr};
const char* const kActiveKeys[] = {"model", "color", "style", "weight", nullptr};
const char* const kModelKeys[] = {"name",       "master",  "uorPerSub", "levels",
                                  "lineStyles", "tagSets", "elements",  nullptr};
const char* const kLevelKeys[] = {"id", "name", "locked", "color", nullptr};
const char* const kLineStyleKeys[] = {"number", "name", nullptr};
// These are the keys common to elements. The keys of a body come from the row of the kind table
// and are passed beside this list.
const char* const kElementKeys[] = {"kind",   "type",  "id",         "level",    "color", "style",
                                    "weight", "class", "properties", "linkages", "tags",  nullptr};
const char* const kLinkageKeys[] = {"id", "data", nullptr};
const char* const kTagSetKeys[] = {"name", "tags", nullptr};
const char* const kTagDefKeys[] = {"name", "type", nullptr};
const char* const kTagValueKeys[] = {"set", "tag", "value", "id", nullptr};

// A symbology value: a number from `low` to `high`, or "bylevel" / "bycell".
int64_t symbology(const Value& element, const std::string& pointer, const char* key, int64_t low,
                  int64_t high, int64_t byLevel, int64_t byCell) {
  const Value* value = json::member(element, key);
  // A missing value is 0, not "bylevel": an element that should follow its level has to say so.
  if (value == nullptr) return 0;
  const std::string at = child(pointer, key);
  if (value->is_string()) {
    const std::string& word = value->get_ref<const std::string&>();
    if (word == "bylevel") return byLevel;
    if (word == "bycell") return byCell;
    fail(at, "expected a number, \"bylevel\" or \"bycell\", not " + quote(word));
  }
  // The range applies to numbers alone; the two words return their codes without passing through
  // it.
  return json::integer(*value, at, low, high);
}

std::string plainName(const Value& object, const std::string& pointer, const char* key) {
  const std::string at = child(pointer, key);
  // The text is checked in place and returned as a copy, so the name does not depend on the JSON
  // document.
  const std::string& name = json::string(json::require(object, pointer, key), at);
  if (name.empty()) fail(at, "expected a name, not an empty text");
  if (name.find('\0') != std::string::npos) fail(at, "a zero character is not allowed");
  return name;
}

// One tag value of an element, waiting to be stored after the element's outermost complex element.
struct PendingTag {
  const Value* tag;     // the object in the host's "tags"
  std::string pointer;  // its place
  uint32_t hostPos;     // the host element's file position
};

// Reads one model's elements into its store.
class ElementReader {
 public:
  // Every element names a level and may name tags: their tables are indexed once, so that a model with many
  // levels or tags is read in time linear in its size.
  explicit ElementReader(DgnModel& model) : model_(model) {
    // levelOf accepts an id or a name, so both are indexed. readLevels has already refused
    // duplicates, and no entry is lost here.
    for (const Level& level : model_.levels) {
      levelIds_.insert(level.id);
      levelByName_.emplace(level.name, level.id);
    }
    for (const TagSet& set : model_.tagSets) {
      auto& tags = tagIndex_[set.name];
      // The index points at the definitions inside model_.tagSets. That list must be complete
      // before the reader is made and must not change while it is in use.
      for (const TagDef& def : set.tags) tags.emplace(def.name, &def);
    }
  }

  void readAll(const Value& list, const std::string& pointer) {
    for (size_t i = 0; i < list.size(); ++i) {
      // Only the outermost elements are in this list; components are reached by the recursion in
      // read().
      read(list[i], child(pointer, i), false, 0);
      // Tags follow the whole element that holds their hosts, in the hosts' file order.
      for (const PendingTag& tag : pending_) writeTag(tag);
      // Emptied after each outermost element, or its tags would be written again after the next
      // one.
      pending_.clear();
    }
    // Elements without an id get fresh ones, above every id the file gave.
    for (uint32_t pos : needId_) {
      uint64_t id = ++highestId_;
      // The header is already in the store, so the id is patched in its bytes. memcpy is used
      // because the store is a plain byte array.
      std::memcpy(model_.store.data() + pos + offsetof(HstElementHeader, elementId), &id, sizeof id);
      model_.positionById.insert(model_.store, id, pos);
    }
    // Now that every host has its id, the tag elements can name it.
    for (const auto& [tagPos, hostPos] : tagHosts_) {
      uint64_t hostId;
      std::memcpy(&hostId, model_.store.data() + hostPos + offsetof(HstElementHeader, elementId),
                  sizeof hostId);
      std::memcpy(model_.store.data() + tagPos + sizeof(HstElementHeader) + offsetof(kinds::TagBody, hostId),
                  &hostId, sizeof hostId);
      model_.tagsByHost[hostId].push_back(tagPos);
    }
  }

 private:
  // Appends the element and its components; returns how many elements it wrote.
  uint32_t read(const Value& element, const std::string& pointer, bool component, int depth) {
    if (!element.is_object()) fail(pointer, "expected an object");
    const kinds::KindDef* kind = nullptr;
    HstElementHeader header{};
    const Value* kindValue = json::member(element, "kind");
    const Value* typeValue = json::member(element, "type");
    // Both keys set the type number, so giving both could contradict; giving neither is refused
    // below.
    if (kindValue != nullptr && typeValue != nullptr) fail(pointer, "give \"kind\" or \"type\", not both");
    if (kindValue != nullptr) {
      const std::string& word = json::string(*kindValue, child(pointer, "kind"));
      kind = kinds::findKind(word);
      if (kind == nullptr) fail(child(pointer, "kind"), "unknown kind " + quote(word));
      header.type = kind->type;
    } else if (typeValue != nullptr) {
      header.type = static_cast<uint16_t>(json::integer(*typeValue, child(pointer, "type"), 0, 65535));
      // A type number is meant for elements that the kind table does not describe. Accepting a
      // known one would store it without its body.
      if (const kinds::KindDef* known = kinds::findKindByType(header.type))
        fail(child(pointer, "type"),
             "type " + std::to_string(header.type) + " is written as \"kind\": " + quote(known->kind));
      if (header.type == kinds::kTag)
        fail(child(pointer, "type"), "type 37 is written as \"tags\" of its host element");
    } else {
      fail(pointer, "missing \"kind\"");
    }
    // Runs once the kind is known, as the allowed body keys depend on it. With a plain type number
    // no extra keys are accepted.
    json::checkObject(element, pointer, kElementKeys, kind != nullptr ? kind->keys : nullptr);

    header.level = levelOf(element, pointer);
    header.color = static_cast<uint32_t>(
        symbology(element, pointer, "color", 0, 255, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL));
    // Numbers stop one below HST_STYLE_BYCELL, so a style number in the file cannot be mistaken
    // for that code.
    header.style = static_cast<int32_t>(symbology(element, pointer, "style", INT32_MIN, HST_STYLE_BYCELL - 1,
                                                  HST_STYLE_BYLEVEL, HST_STYLE_BYCELL));
    header.weight = static_cast<uint32_t>(
        symbology(element, pointer, "weight", 0, 31, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL));
    header.elementClass = static_cast<uint16_t>(json::integerOr(element, pointer, "class", 0, 65535, 0));
    readProperties(element, pointer, header);
    // Added with an "or", because readProperties may already have set the deleted flag in the same
    // field.
    if (component) header.flags |= HST_ELEMENT_COMPLEX_COMPONENT;

    std::vector<uint8_t> body;
    // An element given by type number keeps an empty body: header and linkages are all that is
    // stored.
    if (kind != nullptr) kind->write(element, pointer, body);
    const uint32_t pos =
        store(header, body, linkages(element, pointer), json::member(element, "id"), pointer);
    // Must follow store(), since a tag remembers its host by file position. Coming before the
    // components, it queues the host's tags ahead of theirs.
    readTags(element, pointer, pos);

    uint32_t written = 1;
    if (kind != nullptr && kind->complex) {
      const std::string at = child(pointer, "components");
      if (const Value* components = json::arrayOr(element, pointer, "components")) {
        // Tested before going deeper, so the recursion is bounded by kMaxNesting however deep the
        // file nests. An empty list at the limit is still accepted.
        if (depth >= kMaxNesting && !components->empty())
          fail(at, "complex elements nest more than " + std::to_string(kMaxNesting) + " deep");
        uint32_t count = 0;
        for (size_t i = 0; i < components->size(); ++i) {
          const uint32_t componentPos = static_cast<uint32_t>(model_.store.size());
          // Nested components count too. A cell holding a line and a cell of two lines gets 1 + 3
          // = 4 components and itself returns 5.
          count += read((*components)[i], child(at, i), true, depth + 1);
          uint16_t type;
          // Reads the type from the component's first bytes in the store, which relies on the type
          // being the first field of the header. A position is used and not a pointer, as the
          // store may move while it grows.
          std::memcpy(&type, model_.store.data() + componentPos, sizeof type);
          if (kind->componentType != 0 && type != kind->componentType)
            fail(child(at, i), "a " + std::string(kind->kind) + " holds only elements of type " +
                                   std::to_string(kind->componentType));
        }
        // Checked before the count is narrowed to the 16 bits of the header field.
        if (count > kMaxComponents)
          fail(at, "a complex element holds at most " + std::to_string(kMaxComponents) + " components, not " +
                       std::to_string(count));
        uint16_t count16 = static_cast<uint16_t>(count);
        // The header was stored before its components were read, so the count is written into it
        // afterwards. Elements that are not complex keep 0.
        std::memcpy(model_.store.data() + pos + offsetof(HstElementHeader, componentCount), &count16,
                    sizeof count16);
        written += count;
      }
    }
    return written;
  }

  // Appends one element: header, body padded to 8 bytes, then the linkage bytes. Returns its position.
  uint32_t store(HstElementHeader header, const std::vector<uint8_t>& body, const std::vector<uint8_t>& links,
                 const Value* idValue, const std::string& pointer) {
    // Rounds up to the next multiple of 8: 100 bytes of header and body end at 104, and 104 stays
    // 104. The linkages start there.
    const size_t bodyEnd = (sizeof header + body.size() + 7) & ~size_t{7};
    const size_t bytes = bodyEnd + links.size();  // each linkage is a multiple of 8 bytes
    if (bytes > HST_MAX_ELEMENT_BYTES)
      fail(pointer, "the element takes " + std::to_string(bytes) + " bytes, more than " +
                        std::to_string(HST_MAX_ELEMENT_BYTES));
    // Positions are kept in 32 bits, so the store is held to its limit before anything is appended
    // and before `pos` is taken.
    if (model_.store.size() + bytes > kMaxStore) fail(pointer, "the model's elements take more than 4 GiB");
    // Both sizes count 16-bit words from the start of the element. With 104 bytes and no linkages,
    // both fields are 52; equal values mean that no linkages follow.
    header.sizeWords = static_cast<uint32_t>(bytes / 2);
    header.attrOffset = static_cast<uint32_t>(bodyEnd / 2);

    const uint32_t pos = static_cast<uint32_t>(model_.store.size());
    if (idValue != nullptr) {
      header.elementId = json::unsignedInteger(*idValue, child(pointer, "id"), 1, kMaxElementId);
      // Covers tag elements as well as ordinary ones, because both are stored here. An id may be
      // used once in a model.
      if (model_.positionById.find(model_.store, header.elementId) != kNoPosition)
        fail(child(pointer, "id"), "element id " + std::to_string(header.elementId) + " is used twice");
      if (header.elementId > highestId_) highestId_ = header.elementId;
    } else {
      // Such an element is stored with id 0 and gets its real one at the end of readAll. Until
      // then it is not in positionById.
      needId_.push_back(pos);
    }
    const auto* head = reinterpret_cast<const uint8_t*>(&header);
    model_.store.insert(model_.store.end(), head, head + sizeof header);
    model_.store.insert(model_.store.end(), body.begin(), body.end());
    // Fills the gap between body and linkages with zeros and brings the store to the boundary
    // computed above.
    model_.store.resize(pos + bodyEnd, 0);
    model_.store.insert(model_.store.end(), links.begin(), links.end());
    // Elements are only ever appended, so the positions are in ascending order.
    model_.positions.push_back(pos);
    if (idValue != nullptr) model_.positionById.insert(model_.store, header.elementId, pos);
    return pos;
  }

  // The bytes of the element's "linkages": each a head (id, size in words) and its data words, padded with
  // zero words to a multiple of 4 words.
  static std::vector<uint8_t> linkages(const Value& element, const std::string& pointer) {
    std::vector<uint8_t> out;
    const Value* list = json::arrayOr(element, pointer, "linkages");
    if (list == nullptr) return out;
    const std::string at = child(pointer, "linkages");
    for (size_t i = 0; i < list->size(); ++i) {
      const Value& item = (*list)[i];
      const std::string here = child(at, i);
      json::checkObject(item, here, kLinkageKeys);
      kinds::LinkageHeader head{};
      head.id =
          static_cast<uint16_t>(json::integer(json::require(item, here, "id"), child(here, "id"), 1, 65535));
      std::vector<uint16_t> words;
      if (const Value* data = json::arrayOr(item, here, "data")) {
        const std::string dataAt = child(here, "data");
        for (size_t w = 0; w < data->size(); ++w)
          words.push_back(static_cast<uint16_t>(json::integer((*data)[w], child(dataAt, w), 0, 65535)));
      }
      // The 2 stands for the head's two words; adding 3 and clearing the low bits rounds up to a
      // multiple of 4. No data gives 4 words, two data words still give 4, and three give 8.
      const size_t size = (2 + words.size() + 3) & ~size_t{3};
      // The size has to fit the head's 16-bit field. 65530 data words round to 65532 and pass; one
      // more would give 65536.
      if (size > 65532) fail(child(here, "data"), "a linkage holds at most 65530 words of data");
      head.sizeWords = static_cast<uint16_t>(size);
      const size_t start = out.size();
      // The whole linkage is created as zeros first, so the padding needs no step of its own after
      // head and data are copied in.
      out.resize(start + size * 2, 0);
      std::memcpy(out.data() + start, &head, sizeof head);
      if (!words.empty()) std::memcpy(out.data() + start + sizeof head, words.data(), words.size() * 2);
    }
    return out;
  }

  // Checks the element's "tags" against the model's tag sets and keeps them for writing.
  void readTags(const Value& element, const std::string& pointer, uint32_t hostPos) {
    const Value* list = json::arrayOr(element, pointer, "tags");
    if (list == nullptr) return;
    const std::string at = child(pointer, "tags");
    std::set<std::pair<std::string, std::string>> given;  // (set, tag) of this element
    for (size_t i = 0; i < list->size(); ++i) {
      const Value& item = (*list)[i];
      const std::string here = child(at, i);
      json::checkObject(item, here, kTagValueKeys);
      const std::string& setName = json::string(json::require(item, here, "set"), child(here, "set"));
      const std::string& tagName = json::string(json::require(item, here, "tag"), child(here, "tag"));
      // Unknown sets and tags are refused here, so writeTag can look both up without testing
      // again.
      auto set = tagIndex_.find(setName);
      if (set == tagIndex_.end()) fail(child(here, "set"), "unknown tag set " + quote(setName));
      if (set->second.count(tagName) == 0)
        fail(child(here, "tag"), "tag set " + quote(setName) + " has no tag " + quote(tagName));
      // The same tag may appear on other elements; only a repetition within one element is
      // refused.
      if (!given.emplace(setName, tagName).second)
        fail(here, "tag " + quote(setName + "." + tagName) + " is given twice");
      // Checks that the value is there. Whether it suits the tag's type is tested in writeTag,
      // which knows the definition.
      json::require(item, here, "value");
      // Keeps a pointer into the JSON document, which therefore has to outlive the reading of this
      // element. The path is kept for messages about the value.
      pending_.push_back(PendingTag{&item, here, hostPos});
    }
  }

  // Appends the tag element of one pending tag; its host id is filled in once every element has its id.
  void writeTag(const PendingTag& pending) {
    const Value& item = *pending.tag;
    const std::string& here = pending.pointer;
    // The keys are read without checks because readTags has required both and checked that they
    // are texts.
    const std::string setName = item["set"].get<std::string>();
    const std::string tagName = item["tag"].get<std::string>();
    const TagDef* def = tagIndex_.at(setName).at(tagName);
    const Value& value = item["value"];
    const std::string at = child(here, "value");
    kinds::TagBody tag{};
    tag.valueType = def->type;
    std::string text;
    switch (def->type) {
      case kinds::kTagString:
        text = json::string(value, at);
        if (text.find('\0') != std::string::npos) fail(at, "a zero character is not allowed");
        break;
      case kinds::kTagInt16:
        // The range comes from the tag's type, so 40000 is refused for an int16 tag and accepted
        // for an int32 one.
        tag.integer = static_cast<int32_t>(json::integer(value, at, INT16_MIN, INT16_MAX));
        break;
      case kinds::kTagInt32:
        tag.integer = static_cast<int32_t>(json::integer(value, at, INT32_MIN, INT32_MAX));
        break;
      // Handles double tags: readTagSets lets no type through but the four in its table.
      default:
        tag.number = json::number(value, at);
        break;
    }
    std::vector<uint8_t> body;
    kinds::encodeTag(body, tag, setName, tagName, text);
    HstElementHeader header{};
    header.type = kinds::kTag;
    // The tag element takes its host's level, copied from the stored header. The rest of its
    // header keeps zeros, apart from what store() fills in.
    std::memcpy(&header.level, model_.store.data() + pending.hostPos + offsetof(HstElementHeader, level),
                sizeof header.level);
    // The "id" of the tag object belongs to the tag element itself, not to its host; without one
    // it gets a fresh id like other elements.
    uint32_t pos = store(header, body, {}, json::member(item, "id"), here);
    tagHosts_.emplace_back(pos, pending.hostPos);
  }

  // The level is required and has no default. A text is looked up as a name, even when it consists
  // of digits; a number is looked up as an id.
  uint32_t levelOf(const Value& element, const std::string& pointer) {
    const Value& value = json::require(element, pointer, "level");
    const std::string at = child(pointer, "level");
    if (value.is_string()) {
      const std::string& name = value.get_ref<const std::string&>();
      auto found = levelByName_.find(name);
      if (found != levelByName_.end()) return found->second;
      fail(at, "unknown level " + quote(name));
    }
    // A number with a fraction, such as 1.0, is refused here with a message that names both
    // accepted forms.
    if (!value.is_number_integer()) fail(at, "expected a level name or id");
    uint32_t id = static_cast<uint32_t>(json::integer(value, at, 1, kMaxLevelId));
    if (levelIds_.count(id) != 0) return id;
    fail(at, "unknown level " + std::to_string(id));
  }

  static void readProperties(const Value& element, const std::string& pointer, HstElementHeader& header) {
    const Value* list = json::arrayOr(element, pointer, "properties");
    if (list == nullptr) return;
    const std::string at = child(pointer, "properties");
    for (size_t i = 0; i < list->size(); ++i) {
      const std::string& word = json::string((*list)[i], child(at, i));
      const PropertyWord* found = nullptr;
      for (const PropertyWord* p = kPropertyWords; p->word != nullptr; ++p)
        if (word == p->word) found = p;
      if (found == nullptr) fail(child(at, i), "unknown property " + quote(word));
      // The table names the header field as well as the bit, so this one line serves three fields.
      // Naming a property twice changes nothing.
      header.*(found->field) |= found->bit;
    }
  }

  DgnModel& model_;
  std::unordered_set<uint32_t> levelIds_;                  // of the model's levels
  std::unordered_map<std::string, uint32_t> levelByName_;  // level id by name
  std::unordered_map<std::string, std::unordered_map<std::string, const TagDef*>> tagIndex_;  // set, tag
  std::vector<uint32_t> needId_;  // positions of the elements that gave no id
  uint64_t highestId_ = 0;
  std::vector<PendingTag> pending_;                      // tags of the element being read
  std::vector<std::pair<uint32_t, uint32_t>> tagHosts_;  // (tag element, host) positions
};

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

void readTagSets(const Value& model, const std::string& pointer, DgnModel& out) {
  const Value* list = json::arrayOr(model, pointer, "tagSets");
  if (list == nullptr) return;
  const std::string at = child(pointer, "tagSets");
  std::unordered_set<std::string> setNames;
  for (size_t i = 0; i < list->size(); ++i) {
    const Value& item = (*list)[i];
    const std::string here = child(at, i);
    json::checkObject(item, here, kTagSetKeys);
    TagSet set;
    set.name = plainName(item, here, "name");
    // The tags dialog and its criteria hold a set name of 32 bytes, cut at its first ".".
    if (set.name.size() > kMaxTagSetName)
      fail(child(here, "name"), "a tag set name has at most " + std::to_string(kMaxTagSetName) + " bytes");
    if (set.name.find('.') != std::string::npos) fail(child(here, "name"), "a tag set name holds no \".\"");
    if (!setNames.insert(set.name).second)
      fail(child(here, "name"), "tag set " + quote(set.name) + " is used twice");
    const std::string tagsAt = child(here, "tags");
    const Value& tags = json::array(json::require(item, here, "tags"), tagsAt);
    // Names must be unique within their own set; two sets may each have a tag of the same name.
    std::unordered_set<std::string> tagNames;
    for (size_t t = 0; t < tags.size(); ++t) {
      const std::string tagAt = child(tagsAt, t);
      json::checkObject(tags[t], tagAt, kTagDefKeys);
      TagDef def;
      def.name = plainName(tags[t], tagAt, "name");
      if (def.name.size() > kMaxTagName)
        fail(child(tagAt, "name"), "a tag name has at most " + std::to_string(kMaxTagName) + " bytes");
      const std::string& word = json::string(json::require(tags[t], tagAt, "type"), child(tagAt, "type"));
      // A word that is not in the table leaves the type at 0, which the next check reads as
      // unknown. No type code in the table may therefore be 0.
      for (const TagTypeWord& each : kTagTypeWords)
        if (word == each.word) def.type = each.type;
      if (def.type == 0)
        fail(child(tagAt, "type"),
             "expected \"string\", \"int16\", \"int32\" or \"double\", not " + quote(word));
      if (!tagNames.insert(def.name).second)
        fail(child(tagAt, "name"), "tag " + quote(def.name) + " is used twice in its set");
      set.tags.push_back(def);
    }
    out.tagSets.push_back(std::move(set));
  }
}

void readLevels(const Value& model, const std::string& pointer, DgnModel& out) {
  const Value* list = json::arrayOr(model, pointer, "levels");
  // A model may leave out its levels, but then it can hold no elements, since levelOf demands a
  // level that exists.
  if (list == nullptr) return;
  const std::string at = child(pointer, "levels");
  std::unordered_set<uint32_t> ids;
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < list->size(); ++i) {
    const Value& item = (*list)[i];
    const std::string here = child(at, i);
    json::checkObject(item, here, kLevelKeys);
    Level level;
    level.id = static_cast<uint32_t>(
        json::integer(json::require(item, here, "id"), child(here, "id"), 1, kMaxLevelId));
    level.name = plainName(item, here, "name");
    level.locked = json::booleanOr(item, here, "locked", false);
    level.color = static_cast<uint32_t>(json::integerOr(item, here, "color", 0, 255, 0));
    // Both id and name have to be unique because an element may refer to its level by either.
    if (!ids.insert(level.id).second)
      fail(child(here, "id"), "level id " + std::to_string(level.id) + " is used twice");
    if (!names.insert(level.name).second)
      fail(child(here, "name"), "level name " + quote(level.name) + " is used twice");
    out.levels.push_back(level);
  }
}

void readLineStyles(const Value& model, const std::string& pointer, DgnModel& out) {
  const Value* list = json::arrayOr(model, pointer, "lineStyles");
  if (list == nullptr) return;
  const std::string at = child(pointer, "lineStyles");
  std::unordered_set<int32_t> numbers;
  for (size_t i = 0; i < list->size(); ++i) {
    const Value& item = (*list)[i];
    const std::string here = child(at, i);
    json::checkObject(item, here, kLineStyleKeys);
    LineStyle style;
    // The upper limit is the same as for an element's own style, so a line style cannot take the
    // number that means "bycell".
    style.number = static_cast<int32_t>(json::integer(
        json::require(item, here, "number"), child(here, "number"), INT32_MIN, HST_STYLE_BYCELL - 1));
    style.name = plainName(item, here, "name");
    // Only the numbers must differ; two line styles may share a name.
    if (!numbers.insert(style.number).second)
      fail(child(here, "number"), "line style " + std::to_string(style.number) + " is used twice");
    out.lineStyles.push_back(style);
  }
}

std::unique_ptr<DgnModel> readModel(const Value& item, const std::string& pointer) {
  json::checkObject(item, pointer, kModelKeys);
  auto model = std::make_unique<DgnModel>();
  // A model without a name is called "Default". Two such models in one design collide and are
  // refused by readDesign.
  model->name = json::member(item, "name") != nullptr ? plainName(item, pointer, "name") : "Default";
  model->master = json::booleanOr(item, pointer, "master", true);
  model->uorPerSub = json::numberOr(item, pointer, "uorPerSub", 1000.0);
  if (model->uorPerSub <= 0) fail(child(pointer, "uorPerSub"), "expected a number above 0");
  // The tables are read ahead of the elements, as ElementReader indexes levels and tag sets when
  // it is made and keeps pointers to the tag definitions.
  readLevels(item, pointer, *model);
  readLineStyles(item, pointer, *model);
  readTagSets(item, pointer, *model);
  if (const Value* elements = json::arrayOr(item, pointer, "elements"))
    ElementReader(*model).readAll(*elements, child(pointer, "elements"));
  // The store is complete: give back what growing it left over.
  model->store.shrink_to_fit();
  model->positions.shrink_to_fit();
  return model;
}

std::unique_ptr<Design> readDesign(const Value& root) {
  json::checkObject(root, "", kTopKeys);
  const Value& format = json::require(root, "", "format");
  if (!format.is_string() || format.get_ref<const std::string&>() != "hst-design")
    fail("/format", "expected \"hst-design\"");
  const Value& version = json::require(root, "", "version");
  // The number has to be an integer: 1.0 is refused although it equals 1. The type is tested
  // first, so the value is read from integers alone.
  if (!version.is_number_integer() || version.get<int64_t>() != 1)
    fail("/version", "unsupported version " +
                         (version.is_primitive() ? version.dump() : version.type_name()) +
                         "; this host reads version 1");

  auto design = std::make_unique<Design>();
  const Value& models = json::array(json::require(root, "", "models"), "/models");
  if (models.empty()) fail("/models", "expected at least one model");
  std::unordered_set<std::string> modelNames;
  for (size_t i = 0; i < models.size(); ++i) {
    const std::string here = child("/models", i);
    std::unique_ptr<DgnModel> model = readModel(models[i], here);
    if (!modelNames.insert(model->name).second)
      fail(child(here, "name"), "model name " + quote(model->name) + " is used twice");
    // `models` holds plain pointers in file order while `owned` keeps the models alive. The models
    // are separate allocations, so these pointers stay good when either list grows.
    design->models.push_back(model.get());
    design->owned.push_back(std::move(model));
  }
  // The first model is active unless "active" names another. The list is known not to be empty at
  // this point.
  design->active = design->models.front();

  if (const Value* active = json::member(root, "active")) {
    json::checkObject(*active, "/active", kActiveKeys);
    if (const Value* name = json::member(*active, "model")) {
      const std::string& wanted = json::string(*name, "/active/model");
      // Cleared so that a name that matches nothing shows as null after the loop, and the first
      // model is not taken silently in its place.
      design->active = nullptr;
      for (DgnModelRefP model : design->models)
        if (model->name == wanted) design->active = model;
      if (design->active == nullptr) fail("/active/model", "unknown model " + quote(wanted));
    }
    // Within "active", a missing color, style or weight is 0.
    design->settings.activeColor =
        static_cast<uint32_t>(json::integerOr(*active, "/active", "color", 0, 255, 0));
    design->settings.activeStyle = static_cast<int32_t>(
        json::integerOr(*active, "/active", "style", INT32_MIN, HST_STYLE_BYCELL - 1, 0));
    design->settings.activeWeight =
        static_cast<uint32_t>(json::integerOr(*active, "/active", "weight", 0, 31, 0));
  }
  return design;
}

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

// The parser's message without its "[json.exception...] parse error at line L, column C: " prefix.
std::string syntaxMessage(const char* what) {
  std::string text = what;
  // The search is for the words with a space, so "parse_error" inside the bracketed prefix does
  // not match. A message such as "number overflow" has no such words and is returned whole;
  // bareMessage strips its prefix later.
  size_t start = text.find("parse error");
  if (start != std::string::npos) start = text.find(": ", start);
  return start == std::string::npos ? text : text.substr(start + 2);
}

// Needs no file and leaves the file name empty. The one model has level 1, so there is a level for
// elements to refer to.
std::unique_ptr<Design> emptyDesign() {
  auto design = std::make_unique<Design>();
  auto model = std::make_unique<DgnModel>();
  model->name = "Default";
  model->levels.push_back(Level{1, "Default", false, 0});
  design->models.push_back(model.get());
  design->owned.push_back(std::move(model));
  design->active = design->models.front();
  return design;
}

struct ModelState {
  std::unique_ptr<Design> design;
  uint64_t generation = 0;  // designs installed so far: tells a design from one at the same address
};

// Constant-initialised, so that the calls every element look-up makes reach it without a guard.
ModelState theState;

}  // namespace

uint64_t installedGeneration = 0;

namespace {

ModelState& state() {
  return theState;
}

// Makes `next` the open design, raising system function 1 before and after when `notify`.
void install(std::unique_ptr<Design> next, bool notify) {
  // Counts each installation, so the first design has number 1. The copy outside ModelState must
  // be kept equal to it.
  ++state().generation;
  installedGeneration = state().generation;
  if (notify)
    raiseSystemFunction(kSysNewDesignFile, reinterpret_cast<intptr_t>(next->fileName.c_str()), 0, 0);
  // The old design is held until the new one is installed, the look-up hints are dropped and the
  // settings replaced. Freeing it sooner would leave those hints pointing into freed memory.
  std::unique_ptr<Design> old = std::move(state().design);
  state().design = std::move(next);
  hint::forget();  // its model found last, caches and references may be of the design going
  // Copies the contents and leaves the block where it is, so that tcbP stays valid.
  activeSettings = state().design->settings;
  old.reset();
  if (notify) {
    const char* name = state().design->fileName.c_str();
    raiseSystemFunction(kSysNewDesignFile, reinterpret_cast<intptr_t>(name), 1, 0);
  }
}

StatusInt reportFailure(std::string* error, const std::string& text, StatusInt status) {
  // A caller that does not want the text passes null. The status is handed back so that a failing
  // caller can report and return in one statement.
  if (error != nullptr) *error = text;
  return status;
}

}  // namespace

uint64_t generation() {
  // Makes sure that a design is installed, so the number returned is at least 1.
  current();
  return state().generation;
}

Design& current() {
  // The first use creates an empty design, without raising the system function. The reference
  // returned is good until another design is installed.
  if (!state().design) install(emptyDesign(), false);
  return *state().design;
}

}  // namespace model

uint64_t model::firstGeneration() {
  return model::generation();
}

// The row with a null word ends the table, and readProperties stops there. Each row gives the
// word, the header field it belongs to and the bit to set.
const PropertyWord kPropertyWords[] = {
    {"locked", &HstElementHeader::properties, HST_PROP_LOCKED},
    {"new", &HstElementHeader::properties, HST_PROP_NEW},
    {"modified", &HstElementHeader::properties, HST_PROP_MODIFIED},
    {"viewIndependent", &HstElementHeader::properties, HST_PROP_VIEW_INDEPENDENT},
    {"hole", &HstElementHeader::properties, HST_PROP_HOLE},
    {"filled", &HstElementHeader::properties, HST_PROP_FILLED},
    {"nonPlanar", &HstElementHeader::snapPlanar, HST_ELEMENT_NON_PLANAR},
    {"nonSnappable", &HstElementHeader::snapPlanar, HST_ELEMENT_NON_SNAPPABLE},
    {"deleted", &HstElementHeader::flags, HST_ELEMENT_DELETED},
    {nullptr, nullptr, 0},
};

namespace model {
namespace {

// Builds the document as the library's own parser does and keeps where and why it stopped, for every error
// the parser reports, a number too large for a double among them.
class PlacedParser {
 public:
  // The false tells the library's builder not to throw on errors. It builds straight into `root`,
  // which must outlive the parser.
  explicit PlacedParser(json::Value& root) : dom_(root, false) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::Value::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(json::Value::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(json::Value::number_float_t v, const std::string& s) { return dom_.number_float(v, s); }
  bool string(std::string& v) { return dom_.string(v); }
  bool binary(json::Value::binary_t& v) { return dom_.binary(v); }
  bool start_object(std::size_t n) { return dom_.start_object(n); }
  bool key(std::string& v) { return dom_.key(v); }
  bool end_object() { return dom_.end_object(); }
  bool start_array(std::size_t n) { return dom_.start_array(n); }
  bool end_array() { return dom_.end_array(); }
  // A template, as the library passes different exception types, one for syntax errors and another
  // for numbers out of range. Returning false ends the parse.
  template <typename Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& e) {
    failed_ = true;
    byte_ = position;
    message_ = syntaxMessage(e.what());
    return false;
  }

  bool failed() const { return failed_; }
  size_t byte() const { return byte_; }
  const std::string& message() const { return message_; }

 private:
  nlohmann::detail::json_sax_dom_parser<json::Value> dom_;
  bool failed_ = false;
  size_t byte_ = 0;
  std::string message_;
};

// The library's message without its "[json.exception...] " prefix and any "parse error at ...: " before it.
std::string bareMessage(const std::string& text) {
  // Takes off the bracketed name: "[json.exception.out_of_range.406] number overflow" becomes
  // "number overflow". A text without that bracket is returned unchanged.
  size_t start = text.find("] ");
  return start == std::string::npos ? text : text.substr(start + 2);
}

}  // namespace
}  // namespace model

StatusInt openDesignText(const std::string& text, const std::string& fileName, std::string* error) {
  // The parser takes a zero byte for the end of the text: what follows one would be ignored.
  if (size_t zero = text.find('\0'); zero != std::string::npos)
    return model::reportFailure(error, fileName + ": " + model::place(text, zero + 1) + ": a zero byte",
                                HST_ERR_BAD_FORMAT);
  json::Value root;
  try {
    model::PlacedParser parser(root);
    // On an error `root` may hold part of the document; the function then returns without using
    // it.
    const bool parsed = json::Value::sax_parse(text, &parser);
    if (!parsed || parser.failed()) {
      // The second text covers a parse that ends without success although no error was reported.
      std::string message = parser.failed() ? parser.message() : "not a JSON text";
      return model::reportFailure(
          error, fileName + ": " + model::place(text, parser.byte()) + ": " + model::bareMessage(message),
          HST_ERR_BAD_FORMAT);
    }
  } catch (const std::bad_alloc&) {
    return model::reportFailure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  } catch (const std::exception& e) {
    return model::reportFailure(error, fileName + ": " + e.what(), HST_ERR_BAD_FORMAT);
  }
  return openDesignJson(root, fileName, error);
}

StatusInt openDesignJson(const nlohmann::json& root, const std::string& fileName, std::string* error) {
  std::unique_ptr<model::Design> design;
  try {
    // The design is built completely before it is installed, so a file with an error leaves the
    // open design and its settings as they were.
    design = model::readDesign(root);
  } catch (const json::DesignError& e) {
    // The pointer names the faulty value, as in "/models/0/levels/2/id". For an error in the root
    // itself it is empty, and its colon is left out.
    std::string where = e.pointer.empty() ? "" : e.pointer + ": ";
    return model::reportFailure(error, fileName + ": " + where + e.message, HST_ERR_BAD_FORMAT);
  } catch (const std::bad_alloc&) {
    return model::reportFailure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  } catch (const std::exception& e) {
    return model::reportFailure(error, fileName + ": " + e.what(), HST_ERR_BAD_FORMAT);
  }
  // Set before install(), which passes this name to both notifications.
  design->fileName = fileName;
  model::install(std::move(design), true);
  return HST_SUCCESS;
}

StatusInt openBuiltDesign(DesignBuilder& builder, const std::string& fileName, std::string* error) {
  std::unique_ptr<model::Design> design;
  try {
    // The builder's finished design takes the same way in as one read from JSON: a failure returns
    // before anything is replaced, and a success raises both notifications.
    design = builder.finish();
  } catch (const BuildError& e) {
    return model::reportFailure(error, fileName + ": " + e.message, HST_ERR_BAD_FORMAT);
  } catch (const std::bad_alloc&) {
    return model::reportFailure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  }
  design->fileName = fileName;
  model::install(std::move(design), true);
  return HST_SUCCESS;
}

StatusInt openDesignJsonFile(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block the open
  if (fd < 0) {
    // errno is saved at once, as building the message could change it. A missing file gets its own
    // status; other reasons count as input errors.
    int err = errno;
    return model::reportFailure(error, path + ": cannot read: " + std::strerror(err),
                                err == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_IO);
  }
  // Only a regular file has an end to read to: a device, FIFO or socket could be read forever.
  struct stat info {};
  // The error is taken before close(), which may set errno itself. If fstat fails, `info` is still
  // all zeros, so the folder test below is false and the system's error is reported.
  if (int err = ::fstat(fd, &info) != 0 ? errno : 0; err != 0 || !S_ISREG(info.st_mode)) {
    bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    if (folder) return model::reportFailure(error, path + ": " + kFolderNotDrawing, HST_ERR_IO);
    return model::reportFailure(
        error, path + ": cannot read: " + (err != 0 ? std::strerror(err) : "not a regular file"), HST_ERR_IO);
  }
  std::string text;
  int readError = 0;
  try {
    // As long as it was when opened: a file that grows meanwhile is read to that length.
    text.resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    // One read may deliver less than asked, so reading goes on until the buffer is full. An
    // interrupted call is repeated and does not count as a failure.
    while (have < text.size()) {
      ssize_t n = ::read(fd, text.data() + have, text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readError = errno;
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    // A file that became shorter meanwhile ends the loop early; the text is cut to what was read,
    // so no zero bytes remain at its end.
    text.resize(have);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return model::reportFailure(
        error, path + ": out of memory: the file takes " + std::to_string(info.st_size) + " bytes",
        HST_ERR_NO_MEMORY);
  }
  ::close(fd);
  // Reported after the file is closed, from the saved number. A partly read text is not parsed.
  if (readError != 0)
    return model::reportFailure(error, path + ": cannot read: " + std::strerror(readError), HST_ERR_IO);
  return openDesignText(text, path, error);
}

void makeEmptyDesign() {
  // Makes sure a design is open before the first notification, so that a listener called there
  // finds one.
  model::current();
  model::install(model::emptyDesign(), true);
}

void resetModels() {
  // The counterpart of makeEmptyDesign that raises no notification. Old model pointers become
  // invalid all the same.
  model::install(model::emptyDesign(), false);
}

// Empty for a design that did not come from a file. The reference lasts until the next design is
// installed.
const std::string& designFileName() {
  return model::current().fileName;
}

const std::vector<DgnModelRefP>& designModels() {
  return model::current().models;
}

DgnModelRefP findModel(const std::string& name) {
  // The comparison is exact, upper and lower case included. Null is returned when no model has the
  // name.
  for (DgnModelRefP model : model::current().models)
    if (model->name == name) return model;
  return nullptr;
}

bool model::searchModel(DgnModelRefP model) {
  if (model == nullptr) return false;
  // Compares addresses and does not read through `model`, so a pointer to a model that has gone
  // may be passed.
  for (DgnModelRefP each : model::current().models) {
    if (each == model) {
      // Remembers the hit as the model found last; install() drops it through hint::forget() when
      // the design changes. A miss leaves the hint alone.
      hint::modelFoundLast = model;
      return true;
    }
  }
  return false;
}

}  // namespace hst
