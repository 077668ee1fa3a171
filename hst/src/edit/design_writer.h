// Writing the open design as a design file (docs/design-format.md) that the design-file reader reads back to
// the same drawing: the same models, tables, active settings and element bytes, less the elements an edit
// deleted (edit/edits.h). Elements deleted in the file it was read from stay, with their "deleted" property.
//
// Every element is written with its id, so that the ids read back are the ones it has; tag elements go into
// their hosts' "tags". The text is streamed into an AtomicFile (util/file_output.h): a failure leaves the
// target as it was.
#pragma once

#include <hst/base.h>

#include "util/file_output.h"

#include <string>

namespace hst::edit {

// Writes the open design to `path`. Returns HST_SUCCESS (with the written file's stamp in *stamp when not
// null); HST_ERR_IO with *error "cannot write <path>: <reason>"; HST_ERR_BAD_FORMAT with *error naming the
// element that a design file cannot hold (a text that is not UTF-8, say).
StatusInt writeDesignFile(const std::string& path, util::FileStamp* stamp, std::string* error);

// The same text as a string, for tests and callers that write it elsewhere.
StatusInt designFileText(std::string* text, std::string* error);

}  // namespace hst::edit
