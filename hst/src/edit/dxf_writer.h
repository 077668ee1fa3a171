// Saving a drawing read from DXF by rewriting only what changed in the text it was read from
// (dxf/dxf.h, DxfSource): every byte outside the changed entities is copied as it stands, so an unchanged
// drawing saves identical to its file.
//
// An entity whose elements an edit changed (edit/edits.h; any of them: a made-up element changes the entity
// it came from) gets the changed groups of its own record: 8 (layer), 62 (colour; a true colour 420 and a
// colour name 430 of its entity part are dropped), 6 (linetype) and 370 (lineweight). A group it has keeps
// its code line and its place and gets the new value, right-aligned in the old value's width when that was
// padded; a group it lacks is inserted after its 8 group (or its 100 AcDbEntity marker, its handle, its 0
// group, the first of these it has), in the file's line ends and code padding. The entity takes its first
// element's values; a field only its other elements changed takes the first of theirs. By-level values are
// written as BYLAYER (62 256, 6 BYLAYER, 370 -1), by-cell values as BYBLOCK (62 0, 6 BYBLOCK, 370 -2). An
// entity whose elements are all deleted is left out with what it owns (its ATTRIBs or VERTEXes and SEQEND),
// and what pointed at it goes too (dxf_records.h, dropReferences). The ATTRIBs of a changed INSERT whose tag
// elements took its new level get it too; the blocks, shared by every INSERT, are not rewritten (an edit
// changes a cell from an INSERT as the INSERT: edits.h).
//
// Refused, with *error naming the entity by its handle (or its line when it has none): an entity of which
// some elements are deleted and others not; a cell whose components (its block's entities, shared by
// every INSERT) changed but not its header; a level that is no layer of the file; a colour with no DXF
// number (0, which DXF reads as BYBLOCK); a line style that is no linetype of the file; a weight past the
// standard lineweights, or any weight in a file older than AC1015, which has no lineweights.
#pragma once

#include <hst/base.h>

#include "util/file_output.h"

#include <cstddef>
#include <string>

namespace hst::edit {

// Writes the open design, read from DXF, to `path` through an AtomicFile. Returns HST_SUCCESS (the written
// file's stamp in *stamp when not null); HST_ERR_IO with *error "cannot write <path>: <reason>", or when the
// text it was read from cannot be read back (its file rewritten in place since); HST_ERR_BAD_FORMAT for a
// refusal above; HST_ERR_NOT_FOUND when the open design was not read from DXF.
StatusInt writeDxfFile(const std::string& path, util::FileStamp* stamp, std::string* error);

// The same text as a string (tests).
StatusInt dxfFileText(std::string* text, std::string* error);

// Writes a DXF of the selection set's entities to `path`: the file's text as a save writes it, with every
// top-level entity of its ENTITIES sections that has no selected element left out (the header, tables,
// blocks and objects kept whole). *entities counts the entities written. Errors as writeDxfFile's, and
// HST_ERR_NOT_FOUND when nothing is selected.
StatusInt exportDxfSelection(const std::string& path, size_t* entities, std::string* error);

// The same text as a string (tests).
StatusInt exportDxfText(std::string* text, size_t* entities, std::string* error);

}  // namespace hst::edit
