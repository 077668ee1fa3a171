// The records of a DXF text as the writer sees them: each group's code line and value line as byte offsets,
// so that a rewrite copies every byte it does not change. And what a save does to the objects that pointed
// at the entities it leaves out (dropReferences).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace hst::edit {

// One group of a record: its code line and value line, as offsets in the text given to recordPairs.
struct Pair {
  int code;
  size_t begin;       // the code line's first byte
  size_t valueBegin;  // the value line's first byte
  size_t valueEnd;    // the end of the value (its line end excluded)
  size_t end;         // the byte after the value line's line end
  std::string_view codeText, value;
};

// `text` less the blanks and tabs at its ends.
std::string_view trimmed(std::string_view text);

// The groups of the first record of `text` (its 0 group, the comments before it, up to the next 0 group);
// false when the text is not whole groups (an entity's text always is: the importer read it).
bool recordPairs(std::string_view text, std::vector<Pair>* pairs);

// A handle's value: hexadecimal; false for anything else (0 included, the null handle).
bool handleValue(std::string_view text, uint64_t* handle);

// Adds to *handles the handle (group 5) of every record of `text`, a run of whole records.
void collectHandles(std::string_view text, std::unordered_set<uint64_t>* handles);

// `text`, a whole DXF text from which the records with the handles `gone` were left out, less what pointed
// at them: the objects of the OBJECTS section they owned (an extension dictionary and what it holds) go
// too, and in every other record a pointer to any of these is taken out. A reactor leaves its
// ACAD_REACTORS list (an emptied list goes), a dictionary entry its name with it, a group's member and a
// sort table's entry (with its sort handle) go, and an associative hatch's boundary object leaves its path
// (whose 97 count follows); a hatch left with none is no longer associative (71 0). Any other pointer to
// one of them becomes the null handle 0. Returns the text unchanged when nothing pointed at them.
std::string dropReferences(std::string_view text, const std::unordered_set<uint64_t>& gone);

// The same text handed to `out` in pieces, in order.
void dropReferences(std::string_view text, const std::unordered_set<uint64_t>& gone,
                    const std::function<void(std::string_view)>& out);

}  // namespace hst::edit
