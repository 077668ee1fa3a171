#include "edit/dxf_writer.h"

#include <hst/element.h>

#include <sys/stat.h>
#include <unistd.h>

#include "dxf/dxf.h"
#include "edit/dxf_records.h"
#include "edit/edits.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "select/selection.h"
#include "util/memory.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace hst::edit {
namespace {

// Where the text goes: a string, or an AtomicFile.
struct Out {
  std::string* text = nullptr;
  util::AtomicFile* file = nullptr;
  void put(std::string_view bytes) {
    if (text != nullptr)
      text->append(bytes);
    else
      file->write(bytes);
  }
};

// The text a source stands for, read back for the save.
struct SourceText {
  util::MappedFile mapping;
  std::string buffer;
  std::string_view text;
};

StatusInt readSource(const dxf::DxfSource& source, SourceText* out, std::string* error) {
  if (source.fd < 0) {
    out->text = source.text;
    return HST_SUCCESS;
  }
  struct stat info {};
  if (fstat(source.fd, &info) != 0 || !(util::stampOf(info) == source.stamp)) {
    *error = model::designFileName() +
             ": the file it was read from was rewritten in place since it was opened, so where its entities "
             "lie is not known any more; nothing was written";
    return HST_ERR_IO;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  if (out->mapping.map(source.fd, size)) {
    out->text = out->mapping.text();
    return HST_SUCCESS;
  }
  out->buffer.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(source.fd, out->buffer.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = model::designFileName() + ": cannot read the file it was read from: " +
               (n < 0 ? std::strerror(errno) : "it is shorter than it was");
      return HST_ERR_IO;
    }
    done += static_cast<size_t>(n);
  }
  out->text = out->buffer;
  return HST_SUCCESS;
}

// What the edits did to one entity.
struct EntityEdit {
  size_t span;        // index in the source's entities
  uint32_t bits = 0;  // kChanged* of the fields to write
  model::HeaderFields values;
  uint32_t ownBits = 0;    // of these, the fields its first element (the one with its handle) changed
  uint32_t blockBits = 0;  // the fields that components of its cell changed (a block's entities)
  size_t deleted = 0;      // its elements deleted by an edit
  // The tags of the INSERT's own ATTRIBs that took its new level, and that level.
  std::vector<std::string> attribTags;
  uint32_t attribLevel = 0;
};

constexpr uint32_t kFieldBits = kChangedLevel | kChangedColor | kChangedStyle | kChangedWeight;

size_t spanOfIndex(const dxf::DxfSource& source, size_t index) {
  return dxf::dxfEntityOfElement(source, index);
}

size_t elementsOf(const dxf::DxfSource& source, DgnModelRefP model, size_t span) {
  const size_t end =
      span + 1 < source.entities.size() ? source.entities[span + 1].firstElement : model->positions.size();
  return end - source.entities[span].firstElement;
}

void take(EntityEdit& edit, uint32_t fresh, const model::HeaderFields& now) {
  if ((fresh & kChangedLevel) != 0) edit.values.level = now.level;
  if ((fresh & kChangedColor) != 0) edit.values.color = now.color;
  if ((fresh & kChangedStyle) != 0) edit.values.style = now.style;
  if ((fresh & kChangedWeight) != 0) edit.values.weight = now.weight;
  edit.bits |= fresh;
}

// The entities that edits changed, in file order. An entity takes the values of its first element; a field
// that only its other elements changed (a hatch's later loop, a line of an MTEXT) takes the first of theirs.
// The components of a cell are its block's entities, shared by every INSERT: they change the INSERT only
// with its header.
std::vector<EntityEdit> entityEdits(const dxf::DxfSource& source, DgnModelRefP model) {
  std::vector<EntityEdit> edits;
  for (const auto& [pos, bits] : changedElements(model)) {
    const ptrdiff_t index = model::elementIndex(model, pos);
    const size_t span = index < 0 ? SIZE_MAX : spanOfIndex(source, static_cast<size_t>(index));
    if (span == SIZE_MAX) continue;
    if (edits.empty() || edits.back().span != span) edits.push_back(EntityEdit{span, 0, {}, 0, 0, 0, {}, 0});
    EntityEdit& edit = edits.back();
    const HstElementHeader& element = *model::elementAt(model, pos);
    if ((bits & kChangedDeleted) != 0) ++edit.deleted;
    const size_t first = source.entities[span].firstElement;
    if (element.type == 37) {
      // A tag takes its host's level; the INSERT's own ones are its ATTRIBs.
      model::kinds::TagView tag{};
      if ((bits & kChangedLevel) != 0 && model::tagHostPosition(model, pos) == model->positions[first] &&
          model::kinds::readTag(&element, size_t{element.sizeWords} * 2, &tag)) {
        edit.attribTags.emplace_back(tag.tagName);
        edit.attribLevel = element.level;
      }
      continue;
    }
    const HstElementHeader& head = *model::elementAtIndex(model, first);
    const model::HeaderFields now = model::headerFields(element);
    if (static_cast<size_t>(index) == first) {
      // The first element's values stand over any taken from the others.
      edit.ownBits = bits & kFieldBits;
      edit.bits &= ~edit.ownBits;
      take(edit, edit.ownBits, now);
    } else if (head.type == 2 && static_cast<size_t>(index) <= first + head.componentCount) {
      edit.blockBits |= bits & kFieldBits;
    } else {
      take(edit, bits & kFieldBits & ~edit.bits, now);
    }
  }
  return edits;
}

// The name of the entity at `span` in messages: "entity 2F (LINE)", or "the LINE entity at line 812".
std::string entityName(std::string_view text, const dxf::DxfEntitySpan& span,
                       const std::vector<Pair>& pairs) {
  const Pair* head = nullptr;
  for (const Pair& p : pairs)
    if (p.code == 0 && head == nullptr) head = &p;
  std::string type = head == nullptr ? "" : std::string(trimmed(head->value));
  for (const Pair& p : pairs)
    if (p.code == 5) return "entity " + std::string(trimmed(p.value)) + " (" + type + ")";
  const size_t at = head == nullptr ? 0 : head->begin;
  const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + span.begin + at, '\n')) + 1;
  return "the " + type + " entity at line " + std::to_string(line);
}

// The group values an edit writes, or "" with *error set when the file cannot hold the value.
struct Written {
  std::string level, color, style, weight;
};

bool writtenValues(const dxf::DxfSource& source, DgnModelRefP model, const EntityEdit& edit,
                   const std::string& who, Written* out, std::string* error) {
  const std::string file = model::designFileName();
  if ((edit.bits & kChangedLevel) != 0) {
    const uint32_t id = edit.values.level;
    if (id == 0 || id > source.layers.size()) {
      const model::Level* level = model::findLevel(model, id);
      *error = file + ": " + who + ": level \"" + (level != nullptr ? level->name : std::to_string(id)) +
               "\" is not a layer of the file; a DXF drawing is saved with the layers it was read with";
      return false;
    }
    out->level = source.layers[id - 1];
  }
  if ((edit.bits & kChangedColor) != 0) {
    const uint32_t color = edit.values.color;
    if (color == HST_COLOR_BYLEVEL) {
      out->color = "256";
    } else if (color == HST_COLOR_BYCELL) {
      out->color = "0";
    } else if (color >= 1 && color <= 255) {
      out->color = std::to_string(color);
    } else {
      *error = file + ": " + who + ": colour " + std::to_string(color) +
               " has no DXF colour number (1 to 255; 0 is BYBLOCK, 256 BYLAYER)";
      return false;
    }
  }
  if ((edit.bits & kChangedStyle) != 0) {
    const int32_t style = edit.values.style;
    if (style == HST_STYLE_BYLEVEL) {
      out->style = "BYLAYER";
    } else if (style == HST_STYLE_BYCELL) {
      out->style = "BYBLOCK";
    } else if (style >= 0 && static_cast<size_t>(style) < source.lineTypes.size()) {
      out->style = source.lineTypes[static_cast<size_t>(style)];
    } else {
      *error = file + ": " + who + ": line style " + std::to_string(style) + " is not a linetype of the file";
      return false;
    }
  }
  if ((edit.bits & kChangedWeight) != 0) {
    const uint32_t weight = edit.values.weight;
    if (source.version < "AC1015") {
      *error = file + ": " + who + ": a DXF file of " +
               (source.version.empty() ? "no version" : source.version) +
               " has no lineweights (group 370 came with AC1015); the weight is not saved";
      return false;
    }
    const int hundredths = weight == HST_WEIGHT_BYLEVEL  ? -1
                           : weight == HST_WEIGHT_BYCELL ? -2
                                                         : dxf::dxfLineweightOf(weight);
    if (hundredths == -1 && weight != HST_WEIGHT_BYLEVEL) {
      *error = file + ": " + who + ": weight " + std::to_string(weight) +
               " has no DXF lineweight (weights 0 to 23 stand for the standard ones)";
      return false;
    }
    out->weight = std::to_string(hundredths);
  }
  return true;
}

bool integerCode(int code) {
  return (code >= 60 && code <= 79) || (code >= 90 && code <= 99) || (code >= 170 && code <= 179) ||
         (code >= 270 && code <= 289) || (code >= 370 && code <= 389);
}

std::string padded(std::string_view value, size_t width) {
  return value.size() >= width ? std::string(value)
                               : std::string(width - value.size(), ' ') + std::string(value);
}

// The entity's text with `written` in its groups (see the header).
bool rewriteEntity(std::string_view text, const std::vector<Pair>& pairs, uint32_t bits,
                   const Written& written, Out& out) {
  int i8 = -1, i62 = -1, i6 = -1, i370 = -1, i5 = -1, i0 = -1, marker = -1;
  int partEnd = static_cast<int>(pairs.size());
  size_t integerWidth = 0;
  for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
    const Pair& p = pairs[static_cast<size_t>(i)];
    int* slot = p.code == 0     ? &i0
                : p.code == 8   ? &i8
                : p.code == 62  ? &i62
                : p.code == 6   ? &i6
                : p.code == 370 ? &i370
                : p.code == 5   ? &i5
                                : nullptr;
    if (slot != nullptr && *slot < 0) *slot = i;
    if (p.code == 100 && marker < 0 && trimmed(p.value) == "AcDbEntity") {
      marker = i;
    } else if (p.code == 100 && marker >= 0 && partEnd == static_cast<int>(pairs.size())) {
      partEnd = i;
    }
    if (integerWidth == 0 && integerCode(p.code) && !p.value.empty() && p.value.front() == ' ')
      integerWidth = p.value.size();
  }
  const Pair& head = pairs[static_cast<size_t>(std::max(i0, 0))];  // comments may come first
  const std::string eol(
      text.substr(head.begin + head.codeText.size(), head.valueBegin - head.begin - head.codeText.size()));
  const size_t codeWidth = !head.codeText.empty() && head.codeText.front() == ' ' ? head.codeText.size() : 0;
  const int anchor = i8 >= 0 ? i8 : marker >= 0 ? marker : i5 >= 0 ? i5 : std::max(i0, 0);
  struct Change {
    uint32_t bit;
    int code;
    int index;
    const std::string* value;
    bool integer;
  };
  const Change changes[] = {{kChangedLevel, 8, i8, &written.level, false},
                            {kChangedStyle, 6, i6, &written.style, false},
                            {kChangedColor, 62, i62, &written.color, true},
                            {kChangedWeight, 370, i370, &written.weight, true}};
  for (int i = 0; i < static_cast<int>(pairs.size()); ++i) {
    const Pair& p = pairs[static_cast<size_t>(i)];
    const bool inPart = marker < 0 || (i > marker && i < partEnd);
    if ((bits & kChangedColor) != 0 && (p.code == 420 || p.code == 430) && inPart) continue;
    const Change* replaced = nullptr;
    for (const Change& c : changes)
      if ((bits & c.bit) != 0 && c.index == i) replaced = &c;
    if (replaced == nullptr) {
      out.put(text.substr(p.begin, p.end - p.begin));
    } else {
      out.put(text.substr(p.begin, p.valueBegin - p.begin));
      const bool pad = replaced->integer && !p.value.empty() && p.value.front() == ' ';
      out.put(pad ? padded(*replaced->value, p.value.size()) : *replaced->value);
      out.put(text.substr(p.valueEnd, p.end - p.valueEnd));
    }
    if (i != anchor) continue;
    for (const Change& c : changes) {
      if ((bits & c.bit) == 0 || c.index >= 0) continue;
      out.put(padded(std::to_string(c.code), codeWidth) + eol);
      out.put((c.integer ? padded(*c.value, integerWidth) : *c.value) + eol);
    }
  }
  // Whatever follows the record (its ATTRIBs or VERTEXes and SEQEND) is copied.
  const size_t recordEnd = pairs.back().end;
  out.put(text.substr(recordEnd));
  return true;
}

// The ATTRIBs and SEQEND that follow an INSERT's record, the ATTRIBs of tags in `tags` on `layer`. An
// ATTRIB's tag is its first 2 group; one of a tag that an ATTRIB before it had made no tag element.
void rewriteAttribs(std::string_view text, const std::vector<std::string>& tags, const std::string& layer,
                    Out& out) {
  std::vector<Pair> pairs;
  std::vector<std::string_view> seen;
  size_t pos = 0;
  for (; pos < text.size() && recordPairs(text.substr(pos), &pairs); pos += pairs.back().end) {
    const std::string_view record = text.substr(pos, pairs.back().end);
    bool attrib = false, rewrite = false;
    for (const Pair& p : pairs) {
      if (p.code == 0) attrib = trimmed(p.value) == "ATTRIB";
      if (p.code != 2 || !attrib) continue;
      const std::string_view tag = trimmed(p.value);
      if (!tag.empty() && std::find(seen.begin(), seen.end(), tag) == seen.end()) {
        seen.push_back(tag);
        rewrite = std::find(tags.begin(), tags.end(), tag) != tags.end();
      }
      break;
    }
    if (rewrite) {
      Written level;
      level.level = layer;
      rewriteEntity(record, pairs, kChangedLevel, level, out);
    } else {
      out.put(record);
    }
  }
  out.put(text.substr(pos));
}

// False, with *error, when the edit of entity `who` (which made `elements` elements) cannot be written: some
// of its elements deleted but not all, or components of its cell changed without the cell.
bool rewritable(const EntityEdit& edit, size_t elements, const std::string& who, std::string* error) {
  if (edit.deleted != 0) {
    *error = model::designFileName() + ": " + who + " made " + std::to_string(elements) + " elements and " +
             std::to_string(edit.deleted) +
             " of them are deleted; a DXF entity is deleted whole (DELETE all of its elements, or UNDO)";
    return false;
  }
  if ((edit.blockBits & ~edit.ownBits) != 0) {
    *error = model::designFileName() + ": " + who +
             ": the components of its cell changed but not the cell (its header was left alone, locked or "
             "on a locked level); they are its block's entities, shared by every INSERT of the block, and "
             "are not rewritten";
    return false;
  }
  return true;
}

// Writes the design's text to `out`: all of it (keep null), or only the entities `keep` marks in the
// ENTITIES sections. *count counts the entities written that made elements. What pointed at an entity left
// out is taken out with it (dropReferences).
StatusInt compose(const std::vector<bool>* keep, Out& out, size_t* count, std::string* error) {
  const dxf::DxfSource* source = dxf::openDxfSource();
  const std::vector<DgnModelRefP>& models = model::designModels();
  if (source == nullptr || models.empty()) {
    *error = model::designFileName() + ": the drawing was not read from a DXF file";
    return HST_ERR_NOT_FOUND;
  }
  DgnModelRefP model = models.front();
  SourceText read;
  if (StatusInt status = readSource(*source, &read, error); status != HST_SUCCESS) return status;
  const std::string_view text = read.text;
  const std::vector<EntityEdit> edits = entityEdits(*source, model);
  // Entities are left out: the text is put together first, then what pointed at them is taken out.
  bool leavesOut = keep != nullptr;
  for (const EntityEdit& edit : edits)
    leavesOut = leavesOut || edit.deleted == elementsOf(*source, model, edit.span);
  std::string whole;
  if (leavesOut) whole.reserve(text.size());
  Out gathered{&whole, nullptr};
  Out& to = leavesOut ? gathered : out;
  std::unordered_set<uint64_t> gone;  // the handles of the records left out
  std::vector<Pair> pairs;
  size_t next = 0;  // in edits
  size_t written = 0;
  // One entity's text, as it stands now.
  auto entity = [&](size_t span) -> StatusInt {
    const dxf::DxfEntitySpan& s = source->entities[span];
    const std::string_view own = text.substr(s.begin, s.size);
    while (next < edits.size() && edits[next].span < span) ++next;
    if (next == edits.size() || edits[next].span != span) {
      to.put(own);
      ++written;
      return HST_SUCCESS;
    }
    const EntityEdit& edit = edits[next];
    const size_t elements = elementsOf(*source, model, span);
    if (edit.deleted == elements) {
      collectHandles(own, &gone);
      return HST_SUCCESS;
    }
    if (!recordPairs(own, &pairs)) {
      *error =
          model::designFileName() + ": the text at byte " + std::to_string(s.begin) + " is not an entity's";
      return HST_ERR_BAD_FORMAT;
    }
    const std::string who = entityName(text, s, pairs);
    if (!rewritable(edit, elements, who, error)) return HST_ERR_BAD_FORMAT;
    Written values;
    if (!writtenValues(*source, model, edit, who, &values, error)) return HST_ERR_BAD_FORMAT;
    const size_t recordEnd = pairs.back().end;
    rewriteEntity(own.substr(0, recordEnd), pairs, edit.bits, values, to);
    if (edit.attribTags.empty() || edit.attribLevel == 0 || edit.attribLevel > source->layers.size())
      to.put(own.substr(recordEnd));
    else
      rewriteAttribs(own.substr(recordEnd), edit.attribTags, source->layers[edit.attribLevel - 1], to);
    ++written;
    return HST_SUCCESS;
  };
  size_t cursor = 0;
  if (keep == nullptr) {
    // Only the changed entities are looked at; the bytes between them are copied.
    for (const EntityEdit& edit : edits) {
      const dxf::DxfEntitySpan& s = source->entities[edit.span];
      to.put(text.substr(cursor, s.begin - cursor));
      if (StatusInt status = entity(edit.span); status != HST_SUCCESS) return status;
      cursor = s.begin + s.size;
    }
    written = source->entities.size();
  } else {
    size_t span = 0;
    for (const auto& [begin, end] : source->sections) {
      to.put(text.substr(cursor, begin - cursor));
      size_t left = begin;  // the first byte of the section not written or left out yet
      for (; span < source->entities.size() && source->entities[span].begin < end; ++span) {
        if (!(*keep)[span]) continue;
        const dxf::DxfEntitySpan& s = source->entities[span];
        collectHandles(text.substr(left, s.begin - left), &gone);
        if (StatusInt status = entity(span); status != HST_SUCCESS) return status;
        left = s.begin + s.size;
      }
      collectHandles(text.substr(left, end - left), &gone);
      cursor = end;
    }
  }
  to.put(text.substr(cursor));
  if (leavesOut && gone.empty()) out.put(whole);
  if (leavesOut && !gone.empty())
    dropReferences(whole, gone, [&](std::string_view bytes) { out.put(bytes); });
  if (count != nullptr) *count = written;
  return HST_SUCCESS;
}

// The entities that hold a selected element; HST_ERR_NOT_FOUND when nothing is selected.
StatusInt selectedEntities(std::vector<bool>* keep, std::string* error) {
  const dxf::DxfSource* source = dxf::openDxfSource();
  const std::vector<DgnModelRefP>& models = model::designModels();
  if (source == nullptr || models.empty()) {
    *error = model::designFileName() + ": the drawing was not read from a DXF file";
    return HST_ERR_NOT_FOUND;
  }
  DgnModelRefP model = models.front();
  const std::vector<uint32_t> selected = select::selectedPositions();
  if (selected.empty() || select::selectionModel() != model) {
    *error = "nothing is selected";
    return HST_ERR_NOT_FOUND;
  }
  keep->assign(source->entities.size(), false);
  for (uint32_t pos : selected) {
    const ptrdiff_t index = model::elementIndex(model, pos);
    const size_t span = index < 0 ? SIZE_MAX : spanOfIndex(*source, static_cast<size_t>(index));
    if (span != SIZE_MAX) (*keep)[span] = true;
  }
  return HST_SUCCESS;
}

StatusInt writeThrough(const std::string& path, const std::vector<bool>* keep, util::FileStamp* stamp,
                       size_t* count, std::string* error) {
  util::AtomicFile file(path);
  Out out{nullptr, &file};
  if (StatusInt status = compose(keep, out, count, error); status != HST_SUCCESS) return status;
  if (!file.commit(stamp)) {
    *error = file.error();
    return HST_ERR_IO;
  }
  return HST_SUCCESS;
}

}  // namespace

StatusInt writeDxfFile(const std::string& path, util::FileStamp* stamp, std::string* error) {
  return writeThrough(path, nullptr, stamp, nullptr, error);
}

StatusInt dxfFileText(std::string* text, std::string* error) {
  text->clear();
  Out out{text, nullptr};
  return compose(nullptr, out, nullptr, error);
}

StatusInt exportDxfSelection(const std::string& path, size_t* entities, std::string* error) {
  std::vector<bool> keep;
  if (StatusInt status = selectedEntities(&keep, error); status != HST_SUCCESS) return status;
  return writeThrough(path, &keep, nullptr, entities, error);
}

StatusInt exportDxfText(std::string* text, size_t* entities, std::string* error) {
  std::vector<bool> keep;
  if (StatusInt status = selectedEntities(&keep, error); status != HST_SUCCESS) return status;
  text->clear();
  Out out{text, nullptr};
  return compose(&keep, out, entities, error);
}

}  // namespace hst::edit
