// The journal's internal interface, for the console: start and stop recording, and record the key-ins it
// runs. Every line is written at once, so a journal survives a crash of the host up to its last line. A
// write that fails stops the journal, leaves it cut after its last whole line, and is kept as a failure
// that the console reports (takeJournalFailure).
#pragma once

#include <hst/base.h>

#include <cstdint>
#include <set>
#include <string>

namespace hst::journal {

// Starts recording into the file at `path`, made empty first; a journal being recorded is stopped first.
// Returns HST_SUCCESS, HST_ERR_BAD_ARG (empty path), HST_ERR_IO (the file cannot be written; no journal is
// then active).
StatusInt startJournal(const std::string& path);

// Stops recording and closes the file. Does nothing when no journal is active.
void stopJournal();

// True while a journal is being recorded; its path ("" when none).
bool journalActive();
const std::string& journalPath();

// Appends `line` and a line break. Returns HST_SUCCESS, HST_ERROR (no journal active), HST_ERR_BAD_ARG (the
// line holds a line break: nothing is written, and the refusal is kept as a failure), HST_ERR_IO (the
// journal is stopped, and the failure kept).
StatusInt recordJournalLine(const std::string& line);

// Lines other than SET assignments (key-ins, OPEN) recorded since the journal started.
uint64_t journalKeyinCount();

// The access strings of the SET lines recorded since the last call, and forgets them. A front end that
// journals what a user's action changed uses it to leave out what the action journaled already.
std::set<std::string> takeJournaledAccesses();

// True once for each failure kept since the last call, with its message in *message.
bool takeJournalFailure(std::string* message);

// Stops recording.
void resetJournal();

}  // namespace hst::journal
