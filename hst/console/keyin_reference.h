// The key-in reference that HELP <key-in> prints from: docs/keyins.md, compiled into the console at build
// time so that the program and the document cannot disagree.
#pragma once

namespace hst {

// The whole Markdown text of docs/keyins.md. Each key-in's part starts at a heading "### `PICKATTR TYPE`"
// (a heading may name several key-ins, each in backticks).
extern const char kKeyinReference[];

}  // namespace hst
