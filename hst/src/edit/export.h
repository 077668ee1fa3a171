// Exporting the selection set as a list: one row per selected element, in file order, as CSV or JSON.
//
// The fields of a row, in this order: position (the file position), id, handle (the DXF entity's handle in
// upper-case hexadecimal; empty for other elements), type, level (the level's name), color, style and weight
// (the stored values: numbers, or the words bylevel and bycell), class, cell (the name of the cell or shared
// cell: the element's own, or that of the innermost one holding it) and text (a text element's text).
//
// CSV (.csv): a header row with the field names, then one row per element; a field holding a comma, a
// double quote or a line break is quoted, its quotes doubled; a level, cell or text beginning with =, +, - or
// @ (a formula to a spreadsheet) gets a leading '; lines end with "\n". JSON (.json): an array of objects
// with the same keys; handle, cell and text are null where the CSV leaves them empty, the numbers are JSON
// numbers. Written through an AtomicFile (util/file_output.h).
#pragma once

#include <hst/base.h>

#include <cstddef>
#include <string>

namespace hst::edit {

// The formats by suffix; kNone for any other.
enum class ExportFormat { kNone, kCsv, kJson };
ExportFormat exportFormatOf(const std::string& path);

// The selection set's rows in `format`.
std::string exportText(ExportFormat format, size_t* rows);

// Writes them to `path`. Returns HST_SUCCESS with *rows set, HST_ERR_BAD_ARG for a suffix of no format,
// HST_ERR_IO with *error "cannot write <path>: <reason>" (the file as it was).
StatusInt exportSelection(const std::string& path, size_t* rows, std::string* error);

}  // namespace hst::edit
