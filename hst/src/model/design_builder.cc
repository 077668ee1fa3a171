// The design builder: elements written straight into the model's store, entity by entity.
#include "model/design_builder.h"

#include "util/memory.h"

#include "model/design_limits.h"
#include "model/design_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace hst::model {
namespace {

using model::limits::kMaxComponents;
using model::limits::kMaxElementId;
using model::limits::kMaxLevelId;
using model::limits::kMaxStore;
using model::limits::kMaxTagName;
using model::limits::kMaxTags;
using model::limits::kMaxTagSetName;
// Counts the complex elements open at once, the outermost included. openComponents refuses to open
// one more when open_ already holds this many.
constexpr size_t kMaxNesting = model::limits::kMaxNesting;

// Every broken rule in this code ends here. Only the size check in finishElement passes tooBig as
// true, so a caller can tell an element it could store in a smaller form from every other refusal.
[[noreturn]] void fail(const std::string& message, bool tooBig = false) {
  throw BuildError{message, tooBig};
}

// A string_view search covers the whole length, so a zero in the middle is found and does not end
// the text early.
bool hasZero(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

void checkName(std::string_view name, const char* what) {
  if (name.empty()) fail(std::string(what) + ": expected a name, not an empty text");
  if (hasZero(name)) fail(std::string(what) + ": a zero character is not allowed");
}

// Overwrites sizeof(T) bytes, and T is deduced from the argument. The value must therefore have
// exactly the field's type: a count passed as size_t instead of uint16_t would also overwrite the
// fields after it. Nothing checks that at + sizeof(T) lies within the store, and T must be
// trivially copyable.
template <typename T>
void put(std::vector<uint8_t>& store, size_t at, const T& value) {
  std::memcpy(store.data() + at, &value, sizeof value);
}

// The copy avoids reading a T through a pointer into a byte vector, which the language's aliasing
// rules do not allow. As with put, the caller vouches for the offset.
template <typename T>
T get(const std::vector<uint8_t>& store, size_t at) {
  T value;
  std::memcpy(&value, store.data() + at, sizeof value);
  return value;
}

// A quarter of physical memory, at most kMaxStore (and kMaxStore when the system does not say).
size_t defaultStoreLimit() {
  static const size_t limit = [] {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return size_t{kMaxStore};
    // Dividing before multiplying keeps the product small. With 1,048,576 pages of 4096 bytes, a
    // quarter is 262,144 pages, which gives 1 GiB.
    return std::min<size_t>(static_cast<size_t>(pages) / 4 * static_cast<size_t>(pageSize), kMaxStore);
  }();
  return limit;
}

}  // namespace

// levelKnown_ is indexed directly by level id, so it has one slot more than the highest id. Slot 0
// is never set, because addLevel refuses id 0.
DesignBuilder::DesignBuilder()
    : design_(std::make_unique<model::Design>()),
      levelKnown_(kMaxLevelId + 1, 0),
      storeLimit_(defaultStoreLimit()) {
  auto model = std::make_unique<DgnModel>();
  model->name = "Default";
  // The plain pointer is taken before the unique_ptr is moved into owned. The model itself stays
  // where it is on the heap, so model_, models and active all go on pointing to it.
  model_ = model.get();
  design_->models.push_back(model_);
  design_->owned.push_back(std::move(model));
  design_->active = model_;
}

// The destructor and the moves are defined here because deleting a model::Design through its
// unique_ptr needs the complete type, which the header forward-declares.
DesignBuilder::~DesignBuilder() = default;
// Moving is sound member by member because the design lives on the heap, so the copied model_
// still points into it. The builder moved from keeps its model_ pointer but owns no design: only
// destroy it or assign to it.
DesignBuilder::DesignBuilder(DesignBuilder&&) noexcept = default;
DesignBuilder& DesignBuilder::operator=(DesignBuilder&&) noexcept = default;

void DesignBuilder::reserve(size_t storeBytes, size_t elements) {
  std::vector<uint8_t>& store = model_->store;
  // Only what is written becomes resident. The store is written from its start to its end, so it needs no
  // large pages, whose first touch costs far more on some machines (the system clears 2 MiB at a time).
  store.reserve(std::min<size_t>(storeBytes, kMaxStore));
  model_->positions.reserve(elements);
  // Every committed element passes through this list once, those without an id during finish, so
  // it gets the same room as positions.
  unindexed_.reserve(elements);
}

std::string sizeText(size_t bytes) {
  // Both units round down: 15,728,640 bytes read "15 MiB", 5,242,880 read "5120 KiB", and 1000
  // read "0 KiB".
  return bytes >= (size_t{10} << 20) ? std::to_string(bytes >> 20) + " MiB"
                                     : std::to_string(bytes >> 10) + " KiB";
}

std::string storeLimitText(size_t bytes) {
  return sizeText(bytes) +
         " (the host's limit of the element store: a quarter of physical memory, at most 4 GiB)";
}

void DesignBuilder::setStoreLimit(size_t bytes) {
  // A limit above kMaxStore is lowered to it, since element positions are kept as 32-bit offsets.
  // A limit below the present store size drops nothing, but the next finishElement fails.
  storeLimit_ = std::min<size_t>(bytes, kMaxStore);
}

// --- Tables

void DesignBuilder::addLevel(const Level& level) {
  // This range check has to come first, because the id is used below as an index into levelKnown_.
  if (level.id < 1 || level.id > kMaxLevelId)
    fail("level id " + std::to_string(level.id) + " is not 1 to 65535");
  checkName(level.name, "level");
  if (level.color > 255) fail("level colour " + std::to_string(level.color) + " is not 0 to 255");
  if (level.style >= HST_STYLE_BYCELL)
    fail("level line style " + std::to_string(level.style) + " is reserved");
  if (level.weight > 31) fail("level weight " + std::to_string(level.weight) + " is not 0 to 31");
  // The id is checked before the name goes into levelNames_. The other way round, a level refused
  // for its id would leave its name behind and block a later level of that name.
  if (levelKnown_[level.id] != 0) fail("level id " + std::to_string(level.id) + " is used twice");
  if (!levelNames_.insert(level.name).second) fail("level name \"" + level.name + "\" is used twice");
  model_->levels.push_back(level);
  levelKnown_[level.id] = 1;
}

void DesignBuilder::addLineStyle(const LineStyle& style) {
  if (style.number >= HST_STYLE_BYCELL) fail("line style " + std::to_string(style.number) + " is reserved");
  checkName(style.name, "line style");
  if (!styleNumbers_.insert(style.number).second)
    fail("line style " + std::to_string(style.number) + " is used twice");
  model_->lineStyles.push_back(style);
}

namespace {

// A tag definition on its own: its name and type (the set checks that names are unique).
void checkTagDef(const TagDef& def) {
  checkName(def.name, "tag");
  if (def.name.size() > kMaxTagName) fail("a tag name has at most " + std::to_string(kMaxTagName) + " bytes");
  // The test is a range, so the tag type numbers must stay consecutive from kTagString to
  // kTagDouble.
  if (def.type < model::kinds::kTagString || def.type > model::kinds::kTagDouble) fail("unknown tag type");
}

}  // namespace

void DesignBuilder::addTagSet(const TagSet& set) {
  checkName(set.name, "tag set");
  // The tags dialog and its criteria hold a set name of 32 bytes, cut at its first ".".
  if (set.name.size() > kMaxTagSetName)
    fail("a tag set name has at most " + std::to_string(kMaxTagSetName) + " bytes");
  if (set.name.find('.') != std::string::npos) fail("a tag set name holds no \".\"");
  if (findTagSet(set.name) >= 0) fail("tag set \"" + set.name + "\" is used twice");
  if (set.tags.size() > kMaxTags) fail("a tag set holds at most " + std::to_string(kMaxTags) + " tags");
  // The index is built on the side, and the model and the lookup tables are touched only after the
  // last check, so a refused set leaves nothing behind.
  SetIndex index;
  index.byName.reserve(set.tags.size());
  for (size_t i = 0; i < set.tags.size(); ++i) {
    checkTagDef(set.tags[i]);
    if (!index.byName.emplace(set.tags[i].name, static_cast<uint32_t>(i)).second)
      fail("tag \"" + set.tags[i].name + "\" is used twice in its set");
  }
  index.written.resize(set.tags.size());
  // With this cap the largest set index is 65534, which fits the 16-bit fields of PendingTag and
  // TagHost and its 16 bits in addTag's key.
  if (model_->tagSets.size() >= 65535) fail("too many tag sets");
  model_->tagSets.push_back(set);
  // setIndexes_ runs parallel to model_->tagSets: the same index must mean the same set in both,
  // and tagSetIndex_ stores that index.
  setIndexes_.push_back(std::move(index));
  tagSetIndex_.emplace(set.name, static_cast<int>(model_->tagSets.size() - 1));
}

void DesignBuilder::addTagDef(std::string_view setName, const TagDef& def) {
  // Checked before the set is looked up, so that a bad definition does not leave a new, empty set
  // behind.
  checkTagDef(def);
  int index = findTagSet(setName);
  if (index < 0) {
    addTagSet(TagSet{std::string(setName), {}});
    index = static_cast<int>(model_->tagSets.size() - 1);
  }
  // Taken only after addTagSet, whose push_back may move the sets and would leave an earlier
  // reference dangling.
  TagSet& set = model_->tagSets[index];
  SetIndex& tags = setIndexes_[index];
  if (set.tags.size() >= kMaxTags) fail("a tag set holds at most " + std::to_string(kMaxTags) + " tags");
  // A new tag's index is the present number of tags. The name, the definition and the empty list
  // in written are added together, so that this index fits all three.
  if (!tags.byName.emplace(def.name, static_cast<uint32_t>(set.tags.size())).second)
    fail("tag \"" + def.name + "\" is used twice in its set");
  set.tags.push_back(def);
  tags.written.emplace_back();
}

bool DesignBuilder::retypeTag(std::string_view setName, std::string_view tagName, uint16_t type) {
  const int setIndex = findTagSet(setName);
  if (setIndex < 0) return false;
  const int tagIndex = findTag(setIndex, tagName);
  if (tagIndex < 0) return false;
  TagDef& def = model_->tagSets[setIndex].tags[tagIndex];
  if (def.type == type) return true;
  // This is the one change that can be made to stored values, because a tag body has room for both
  // an integer and a double and the element keeps its size.
  const bool toDouble = def.type == model::kinds::kTagInt32 && type == model::kinds::kTagDouble;
  // Every value so far is of the old type: it can stay only when the elements keep their size.
  const std::vector<uint32_t>& written = setIndexes_[setIndex].written[tagIndex];
  bool pendingValues = false;
  for (const PendingTag& tag : pending_)
    pendingValues = pendingValues || (tag.setIndex == setIndex && tag.tagIndex == tagIndex);
  // Any other change is allowed only while the tag has no values, neither written nor pending.
  // Both loops below then find nothing to do.
  if (!toDouble && (!written.empty() || pendingValues)) return false;
  for (size_t pos : written) {
    const size_t body = pos + sizeof(HstElementHeader);
    // The integer is read before its field is cleared. A stored 7 ends up with the new type,
    // integer 0 and number 7.0; a double holds every 32-bit integer exactly.
    const int32_t integer = get<int32_t>(model_->store, body + offsetof(model::kinds::TagBody, integer));
    put(model_->store, body + offsetof(model::kinds::TagBody, valueType), type);
    put(model_->store, body + offsetof(model::kinds::TagBody, integer), int32_t{0});
    put(model_->store, body + offsetof(model::kinds::TagBody, number), static_cast<double>(integer));
  }
  // Pending values are not in the store yet. Their integer may stay as it is, since writeTag
  // copies it only for the integer types.
  for (PendingTag& tag : pending_)
    if (tag.setIndex == setIndex && tag.tagIndex == tagIndex)
      tag.value.number = static_cast<double>(tag.value.integer);
  // Changed last, once all values fit the new type; writeTag reads the type from here when it
  // stores the pending tags.
  def.type = type;
  return true;
}

int DesignBuilder::findTagSet(std::string_view name) const {
  auto found = tagSetIndex_.find(name);
  return found == tagSetIndex_.end() ? -1 : found->second;
}

int DesignBuilder::findTag(int setIndex, std::string_view name) const {
  const auto& byName = setIndexes_[setIndex].byName;
  auto found = byName.find(name);
  return found == byName.end() ? -1 : static_cast<int>(found->second);
}

// --- Elements

void DesignBuilder::beginEntity() {
  // These sizes are the marks rollbackEntity cuts back to. The store, positions and tagHosts_ only
  // grow within an entity, so everything past the marks belongs to it.
  entityStore_ = model_->store.size();
  entityElements_ = model_->positions.size();
  entityTagHosts_ = tagHosts_.size();
  clearEntityIds();
}

std::vector<uint8_t>& DesignBuilder::startElement(const HstElementHeader& header, uint64_t id) {
  // This must come before elementStart_ is taken, because the tag elements are appended to the
  // same store. Tags given inside a complex element wait until open_ is empty, so they never land
  // among its components.
  if (open_.empty()) flushTags();  // the tags of the last top-level element follow it
  if (header.level > kMaxLevelId || levelKnown_[header.level] == 0)
    fail("unknown level " + std::to_string(header.level));
  if (id > kMaxElementId) fail("element id " + std::to_string(id) + " is above 2^53 - 1");
  if (id != 0 && idUsed(id)) fail("element id " + std::to_string(id) + " is used twice");
  // Raised even if the entity is dropped later, and never lowered. It is thus an upper bound of
  // the ids in use, which is all that idUsed and finish need.
  if (id > highestId_) highestId_ = id;

  HstElementHeader h = header;
  if (!open_.empty()) h.flags |= HST_ELEMENT_COMPLEX_COMPONENT;
  // The sizes and the component count are known only later: finishElement and closeComponents
  // write them into the store. An id of 0 stays until finish replaces it.
  h.sizeWords = 0;
  h.attrOffset = 0;
  h.elementId = id;
  h.componentCount = 0;
  h.reserved = 0;
  std::vector<uint8_t>& store = model_->store;
  elementStart_ = store.size();
  const auto* bytes = reinterpret_cast<const uint8_t*>(&h);
  store.insert(store.end(), bytes, bytes + sizeof h);
  currentId_ = id;
  currentType_ = h.type;
  inElement_ = true;
  // Zero can stand for "endBody was not called", because a real body end lies after the header and
  // is never 0.
  bodyEnd_ = 0;
  return store;
}

void DesignBuilder::endBody() {
  std::vector<uint8_t>& store = model_->store;
  // Rounds the length up to a multiple of 8: 61 bytes become 64, and 64 stay 64. Every element
  // starts on an 8-byte boundary, as the one before it was padded too.
  store.resize(elementStart_ + ((store.size() - elementStart_ + 7) & ~size_t{7}), 0);
  bodyEnd_ = store.size();
}

uint32_t DesignBuilder::finishElement() {
  std::vector<uint8_t>& store = model_->store;
  const size_t bytes = (store.size() - elementStart_ + 7) & ~size_t{7};
  // Cleared before the checks, so that after a failure idUsed no longer counts this element's id.
  // The bytes already appended stay in the store until rollbackEntity cuts them off.
  inElement_ = false;
  if (bytes > HST_MAX_ELEMENT_BYTES)
    fail("the element takes " + std::to_string(bytes) + " bytes, more than " +
             std::to_string(HST_MAX_ELEMENT_BYTES),
         true);
  if (elementStart_ + bytes > kMaxStore) fail("the model's elements take more than 4 GiB");
  if (elementStart_ + bytes > storeLimit_)
    fail("the model's elements take more than " + storeLimitText(storeLimit_));
  // Only the innermost open element is asked, because the rule concerns direct components. A type
  // of 0 accepts any.
  if (!open_.empty() && open_.back().componentType != 0 && currentType_ != open_.back().componentType)
    fail("a complex element of this kind holds only elements of type " +
         std::to_string(open_.back().componentType));
  store.resize(elementStart_ + bytes, 0);
  // Sizes are stored in 2-byte words: an element of 64 bytes has 32.
  const uint32_t words = static_cast<uint32_t>(bytes / 2);
  put(store, elementStart_ + offsetof(HstElementHeader, sizeWords), words);
  // Without endBody the linkages start where the element ends, which means there are none.
  const uint32_t attrWords = bodyEnd_ != 0 ? static_cast<uint32_t>((bodyEnd_ - elementStart_) / 2) : words;
  put(store, elementStart_ + offsetof(HstElementHeader, attrOffset), attrWords);
  const uint32_t pos = static_cast<uint32_t>(elementStart_);
  // positions and entityIds_ must grow together here; commitEntity pairs them by index.
  model_->positions.push_back(pos);
  entityIds_.push_back(currentId_);
  return pos;
}

void DesignBuilder::rewriteBody(uint32_t pos, const void* body, size_t bytes) {
  const std::vector<uint8_t>& store = model_->store;
  if (size_t{pos} + sizeof(HstElementHeader) > store.size()) fail("no element at " + std::to_string(pos));
  // The start of the linkages, in bytes, bounds the body, so a rewrite cannot run into them.
  // Multiplying by a size_t keeps the product from wrapping at 32 bits. The position must be the
  // start of an element; the check above only makes sure that a header fits there.
  const size_t attr = get<uint32_t>(store, pos + offsetof(HstElementHeader, attrOffset)) * size_t{2};
  if (sizeof(HstElementHeader) + bytes > attr) fail("the element's body is shorter");
  std::memcpy(model_->store.data() + pos + sizeof(HstElementHeader), body, bytes);
}

void DesignBuilder::openComponents(uint32_t headerPos) {
  if (model_->positions.empty() || model_->positions.back() != headerPos)
    fail("components follow the element finished last");
  if (open_.size() >= kMaxNesting)
    fail("complex elements nest more than " + std::to_string(kMaxNesting) + " deep");
  // Reads the type as the first two bytes of the header, so it must remain the first field of
  // HstElementHeader.
  const model::kinds::KindDef* kind = model::kinds::findKindByType(get<uint16_t>(model_->store, headerPos));
  if (kind == nullptr || !kind->complex) fail("an element of this type holds no components");
  // Stores the header's index in positions, not its offset, because closeComponents counts the
  // components from that index.
  open_.push_back(Open{static_cast<uint32_t>(model_->positions.size() - 1), kind->componentType});
}

void DesignBuilder::closeComponents() {
  // Requires an open element: back() on an empty list is undefined.
  const Open top = open_.back();
  open_.pop_back();
  // Everything finished after the header counts, nested components too. With the header at index 4
  // and 9 positions, the count is 4. The check below keeps the count within the 16-bit field.
  const size_t count = model_->positions.size() - top.index - 1;
  if (count > kMaxComponents)
    fail("a complex element holds at most 65535 components, not " + std::to_string(count));
  put(model_->store, model_->positions[top.index] + offsetof(HstElementHeader, componentCount),
      static_cast<uint16_t>(count));
}

size_t DesignBuilder::room() const {
  if (open_.empty()) return SIZE_MAX;
  // The outermost open element counts every element added under it.
  const size_t count = model_->positions.size() - open_.front().index - 1;
  // Inner elements have at most as many as the outermost, so it alone decides. With it at index 10
  // and 111 positions, 100 places are taken.
  return count >= kMaxComponents ? 0 : kMaxComponents - count;
}

void DesignBuilder::addTag(uint32_t hostPos, std::string_view setName, std::string_view tagName,
                           const TagValue& value, uint64_t id) {
  const int setIndex = findTagSet(setName);
  if (setIndex < 0) fail("unknown tag set \"" + std::string(setName) + "\"");
  const TagSet& set = model_->tagSets[setIndex];
  const int tagIndex = findTag(setIndex, tagName);
  if (tagIndex < 0) fail("tag set \"" + set.name + "\" has no tag \"" + std::string(tagName) + "\"");
  // One host, set and tag: one key (positions are 32-bit, set and tag indices 16-bit).
  const uint64_t key = uint64_t{hostPos} << 32 | uint64_t(setIndex) << 16 | uint64_t(tagIndex);
  if (pendingKeys_.count(key) != 0)
    fail("tag \"" + set.name + "." + std::string(tagName) + "\" is given twice");
  PendingTag tag{hostPos, static_cast<uint16_t>(setIndex), static_cast<uint16_t>(tagIndex), value, {}, id};
  switch (set.tags[tagIndex].type) {
    case model::kinds::kTagString:
      if (hasZero(value.text)) fail("a zero character is not allowed");
      tag.text = value.text;
      break;
    case model::kinds::kTagInt16:
      if (value.integer < INT16_MIN || value.integer > INT16_MAX) fail("the value does not fit a 16-bit tag");
      break;
    case model::kinds::kTagInt32:
      if (value.integer < INT32_MIN || value.integer > INT32_MAX) fail("the value does not fit a 32-bit tag");
      break;
    default:
      if (!std::isfinite(value.number)) fail("the value is not a finite number");
      break;
  }
  // The view points to the caller's memory, which may be gone when the tag is written. Only the
  // owned copy in text is kept.
  tag.value.text = {};
  pending_.push_back(std::move(tag));
  // Recorded after all checks, so a tag refused for its value can be given again with a better
  // one.
  pendingKeys_.insert(key);
}

void DesignBuilder::flushTags() {
  if (pending_.empty()) return;
  // Taken out first: writing a tag element starts an element, which flushes again. The two lists trade
  // their room, so that a warm builder stores tags without allocating.
  writing_.swap(pending_);
  pendingKeys_.clear();
  for (const PendingTag& tag : writing_) writeTag(tag);
  writing_.clear();
}

void DesignBuilder::writeTag(const PendingTag& pending) {
  const TagSet& set = model_->tagSets[pending.setIndex];
  const TagDef& def = set.tags[pending.tagIndex];
  // All fields start at zero, and the host id stays zero until finish, because the host may not
  // have its id yet.
  model::kinds::TagBody body{};
  body.valueType = def.type;
  if (def.type == model::kinds::kTagInt16 || def.type == model::kinds::kTagInt32)
    body.integer = static_cast<int32_t>(pending.value.integer);
  if (def.type == model::kinds::kTagDouble) body.number = pending.value.number;
  HstElementHeader header{};
  header.type = model::kinds::kTag;
  // A tag lies on its host's level, which startElement has already accepted once.
  header.level = get<uint32_t>(model_->store, pending.hostPos + offsetof(HstElementHeader, level));
  std::vector<uint8_t>& out = startElement(header, pending.id);
  model::kinds::encodeTag(out, body, set.name, def.name, pending.text);
  const uint32_t pos = finishElement();
  tagHosts_.push_back(TagHost{pos, pending.hostPos, pending.setIndex, pending.tagIndex});
  // Elements are written at rising offsets, so each list stays ascending, and rollbackEntity can
  // rely on the newest being last.
  setIndexes_[pending.setIndex].written[pending.tagIndex].push_back(pos);
}

void DesignBuilder::commitEntity() {
  // Comes first, so that the tag elements are among those sorted below. All components must be
  // closed by now: with one still open, startElement would flag the tag elements as components.
  flushTags();
  std::vector<uint32_t>& positions = model_->positions;
  for (size_t i = entityElements_; i < positions.size(); ++i) {
    // entityIds_ counts from the start of the entity: with 100 elements before it, position 102
    // pairs with entry 2.
    const uint64_t id = entityIds_[i - entityElements_];
    if (id == 0)
      needId_.push_back(positions[i]);
    else
      unindexed_.push_back(IdIndex::entryOf(id, positions[i]));
  }
  clearEntityIds();
}

void DesignBuilder::rollbackEntity() {
  // Cutting off the ends is enough, since none of the entity's ids are in the id index before the
  // commit.
  model_->store.resize(entityStore_);
  model_->positions.resize(entityElements_);
  for (size_t i = tagHosts_.size(); i > entityTagHosts_; --i) {
    const TagHost& dropped = tagHosts_[i - 1];
    setIndexes_[dropped.set].written[dropped.index].pop_back();  // the entity's are the last of each list
  }
  tagHosts_.resize(entityTagHosts_);
  clearEntityIds();
  open_.clear();
  pending_.clear();
  pendingKeys_.clear();
  inElement_ = false;
}

bool DesignBuilder::idUsed(uint64_t id) const {
  // Ids usually come in rising order: one above every id given needs no look-up.
  if (id > highestId_) return false;
  // Committed elements may still be waiting in unindexed_, and the look-up below would miss them.
  indexIds();
  if (model_->positionById.find(model_->store, id) != kNoPosition) return true;
  // The element being written enters entityIds_ only in finishElement, so its id is compared
  // separately.
  if (inElement_ && currentId_ == id) return true;
  // A small entity is searched; a large one keeps a set of its ids, so that its elements cost linear time.
  constexpr size_t kSearched = 32;
  if (entityIds_.size() <= kSearched)
    return std::find(entityIds_.begin(), entityIds_.end(), id) != entityIds_.end();
  // Continues where the last call stopped, so each id is inserted once: a first look-up at 33 ids
  // inserts 33, and the next at 34 inserts one.
  for (; entityIdsSeen_ < entityIds_.size(); ++entityIdsSeen_)
    entityIdSet_.insert(entityIds_[entityIdsSeen_]);
  return entityIdSet_.count(id) != 0;
}

void DesignBuilder::indexIds() const {
  // Entering ids in batches is why commitEntity only queues them. The members are mutable because
  // a look-up through the const idUsed may trigger this.
  if (unindexed_.empty()) return;
  model_->positionById.addAll(unindexed_);
  unindexed_.clear();
}

void DesignBuilder::clearEntityIds() {
  entityIds_.clear();
  // The set is filled only as entityIdsSeen_ advances, so at 0 it is empty already and small
  // entities skip the clearing.
  if (entityIdsSeen_ == 0) return;
  entityIdSet_.clear();
  entityIdsSeen_ = 0;
}

void DesignBuilder::setIdFloor(uint64_t floor) {
  // Used only in finish; ids given by the caller may still lie below it.
  idFloor_ = floor;
}

void DesignBuilder::setModel(const std::string& name, bool master, double uorPerSub) {
  model_->name = name;
  model_->master = master;
  model_->uorPerSub = uorPerSub;
}

void DesignBuilder::setDxfHandleLimit(uint64_t limit) {
  model_->dxfHandleLimit = limit;
}

void DesignBuilder::setSymbologyTable(SymbologyTable table) {
  model_->symbologyTable = table;
}

std::unique_ptr<model::Design> DesignBuilder::finish() {
  std::vector<uint8_t>& store = model_->store;
  // Elements without an id get fresh ones, above every id given.
  uint64_t highest = std::max(highestId_, idFloor_);
  // Ids are handed out in the order the elements were committed. With 40 as the highest id given
  // and a floor of 100, the first is 101.
  for (uint32_t pos : needId_) {
    const uint64_t id = ++highest;
    put(store, pos + offsetof(HstElementHeader, elementId), id);
    unindexed_.push_back(IdIndex::entryOf(id, pos));
  }
  // Every id is unique (startElement refused the rest): the index is made of them all in one pass.
  indexIds();
  unindexed_ = {};
  // Now that every host has its id, the tag elements can name it.
  for (const TagHost& each : tagHosts_) {
    // Read back from the store, so it is right both for ids the caller gave and for those just
    // assigned above.
    const uint64_t hostId = get<uint64_t>(store, each.host + offsetof(HstElementHeader, elementId));
    put(store, each.tag + sizeof(HstElementHeader) + offsetof(model::kinds::TagBody, hostId), hostId);
    model_->tagsByHost[hostId].push_back(each.tag);
  }
  // The store is complete: give back what was reserved for it and not used.
  util::releaseUnused(store);
  model_->positions.shrink_to_fit();
  needId_ = {};
  tagHosts_ = {};
  setIndexes_ = {};
  // The model belongs to the design being handed over, so the builder must not reach it any more.
  // Calls that use the model are not allowed after this.
  model_ = nullptr;
  return std::move(design_);
}

}  // namespace hst::model
