/*
 * Turns the open design into JSON text, either streamed to a file or kept as one string. The
 * design is walked from the top: its active settings, then per model the tables and the top-level
 * elements, where each element writes its common fields, its body, its components by recursion,
 * its linkages and its tags. All of these steps append to one inherited buffer and share the flag
 * that decides whether the next key needs a comma, so they must run in output order. A body that
 * cannot be written, or a failed write, is thrown as a WriteError and becomes a status code in the
 * two entry functions at the end.
 */
#include "edit/design_writer.h"

#include <hst/element.h>
#include <hst/model.h>

#include "edit/design_bodies.h"
#include "edit/edits.h"
#include "model/design.h"
#include "model/element_kinds.h"

#include <cstring>

namespace hst::edit {
namespace {

using namespace model::kinds;

// Buffered text is handed to the file once it reaches 1,048,576 bytes. The test comes after a
// whole top-level element, so the buffer can exceed this by the size of one element with its
// components.
constexpr size_t kFlushBytes = size_t{1} << 20;

// The index after the element at index `index` and its components.
size_t after(DgnModelRefP model, size_t index) {
  // The end position covers nested components too, so the result is the next sibling, not the
  // first component. A negative index means no element starts there, as after the last one, and
  // the model's element count is returned to end the callers' loops.
  const ptrdiff_t next =
      model::elementIndex(model, model::complexEndPosition(model, model->positions[index]));
  return next < 0 ? model->positions.size() : static_cast<size_t>(next);
}

// With a null file the text only accumulates and is fetched through text(). Otherwise the file is
// borrowed and must outlive the writer, and the caller makes the last flush and the commit.
class Writer : public DesignJson {
 public:
  explicit Writer(util::AtomicFile* file) : file_(file) {}

  void design();
  std::string& text() { return out_; }
  // The buffer is emptied even when the write fails, so a caller must stop on false rather than
  // try again.
  bool flush() {
    if (file_ == nullptr) return true;
    const bool ok = file_->write(out_);
    out_.clear();
    return ok;
  }

 private:
  void model(DgnModelRefP model);
  // Writes the element at index `index` (a header with its components) and returns the index after it.
  size_t element(DgnModelRefP model, size_t index, const std::string& indent);
  void body(DgnModelRefP model, size_t index, const HstElementHeader& e, size_t bytes,
            const std::string& indent);
  void components(DgnModelRefP model, size_t index, const HstElementHeader& e, uint32_t displayFlat,
                  const std::string& indent);
  void tags(DgnModelRefP model, uint32_t hostPos);
  void linkages(const HstElementHeader& e, size_t bytes);
  bool skipped(DgnModelRefP model, size_t index) { return deletedByEdit(model, model->positions[index]); }

  util::AtomicFile* file_;
};

void Writer::design() {
  out_ += "{\n  \"format\": \"hst-design\",\n  \"version\": 1,\n  \"active\": ";
  open('{');
  key("model");
  string(hstModelRef_getActive()->name);
  key("color");
  integer(tcbP->activeColor);
  key("style");
  integer(tcbP->activeStyle);
  key("weight");
  integer(tcbP->activeWeight);
  out_ += "},\n  \"models\": [";
  bool firstModel = true;
  for (DgnModelRefP each : model::designModels()) {
    out_ += firstModel ? "\n" : ",\n";
    firstModel = false;
    model(each);
  }
  out_ += "\n  ]\n}\n";
}

void Writer::model(DgnModelRefP model) {
  out_ += "    {\n      \"name\": ";
  string(model->name);
  out_ += std::string(",\n      \"master\": ") + (model->master ? "true" : "false");
  out_ += ",\n      \"uorPerSub\": ";
  number(model->uorPerSub);
  out_ += ",\n      \"levels\": [";
  for (size_t i = 0; i < model->levels.size(); ++i) {
    const model::Level& level = model->levels[i];
    out_ += i == 0 ? "\n        " : ",\n        ";
    open('{');
    key("id");
    integer(level.id);
    key("name");
    string(level.name);
    key("locked");
    out_ += level.locked ? "true" : "false";
    key("color");
    integer(level.color);
    out_ += '}';
  }
  out_ += model->levels.empty() ? "]" : "\n      ]";
  out_ += ",\n      \"lineStyles\": [";
  for (size_t i = 0; i < model->lineStyles.size(); ++i) {
    out_ += i == 0 ? "\n        " : ",\n        ";
    open('{');
    key("number");
    integer(model->lineStyles[i].number);
    key("name");
    string(model->lineStyles[i].name);
    out_ += '}';
  }
  out_ += model->lineStyles.empty() ? "]" : "\n      ]";
  out_ += ",\n      \"tagSets\": [";
  // Indexed by the tag definition's type, 1 to 4; the empty entry only fills slot 0. A type
  // outside that range, such as 0 or 7, is written as "string".
  static const char* const kTagTypes[] = {"", "string", "int16", "int32", "double"};
  for (size_t i = 0; i < model->tagSets.size(); ++i) {
    const model::TagSet& set = model->tagSets[i];
    out_ += i == 0 ? "\n        " : ",\n        ";
    open('{');
    key("name");
    string(set.name);
    key("tags");
    // Inside this array first_ separates the items. Each tag's open('{') sets it back to true for
    // the tag's own keys, so it is put to false after the closing brace to get a comma before the
    // next tag.
    open('[');
    for (const model::TagDef& def : set.tags) {
      if (!first_) out_ += ", ";
      open('{');
      key("name");
      string(def.name);
      key("type");
      string(def.type >= 1 && def.type <= 4 ? kTagTypes[def.type] : "string");
      out_ += '}';
      first_ = false;
    }
    out_ += "]}";
  }
  out_ += model->tagSets.empty() ? "]" : "\n      ]";
  out_ += ",\n      \"elements\": [";
  bool firstElement = true;
  for (size_t i = 0; i < model->positions.size();) {
    const HstElementHeader& e = *model::elementAtIndex(model, i);
    // Tags are written with their hosts, and what an edit deleted is left out.
    if (e.type == kTag || skipped(model, i)) {
      // Steps over the components as well; otherwise those of a deleted complex element would come
      // up next and be written as top-level elements.
      i = after(model, i);
      continue;
    }
    out_ += firstElement ? "\n        " : ",\n        ";
    firstElement = false;
    i = element(model, i, "        ");
    // The empty message marks an output failure, whose reason is held by the file; writeDesignFile
    // tells it from a format error by that.
    if (out_.size() >= kFlushBytes && !flush()) throw WriteError{};
  }
  out_ += firstElement ? "]" : "\n      ]";
  out_ += "\n    }";
}

size_t Writer::element(DgnModelRefP model, size_t index, const std::string& indent) {
  const HstElementHeader& e = *model::elementAtIndex(model, index);
  const size_t bytes = size_t{e.sizeWords} * 2;
  elementId_ = e.elementId;
  open('{');
  if (const KindDef* kind = findKindByType(e.type)) {
    key("kind");
    string(kind->kind);
  } else {
    key("type");
    integer(e.type);
  }
  key("id");
  integer(static_cast<int64_t>(e.elementId));
  key("level");
  if (const model::Level* level = model::findLevel(model, e.level))
    string(level->name);
  else
    integer(e.level);
  key("color");
  symbology(e.color, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL);
  key("style");
  // The cast keeps the value at 32 bits. A negative signed value widened straight to the 64-bit
  // parameter would be sign-extended, -1 becoming 0xFFFFFFFFFFFFFFFF instead of 0xFFFFFFFF.
  symbology(static_cast<uint32_t>(e.style), HST_STYLE_BYLEVEL, HST_STYLE_BYCELL);
  key("weight");
  symbology(e.weight, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL);
  if (e.elementClass != 0) {
    key("class");
    integer(e.elementClass);
  }
  bool anyProperty = false;
  // The table ends at a null word. The key is written at the first bit found set, so an element
  // with none of them gets no "properties" at all.
  for (const model::PropertyWord* word = model::kPropertyWords; word->word != nullptr; ++word) {
    if ((e.*(word->field) & word->bit) == 0) continue;
    if (!anyProperty) {
      key("properties");
      out_ += '[';
    } else {
      out_ += ", ";
    }
    anyProperty = true;
    string(word->word);
  }
  if (anyProperty) out_ += ']';
  body(model, index, e, bytes, indent);
  // Writing components moved elementId_ on to them, so it is set back before the rest of this
  // element is written.
  elementId_ = e.elementId;
  linkages(e, bytes);
  tags(model, model->positions[index]);
  out_ += '}';
  return after(model, index);
}

void Writer::linkages(const HstElementHeader& e, size_t bytes) {
  // Offsets and sizes are stored in 16-bit words, hence the doubling. An attribute offset at or
  // past the element's end means there are no linkages, and the key is left out.
  size_t at = size_t{e.attrOffset} * 2;
  if (at >= bytes) return;
  key("linkages");
  out_ += '[';
  const auto* base = reinterpret_cast<const uint8_t*>(&e);
  bool firstLink = true;
  while (at + sizeof(LinkageHeader) <= bytes) {
    LinkageHeader link;
    std::memcpy(&link, base + at, sizeof link);
    const size_t size = size_t{link.sizeWords} * 2;
    // A linkage's size includes its header. A size of 0 would keep the loop in place, and one
    // beyond the remaining bytes would read past the element, so the walk ends at either. The
    // subtraction cannot wrap, since the loop condition holds `at` below `bytes`.
    if (size < sizeof link || size > bytes - at) break;
    out_ += firstLink ? "" : ", ";
    firstLink = false;
    open('{');
    key("id");
    integer(link.id);
    if (size > sizeof link) {
      key("data");
      out_ += '[';
      for (size_t w = sizeof link; w < size; w += 2) {
        uint16_t word;
        std::memcpy(&word, base + at + w, sizeof word);
        if (w > sizeof link) out_ += ", ";
        integer(word);
      }
      out_ += ']';
    }
    out_ += '}';
    at += size;
  }
  out_ += ']';
  first_ = false;
}

void Writer::tags(DgnModelRefP model, uint32_t hostPos) {
  bool any = false;
  for (uint32_t pos : model::tagElementsOf(model, hostPos)) {
    const HstElementHeader* tag = model::elementAt(model, pos);
    if (tag == nullptr || deletedByEdit(model, pos)) continue;
    TagView view;
    if (!readTag(tag, size_t{tag->sizeWords} * 2, &view)) continue;
    if (!any) {
      key("tags");
      out_ += '[';
    } else {
      out_ += ", ";
    }
    any = true;
    elementId_ = tag->elementId;
    open('{');
    key("set");
    string(view.setName);
    key("tag");
    string(view.tagName);
    key("value");
    switch (view.valueType) {
      case kTagString:
        string(view.string);
        break;
      case kTagDouble:
        number(view.number);
        break;
      default:
        integer(view.integer);
    }
    key("id");
    integer(static_cast<int64_t>(tag->elementId));
    out_ += '}';
  }
  if (any) out_ += ']';
  first_ = false;
}

// The components of the complex element at `index`, each with its own components, less those an edit
// deleted. *displayIndex becomes the index among those written of the component at flat index
// `displayFlat` (kNoDisplayComponent: none, or it was deleted).
void componentsOf(DgnModelRefP model, size_t index, uint32_t displayFlat, std::vector<size_t>* children,
                  uint32_t* displayIndex) {
  *displayIndex = kNoDisplayComponent;
  const uint32_t end = model::complexEndPosition(model, model->positions[index]);
  for (size_t i = index + 1; i < model->positions.size() && model->positions[i] < end;) {
    const size_t next = after(model, i);
    if (!deletedByEdit(model, model->positions[i])) {
      // Flat indexes count nested elements, written ones count direct children only. With the
      // header at 10, a complex child at 11 holding 12 and 13, and another child at 14, flat index
      // 3 is the element at 14 and gives display index 1.
      if (displayFlat != kNoDisplayComponent && i - index - 1 == displayFlat)
        *displayIndex = static_cast<uint32_t>(children->size());
      children->push_back(i);
    } else if (displayFlat != kNoDisplayComponent && i - index - 1 == displayFlat) {
      displayFlat = kNoDisplayComponent;  // deleted: the header's own display parameters are used
    }
    // True when the display component lies inside this child. In the same example flat index 1 is
    // the element at 12, between 0 and 3, which an index among direct children cannot express.
    if (displayFlat != kNoDisplayComponent && displayFlat > i - index - 1 && displayFlat < next - index - 1)
      throw WriteError{"element id " + std::to_string(model::elementAtIndex(model, index)->elementId) +
                       ": its display component is nested deeper than a design file can name"};
    i = next;
  }
}

// Writes the body of the element at index `index`, `e`, of `bytes` bytes: its kind's fields, then its
// components.
void Writer::body(DgnModelRefP model, size_t index, const HstElementHeader& e, size_t bytes,
                  const std::string& indent) {
  // bodyFields is an argument, so it has appended the kind's fields before components() starts,
  // and it supplies the flat display index used there.
  components(model, index, e, bodyFields(e, bytes), indent);
}

// Writes the components of the complex element at index `index`, `e`, with the index of its display component
// (`displayFlat` a flat index among them).
void Writer::components(DgnModelRefP model, size_t index, const HstElementHeader& e, uint32_t displayFlat,
                        const std::string& indent) {
  const KindDef* kind = findKindByType(e.type);
  if (kind == nullptr || !kind->complex) return;
  if (e.componentCount == 0 && e.type == kSharedCell) return;  // a placement of a definition not held here
  std::vector<size_t> children;
  uint32_t displayIndex = kNoDisplayComponent;
  componentsOf(model, index, displayFlat, &children, &displayIndex);
  if (displayIndex != kNoDisplayComponent) {
    key("displayComponent");
    integer(displayIndex);
  }
  key("components");
  out_ += '[';
  const std::string inner = indent + "  ";
  for (size_t i = 0; i < children.size(); ++i) {
    out_ += i == 0 ? "\n" : ",\n";
    out_ += inner;
    // The returned index is not needed, because the children were collected beforehand with
    // deleted ones left out.
    element(model, children[i], inner);
    first_ = false;
  }
  out_ += children.empty() ? "]" : "\n" + indent + "]";
  first_ = false;
}

}  // namespace

// *text is assigned only on success; after an error it keeps what it held.
StatusInt designFileText(std::string* text, std::string* error) {
  Writer writer(nullptr);
  try {
    writer.design();
  } catch (const WriteError& e) {
    *error = e.message;
    return HST_ERR_BAD_FORMAT;
  }
  *text = std::move(writer.text());
  return HST_SUCCESS;
}

StatusInt writeDesignFile(const std::string& path, util::FileStamp* stamp, std::string* error) {
  util::AtomicFile file(path);
  if (file.failed()) {
    *error = file.error();
    return HST_ERR_IO;
  }
  Writer writer(&file);
  try {
    writer.design();
  } catch (const WriteError& e) {
    *error = e.message.empty() ? file.error() : path + ": " + e.message;
    return e.message.empty() ? HST_ERR_IO : HST_ERR_BAD_FORMAT;
  }
  // Writes what is still buffered below the flush threshold, which must come before the commit. If
  // that write fails, the commit is not attempted.
  if (!writer.flush() || !file.commit(stamp)) {
    *error = file.error();
    return HST_ERR_IO;
  }
  return HST_SUCCESS;
}

}  // namespace hst::edit
