// The dialog manager's module state, shared by its source files; nothing outside hst/src/dialog includes it.
#pragma once

#include "dialog/actions.h"
#include "dialog/dialogs.h"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace hst::dialog {

struct DialogState {
  std::vector<std::unique_ptr<DialogBox>> dialogs;  // in opening order; closed ones until dispatch ends
  std::map<system::Task*, std::map<int, DialogHookFunc>> hooks;  // per task: hook id -> hook
  std::deque<int> replies;                                       // preset message-box replies, oldest first
  std::deque<std::optional<std::string>> fileAnswers;            // preset file-dialog answers (none: cancel)
  std::vector<MessageBoxRecord> messageBoxes;                    // every message box shown
  std::map<uint32_t, ItemReloader> reloaders;                    // item type -> how it re-reads its data
  ItemJournalSink journalSink = nullptr;                         // records user changes of bound items
  FieldJournalSink fieldJournalSink = nullptr;  // records what a user's action changed besides
  int actionDepth = 0;                          // user actions under way (a hook may press a button)
  std::map<system::Task*, std::map<std::string, BitMask**>> bitMasks;  // per task: published bit-mask handles
  std::vector<RawItemHdr*> hookItems;      // items whose hooks are running, innermost last
  std::vector<RawItemHdr*> changedLists;   // lists a hook changed from outside, to report
  std::vector<RawItemHdr*> rebuiltLists;   // lists a hook gave new rows in this action
  CloseJournalSink closeSink = nullptr;    // records closes
  OpenJournalSink openSink = nullptr;      // records openings
  ActionJournalSink actionSink = nullptr;  // records actions on items marked `journal`
  bool actionJournaled = false;            // the outermost action journaled itself
  int recordedCloses = 0;                  // closes under way that the journal recorded
  int dispatchDepth = 0;                   // DispatchGuards alive
  uint64_t serial = 0;                     // last opening serial given
  QuestionWaiter questionWaiter;           // the front end that asks the person, if any
  std::vector<Question> questions;         // the questions being waited for, innermost last
};

DialogState& state();

// Hands `question` to the front end's wait, when one is installed (setQuestionWaiter), while it is the
// pending question.
void ask(const Question& question);

}  // namespace hst::dialog
