#include "dialogs/tags.h"

#include <hst/resource.h>
#include <hst/text.h>

#include <cstdio>
#include <cstring>

#include "app/state.h"
#include "dialogs/items.h"
#include "dialogs/lists.h"
#include "match/tags.h"

namespace {

constexpr int kOperatorStrings = 901;  // string list: the operators, their code in info field 1
constexpr int kInfoFields = 2;         // per row of every list of the dialog
constexpr int kCodeField = 1;          // info field of an operator's or connector's code
constexpr int kRowsPerCriterion = 4;
constexpr int kValueSize = 256;  // bytes of the value text, terminator included

// The string list of list box `itemId` of `db`, or null when the dialog, the item or the list is missing.
// *listBox (may be null) receives the item's raw item.
StringList* listOf(DialogBox* db, int itemId, RawItemHdr** listBox) {
  if (db == nullptr) return nullptr;
  const DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LISTBOX, itemId, 0);
  if (item == nullptr) return nullptr;
  if (listBox != nullptr) *listBox = item->rawItemP;
  return hstDialog_listBoxGetStrListP(item->rawItemP);
}

// The first selected line of list box `itemId` of `db`; -1 when none is selected or the item is missing.
int firstSelectedLine(DialogBox* db, int itemId) {
  const DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LISTBOX, itemId, 0);
  int first = -1;
  if (item != nullptr) hstDialog_listBoxGetSelectRange(&first, nullptr, nullptr, nullptr, item->rawItemP);
  return first;
}

// The first selected line of the criteria list of `db`, with the list box and its string list; -1 when the
// list box, a selected line or the string list is missing.
int selectedCriterion(DialogBox* db, RawItemHdr** listBox, StringList** list) {
  const int line = firstSelectedLine(db, kCriteriaListItem);
  if (line < 0) return -1;
  *list = listOf(db, kCriteriaListItem, listBox);
  return *list != nullptr ? line : -1;
}

void criteriaChanged(RawItemHdr* listBox) {
  hstDialog_listBoxNRowsChanged(listBox);
  hstDialog_listBoxDrawContents(listBox, -1, -1);
}

void setConnectorRow(StringList* list, int row, int code) {
  char label[kLabelSize];
  hstResource_loadFromStringList(label, 0, kLabelList, code == kTagAnd ? kLabelAnd : kLabelOr, sizeof label);
  hstStringList_setInfoField(list, row, kCodeField, code);
  hstStringList_setMember(list, row, label, nullptr);
}

// Every message but 50 and 51 is left to the host.
bool createOrDestroy(DialogMessage* dmP) {
  const bool ours =
      dmP->messageType == HST_DITEM_MESSAGE_CREATE || dmP->messageType == HST_DITEM_MESSAGE_DESTROY;
  dmP->msgUnderstood = ours ? 1 : 0;
  return ours;
}

}  // namespace

void tagNameListHandler(DialogMessage* dmP) {
  if (!createOrDestroy(dmP)) return;
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  if (dmP->messageType == HST_DITEM_MESSAGE_DESTROY) {
    destroyListBoxStrings(listBox);
    return;
  }
  if (StringList* list = buildTagNameList())
    hstDialog_listBoxSetStrListP(listBox, list, 1);
  else
    dmP->u.itemCreate.createFailed = 1;
}

void operatorListHandler(DialogMessage* dmP) {
  if (!createOrDestroy(dmP)) return;
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  if (dmP->messageType == HST_DITEM_MESSAGE_DESTROY)
    destroyListBoxStrings(listBox);
  else
    hstDialog_listBoxSetStrListP(listBox, hstStringList_loadResource(0, kOperatorStrings), 1);
}

void criteriaListHandler(DialogMessage* dmP) {
  if (!createOrDestroy(dmP)) return;
  RawItemHdr* listBox = dmP->dialogItemP->rawItemP;
  if (dmP->messageType == HST_DITEM_MESSAGE_CREATE) {
    if (activeTagList == nullptr) activeTagList = hstStringList_create(0, kInfoFields);
    if (activeTagList != nullptr) hstDialog_listBoxSetStrListP(listBox, activeTagList, 1);
    return;
  }
  // The criteria outlive the dialog in a new list object. Should none be made, the list shown stays
  // activeTagList rather than the criteria being lost.
  StringList* shown = hstDialog_listBoxGetStrListP(listBox);
  hstDialog_listBoxSetStrListP(listBox, nullptr, 0);
  StringList* kept = hstStringList_create(0, kInfoFields);
  if (kept == nullptr) return;
  activeTagList = kept;
  if (shown != nullptr) hstStringList_copy(kept, shown);
  hstStringList_destroy(shown);
}

StringList* buildTagNameList() {
  StringList* list = hstStringList_create(0, kInfoFields);
  if (list == nullptr) return nullptr;
  appendTagNames(list, hstModelRef_getActive());
  if (hstStringList_getCount(list) > 1) hstStringList_sort(list, -1, 1, 0);
  return list;
}

int appendTagNames(StringList* list, DgnModelRefP model) {
  StringList* names = nullptr;
  int count = 0;
  if (const StatusInt status = hstTag_getSetNames(&names, &count, model, 0); status != HST_SUCCESS)
    return status;
  bool failed = false;
  for (int k = 0; k < count && !failed; ++k) {
    const char* setName = nullptr;
    hstStringList_getMember(&setName, nullptr, names, k);
    // Buffers of the host's name size: every set and tag name the host allows fits uncut.
    CXWChar wideSetName[HST_TAG_NAME_SIZE];
    hstCnv_convertMultibyteToUnicode(setName != nullptr ? setName : "", -1, wideSetName, HST_TAG_NAME_SIZE);
    HstTagDef* defs = nullptr;
    int defCount = 0;
    if (hstTag_getSetDef(&defs, &defCount, nullptr, wideSetName, 0, model) != HST_SUCCESS) break;
    for (int j = 0; j < defCount && !failed; ++j) {
      char tagName[HST_TAG_NAME_SIZE];
      hstCnv_convertUnicodeToMultibyte(defs[j].name, -1, tagName, sizeof tagName);
      char joined[kTagNameTextSize];
      std::snprintf(joined, sizeof joined, "%s.%s", setName != nullptr ? setName : "", tagName);
      int row = 0;
      failed = hstStringList_insertMember(&row, list, -1, 1) != HST_SUCCESS;
      if (!failed) hstStringList_setMember(list, row, joined, nullptr);
    }
    hstTag_freeTagDefArray(defs, defCount);
  }
  hstStringList_destroy(names);
  return 0;
}

int selectedTagName(char* text, DialogBox* db) {
  const StringList* list = listOf(db, kTagNameListItem, nullptr);
  if (list == nullptr) return kTagNameMissing;
  const char* row = nullptr;
  if (hstStringList_getMember(&row, nullptr, list, firstSelectedLine(db, kTagNameListItem)) != HST_SUCCESS)
    return kTagNameMissing;
  std::snprintf(text, kTagNameTextSize, "%s", row);
  return 0;
}

void addTagCriterion(DialogMessage* dmP) {
  DialogBox* db = dmP->db;
  char tag[kTagNameTextSize];
  if (selectedTagName(tag, db) != 0) return;

  const StringList* operators = listOf(db, kOperatorListItem, nullptr);
  const char* operatorText = nullptr;
  int32_t* operatorInfo = nullptr;
  if (hstStringList_getMember(&operatorText, &operatorInfo, operators,
                              firstSelectedLine(db, kOperatorListItem)) != HST_SUCCESS ||
      hstStringList_getInfoFieldCount(operators) <= kCodeField)
    return;
  const int32_t code = operatorInfo[kCodeField];
  // The tag filter knows the operators 1 to 6; a criterion with any other code could never be met.
  if (code < kTagEqual || code > kTagNotEqual) return;

  const DialogItem* valueItem = hstDialog_itemGetByTypeAndId(db, HST_ITEM_TEXT, kTagValueItem, 0);
  if (valueItem == nullptr) return;
  char value[kValueSize] = "";
  hstDialog_itemGetValue(nullptr, nullptr, value, db, valueItem->itemIndex, kValueSize - 1);
  if (value[0] == '\0') return;

  RawItemHdr* listBox = nullptr;
  StringList* list = listOf(db, kCriteriaListItem, &listBox);
  if (list == nullptr) return;
  int r = 0;
  if (hstStringList_insertMember(&r, list, -1, kRowsPerCriterion) != HST_SUCCESS) return;
  hstStringList_setMember(list, r, tag, nullptr);
  hstStringList_setMember(list, r + 1, operatorText, nullptr);
  hstStringList_setInfoField(list, r + 1, kCodeField, code);
  hstStringList_setMember(list, r + 2, value, nullptr);
  setConnectorRow(list, r + 3, kTagAnd);
  criteriaChanged(listBox);
}

void removeTagCriterion(DialogMessage* dmP) {
  RawItemHdr* listBox = nullptr;
  StringList* list = nullptr;
  const int line = selectedCriterion(dmP->db, &listBox, &list);
  if (line < 0) return;
  hstStringList_deleteMember(list, kRowsPerCriterion * line, kRowsPerCriterion);
  criteriaChanged(listBox);
}

void setTagConnector(DialogMessage* dmP) {
  RawItemHdr* listBox = nullptr;
  StringList* list = nullptr;
  const int line = selectedCriterion(dmP->db, &listBox, &list);
  if (line < 0) return;
  setConnectorRow(list, kRowsPerCriterion * line + 3,
                  dmP->dialogItemP->id == kAndTagButton ? kTagAnd : kTagOr);
  criteriaChanged(listBox);
}
