/*
 * Carries out what a user does to a dialog, answers message boxes, and describes dialogs as text.
 * An item action checks its target and arguments, opens an ActionScope and sends messages to the
 * hooks. A hook may close the dialog, so liveness is tested again before later steps that depend
 * on it. When the scope ends, queued commands run, and the outermost scope journals field changes
 * that no other line covered. Depth counters, sinks, queued replies and open questions are shared
 * through state(), so scopes must nest.
 */
#include "dialog/actions.h"

#include <hst/parse.h>

#include <hst/bitmask.h>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "dialog/dialog_state.h"
#include "journal/journal.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "system/task.h"
#include "util/strings.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace hst::dialog {
namespace {

std::string itemName(const RawItemHdr* item) {
  return itemTypeName(item->item.type) + " " + std::to_string(item->item.id);
}

// The item a user action may touch: in an open dialog, present and enabled.
RawItemHdr* usableItem(DialogBox* db, int index, std::string* error) {
  // isLive comes first: the state may be read only from a dialog that still exists.
  if (!isLive(db) || db->state == DialogBox::State::Closing) {
    util::setError(error, "the dialog is not open");
    return nullptr;
  }
  RawItemHdr* item = itemAt(db, index);
  if (!item) {
    util::setError(error, "dialog " + std::to_string(db->id) + " has no item " + std::to_string(index));
    return nullptr;
  }
  if (!item->enabled) {
    util::setError(error, itemName(item) + " is disabled");
    return nullptr;
  }
  return item;
}

// `what` completes the sentence "... is not", so it is passed with its article, as in "a push
// button".
bool isType(const RawItemHdr* item, std::initializer_list<uint32_t> types, const char* what,
            std::string* error) {
  for (uint32_t t : types)
    if (item->item.type == t) return true;
  util::setError(error, itemName(item) + " is not " + what);
  return false;
}

// What the published records and bit masks held when a user's action began, so that the journal can take
// what the action changed and journaled no line for (a hook's bulk edit, say).
class RecordSnapshot {
 public:
  void take() {
    records_.clear();
    masks_.clear();
    for (const cexpr::Variable* v : cexpr::variables()) {
      const auto* bytes = static_cast<const uint8_t*>(v->address);
      // Copies the raw bytes, because the record itself will be changed in place by the action.
      records_.push_back({v->name, std::vector<uint8_t>(bytes, bytes + v->type.size)});
    }
    for (const auto& [task, masks] : state().bitMasks)
      for (const auto& [name, handle] : masks) masks_.push_back({name, maskBits(*handle)});
  }

  // Access strings of the fields (and bit masks) that differ from the snapshot, in record and field order. A
  // bit mask only with `masks`: an action that journaled a key-in leaves the mask to it.
  std::vector<std::string> changes(bool masks) const {
    std::vector<std::string> out;
    for (const auto& [name, before] : records_) {
      const cexpr::Variable* v = cexpr::findVariable(name);
      // A variable that has gone or changed size since the snapshot is skipped, as its old bytes
      // no longer match the field offsets.
      if (v == nullptr || v->type.size != before.size()) continue;
      const auto* now = static_cast<const uint8_t*>(v->address);
      for (const resource::FieldDesc& f : v->type.fields) {
        uint32_t size = resource::fieldTypeSize(f.type);
        // A Char field is compared as one text, other arrays entry by entry. A Char field of count
        // 32 is one part and is reported by its name. Four 2-byte entries at offset 8 are parts at
        // 8, 10, 12 and 14, and a change at 12 is reported with "[2]".
        bool whole = f.type == resource::FieldType::Char || f.count <= 1;
        uint32_t parts = whole ? 1 : f.count;
        uint32_t partSize = whole ? size * std::max<uint32_t>(f.count, 1) : size;
        for (uint32_t i = 0; i < parts; ++i) {
          size_t at = f.offset + i * partSize;
          if (std::memcmp(now + at, before.data() + at, partSize) == 0) continue;
          out.push_back(name + "." + f.name + (whole ? "" : "[" + std::to_string(i) + "]"));
        }
      }
    }
    if (!masks) return out;
    for (const auto& [name, before] : masks_) {
      // A mask that can no longer be found by its name is left out.
      BitMask** handle = findBitMaskVariable(name);
      if (handle != nullptr && maskBits(*handle) != before) out.push_back(name);
    }
    return out;
  }

 private:
  // Lists the set bits, so that masks are compared by content: growing a mask without setting a
  // bit is no change.
  static std::vector<uint32_t> maskBits(const BitMask* mask) {
    std::vector<uint32_t> bits;
    for (uint32_t b = 0, n = hstBitMask_getCapacity(mask); b < n; ++b)
      if (hstBitMask_testBit(mask, b)) bits.push_back(b);
    return bits;
  }

  std::vector<std::pair<std::string, std::vector<uint8_t>>> records_;
  std::vector<std::pair<std::string, std::vector<uint32_t>>> masks_;
};

// Runs what the hooks queued, as the front end's event loop does after each event; the outermost action of a
// journaled session then journals the record fields it changed that no line of its own assigned.
// An action on an item marked `journal` is journaled as itself (the sink records the line being run), and
// then nothing of what it changed is.
class ActionScope {
 public:
  // The dispatch guard is taken first, for nested scopes too. A nested scope then returns early
  // without a snapshot, which is why its destructor journals nothing.
  explicit ActionScope(DialogBox* db = nullptr, const RawItemHdr* item = nullptr)
      : guard_(std::make_unique<DispatchGuard>()) {
    if (state().actionDepth++ != 0 || !journal::journalActive()) return;
    // The action sink is asked only for an item marked as journaled. Its answer decides whether
    // the action counts as journaled, and so whether a snapshot is needed.
    state().actionJournaled =
        item != nullptr && item->def.journaled && state().actionSink != nullptr && state().actionSink(db);
    if (state().fieldJournalSink && !state().actionJournaled) {
      // Empties the list of accesses journaled earlier, so that the destructor's call gets those
      // of this action alone.
      journal::takeJournaledAccesses();
      keyinsBefore_ = journal::journalKeyinCount();
      snapshot_ = std::make_unique<RecordSnapshot>();
      snapshot_->take();
    }
  }
  ~ActionScope() {
    // At depth 1 this scope's guard is the last one, so list changes are reported while the
    // dispatch is still open.
    if (state().dispatchDepth == 1) reportListChanges();
    // Released by hand, ahead of the members' own destruction, so that the depth test below sees
    // the count without this scope. Inside an outer dispatch the queued commands wait for that one
    // to end.
    guard_.reset();
    if (state().dispatchDepth == 0) parse::runQueuedCommands();
    // actionDepth is lowered further down, after the queued commands. An action started by such a
    // command is therefore still nested, and its changes fall within this scope's snapshot.
    if (state().actionDepth == 1) state().rebuiltLists.clear();
    if (state().actionDepth == 1) state().actionJournaled = false;
    // The decrement stands first in the condition so that it happens for every scope, with or
    // without a snapshot.
    if (--state().actionDepth == 0 && snapshot_ && journal::journalActive() && state().fieldJournalSink) {
      std::set<std::string> journaled = journal::takeJournaledAccesses();
      bool keyinJournaled = journal::journalKeyinCount() != keyinsBefore_;
      // If an action changed two fields and one already has its own journal line, just the other
      // goes to the sink.
      for (const std::string& access : snapshot_->changes(!keyinJournaled))
        if (!journaled.count(access)) state().fieldJournalSink(access);
    }
  }
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;

 private:
  std::unique_ptr<DispatchGuard> guard_;
  // Set only in an outermost scope that has to journal field changes; null means there is nothing
  // to compare.
  std::unique_ptr<RecordSnapshot> snapshot_;
  uint64_t keyinsBefore_ = 0;
};

// What an item holds at one moment, compared before and after a value is applied to tell whether
// it changed.
struct Snapshot {
  int format;
  DialogValue value;
  std::string text;
  std::vector<int> selection;

  explicit Snapshot(const RawItemHdr* item)
      : format(item->format), value(item->value), text(item->text), selection(item->selection) {}
  bool operator==(const Snapshot& o) const {
    // NaN differs from itself, so two NaN values are explicitly taken as equal; otherwise such an
    // item would look changed each time.
    return format == o.format && value.intValue == o.value.intValue &&
           (value.doubleValue == o.value.doubleValue ||
            (value.doubleValue != value.doubleValue && o.value.doubleValue != o.value.doubleValue)) &&
           text == o.text && selection == o.selection;
  }
};

// A value the user gives an item: an integer, or a text.
struct Proposed {
  // Chooses which of the other two members counts: `text` when true, `number` when false.
  bool isText;
  int64_t number;
  std::string text;
};

void take(RawItemHdr* item, const Proposed& p) {
  if (p.isText)
    setTextValue(item, p.text);
  else
    setIntValue(item, p.number);
}

// The bits that fit the field: 0xFFFF for a 2-byte type. Eight bytes are handled apart, since
// shifting a 64-bit value by 64 is undefined.
uint64_t widthMask(const cexpr::Access& a) {
  uint32_t bits = resource::fieldTypeSize(a.field->type) * 8;
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// Writes the proposed value to the item's bound field (with `dryRun`, only checks it would be taken).
StatusInt writeBinding(RawItemHdr* item, const Proposed& p, bool dryRun, std::string* error) {
  cexpr::Access a;
  StatusInt status = cexpr::resolveAccess(item->def.access, &a, error);
  if (status != HST_SUCCESS) return status;
  if (item->item.type == HST_ITEM_TOGGLE) {
    int64_t field;
    // The field is read on a dry run too, which is how a field that cannot be read as an integer
    // is refused before any hook runs.
    status = cexpr::readInteger(a, &field, error);
    if (status != HST_SUCCESS || dryRun) return status;
    // Without a mask the toggle owns the whole field and stores 1 or 0.
    if (!item->def.mask) return cexpr::writeInteger(a, p.number ? 1 : 0, error);
    // Bit arithmetic on the field's own width, so that a signed 16-bit word keeps its upper bits.
    uint64_t bits = static_cast<uint64_t>(field) & widthMask(a);
    uint64_t mask = static_cast<uint64_t>(item->def.mask) & widthMask(a);
    bits = p.number ? bits | mask : bits & ~mask;
    return cexpr::writeInteger(a, static_cast<int64_t>(bits), error);
  }
  if (p.isText) return cexpr::writeText(a, p.text, dryRun, error);
  // Any integer converts to a double, so the dry run has nothing more to check.
  if (a.isDouble()) return dryRun ? HST_SUCCESS : cexpr::writeDouble(a, static_cast<double>(p.number), error);
  // Other fields get the number as decimal text, so writeText does the checking for typed and
  // numeric values alike.
  return cexpr::writeText(a, std::to_string(p.number), dryRun, error);
}

// The common path of toggles, numbers and typed text: dry run, SETVALUE to the hook, store,
// journal, STATECHANGED, then the items that share the synonyms list. A refusal by the dry run
// returns before the hook is told or the item is touched.
StatusInt applyValue(DialogBox* db, RawItemHdr* item, const Proposed& p, std::string* error) {
  ActionScope scope(db, item);
  bool bound = !item->def.access.empty();
  if (bound) {
    StatusInt status = writeBinding(item, p, true, error);
    if (status != HST_SUCCESS) return status;
  }
  // Taken before SETVALUE, so that what the hook itself does to the item counts as a change.
  Snapshot before(item);
  DialogMessage setMsg = makeMessage(HST_DITEM_MESSAGE_SETVALUE);
  setMsg.u.setValue.value = {p.isText ? 0 : p.number, p.isText ? 0.0 : static_cast<double>(p.number)};
  setMsg.u.setValue.valueFormat = p.isText ? HST_VALUE_TEXT : HST_VALUE_INT;
  // Points into the caller's text, so it is good only while `p` lives; a hook that wants the text
  // later must copy it.
  setMsg.u.setValue.stringValue = p.isText ? p.text.c_str() : "";
  send(db, item, setMsg);
  if (!isLive(db)) return HST_SUCCESS;  // a hook closed the dialog: nothing is left to change

  bool hookStored = setMsg.u.setValue.hookHandled != 0;
  bool changed;
  if (hookStored) {
    // The hook keeps the value as its own; the bound field still follows it.
    if (bound) {
      StatusInt status = writeBinding(item, p, false, error);
      if (status != HST_SUCCESS) return status;
    }
    take(item, p);
    // Here the hook's own verdict counts, not a comparison of the item before and after.
    changed = setMsg.u.setValue.valueChanged != 0;
  } else {
    if (bound) {
      StatusInt status = writeBinding(item, p, false, error);
      if (status != HST_SUCCESS) return status;
      // Reads the field back, so that the item shows what was really stored rather than what was
      // proposed.
      readBinding(item, nullptr);
    } else {
      take(item, p);
    }
    // Giving an unbound item the text it already holds leaves this false: nothing is journaled,
    // and STATECHANGED goes out with 0.
    changed = !(Snapshot(item) == before);
  }
  if (bound && changed) {
    DialogMessage journal = makeMessage(HST_DITEM_MESSAGE_JOURNAL);
    send(db, item, journal);
    // A hook that understands JOURNAL has dealt with it, and the sink is left out. isLive guards
    // against a hook that closed the dialog instead.
    if (!journal.msgUnderstood && state().journalSink && isLive(db)) state().journalSink(db, item);
  }
  if (!isLive(db)) return HST_SUCCESS;
  DialogMessage stateMsg = makeMessage(HST_DITEM_MESSAGE_STATECHANGED);
  stateMsg.u.stateChanged.changed = changed ? 1 : 0;
  send(db, item, stateMsg);
  if (changed && item->def.synonymsId != 0 && isLive(db))
    synchSynonyms(nullptr, db->owner, item->def.synonymsId, item);
  // A value its hook keeps as its own is shown from the field it now holds, as a synchronisation shows it.
  if (bound && hookStored && changed && isLiveItem(item)) synchItem(item);
  return HST_SUCCESS;
}

const struct {
  int reply;
  const char* name;
} kReplyNames[] = {
    {HST_REPLY_OK, "OK"}, {HST_REPLY_CANCEL, "Cancel"}, {HST_REPLY_YES, "Yes"}, {HST_REPLY_NO, "No"}};

std::string replyName(int reply) {
  for (const auto& r : kReplyNames)
    if (r.reply == reply) return r.name;
  // A reply without a name is shown as its number.
  return std::to_string(reply);
}

}  // namespace

// The order matters: the hook hears of the press first, then the button's command is queued, its
// dialog opened, and its own dialog closed last.
StatusInt pressButton(DialogBox* db, int itemIndex, int clickCount, std::string* error) {
  RawItemHdr* item = usableItem(db, itemIndex, error);
  if (!item || !isType(item, {HST_ITEM_PUSHBUTTON}, "a push button", error)) return HST_ERR_BAD_ARG;
  ActionScope scope(db, item);
  DialogMessage msg = makeMessage(HST_DITEM_MESSAGE_BUTTON);
  msg.u.button.actionType = HST_BUTTON_ACTION_ACTIVATE;
  // A count below 1 is raised to 1, so a hook is not told of a press with no click.
  msg.u.button.clickCount = std::max(clickCount, 1);
  send(db, item, msg);
  // A button defined with a command queues it for the dialog's task, as if its key-in had been typed.
  if (item->def.commandNumber != 0 && db->owner != nullptr)
    hstDialog_cmdNumberQueue(0, item->def.commandNumber, db->owner->id.c_str(), 1);
  if (item->def.opensDialog != 0 && isLive(db)) {
    // The lookup and opening run as the task that owns this dialog, not as whichever task is
    // current.
    system::TaskScope task(db->owner);
    // A dialog that is already there is shown again instead of being opened a second time.
    if (DialogBox* open = hstDialog_find(item->def.opensDialog, nullptr))
      hstDialog_show(open);
    else
      hstDialog_open(db->rscFile, item->def.opensDialog);
  }
  // Skipped when the hook has closed the dialog or begun to, so that it is not closed twice.
  if (item->def.closeAction != 0 && isLive(db) && db->state != DialogBox::State::Closing)
    hstDialog_close(db, item->def.closeAction);
  return HST_SUCCESS;
}

StatusInt toggle(DialogBox* db, int itemIndex, std::string* error) {
  RawItemHdr* item = usableItem(db, itemIndex, error);
  if (!item || !isType(item, {HST_ITEM_TOGGLE}, "a toggle button", error)) return HST_ERR_BAD_ARG;
  // Any nonzero value counts as on: an item holding 4 goes to 0, and one holding 0 goes to 1.
  return applyValue(db, item, {false, item->value.intValue ? 0 : 1, {}}, error);
}

StatusInt setValue(DialogBox* db, int itemIndex, int64_t value, std::string* error) {
  RawItemHdr* item = usableItem(db, itemIndex, error);
  if (!item || !isType(item, {HST_ITEM_TOGGLE, HST_ITEM_OPTION, HST_ITEM_COMBOBOX, HST_ITEM_TEXT},
                       "an item with a value", error))
    return HST_ERR_BAD_ARG;
  if (item->item.type == HST_ITEM_TOGGLE && value != 0 && value != 1) {
    util::setError(error, "a toggle button takes 0 or 1");
    return HST_ERR_BAD_ARG;
  }
  // An option item with an empty list takes any value, since there is nothing to compare it with.
  if (item->item.type == HST_ITEM_OPTION && !item->def.options.empty() &&
      std::none_of(item->def.options.begin(), item->def.options.end(),
                   [value](const resource::OptionDef& o) { return o.value == value; })) {
    util::setError(error, itemName(item) + " has no option of value " + std::to_string(value));
    return HST_ERR_BAD_ARG;
  }
  // A text item gets the number as typed text: 12 is applied as "12".
  if (item->item.type == HST_ITEM_TEXT) return applyValue(db, item, {true, 0, std::to_string(value)}, error);
  return applyValue(db, item, {false, value, {}}, error);
}

StatusInt typeText(DialogBox* db, int itemIndex, const std::string& text, std::string* error) {
  RawItemHdr* item = usableItem(db, itemIndex, error);
  if (!item || !isType(item, {HST_ITEM_TEXT, HST_ITEM_COMBOBOX}, "a text field", error))
    return HST_ERR_BAD_ARG;
  return applyValue(db, item, {true, 0, text}, error);
}

StatusInt selectRows(DialogBox* db, int itemIndex, const std::vector<int>& rows, int clickCount,
                     std::string* error) {
  RawItemHdr* item = usableItem(db, itemIndex, error);
  if (!item || !isType(item, {HST_ITEM_LISTBOX, HST_ITEM_LEVELLIST}, "a list", error)) return HST_ERR_BAD_ARG;
  // Rows and selection belong to whatever listOf gives for the item, while messages, binding and
  // synonyms go by the item itself.
  RawItemHdr* list = listOf(item);
  std::vector<int> selection = rows;
  // Clicks on rows 5, 2, 5 become the selection 2, 5. describeItem searches the selection by
  // halves and so needs it sorted.
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  int count = rowCount(list);
  // Every row is checked before the scope opens, so one bad row leaves the old selection whole.
  for (int r : selection) {
    if (r < 0 || r >= count) {
      util::setError(error, itemName(item) + " has no row " + std::to_string(r) + " (it has " +
                                std::to_string(count) + ")");
      return HST_ERR_BAD_ARG;
    }
  }
  ActionScope scope(db, item);
  bool changed = setSelection(list, selection);
  if (!rows.empty()) {
    // Taken from `rows`, not from the sorted copy, to keep the order of the clicks: 5, 2 gives 2.
    // Clearing the selection leaves the last clicked row as it was.
    list->lastClickedRow = rows.back();
    list->lastClickedColumn = 0;
  }
  bool bound = !item->def.access.empty();
  if (bound && changed) {
    StatusInt status = writeListBinding(item, error);
    if (status != HST_SUCCESS) return status;
    // A level list writes its field as well, but gets no JOURNAL message and no line from the
    // sink.
    if (item->item.type == HST_ITEM_LISTBOX) {
      DialogMessage journal = makeMessage(HST_DITEM_MESSAGE_JOURNAL);
      send(db, item, journal);
      if (!journal.msgUnderstood && state().journalSink && isLive(db)) state().journalSink(db, item);
    }
  }
  // The items that show the same field follow it before the list's hook acts (it may close the dialog).
  if (changed && item->def.synonymsId != 0 && isLive(db))
    synchSynonyms(nullptr, db->owner, item->def.synonymsId, item);
  if (!isLive(db)) return HST_SUCCESS;
  // Sent even when the selection stayed the same, since clicking a selected row is still a click.
  DialogMessage button = makeMessage(HST_DITEM_MESSAGE_BUTTON);
  button.u.button.actionType = HST_BUTTON_ACTION_ACTIVATE;
  button.u.button.clickCount = std::max(clickCount, 1);
  send(db, item, button);
  if (!isLive(db)) return HST_SUCCESS;
  DialogMessage stateMsg = makeMessage(HST_DITEM_MESSAGE_STATECHANGED);
  stateMsg.u.stateChanged.changed = changed ? 1 : 0;
  send(db, item, stateMsg);
  // A double click comes on top of the single click's messages, as a last ACTIVATE.
  if (clickCount >= 2 && isLive(db)) {
    DialogMessage activate = makeMessage(HST_DITEM_MESSAGE_ACTIVATE);
    send(db, item, activate);
  }
  return HST_SUCCESS;
}

StatusInt pickMenuEntry(DialogBox* db, int itemIndex, int64_t entryValue, std::string* error) {
  RawItemHdr* item = usableItem(db, itemIndex, error);
  if (!item || !isType(item, {HST_ITEM_MENU}, "a menu", error)) return HST_ERR_BAD_ARG;
  const auto& entries = item->menu.def.entries;
  // As with options, an empty entry list accepts any value; menuEntryIndex then stays -1.
  if (!entries.empty() &&
      std::none_of(entries.begin(), entries.end(),
                   [entryValue](const resource::OptionDef& e) { return e.value == entryValue; })) {
    util::setError(error, itemName(item) + " has no entry of value " + std::to_string(entryValue));
    return HST_ERR_BAD_ARG;
  }
  ActionScope scope(db, item);
  item->menuSelection = entryValue;
  item->menuPicked = true;
  item->menuEntryIndex = -1;
  // The loop runs to the end, so among equal values the last wins: with 3, 5, 3 a pick of 3 gives
  // index 2.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].value == entryValue) item->menuEntryIndex = static_cast<int>(i);
  DialogMessage msg = makeMessage(HST_DITEM_MESSAGE_BUTTON);
  msg.u.button.actionType = HST_BUTTON_ACTION_ACTIVATE;
  msg.u.button.clickCount = 1;
  send(db, item, msg);
  return HST_SUCCESS;
}

StatusInt contextClick(DialogBox* db, int itemIndex, RawItemHdr** popupMenu, std::string* error) {
  // Cleared before the checks, so that a caller finds null after an error too.
  if (popupMenu) *popupMenu = nullptr;
  if (!isLive(db) || db->state == DialogBox::State::Closing) {
    util::setError(error, "the dialog is not open");
    return HST_ERR_BAD_ARG;
  }
  // Only the item's presence is asked for: a disabled item can still be context-clicked.
  if (!itemAt(db, itemIndex)) {
    util::setError(error, "dialog " + std::to_string(db->id) + " has no item " + std::to_string(itemIndex));
    return HST_ERR_BAD_ARG;
  }
  ActionScope scope;
  // Drops the menu of an earlier click, so that a hook that offers none leaves none behind.
  db->popupMenu = nullptr;
  // A dialog that did not ask for button events is not told, and the click succeeds without a
  // menu.
  if (!(db->interests & HST_DIALOG_INTEREST_BUTTONS)) return HST_SUCCESS;
  DialogMessage msg = makeMessage(HST_DIALOG_MESSAGE_BUTTON);
  msg.u.buttonEvent.eventType = HST_BUTTON_EVENT_CONTEXT;
  msg.u.buttonEvent.buttonTrans = HST_BUTTON_TRANS_UP;
  // A made-up point with 20 units for each item, in the middle of its row: item 3 gives y = 70.
  msg.u.buttonEvent.pt = {100, itemIndex * 20 + 10};
  send(db, nullptr, msg);
  RawItemHdr* menu = msg.u.buttonEvent.popupMenuP;
  // The menu comes from a hook, so it is kept only if it is a live item of a dialog that is still
  // open.
  if (isLive(db) && isLiveItem(menu)) db->popupMenu = menu;
  if (popupMenu) *popupMenu = isLive(db) ? db->popupMenu : nullptr;
  return HST_SUCCESS;
}

StatusInt closeDialog(DialogBox* db, int actionCode, std::string* error) {
  ActionScope scope;
  StatusInt status = hstDialog_close(db, actionCode);
  if (status != HST_SUCCESS) util::setError(error, "the dialog is not open");
  return status;
}

void queueMessageBoxReply(int reply) {
  // Replies are used first in, first out: hstDialog_openMessageBox takes them from the front.
  state().replies.push_back(reply);
}
void clearMessageBoxReplies() {
  state().replies.clear();
}
void setQuestionWaiter(QuestionWaiter waiter) {
  state().questionWaiter = std::move(waiter);
}

const Question* pendingQuestion() {
  const auto& q = state().questions;
  // The last question is the innermost one, asked while the others still wait. Null means that
  // none is open.
  return q.empty() ? nullptr : &q.back();
}

void ask(const Question& question) {
  auto& s = state();
  // Without a waiter this returns at once, and the message box falls back on its default reply.
  if (!s.questionWaiter) return;
  const QuestionWaiter waiter = s.questionWaiter;  // a copy: the wait may install another
  // Added before the wait, so that pendingQuestion can show it meanwhile. A question asked during
  // the wait is added after this one and removed first.
  s.questions.push_back(question);
  waiter(s.questions.back());
  s.questions.pop_back();
}

std::vector<int> messageBoxReplies(int kind) {
  if (kind == HST_MSGBOX_YESNO || kind == HST_MSGBOX_NOYES) return {HST_REPLY_YES, HST_REPLY_NO};
  return {HST_REPLY_OK};
}

size_t queuedMessageBoxReplies() {
  return state().replies.size();
}

// The reply used when neither the queue nor the waiter supplies one.
int defaultMessageBoxReply(int kind) {
  if (kind == HST_MSGBOX_YESNO) return HST_REPLY_YES;
  return kind == HST_MSGBOX_NOYES ? HST_REPLY_NO : HST_REPLY_OK;
}

const std::vector<MessageBoxRecord>& messageBoxLog() {
  return state().messageBoxes;
}
void clearMessageBoxLog() {
  state().messageBoxes.clear();
}

int findItemIndex(DialogBox* db, uint32_t type, int id) {
  DialogItem* item = hstDialog_itemGetByTypeAndId(db, type, id, 0);
  // -1 stands for an item that was not found.
  return item ? item->itemIndex : -1;
}

std::string itemTypeName(uint32_t type) {
  std::string s;
  // Reads the code from its highest byte down and puts '?' for a byte outside 0x20 to 0x7E:
  // 0x41420043 gives "AB?C". The result has four characters in each case.
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = static_cast<char>((type >> shift) & 0xFF);
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

bool parseItemType(const std::string& text, uint32_t* type) {
  // Only the length is checked, and on a wrong one *type is left alone. A '?' from itemTypeName is
  // read as a real question mark, so such a name does not give its code back.
  if (text.size() != 4) return false;
  *type = HST_FOURCC(text[0], text[1], text[2], text[3]);
  return true;
}

std::string describeDialogs() {
  std::string out;
  for (DialogBox* db : openDialogs()) {
    out += "dialog " + std::to_string(db->id) + " " + util::quotedText(db->def.title);
    if (db->owner) out += " (" + db->owner->id + ")";
    out += ", " + std::to_string(db->items.size()) + " items\n";
  }
  return out;
}

namespace {

std::string itemLine(DialogBox* db, const RawItemHdr* item) {
  std::string line = "[" + std::to_string(item->item.itemIndex) + "] " + itemName(item);
  if (!item->label.empty()) line += " " + util::quotedText(item->label);
  // listOf takes a non-const item, hence the cast; the list is only read here. An item with a list
  // shows its row count and selection instead of a value.
  if (const RawItemHdr* list = listOf(const_cast<RawItemHdr*>(item))) {
    line += ", " + std::to_string(rowCount(list)) + " rows, selected {";
    for (size_t i = 0; i < list->selection.size(); ++i)
      line += (i ? "," : "") + std::to_string(list->selection[i]);
    line += "}";
  } else if (item->format == HST_VALUE_TEXT) {
    line += " = " + util::quotedText(item->text);
  } else if (item->format != HST_VALUE_NONE) {
    line += " = " + util::oneLine(item->text);
    // These items show a text that stands for a number, so the number follows in brackets.
    if (item->item.type == HST_ITEM_OPTION || item->item.type == HST_ITEM_COMBOBOX)
      line += " (" + std::to_string(item->value.intValue) + ")";
  }
  if (!item->def.access.empty()) line += " <- " + item->def.access;
  if (item->item.type == HST_ITEM_PUSHBUTTON && item->def.pushButtonArg)
    line += ", argument " + std::to_string(item->def.pushButtonArg);
  if (!item->enabled) line += " (disabled)";
  if (db->focusIndex == item->item.itemIndex) line += " (focus)";
  if (item->hasIcon) line += ", icon " + std::to_string(item->iconColor);
  return line + "\n";
}

}  // namespace

std::string describeDialog(DialogBox* db) {
  // A dialog that is no longer live gives an empty text, not an error.
  if (!isLive(db)) return {};
  std::string out;
  for (const auto& owned : db->items) out += itemLine(db, owned.get());
  return out;
}

std::string describeItem(DialogBox* db, int itemIndex) {
  RawItemHdr* item = itemAt(db, itemIndex);
  if (!item) return {};
  std::string out = itemLine(db, item);
  RawItemHdr* list = listOf(item);
  if (!list) return out;
  for (int r = 0, n = rowCount(list); r < n; ++r) {
    std::string line = "  " + std::to_string(r);
    for (const std::string& text : rowTexts(list, r)) line += " " + util::quotedText(text);
    line += " info=";
    std::vector<int32_t> info = rowInfo(list, r);
    for (size_t i = 0; i < info.size(); ++i) {
      if (i) line += ',';
      line += std::to_string(info[i]);
    }
    // Needs the selection in ascending order, as selectRows stores it.
    if (std::binary_search(list->selection.begin(), list->selection.end(), r)) line += " selected";
    out += line + "\n";
  }
  return out;
}

}  // namespace hst::dialog

using namespace hst;

extern "C" {

HST_EXPORT StatusInt hstDialog_pushButtonActivate(RawItemHdr* pushButton) {
  if (!dialog::isLiveItem(pushButton) || pushButton->item.type != HST_ITEM_PUSHBUTTON) return HST_ERR_BAD_ARG;
  // Tested here to give a disabled button HST_ERROR; pressButton would answer HST_ERR_BAD_ARG for
  // it.
  if (!pushButton->enabled) return HST_ERROR;
  return dialog::pressButton(dialog::dialogOf(pushButton), pushButton->item.itemIndex, 1, nullptr);
}

HST_EXPORT int hstDialog_openMessageBox(int kind, const char* text, int icon) {
  auto& s = dialog::state();
  int reply = dialog::defaultMessageBoxReply(kind);
  // The question is put only when no reply is queued. The waiter may queue one while it waits, so
  // the queue is tested again below.
  if (s.replies.empty()) dialog::ask({false, kind, icon, text ? text : "", false, ""});
  if (!s.replies.empty()) {
    reply = s.replies.front();
    s.replies.pop_front();
  }
  std::string body = text ? text : "";
  // The reply is logged with the text whether it was queued or the default.
  s.messageBoxes.push_back({kind, body, icon, reply});
  output::recordOutput({output::OutputKind::Alert, kind, body, "reply " + dialog::replyName(reply)});
  return reply;
}

}  // extern "C"
