// The open design file: its models, their level tables and element stores, and the active settings.
//
// The module holds exactly one design at a time; the host starts with the empty drawing (one master model
// "Default" with level 1 "Default" and no elements). Opening a drawing file (import/import.h) replaces it
// with the design a reader made of the file and makes the file's active model and settings current. Models
// belong to the design: a DgnModelRefP stays valid until the next open or reset, and isModel tells whether it
// still is.
//
// Element store: a model's elements are contiguous bytes in file order, each an HstElementHeader followed by
// its body and its attribute linkages (model/element_kinds.h), sizeWords * 2 bytes in all, a multiple of 8. A
// file position is the byte offset of an element in the store; positions run from 0 to endPosition, and only
// the start of an element is valid. Complex components follow their header. Tag elements (type 37) follow the
// whole complex element that holds their host (or the host itself), and are found through the tag calls
// below. Reading an element is a bounded copy of its bytes.
#pragma once

#include <hst/element.h>
#include <hst/model.h>

#include "model/id_index.h"
#include "model/lookup_hint.h"
#include "util/file_output.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace hst::model {

struct Level {
  uint32_t id = 0;      // 1 and up, unique in the model
  std::string name;     // unique in the model, compared exactly
  bool locked = false;  // elements on a locked level are not to be acted on
  uint32_t color = 0;   // the level's element colour, 0 to 255
  int32_t style = 0;    // the line style of its "by level" elements (a number below HST_STYLE_BYCELL)
  uint32_t weight = 0;  // the weight of its "by level" elements, 0 to 31
};

struct LineStyle {
  int32_t number = 0;  // unique in the model
  std::string name;
  // The host style (0 solid to 7, docs/views.md "Symbology") that the file's own definition of the style
  // looks like, for a file that defines its styles (a DXF linetype's dashes); -1 when it gives none, as in
  // a design file, whose style numbers are the host's.
  int32_t drawnAs = -1;
};

// One tag of a tag set: its name and the type of its values (model::kinds::TagType: 1 string, 2 int16, 3
// int32, 4 double).
struct TagDef {
  std::string name;   // non-empty, unique in its set, at most 35 bytes
  uint16_t type = 0;  // 1 to 4
};

// A tag set of a model: the tags an element may carry under this set's name.
struct TagSet {
  std::string name;          // non-empty, unique in the model, at most 32 bytes, without "."
  std::vector<TagDef> tags;  // in file order
};

// The tables a model's colour and weight numbers index (docs/views.md, "Symbology"): the host's own (a
// weight is a pen width in pixels), or those of a drawing imported from DXF: the DXF colour index (ACI), so
// that a DXF colour 1 is drawn red as its program drew it, and the standard lineweights (a weight is an
// index in them, docs/dxf.md), drawn as wide as the lineweight on a screen of 96 pixels an inch.
enum class SymbologyTable : uint8_t { kHost, kDxf };

// File position that stands for "no element".
constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

}  // namespace hst::model

// What a DgnModelRefP points to. Read the fields anywhere in the host; change the level table only through
// the level edits below (they raise the level events) and the store only through the model module.
struct DgnModel {
  std::string name;
  bool master = true;                             // false for a reference attachment
  double uorPerSub = 1000.0;                      // units of resolution per sub-unit, above 0
  std::vector<hst::model::Level> levels;          // in file order
  std::vector<hst::model::LineStyle> lineStyles;  // in file order
  std::vector<hst::model::TagSet> tagSets;        // in file order
  std::vector<uint8_t> store;                     // the elements, in file order (see above)
  std::vector<uint32_t> positions;                // the file position of every element, ascending
  hst::model::IdIndex positionById;               // element id -> file position
  mutable hst::model::hint::ModelHint hint;       // the look-ups' memo (model/lookup_hint.h)
  mutable std::vector<uint16_t> levelSlots;       // level id -> index in levels + 1 (0: none)
  mutable bool levelSlotsBuilt = false;           // cleared by every level edit
  std::unordered_map<uint64_t, std::vector<uint32_t>> tagsByHost;  // host id -> its tag elements' positions
  mutable std::vector<uint64_t> tagHostBits;  // bit i: positions[i] has tags; made on first use
  mutable bool tagHostBitsBuilt = false;
  mutable std::vector<uint32_t> holders;  // by element index: its innermost complex header's index + 1 (0:
                                          // none); made on first use (model/symbology.h), one per element
  uint64_t dxfHandleLimit = 0;  // imported from DXF: ids 1 to this are entity handles; 0 for other designs
  hst::model::SymbologyTable symbologyTable = hst::model::SymbologyTable::kHost;  // what its colours and
                                                                                  // weights stand for
  uint64_t revision = 0;  // counts the edits of the store in place: caches of what it holds compare it
  mutable uint64_t noneDeletedAt = 0;   // revision + 1 at which no element was deleted; 0: not known
  mutable size_t noneDeletedCount = 0;  // the number of elements it was known for
};

namespace hst::model {

// --- The open design. Readers of drawing files (design/ for design files, dxf/ for DXF; import/ picks one
// by the file's suffix) make a design and open it through model/design_state.h or openBuiltDesign.

// Replaces the open design with the empty drawing, raising system function 1 as an open does (file name "").
void makeEmptyDesign();

// Back to the empty drawing and zero active settings, raising nothing: for tests and the host's global reset.
void resetModels();

// The open design's file name as it was given to openDesignFile; "" for the empty drawing.
const std::string& designFileName();

// The stamp of the open design's file as it was when it was read (or written by a save); not known for the
// empty drawing or a design given as text.
const util::FileStamp& designFileStamp();

// After the open design was written to `path` (a save): it becomes the design's file, with `stamp`. Raises
// nothing: the drawing is the same.
void setDesignFile(const std::string& path, const util::FileStamp& stamp);

// The models of the open design, in file order; the active one is among them.
const std::vector<DgnModelRefP>& designModels();

// The model of the open design named `name`, or null.
DgnModelRefP findModel(const std::string& name);

// True when `model` is a model of the open design. (Inline, below.)
inline bool isModel(DgnModelRefP model);

// A number that changes every time another design becomes the open one (also the empty drawing). A model
// pointer kept across opens may be the address of a model of a later design; comparing the generation taken
// with the pointer tells them apart. (Inline, below.)
inline uint64_t designGeneration();

// The words that name an element's property bits, in design files ("properties") and listings ("props="),
// with the header field and bit of each; the table ends with a row whose word is null.
struct PropertyWord {
  const char* word;
  uint16_t HstElementHeader::*field;
  uint16_t bit;
};
extern const PropertyWord kPropertyWords[];

// --- The level table

// The level of `model` with this id or name, or null (also for a model that is not one of the open design).
// The pointer is valid until the next level edit or open.
inline const Level* findLevel(DgnModelRefP model, uint32_t id);  // (Inline, below.)
const Level* findLevelByName(DgnModelRefP model, const std::string& name);

// Adds a level (id 1 to 65535, a new id and a new non-empty name, colour 0 to 255) at the end of the table
// and raises system function 65 with (model, id, 2). Returns HST_SUCCESS, HST_ERR_EXISTS (id or name taken),
// HST_ERR_BAD_ARG.
StatusInt addLevel(DgnModelRefP model, const Level& level);

// Removes a level that no element uses and raises 65 with (model, id, 2). Returns HST_SUCCESS,
// HST_ERR_NOT_FOUND, HST_ERROR (an element is on it; nothing changes), HST_ERR_BAD_ARG.
StatusInt removeLevel(DgnModelRefP model, uint32_t id);

// Renames a level and raises 50 with (model, id, 1). Returns HST_SUCCESS, HST_ERR_NOT_FOUND, HST_ERR_EXISTS
// (another level has the name), HST_ERR_BAD_ARG (empty name).
StatusInt renameLevel(DgnModelRefP model, uint32_t id, const std::string& name);

// Locks or unlocks a level and raises 50 with (model, id, 1). Returns HST_SUCCESS, HST_ERR_NOT_FOUND,
// HST_ERR_BAD_ARG.
StatusInt setLevelLocked(DgnModelRefP model, uint32_t id, bool locked);

// Replaces the whole table (checked as addLevel checks each level; every level that an element uses must
// stay) and raises 50 with (model, 0, 1). Returns HST_SUCCESS, HST_ERR_EXISTS, HST_ERROR (a used level is
// missing), HST_ERR_BAD_ARG; nothing changes on failure.
StatusInt reloadLevels(DgnModelRefP model, const std::vector<Level>& levels);

// --- The element store (see above). A model that is not one of the open design holds no elements.

size_t elementCount(DgnModelRefP model);

// The index in model->positions of the element starting at `filePos`, or -1 when none starts there.
// (Inline, below.)
inline ptrdiff_t elementIndex(DgnModelRefP model, uint32_t filePos);

// The position just past the last element: the store's size.
uint32_t endPosition(DgnModelRefP model);

// The element at `filePos`, or null when no element starts there. Valid until the next open or reset.
// (Inline, below.)
inline const HstElementHeader* elementAt(DgnModelRefP model, uint32_t filePos);

// The position of the element after the one at `filePos` (endPosition after the last); kNoPosition when no
// element starts at filePos.
uint32_t nextPosition(DgnModelRefP model, uint32_t filePos);

// The position of the element with this id, or kNoPosition. (Inline, below.)
inline uint32_t findElementById(DgnModelRefP model, uint64_t elementId);

// Copies the element at `filePos` into buffer[0..bufferSize) and stores its size in bytes in *sizeP (when not
// null). Returns HST_SUCCESS, HST_ERR_NOT_FOUND (no element starts there), HST_ERR_TRUNCATED (the buffer is
// too small: nothing is copied), HST_ERR_BAD_ARG (null buffer).
StatusInt copyElement(void* buffer, size_t bufferSize, DgnModelRefP model, uint32_t filePos, size_t* sizeP);

// --- Edits in place: the fields of an element's header that an edit (edit/) changes. The store keeps its
// layout; every write counts in the model's revision.

struct HeaderFields {
  uint32_t level = 0;
  uint32_t color = 0;
  int32_t style = 0;
  uint32_t weight = 0;
  uint16_t flags = 0;  // HST_ELEMENT_DELETED is the one an edit changes
  bool operator==(const HeaderFields& other) const = default;
};

HeaderFields headerFields(const HstElementHeader& element);

// Writes `fields` into the header of the element at index `index` of model->positions.
// REQUIRES: `model` is a model of the open design and index < model->positions.size().
void writeHeaderFields(DgnModelRefP model, size_t index, const HeaderFields& fields);

// --- Complex elements. A complex header is an element whose componentCount is not 0; its components are the
// componentCount elements after it.

// The position just past the element at `filePos` and all its components (nextPosition for an element
// without components); kNoPosition when no element starts there.
uint32_t complexEndPosition(DgnModelRefP model, uint32_t filePos);

// The position of the innermost complex header whose components include the element at `filePos`;
// kNoPosition when it is not a component (or no element starts there).
uint32_t complexHeaderPosition(DgnModelRefP model, uint32_t filePos);

// The position of the outermost element that holds the element at `filePos`: the element itself when it is
// not a component; kNoPosition when no element starts there.
uint32_t outermostPosition(DgnModelRefP model, uint32_t filePos);

// For a surface (18) or solid (19) whose display parameters come from a component, that component's
// position; kNoPosition for any other element or when its own header gives them.
uint32_t displayComponentPosition(DgnModelRefP model, uint32_t filePos);

// --- Tags

// The tag set of `model` named `name` (compared exactly), or null. Valid until the next open or reset.
const TagSet* findTagSet(DgnModelRefP model, const std::string& name);

// The tag of `set` named `name` (compared exactly), or null.
const TagDef* findTagDef(const TagSet& set, const std::string& name);

// The positions of the tag elements attached to the element at `filePos`, in file order; empty when it has
// none or no element starts there. Valid until the next open or reset.
const std::vector<uint32_t>& tagElementsOf(DgnModelRefP model, uint32_t filePos);

// The position of the host element of the tag element at `filePos`; kNoPosition when no tag element starts
// there or its host is not in the model.
uint32_t tagHostPosition(DgnModelRefP model, uint32_t filePos);

// --- The look-ups made most. Every element a scan passes is looked up several times over (read,
// descriptor, reference, selection), mostly as the element looked up last: that case is answered inline.

extern uint64_t installedGeneration;   // the open design's generation; 0 until the first is installed
uint64_t firstGeneration();            // installs the empty drawing, the first time, and gives its generation
bool searchModel(DgnModelRefP model);  // isModel, the long way
const HstElementHeader* searchElement(DgnModelRefP model, uint32_t filePos);  // elementAt, the long way
ptrdiff_t searchIndex(DgnModelRefP model, uint32_t filePos);                  // elementIndex, the long way
uint32_t searchById(DgnModelRefP model, uint64_t elementId);                  // findElementById, the long way
const Level* searchLevel(DgnModelRefP model, uint32_t id);                    // findLevel, the long way
[[gnu::always_inline]] inline uint64_t designGeneration() {
  return model::installedGeneration != 0 ? model::installedGeneration : model::firstGeneration();
}

[[gnu::always_inline]] inline bool isModel(DgnModelRefP model) {
  return model::hint::foundLast(model) || model::searchModel(model);
}

// The index of the element at `filePos` when it is the one looked up last or the next, which it then becomes;
// -1 otherwise (it may still be an element). `count` is the model's number of elements, for a caller that
// has it already. REQUIRES: `model` is a model of the open design.
[[gnu::always_inline]] inline ptrdiff_t hintedIndex(DgnModelRefP model, uint32_t filePos, size_t count) {
  const size_t i = model->hint.index;
  if (i < count && model->positions[i] == filePos) return static_cast<ptrdiff_t>(i);
  if (i + 1 < count && model->positions[i + 1] == filePos) {  // the next one, as a scan goes
    model->hint.index = i + 1;
    return static_cast<ptrdiff_t>(i + 1);
  }
  return -1;
}
[[gnu::always_inline]] inline ptrdiff_t hintedIndex(DgnModelRefP model, uint32_t filePos) {
  return hintedIndex(model, filePos, model->positions.size());
}

// The element at index `index` of model->positions, without a look-up (and without moving the hint).
// REQUIRES: `model` is a model of the open design and index < model->positions.size().
inline const HstElementHeader* elementAtIndex(DgnModelRefP model, size_t index) {
  return reinterpret_cast<const HstElementHeader*>(model->store.data() + model->positions[index]);
}

[[gnu::always_inline]] inline ptrdiff_t elementIndex(DgnModelRefP model, uint32_t filePos) {
  if (model::hint::foundLast(model)) {
    const ptrdiff_t hinted = hintedIndex(model, filePos);
    if (hinted >= 0) return hinted;
  }
  return model::searchIndex(model, filePos);
}

// True when the table by id answers for level `id` of `model`, the model found last: it is made and covers
// the id. *level is then the level, or null when the model has none of that id.
[[gnu::always_inline]] inline bool tableLevel(DgnModelRefP model, uint32_t id, const Level** level) {
  if (!model::hint::foundLast(model) || !model->levelSlotsBuilt || id >= model->levelSlots.size())
    return false;
  const uint16_t slot = model->levelSlots[id];
  *level = slot == 0 ? nullptr : &model->levels[slot - 1u];
  return true;
}

// Every element judged asks for its level: the table by id answers inline once it is made.
[[gnu::always_inline]] inline const Level* findLevel(DgnModelRefP model, uint32_t id) {
  const Level* level = nullptr;
  if (tableLevel(model, id, &level)) return level;
  return model::searchLevel(model, id);
}

// The position of the element with this id when it is the one found last or the one copied last;
// kNoPosition otherwise (it may still be there). REQUIRES: `model` is the model found last.
[[gnu::always_inline]] inline uint32_t recentElementById(DgnModelRefP model, uint64_t elementId) {
  if (elementId == model->hint.foundId && elementId != 0) return model->hint.foundPos;
  const uint32_t copied = model->hint.copiedPos;
  if (copied < model->store.size() && IdIndex::idAt(model->store, copied) == elementId) return copied;
  return kNoPosition;
}

// copyElement once it has found `element`, the element at `filePos` of `model`. Inline: a scan copies every
// element it passes.
[[gnu::always_inline]] inline StatusInt copyFound(void* buffer, size_t bufferSize, DgnModelRefP model,
                                                  const HstElementHeader* element, uint32_t filePos,
                                                  size_t* sizeP) {
  const size_t bytes = size_t{element->sizeWords} * 2;
  if (sizeP != nullptr) *sizeP = bytes;
  if (bytes > bufferSize) return HST_ERR_TRUNCATED;
  model->hint.copiedPos = filePos;
  std::memcpy(buffer, element, bytes);
  return HST_SUCCESS;
}

// True when the element at index `index` of model->positions is known to host no tag: the model has no
// tags, or its bit per element is made and the element's is clear. False when that is not known.
[[gnu::always_inline]] inline bool hostsNoTags(DgnModelRefP model, size_t index) {
  return model->tagsByHost.empty() ||
         (model->tagHostBitsBuilt && (model->tagHostBits[index / 64] >> (index % 64) & 1) == 0);
}

// The id asked for is mostly that of the element just copied, or the one found last.
[[gnu::always_inline]] inline uint32_t findElementById(DgnModelRefP model, uint64_t elementId) {
  if (model::hint::foundLast(model)) {
    const uint32_t recent = recentElementById(model, elementId);
    if (recent != kNoPosition) return recent;
  }
  return model::searchById(model, elementId);
}

[[gnu::always_inline]] inline const HstElementHeader* elementAt(DgnModelRefP model, uint32_t filePos) {
  if (model::hint::foundLast(model) && hintedIndex(model, filePos) >= 0)
    return reinterpret_cast<const HstElementHeader*>(model->store.data() + filePos);
  return model::searchElement(model, filePos);
}

}  // namespace hst::model
