// List boxes and level lists: the rows they show (string lists, list models, fixed rows), their selection,
// their bindings (a field, or a published bit mask), and the list calls of the development interface.
#include "dialog/dialog_state.h"
#include "dialog/dialogs.h"

#include <hst/bitmask.h>

#include "cexpr/access.h"
#include "model/design.h"
#include "system/task.h"

#include <algorithm>
#include <charconv>

namespace hst::dialog {
namespace {

// Keeps rows, selection and value of list boxes and level lists in step. Rows come from a string
// list if one is set, else from a list model, else from fixed rows. A level list is a pair: the
// outer item holds the definition and the value, the inner list box holds the rows and the
// selection, so the code keeps crossing between the two. Selections are ascending row numbers,
// since they are looked up by binary search, and a change of selection also refreshes the value
// that a binding writes. Changes made by hooks during a user's action are queued and reported
// later, binding first and messages after.
int stringListRows(const RawItemHdr* list) {
  int members = hstStringList_getCount(list->strList);
  int columns = columnCount(list);
  return (members + columns - 1) / columns;
}

// The bit mask a level list is bound to, or null when its access string names none.
BitMask** boundBitMask(const RawItemHdr* item) {
  // Masks are filed under the task that owns the dialog, so the same name published by another
  // task is not found here. The result is the address of the owner's mask pointer, which callers
  // read at each use and which may hold null.
  const DialogBox* db = item->item.db;
  if (item->item.type != HST_ITEM_LEVELLIST || item->def.access.empty() || db == nullptr) return nullptr;
  auto task = state().bitMasks.find(db->owner);
  if (task == state().bitMasks.end()) return nullptr;
  auto mask = task->second.find(item->def.access);
  return mask == task->second.end() ? nullptr : mask->second;
}

// The level id of a row of a level list's model; 0 when the row carries none.
uint32_t rowLevelId(const RawItemHdr* list, int row) {
  // Level ids start at 1, so 0 is free to mean none; a zero or negative info field is treated the
  // same way. Bit masks store level id n at bit n - 1.
  std::vector<int32_t> info = rowInfo(list, row);
  return info.empty() || info[0] <= 0 ? 0 : static_cast<uint32_t>(info[0]);
}

// The row whose info field `field` holds `value`, or -1.
int rowWithInfo(const RawItemHdr* list, int field, int64_t value) {
  // The first match wins when several rows carry the value. A row with too few info fields is
  // passed over rather than taken as 0.
  for (int r = 0, n = rowCount(list); r < n; ++r) {
    std::vector<int32_t> info = rowInfo(list, r);
    if (static_cast<size_t>(field) < info.size() && info[static_cast<size_t>(field)] == value) return r;
  }
  return -1;
}

// The list's dialog value: the first selected row (or its info field, for a list bound by one), -1 for none.
void refreshValue(RawItemHdr* list) {
  // The value belongs to the item the dialog knows: for a level list that is the outer item,
  // although the selection is read from the inner box.
  RawItemHdr* item = visibleItem(list);
  int first = list->selection.empty() ? -1 : list->selection.front();
  int64_t value = first;
  // Example: with row 2 selected and valueInfo 0, a row whose info is {17} gives 17; with
  // valueInfo -1 the value is the row itself, 2. A field the row lacks gives 0. With nothing
  // selected the value stays -1 in both cases.
  if (first >= 0 && item->def.valueInfo >= 0) {
    std::vector<int32_t> info = rowInfo(list, first);
    size_t field = static_cast<size_t>(item->def.valueInfo);
    value = field < info.size() ? info[field] : 0;
  }
  item->format = HST_VALUE_INT;
  item->value = {value, static_cast<double>(value)};
  // The text is that of the row's first column only, and is empty when no row is selected.
  std::vector<std::string> texts = first >= 0 ? rowTexts(list, first) : std::vector<std::string>{};
  item->text = texts.empty() ? std::string() : texts.front();
}

// Used when the rows themselves are replaced: old row numbers, the last click and the scroll
// position would point into rows that are gone.
void clearSelection(RawItemHdr* list) {
  list->selection.clear();
  list->selectionCells.clear();
  list->lastClickedRow = list->lastClickedColumn = -1;
  list->topRow = 0;
  refreshValue(list);
}

// True while the hook of the list's own item is running (its changes are its own business).
bool ownHookRunning(RawItemHdr* list) {
  // Hooks are recorded by visible item, so an inner list box must be turned into its level list
  // before the search.
  RawItemHdr* item = visibleItem(list);
  const auto& running = state().hookItems;
  return std::find(running.begin(), running.end(), item) != running.end();
}

// Clamps an inclusive range to 0..count-1; -1 to -1 means all. False when nothing is left.
bool clampRange(int* first, int* last, int count) {
  // Example: with 5 rows, 3 to 9 becomes 3 to 4, and -1 to -1 becomes 0 to 4. With no rows, -1 to
  // -1 becomes 0 to -1, which the final test turns down.
  if (*first == -1 && *last == -1) {
    *first = 0;
    *last = count - 1;
  }
  *first = std::max(*first, 0);
  *last = std::min(*last, count - 1);
  return *first <= *last;
}

}  // namespace

// Calls that work on rows and selection go through here first; any other item type gives null, as
// does a level list whose inner box has not been made.
RawItemHdr* listOf(RawItemHdr* item) {
  if (item == nullptr) return nullptr;
  if (item->item.type == HST_ITEM_LEVELLIST) return item->inner.get();
  if (item->item.type == HST_ITEM_LISTBOX) return item;
  return nullptr;
}

RawItemHdr* visibleItem(RawItemHdr* list) {
  return list->outer ? list->outer : list;
}

// The inner box of a level list has no column count of its own, so the outer definition decides.
// At least 1 is returned because string list members are divided by this number.
int columnCount(const RawItemHdr* list) {
  const RawItemHdr* item = list->outer ? list->outer : list;
  return std::max(item->def.columns, 1);
}

// The order of the tests sets which source wins, and the text and info readers below test in the
// same order, so the three must be changed together.
int rowCount(const RawItemHdr* list) {
  if (list->strList) return stringListRows(list);
  if (list->model) return static_cast<int>(list->model->rows.size());
  return static_cast<int>(list->rows.size());
}

// A string list is laid out row by row: with 3 columns, row 2 starts at member 6. If the list has
// 7 members, that row exists but yields a single text, because member 7 cannot be fetched and ends
// the loop.
std::vector<std::string> rowTexts(const RawItemHdr* list, int row) {
  std::vector<std::string> out;
  if (row < 0 || row >= rowCount(list)) return out;
  if (list->strList) {
    int columns = columnCount(list);
    for (int c = 0; c < columns; ++c) {
      const char* text = nullptr;
      if (hstStringList_getMember(&text, nullptr, list->strList, row * columns + c) != HST_SUCCESS) break;
      out.push_back(text ? text : "");
    }
  } else if (list->model) {
    for (const ListCell& cell : list->model->rows[static_cast<size_t>(row)].cells) out.push_back(cell.text);
  } else {
    out.push_back(list->rows[static_cast<size_t>(row)]);
  }
  return out;
}

// The info fields of all cells in the row are joined into one array, so a field index counts
// across columns: with 2 fields per member, field 3 is the second field of the second column.
// Fixed rows carry no info and give an empty array.
std::vector<int32_t> rowInfo(const RawItemHdr* list, int row) {
  std::vector<int32_t> out;
  if (row < 0 || row >= rowCount(list)) return out;
  if (list->strList) {
    int columns = columnCount(list);
    int fields = hstStringList_getInfoFieldCount(list->strList);
    for (int c = 0; c < columns; ++c) {
      int32_t* info = nullptr;
      if (hstStringList_getMember(nullptr, &info, list->strList, row * columns + c) != HST_SUCCESS) break;
      for (int f = 0; f < fields && info; ++f) out.push_back(info[f]);
    }
  } else if (list->model) {
    for (const ListCell& cell : list->model->rows[static_cast<size_t>(row)].cells)
      out.insert(out.end(), cell.info.begin(), cell.info.end());
  }
  return out;
}

// Rows must arrive ascending, as nothing sorts them here and later lookups depend on it. The value
// is refreshed even when the row numbers are the same, since the texts or info behind them may
// have changed. No message is sent; the caller acts on the result.
bool setSelection(RawItemHdr* list, std::vector<int> rows) {
  bool changed = rows != list->selection;
  list->selection = std::move(rows);
  refreshValue(list);
  return changed;
}

StatusInt readListBinding(RawItemHdr* item, std::string* error) {
  RawItemHdr* list = listOf(item);
  // A published mask takes precedence over a field of the same name and can select many rows,
  // where a field selects at most one. A handle that holds null selects nothing and still
  // succeeds.
  if (BitMask** handle = boundBitMask(item)) {
    std::vector<int> rows;
    for (int r = 0, n = rowCount(list); r < n; ++r) {
      uint32_t id = rowLevelId(list, r);
      if (id != 0 && *handle != nullptr && hstBitMask_testBit(*handle, id - 1)) rows.push_back(r);
    }
    setSelection(list, std::move(rows));
    return HST_SUCCESS;
  }
  cexpr::Access a;
  StatusInt status = cexpr::resolveAccess(item->def.access, &a, error);
  if (status != HST_SUCCESS) return status;
  int64_t v;
  status = cexpr::readInteger(a, &v, error);
  if (status != HST_SUCCESS) return status;
  // Example: a field holding 17 selects the row whose info field is 17 when the list is bound by
  // info; bound by row, it selects row 17 if there are that many rows. A value that matches
  // nothing clears the selection and is not an error.
  int row = item->def.valueInfo >= 0 ? rowWithInfo(list, item->def.valueInfo, v)
                                     : (v >= 0 && v < rowCount(list) ? static_cast<int>(v) : -1);
  setSelection(list, row >= 0 ? std::vector<int>{row} : std::vector<int>{});
  return HST_SUCCESS;
}

StatusInt writeListBinding(RawItemHdr* item, std::string* error) {
  if (item->def.access.empty()) return HST_SUCCESS;
  RawItemHdr* list = listOf(item);
  if (BitMask** handle = boundBitMask(item)) {
    // With no mask behind the handle there is nowhere to store the selection, and none is created.
    if (*handle == nullptr) return HST_SUCCESS;
    // Only bits of levels that have a row are written, set or cleared; the mask's other bits keep
    // their state.
    for (int r = 0, n = rowCount(list); r < n; ++r) {
      uint32_t id = rowLevelId(list, r);
      if (id == 0) continue;
      // Level id 33 is bit 32 and needs a capacity of 33, so the comparison is with the id and not
      // with the bit.
      if (hstBitMask_getCapacity(*handle) < id) hstBitMask_ensureCapacity(*handle, id);
      bool selected = std::binary_search(list->selection.begin(), list->selection.end(), r);
      hstBitMask_setBit(*handle, id - 1, selected ? 1 : 0);
    }
    return HST_SUCCESS;
  }
  // A list bound by an info field holds nothing while no row is selected; a list bound by the row, -1.
  if (list->selection.empty() && item->def.valueInfo >= 0) return HST_SUCCESS;
  cexpr::Access a;
  StatusInt status = cexpr::resolveAccess(item->def.access, &a, error);
  if (status != HST_SUCCESS) return status;
  // A text field receives the first column of the selected row; other fields receive the integer
  // value.
  if (a.isText()) return cexpr::writeText(a, item->text, false, error);
  return cexpr::writeInteger(a, item->value.intValue, error);
}

void reportListChanges() {
  DispatchGuard guard;
  // The queue is read afresh on each round because the hooks called below may add to it. An entry
  // is removed before its messages go out, so the same list can be queued again by a change made
  // meanwhile.
  while (!state().changedLists.empty()) {
    RawItemHdr* item = state().changedLists.front();
    state().changedLists.erase(state().changedLists.begin());
    if (!isLiveItem(item)) continue;
    DialogBox* db = dialogOf(item);
    bool bound = !item->def.access.empty();
    // The binding is written before any message, so that a hook reading the bound variable sees
    // the new selection.
    if (bound) writeListBinding(item, nullptr);
    // Mask bindings are not journaled. For the others the item's hook is asked first, and the sink
    // gets the change only if the hook did not take the message. Liveness is tested again as a
    // hook may have closed the dialog.
    if (bound && !boundBitMask(item) && state().journalSink) {
      DialogMessage journal = makeMessage(HST_DITEM_MESSAGE_JOURNAL);
      send(db, item, journal);
      if (!journal.msgUnderstood && isLiveItem(item)) state().journalSink(db, item);
    }
    if (!isLiveItem(item)) continue;
    DialogMessage msg = makeMessage(HST_DITEM_MESSAGE_STATECHANGED);
    msg.u.stateChanged.changed = 1;
    send(db, item, msg);
    if (item->def.synonymsId != 0 && isLive(db))
      synchSynonyms(nullptr, db->owner, item->def.synonymsId, item);
  }
}

// Rows are rebuilt from the active model's levels and the selection is dropped, since row numbers
// may now mean other levels. Without an active model the list gets an empty model, not none, so it
// shows no rows.
void reloadLevelModel(RawItemHdr* levelList) {
  RawItemHdr* list = levelList->inner.get();
  if (list == nullptr) return;
  auto model = std::make_unique<ListModel>();
  DgnModelRefP active = hstModelRef_getActive();
  if (model::isModel(active)) {
    std::vector<const model::Level*> levels;
    for (const model::Level& level : active->levels) levels.push_back(&level);
    // Pointers are sorted, which leaves the design's own level order alone.
    std::sort(levels.begin(), levels.end(),
              [](const model::Level* a, const model::Level* b) { return a->id < b->id; });
    for (const model::Level* level : levels)
      model->rows.push_back({{ListCell{level->name, {static_cast<int32_t>(level->id)}}}});
  }
  list->model = std::move(model);
  clearSelection(list);
}

// The copied item header must then be given its own type and self pointer, or the box would pass
// for the level list it came from. The link back to the outer item is a plain pointer, so the
// level list must outlive the box.
std::unique_ptr<RawItemHdr> makeLevelListBox(RawItemHdr* levelList) {
  auto list = std::make_unique<RawItemHdr>();
  list->item = levelList->item;
  list->item.type = HST_ITEM_LISTBOX;
  list->item.rawItemP = list.get();
  list->def.type = HST_ITEM_LISTBOX;
  list->def.id = levelList->def.id;
  list->outer = levelList;
  return list;
}

// Searches the tasks in map order; if two of them publish the name, the first one met is returned.
BitMask** findBitMaskVariable(const std::string& name) {
  for (const auto& [task, masks] : state().bitMasks) {
    auto found = masks.find(name);
    if (found != masks.end()) return found->second;
  }
  return nullptr;
}

// A name published by two tasks appears twice.
std::vector<std::string> bitMaskVariableNames() {
  std::vector<std::string> names;
  for (const auto& [task, masks] : state().bitMasks)
    for (const auto& [name, handle] : masks) names.push_back(name);
  return names;
}

// Bits 0 and 3 give {0,3}; a mask with no bit set gives {}, a form that assignBitMask reads back
// as empty.
std::string formatBitMask(const BitMask* mask) {
  std::string out = "{";
  bool first = true;
  for (uint32_t b = 0, n = hstBitMask_getCapacity(mask); b < n; ++b) {
    if (!hstBitMask_testBit(mask, b)) continue;
    out += (first ? "" : ",") + std::to_string(b);
    first = false;
  }
  return out + "}";
}

StatusInt assignBitMask(BitMask* mask, const std::string& text, std::string* error) {
  auto bad = [&](const std::string& why) {
    if (error) *error = "a bit mask is written {<bit>,...} with bits from 0: " + why;
    return HST_ERR_BAD_FORMAT;
  };
  if (mask == nullptr) return bad("there is no mask");
  size_t open = text.find_first_not_of(" \t");
  size_t close = text.find_last_not_of(" \t");
  if (open == std::string::npos || text[open] != '{' || text[close] != '}') return bad("\"" + text + "\"");
  std::vector<uint32_t> bits;
  std::string inner = text.substr(open + 1, close - open - 1);
  size_t at = 0;
  // Blanks around a number are dropped. {1,} is accepted as bit 1, because only blanks follow the
  // comma, while {1,,2} is refused for its empty word.
  while (inner.find_first_not_of(" \t", at) != std::string::npos) {
    size_t end = inner.find(',', at);
    std::string word = inner.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t first = word.find_first_not_of(" \t");
    size_t last = word.find_last_not_of(" \t");
    word = first == std::string::npos ? "" : word.substr(first, last - first + 1);
    uint32_t bit = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), bit);
    // The end pointer must reach the end of the word, which refuses 3x, and a number too big for
    // 32 bits fails in the conversion. The upper bound of 16777215 keeps one typed number from
    // growing the mask without limit.
    if (word.empty() || ec != std::errc() || ptr != word.data() + word.size() || bit >= (1u << 24))
      return bad("\"" + word + "\" is not a bit number");
    bits.push_back(bit);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The mask is touched only now that the whole text has been read, so a refused text leaves it as
  // it was. The braces give the complete content: bits not named are cleared.
  hstBitMask_setAll(mask, 0);
  for (uint32_t bit : bits) {
    if (hstBitMask_getCapacity(mask) <= bit) hstBitMask_ensureCapacity(mask, bit + 1);
    hstBitMask_setBit(mask, bit, 1);
  }
  return HST_SUCCESS;
}

}  // namespace hst::dialog

using namespace hst;
using namespace hst::dialog;

namespace {

// The list box a call names: a live list box, or the list box inside a live level list.
RawItemHdr* liveList(RawItemHdr* rawItem) {
  // Liveness is tested before the item is looked into, since a plug-in may still hold the pointer
  // of an item that is gone.
  if (!isLiveItem(rawItem)) return nullptr;
  return listOf(rawItem);
}

// Applies a selection a hook (or the plug-in outside a hook) made; the list hears of it after the user's
// action unless its own hook made it.
// Only an edit of the rows a list shows counts: a hook that gave the list new rows in this action is building
// its display (a refreshed list of saved queries with its last row selected), and outside a user's action
// (a key-in) nobody acted on the list.
void hookSelected(RawItemHdr* list, std::vector<int> rows, int redraw) {
  bool changed = setSelection(list, std::move(rows));
  // The redraw is counted even when the selection stayed the same.
  if (redraw) ++visibleItem(list)->drawCount;
  RawItemHdr* item = visibleItem(list);
  const auto& rebuilt = state().rebuiltLists;
  if (!changed || ownHookRunning(list) || state().actionDepth == 0 ||
      std::find(rebuilt.begin(), rebuilt.end(), item) != rebuilt.end())
    return;
  auto& pending = state().changedLists;
  // One entry per list is enough: the report sends the state at that time, not each step that led
  // to it.
  if (std::find(pending.begin(), pending.end(), item) == pending.end()) pending.push_back(item);
}

}  // namespace

extern "C" {

HST_EXPORT StatusInt hstDialog_listBoxSetStrListP(RawItemHdr* listBox, StringList* list, int redraw) {
  RawItemHdr* l = liveList(listBox);
  // A list with a model is refused, because the string list would take precedence and hide the
  // model's rows.
  if (l == nullptr || l->model) return HST_ERR_BAD_ARG;
  // The pointer itself is kept, so the string list has to stay valid while the box shows it. Null
  // removes it and lets the fixed rows show again.
  l->strList = list;
  clearSelection(l);
  if (redraw) ++visibleItem(l)->drawCount;
  RawItemHdr* item = visibleItem(l);
  // A change still waiting refers to the old rows, so it is withdrawn. Marking the list as rebuilt
  // also keeps later selections in the same action from being queued.
  std::erase(state().changedLists, item);
  if (state().actionDepth > 0) state().rebuiltLists.push_back(item);
  return HST_SUCCESS;
}

HST_EXPORT StringList* hstDialog_listBoxGetStrListP(RawItemHdr* listBox) {
  RawItemHdr* l = liveList(listBox);
  return l ? l->strList : nullptr;
}

// To be called after members were added to or removed from the string list in place: it drops
// selected rows beyond the new end and pulls the last click and top row back into range. Example:
// selection {1,4} with 3 rows left becomes {1}. No change is queued.
HST_EXPORT StatusInt hstDialog_listBoxNRowsChanged(RawItemHdr* listBox) {
  RawItemHdr* l = liveList(listBox);
  if (l == nullptr) return HST_ERR_BAD_ARG;
  int rows = rowCount(l);
  std::vector<int> kept = l->selection;
  std::erase_if(kept, [rows](int r) { return r >= rows; });
  setSelection(l, std::move(kept));
  if (l->lastClickedRow >= rows) l->lastClickedRow = l->lastClickedColumn = -1;
  l->topRow = std::min(l->topRow, std::max(rows - 1, 0));
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_listBoxDrawContents(RawItemHdr* listBox, int, int) {
  RawItemHdr* l = liveList(listBox);
  if (l == nullptr) return HST_ERR_BAD_ARG;
  ++visibleItem(l)->drawCount;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_listBoxSelectCells(RawItemHdr* listBox, int firstRow, int lastRow,
                                                  int firstColumn, int lastColumn, int select, int redraw) {
  RawItemHdr* l = liveList(listBox);
  if (l == nullptr) return HST_ERR_BAD_ARG;
  // A range that misses the list altogether is no error: nothing is selected or cleared. Columns
  // are only checked here, as selection works on whole rows.
  if (!clampRange(&firstRow, &lastRow, rowCount(l)) ||
      !clampRange(&firstColumn, &lastColumn, columnCount(l))) {
    if (redraw) ++visibleItem(l)->drawCount;
    return HST_SUCCESS;
  }
  std::vector<int> rows;
  // Rows outside the range keep their state and those inside are all set or all cleared, which
  // avoids duplicates. Example: clearing 2 to 3 in {1,2,3,4} leaves {1,4}; selecting 5 to 6 then
  // gives {1,4,5,6}.
  for (int r : l->selection)
    if (r < firstRow || r > lastRow) rows.push_back(r);
  if (select)
    for (int r = firstRow; r <= lastRow; ++r) rows.push_back(r);
  // Kept rows from beyond the range stand before the added ones until this sort restores the
  // ascending order.
  std::sort(rows.begin(), rows.end());
  hookSelected(l, std::move(rows), redraw);
  return HST_SUCCESS;
}

HST_EXPORT int hstDialog_listBoxIsCellSelected(RawItemHdr* listBox, int row, int column) {
  RawItemHdr* l = liveList(listBox);
  // Column -1 asks about the row as a whole; any valid column gives the same answer.
  if (l == nullptr || column < -1 || column >= columnCount(l)) return 0;
  return std::binary_search(l->selection.begin(), l->selection.end(), row) ? 1 : 0;
}

HST_EXPORT StatusInt hstDialog_listBoxGetSelections(int* countP, ListCellIndex** cellsP,
                                                    RawItemHdr* listBox) {
  if (countP) *countP = 0;
  if (cellsP) *cellsP = nullptr;
  RawItemHdr* l = liveList(listBox);
  if (l == nullptr) return HST_ERR_BAD_ARG;
  // The array handed out belongs to the list and is rebuilt by each call, so callers must not free
  // it or keep it across calls. Row numbers are held in 16 bits, so rows past 32767 are reported
  // as 32767.
  l->selectionCells.clear();
  for (int r : l->selection) l->selectionCells.push_back({0, static_cast<int16_t>(std::min(r, 32767))});
  if (countP) *countP = static_cast<int>(l->selectionCells.size());
  if (cellsP) *cellsP = l->selectionCells.empty() ? nullptr : l->selectionCells.data();
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_listBoxGetSelectRange(int* firstRowP, int* lastRowP, int* firstColumnP,
                                                     int* lastColumnP, RawItemHdr* listBox) {
  RawItemHdr* l = liveList(listBox);
  // An empty selection succeeds with -1 in every output. The rows returned are the lowest and
  // highest selected; rows between them need not be selected.
  bool any = l != nullptr && !l->selection.empty();
  if (firstRowP) *firstRowP = any ? l->selection.front() : -1;
  if (lastRowP) *lastRowP = any ? l->selection.back() : -1;
  if (firstColumnP) *firstColumnP = any ? 0 : -1;
  if (lastColumnP) *lastColumnP = any ? columnCount(l) - 1 : -1;
  return l == nullptr ? HST_ERR_BAD_ARG : HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_listBoxLastCellClicked(int* rowP, int* columnP, RawItemHdr* listBox) {
  RawItemHdr* l = liveList(listBox);
  if (l == nullptr) return HST_ERR_BAD_ARG;
  // The outputs are left unwritten when no click is on record, so callers must check the status
  // first.
  if (l->lastClickedRow < 0) return HST_ERR_NOT_FOUND;
  if (rowP) *rowP = l->lastClickedRow;
  if (columnP) *columnP = l->lastClickedColumn;
  return HST_SUCCESS;
}

HST_EXPORT StatusInt hstDialog_listBoxSetTopRow(RawItemHdr* listBox, int row) {
  RawItemHdr* l = liveList(listBox);
  if (l == nullptr) return HST_ERR_BAD_ARG;
  // The inner maximum keeps the upper bound from becoming -1 on an empty list, which std::clamp
  // does not allow; the top row is then 0.
  l->topRow = std::clamp(row, 0, std::max(rowCount(l) - 1, 0));
  return HST_SUCCESS;
}

HST_EXPORT int hstDialog_listBoxGetTopRow(RawItemHdr* listBox) {
  RawItemHdr* l = liveList(listBox);
  return l ? l->topRow : -1;
}

HST_EXPORT RawItemHdr* hstDialog_levelListGetListBoxP(RawItemHdr* levelList) {
  if (!isLiveItem(levelList) || levelList->item.type != HST_ITEM_LEVELLIST) return nullptr;
  return levelList->inner.get();
}

// The list keeps ownership. Reloading the levels replaces the model, so this pointer, and rows and
// cells reached through it, must not be kept past that.
HST_EXPORT ListModel* hstDialog_listBoxGetListModelP(RawItemHdr* listBox) {
  RawItemHdr* l = liveList(listBox);
  return l ? l->model.get() : nullptr;
}

HST_EXPORT int hstListModel_getRowCount(const ListModel* model) {
  return model ? static_cast<int>(model->rows.size()) : 0;
}

HST_EXPORT ListRow* hstListModel_getRowAtIndex(ListModel* model, int index) {
  if (model == nullptr || index < 0 || static_cast<size_t>(index) >= model->rows.size()) return nullptr;
  return &model->rows[static_cast<size_t>(index)];
}

HST_EXPORT ListCell* hstListRow_getCellAtIndex(ListRow* row, int index) {
  if (row == nullptr || index < 0 || static_cast<size_t>(index) >= row->cells.size()) return nullptr;
  return &row->cells[static_cast<size_t>(index)];
}

HST_EXPORT StatusInt hstListCell_getInfoField(int32_t* valueP, const ListCell* cell, int fieldIndex) {
  if (valueP == nullptr || cell == nullptr || fieldIndex < 0 ||
      static_cast<size_t>(fieldIndex) >= cell->info.size())
    return HST_ERR_BAD_ARG;
  *valueP = cell->info[static_cast<size_t>(fieldIndex)];
  return HST_SUCCESS;
}

HST_EXPORT const char* hstListCell_getStringValue(const ListCell* cell) {
  return cell ? cell->text.c_str() : "";
}

HST_EXPORT StatusInt hstDialog_publishBitMaskVariable(SymbolSet* set, const char* variableName,
                                                      BitMask** handleP) {
  system::Task* task = system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  if (set == nullptr || variableName == nullptr || variableName[0] == '\0' || handleP == nullptr)
    return HST_ERR_BAD_ARG;
  // Only the address of the caller's pointer is stored, so that variable must stay in place while
  // it is published; the mask it points to may be exchanged at will. Publishing the same name
  // again from the same task replaces the earlier address.
  state().bitMasks[task][variableName] = handleP;
  return HST_SUCCESS;
}

}  // extern "C"
