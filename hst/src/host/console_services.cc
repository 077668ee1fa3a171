// The drawing, its levels and elements, the selection and display sets and edits of the selection set:
// what the hst program asks of the host (host/console_services.h), in the host's terms.
#include "host/console_services.h"

#include <hst/view.h>

#include <cctype>
#include <cstring>

#include "dxf/dxf.h"
#include "edit/design_writer.h"
#include "edit/dxf_writer.h"
#include "edit/edits.h"
#include "edit/export.h"
#include "import/import.h"
#include "model/design.h"
#include "model/dxf_handle.h"
#include "model/element_kinds.h"
#include "select/selection.h"
#include "select/selection_counts.h"
#include "util/strings.h"
#include "view/views.h"

namespace hst::host {

// --- The drawing

std::string drawingFile() {
  return model::designFileName();
}

bool isDxfPath(const std::string& path) {
  return dxf::isDxfPath(path);
}

// The file name settles it when it is a DXF path; otherwise one model with a DXF handle limit is
// enough. A drawing that came from DXF therefore still counts as one after it gets another kind of
// name, and saveDrawing relies on this to choose the writer.
bool drawingFromDxf() {
  if (dxf::isDxfPath(model::designFileName())) return true;
  for (DgnModelRefP model : model::designModels())
    if (model->dxfHandleLimit != 0) return true;
  return false;
}

uint64_t drawingGeneration() {
  return model::designGeneration();
}

bool hasUnsavedChanges() {
  return edit::hasUnsavedChanges();
}

// The note is filled only after a DXF file has opened successfully. It is cleared first, so that
// for a design file or a failure the caller does not read an old one.
StatusInt openDrawing(const std::string& path, std::string* note, std::string* error) {
  note->clear();
  if (!dxf::isDxfPath(path)) return import::openDesignFile(path, error);
  dxf::DxfCounts counts;
  const StatusInt status = dxf::openDxfFile(path, &counts, error);
  if (status == HST_SUCCESS) *note = dxf::unmappedNote(path, counts);
  return status;
}

bool drawingFileChangedSinceOpened() {
  const util::FileStamp now = util::fileStamp(model::designFileName());
  // Both stamps must be known for a difference to count. If the file cannot be stamped now, or was
  // not when it was opened, the answer is false.
  return model::designFileStamp().known && now.known && !(now == model::designFileStamp());
}

bool namesDesignFile(const std::string& path) {
  return edit::exportFormatOf(path) == edit::ExportFormat::kJson;
}

// The writer depends on where the drawing came from, not on the ending of `path`. The new file
// name and the saved mark are set only after the file has been written, so a failed save leaves
// the drawing under its old name with its changes still unsaved.
StatusInt saveDrawing(const std::string& path, std::string* error) {
  util::FileStamp stamp;
  const StatusInt written =
      drawingFromDxf() ? edit::writeDxfFile(path, &stamp, error) : edit::writeDesignFile(path, &stamp, error);
  if (written != HST_SUCCESS) return written;
  // The stamp comes from the writer. Without it drawingFileChangedSinceOpened would compare
  // against the file as it was before and report the host's own save as a change.
  model::setDesignFile(path, stamp);
  edit::markSaved();
  return HST_SUCCESS;
}

// Here, unlike in saveDrawing, the path decides the format: a selection can go to DXF from any
// drawing.
StatusInt exportSelection(const std::string& path, size_t* rows, std::string* error) {
  return dxf::isDxfPath(path) ? edit::exportDxfSelection(path, rows, error)
                              : edit::exportSelection(path, rows, error);
}

// --- The active model's levels and elements

std::vector<LevelRow> activeLevels() {
  std::vector<LevelRow> rows;
  for (const model::Level& level : hstModelRef_getActive()->levels)
    rows.push_back({level.id, level.name, level.locked, level.color});
  return rows;
}

void eachElement(DgnModelRefP model, const std::function<void(uint32_t)>& each) {
  // Positions are not consecutive numbers; nextPosition finds the following one from the element
  // at `pos`. That happens after the callback returns, so the callback must leave this element's
  // place in the model intact.
  for (uint32_t pos = 0; pos < model::endPosition(model); pos = model::nextPosition(model, pos)) each(pos);
}

// Returns false and leaves `facts` as it was when there is no element at the position. Otherwise
// everything is reset first, so a caller can reuse one ElementFacts for many elements.
bool elementFacts(DgnModelRefP model, uint32_t filePos, ElementFacts* facts) {
  const HstElementHeader* element = model::elementAt(model, filePos);
  if (element == nullptr) return false;
  ElementFacts& f = *facts;
  f = ElementFacts{};
  // The size is kept in 16-bit words: 40 words are 80 bytes. It is widened before it is doubled.
  const size_t bytes = size_t{element->sizeWords} * 2;
  f.filePos = filePos;
  f.id = element->elementId;
  f.type = element->type, f.level = element->level, f.color = element->color, f.weight = element->weight;
  f.style = element->style;
  f.elementClass = element->elementClass;
  f.component = (element->flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0;
  f.components = element->componentCount;
  const uint32_t display = model::displayComponentPosition(model, filePos);
  f.hasDisplay = display != model::kNoPosition;
  // Zero is also a real position, the one where eachElement starts, so readers must go by
  // hasDisplay and not by a zero here.
  f.display = f.hasDisplay ? display : 0;
  if (const char* text = model::kinds::elementText(element, bytes)) {
    f.textWord = element->type == model::kinds::kText               ? "text"
                 : element->type == model::kinds::kRasterAttachment ? "file"
                                                                    : "name";
    f.text = text;
  }
  // The table ends with an entry whose word is null. Each entry names a header field and a bit in
  // it, and the word is listed when that bit is set.
  for (const model::PropertyWord* p = model::kPropertyWords; p->word != nullptr; ++p)
    if (element->*(p->field) & p->bit) f.properties.push_back(p->word);
  // Attribute data fills the words from attrOffset to the end of the element, so an offset equal
  // to the size means there is none.
  if (element->attrOffset < element->sizeWords) f.properties.push_back("attributes");
  const auto* base = reinterpret_cast<const uint8_t*>(element);
  // Walks the linkages one after another, as long as a whole header still fits in the element.
  // With attrOffset 30 and sizeWords 40 the walk covers bytes 60 to 80, and a linkage of 6 words
  // moves it on from 60 to 72.
  for (size_t at = size_t{element->attrOffset} * 2; at + sizeof(model::kinds::LinkageHeader) <= bytes;) {
    model::kinds::LinkageHeader link;
    // Copied out, because a linkage may begin at an address that is not aligned for its header.
    std::memcpy(&link, base + at, sizeof link);
    // A linkage cannot be shorter than its own header. A size of zero would also leave `at` where
    // it is and keep the loop running forever, so the walk ends here.
    if (link.sizeWords * size_t{2} < sizeof link) break;
    f.linkages.push_back(link.id);
    at += link.sizeWords * size_t{2};
  }
  model::kinds::TagView tag;
  if (model::kinds::readTag(element, bytes, &tag)) {
    f.tag = true;
    f.tagSet = tag.setName, f.tagName = tag.tagName;
    switch (tag.valueType) {
      case model::kinds::kTagString:
        f.tagKind = ElementFacts::TagValue::kString, f.tagString = tag.string;
        break;
      // Both integer widths end up in tagInteger, so a reader of the facts needs only one integer
      // case.
      case model::kinds::kTagInt16:
      case model::kinds::kTagInt32:
        f.tagKind = ElementFacts::TagValue::kInteger, f.tagInteger = tag.integer;
        break;
      case model::kinds::kTagDouble:
        f.tagKind = ElementFacts::TagValue::kNumber, f.tagNumber = tag.number;
        break;
      default:
        f.tagKind = ElementFacts::TagValue::kOther;
        break;
    }
    f.tagHost = tag.hostId;
  }
  const std::string suffix = model::handleSuffix(model, *element);
  static const char kHandle[] = " handle=";
  // The array's size counts its terminator, so the 8 characters of the prefix are what gets cut: "
  // handle=2F" leaves "2F". A suffix that does not begin this way leaves the handle unset.
  if (suffix.rfind(kHandle, 0) == 0) f.handle = suffix.substr(sizeof kHandle - 1);
  return true;
}

// --- The selection and display sets

std::string selectionListing() {
  return select::describeSelection();
}

std::string displaySetListing() {
  return view::describeDisplaySet();
}

size_t selectedCount() {
  return select::selectionSet().size();
}

int selectionDrawCount() {
  return select::selectionDrawCount();
}

size_t displayedCount() {
  return view::displaySet().size();
}

bool viewShowsDisplaySetOnly(int view) {
  return view::viewShowsDisplaySetOnly(view);
}

int viewRedrawCount(int view) {
  return view::viewRedrawCount(view);
}

size_t activeElementCount() {
  DgnModelRefP model = hstModelRef_getActive();
  // With no usable active model the count is 0 rather than an error.
  return model::isModel(model) ? model->positions.size() : 0;
}

SelectionCounts selectionCounts() {
  const select::SelectionCounts counts = select::countSelection();
  // Level names are looked up in the model that the selection belongs to, which need not be the
  // active one.
  DgnModelRefP model = select::selectionSet().model();
  SelectionCounts out;
  out.elements = counts.elements;
  for (const auto& [type, n] : counts.types) {
    // The kind's name as the plug-in's type criteria write it (LINESTRING, COMPLEXSHAPE).
    const model::kinds::KindDef* kind = model::kinds::findKindByType(type);
    // A type without a known kind is shown by its number, which the upper-casing below leaves
    // unchanged.
    std::string name = kind == nullptr ? std::to_string(type) : std::string(kind->kind);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out.types.push_back({type, name, n});
  }
  for (const auto& [id, n] : counts.levels) {
    const model::Level* level = model::findLevel(model, id);
    // A level that the model does not define still gets a row, named by its id: level 12 becomes
    // "12".
    out.levels.push_back({id, level != nullptr ? level->name : std::to_string(id), n});
  }
  return out;
}

namespace {

// 64-bit FNV-1a.
struct Stamp {
  uint64_t h = 1469598103934665603ull;
  // Each byte is mixed into the result of those before it, so the order of the calls is part of
  // the fingerprint.
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& value) {
    // Hashes the bytes of the object itself, so it suits only types without padding. A pointer
    // goes in as an address, not as what it points to.
    add(&value, sizeof value);
  }
  // Chosen over the template for a vector of words. The template would hash the vector object,
  // that is its pointers, and miss a change of the bits themselves.
  void add(const std::vector<uint64_t>& bits) {
    // Word by word: a million elements are fifteen thousand words.
    for (uint64_t w : bits) h = (h ^ w) * 1099511628211ull;
    add(bits.size());
  }
};

}  // namespace

// Lets a caller see whether the views may look different by comparing this number with an earlier
// one. Addresses go into it, so it means something only within the same run of the program, and as
// with any hash two different states can in rare cases give the same number.
uint64_t viewsFingerprint(int64_t mark) {
  Stamp st;
  const uint64_t design = model::designGeneration();
  st.add(design);
  st.add(mark);
  DgnModelRefP model = hstModelRef_getActive();
  st.add(model);
  if (model::isModel(model)) {
    // The elements are not read. The address and size of their storage, the number of positions
    // and the revision stand in for them, which keeps the call cheap for a large drawing.
    st.add(model->store.data());
    st.add(model->store.size());
    st.add(model->positions.size());
    st.add(model->revision);  // edits in place (CHANGE, DELETE, UNDO)
    for (const model::Level& level : model->levels)
      st.add(level.id), st.add(level.color), st.add(level.style), st.add(level.weight);
    for (const model::LineStyle& style : model->lineStyles) st.add(style.number);
    st.add(select::selectionSet().model());
    st.add(select::selectionSet().indexBits());
    st.add(view::displaySet().model());
    st.add(view::displaySet().indexBits());
  }
  // Runs for inactive views too, so that switching a view on or off changes the number.
  for (int v = 0; v < HST_VIEW_COUNT; ++v) {
    st.add(hstView_isActive(v));
    st.add(view::viewShowsDisplaySetOnly(v));
  }
  return st.h;
}

// --- Edits of the selection set

namespace {

// The model that edits apply to: the one the selection belongs to, or the active one when the
// selection has none. The lookups below share it, so that a level or style name is resolved in the
// same model the edit will change.
DgnModelRefP editModel() {
  DgnModelRefP model = select::selectionModel();
  return model != nullptr ? model : hstModelRef_getActive();
}

}  // namespace

std::string editModelName() {
  return editModel()->name;
}

// The name goes first and the id is only a fallback, with 0 meaning that there is none. For the
// name "12" with id 12, a level called "12" wins over the level numbered 12. `found` is written
// only on success.
bool editLevel(const std::string& name, uint32_t id, uint32_t* found) {
  DgnModelRefP model = editModel();
  const model::Level* level = model::findLevelByName(model, name);
  if (level == nullptr && id != 0) level = model::findLevel(model, id);
  if (level == nullptr) return false;
  *found = level->id;
  return true;
}

// An exact name wins at once; otherwise a match that ignores case counts only if it is the only
// one. With styles "Dash" and "DASH", the name "DASH" finds the second, while "dash" matches both,
// brings inAnyCase to 2 and returns false.
bool editLineStyle(const std::string& name, int32_t* number) {
  const model::LineStyle* found = nullptr;
  int inAnyCase = 0;
  for (const model::LineStyle& style : editModel()->lineStyles) {
    if (style.name == name) {
      found = &style;
      break;
    }
    if (util::equalsNoCase(style.name, name) && ++inAnyCase == 1) found = &style;
  }
  // The count matters only for an inexact match, since an exact one may come after several that
  // differ in case.
  if (found == nullptr || (found->name != name && inAnyCase > 1)) return false;
  *number = found->number;
  return true;
}

namespace {

EditCount counted(const edit::EditCount& count) {
  return {count.acted, count.skipped, count.shared};
}

}  // namespace

StatusInt changeSelection(EditField field, uint32_t value, const std::string& label, EditCount* count,
                          std::string* error) {
  // Indexed by the value of EditField, which has to list level, color, style and weight in this
  // order. A field added there needs an entry here, or the index runs past the end.
  static constexpr edit::Field kFields[] = {edit::Field::kLevel, edit::Field::kColor, edit::Field::kStyle,
                                            edit::Field::kWeight};
  edit::EditCount done;
  // The counts are passed on whatever the status is, so `count` must not be null. The same holds
  // for deleteSelection.
  const StatusInt status =
      edit::changeSelection(kFields[static_cast<int>(field)], value, label, &done, error);
  *count = counted(done);
  return status;
}

StatusInt deleteSelection(const std::string& label, EditCount* count, std::string* error) {
  edit::EditCount done;
  const StatusInt status = edit::deleteSelection(label, &done, error);
  *count = counted(done);
  return status;
}

bool undo(std::string* label, size_t* elements) {
  return edit::undo(label, elements);
}

bool redo(std::string* label, size_t* elements) {
  return edit::redo(label, elements);
}

}  // namespace hst::host
