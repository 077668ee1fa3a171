/*
 * Turns one element of a model into a single line of text, made of blank-separated key=value
 * fields after the file position. describeElement gets all its data from one host::elementFacts
 * call, and the helpers before it format numbers, symbology and tag values. Fields up to component
 * are present on every line; the later ones appear only when the element has them, so a reader
 * should go by the key and not by position. Nothing is kept between calls.
 */
#include "element_list.h"

#include <hst/element.h>

#include <charconv>

#include "host/console_services.h"
#include "util/strings.h"

namespace hst {
namespace {

// The shortest text that reads back as the same double.
std::string number(double value) {
  // The longest such text has 24 characters, as in -2.2250738585072014e-308, so the buffer cannot
  // overflow. to_chars writes no terminating null; the string ends at result.ptr.
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string symbology(uint64_t value, uint64_t byLevel, uint64_t byCell) {
  if (value == byLevel) return "bylevel";
  if (value == byCell) return "bycell";
  return std::to_string(value);
}

// Separate from symbology because styles are signed: -3 prints as "-3" and not as 4294967293.
std::string style(int32_t value) {
  if (value == HST_STYLE_BYLEVEL) return "bylevel";
  if (value == HST_STYLE_BYCELL) return "bycell";
  return std::to_string(value);
}

std::string tagValue(const host::ElementFacts& e) {
  switch (e.tagKind) {
    case host::ElementFacts::TagValue::kString:
      return util::quotedText(e.tagString);
    case host::ElementFacts::TagValue::kInteger:
      return std::to_string(e.tagInteger);
    case host::ElementFacts::TagValue::kNumber:
      return number(e.tagNumber);
    // A kind without a case still prints a value, so the tag field keeps its form.
    default:
      return "?";
  }
}

}  // namespace

std::string describeElement(DgnModelRefP model, uint32_t filePos) {
  host::ElementFacts e;
  // An empty string tells the caller that no facts were found for this position.
  if (!host::elementFacts(model, filePos, &e)) return "";
  std::string line = std::to_string(filePos) + " id=" + std::to_string(e.id) +
                     " type=" + std::to_string(e.type) + " level=" + std::to_string(e.level) +
                     " color=" + symbology(e.color, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL) +
                     " style=" + style(e.style) +
                     " weight=" + symbology(e.weight, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL) +
                     " class=" + std::to_string(e.elementClass) + " component=" + (e.component ? "1" : "0");

  if (e.components != 0) line += " components=" + std::to_string(e.components);
  if (e.hasDisplay) line += " display=" + std::to_string(e.display);
  if (e.textWord != nullptr) line += std::string(" ") + e.textWord + "=" + util::quotedText(e.text);

  std::string props;
  // The comma goes before each word but the first, giving "a,b"; an empty list leaves the field
  // out.
  for (const char* word : e.properties) props += (props.empty() ? "" : ",") + std::string(word);
  if (!props.empty()) line += " props=" + props;
  std::string links;
  for (uint32_t id : e.linkages) links += (links.empty() ? "" : ",") + std::to_string(id);
  if (!links.empty()) line += " linkages=" + links;

  // A tag's field is named after its set and tag, as in Set.Name=5, followed by the element it
  // belongs to.
  if (e.tag) {
    line += " " + util::listedName(e.tagSet) + "." + util::listedName(e.tagName) + "=" + tagValue(e);
    line += " host=" + std::to_string(e.tagHost);
  }
  if (!e.handle.empty()) line += " handle=" + e.handle;
  return line;
}

}  // namespace hst
