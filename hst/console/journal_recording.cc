#include "journal_recording.h"

#include <strings.h>

#include <algorithm>
#include <set>

#include "host/console_services.h"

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
  for (uint64_t serial : host::openDialogSerials()) newest = std::max(newest, serial);
  return newest;
}

// Notes the dialogs opened since `newest` as ones a replay opens.
void noteReplayedDialogs(uint64_t newest) {
  if (!host::journalActive()) return;
  for (uint64_t serial : host::openDialogSerials())
    if (serial > newest) replayedDialogs.insert(serial);
}

namespace {

// While a journal is recorded, a user's change of a bound dialog item goes into it as the assignment that
// replays it.
void journalItemChange(const std::string& access) {
  if (!host::journalActive()) return;
  std::string value, error;
  if (host::readField(access, &value, &error) == HST_SUCCESS)
    host::recordJournalLine("SET " + access + " = " + value);
}

// While a journal is recorded, a field that a user's action changed without journaling it (a button's bulk
// edit) goes into it as the assignment that replays it; never a file's handle (the plug-in's settings file:
// it means nothing to a replay, and could name another file there).
void journalFieldChange(const std::string& access) {
  if (!host::journalActive()) return;
  std::string value, error;
  if (host::readPublished(access, &value, &error) != HST_SUCCESS) return;
  if (host::holdsOpenFileHandle(access, value)) return;  // the replay's own action opens its file
  host::recordJournalLine("SET " + access + " = " + value);
}

// A close is journaled when a user's action caused it directly: not when a command caused it (its key-in is
// journaled: the Execute button's PICKATTR EXECUTE closes dialog 6), nor when the hooks of a close that is
// journaled caused it (closing the main dialog closes the cell dialogs).
bool journalDialogClose(const host::DialogEvent& db, int actionCode, bool repeated) {
  const bool replayed = replayedDialogs.erase(db.serial) != 0;
  if (!host::journalActive() || !inUnjournaledCommand || !replayed || repeated || db.commandRunning)
    return false;
  host::recordJournalLine("CLOSE " + std::to_string(db.id) + " " + std::to_string(actionCode));
  return true;
}

// A user's action on an item marked `journal` in a dialog the replay opens: the line that ran it is its
// journal, and what it causes is the replay's to repeat.
bool journalDialogAction(const host::DialogEvent& db) {
  if (!host::journalActive() || !inUnjournaledCommand || replayedDialogs.count(db.serial) == 0) return false;
  host::recordJournalLine(runningLine);
  inUnjournaledCommand = false;
  return true;
}

// A dialog that a hook opened during a user's action (a push button's): the replay has no line that opens
// it, so its opening is journaled as the host command that repeats it. A dialog that a command opened (a
// key-in, a queued command, the sampling tool's data point) is opened again by that command's own line.
void journalDialogOpen(const host::DialogEvent& db) {
  if (!host::journalActive() || !inUnjournaledCommand || db.commandRunning || db.task.empty()) return;
  host::recordJournalLine("OPENDIALOG " + std::to_string(db.id) + " " + db.task);
  replayedDialogs.insert(db.serial);
}

void journalQueuedCommand(const std::string& words) {
  if (!host::journalActive() || !inUnjournaledCommand) return;
  if (!words.empty()) host::recordJournalLine(words);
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
  if (!host::drawingFile().empty()) host::recordJournalLine("OPEN " + host::drawingFile());
  for (const std::string& library : host::pluginLibraries()) host::recordJournalLine("LOAD " + library);
  for (const std::string& access : host::publishedFieldAccesses()) {
    std::string value, error;
    if (host::readField(access, &value, &error) != HST_SUCCESS) continue;
    // A handle of an open file is left out, with a note.
    if (host::holdsOpenFileHandle(access, value)) {
      host::recordJournalLine("# " + access + " holds the handle of an open file: not repeated");
      continue;
    }
    host::recordJournalLine("SET " + access + " = " + value);
  }
  // A published bit mask (the plug-in's level selection) as well.
  for (const std::string& name : host::bitMaskNames()) {
    std::string value, error;
    if (host::readPublished(name, &value, &error) == HST_SUCCESS)
      host::recordJournalLine("SET " + name + " = " + value);
  }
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
  host::JournalSinks sinks;
  sinks.itemChanged = journalItemChange;
  sinks.fieldChanged = journalFieldChange;
  sinks.dialogClosing = journalDialogClose;
  sinks.dialogOpened = journalDialogOpen;
  sinks.dialogAction = journalDialogAction;
  sinks.commandQueued = journalQueuedCommand;
  host::setJournalSinks(std::move(sinks));
  replayedDialogs.clear();
  recordJournalPrologue();
}

}  // namespace hst
