// Dialogs, message boxes and file dialogs, as the hst program acts on them (host/console_services.h).
#include "host/console_services.h"

#include "dialog/actions.h"
#include "render/render.h"
#include "resource/resource_file.h"
#include "system/task.h"

namespace hst::host {

// --- Dialogs

std::string dialogsListing() {
  return dialog::describeDialogs();
}

std::string dialogListing(DialogBox* db) {
  return dialog::describeDialog(db);
}

std::string itemListing(DialogBox* db, int itemIndex) {
  return dialog::describeItem(db, itemIndex);
}

StatusInt closeDialog(DialogBox* db, int actionCode, std::string* error) {
  return dialog::closeDialog(db, actionCode, error);
}

StatusInt pressButton(DialogBox* db, int itemIndex, std::string* error) {
  return dialog::pressButton(db, itemIndex, 1, error);
}

StatusInt toggle(DialogBox* db, int itemIndex, std::string* error) {
  return dialog::toggle(db, itemIndex, error);
}

StatusInt setValue(DialogBox* db, int itemIndex, int64_t value, std::string* error) {
  return dialog::setValue(db, itemIndex, value, error);
}

StatusInt typeText(DialogBox* db, int itemIndex, const std::string& text, std::string* error) {
  return dialog::typeText(db, itemIndex, text, error);
}

StatusInt selectRows(DialogBox* db, int itemIndex, const std::vector<int>& rows, int clicks,
                     std::string* error) {
  return dialog::selectRows(db, itemIndex, rows, clicks, error);
}

StatusInt pickMenuEntry(DialogBox* db, int itemIndex, int64_t entry, std::string* error) {
  return dialog::pickMenuEntry(db, itemIndex, entry, error);
}

namespace {

// Serves both the options of an item and the entries of a menu, which the resource file describes
// with the same type.
std::vector<MenuEntry> menuEntries(const std::vector<resource::OptionDef>& options) {
  std::vector<MenuEntry> entries;
  for (const resource::OptionDef& o : options) entries.push_back({o.value, o.label});
  return entries;
}

}  // namespace

// A successful status does not mean that a menu came up: the click may succeed with no menu, and
// then popup->shown stays false. The popup is reset first, so a failed click leaves nothing of an
// earlier one in it.
StatusInt contextClick(DialogBox* db, int itemIndex, PopupMenu* popup, std::string* error) {
  RawItemHdr* menu = nullptr;
  *popup = PopupMenu{};
  const StatusInt status = dialog::contextClick(db, itemIndex, &menu, error);
  if (status == HST_SUCCESS && menu != nullptr) {
    // The id and index reported are those of the popup menu's own item, not of the item that was
    // clicked.
    const DialogItem* item = hstDialog_rItemGetItem(menu);
    popup->shown = true;
    popup->id = item->id, popup->itemIndex = item->itemIndex;
    popup->entries = menuEntries(menu->menu.def.entries);
  }
  return status;
}

namespace {

// Why dialog `id` of the current task's own resource file did not open, in the form "<file>: <place>:
// <what>" when the file is at fault; otherwise the dialog's own hooks refused it.
std::string dialogFailure(const system::Task* task, int id) {
  const std::string dialog = "dialog " + std::to_string(id);
  RscFileHandle file = 0;
  // Handle 0 is resolved for the current task, so this works only while the caller's TaskScope is
  // in force. The status is kept for the switch below, which turns a failure into words.
  StatusInt status = resource::resolveHandle(0, &file);
  // Only a resolved handle can give its path; otherwise the task's recorded path names the file.
  // With rscPath "a.rsc" and HST_ERR_NOT_FOUND the message becomes "a.rsc: no such file".
  const std::string path = status == HST_SUCCESS ? resource::filePath(file) : task->rscPath;
  // Tested before the status, because without a path the messages below would begin with a bare
  // colon.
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
  // Reads the definition once more just to learn what went wrong. If it loads, the file is not at
  // fault and the hooks are left as the reason. The status variable is reused, so the default case
  // prints the status of this load.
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

// A task name, when given, decides alone. Without one there must be exactly one plug-in loaded;
// with none or several the call fails with HST_ERR_NOT_FOUND and the text says which of the two it
// was.
StatusInt openPluginDialog(int id, const std::string& taskName, std::string* error) {
  system::Task* task = nullptr;
  if (!taskName.empty()) {
    task = system::findTask(taskName);
    if (task == nullptr) {
      *error = "no plug-in is loaded as " + taskName;
      return HST_ERR_NOT_FOUND;
    }
  } else if (system::tasks().size() == 1) {
    task = system::tasks().front();
  } else {
    *error = system::tasks().empty() ? "no plug-in is loaded"
                                     : "name the plug-in: OPENDIALOG <dialog id> <plug-in task>";
    return HST_ERR_NOT_FOUND;
  }
  // Must stay in force until the function returns: both hstDialog_open and dialogFailure pass 0 as
  // the file handle, and that has to be resolved for this task.
  system::TaskScope scope(task);
  if (hstDialog_open(0, id) != nullptr) return HST_SUCCESS;
  *error = dialogFailure(task, id);
  // The status is the same for every cause; the reason is only in the error text.
  return HST_ERROR;
}

// Builds a picture of all open dialogs and their items by value, walking the dialogs in the order
// the dialog code keeps them.
std::vector<DialogShown> openDialogsShown() {
  std::vector<DialogShown> shown;
  for (DialogBox* db : dialog::openDialogs()) {
    DialogShown d;
    d.id = db->id;
    d.title = db->def.title;
    if (db->owner) d.task = db->owner->id;
    // The stored popup pointer is followed only after isLiveItem has confirmed it, as a dialog may
    // have no popup menu.
    d.hasPopup = dialog::isLiveItem(db->popupMenu);
    if (d.hasPopup) d.popup = db->popupMenu->item.itemIndex;
    for (const auto& owned : db->items) {
      const RawItemHdr* item = owned.get();
      ItemShown i;
      i.index = item->item.itemIndex, i.id = item->item.id;
      i.type = dialog::itemTypeName(item->item.type);
      i.label = item->label, i.access = item->def.access;
      i.enabled = item->enabled, i.focus = db->focusIndex == item->item.itemIndex;
      // Tested before the value format, so an item that has a list is shown by its rows even if it
      // also has a format. The rows come from the item that listOf returns, which need not be the
      // item itself.
      if (RawItemHdr* list = dialog::listOf(owned.get())) {
        i.list = true;
        // The binary search needs the selection to be sorted in ascending order. With three rows
        // and a selection of {0, 2}, rows 0 and 2 are marked as selected and row 1 is not.
        for (int r = 0, n = dialog::rowCount(list); r < n; ++r)
          i.rows.push_back({dialog::rowTexts(list, r),
                            std::binary_search(list->selection.begin(), list->selection.end(), r)});
        i.lastRow = list->lastClickedRow;
      } else if (item->format != HST_VALUE_NONE) {
        i.valued = true;
        i.text = item->text;
        // Text and number are both copied for an item with a value; this flag tells the reader
        // that the item's format is text.
        i.textOnly = item->format == HST_VALUE_TEXT;
        i.value = item->value.intValue;
      }
      // Option items and combo boxes carry their choices in the item's definition, while a menu
      // has them in its own menu definition, hence the two sources.
      i.hasOptions = item->item.type == HST_ITEM_OPTION || item->item.type == HST_ITEM_COMBOBOX;
      if (i.hasOptions) i.options = menuEntries(item->def.options);
      i.hasEntries = item->item.type == HST_ITEM_MENU;
      if (i.hasEntries) i.entries = menuEntries(item->menu.def.entries);
      i.hasIcon = item->hasIcon;
      if (i.hasIcon)
        i.icon = item->iconColor, i.iconRgb = render::colorRgb(static_cast<uint32_t>(item->iconColor));
      d.items.push_back(std::move(i));
    }
    shown.push_back(std::move(d));
  }
  return shown;
}

// Walks the same list as openDialogsShown, so with no dialog opened or closed in between, the
// entry at an index here belongs to the dialog at that index there.
std::vector<uint64_t> openDialogSerials() {
  std::vector<uint64_t> serials;
  for (const DialogBox* db : dialog::openDialogs()) serials.push_back(db->serial);
  return serials;
}

// --- Message boxes and file dialogs

void queueReply(int reply) {
  dialog::queueMessageBoxReply(reply);
}

size_t queuedReplies() {
  return dialog::queuedMessageBoxReplies();
}

void queueFileAnswer(const std::string& path) {
  dialog::queueFileAnswer(path);
}

void queueFileCancel() {
  dialog::queueFileCancel();
}

size_t queuedFileAnswers() {
  return dialog::queuedFileAnswers();
}

namespace {

// The values go in by position, so their order has to follow the declaration of the host's
// Question.
Question question(const dialog::Question& q) {
  return {q.file, q.kind, q.icon, q.text, q.create, q.folder};
}

}  // namespace

// `out` is written only when a question is waiting; on false it keeps what it held.
bool pendingQuestion(Question* out) {
  const dialog::Question* q = dialog::pendingQuestion();
  if (q == nullptr) return false;
  *out = question(*q);
  return true;
}

// An empty function is passed on as null, which removes the waiter; wrapped in the lambda it would
// look like a real one and throw when called.
void setQuestionWaiter(std::function<void(const Question&)> wait) {
  if (!wait) return dialog::setQuestionWaiter(nullptr);
  dialog::setQuestionWaiter([wait = std::move(wait)](const dialog::Question& q) { wait(question(q)); });
}

std::vector<int> messageBoxReplies(int kind) {
  return dialog::messageBoxReplies(kind);
}

// Returns the newest `most` boxes, oldest of them first. With 5 in the log and `most` at 2 the
// loop starts at index 3. With 2 in the log and `most` at 5 the unsigned difference would wrap
// round, so the comparison makes it start at 0.
std::vector<MessageBoxShown> lastMessageBoxes(size_t most) {
  const auto& boxes = dialog::messageBoxLog();
  std::vector<MessageBoxShown> shown;
  for (size_t i = boxes.size() > most ? boxes.size() - most : 0; i < boxes.size(); ++i)
    shown.push_back({boxes[i].kind, boxes[i].text, boxes[i].reply});
  return shown;
}

}  // namespace hst::host
