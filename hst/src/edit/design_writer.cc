#include "edit/design_writer.h"

#include <hst/element.h>
#include <hst/model.h>

#include "edit/edits.h"
#include "edit/json_text.h"
#include "model/design.h"
#include "model/element_kinds.h"
#include "util/utf.h"

#include <cmath>
#include <cstring>

namespace hst::edit {
namespace {

using namespace model::kinds;

// An element the format cannot hold; the save stops.
struct WriteError {
  std::string message;
};

constexpr size_t kFlushBytes = size_t{1} << 20;

// The index after the element at index `index` and its components.
size_t after(DgnModelRefP model, size_t index) {
  const ptrdiff_t next =
      model::elementIndex(model, model::complexEndPosition(model, model->positions[index]));
  return next < 0 ? model->positions.size() : static_cast<size_t>(next);
}

// The bytes of an element whose body is written, read through checks: a body that does not fit them stops
// the save.
struct BodyBytes {
  const void* el;
  size_t bytes;
  uint64_t elementId;

  static constexpr size_t kHead = sizeof(HstElementHeader);

  [[noreturn]] void fail() const {
    throw WriteError{"element id " + std::to_string(elementId) + ": its body is malformed"};
  }
  // The body of type Body.
  template <typename Body>
  const Body* body() const {
    const Body* b = model::kinds::body<Body>(el, bytes);
    if (b == nullptr) fail();
    return b;
  }
  std::string_view text(size_t offset, size_t count) const {
    const char* text = textAt(el, bytes, offset, count);
    if (text == nullptr) fail();
    return std::string_view(text, count);
  }
  const Point3* points(size_t offset, size_t count) const {
    if (offset + count * sizeof(Point3) > bytes) fail();
    return reinterpret_cast<const Point3*>(reinterpret_cast<const uint8_t*>(el) + offset);
  }
};

class Writer {
 public:
  explicit Writer(util::AtomicFile* file) : file_(file) {}

  void design();
  std::string& text() { return out_; }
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
  void curveFields(const HstElementHeader& e, const BodyBytes& in);
  void textFields(const HstElementHeader& e, const BodyBytes& in);
  void cellFields(const HstElementHeader& e, const BodyBytes& in);
  void solidFields(const HstElementHeader& e, const BodyBytes& in, uint32_t* displayFlat);
  void dimensionFields(const HstElementHeader& e, const BodyBytes& in);
  void rasterFields(const HstElementHeader& e, const BodyBytes& in);
  void components(DgnModelRefP model, size_t index, const HstElementHeader& e, uint32_t displayFlat,
                  const std::string& indent);
  void tags(DgnModelRefP model, uint32_t hostPos);
  void linkages(const HstElementHeader& e, size_t bytes);
  bool skipped(DgnModelRefP model, size_t index) { return deletedByEdit(model, model->positions[index]); }

  void key(const char* name) {
    if (!first_) out_ += ", ";
    first_ = false;
    string(name);
    out_ += ": ";
  }
  void string(std::string_view text);
  void number(double value);
  void integer(int64_t value) { out_ += std::to_string(value); }
  void point(const Point3& p);
  void points(const Point3* p, size_t count);
  void symbology(uint64_t value, uint64_t byLevel, uint64_t byCell) {
    if (value == byLevel)
      out_ += "\"bylevel\"";
    else if (value == byCell)
      out_ += "\"bycell\"";
    else
      integer(static_cast<int64_t>(value));
  }
  void open(char bracket) {
    out_ += bracket;
    first_ = true;
  }

  util::AtomicFile* file_;
  std::string out_;
  bool first_ = true;
  uint64_t elementId_ = 0;  // the element being written, for the messages
};

void Writer::string(std::string_view text) {
  if (!util::isValidUtf8(text.data(), text.size()))
    throw WriteError{"element id " + std::to_string(elementId_) +
                     ": a text that is not UTF-8 cannot be written to a design file"};
  appendJsonString(out_, text);
}

void Writer::number(double value) {
  if (!std::isfinite(value))
    throw WriteError{"element id " + std::to_string(elementId_) + ": a number that is not finite"};
  appendJsonNumber(out_, value);
}

void Writer::point(const Point3& p) {
  out_ += '[';
  number(p.x);
  out_ += ", ";
  number(p.y);
  if (p.z != 0 || std::signbit(p.z)) {
    out_ += ", ";
    number(p.z);
  }
  out_ += ']';
}

void Writer::points(const Point3* p, size_t count) {
  out_ += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out_ += ", ";
    Point3 each;
    std::memcpy(&each, p + i, sizeof each);
    point(each);
  }
  out_ += ']';
}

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
  static const char* const kTagTypes[] = {"", "string", "int16", "int32", "double"};
  for (size_t i = 0; i < model->tagSets.size(); ++i) {
    const model::TagSet& set = model->tagSets[i];
    out_ += i == 0 ? "\n        " : ",\n        ";
    open('{');
    key("name");
    string(set.name);
    key("tags");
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
      i = after(model, i);
      continue;
    }
    out_ += firstElement ? "\n        " : ",\n        ";
    firstElement = false;
    i = element(model, i, "        ");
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
  symbology(static_cast<uint32_t>(e.style), HST_STYLE_BYLEVEL, HST_STYLE_BYCELL);
  key("weight");
  symbology(e.weight, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL);
  if (e.elementClass != 0) {
    key("class");
    integer(e.elementClass);
  }
  bool anyProperty = false;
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
  elementId_ = e.elementId;
  linkages(e, bytes);
  tags(model, model->positions[index]);
  out_ += '}';
  return after(model, index);
}

void Writer::linkages(const HstElementHeader& e, size_t bytes) {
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
      if (displayFlat != kNoDisplayComponent && i - index - 1 == displayFlat)
        *displayIndex = static_cast<uint32_t>(children->size());
      children->push_back(i);
    } else if (displayFlat != kNoDisplayComponent && i - index - 1 == displayFlat) {
      displayFlat = kNoDisplayComponent;  // deleted: the header's own display parameters are used
    }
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
  const BodyBytes in{&e, bytes, e.elementId};
  uint32_t displayFlat = kNoDisplayComponent;
  switch (e.type) {
    case kLine:
    case kLineString:
    case kShape:
    case kCurve:
    case kEllipse:
    case kArc:
    case kBsplineCurve:
      curveFields(e, in);
      break;
    case kText:
    case kTextNode:
      textFields(e, in);
      break;
    case kCell:
    case kSharedCell:
      cellFields(e, in);
      break;
    case kSurface:
    case kSolid:
    case kCone:
    case kBsplineSurface:
    case kMesh:
      solidFields(e, in, &displayFlat);
      break;
    case kDimension:
    case kMultiLine:
      dimensionFields(e, in);
      break;
    case kRaster:
    case kRasterAttachment:
      rasterFields(e, in);
      break;
    default:
      break;  // complex strings and shapes hold nothing but components; other types have no body
  }
  components(model, index, e, displayFlat, indent);
}

// Writes the fields of a line, line string, shape, curve, ellipse, arc or B-spline curve.
void Writer::curveFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kLine: {
      const LineBody* b = in.body<LineBody>();
      key("points");
      Point3 two[2] = {b->start, b->end};
      points(two, 2);
      break;
    }
    case kLineString:
    case kShape:
    case kCurve: {
      const PointsBody* b = in.body<PointsBody>();
      key("points");
      points(in.points(in.kHead + sizeof *b, b->count), b->count);
      break;
    }
    case kEllipse:
    case kArc: {
      const EllipseBody* b = in.body<EllipseBody>();
      key("center");
      point(b->center);
      if (b->primaryRadius == b->secondaryRadius) {
        key("radius");
        number(b->primaryRadius);
      } else {
        key("radii");
        out_ += '[';
        number(b->primaryRadius);
        out_ += ", ";
        number(b->secondaryRadius);
        out_ += ']';
      }
      key("rotation");
      number(b->rotationDeg);
      if (e.type == kArc) {
        const ArcBody* a = in.body<ArcBody>();
        key("start");
        number(a->startDeg);
        key("sweep");
        number(a->sweepDeg);
      }
      break;
    }
    case kBsplineCurve: {
      const BsplineCurveBody* b = in.body<BsplineCurveBody>();
      key("order");
      integer(b->order);
      key("closed");
      out_ += b->closed != 0 ? "true" : "false";
      key("poles");
      points(in.points(in.kHead + sizeof *b, b->poleCount), b->poleCount);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a text or text node.
void Writer::textFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kText: {
      const TextBody* b = in.body<TextBody>();
      key("string");
      string(in.text(in.kHead + sizeof *b, b->byteCount));
      key("origin");
      point(b->origin);
      key("height");
      number(b->height);
      key("width");
      number(b->width);
      key("rotation");
      number(b->rotationDeg);
      key("font");
      integer(b->font);
      key("justification");
      integer(b->justification);
      break;
    }
    case kTextNode: {
      const TextNodeBody* b = in.body<TextNodeBody>();
      key("origin");
      point(b->origin);
      key("height");
      number(b->height);
      key("width");
      number(b->width);
      key("rotation");
      number(b->rotationDeg);
      key("lineSpacing");
      number(b->lineSpacing);
      key("font");
      integer(b->font);
      key("justification");
      integer(b->justification);
      key("maxLineLength");
      integer(b->maxLineLength);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a cell or shared cell.
void Writer::cellFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kCell: {
      const CellBody* b = in.body<CellBody>();
      key("name");
      string(in.text(in.kHead + sizeof *b, b->nameBytes));
      key("origin");
      point(b->origin);
      break;
    }
    case kSharedCell: {
      const SharedCellBody* b = in.body<SharedCellBody>();
      key("name");
      string(in.text(in.kHead + sizeof *b, b->nameBytes));
      key("origin");
      point(b->origin);
      key("scale");
      number(b->scale);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a surface, solid, cone, B-spline surface or mesh; *displayFlat becomes a
// surface's or solid's display component (a flat index among its components).
void Writer::solidFields(const HstElementHeader& e, const BodyBytes& in, uint32_t* displayFlat) {
  switch (e.type) {
    case kSurface:
    case kSolid: {
      const SolidBody* b = in.body<SolidBody>();
      key("surfaceType");
      integer(b->surfaceType);
      *displayFlat = b->displayComponent;
      break;
    }
    case kCone: {
      const ConeBody* b = in.body<ConeBody>();
      key("base");
      point(b->base);
      key("top");
      point(b->top);
      key("baseRadius");
      number(b->baseRadius);
      key("topRadius");
      number(b->topRadius);
      break;
    }
    case kBsplineSurface: {
      const BsplineSurfaceBody* b = in.body<BsplineSurfaceBody>();
      key("uOrder");
      integer(b->uOrder);
      key("vOrder");
      integer(b->vOrder);
      key("poles");
      const Point3* poles = in.points(in.kHead + sizeof *b, size_t{b->uPoles} * b->vPoles);
      out_ += '[';
      for (uint32_t v = 0; v < b->vPoles; ++v) {
        if (v > 0) out_ += ", ";
        points(poles + size_t{v} * b->uPoles, b->uPoles);
      }
      out_ += ']';
      break;
    }
    case kMesh: {
      const MeshBody* b = in.body<MeshBody>();
      const Point3* vertices = in.points(in.kHead + sizeof *b, b->vertexCount);
      key("points");
      points(vertices, b->vertexCount);
      const size_t indexAt = in.kHead + sizeof *b + size_t{b->vertexCount} * sizeof(Point3);
      if (indexAt + size_t{b->indexCount} * sizeof(int32_t) > in.bytes) in.fail();
      key("faces");
      out_ += "[[";
      bool fresh = true;
      for (uint32_t i = 0; i < b->indexCount; ++i) {
        int32_t vertex;
        std::memcpy(&vertex, reinterpret_cast<const uint8_t*>(in.el) + indexAt + i * sizeof vertex,
                    sizeof vertex);
        if (vertex < 0) {
          out_ += i + 1 < b->indexCount ? "], [" : "";
          fresh = true;
          continue;
        }
        if (!fresh) out_ += ", ";
        fresh = false;
        integer(vertex);
      }
      out_ += "]]";
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a dimension or multi-line.
void Writer::dimensionFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kDimension: {
      const DimensionBody* b = in.body<DimensionBody>();
      key("dimensionKind");
      integer(b->dimensionKind);
      key("textHeight");
      number(b->textHeight);
      key("points");
      points(in.points(in.kHead + sizeof *b, b->count), b->count);
      break;
    }
    case kMultiLine: {
      const MultiLineBody* b = in.body<MultiLineBody>();
      const size_t offsetsAt = in.kHead + sizeof *b;
      if (offsetsAt + size_t{b->lineCount} * sizeof(double) > in.bytes) in.fail();
      key("offsets");
      out_ += '[';
      for (uint32_t i = 0; i < b->lineCount; ++i) {
        double offset;
        std::memcpy(&offset, reinterpret_cast<const uint8_t*>(in.el) + offsetsAt + i * sizeof offset,
                    sizeof offset);
        if (i > 0) out_ += ", ";
        number(offset);
      }
      out_ += ']';
      key("points");
      points(in.points(offsetsAt + size_t{b->lineCount} * sizeof(double), b->pointCount), b->pointCount);
      break;
    }
    default:
      break;
  }
}

// Writes the fields of a raster or raster attachment.
void Writer::rasterFields(const HstElementHeader& e, const BodyBytes& in) {
  switch (e.type) {
    case kRaster: {
      const RasterBody* b = in.body<RasterBody>();
      key("columns");
      integer(b->columns);
      key("rows");
      integer(b->rows);
      key("format");
      integer(b->format);
      key("pixelSize");
      number(b->pixelSize);
      key("origin");
      point(b->origin);
      break;
    }
    case kRasterAttachment: {
      const RasterAttachmentBody* b = in.body<RasterAttachmentBody>();
      key("file");
      string(in.text(in.kHead + sizeof *b, b->fileBytes));
      key("width");
      number(b->width);
      key("height");
      number(b->height);
      key("origin");
      point(b->origin);
      break;
    }
    default:
      break;
  }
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
    element(model, children[i], inner);
    first_ = false;
  }
  out_ += children.empty() ? "]" : "\n" + indent + "]";
  first_ = false;
}

}  // namespace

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
  if (!writer.flush() || !file.commit(stamp)) {
    *error = file.error();
    return HST_ERR_IO;
  }
  return HST_SUCCESS;
}

}  // namespace hst::edit
