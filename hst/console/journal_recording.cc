#include "journal_recording.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <system_error>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "journal/journal.h"
#include "model/design.h"
#include "parse/commands.h"
#include "resource/resource_file.h"
#include "system/task.h"

namespace hst {
namespace {

// True while a host command that the journal does not keep runs (a dialog action): what it causes that a
// replay would not repeat by itself, a dialog's close or a command it queued, is journaled as it happens.
bool inUnjournaledCommand = false;

// The opening serials of the open dialogs that a journaled line opened, which a replay opens too: only their
// closes are journaled (a dialog a push button opened is not opened by the replay, so neither is it closed).
std::set<uint64_t> replayedDialogs;

// The host command being run, as typed: a dialog action that journals itself is recorded as this line.
std::string runningLine;

}  // namespace

// The highest opening serial among the open dialogs.
uint64_t newestDialog() {
  uint64_t newest = 0;
  for (const DialogBox* db : dialog::openDialogs()) newest = std::max(newest, db->serial);
  return newest;
}

// Notes the dialogs opened since `newest` as ones a replay opens.
void noteReplayedDialogs(uint64_t newest) {
  if (!journal::journalActive()) return;
  for (const DialogBox* db : dialog::openDialogs())
    if (db->serial > newest) replayedDialogs.insert(db->serial);
}

namespace {

// While a journal is recorded, a user's change of a bound dialog item goes into it as the assignment that
// replays it.
void journalItemChange(DialogBox*, RawItemHdr* item) {
  if (!journal::journalActive() || item->def.access.empty()) return;
  std::string value, error;
  if (cexpr::formatAccess(item->def.access, &value, &error) == HST_SUCCESS)
    journal::recordJournalLine("SET " + item->def.access + " = " + value);
}

// True when `value`, the text of field `access`, is the handle of a resource file open now (the plug-in's
// settings file): it means nothing to a replay, and could name another file there.
bool holdsOpenFileHandle(const std::string& access, const std::string& value) {
  cexpr::Access a;
  uint64_t handle = 0;
  return cexpr::resolveAccess(access, &a, nullptr) == HST_SUCCESS && a.field != nullptr &&
         a.field->type == resource::FieldType::UInt32 &&
         std::from_chars(value.data(), value.data() + value.size(), handle).ec == std::errc() &&
         handle != 0 && resource::isOpen(static_cast<RscFileHandle>(handle));
}

// While a journal is recorded, a field that a user's action changed without journaling it (a button's bulk
// edit) goes into it as the assignment that replays it; never a file's handle.
void journalFieldChange(const std::string& access) {
  if (!journal::journalActive()) return;
  std::string value, error;
  if (BitMask** mask = dialog::findBitMaskVariable(access))
    value = dialog::formatBitMask(*mask);
  else if (cexpr::formatAccess(access, &value, &error) != HST_SUCCESS)
    return;
  if (holdsOpenFileHandle(access, value)) return;  // the replay's own action opens its file
  journal::recordJournalLine("SET " + access + " = " + value);
}

// A close is journaled when a user's action caused it directly: not when a command caused it (its key-in is
// journaled: the Execute button's PICKATTR EXECUTE closes dialog 6), nor when the hooks of a close that is
// journaled caused it (closing the main dialog closes the cell dialogs).
bool journalDialogClose(DialogBox* db, int actionCode, bool repeated) {
  const bool replayed = replayedDialogs.erase(db->serial) != 0;
  if (!journal::journalActive() || !inUnjournaledCommand || !replayed || repeated || *hstCommandNumberP != 0)
    return false;
  journal::recordJournalLine("CLOSE " + std::to_string(hstDialog_getId(db)) + " " +
                             std::to_string(actionCode));
  return true;
}

// A user's action on an item marked `journal` in a dialog the replay opens: the line that ran it is its
// journal, and what it causes is the replay's to repeat.
bool journalDialogAction(DialogBox* db) {
  if (!journal::journalActive() || !inUnjournaledCommand || replayedDialogs.count(db->serial) == 0)
    return false;
  journal::recordJournalLine(runningLine);
  inUnjournaledCommand = false;
  return true;
}

// A dialog that a hook opened during a user's action (a push button's): the replay has no line that opens
// it, so its opening is journaled as the host command that repeats it. A dialog that a command opened (a
// key-in, a queued command, the sampling tool's data point) is opened again by that command's own line.
void journalDialogOpen(DialogBox* db) {
  if (!journal::journalActive() || !inUnjournaledCommand || *hstCommandNumberP != 0 || db->owner == nullptr)
    return;
  journal::recordJournalLine("OPENDIALOG " + std::to_string(db->id) + " " + db->owner->id);
  replayedDialogs.insert(db->serial);
}

void journalQueuedCommand(system::Task* task, uint32_t number) {
  if (!journal::journalActive() || !inUnjournaledCommand) return;
  std::string words = parse::commandWords(task, number);
  if (!words.empty()) journal::recordJournalLine(words);
}

}  // namespace

// Host commands whose lines a journal keeps, so that replaying it repeats their effect.
bool journaled(const std::string& word) {
  // A data point, a reset and the answers queued for message boxes and file dialogs are input a replay needs
  // as much as the key-ins.
  // The edits and the files they write are replayed too, so that a replay saves the same drawing.
  for (const char* kept : {"SET", "OPEN", "LOAD", "UNLOAD", "OPENDIALOG", "ACCEPT", "RESET", "REPLY", "FILE",
                           "CHANGE", "DELETE", "UNDO", "REDO", "SAVE", "EXPORT"})
    if (strcasecmp(word.c_str(), kept) == 0) return true;
  return false;
}

namespace {

// The first lines of a journal: what a replay on a fresh host needs to start where the recording did. The
// open drawing, then the plug-ins (loaded after it, so that they take their start values from it), then
// every published field and bit mask as it stands.
void recordJournalPrologue() {
  if (!model::designFileName().empty()) journal::recordJournalLine("OPEN " + model::designFileName());
  for (const system::Task* task : system::tasks()) journal::recordJournalLine("LOAD " + task->libraryPath);
  for (const cexpr::Variable* variable : cexpr::variables()) {
    for (const resource::FieldDesc& field : variable->type.fields) {
      const std::string name = variable->name + "." + field.name;
      const bool text = field.type == resource::FieldType::Char && field.count > 1;
      for (uint32_t i = 0; i < (text ? 1 : field.count); ++i) {
        const std::string access = text || field.count == 1 ? name : name + "[" + std::to_string(i) + "]";
        std::string value, error;
        if (cexpr::formatAccess(access, &value, &error) != HST_SUCCESS) continue;
        // A handle of an open file is left out, with a note.
        if (holdsOpenFileHandle(access, value)) {
          journal::recordJournalLine("# " + access + " holds the handle of an open file: not repeated");
          continue;
        }
        journal::recordJournalLine("SET " + access + " = " + value);
      }
    }
  }
  // A published bit mask (the plug-in's level selection) as well.
  for (const std::string& name : dialog::bitMaskVariableNames())
    if (BitMask** mask = dialog::findBitMaskVariable(name))
      journal::recordJournalLine("SET " + name + " = " + dialog::formatBitMask(*mask));
}

}  // namespace

RunningCommand::RunningCommand(const std::string& line, bool kept)
    : outerUnjournaled_(inUnjournaledCommand), outerLine_(runningLine) {
  inUnjournaledCommand = !kept;
  runningLine = line;
}

void RunningCommand::finished() {
  if (finished_) return;
  finished_ = true;
  runningLine = outerLine_;
}

RunningCommand::~RunningCommand() {
  finished();
  inUnjournaledCommand = outerUnjournaled_;
}

void beginJournal() {
  dialog::setItemJournalSink(journalItemChange);
  dialog::setFieldJournalSink(journalFieldChange);
  dialog::setCloseJournalSink(journalDialogClose);
  dialog::setOpenJournalSink(journalDialogOpen);
  dialog::setActionJournalSink(journalDialogAction);
  replayedDialogs.clear();
  parse::setQueuedCommandSink(journalQueuedCommand);
  recordJournalPrologue();
}

}  // namespace hst
