/*
 * Turns the selected elements into CSV or JSON text and writes it to a path. exportSelection takes
 * the format from the path's suffix, exportText walks the selected positions, rowOf gathers each
 * element into a Row, and csvRow or jsonRow prints it, so both formats draw on the same values. A
 * Row keeps its cell and text as bare pointers it does not own, and is printed before the next one
 * is gathered.
 */
#include "edit/export.h"

#include <hst/element.h>

#include <strings.h>

#include <cstring>

#include "edit/json_text.h"
#include "model/design.h"
#include "model/dxf_handle.h"
#include "model/element_kinds.h"
#include "select/selection.h"
#include "util/file_output.h"

namespace hst::edit {
namespace {

// One row's fields; a text field that does not apply is null (empty in CSV).
struct Row {
  uint32_t position;
  uint64_t id;
  std::string handle;
  uint16_t type;
  std::string level;
  std::string color, style, weight;  // a number or bylevel / bycell
  // Set where the string of the same name is bylevel or bycell: jsonRow quotes those and prints
  // the others as bare numbers.
  bool colorWord, styleWord, weightWord;
  uint16_t elementClass;
  const char* cell;
  const char* text;
};

std::string symbology(uint64_t value, uint64_t byLevel, uint64_t byCell, bool* word) {
  *word = value == byLevel || value == byCell;
  return value == byLevel ? "bylevel" : value == byCell ? "bycell" : std::to_string(value);
}

Row rowOf(DgnModelRefP model, uint32_t pos) {
  const HstElementHeader& e = *model::elementAt(model, pos);
  const size_t bytes = size_t{e.sizeWords} * 2;
  // Value-initialised so that cell stays null when the walk below meets no cell.
  Row row{};
  row.position = pos;
  row.id = e.elementId;
  const std::string suffix = model::handleSuffix(model, e);  // " handle=<hex>"
  // " handle=2A" gives 2A; without a '=' the handle stays empty, which jsonRow prints as null.
  if (const size_t equals = suffix.find('='); equals != std::string::npos)
    row.handle = suffix.substr(equals + 1);
  row.type = e.type;
  const model::Level* level = model::findLevel(model, e.level);
  row.level = level != nullptr ? level->name : std::to_string(e.level);
  row.color = symbology(e.color, HST_COLOR_BYLEVEL, HST_COLOR_BYCELL, &row.colorWord);
  // Compared in its own type instead of through symbology, whose uint64_t parameters would turn a
  // style of -1 into 18446744073709551615.
  row.style = e.style == HST_STYLE_BYLEVEL  ? "bylevel"
              : e.style == HST_STYLE_BYCELL ? "bycell"
                                            : std::to_string(e.style);
  row.styleWord = e.style == HST_STYLE_BYLEVEL || e.style == HST_STYLE_BYCELL;
  row.weight = symbology(e.weight, HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL, &row.weightWord);
  row.elementClass = e.elementClass;
  row.text = e.type == model::kinds::kText ? model::kinds::elementText(&e, bytes) : nullptr;
  // The cell: the element itself, or the innermost cell or shared cell that holds it.
  for (uint32_t at = pos; at != model::kNoPosition; at = model::complexHeaderPosition(model, at)) {
    const HstElementHeader& holder = *model::elementAt(model, at);
    if (holder.type == model::kinds::kCell || holder.type == model::kinds::kSharedCell) {
      // The first cell met going outwards is final; without the break an outer cell's name would
      // replace it.
      row.cell = model::kinds::elementText(&holder, size_t{holder.sizeWords} * 2);
      break;
    }
  }
  return row;
}

void csvField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  // Quoting doubles the inner quotes: 5" pipe, steel becomes "5"" pipe, steel".
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// A text that a spreadsheet would take for a formula (one beginning with =, +, - or @) is written after a
// quote mark, which spreadsheets read as "text follows" and do not show.
std::string csvText(const char* text) {
  if (text == nullptr) return "";
  // The test for an empty text is needed because strchr also finds the terminating NUL of its set,
  // so "" would otherwise gain a quote mark. "-A1" becomes "'-A1".
  if (text[0] != '\0' && std::strchr("=+-@", text[0]) != nullptr) return std::string("'") + text;
  return text;
}

void csvRow(std::string& out, const Row& r) {
  // The order must match the header row in exportText. Only level, cell and text go through
  // csvText; a negative style number is left bare, so it still reads as a number.
  const std::string fields[] = {std::to_string(r.position),
                                std::to_string(r.id),
                                r.handle,
                                std::to_string(r.type),
                                csvText(r.level.c_str()),
                                r.color,
                                r.style,
                                r.weight,
                                std::to_string(r.elementClass),
                                csvText(r.cell),
                                csvText(r.text)};
  for (size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) out += ',';
    csvField(out, fields[i]);
  }
  out += '\n';
}

void jsonRow(std::string& out, const Row& r) {
  // Both helpers begin with a comma, so they can only follow the position field, which opens the
  // object.
  auto text = [&](const char* key, const char* value) {
    out += ", \"";
    out += key;
    out += "\": ";
    if (value == nullptr)
      out += "null";
    else
      appendJsonString(out, value);
  };
  auto symbology = [&](const char* key, const std::string& value, bool word) {
    out += ", \"";
    out += key;
    out += "\": ";
    if (word)
      appendJsonString(out, value);
    else
      out += value;
  };
  out += "  {\"position\": " + std::to_string(r.position) + ", \"id\": " + std::to_string(r.id);
  text("handle", r.handle.empty() ? nullptr : r.handle.c_str());
  out += ", \"type\": " + std::to_string(r.type);
  text("level", r.level.c_str());
  symbology("color", r.color, r.colorWord);
  symbology("style", r.style, r.styleWord);
  symbology("weight", r.weight, r.weightWord);
  out += ", \"class\": " + std::to_string(r.elementClass);
  text("cell", r.cell);
  text("text", r.text);
  out += '}';
}

}  // namespace

ExportFormat exportFormatOf(const std::string& path) {
  auto ends = [&](const char* suffix) {
    const size_t n = std::strlen(suffix);
    // The strict > keeps the pointer inside the path and gives a bare ".csv" no format. Case is
    // ignored, so PLAN.CSV is CSV.
    return path.size() > n && strcasecmp(path.c_str() + path.size() - n, suffix) == 0;
  };
  return ends(".csv") ? ExportFormat::kCsv : ends(".json") ? ExportFormat::kJson : ExportFormat::kNone;
}

std::string exportText(ExportFormat format, size_t* rows) {
  std::string out;
  // With no selection model the list is empty: CSV is then the header row alone, JSON "[]" and a
  // line end.
  DgnModelRefP model = select::selectionModel();
  const std::vector<uint32_t> positions =
      model != nullptr ? select::selectedPositions() : std::vector<uint32_t>{};
  if (format == ExportFormat::kCsv)
    out += "position,id,handle,type,level,color,style,weight,class,cell,text\n";
  if (format == ExportFormat::kJson) out += "[";
  for (size_t i = 0; i < positions.size(); ++i) {
    const Row row = rowOf(model, positions[i]);
    if (format == ExportFormat::kCsv) {
      csvRow(out, row);
    } else {
      // The separator goes before each object, so none trails after the last.
      out += i == 0 ? "\n" : ",\n";
      jsonRow(out, row);
    }
  }
  if (format == ExportFormat::kJson) out += positions.empty() ? "]\n" : "\n]\n";
  *rows = positions.size();
  return out;
}

StatusInt exportSelection(const std::string& path, size_t* rows, std::string* error) {
  const ExportFormat format = exportFormatOf(path);
  if (format == ExportFormat::kNone) {
    *error = path + ": EXPORT writes .csv and .json files";
    return HST_ERR_BAD_ARG;
  }
  // exportText runs before the write, so *rows is set even when the write fails; a suffix of no
  // format returns earlier and leaves it alone.
  if (!util::writeFileAtomically(path, exportText(format, rows), error)) return HST_ERR_IO;
  return HST_SUCCESS;
}

}  // namespace hst::edit
