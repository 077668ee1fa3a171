// The dialog commands: DIALOGS lists, CLOSE, PRESS, TOGGLE, VALUE, TYPEIN, SELECT, CLICK, MENU and CONTEXT
// act on an open dialog as a person would, OPENDIALOG opens one as a push button would, and REPLY and FILE
// queue the answers to the next message box and file dialog.
#include <strings.h>

#include <hst/dialog.h>

#include <sstream>

#include "command_args.h"
#include "console.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "parse/commands.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "system/task.h"
#include "util/strings.h"

namespace hst {
namespace {

// The dialog and item index that begin `args`, and the text after them.
struct ItemTarget {
  DialogBox* db = nullptr;
  int index = -1;
  std::string rest;
};

bool parseItemTarget(const std::string& args, ItemTarget* target, std::string* error) {
  std::istringstream words(args);
  std::string dialogText, indexText;
  words >> dialogText >> indexText;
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
  std::getline(words, target->rest);
  target->rest = util::trim(target->rest);
  return true;
}

// Why dialog `id` of the current task's own resource file did not open, in the form "<file>: <place>:
// <what>" when the file is at fault; otherwise the dialog's own hooks refused it.
std::string dialogFailure(const system::Task* task, int id) {
  const std::string dialog = "dialog " + std::to_string(id);
  RscFileHandle file = 0;
  StatusInt status = resource::resolveHandle(0, &file);
  const std::string path = status == HST_SUCCESS ? resource::filePath(file) : task->rscPath;
  if (path.empty()) return dialog + " of " + task->id + " cannot be opened: the plug-in has no resource file";
  switch (status) {
    case HST_SUCCESS:
      break;
    case HST_ERR_NOT_FOUND:
      return path + ": no such file";
    case HST_ERR_NOT_RESOURCE_FILE:
      return path + ": not a resource file";
    default:
      return path + ": cannot be opened (status " + std::to_string(status) + ")";
  }
  resource::DialogDef def;
  switch (status = resource::load(file, id, def)) {
    case HST_SUCCESS:
      return dialog + " of " + task->id + " cannot be opened: its hooks refused it";
    case HST_ERR_NOT_FOUND:
      return path + ": " + dialog + ": no such dialog in the file";
    case HST_ERR_BAD_FORMAT:
      return path + ": " + dialog + ": not a dialog definition the host can read";
    default:
      return path + ": " + dialog + ": cannot be read (status " + std::to_string(status) + ")";
  }
}

}  // namespace

bool Console::dialogs(const std::string& args) {
  std::string text = util::trim(args);
  if (text.empty()) {
    std::string open = dialog::describeDialogs();
    out_ << (open.empty() ? "no dialog is open\n" : open);
    return true;
  }
  std::istringstream words(text);
  std::string idText, indexText, extra;
  words >> idText >> indexText >> extra;
  int64_t id, index = -1;
  std::string error;
  if (!parseNumber(idText, kDialogId, &id, &error) ||
      (!indexText.empty() && !parseNumber(indexText, kItemIndex, &index, &error)) || !extra.empty())
    return fail("usage: DIALOGS [<dialog id> [<item index>]]");
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
  if (indexText.empty()) {
    out_ << dialog::describeDialog(db);
    return true;
  }
  if (hstDialog_itemGetByIndex(db, static_cast<int>(index)) == nullptr)
    return fail("dialog " + idText + " has no item " + indexText);
  out_ << dialog::describeItem(db, static_cast<int>(index));
  return true;
}

bool Console::closeDialog(const std::string& args) {
  std::istringstream words(args);
  std::string idText, actionText;
  words >> idText >> actionText;
  if (idText.empty()) return fail("usage: CLOSE <dialog id> [<action code>]");
  int64_t id, action = 1;
  std::string error;
  if (!parseNumber(idText, kDialogId, &id, &error) ||
      (!actionText.empty() && !parseNumber(actionText, kActionCode, &action, &error)))
    return fail(error);
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
  if (dialog::closeDialog(db, static_cast<int>(action), &error) != HST_SUCCESS) return fail(error);
  parse::runQueuedCommands();
  return true;
}

bool Console::press(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || dialog::pressButton(t.db, t.index, 1, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::toggle(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || dialog::toggle(t.db, t.index, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::value(const std::string& args) {
  ItemTarget t;
  std::string error;
  int64_t v;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  if (t.rest.empty()) return fail("usage: VALUE <dialog id> <item index> <value>");
  if (!parseNumber(t.rest, kItemValue, &v, &error)) return fail(error);
  if (dialog::setValue(t.db, t.index, v, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::typeIn(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || dialog::typeText(t.db, t.index, t.rest, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::select(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  std::vector<int> rows;
  std::istringstream words(t.rest);
  for (std::string word; words >> word;) {
    int64_t row;
    if (!parseNumber(word, kRow, &row, &error)) return fail(error);
    rows.push_back(static_cast<int>(row));
  }
  if (dialog::selectRows(t.db, t.index, rows, 1, &error) != HST_SUCCESS) return fail(error);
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
  if (dialog::selectRows(t.db, t.index, {static_cast<int>(row)}, static_cast<int>(clicks), &error) !=
      HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::menu(const std::string& args) {
  ItemTarget t;
  std::string error;
  int64_t entry;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  if (t.rest.empty()) return fail("usage: MENU <dialog id> <item index> <entry value>");
  if (!parseNumber(t.rest, kItemValue, &entry, &error)) return fail(error);
  if (dialog::pickMenuEntry(t.db, t.index, entry, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::context(const std::string& args) {
  ItemTarget t;
  std::string error;
  RawItemHdr* popup = nullptr;
  if (!parseItemTarget(args, &t, &error) ||
      dialog::contextClick(t.db, t.index, &popup, &error) != HST_SUCCESS)
    return fail(error);
  if (popup != nullptr) {
    DialogItem* menuItem = hstDialog_rItemGetItem(popup);
    out_ << "menu " << menuItem->id << " (item " << menuItem->itemIndex << ") shown at item " << t.index
         << '\n';
    for (const resource::OptionDef& entry : popup->menu.def.entries)
      out_ << "  " << entry.value << " " << util::quotedText(entry.label) << '\n';
  }
  return true;
}

bool Console::file(const std::string& args) {
  std::string path = util::trim(args);
  if (path.empty()) return fail("usage: FILE <path> | FILE CANCEL");
  if (strcasecmp(path.c_str(), "CANCEL") == 0)
    dialog::queueFileCancel();
  else
    dialog::queueFileAnswer(path);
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
  system::Task* task = nullptr;
  if (!taskText.empty()) {
    task = system::findTask(taskText);
    if (task == nullptr) return fail("no plug-in is loaded as " + taskText);
  } else if (system::tasks().size() == 1) {
    task = system::tasks().front();
  } else {
    return fail(system::tasks().empty() ? "no plug-in is loaded"
                                        : "name the plug-in: OPENDIALOG <dialog id> <plug-in task>");
  }
  {
    system::TaskScope scope(task);
    if (hstDialog_open(0, static_cast<int>(id)) == nullptr)
      return fail(dialogFailure(task, static_cast<int>(id)));
  }
  return true;
}

bool Console::reply(const std::string& args) {
  if (util::trim(args).empty()) return fail("usage: REPLY <reply>");
  int64_t value;
  std::string error;
  if (!parseNumber(args, kReply, &value, &error)) return fail(error);
  dialog::queueMessageBoxReply(static_cast<int>(value));
  return true;
}

}  // namespace hst
