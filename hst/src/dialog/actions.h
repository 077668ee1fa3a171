// The user's side of the headless dialog manager: what a person does to a dialog, as the console and the
// tests drive it, and the descriptions the console lists.
//
// Each action acts as the graphical front end would and sends the same hook messages; it refuses a disabled
// item or an item of the wrong kind with an error text. After an action the queued commands run, as after an
// event of a graphical front end. Actions return HST_SUCCESS; HST_ERR_BAD_ARG for a dialog that is not open,
// an item that is missing, disabled or of the wrong kind, or a value the item cannot take; or the status of
// writing the bound field (its reason in `error`).
#pragma once

#include <hst/dialog.h>

#include "dialog/dialogs.h"

#include <functional>
#include <string>
#include <vector>

namespace hst::dialog {

// Presses a push button: message 54 with action HST_BUTTON_ACTION_ACTIVATE and `clickCount`, then what its
// definition adds: its command queued, the dialog it opens opened (or shown), its dialog closed.
StatusInt pressButton(DialogBox* db, int itemIndex, int clickCount, std::string* error);

// Flips a toggle button between 0 and 1.
StatusInt toggle(DialogBox* db, int itemIndex, std::string* error);

// Gives a toggle (0 or 1), option button (one of its option values) or combo box (any integer) a new value:
// message 55, the bound field written, message 61, message 71, then the other items of its synonym list
// resynchronised when the value changed; an item whose hook keeps the value as its own (55 handled) is then
// resynchronised itself (56), so that it shows the field.
StatusInt setValue(DialogBox* db, int itemIndex, int64_t value, std::string* error);

// Types `text` into a text field or combo box, as setValue does; a bound numeric field must be able to take
// it.
StatusInt typeText(DialogBox* db, int itemIndex, const std::string& text, std::string* error);

// Selects exactly `rows` of a list box or level list (each 0 to rows-1; empty: none); the last row given
// becomes the cell clicked last. A bound list writes its field (and is journaled, message 61 unclaimed), the
// list's synonyms are resynchronised when it changed, then message 54 with `clickCount`, 71, and for a double
// click 59.
StatusInt selectRows(DialogBox* db, int itemIndex, const std::vector<int>& rows, int clickCount,
                     std::string* error);

// Picks the entry of value `entryValue` of a menu item ('pMen'): message 54 with action 1.
StatusInt pickMenuEntry(DialogBox* db, int itemIndex, int64_t entryValue, std::string* error);

// The context button over an item: message 25 (HST_BUTTON_EVENT_CONTEXT, HST_BUTTON_TRANS_UP, the item's
// centre) when the dialog asked for button events. *popupMenu (may be null) receives the menu a hook asked to
// show.
StatusInt contextClick(DialogBox* db, int itemIndex, RawItemHdr** popupMenu, std::string* error);

// Closes the dialog as the user would, with `actionCode`.
StatusInt closeDialog(DialogBox* db, int actionCode, std::string* error);

// ---- Message boxes ----

struct MessageBoxRecord {
  int kind;
  std::string text;
  int icon;
  int reply;
};

// Queues the reply of the next message box (answered oldest first).
void queueMessageBoxReply(int reply);
void clearMessageBoxReplies();
size_t queuedMessageBoxReplies();

// The reply of a message box of `kind` when none is queued: HST_REPLY_YES for HST_MSGBOX_YESNO, HST_REPLY_NO
// for HST_MSGBOX_NOYES, else HST_REPLY_OK.
int defaultMessageBoxReply(int kind);

// Every message box shown, oldest first.
const std::vector<MessageBoxRecord>& messageBoxLog();
void clearMessageBoxLog();

// ---- File dialogs ----

// Queues the answer of the next file dialog: a path, or a cancel (answered oldest first).
void queueFileAnswer(const std::string& path);
void queueFileCancel();
void clearFileAnswers();

// How many answers are queued for file dialogs.
size_t queuedFileAnswers();

// ---- Asking the person ----

// A message box or file dialog that found no answer queued, while a front end asks the person.
struct Question {
  bool file = false;    // a file dialog; else a message box
  int kind = 0;         // a message box's kind (HST_MSGBOX_...)
  int icon = 0;         // a message box's icon
  std::string text;     // a message box's text, a file dialog's title
  bool create = false;  // a file dialog for a new file
  std::string folder;   // the folder a file dialog shows ("" the current folder)
};

// A front end's wait for the person: called on the host's thread with the question whenever a message box or
// file dialog finds no answer queued; returns once an answer is queued (REPLY, FILE) or the front end gives
// up, and then the queued answer, or the default one, holds. The queues always come first, so that a script
// answers as in the console.
using QuestionWaiter = std::function<void(const Question&)>;

// Installs the wait (an empty one: every question is answered at once from the queues or by default).
void setQuestionWaiter(QuestionWaiter waiter);

// The question being waited for, innermost; null when none.
const Question* pendingQuestion();

// The replies a message box of `kind` offers, as REPLY takes them, in the order its buttons stand.
std::vector<int> messageBoxReplies(int kind);

// ---- Finding and describing ----

// Index of the first item of `type` and `id`, or -1.
int findItemIndex(DialogBox* db, uint32_t type, int id);

// The four characters of an item type code ("tBtn"), and back; parseItemType is false unless `text` has
// exactly four characters.
std::string itemTypeName(uint32_t type);
bool parseItemType(const std::string& text, uint32_t* type);

// One line per open dialog: "dialog 1 \"title\" (TASK), 12 items".
std::string describeDialogs();

// One item's line as describeDialog gives it, then for a list one line per row: two blanks, the row, each
// cell's text quoted, " info=" and the row's info fields joined by commas, and " selected" for a selected
// row.
std::string describeItem(DialogBox* db, int itemIndex);

// The dialog's items, one line each: index, type, id, label, value, binding, list rows and selection, state.
std::string describeDialog(DialogBox* db);

}  // namespace hst::dialog
