// Opening a drawing file of any format the host reads: the one place that knows which reader takes a file.
//
// The readers live with their formats (design/reader.h for design files, dxf/dxf.h for DXF); this layer sits
// above them and picks one by the file's suffix from a table, so that model/ knows no file format. Nothing
// here keeps state.
#pragma once

#include <hst/base.h>

#include <string>

namespace hst::import {

// Opens the drawing file at `path` with the reader its suffix names (".dxf" in any case: the DXF importer;
// any other: the design-file reader), with that reader's contract: on success the file becomes the open
// design and system function 1 is raised before and after the switch; on failure nothing changes and
// *error (when not null) reads "<path>: <place>: <what>". Returns what the reader returns: HST_SUCCESS,
// HST_ERR_NOT_FOUND, HST_ERR_IO, HST_ERR_BAD_FORMAT or HST_ERR_NO_MEMORY.
StatusInt openDesignFile(const std::string& path, std::string* error);

}  // namespace hst::import
