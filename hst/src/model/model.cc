// The public model and level calls, the level-table edits and the element store.
#include <hst/level.h>
#include <hst/model.h>
#include <hst/text.h>

#include "model/design.h"
#include "model/design_state.h"
#include "model/element_kinds.h"
#include "model/symbology.h"
#include "system/events.h"

#include <algorithm>
#include <cstring>

namespace hst::model {
namespace {

// Every element read asks for its level, so levels are found through a table by id, made on the first
// look-up after an edit.
Level* mutableLevel(DgnModelRefP model, uint32_t id) {
  // Returns null for a model that is not open and for an id that is not in its table. The pointer
  // goes into model->levels, so it holds only until that vector is next changed.
  if (!isModel(model)) return nullptr;
  // levelsChanged only clears this flag, so a run of edits costs one rebuild, at the next look-up.
  if (!model->levelSlotsBuilt) {
    uint32_t highest = 0;
    for (const Level& level : model->levels) highest = std::max(highest, level.id);
    // Slots hold the level's index + 1 in 16 bits, so that 0 can mean "no level"; more than 65535
    // levels would not fit, and the table then stays empty. Levels 1, 5 and 9, in that order, give
    // 10 slots, with slot 5 holding 2. A model without levels still gets one zero slot, which
    // keeps it apart from the too-large case.
    model->levelSlots.assign(model->levels.size() <= 65535 ? size_t{highest} + 1 : 0, 0);
    for (size_t i = 0; i < model->levels.size() && !model->levelSlots.empty(); ++i)
      model->levelSlots[model->levels[i].id] = static_cast<uint16_t>(i + 1);
    model->levelSlotsBuilt = true;
  }
  if (id < model->levelSlots.size()) {
    const uint16_t slot = model->levelSlots[id];
    return slot == 0 ? nullptr : &model->levels[slot - 1u];
  }
  // A table that was built reaches the highest id, so an id past its end is no level and needs no
  // search.
  if (!model->levelSlots.empty()) return nullptr;
  for (Level& level : model->levels)  // a table too large for slots
    if (level.id == id) return &level;
  return nullptr;
}

// Must follow every edit that adds, removes or moves levels, because the slots hold indices.
// Renaming and locking move nothing, so they do without it.
void levelsChanged(DgnModelRefP model) {
  model->levelSlotsBuilt = false;
}

// Walks the elements until one is on the level, so a level that is not in use costs a pass over
// the whole model.
bool levelInUse(DgnModelRefP model, uint32_t id) {
  for (uint32_t pos : model->positions) {
    uint32_t level;
    // Copies just the level field out of the raw bytes, without forming a header pointer into the
    // store.
    std::memcpy(&level, model->store.data() + pos + offsetof(HstElementHeader, level), sizeof level);
    if (level == id) return true;
  }
  return false;
}

// A std::string can hold a NUL, but names are handed out through c_str(), which would end at it.
bool validName(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

// Ids start at 1 because level masks use bit id - 1; the upper bound also keeps the slot table at
// 65536 entries or fewer.
bool validLevel(const Level& level) {
  return level.id >= 1 && level.id <= 65535 && validName(level.name) && level.color <= 255;
}

// Callers raise the event last, after the edit and levelsChanged, so that whoever answers it finds
// the new table.
void raise(int id, DgnModelRefP model, uint32_t levelId, intptr_t code) {
  system::raiseSystemFunction(id, reinterpret_cast<intptr_t>(model), static_cast<intptr_t>(levelId), code);
}

}  // namespace

// Gives the index in model->positions of the element that starts exactly at `filePos`, or -1. The
// binary search relies on the positions being in ascending order: with 0, 64 and 160, position 64
// gives 1, while 100 lands on 160, is not equal and gives -1.
ptrdiff_t searchIndex(DgnModelRefP model, uint32_t filePos) {
  if (!isModel(model)) return -1;
  // Look-ups mostly ask for the element looked up last or the next, as a scan and the reads that follow do.
  const ptrdiff_t hinted = hintedIndex(model, filePos);
  if (hinted >= 0) return hinted;
  const std::vector<uint32_t>& positions = model->positions;
  auto found = std::lower_bound(positions.begin(), positions.end(), filePos);
  if (found == positions.end() || *found != filePos) return -1;
  // Only a search that succeeded gets here, so the hint is not set to an index where nothing was
  // found.
  model->hint.index = static_cast<size_t>(found - positions.begin());
  return static_cast<ptrdiff_t>(model->hint.index);
}

const Level* searchLevel(DgnModelRefP model, uint32_t id) {
  return mutableLevel(model, id);
}

// Compares names byte for byte, so case matters, and takes time in proportion to the number of
// levels.
const Level* findLevelByName(DgnModelRefP model, const std::string& name) {
  if (!isModel(model)) return nullptr;
  for (const Level& level : model->levels)
    if (level.name == name) return &level;
  return nullptr;
}

StatusInt addLevel(DgnModelRefP model, const Level& level) {
  if (!isModel(model) || !validLevel(level)) return HST_ERR_BAD_ARG;
  // Both the id and the name must be new: look-ups by either one expect a single answer.
  if (findLevel(model, level.id) != nullptr || findLevelByName(model, level.name) != nullptr)
    return HST_ERR_EXISTS;
  // Appending can move the vector's storage, so Level pointers obtained earlier must not be used
  // after this.
  model->levels.push_back(level);
  levelsChanged(model);
  raise(system::kSysLevelTable, model, level.id, 2);
  return HST_SUCCESS;
}

StatusInt removeLevel(DgnModelRefP model, uint32_t id) {
  if (!isModel(model)) return HST_ERR_BAD_ARG;
  if (findLevel(model, id) == nullptr) return HST_ERR_NOT_FOUND;
  // A level that still has elements is kept, since they would otherwise refer to an id with no
  // entry in the table.
  if (levelInUse(model, id)) return HST_ERROR;
  // Erasing shifts the later levels down by one, which makes their slots wrong until levelsChanged
  // has the table rebuilt.
  std::erase_if(model->levels, [id](const Level& level) { return level.id == id; });
  levelsChanged(model);
  raise(system::kSysLevelTable, model, id, 2);
  return HST_SUCCESS;
}

StatusInt renameLevel(DgnModelRefP model, uint32_t id, const std::string& name) {
  if (!isModel(model) || !validName(name)) return HST_ERR_BAD_ARG;
  Level* level = mutableLevel(model, id);
  if (level == nullptr) return HST_ERR_NOT_FOUND;
  const Level* holder = findLevelByName(model, name);
  // Finding the level itself is no clash: renaming it to the name it already has succeeds, and
  // still raises the event.
  if (holder != nullptr && holder != level) return HST_ERR_EXISTS;
  level->name = name;
  raise(system::kSysLevelChange, model, id, 1);
  return HST_SUCCESS;
}

// The event is raised even when the level already has the requested state.
StatusInt setLevelLocked(DgnModelRefP model, uint32_t id, bool locked) {
  if (!isModel(model)) return HST_ERR_BAD_ARG;
  Level* level = mutableLevel(model, id);
  if (level == nullptr) return HST_ERR_NOT_FOUND;
  level->locked = locked;
  raise(system::kSysLevelChange, model, id, 1);
  return HST_SUCCESS;
}

// Replaces the whole table or nothing: every check comes before the assignment, so an error leaves
// the old levels as they were.
StatusInt reloadLevels(DgnModelRefP model, const std::vector<Level>& levels) {
  if (!isModel(model)) return HST_ERR_BAD_ARG;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (!validLevel(levels[i])) return HST_ERR_BAD_ARG;
    // Compares each level with all those before it, so the work grows with the square of the
    // list's length.
    for (size_t j = 0; j < i; ++j)
      if (levels[j].id == levels[i].id || levels[j].name == levels[i].name) return HST_ERR_EXISTS;
  }
  // Only levels that would disappear are looked for among the elements. Going from ids 1, 2, 3 to
  // 2, 3, 4 checks level 1 alone; what changes in a kept level does not matter here.
  for (const Level& old : model->levels) {
    bool kept = std::any_of(levels.begin(), levels.end(), [&](const Level& l) { return l.id == old.id; });
    if (!kept && levelInUse(model, old.id)) return HST_ERROR;
  }
  model->levels = levels;
  levelsChanged(model);
  // Level id 0, which validLevel refuses, is passed because the change is not about a single
  // level.
  raise(system::kSysLevelChange, model, 0, 1);
  return HST_SUCCESS;
}

size_t elementCount(DgnModelRefP model) {
  return isModel(model) ? model->positions.size() : 0;
}

uint32_t endPosition(DgnModelRefP model) {
  return isModel(model) ? static_cast<uint32_t>(model->store.size()) : 0;
}

// The pointer goes straight into model->store and is good only while the store's bytes stay where
// they are.
const HstElementHeader* searchElement(DgnModelRefP model, uint32_t filePos) {
  if (elementIndex(model, filePos) < 0) return nullptr;
  // Every element starts at a multiple of 8 bytes of a heap block, so the header is aligned.
  return reinterpret_cast<const HstElementHeader*>(model->store.data() + filePos);
}

uint32_t nextPosition(DgnModelRefP model, uint32_t filePos) {
  const HstElementHeader* element = elementAt(model, filePos);
  // sizeWords counts 2-byte words: an element at 160 with 40 words is followed by position 240.
  // The result is not checked to be the start of an element.
  return element == nullptr ? kNoPosition : filePos + element->sizeWords * 2;
}

// Tries the cheap answers first: the recent elements, then the element at the hint, and only then
// the id index.
uint32_t searchById(DgnModelRefP model, uint64_t elementId) {
  if (!isModel(model)) return kNoPosition;
  // The id asked for is mostly that of the element just read (copied or looked up), or the one found last.
  const uint32_t recent = recentElementById(model, elementId);
  if (recent != kNoPosition) return recent;
  const std::vector<uint8_t>& store = model->store;
  // The hint's index can lie past the end, as in a model without elements, so it is checked before
  // it is used.
  if (model->hint.index < model->positions.size() &&
      IdIndex::idAt(store, model->positions[model->hint.index]) == elementId)
    return model->positions[model->hint.index];
  const uint32_t pos = model->positionById.find(model->store, elementId);
  // Only an id that was found is remembered; a miss leaves the previous memo in place.
  if (pos != kNoPosition) {
    model->hint.foundId = elementId;
    model->hint.foundPos = pos;
  }
  return pos;
}

StatusInt copyElement(void* buffer, size_t bufferSize, DgnModelRefP model, uint32_t filePos, size_t* sizeP) {
  if (buffer == nullptr) return HST_ERR_BAD_ARG;
  const HstElementHeader* element = elementAt(model, filePos);
  if (element == nullptr) return HST_ERR_NOT_FOUND;
  // The element already found is passed along with the buffer size, which is not examined here.
  return copyFound(buffer, bufferSize, model, element, filePos, sizeP);
}

HeaderFields headerFields(const HstElementHeader& element) {
  return HeaderFields{element.level, element.color, element.style, element.weight, element.flags};
}

// Overwrites the fields in place. Sizes, ids and positions do not change, so the tables built on
// them stay valid, and the new revision marks the edit. REQUIRES: a model of the open design and
// index < model->positions.size(); neither is checked.
void writeHeaderFields(DgnModelRefP model, size_t index, const HeaderFields& fields) {
  auto* element = reinterpret_cast<HstElementHeader*>(model->store.data() + model->positions[index]);
  element->level = fields.level;
  element->color = fields.color;
  element->style = fields.style;
  element->weight = fields.weight;
  element->flags = fields.flags;
  ++model->revision;
}

// componentCount includes the components of nested complex elements, so one addition skips the
// whole span: a header at index 4 with 3 components ends at index 8. An element without components
// ends where the next one starts.
uint32_t complexEndPosition(DgnModelRefP model, uint32_t filePos) {
  ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return kNoPosition;
  size_t end = static_cast<size_t>(index) + 1 + elementAt(model, filePos)->componentCount;
  // A span that reaches the last element has no following position, so the end of the store stands
  // in for it.
  return end >= model->positions.size() ? endPosition(model) : model->positions[end];
}

// Goes up one level of nesting only; kNoPosition means that no complex element holds this one, or
// that no element starts at `filePos`.
uint32_t complexHeaderPosition(DgnModelRefP model, uint32_t filePos) {
  ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return kNoPosition;
  const size_t holder = holderIndex(model, static_cast<size_t>(index));
  return holder == kNoIndex ? kNoPosition : model->positions[holder];
}

// Climbs from holder to holder until there is none. This ends because a header comes before its
// components, so each step goes to a lower position. An element that nothing holds is its own
// outermost.
uint32_t outermostPosition(DgnModelRefP model, uint32_t filePos) {
  if (elementIndex(model, filePos) < 0) return kNoPosition;
  uint32_t pos = filePos;
  for (uint32_t header = complexHeaderPosition(model, pos); header != kNoPosition;
       header = complexHeaderPosition(model, pos))
    pos = header;
  return pos;
}

uint32_t displayComponentPosition(DgnModelRefP model, uint32_t filePos) {
  ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return kNoPosition;
  const HstElementHeader* element = elementAt(model, filePos);
  if (element->type != model::kinds::kSolid && element->type != model::kinds::kSurface) return kNoPosition;
  const model::kinds::SolidBody* body =
      model::kinds::body<model::kinds::SolidBody>(element, size_t{element->sizeWords} * 2);
  // displayComponent counts from 0 among the components, so it must be below componentCount; this
  // also turns away an element with no components.
  if (body == nullptr || body->displayComponent >= element->componentCount) return kNoPosition;
  // The components follow their header directly, hence the + 1: a solid at index 10 with
  // displayComponent 2 gives index 13.
  return model->positions[static_cast<size_t>(index) + 1 + body->displayComponent];
}

const TagSet* findTagSet(DgnModelRefP model, const std::string& name) {
  if (!isModel(model)) return nullptr;
  for (const TagSet& set : model->tagSets)
    if (set.name == name) return &set;
  return nullptr;
}

const TagDef* findTagDef(const TagSet& set, const std::string& name) {
  for (const TagDef& tag : set.tags)
    if (tag.name == name) return &tag;
  return nullptr;
}

// Returns a reference in every case, to the shared empty list when there are no tags. Otherwise it
// refers into model->tagsByHost and lasts only as long as that entry.
const std::vector<uint32_t>& tagElementsOf(DgnModelRefP model, uint32_t filePos) {
  static const std::vector<uint32_t> none;
  if (!isModel(model) || model->tagsByHost.empty()) return none;
  const ptrdiff_t index = elementIndex(model, filePos);
  if (index < 0) return none;
  // Every element a scan passes is asked for its tags and few have any: a bit per element answers most.
  if (!model->tagHostBitsBuilt) {
    // Rounds up to whole 64-bit words: 130 elements take 3.
    model->tagHostBits.assign((model->positions.size() + 63) / 64, 0);
    for (const auto& [hostId, tags] : model->tagsByHost) {
      const ptrdiff_t host = elementIndex(model, findElementById(model, hostId));
      // A host id with no element in this model is skipped. Host index 70 sets bit 6 of word 1.
      if (host >= 0) model->tagHostBits[static_cast<size_t>(host) / 64] |= uint64_t{1} << (host % 64);
    }
    model->tagHostBitsBuilt = true;
    elementIndex(model, filePos);  // back to the element asked for
  }
  if (hostsNoTags(model, static_cast<size_t>(index))) return none;
  const HstElementHeader* element = elementAt(model, filePos);
  // The bits go by index but the tag lists by element id, so the header is read to get the key.
  auto found = model->tagsByHost.find(element->elementId);
  return found == model->tagsByHost.end() ? none : found->second;
}

// Gives kNoPosition when the element is not a tag, and passes on what findElementById gives for
// the host id when it is.
uint32_t tagHostPosition(DgnModelRefP model, uint32_t filePos) {
  const HstElementHeader* element = elementAt(model, filePos);
  model::kinds::TagView tag;
  if (element == nullptr || !model::kinds::readTag(element, size_t{element->sizeWords} * 2, &tag))
    return kNoPosition;
  return findElementById(model, tag.hostId);
}

}  // namespace hst::model

extern "C" DgnModelRefP hstModelRef_getActive(void) {
  return hst::model::current().active;
}

namespace {

// hstModelRef_inMasterFile, the long way.
[[gnu::noinline]] int inMasterFile(DgnModelRefP model) {
  // isModel must come first, as it decides whether the pointer may be read. A pointer that is no
  // open model gives 0, the same answer as a model outside the master file.
  return hst::model::isModel(model) && model->master ? 1 : 0;
}

}  // namespace

// The level filter asks for every level of every element it judges: the model found last answers inline.
extern "C" int hstModelRef_inMasterFile(DgnModelRefP model) {
  if (hst::model::hint::foundLast(model)) [[likely]]
    return model->master ? 1 : 0;
  return inMasterFile(model);
}

extern "C" double hstModelRef_getUorPerSub(DgnModelRefP model) {
  // 0.0 reports a bad model, so a caller that divides by the result has to check it first.
  return hst::model::isModel(model) ? model->uorPerSub : 0.0;
}

// A model without levels succeeds with 0. On an error the output is left untouched.
extern "C" StatusInt hstLevelTable_getHighestLevelId(uint32_t* highestIdP, DgnModelRefP model) {
  if (highestIdP == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  uint32_t highest = 0;
  for (const hst::model::Level& level : model->levels) highest = std::max(highest, level.id);
  *highestIdP = highest;
  return HST_SUCCESS;
}

extern "C" StatusInt hstLevel_getName(CXWChar* name, int nameSize, DgnModelRefP model, uint32_t levelId) {
  if (name == nullptr || nameSize < 1) return HST_ERR_BAD_ARG;
  // Emptied before the remaining checks, so a bad model or an unknown level leaves an empty string
  // rather than old text.
  name[0] = 0;
  if (!hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  const hst::model::Level* level = hst::model::findLevel(model, levelId);
  if (level == nullptr) return HST_ERR_NOT_FOUND;
  return CharToCXWChar(name, level->name.c_str(), nameSize);
}

extern "C" StatusInt hstLevel_getIdFromName(uint32_t* levelIdP, DgnModelRefP model, int /*unused*/,
                                            const CXWChar* name) {
  if (levelIdP == nullptr || name == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  // UTF-8 takes at most 3 bytes per UTF-16 code unit.
  std::string text(hstWString_length(name) * 3 + 1, '\0');
  // The buffer has room for the longest case and the terminator: a name of 4 units gets 13 bytes.
  CXWCharToChar(text.data(), name, static_cast<int>(text.size()));
  // Drops the unused zero bytes; std::string compares its full length, so with them the text would
  // equal no level name.
  text.resize(std::strlen(text.c_str()));
  const hst::model::Level* level = hst::model::findLevelByName(model, text);
  if (level == nullptr) return HST_ERR_NOT_FOUND;
  *levelIdP = level->id;
  return HST_SUCCESS;
}

// Gives the level's own colour from the table; no element is involved.
extern "C" StatusInt hstLevel_getElementColor(uint32_t* colorP, DgnModelRefP model, uint32_t levelId) {
  if (colorP == nullptr || !hst::model::isModel(model)) return HST_ERR_BAD_ARG;
  const hst::model::Level* level = hst::model::findLevel(model, levelId);
  if (level == nullptr) return HST_ERR_NOT_FOUND;
  *colorP = level->color;
  return HST_SUCCESS;
}
