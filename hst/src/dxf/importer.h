// The DXF importer: one import of one text into one DesignBuilder. One file per job: importer.cc runs the
// passes, first_pass.cc scans the sections, tables.cc reads the LAYER and LTYPE tables and gives every
// element its symbology, tags.cc types the tags that ATTDEFs and ATTRIBs name, blocks.cc reads the blocks and
// guards their expansion, and second_pass.cc reads the entities of the model space, each with its ATTRIBs or
// VERTEXes, and hands it to the entities (entities.cc and its neighbours), which write its elements through
// a table of entity kinds. One pass does it all for a file in the usual order; otherwise a first pass reads
// the structure, the tables, blocks and objects, the largest handle and the ATTRIB values that type the
// tags, and a second pass reads the entities (docs/dxf.md).
//
// An Importer borrows the text, the builder and the mapping (when there is one) for its life; the text must
// outlive it, as its records point into it.
#pragma once

#include "dxf/dxf.h"
#include "dxf/geometry.h"
#include "dxf/groups.h"
#include "dxf/text_codec.h"
#include "model/design_builder.h"
#include "util/memory.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#pragma GCC visibility push(hidden)  // the importer's own: inlined and internalised as one

namespace hst::dxf {

// Imports `text` into *builder (fresh) as dxfToBuilder does. `mapping`, when not null, holds the text: the
// pages read are given back as the import goes.
// *source, when not null, receives where the entities lie and the tables' names as written.
StatusInt importText(std::string_view text, const std::string& fileName, model::DesignBuilder* builder,
                     DxfCounts* counts, std::string* error, const util::MappedFile* mapping,
                     DxfSource* source);

// dxfLineweightOf (dxf.h).
int lineweightOf(uint32_t weight);

// True when `text` is a handle (hexadecimal, from 1 to the largest element id), stored in *id.
bool parseHandle(std::string_view text, uint64_t* id);

// Sets *error (when not null) to `text` and returns `status`.
inline StatusInt failure(std::string* error, const std::string& text, StatusInt status) {
  if (error != nullptr) *error = text;
  return status;
}

struct Block {
  std::string name;
  Point base{0, 0, 0};
  std::vector<Entity> entities;
  size_t bytes = 0;  // the store bytes one INSERT of it made, the most so far (0: not inserted yet)
};

struct Layer {
  std::string name;
  bool locked = false;
  uint32_t color = 0;
  std::string lineType;  // group 6 as written ("" for none)
  int lineweight = -3;   // group 370 (-3: DEFAULT)
  std::string written;   // the name as the file writes it (group 2 of the table, or 8 of an entity)
};

// The value types a tag can take, from the narrowest.
enum TagKind { kTagInt32, kTagDouble, kTagString };

struct TagSetPlan {
  std::string name;
  std::vector<std::string> tags;                  // in order of first appearance
  std::map<std::string, int, std::less<>> kinds;  // tag -> the narrowest TagKind every value reads as
  size_t given = 0;                               // the first tags, that the builder has
  bool grown = false;                             // tags were added since the builder was told
};

// An edge of a hatch's boundary loop (entities.cc).
struct Edge;

// The points of groups `code`, code + 10, code + 20 of [begin, end), in order; a missing y or z is 0.
void pointsOf(const Group* begin, const Group* end, int code, std::vector<Point>* out);

// The order and poles of a B-spline of `degree` given by its control points, or else by the points it
// passes through (`fit`: a drawn spline often holds only these). False when they make no B-spline.
bool bsplineOf(int degree, const std::vector<Point>& control, std::vector<Point>& fit, bool closed,
               int* order, std::vector<Point>* poles);

// Names as the file writes them (views into it) -> a value: a level id, a line style. Every element asks,
// and a drawing has few names: open addressing, at most half full, with a hash made for short names. The
// views must outlive the table.
template <typename T>
class TextTable {
 public:
  // The value of `text`, or null.
  const T* find(std::string_view text) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(text) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.text == text) return &slot.value;
    }
  }
  // REQUIRES: find(text) is null.
  void add(std::string_view text, T value) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<Slot> old = std::move(slots_);
      slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
      for (const Slot& slot : old)
        if (slot.used) place(slot);
    }
    place(Slot{text, value, true});
    ++count_;
  }

 private:
  struct Slot {
    std::string_view text;
    T value{};
    bool used = false;
  };
  static size_t hashOf(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
  void place(const Slot& slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = hashOf(slot.text) & mask;
    while (slots_[i].used) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  std::vector<Slot> slots_;  // a power of two of them
  size_t count_ = 0;
};

// Thrown by a one-pass import that finds it cannot go on in one pass.
struct NeedTwoPasses {};

// A header made by common(): the symbology of an element and its id.
struct Head {
  HstElementHeader header{};
  uint64_t id = 0;
  bool followsInsertLevel = false;  // a block entity on layer "0": on the INSERT's level
};

class Importer {
 public:
  Importer(std::string_view text, model::DesignBuilder& builder, const util::MappedFile* mapping,
           DxfSource* source)
      : text_(text), b_(builder), mapping_(mapping), source_(source) {}

  // Imports the file. With `onePass`, the entities are written as the first pass meets them; that is
  // possible when the tables and blocks come before them, no tag's values change their type in a way the
  // written tags cannot follow, and no image names a definition that comes later. Otherwise it throws
  // NeedTwoPasses, and the caller starts over with a fresh builder and onePass false. Throws DxfError for a
  // fault of the file, BuildError for a rule of the design that the tables break.
  void run(DxfCounts* counts, bool onePass);

 private:
  struct Section {
    size_t pos;     // where its first group starts
    uint32_t line;  // the line before it
  };
  struct Span {
    std::string_view type;
    uint32_t line;
    size_t begin, end;  // in groups_
  };
  enum LightRecord { kOtherRecord, kInsertRecord, kAttribRecord };
  struct Light {
    LightRecord record = kOtherRecord;
    bool inInsert = false;  // an INSERT's ATTRIBs may follow
    std::string_view name, tag, value;
    bool haveName = false, haveTag = false, haveValue = false;
  };

  // --- The import (importer.cc)

  void prepare();
  void noteHandle(std::string_view text);
  void giveBack(size_t pos, bool force);

  // --- The first pass (first_pass.cc)

  void scan();
  static std::vector<Record> recordsOf(const std::vector<Group>& g);
  void lightReset() { light_ = Light{}; }
  void light(const Group& g);

  // --- The tables and every element's symbology (tables.cc)

  void readTables(const std::vector<Record>& records);
  uint32_t levelOf(std::string_view raw);
  int32_t layerStyle(const std::string& lineType) const;
  uint32_t weightOf(int hundredths) const;
  int32_t styleOf(std::string_view raw);
  Head common(const Record& r, bool topLevel);

  // --- The tag sets (tags.cc)

  static uint16_t typeOf(const TagSetPlan& plan, const std::string& tag);
  void syncTags();
  static std::string setName(const std::string& blockName);
  TagSetPlan* findPlan(std::string_view set);
  void noteTag(const std::string& blockName, std::string_view tagText, const std::string_view* value);
  void planBlockTags();

  // --- The blocks and the guard on their expansion (blocks.cc)

  void readBlocks(const std::vector<Record>& records);
  static std::vector<Entity> assemble(const std::vector<Record>& records, size_t first, size_t last);
  void countInsertsAhead();
  void checkExpansion(const std::string& key, const Block& block);

  // --- The second pass: the entities, one at a time (second_pass.cc)

  void readEntities(GroupReader& reader, bool quiet, Group* last);
  Record recordOf(const Span& span) const {
    return Record{span.type, span.line, groups_.data() + span.begin, groups_.data() + span.end};
  }
  void readEntity(const Entity& entity);
  void writeEntity(const Entity& entity);

  // --- The entities (entities.cc; paths.cc, hatch.cc, texts.cc, cells.cc)

  // Writes the elements of `e`, placed by `x`, `depth` cells deep; `topLevel` for an entity of the model
  // space itself (it takes the handle and counts).
  void element(const Entity& e, const Xform& x, int depth, bool topLevel);
  void other(const Record& r, bool topLevel);
  // RAY and XLINE, written as lines, get their ends from the extents of everything else.
  void spanRays();

  // One handler per entity kind, of element's signature.
  void onLine(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onPoint(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onLwPolyline(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onPolyline(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onCircle(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onArc(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onEllipse(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onText(const Entity& e, const Xform& x, int depth, bool topLevel);
  void textEntity(const Record& r, const Xform& x, bool topLevel, int stringCode);
  void onMtext(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onInsert(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onSpline(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onLeader(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onMultileader(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onSolid(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onDimension(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onMline(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onBody(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onSurface(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onMesh(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onHatch(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onImage(const Entity& e, const Xform& x, int depth, bool topLevel);
  void on3dFace(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onAttdef(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onRay(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onWipeout(const Entity& e, const Xform& x, int depth, bool topLevel);
  void onTolerance(const Entity& e, const Xform& x, int depth, bool topLevel);

  template <typename Write>
  uint32_t put(Head head, uint16_t type, uint16_t properties, Write&& write);
  double fin(double v);
  Point at(const Xform& x, const Point& p);
  bool full() const { return b_.room() == 0; }
  // An INSERT whose expansion takes more store bytes than this (1 MiB, or a sixteenth of the store's limit
  // when that is less) makes the import count the INSERTs still to come, so that a drawing whose blocks
  // would pass the limit is refused before they are built.
  size_t heavyBlock() const { return std::min(size_t{1} << 20, b_.storeLimit() / 16); }
  uint32_t text(const Head& head, const Point& origin, double height, double widthFactor, double rotation,
                std::string_view string);
  void line(const Head& head, const Point& p, const Point& q);
  uint32_t arc(const Head& head, uint16_t properties, const Point& center, double primary, double secondary,
               double rotation, double start, double sweep);
  void path(const Record& r, const std::vector<Point>& points, const std::vector<double>& bulges, bool closed,
            const Xform& x, bool topLevel, uint16_t properties);
  void solidOrSurface(const Record& r, uint16_t type, bool topLevel);
  bool splineEdge(const Edge& edge, int* order);
  bool loopUsable(const Group* begin, const Group* end, int flags, const Xform& x);
  void edgeLoop(const Record& r, const Group* begin, const Group* end, const Xform& x, bool topLevel,
                uint16_t properties);
  void meshElement(const Record& r, const std::vector<Point>& vertices,
                   const std::vector<std::vector<int>>& faces, const Xform& x, bool topLevel);
  void polyMesh(const Entity& e, int flags, const Xform& x, bool topLevel);

  std::string_view text_;
  model::DesignBuilder& b_;
  const util::MappedFile* mapping_;
  DxfSource* source_;  // null: nobody asks where the entities lie
  size_t released_ = 0;
  std::vector<std::vector<Group>> kept_;  // the groups of the kept sections
  std::vector<Section> entitySections_;
  Light light_;
  uint64_t largestHandle_ = 0;
  std::vector<Layer> layers_;
  std::map<std::string, uint32_t> layerIds_;  // upper-case name -> level id
  // Group 8 and group 6 as written (views into the file, which outlives the import) -> level id, style.
  TextTable<uint32_t> layerByText_;
  std::vector<std::string> lineTypes_;
  std::vector<std::string> lineTypesWritten_;       // the same names as the file writes them
  std::vector<int32_t> lineTypesDrawnAs_;           // the host style each one's dashes look like
  std::string_view version_;                        // $ACADVER as written
  std::map<std::string, int32_t> lineTypeNumbers_;  // upper-case name -> line style number
  TextTable<int32_t> styleByText_;
  std::map<std::string, Block> blocks_;            // upper-case name -> block
  std::map<std::string, std::string> imageFiles_;  // upper-case IMAGEDEF handle -> file name
  std::vector<TagSetPlan> tagSets_;
  std::unordered_map<std::string, size_t> planIndex_;  // tag set name -> index in tagSets_
  std::vector<size_t> grownPlans_;                     // plans with tags the builder has not been given
  std::vector<std::pair<size_t, const std::string*>> widened_;  // (plan, tag) whose kind widened since
  // The groups common() found in the record it read last (8, 62, 6, 370, 5), kept for the next element of
  // the same record: an entity of many elements is read once, not once per element.
  struct Found {
    const Group* begin = nullptr;
    const Group* end = nullptr;
    const Group* groups[5] = {};
  };
  Found found_;
  uint32_t insertLevel_ = 0;  // the level of the INSERT whose block is being expanded (0: none)
  uint32_t zeroLevel_ = 0;    // the level of layer "0" (0: none yet)
  int lwDefault_ = 25;        // $LWDEFAULT: what lineweight DEFAULT means, in hundredths of a mm
  double dimText_ = 0;        // $DIMTXT: the height of a TOLERANCE's text (0: none given)
  // RAY and XLINE: written as lines, given their ends when the drawing's extents are known.
  struct Ray {
    uint32_t pos;
    Point at, direction;  // placed; direction of length 1
    bool both;            // XLINE: both ways
  };
  std::vector<Ray> rays_;
  Point low_{0, 0, 0}, high_{0, 0, 0};  // the box of the points placed so far (rays aside)
  bool placedAny_ = false;
  // The expansion check (docs/dxf.md, "Large blocks").
  size_t entityBegin_ = 0;      // where the entity being written starts
  size_t entityEnd_ = 0;        // where the record after the entity being written starts
  uint32_t entityEndLine_ = 0;  // the line before it
  bool counted_ = false;        // insertsAhead_ is known
  // Upper-case block name -> its INSERTs in the model space after the entity being written.
  std::unordered_map<std::string, uint32_t> insertsAhead_;
  std::vector<std::string> heavy_;  // the blocks whose INSERT makes more than heavyBlock() bytes
  std::set<std::string> open_;      // the blocks being expanded
  DxfCounts counts_;
  bool bad_ = false;  // the entity being written has a value out of range
  bool onePass_ = false;
  bool prepared_ = false;      // the builder has the tables
  bool objectsSeen_ = false;   // an OBJECTS section was read
  bool imageGuessed_ = false;  // an image was written before the image definitions were read
  // Reused from entity to entity.
  std::vector<Group> groups_;
  std::vector<Span> spans_;
  Entity entity_;
  std::vector<Point> points_, placed_, fit_, poles_;
  std::vector<double> bulges_;
  std::string scratch_;
  TextCodec codec_;  // how the file's texts are written (the HEADER says)
};

// Writes one element of `type` whose body `write` appends; returns its position.
template <typename Write>
uint32_t Importer::put(Head head, uint16_t type, uint16_t properties, Write&& write) {
  head.header.type = type;
  head.header.properties |= properties;
  if (head.followsInsertLevel && source_ != nullptr)
    source_->insertLevelFollowers.push_back(static_cast<uint32_t>(b_.model().positions.size()));
  std::vector<uint8_t>& out = b_.startElement(head.header, head.id);
  write(out);
  return b_.finishElement();
}

}  // namespace hst::dxf

#pragma GCC visibility pop
