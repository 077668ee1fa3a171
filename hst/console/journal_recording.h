// What the console journals besides its lines: while a journal is recorded, a user's dialog action that no
// journaled line repeats (a bound item's change, a button's bulk edit, a dialog a hook opened or closed, a
// command a button queued) goes into the journal as the line that replays it. The state here is the
// console's: which open dialogs a replay opens too, and which host command is running.
#pragma once

#include <cstdint>
#include <string>

namespace hst {

// Host commands whose lines a journal keeps, so that replaying it repeats their effect.
bool journaled(const std::string& word);

// The highest opening serial among the open dialogs.
uint64_t newestDialog();

// Notes the dialogs opened since `newest` as ones a replay opens.
void noteReplayedDialogs(uint64_t newest);

// The host command being run, from construction to destruction: whether the journal keeps its line (when it
// does not, what it causes is journaled as it happens) and the line as typed (a dialog action that journals
// itself is recorded as it). Commands nest: a command run from another restores the outer one.
class RunningCommand {
 public:
  RunningCommand(const std::string& line, bool kept);
  ~RunningCommand();
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  // The command's own work is done; what it queued runs after it as the outer command's line.
  void finished();

 private:
  bool outerUnjournaled_;
  std::string outerLine_;
  bool finished_ = false;
};

// Installs the dialog manager's journal sinks and records the journal's first lines (the open drawing, the
// plug-ins, every published field and bit mask), once the journal file is open.
void beginJournal();

}  // namespace hst
