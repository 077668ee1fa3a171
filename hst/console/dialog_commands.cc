// The dialog commands: DIALOGS lists, CLOSE, PRESS, TOGGLE, VALUE, TYPEIN, SELECT, CLICK, MENU and CONTEXT
// act on an open dialog as a person would, OPENDIALOG opens one as a push button would, and REPLY and FILE
// queue the answers to the next message box and file dialog.
#include <strings.h>

#include <hst/dialog.h>

#include <sstream>

#include "command_args.h"
#include "console.h"
#include "host/console_services.h"
#include "util/strings.h"

namespace hst {
namespace {

// The dialog and item index that begin `args`, and the text after them.
struct ItemTarget {
  // Null until parseItemTarget finds the dialog; the commands use it only after that function has
  // returned true.
  DialogBox* db = nullptr;
  int index = -1;
  // Trimmed at both ends with inner spaces kept: "12 3  two words " leaves "two words". It is
  // empty when nothing follows the index.
  std::string rest;
};

// Fills *target only as far as parsing gets, so a false return leaves it unusable and *error holds
// the reason. The index is checked as a number but not looked up in the dialog; that is left to
// the host call that receives it.
bool parseItemTarget(const std::string& args, ItemTarget* target, std::string* error) {
  std::istringstream words(args);
  std::string dialogText, indexText;
  words >> dialogText >> indexText;
  // The index is the second word, so this one test also catches a missing dialog id.
  if (indexText.empty()) {
    *error = "expected a dialog id and an item index";
    return false;
  }
  int64_t dialogId, index;
  if (!parseNumber(dialogText, kDialogId, &dialogId, error) ||
      !parseNumber(indexText, kItemIndex, &index, error))
    return false;
  target->db = hstDialog_find(static_cast<int>(dialogId), nullptr);
  if (target->db == nullptr) {
    *error = "dialog " + dialogText + " is not open";
    return false;
  }
  target->index = static_cast<int>(index);
  // Extraction stopped right behind the index, so this takes the rest of the line whole instead of
  // word by word, and TYPEIN keeps the spaces inside its text.
  std::getline(words, target->rest);
  target->rest = util::trim(target->rest);
  return true;
}

// Parses "<dialog id> <item index> <number>" into *target and *number; `usage` is the error when the number
// is missing.
bool parseItemNumber(const std::string& args, const char* usage, ItemTarget* target, int64_t* number,
                     std::string* error) {
  if (!parseItemTarget(args, target, error)) return false;
  // Tested here so that a missing number is answered with the command's own usage line and not
  // with a number-parsing error.
  if (target->rest.empty()) {
    *error = usage;
    return false;
  }
  return parseNumber(target->rest, kItemValue, number, error);
}

}  // namespace

// Three depths by argument count: no words list the open dialogs, an id lists that dialog, and an
// id with an index lists one item.
bool Console::dialogs(const std::string& args) {
  std::string text = util::trim(args);
  if (text.empty()) {
    std::string open = host::dialogsListing();
    out_ << (open.empty() ? "no dialog is open\n" : open);
    return true;
  }
  std::istringstream words(text);
  std::string idText, indexText, extra;
  words >> idText >> indexText >> extra;
  int64_t id, index = -1;
  std::string error;
  // A bad id, a bad index and a third word all end in the usage line; the text parseNumber left in
  // `error` is not shown.
  if (!parseNumber(idText, kDialogId, &id, &error) ||
      (!indexText.empty() && !parseNumber(indexText, kItemIndex, &index, &error)) || !extra.empty())
    return fail("usage: DIALOGS [<dialog id> [<item index>]]");
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
  if (indexText.empty()) {
    out_ << host::dialogListing(db);
    return true;
  }
  // itemListing has no way to report an error, so the item is looked up before it is called.
  if (hstDialog_itemGetByIndex(db, static_cast<int>(index)) == nullptr)
    return fail("dialog " + idText + " has no item " + indexText);
  out_ << host::itemListing(db, static_cast<int>(index));
  return true;
}

bool Console::closeDialog(const std::string& args) {
  std::istringstream words(args);
  std::string idText, actionText;
  words >> idText >> actionText;
  if (idText.empty()) return fail("usage: CLOSE <dialog id> [<action code>]");
  // "CLOSE 5" closes dialog 5 with action code 1; a second word replaces that code.
  int64_t id, action = 1;
  std::string error;
  if (!parseNumber(idText, kDialogId, &id, &error) ||
      (!actionText.empty() && !parseNumber(actionText, kActionCode, &action, &error)))
    return fail(error);
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
  if (host::closeDialog(db, static_cast<int>(action), &error) != HST_SUCCESS) return fail(error);
  // Commands waiting in the queue run as part of this line, and only after a successful close,
  // since a refused one has already returned.
  host::runQueuedCommands();
  return true;
}

bool Console::press(const std::string& args) {
  ItemTarget t;
  std::string error;
  // The order of the two operands matters: the button is pressed only once the target is known,
  // and whichever step fails has written its reason to the same `error`. TOGGLE, TYPEIN and the
  // others are built the same way.
  if (!parseItemTarget(args, &t, &error) || host::pressButton(t.db, t.index, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::toggle(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || host::toggle(t.db, t.index, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::value(const std::string& args) {
  ItemTarget t;
  std::string error;
  int64_t v;
  // "VALUE 5 2 7" gives dialog 5, item 2 and v = 7; v has no value unless parseItemNumber
  // succeeded, which the short circuit ensures before it is used.
  if (!parseItemNumber(args, "usage: VALUE <dialog id> <item index> <value>", &t, &v, &error) ||
      host::setValue(t.db, t.index, v, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::typeIn(const std::string& args) {
  ItemTarget t;
  std::string error;
  // An empty rest is no error here: "TYPEIN 5 2" passes an empty text to the item.
  if (!parseItemTarget(args, &t, &error) || host::typeText(t.db, t.index, t.rest, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::select(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  std::vector<int> rows;
  std::istringstream words(t.rest);
  // All rows are parsed before the host is called, so one bad word fails the line with nothing
  // selected. No rows at all gives an empty list, which is passed on as it is.
  for (std::string word; words >> word;) {
    int64_t row;
    if (!parseNumber(word, kRow, &row, &error)) return fail(error);
    rows.push_back(static_cast<int>(row));
  }
  // The 1 is the click count, the same argument that CLICK lets the user set.
  if (host::selectRows(t.db, t.index, rows, 1, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::click(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  std::istringstream words(t.rest);
  std::string rowText, clicksText, extra;
  words >> rowText >> clicksText >> extra;
  int64_t row, clicks = 1;
  if (!parseNumber(rowText, kRow, &row, &error) ||
      (!clicksText.empty() && !parseNumber(clicksText, kClicks, &clicks, &error)) || !extra.empty())
    return fail("usage: CLICK <dialog id> <item index> <row> [<clicks>: 1 or 2]");
  // Goes through the same host call as SELECT, with a list of one row: "CLICK 5 2 3 2" passes {3}
  // and two clicks.
  if (host::selectRows(t.db, t.index, {static_cast<int>(row)}, static_cast<int>(clicks), &error) !=
      HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::menu(const std::string& args) {
  ItemTarget t;
  std::string error;
  int64_t entry;
  // The number is matched as an entry's value, which CONTEXT prints at the start of each entry
  // line.
  if (!parseItemNumber(args, "usage: MENU <dialog id> <item index> <entry value>", &t, &entry, &error) ||
      host::pickMenuEntry(t.db, t.index, entry, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::context(const std::string& args) {
  ItemTarget t;
  std::string error;
  host::PopupMenu popup;
  if (!parseItemTarget(args, &t, &error) || host::contextClick(t.db, t.index, &popup, &error) != HST_SUCCESS)
    return fail(error);
  // A click that brings up no menu still succeeds, and prints nothing.
  if (popup.shown) {
    out_ << "menu " << popup.id << " (item " << popup.itemIndex << ") shown at item " << t.index << '\n';
    for (const host::MenuEntry& entry : popup.entries)
      out_ << "  " << entry.value << " " << util::quotedText(entry.label) << '\n';
  }
  return true;
}

bool Console::file(const std::string& args) {
  std::string path = util::trim(args);
  if (path.empty()) return fail("usage: FILE <path> | FILE CANCEL");
  // CANCEL is recognised in any case, so a file with that bare name has to be given with a
  // directory, as in "./cancel".
  if (strcasecmp(path.c_str(), "CANCEL") == 0)
    host::queueFileCancel();
  else
    host::queueFileAnswer(path);
  return true;
}

bool Console::openDialog(const std::string& args) {
  std::istringstream words(args);
  std::string idText, taskText, extra;
  words >> idText >> taskText >> extra;
  int64_t id;
  std::string error;
  if (idText.empty() || !extra.empty()) return fail("usage: OPENDIALOG <dialog id> [<plug-in task>]");
  if (!parseNumber(idText, kDialogId, &id, &error)) return fail(error);
  // Without a second word taskText is empty, and the host call receives it that way.
  if (host::openPluginDialog(static_cast<int>(id), taskText, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::reply(const std::string& args) {
  if (util::trim(args).empty()) return fail("usage: REPLY <reply>");
  int64_t value;
  std::string error;
  if (!parseNumber(args, kReply, &value, &error)) return fail(error);
  // Nothing is answered yet. The number waits in the queue, so REPLY has to run before the line
  // that opens the message box.
  host::queueReply(static_cast<int>(value));
  return true;
}

}  // namespace hst
