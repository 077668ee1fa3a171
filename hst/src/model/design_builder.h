// Building a design straight from typed values: the design-file reader and the DXF importer both write into
// one as they read, so that the store's rules are kept in one place.
//
// A DesignBuilder owns one design under construction: one model, a master model "Default" (uorPerSub 1000)
// unless setModel says otherwise, with the levels, line styles, tag sets and elements the caller adds, and
// zero active settings. Nothing is open until
// openBuiltDesign installs it; dropping the builder drops it all. The builder keeps the store's rules
// (model/design.h, model/element_kinds.h): every element 8-byte aligned with its sizes filled in, complex
// headers counting their components (nested ones included), components flagged, tag elements right after the
// outermost element that holds their host, ids unique, and elements given no id getting fresh ones above
// every id (and above the floor set with setIdFloor) when the design is finished.
//
// Elements come in entities: beginEntity, then one or more top-level elements with their components and
// tags, then commitEntity, or rollbackEntity to drop everything the entity added (an importer that finds a
// value it cannot use halfway through). Element ids are entered into the id index after their entity is
// committed, all at once when the design is finished (or earlier, when an id below the highest given must
// be looked up).
#pragma once

#include <hst/element.h>

#include "model/design.h"
#include "model/element_kinds.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace hst::model {

struct Design;

// A rule of the store that an addition would break. `tooBig` is set when the one element being finished is
// larger than HST_MAX_ELEMENT_BYTES, which an importer can answer by storing something smaller instead.
struct BuildError {
  std::string message;
  bool tooBig = false;
};

// The value of one tag as a caller has it; the tag definition's type decides which field is stored.
struct TagValue {
  int64_t integer = 0;    // for int16 and int32 tags
  double number = 0;      // for double tags
  std::string_view text;  // for string tags
};

// An amount of bytes as messages give it: "4096 MiB", or "5120 KiB" below 10 MiB.
std::string sizeText(size_t bytes);

// A store limit as messages give it: its size, and what the limit is.
std::string storeLimitText(size_t bytes);

class DesignBuilder {
 public:
  DesignBuilder();
  ~DesignBuilder();
  DesignBuilder(const DesignBuilder&) = delete;
  DesignBuilder& operator=(const DesignBuilder&) = delete;
  DesignBuilder(DesignBuilder&&) noexcept;
  DesignBuilder& operator=(DesignBuilder&&) noexcept;

  // The model being built; read it freely, change it only through the calls below.
  const DgnModel& model() const { return *model_; }

  // Makes room for about this many store bytes and elements, so that growing the store copies less.
  void reserve(size_t storeBytes, size_t elements);

  // The most bytes the element store may take: by default a quarter of the machine's physical memory, at
  // most model::limits::kMaxStore. An importer that can tell what it would add (the DXF importer, before it
  // expands a block) refuses a drawing that would pass it; finishElement refuses an element that passes it.
  size_t storeLimit() const { return storeLimit_; }
  void setStoreLimit(size_t bytes);

  // --- Tables. Each throws BuildError when the entry breaks the rule the design-file reader applies (id 1 to
  // 65535 and name unique and non-empty for levels, number unique for line styles, names unique and within
  // their lengths for tag sets and tags, no zero bytes in names).

  void addLevel(const Level& level);
  void addLineStyle(const LineStyle& style);
  void addTagSet(const TagSet& set);

  // Adds tag `def` to the set named `setName`, making the set (with the rules above) when there is none.
  void addTagDef(std::string_view setName, const TagDef& def);

  // Changes the type of a tag that may have values already: int32 values become doubles (the tag elements
  // written so far are rewritten in place). Returns false, changing nothing, when values of another type
  // would have to become strings (their elements would grow), or for an unknown tag.
  bool retypeTag(std::string_view setName, std::string_view tagName, uint16_t type);

  // --- Elements

  void beginEntity();

  // Starts an element with the type, level, colour, style, weight, class, properties and snap bits of
  // `header` (the other fields are filled in) and id `id` (0: a fresh one when the design is finished). The
  // caller appends the body to the returned vector with a model::kinds::encode* function, then calls
  // finishElement. Throws BuildError for an unknown level or an id that is taken or above 2^53 - 1. REQUIRES:
  // inside an entity; the previous element is finished.
  std::vector<uint8_t>& startElement(const HstElementHeader& header, uint64_t id);

  // Ends the body of the element started last: pads it to 8 bytes. What the caller appends after it are the
  // element's attribute linkages (model/element_kinds.h), each a multiple of 8 bytes. Without this call the
  // element has none.
  void endBody();

  // Ends the element started last: pads its body, fills in its sizes. Returns its file position. Throws
  // BuildError (tooBig) when it takes more than HST_MAX_ELEMENT_BYTES (then call rollbackEntity), or when the
  // store would pass 4 GiB.
  uint32_t finishElement();

  // Replaces the first `bytes` bytes of the body of the element at `pos` (one added so far) with `body`: a
  // value that is known only later (the DXF importer's infinite lines, which span the drawing). Throws
  // BuildError when the element's body is shorter.
  void rewriteBody(uint32_t pos, const void* body, size_t bytes);

  // The elements finished between openComponents and the matching closeComponents are the components of the
  // complex element at `headerPos`, which must be the element finished last. Throws BuildError when the
  // nesting passes 32 levels, or (closeComponents) when a kind that holds only one type of component gets
  // another.
  void openComponents(uint32_t headerPos);
  void closeComponents();

  // How many more elements the open complex elements can take (each holds at most 65535); SIZE_MAX when none
  // is open.
  size_t room() const;

  // Gives the element at `hostPos` (an element of this entity) the tag `tagName` of set `setName` with
  // `value`, typed as the set says. The tag element is stored after the entity's outermost element that
  // holds the host, with id `id` (0: a fresh one when the design is finished). Throws BuildError for an
  // unknown set or tag, a tag given twice to one host, a value out of its type's range or a string with a
  // zero byte; an id that is taken is refused when the tag element is stored (commitEntity).
  void addTag(uint32_t hostPos, std::string_view setName, std::string_view tagName, const TagValue& value,
              uint64_t id = 0);

  // Ends the entity: stores its pending tags; its ids count as used from now on.
  void commitEntity();

  // Drops every element and tag the entity added. The tables stay as they are.
  void rollbackEntity();

  // True when `id` is the id of an element added so far (committed, or of the open entity).
  bool idUsed(uint64_t id) const;

  // Fresh ids are also above `floor`.
  void setIdFloor(uint64_t floor);

  // Names the model and sets its kind and units (design files give them; the default is a master model
  // "Default" of 1000 units per sub-unit).
  void setModel(const std::string& name, bool master, double uorPerSub);

  // Marks the model as imported from DXF: ids 1 to `limit` are the entities' handles (model/design.h).
  void setDxfHandleLimit(uint64_t limit);

  // Sets the tables the model's colour and weight numbers index (the host's by default).
  void setSymbologyTable(SymbologyTable table);

  // Gives the fresh ids, fills in the tags' hosts, trims the store, and hands over the design.
  // REQUIRES: no entity is open. The builder is empty afterwards.
  std::unique_ptr<model::Design> finish();

 private:
  struct Open {
    uint32_t index;          // the header's index in positions
    uint16_t componentType;  // the only type its direct components may have, 0 for any
  };
  struct PendingTag {
    uint32_t hostPos;
    uint16_t setIndex;
    uint16_t tagIndex;
    TagValue value;
    std::string text;  // the value of a string tag, owned
    uint64_t id;       // 0 for a fresh one
  };

  // Names looked up by a string_view without making a string of it.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };

  // A tag set's tags by name, and the tag elements written so far of each (for retypeTag).
  struct SetIndex {
    std::unordered_map<std::string, uint32_t, NameHash, std::equal_to<>> byName;  // tag name -> index
    std::vector<std::vector<uint32_t>> written;  // by tag index: its tag elements' positions, ascending
  };
  struct TagHost {
    uint32_t tag, host;   // the tag element's and its host's positions
    uint16_t set, index;  // the tag's set and its index in the set
  };

  void flushTags();
  void clearEntityIds();
  void indexIds() const;  // enters unindexed_ into the id index
  void writeTag(const PendingTag& tag);
  int findTagSet(std::string_view name) const;             // index in tagSets, or -1
  int findTag(int setIndex, std::string_view name) const;  // index in the set's tags, or -1

  std::unique_ptr<model::Design> design_;
  DgnModel* model_ = nullptr;
  std::vector<uint8_t> levelKnown_;             // by level id: 1 when the level exists
  std::unordered_set<std::string> levelNames_;  // of the model being built, for a check without a search
  std::unordered_set<int32_t> styleNumbers_;    // likewise for its line styles
  std::unordered_map<std::string, int, NameHash, std::equal_to<>> tagSetIndex_;  // tag set name -> index
  std::vector<SetIndex> setIndexes_;                                             // by tag set index
  bool inElement_ = false;
  size_t elementStart_ = 0;          // store offset of the element being written
  size_t bodyEnd_ = 0;               // where its linkages start (endBody), 0 for none
  uint64_t currentId_ = 0;           // its id
  uint16_t currentType_ = 0;         // its type
  size_t entityStore_ = 0;           // store size when the entity began
  size_t entityElements_ = 0;        // positions when the entity began
  std::vector<uint64_t> entityIds_;  // ids given to the entity's elements, in order (0 for none)
  mutable std::unordered_set<uint64_t> entityIdSet_;  // of a large entity: entityIds_[0, entityIdsSeen_)
  mutable size_t entityIdsSeen_ = 0;
  std::vector<Open> open_;                         // the open complex elements, outermost first
  std::vector<PendingTag> pending_;                // tags waiting for their outermost element to end
  std::unordered_set<uint64_t> pendingKeys_;       // host position, set and tag of each of pending_
  std::vector<PendingTag> writing_;                // the tags flushTags is storing (kept for its room)
  std::vector<uint32_t> needId_;                   // positions of committed elements that get a fresh id
  mutable std::vector<IdIndex::Entry> unindexed_;  // committed elements whose ids the index lacks yet
  std::vector<TagHost> tagHosts_;                  // every tag element written
  size_t entityTagHosts_ = 0;
  size_t storeLimit_;       // see storeLimit()
  uint64_t highestId_ = 0;  // the largest id given
  uint64_t idFloor_ = 0;
};

// Installs the design `builder` holds as model::openRead installs a design read whole: system function 1 is
// raised with (fileName, 0, 0) while the old drawing is still open, the designs are switched, then it is
// raised with (fileName, 1, 0). On failure (a BuildError while finishing, out of memory) nothing changes, no
// event is raised, and *error (when not null) reads "<fileName>: <what>". Returns HST_SUCCESS,
// HST_ERR_BAD_FORMAT or HST_ERR_NO_MEMORY. The builder is empty afterwards.
StatusInt openBuiltDesign(DesignBuilder& builder, const std::string& fileName, std::string* error);

}  // namespace hst::model
