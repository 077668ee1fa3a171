// The slow way of the design-file reader: the whole text parsed into a document, whose events are given to
// the state machine again with the keys of the root and of each model in the order of the checks. Only a
// file whose tables follow its elements, that gives a key twice, or that holds a fault goes this way.
#pragma once

#include "design/stream_reader.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace hst::design {

// Parses `text` into *root as the library's own parser does. Returns false on a syntax error.
bool parseDocument(std::string_view text, nlohmann::json* root);

// Gives `reader` the events of `root` as the parser would, but the keys of the root and of each model in
// the order of their checks: the keys the format does not know first (in the document's order), then those
// of kRootOrder or kModelOrder. Walks with a stack of its own: a document may nest deeper than a thread's
// stack would take.
void replay(const nlohmann::json& root, DesignReader& reader);

}  // namespace hst::design
