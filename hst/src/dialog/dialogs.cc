#include "dialog/dialogs.h"

#include "cexpr/access.h"
#include "dialog/dialog_state.h"
#include "parse/commands.h"
#include "system/task.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace hst::dialog {
namespace {

// How each item type holds its value.
enum class ValueKind { None, Toggle, Option, Combo, Text, List };

struct ItemClass {
  uint32_t type;
  ValueKind kind;
};

// Types missing from this table count as Text in kindOf, so a new type that holds no value has to
// be listed as None, or makeItem gives it an empty text.
const ItemClass kItemClasses[] = {
    {HST_ITEM_TOGGLE, ValueKind::Toggle},   {HST_ITEM_OPTION, ValueKind::Option},
    {HST_ITEM_COMBOBOX, ValueKind::Combo},  {HST_ITEM_TEXT, ValueKind::Text},
    {HST_ITEM_LISTBOX, ValueKind::List},    {HST_ITEM_LEVELLIST, ValueKind::List},
    {HST_ITEM_PUSHBUTTON, ValueKind::None}, {HST_ITEM_MENU, ValueKind::None},
    {HST_ITEM_LABEL, ValueKind::None},
};

std::string shortest(double d) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("nan");
}

std::string optionLabel(const RawItemHdr* item, int64_t value) {
  for (const resource::OptionDef& o : item->def.options)
    if (o.value == value) return o.label;
  return std::to_string(value);
}

ValueKind kindOf(uint32_t type) {
  for (const ItemClass& c : kItemClasses)
    if (c.type == type) return c.kind;
  return ValueKind::Text;  // items of types the host does not know keep a text
}

}  // namespace

// Built on the first call, so it can be used while other static objects are still being
// initialised.
DialogState& state() {
  static DialogState s;
  return s;
}

// Guards nest: each one alive, in whatever function, holds back the freeing of closed dialogs.
DispatchGuard::DispatchGuard() {
  ++state().dispatchDepth;
}

DispatchGuard::~DispatchGuard() {
  // Only the outermost guard frees. When a hook closes its own dialog during hstDialog_open, the
  // count falls from 3 to 2 to 1 as the inner guards end, and the dialog's memory stays valid
  // until the open call returns.
  if (--state().dispatchDepth == 0)
    std::erase_if(state().dialogs, [](const auto& d) { return d->state == DialogBox::State::Closed; });
}

// Compares addresses and never reads through `db`, so a pointer to a dialog already freed may be
// passed. A dialog in state Closing still counts as live, which lets destroy hooks go on using its
// items.
bool isLive(const DialogBox* db) {
  if (!db) return false;
  for (const auto& d : state().dialogs)
    if (d.get() == db) return d->state != DialogBox::State::Closed;
  return false;
}

// Also accepts the inner list box of a level list, which is not in the dialog's item vector
// itself. Like isLive, it compares addresses without reading `item`.
bool isLiveItem(const RawItemHdr* item) {
  if (!item) return false;
  for (const auto& d : state().dialogs) {
    if (d->state == DialogBox::State::Closed) continue;
    for (const auto& i : d->items)
      if (i.get() == item || i->inner.get() == item) return true;
  }
  return false;
}

// Returns a copy of the pointers, so a caller may close dialogs while walking it. The caller needs
// a DispatchGuard for that, and has to expect that a hook closed a later entry meanwhile. Dialogs
// in state Closing are left out.
std::vector<DialogBox*> openDialogs() {
  std::vector<DialogBox*> out;
  for (const auto& d : state().dialogs)
    if (d->state == DialogBox::State::Opening || d->state == DialogBox::State::Open) out.push_back(d.get());
  return out;
}

RawItemHdr* itemAt(DialogBox* db, int index) {
  // The live check comes first because the size check reads `db`.
  if (!isLive(db) || index < 0 || static_cast<size_t>(index) >= db->items.size()) return nullptr;
  return db->items[static_cast<size_t>(index)].get();
}

DialogMessage makeMessage(int type) {
  DialogMessage msg{};
  msg.messageType = type;
  return msg;
}

void send(DialogBox* db, RawItemHdr* item, DialogMessage& msg) {
  DialogHookFunc hook = item ? item->hook : db->hook;
  msg.msgUnderstood = 0;
  msg.db = db;
  msg.dialogId = db->id;
  msg.dialogItemP = item ? &item->item : nullptr;
  if (!hook) return;
  DispatchGuard guard;
  system::TaskScope scope(db->owner);
  state().hookItems.push_back(item);
  hook(&msg);
  state().hookItems.pop_back();
}

// Stores the number in both integer and double form and derives the text from it. An option button
// with the option 3 "Solid" gets the text "Solid"; a toggle gets "0" or "1".
void setIntValue(RawItemHdr* item, int64_t value) {
  item->format = HST_VALUE_INT;
  item->value = {value, static_cast<double>(value)};
  ValueKind kind = kindOf(item->item.type);
  item->text = kind == ValueKind::Option || kind == ValueKind::Combo ? optionLabel(item, value)
                                                                     : std::to_string(value);
}

void setDoubleValue(RawItemHdr* item, double value) {
  item->format = HST_VALUE_DOUBLE;
  double truncated = std::isfinite(value) ? std::trunc(value) : 0.0;
  // Converting a double outside the int64_t range is undefined, so the limits lie just inside it
  // (about 9.22e18). The integer form of -2.7 is -2; that of 1e19, an infinity or a NaN is 0,
  // while the double form keeps the value as given.
  bool fits = truncated > -9.2e18 && truncated < 9.2e18;
  item->value = {fits ? static_cast<int64_t>(truncated) : 0, value};
  item->text = shortest(value);
}

void setTextValue(RawItemHdr* item, const std::string& text) {
  item->format = HST_VALUE_TEXT;
  item->value = {0, 0.0};
  item->text = text;
}

// Loads the item's value from its bound field. An item without a binding, or of a kind that holds
// no value, succeeds unchanged. When resolving or reading a field outside a list fails, the status
// is passed on and the item keeps its previous value.
StatusInt readBinding(RawItemHdr* item, std::string* error) {
  if (item->def.access.empty()) return HST_SUCCESS;
  cexpr::Access a;
  ValueKind kind = kindOf(item->item.type);
  if (kind == ValueKind::None) return HST_SUCCESS;
  if (kind == ValueKind::List) return readListBinding(item, error);
  StatusInt status = cexpr::resolveAccess(item->def.access, &a, error);
  if (status != HST_SUCCESS) return status;
  if (kind == ValueKind::Toggle) {
    int64_t field;
    status = cexpr::readInteger(a, &field, error);
    if (status == HST_SUCCESS)
      setIntValue(item, (item->def.mask ? (field & item->def.mask) : field) != 0 ? 1 : 0);
    return status;
  }
  // From here the field's type decides the format, not the item's: a text field holding an integer
  // gets HST_VALUE_INT.
  if (a.isText()) {
    std::string text;
    status = cexpr::readText(a, &text, error);
    if (status == HST_SUCCESS) setTextValue(item, text);
    return status;
  }
  if (a.isDouble()) {
    double d;
    status = cexpr::readDouble(a, &d, error);
    if (status == HST_SUCCESS) setDoubleValue(item, d);
    return status;
  }
  int64_t v;
  status = cexpr::readInteger(a, &v, error);
  if (status != HST_SUCCESS) return status;
  setIntValue(item, v);
  return HST_SUCCESS;
}

// Reads the field before sending the message, so the hook sees the new value and can replace it.
// The message goes out even when the read failed; the status returned is that of the read.
StatusInt synchItem(RawItemHdr* item) {
  DialogBox* db = dialogOf(item);
  StatusInt status = readBinding(item, nullptr);
  DialogMessage msg = makeMessage(HST_DITEM_MESSAGE_SYNCHRONIZE);
  send(db, item, msg);
  return status;
}

bool synchSynonyms(DialogBox* only, system::Task* owner, int listId, const RawItemHdr* exclude) {
  DispatchGuard guard;
  std::vector<DialogBox*> targets;
  if (only) {
    targets.push_back(only);
  } else {
    for (DialogBox* d : openDialogs())
      if (!owner || d->owner == owner) targets.push_back(d);
  }
  resource::SynonymsDef list;
  bool listFound;
  {
    system::TaskScope scope(only ? only->owner : owner);
    listFound = resource::load(only ? only->rscFile : 0, listId, list) == HST_SUCCESS;
  }
  bool found = listFound;
  for (DialogBox* d : targets) {
    for (size_t i = 0; i < d->items.size() && isLive(d); ++i) {
      RawItemHdr* item = d->items[i].get();
      bool named = item->def.synonymsId == listId && listId != 0;
      for (const auto& [type, id] : list.items)
        if (listFound && item->item.type == type && item->item.id == id) named = true;
      if (!named || item == exclude) continue;
      found = true;
      synchItem(item);
    }
  }
  return found;
}

// One reloader per item type: a later one replaces the earlier, and null removes it.
void setItemReloader(uint32_t itemType, ItemReloader reloader) {
  if (reloader)
    state().reloaders[itemType] = reloader;
  else
    state().reloaders.erase(itemType);
}

void setItemJournalSink(ItemJournalSink sink) {
  state().journalSink = sink;
}

void setFieldJournalSink(FieldJournalSink sink) {
  state().fieldJournalSink = sink;
}

ItemJournalSink itemJournalSink() {
  return state().journalSink;
}

void setCloseJournalSink(CloseJournalSink sink) {
  state().closeSink = sink;
}

void setOpenJournalSink(OpenJournalSink sink) {
  state().openSink = sink;
}

void setActionJournalSink(ActionJournalSink sink) {
  state().actionSink = sink;
}

DialogHookFunc findHook(system::Task* task, int hookId) {
  if (hookId == 0) return nullptr;
  auto t = state().hooks.find(task);
  if (t == state().hooks.end()) return nullptr;
  auto h = t->second.find(hookId);
  return h == t->second.end() ? nullptr : h->second;
}

namespace {

// The command number a plug-in's main dialog queues for its task as it closes. The host answers it by closing
// every dialog the task still has open (action code 5), so that the task's dialogs are as they were before
// its main dialog was opened.
constexpr uint32_t kCloseTaskDialogs = 0x79020000;

void closeTaskDialogs(system::Task* task) {
  dialog::DispatchGuard guard;
  for (DialogBox* db : dialog::openDialogs())
    if (db->owner == task && dialog::isLive(db)) hstDialog_close(db, HST_ACTION_SYSTEM);
}

const bool kCloseTaskDialogsRegistered = (parse::setHostCommand(kCloseTaskDialogs, closeTaskDialogs), true);

}  // namespace

void forgetDialogs(system::Task* task) {
  dialog::DispatchGuard guard;
  for (DialogBox* db : dialog::openDialogs())
    if (db->owner == task) hstDialog_close(db, HST_ACTION_SYSTEM);
  dialog::state().hooks.erase(task);
  dialog::state().bitMasks.erase(task);
}

void resetDialogs() {
  auto& s = dialog::state();
  for (auto& d : s.dialogs) d->state = DialogBox::State::Closed;
  if (s.dispatchDepth == 0) s.dialogs.clear();
  s.hooks.clear();
  s.bitMasks.clear();
  s.changedLists.clear();
  s.rebuiltLists.clear();
  s.replies.clear();
  s.fileAnswers.clear();
  s.messageBoxes.clear();
  s.reloaders.clear();
  s.journalSink = nullptr;
  s.fieldJournalSink = nullptr;
  s.actionDepth = 0;
  s.closeSink = nullptr;
  s.openSink = nullptr;
  s.actionSink = nullptr;
  s.actionJournaled = false;
  s.recordedCloses = 0;
}

}  // namespace hst::dialog

using namespace hst;
using hst::dialog::DispatchGuard;
using hst::dialog::ValueKind;

namespace {

std::unique_ptr<RawItemHdr> makeItem(DialogBox* db, const resource::ItemDef& def, int index) {
  auto item = std::make_unique<RawItemHdr>();
  item->def = def;
  item->item.type = def.type;
  item->item.id = def.id;
  item->item.itemIndex = index;
  item->item.itemArg = def.itemArg;
  item->item.pushButtonArg = def.type == HST_ITEM_PUSHBUTTON ? def.pushButtonArg : 0;
  item->item.rawItemP = item.get();
  item->item.db = db;
  item->hook = dialog::findHook(db->owner, def.hookId);
  item->label = def.label;
  item->enabled = def.enabled;
  item->rows = def.rows;
  if (def.type == HST_ITEM_LEVELLIST) {
    item->inner = dialog::makeLevelListBox(item.get());
    dialog::reloadLevelModel(item.get());
  }
  switch (dialog::kindOf(def.type)) {
    case ValueKind::Toggle:
      dialog::setIntValue(item.get(), 0);
      break;
    case ValueKind::Option:
    case ValueKind::Combo:
      dialog::setIntValue(item.get(), def.options.empty() ? 0 : def.options[0].value);
      break;
    case ValueKind::List:
      dialog::setSelection(dialog::listOf(item.get()), {});
      break;
    case ValueKind::Text:
      dialog::setTextValue(item.get(), "");
      break;
    case ValueKind::None:
      break;
  }
  return item;
}

// Removes a dialog whose opening failed: it was never seen as open, so no closing message goes out.
DialogBox* abandon(DialogBox* db) {
  // Marking is enough: the guard held by hstDialog_open frees the dialog later.
  db->state = DialogBox::State::Closed;
  return nullptr;
}

}  // namespace

extern "C" {

HST_EXPORT StatusInt hstDialog_hookPublish(int count, const DialogHookInfo* table) {
  system::Task* task = system::currentTask();
  if (!task) return HST_ERR_NO_TASK;
  if (count < 0 || (count > 0 && !table)) return HST_ERR_BAD_ARG;
  auto& hooks = dialog::state().hooks[task];
  for (int i = 0; i < count; ++i)
    if (table[i].hookFunc) hooks[table[i].hookId] = table[i].hookFunc;
  return HST_SUCCESS;
}

HST_EXPORT DialogBox* hstDialog_open(RscFileHandle rscFile, int dialogId) {
  DispatchGuard guard;
  // One dialog of a kind per task: the plug-in keeps a dialog's working state (a tags dialog's criteria
  // list) once, not per instance, so a second open shows the one that is open.
  system::Task* task = system::currentTask();
  for (DialogBox* open : dialog::openDialogs())
    if (open->id == dialogId && open->owner == task && open->rscFile == rscFile)
      return hstDialog_show(open) == HST_SUCCESS ? open : nullptr;
  resource::DialogDef def;
  if (resource::load(rscFile, dialogId, def) != HST_SUCCESS) return nullptr;

  auto& s = dialog::state();
  auto owned = std::make_unique<DialogBox>();
  DialogBox* db = owned.get();
  db->id = dialogId;
  db->rscFile = rscFile;
  db->owner = system::currentTask();
  db->hook = dialog::findHook(db->owner, def.hookId);
  db->serial = ++s.serial;
  for (size_t i = 0; i < def.items.size(); ++i) {
    db->items.push_back(makeItem(db, def.items[i], static_cast<int>(i)));
    RawItemHdr* item = db->items.back().get();
    if (item->item.type == HST_ITEM_MENU) resource::load(rscFile, item->item.id, item->menu.def);
  }
  db->def = std::move(def);
  s.dialogs.push_back(std::move(owned));

  DialogMessage created = dialog::makeMessage(HST_DIALOG_MESSAGE_CREATE);
  dialog::send(db, nullptr, created);
  db->interests = created.u.create.interests;
  if (db->state != DialogBox::State::Opening) return nullptr;

  for (size_t i = 0; i < db->items.size(); ++i) {
    DialogMessage msg = dialog::makeMessage(HST_DITEM_MESSAGE_CREATE);
    dialog::send(db, db->items[i].get(), msg);
    if (db->state != DialogBox::State::Opening) return nullptr;
    if (msg.u.itemCreate.createFailed) {
      for (size_t j = 0; j < i && db->state == DialogBox::State::Opening; ++j) {
        DialogMessage destroyed = dialog::makeMessage(HST_DITEM_MESSAGE_DESTROY);
        dialog::send(db, db->items[j].get(), destroyed);
      }
      return abandon(db);
    }
  }
  for (size_t i = 0; i < db->items.size() && db->state == DialogBox::State::Opening; ++i)
    dialog::synchItem(db->items[i].get());
  for (size_t i = 0; i < db->items.size() && db->state == DialogBox::State::Opening; ++i) {
    DialogMessage msg = dialog::makeMessage(HST_DITEM_MESSAGE_INIT);
    dialog::send(db, db->items[i].get(), msg);
  }
  if (db->state != DialogBox::State::Opening) return nullptr;
  DialogMessage init = dialog::makeMessage(HST_DIALOG_MESSAGE_INIT);
  dialog::send(db, nullptr, init);
  if (db->state != DialogBox::State::Opening) return nullptr;
  db->state = DialogBox::State::Open;
  db->showCount = 1;
  if (s.openSink) s.openSink(db);
  return db;
}

HST_EXPORT DialogBox* hstDialog_find(int dialogId, void*) {
  DialogBox* any = nullptr;
  DialogBox* own = nullptr;
  system::Task* task = system::currentTask();
  for (DialogBox* db : dialog::openDialogs()) {
    if (db->id != dialogId) continue;
    any = db;
    if (db->owner == task) own = db;
  }
  return own ? own : any;
}

HST_EXPORT StatusInt hstDialog_show(DialogBox* db) {
  DispatchGuard guard;
  if (!dialog::isLive(db) || db->state == DialogBox::State::Closing) return HST_ERR_BAD_ARG;
  ++db->showCount;
  for (size_t i = 0; i < db->items.size() && dialog::isLive(db); ++i) {
    DialogMessage msg = dialog::makeMessage(HST_DITEM_MESSAGE_UPDATE);
    dialog::send(db, db->items[i].get(), msg);
  }
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_close(DialogBox* db, int actionCode) {
  DispatchGuard guard;
  if (!dialog::isLive(db) || db->state == DialogBox::State::Closing) return HST_ERR_BAD_ARG;
  auto& s = dialog::state();
  const bool recorded = s.closeSink && s.closeSink(db, actionCode, s.recordedCloses > 0);
  // What its hooks close while it closes, a replay of this close closes as well.
  struct RecordedClose {
    bool on;
    explicit RecordedClose(bool recordedClose) : on(recordedClose) { dialog::state().recordedCloses += on; }
    ~RecordedClose() { dialog::state().recordedCloses -= on; }
  } recordedScope(recorded);
  db->state = DialogBox::State::Closing;
  DialogMessage closing = dialog::makeMessage(HST_DIALOG_MESSAGE_DESTROY);
  closing.u.closing.actionType = actionCode;
  dialog::send(db, nullptr, closing);
  for (size_t i = 0; i < db->items.size(); ++i) {
    DialogMessage msg = dialog::makeMessage(HST_DITEM_MESSAGE_DESTROY);
    dialog::send(db, db->items[i].get(), msg);
  }
  db->state = DialogBox::State::Closed;
  return HST_SUCCESS;
}

HST_EXPORT int hstDialog_getId(DialogBox* db) {
  return dialog::isLive(db) ? db->id : -1;
}

HST_EXPORT DialogItem* hstDialog_itemGetByTypeAndId(DialogBox* db, uint32_t itemType, int itemId,
                                                    int startIndex) {
  if (!dialog::isLive(db)) return nullptr;
  for (size_t i = static_cast<size_t>(std::max(startIndex, 0)); i < db->items.size(); ++i)
    if (db->items[i]->item.type == itemType && db->items[i]->item.id == itemId) return &db->items[i]->item;
  return nullptr;
}

HST_EXPORT DialogItem* hstDialog_itemGetByIndex(DialogBox* db, int itemIndex) {
  RawItemHdr* item = dialog::itemAt(db, itemIndex);
  return item ? &item->item : nullptr;
}

HST_EXPORT int hstDialog_findItemIndex(DialogBox* db, DialogPoint point, int) {
  if (!dialog::isLive(db) || point.x < 0 || point.x >= 200 || point.y < 0) return -1;
  size_t index = static_cast<size_t>(point.y / 20);
  return index < db->items.size() ? static_cast<int>(index) : -1;
}

HST_EXPORT StatusInt hstDialog_focusItemIndexSet(DialogBox* db, int itemIndex, int) {
  if (!dialog::itemAt(db, itemIndex)) return HST_ERR_NOT_FOUND;
  db->focusIndex = itemIndex;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_itemSynch(DialogBox* db, int itemIndex) {
  DispatchGuard guard;
  RawItemHdr* item = dialog::itemAt(db, itemIndex);
  return item ? dialog::synchItem(item) : HST_ERR_NOT_FOUND;
}

HST_EXPORT StatusInt hstDialog_itemsSynch(DialogBox* db) {
  DispatchGuard guard;
  if (!dialog::isLive(db)) return HST_ERR_NOT_FOUND;
  StatusInt first = HST_SUCCESS;
  for (size_t i = 0; i < db->items.size() && dialog::isLive(db); ++i) {
    StatusInt status = dialog::synchItem(db->items[i].get());
    if (first == HST_SUCCESS) first = status;
  }
  return first;
}

HST_EXPORT StatusInt hstDialog_synonymsSynch(DialogBox* db, int synonymListId, void*) {
  if (db && !dialog::isLive(db)) return HST_ERR_NOT_FOUND;
  return dialog::synchSynonyms(db, system::currentTask(), synonymListId, nullptr) ? HST_SUCCESS
                                                                                  : HST_ERR_NOT_FOUND;
}

HST_EXPORT StatusInt hstDialog_itemSetEnabledState(DialogBox* db, int itemIndex, int enabled, int redraw) {
  RawItemHdr* item = dialog::itemAt(db, itemIndex);
  if (!item) return HST_ERR_NOT_FOUND;
  item->enabled = enabled != 0;
  if (redraw) ++item->drawCount;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_itemSetLabel(DialogBox* db, int itemIndex, const char* label) {
  RawItemHdr* item = dialog::itemAt(db, itemIndex);
  if (!item) return HST_ERR_NOT_FOUND;
  item->label = label ? label : "";
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_itemGetValue(int* valueFormatP, DialogValue* valueP, char* stringP,
                                            DialogBox* db, int itemIndex, int stringSize) {
  DispatchGuard guard;
  RawItemHdr* item = dialog::itemAt(db, itemIndex);
  if (!item) return HST_ERR_NOT_FOUND;
  DialogMessage msg = dialog::makeMessage(HST_DITEM_MESSAGE_GETVALUE);
  dialog::send(db, item, msg);
  int format = item->format;
  DialogValue value = item->value;
  std::string text = item->text;
  if (msg.u.getValue.hookHandled) {
    format = msg.u.getValue.valueFormat;
    value = msg.u.getValue.value;
    if (format == HST_VALUE_INT) {
      value.doubleValue = static_cast<double>(value.intValue);
      text = std::to_string(value.intValue);
    } else if (format == HST_VALUE_DOUBLE) {
      double t = std::isfinite(value.doubleValue) ? std::trunc(value.doubleValue) : 0.0;
      value.intValue = t > -9.2e18 && t < 9.2e18 ? static_cast<int64_t>(t) : 0;
      text = dialog::shortest(value.doubleValue);
    }
  }
  if (valueFormatP) *valueFormatP = format;
  if (valueP) *valueP = value;
  if (stringP && stringSize > 0) {
    size_t n = std::min(text.size(), static_cast<size_t>(stringSize) - 1);
    text.copy(stringP, n);
    stringP[n] = '\0';
  }
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_rItemReloadData(RawItemHdr* rawItem, int redraw) {
  if (!dialog::isLiveItem(rawItem)) return HST_ERR_BAD_ARG;
  DispatchGuard guard;
  if (rawItem->item.type == HST_ITEM_LEVELLIST) dialog::reloadLevelModel(rawItem);
  auto reloader = dialog::state().reloaders.find(rawItem->item.type);
  if (reloader != dialog::state().reloaders.end()) reloader->second(rawItem);
  ++rawItem->reloadCount;
  dialog::readBinding(rawItem, nullptr);
  if (redraw) ++rawItem->drawCount;
  return HST_SUCCESS;
}

HST_EXPORT DialogItem* hstDialog_rItemGetItem(RawItemHdr* rawItem) {
  return dialog::isLiveItem(rawItem) ? &rawItem->item : nullptr;
}

HST_EXPORT StatusInt hstDialog_itemDraw(DialogBox* db, int itemIndex) {
  RawItemHdr* item = dialog::itemAt(db, itemIndex);
  if (!item) return HST_ERR_NOT_FOUND;
  ++item->drawCount;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_rItemValueGet(int* valueFormatP, DialogValue* valueP, char* stringP,
                                             RawItemHdr* rawItem, int stringSize) {
  if (!dialog::isLiveItem(rawItem)) return HST_ERR_BAD_ARG;
  RawItemHdr* item = rawItem->outer ? rawItem->outer : rawItem;
  if (valueFormatP) *valueFormatP = item->format;
  if (valueP) *valueP = item->value;
  if (stringP && stringSize > 0) {
    size_t n = std::min(item->text.size(), static_cast<size_t>(stringSize) - 1);
    item->text.copy(stringP, n);
    stringP[n] = '\0';
  }
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_itemSetApplicationValue(RawItemHdr* rawItem, const DialogAppValue* value,
                                                       int) {
  if (!dialog::isLiveItem(rawItem) || value == nullptr) return HST_ERR_BAD_ARG;
  rawItem->appValue = *value;
  rawItem->hasAppValue = true;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_itemGetApplicationValue(DialogAppValue* valueP, RawItemHdr* rawItem) {
  if (!dialog::isLiveItem(rawItem) || valueP == nullptr) return HST_ERR_BAD_ARG;
  if (!rawItem->hasAppValue) {
    *valueP = DialogAppValue{};
    return HST_ERROR;
  }
  *valueP = rawItem->appValue;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_colorIconPopupUpdate2(DialogItem* item, int32_t color, uint32_t levelColor,
                                                     int, int redraw, DgnModelRefP) {
  RawItemHdr* raw = item ? item->rawItemP : nullptr;
  if (!dialog::isLiveItem(raw)) return HST_ERR_BAD_ARG;
  raw->hasIcon = true;
  raw->iconColor = color == -1 ? static_cast<int64_t>(levelColor) : color;
  if (redraw) ++raw->drawCount;
  return HST_SUCCESS;
}

HST_EXPORT DialogMenu* hstDialog_menuBarGetMenu(RawItemHdr* menuItem, int) {
  if (!dialog::isLiveItem(menuItem) || menuItem->item.type != HST_ITEM_MENU ||
      menuItem->menu.def.entries.empty())
    return nullptr;
  return &menuItem->menu;
}

HST_EXPORT StatusInt hstDialog_menuBarGetSelection(int, int* menuIdP, int* entryIndexP, int* entryIdP,
                                                   RawItemHdr* menuItem) {
  if (!dialog::isLiveItem(menuItem) || menuItem->item.type != HST_ITEM_MENU || !menuItem->menuPicked)
    return HST_ERROR;
  if (menuIdP) *menuIdP = menuItem->item.id;
  if (entryIndexP) *entryIndexP = menuItem->menuEntryIndex;
  if (entryIdP) *entryIdP = static_cast<int>(menuItem->menuSelection);
  return HST_SUCCESS;
}

}  // extern "C"
