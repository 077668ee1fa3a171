#include "element_list.h"

#include "model/design.h"
#include "model/dxf_handle.h"
#include "model/element_kinds.h"
#include "util/strings.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace hst {
namespace {

// The shortest text that reads back as the same double.
std::string number(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string symbology(uint64_t value, uint64_t byLevel, uint64_t byCell) {
  if (value == byLevel) return "bylevel";
  if (value == byCell) return "bycell";
  return std::to_string(value);
}

std::string style(int32_t value) {
  if (value == HST_STYLE_BYLEVEL) return "bylevel";
  if (value == HST_STYLE_BYCELL) return "bycell";
  return std::to_string(value);
}

std::string linkageIds(const HstElementHeader& element, size_t bytes) {
  std::string out;
  const auto* base = reinterpret_cast<const uint8_t*>(&element);
  size_t at = size_t{element.attrOffset} * 2;
  while (at + sizeof(model::kinds::LinkageHeader) <= bytes) {
    model::kinds::LinkageHeader link;
    std::memcpy(&link, base + at, sizeof link);
    if (link.sizeWords * size_t{2} < sizeof link) break;
    out += (out.empty() ? "" : ",") + std::to_string(link.id);
    at += link.sizeWords * size_t{2};
  }
  return out;
}

std::string tagValue(const model::kinds::TagView& tag) {
  switch (tag.valueType) {
    case model::kinds::kTagString:
      return util::quotedText(tag.string);
    case model::kinds::kTagInt16:
    case model::kinds::kTagInt32:
      return std::to_string(tag.integer);
    case model::kinds::kTagDouble:
      return number(tag.number);
    default:
      return "?";
  }
}

}  // namespace

std::string describeElement(DgnModelRefP model, uint32_t filePos) {
  const HstElementHeader* element = model::elementAt(model, filePos);
  if (element == nullptr) return "";
  const size_t bytes = size_t{element->sizeWords} * 2;
  std::string line = std::to_string(filePos) + " id=" + std::to_string(element->elementId) +
                     " type=" + std::to_string(element->type) + " level=" + std::to_string(element->level) +
                     " color=" + symbology(element->color, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL) +
                     " style=" + style(element->style) +
                     " weight=" + symbology(element->weight, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL) +
                     " class=" + std::to_string(element->elementClass) +
                     " component=" + ((element->flags & HST_ELEMENT_COMPLEX_COMPONENT) ? "1" : "0");

  if (element->componentCount != 0) line += " components=" + std::to_string(element->componentCount);
  uint32_t display = model::displayComponentPosition(model, filePos);
  if (display != model::kNoPosition) line += " display=" + std::to_string(display);
  if (const char* text = model::kinds::elementText(element, bytes)) {
    switch (element->type) {
      case model::kinds::kText:
        line += " text=";
        break;
      case model::kinds::kRasterAttachment:
        line += " file=";
        break;
      default:
        line += " name=";
        break;
    }
    line += util::quotedText(text);
  }

  std::string props;
  for (const model::PropertyWord* p = model::kPropertyWords; p->word != nullptr; ++p)
    if (element->*(p->field) & p->bit) props += (props.empty() ? "" : ",") + std::string(p->word);
  if (element->attrOffset < element->sizeWords)
    props += (props.empty() ? "" : ",") + std::string("attributes");
  if (!props.empty()) line += " props=" + props;
  std::string links = linkageIds(*element, bytes);
  if (!links.empty()) line += " linkages=" + links;

  model::kinds::TagView tag;
  if (model::kinds::readTag(element, bytes, &tag)) {
    line += " " + util::listedName(tag.setName) + "." + util::listedName(tag.tagName) + "=" + tagValue(tag);
    line += " host=" + std::to_string(tag.hostId);
  }
  line += model::handleSuffix(model, *element);
  return line;
}

}  // namespace hst
