// The design-file reader: JSON text (docs/design-format.md) in, a design built through DesignBuilder out.
//
// The reader streams the text (the plain scan of model/json_scan.h reads it when it is well-formed, else
// nlohmann's parser): each top-level element is kept in a reused json::Tape only until it is checked and
// written into its model's builder, so that reading allocates next to nothing per element. When the file
// gives a model's tables after its elements, repeats a key of the root or of a model, or holds any fault,
// the text is read a second time as a whole document whose root and models are replayed to the same reader
// in the order the checks go (the root's "format" and "version" first, a model's tables before its
// elements): one set of rules, and the fault a file reports does not depend on the order of its keys. A
// syntax error anywhere is reported before any fault of the content.
#pragma once

#include <hst/base.h>

#include "model/design_state.h"

#include <memory>
#include <string>

namespace hst::model {

struct ReadResult {
  std::unique_ptr<Design> design;  // null on failure
  StatusInt status = HST_SUCCESS;  // HST_ERR_BAD_FORMAT or HST_ERR_NO_MEMORY on failure
  std::string error;               // on failure: "<place>: <what>" or "<what>", to follow "<file>: "
};

// Reads the design text `text`. A zero byte anywhere in it is refused before it is parsed (the parser
// would take it for the end of the text). The design returned has no file name yet.
ReadResult readDesignText(const std::string& text);

}  // namespace hst::model
