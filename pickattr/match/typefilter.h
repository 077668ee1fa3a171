// The type filter and its checks of an element's contents: is the element's type selected in the criteria
// record's typemask, and, for cells, shared cells, texts and text nodes, do the element's name, text, font,
// size and justification meet the criteria. A cell with a solid linkage is judged as a solid.
//
// Every call reads the criteria record and changes nothing; the buffers it works on are local and of fixed
// size, and the only objects it makes (the element handle and text block of the text-node search) are
// released before it returns.
#pragma once

#include <hst/model.h>

#include <cstddef>
#include <cstdint>

// The type filter: 1 when the element's type is one the filter knows, its typemask bit is set and the check
// of its contents (cells, shared cells, texts, text nodes) passes; 0 otherwise. Types without a keyword
// (except tag elements, type 37) always fail.
int matchType(const void* element, DgnModelRefP model, uint32_t filePos);

// 1 when cellNames is empty or names the cell (type 2), compared without regard to case; 0 otherwise.
int matchCellName(const void* element);

// The same for a shared cell (type 35) and sharedCellNames.
int matchSharedCellName(const void* element);

// 1 when the text element (type 17) meets every text criterion in force, 0 otherwise.
int matchText(const void* element);

// 1 when the text node (type 7) meets every text-node criterion in force, its text searched in the node
// stored at `filePos` of `model`; 0 otherwise.
int matchTextNode(const void* element, DgnModelRefP model, uint32_t filePos);

// Whether the element (a cell) carries a solid linkage, and so is judged and sampled as a solid.
bool hasSolidLinkage(const void* element);

// 1 when `name` equals one of the comma-separated items of `list` (a field of `listCapacity` bytes, read no
// further than that), without regard to case; runs of commas give no empty items and items are not trimmed.
// An empty list names nothing (0).
int nameListContains(const char* list, size_t listCapacity, const char* name);

// The tolerance within which text sizes compare equal: 0.01 of the active model's units per sub-unit.
double textSizeTolerance();
