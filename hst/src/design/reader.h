// The design-file reader: JSON text (docs/design-format.md) in, the open design out.
//
// The reader streams the text (the plain scan of design/json_scan.h reads it when it is well-formed, else
// nlohmann's parser) into its state machine (design/stream_reader.h): each top-level element is kept in a
// reused json::Tape only until it is checked and written into its model's builder, so that reading
// allocates next to nothing per element. When the file gives a model's tables after its elements, repeats a
// key of the root or of a model, or holds any fault, the text is read a second time as a whole document
// whose root and models are replayed to the same reader in the order the checks go (design/replay.h: the
// root's "format" and "version" first, a model's tables before its elements): one set of rules, and the
// fault a file reports does not depend on the order of its keys. A syntax error anywhere is reported before
// any fault of the content. Nothing here keeps state between calls.
#pragma once

#include <hst/base.h>

#include "model/design_state.h"

#include <memory>
#include <string>
#include <string_view>

namespace hst::design {

// Reads and checks the design file at `path` (util/drawing_file.h reads it). On success it becomes the open
// design: system function 1 is raised with (path, 0, 0) while the old drawing is still open, then the
// designs are switched, then it is raised with (path, 1, 0). On failure nothing changes, no event is raised,
// and *error (when not null) names the file and the place: "<path>: line 12, column 5: <what>" for a syntax
// error, "<path>: /models/0/elements/3/level: unknown level \"Foo\"" for content; a file that cannot be
// read as util/drawing_file.h words it. The file is only read, never written. Returns HST_SUCCESS,
// HST_ERR_NOT_FOUND, HST_ERR_IO, HST_ERR_NO_MEMORY (cannot read it), HST_ERR_BAD_FORMAT (syntax or content).
// import/import.h picks this reader, or another by the file's suffix.
StatusInt openDesignJsonFile(const std::string& path, std::string* error);

// The same for a design given as JSON text; `fileName` becomes the design's file name and names it in
// *error.
StatusInt openDesignText(std::string_view text, const std::string& fileName, std::string* error);

struct ReadResult {
  std::unique_ptr<model::Design> design;  // null on failure
  StatusInt status = HST_SUCCESS;         // HST_ERR_BAD_FORMAT or HST_ERR_NO_MEMORY on failure
  std::string error;                      // on failure: "<place>: <what>" or "<what>", to follow "<file>: "
};

// Reads the design text `text`. A zero byte anywhere in it is refused before it is parsed (the parser
// would take it for the end of the text). The design returned has no file name yet.
ReadResult readDesignText(std::string_view text);

}  // namespace hst::design
