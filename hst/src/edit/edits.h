// Edits of the open design: the selection set's elements take a level, colour, line style or weight, or are
// deleted; each such edit is one step that can be undone and redone, as many steps deep as the session goes.
//
// An edit acts on the selected elements of the selection set's model, a complex element's components with
// its header. It passes over what may not be changed: deleted elements, locked elements
// (hstElement_isEffectivelyLocked: the element's own lock, a locked complex header, a reference attachment),
// elements on a locked level, and tag elements, which take their host's level (a change of level takes the
// host's tags along) and keep colour, style and weight 0. A cell read from a DXF INSERT shows the entities
// of its block, which every INSERT of the block shares: a change of it is the INSERT's. Its components keep
// their values, but for those that follow the INSERT: a block entity on layer "0" is on the INSERT's level
// and takes a new one with it (when its own holder did); one BYBLOCK (by cell) shows the INSERT's colour,
// line style or weight as it is. So what the session shows is what the saved file shows when read again.
// Deleting an element deletes its tag elements and takes it out of the selection set (an undo selects it
// again). A deleted element stays in the store, flagged HST_ELEMENT_DELETED (so every scan, view and locate
// passes over it), until the drawing is saved without it.
//
// What changed is kept per element against the element as the design was opened (or last saved): a save
// that rewrites only what changed (a DXF writer rewriting the changed entities of the text it was read from)
// asks changesOf / changedElements. After every edit, undo and redo the host raises system function
// kSysElementChange (system/events.h) with (model, number of elements, code).
//
// The module's state belongs to the open design: opening another drawing forgets the steps and the record.
#pragma once

#include <hst/model.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hst::edit {

// What an edit gives the elements.
enum class Field { kLevel, kColor, kStyle, kWeight };

// Bits of what changed in an element since the design was opened or saved.
enum ChangeBits : uint32_t {
  kChangedLevel = 1,
  kChangedColor = 2,
  kChangedStyle = 4,
  kChangedWeight = 8,
  kChangedDeleted = 16,  // deleted by an edit
};

struct EditCount {
  size_t acted = 0;    // elements that took the value, or were deleted
  size_t skipped = 0;  // selected elements (or their components) left alone: locked, or on a locked level
  size_t shared = 0;   // components of cells read from DXF INSERTs left as their blocks have them
};

// Gives the selected elements `value` for `field` (a level id of the model, a colour, a line style number, a
// weight, or the by-level and by-cell values; the caller checks the range). `what` names the step (the
// command as typed). Returns HST_SUCCESS with *count filled in (a change that alters no stored value is no
// step); HST_ERR_NOT_FOUND with *error set when nothing is selected, or the level is not in the model.
StatusInt changeSelection(Field field, uint32_t value, const std::string& what, EditCount* count,
                          std::string* error);

// Deletes the selected elements, as changeSelection gives them a value. A component of a cell read from a
// DXF INSERT (its block's entity) is deleted only with its cell.
StatusInt deleteSelection(const std::string& what, EditCount* count, std::string* error);

// Undoes the last step done (redoes the last step undone). Returns false when there is none; *what names
// the step and *elements counts the elements it touched.
bool undo(std::string* what, size_t* elements);
bool redo(std::string* what, size_t* elements);

// Steps that can be undone, and redone.
size_t undoDepth();
size_t redoDepth();

// True when the drawing differs from what was opened or last saved (an edit undone is no difference).
bool hasUnsavedChanges();

// The drawing as it stands is what its file holds now (after a save).
void markSaved();

// What changed in the element at `filePos` of `model` since the open or the last save: ChangeBits, 0 for
// none.
uint32_t changesOf(DgnModelRefP model, uint32_t filePos);

// Every element of `model` with changes: (file position, ChangeBits), by file position.
std::vector<std::pair<uint32_t, uint32_t>> changedElements(DgnModelRefP model);

// True when the element at `filePos` of `model` was deleted by an edit (a deleted element that the file
// held as deleted is not).
inline bool deletedByEdit(DgnModelRefP model, uint32_t filePos) {
  return (changesOf(model, filePos) & kChangedDeleted) != 0;
}

// Forgets every step and change (the host's reset).
void resetEdits();

}  // namespace hst::edit
