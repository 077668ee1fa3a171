// The dialog hooks with the plug-in's objects linked in and its entry run under a task whose own resource
// file is the built pickattr.rsc: the handled flag each hook leaves, and list rows the resource file does not
// hold (numbers no bit stands for, an operator no criterion can use) handed to the lists, then selected as a
// person selects them.
#include <hst/dialog.h>
#include <hst/stringlist.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "app/state.h"
#include "dialog/actions.h"
#include "dialogs/lists.h"
#include "dialogs/mainhooks.h"
#include "dialogs/tags.h"
#include "host/reset.h"
#include "import/import.h"
#include "model/design.h"
#include "system/task.h"

extern "C" int HstMain(int argc, char** argv);

namespace {

const std::string kRsc = std::string(HST_TEST_BIN) + "/pickattr.rsc";
const std::string kSample = std::string(HST_SOURCE_DIR) + "/examples/sample.json";

struct Row {
  const char* text;
  int32_t info;  // info field 1
};

class DialogHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(kSample, &error), HST_SUCCESS) << error;
    task_ = hst::system::addTask("PICKATTR", kRsc);
    char name[] = "hst";
    char* argv[] = {name, name, nullptr};
    hst::system::TaskScope scope(task_);
    ASSERT_EQ(HstMain(2, argv), 1);
  }
  void TearDown() override {
    {
      hst::system::TaskScope scope(task_);
      for (int id : {1, 8, 9})
        if (DialogBox* db = hstDialog_find(id, nullptr)) hstDialog_close(db, HST_ACTION_SYSTEM);
      freeLevelMask();
    }
    hst::host::resetHost();
  }
  DialogBox* open(int dialogId) {
    hst::system::TaskScope scope(task_);
    return hstDialog_open(0, dialogId);
  }
  // Replaces the string list of list box `itemId` by one of `rows` (two info fields, the number in field 1).
  int showRows(DialogBox* db, int itemId, const std::vector<Row>& rows) {
    const DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LISTBOX, itemId, 0);
    EXPECT_NE(item, nullptr);
    StringList* list = hstStringList_create(static_cast<int>(rows.size()), 2);
    for (size_t r = 0; r < rows.size(); ++r) {
      const int32_t info[2] = {0, rows[r].info};
      hstStringList_setMember(list, static_cast<int>(r), rows[r].text, info);
    }
    hst::system::TaskScope scope(task_);
    StringList* old = hstDialog_listBoxGetStrListP(item->rawItemP);
    hstDialog_listBoxSetStrListP(item->rawItemP, list, 1);
    hstStringList_destroy(old);
    return item->itemIndex;
  }
  void select(DialogBox* db, int index, const std::vector<int>& rows) {
    std::string error;
    ASSERT_EQ(hst::dialog::selectRows(db, index, rows, 1, &error), HST_SUCCESS) << error;
  }
  std::vector<int> selectedRows(DialogBox* db, int index) {
    const DialogItem* item = hstDialog_itemGetByIndex(db, index);
    std::vector<int> rows;
    for (int r = 0; r < hstStringList_getCount(hstDialog_listBoxGetStrListP(item->rawItemP)); ++r)
      if (hstDialog_listBoxIsCellSelected(item->rawItemP, r, -1)) rows.push_back(r);
    return rows;
  }
  hst::system::Task* task_ = nullptr;
};

// Type numbers outside 1 to 128 name no bit: such rows are never shown selected and their selection changes
// nothing (the bit of a type is found from the number, so a larger one would reach past typemask). Only the
// low 16 bits of the info field are the type.
TEST_F(DialogHooks, TypeRowsWithoutATypeBitAreIgnored) {
  DialogBox* db = open(1);
  ASSERT_NE(db, nullptr);
  const int list = showRows(db, 101,
                            {{"Line", 3},
                             {"none", 0},
                             {"past", 129},
                             {"below", -1},
                             {"high word", 0x10010},
                             {"far", 100000},
                             {"Mesh", 128}});
  for (int16_t& word : selectorGlobals.typemask) word = 0;
  select(db, list, {0, 1, 2, 3, 4, 5, 6});
  const int16_t expected[8] = {static_cast<int16_t>(0x8004), 0, 0, 0, 0, 0, 0, static_cast<int16_t>(0x8000)};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(selectorGlobals.typemask[i], expected[i]) << "word " << i;

  for (int16_t& word : selectorGlobals.typemask) word = static_cast<int16_t>(0xFFFF);
  select(db, list, {});
  const int16_t cleared[8] = {0x7FFB, -1, -1, -1, -1, -1, -1, 0x7FFF};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(selectorGlobals.typemask[i], cleared[i]) << "word " << i;

  for (int16_t& word : selectorGlobals.typemask) word = static_cast<int16_t>(0xFFFF);
  hstDialog_itemSynch(db, list);
  EXPECT_EQ(selectedRows(db, list), (std::vector<int>{0, 4, 6}));
}

// The type list reads its selection back only on a real change that it did not make itself.
TEST_F(DialogHooks, TheTypeListReadsOnlyARealChangeFromOutside) {
  DialogBox* db = open(1);
  ASSERT_NE(db, nullptr);
  DialogItem* list = hstDialog_itemGetByTypeAndId(db, HST_ITEM_LISTBOX, 101, 0);
  ASSERT_NE(list, nullptr);
  struct Case {
    int changed, guard;
    int16_t word0;  // after the message; every row but the tag row is selected, typemask is 0
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {1, 0, static_cast<int16_t>(0xEC6E)}};
  for (const Case& c : cases) {
    SCOPED_TRACE("changed " + std::to_string(c.changed) + ", guard " + std::to_string(c.guard));
    for (int16_t& word : selectorGlobals.typemask) word = 0;
    DialogMessage message{};
    message.messageType = HST_DITEM_MESSAGE_STATECHANGED;
    message.db = db;
    message.dialogItemP = list;
    message.u.stateChanged.changed = c.changed;
    typeListGuard = c.guard;
    {
      hst::system::TaskScope scope(task_);
      listBoxHook(&message);
    }
    typeListGuard = 0;
    EXPECT_EQ(message.msgUnderstood, 1);
    EXPECT_EQ(selectorGlobals.typemask[0], c.word0);
  }
}

// Class numbers outside 0 to 15 (16 to 31 among them) name no bit of the 16-bit classMask.
TEST_F(DialogHooks, ClassRowsWithoutAClassBitAreIgnored) {
  DialogBox* db = open(8);
  ASSERT_NE(db, nullptr);
  const int list =
      showRows(db, 802, {{"Primary", 0}, {"16", 16}, {"31", 31}, {"32", 32}, {"-1", -1}, {"Class 15", 15}});
  selectorGlobals.classMask = 0xFFFF;
  hstDialog_itemSynch(db, list);
  EXPECT_EQ(selectedRows(db, list), (std::vector<int>{0, 5}));

  selectorGlobals.classMask = 0x0F0F;
  select(db, list, {1, 2, 3, 4});
  EXPECT_EQ(selectorGlobals.classMask, 0x0F0E);
  select(db, list, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(selectorGlobals.classMask, 0x8F0F);
}

// An operator row whose code the tag filter does not know (1 to 6) adds no criterion.
TEST_F(DialogHooks, AnOperatorWithoutAKnownCodeAddsNothing) {
  DialogBox* db = open(9);
  ASSERT_NE(db, nullptr);
  const int operators = showRows(db, 902, {{"=", 1}, {"~", 7}, {"?", 0}, {"<>", 6}});
  std::string error;
  ASSERT_EQ(hst::dialog::typeText(db, 2, "5", &error), HST_SUCCESS) << error;
  select(db, 0, {0});
  const int before = hstStringList_getCount(activeTagList);
  struct Case {
    int operatorRow;
    int added;  // rows
  } cases[] = {{1, 0}, {2, 0}, {3, 4}, {0, 4}};
  int rows = before;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operatorRow);
    select(db, operators, {c.operatorRow});
    ASSERT_EQ(hst::dialog::pressButton(db, 4, 1, &error), HST_SUCCESS) << error;
    rows += c.added;
    EXPECT_EQ(hstStringList_getCount(activeTagList), rows);
  }
  int32_t code = 0;
  hstStringList_getInfoField(&code, activeTagList, rows - 3, 1);
  EXPECT_EQ(code, 1);
}

// The handled flag each hook leaves for messages it does not act on, and for a press that is not a release.
TEST_F(DialogHooks, EachHookReportsTheMessagesItHandles) {
  DialogItem item{};
  struct Case {
    const char* hook;
    void (*func)(DialogMessage*);
    int message;
    int action;  // for message 54
    int handled;
  } cases[] = {
      {"main", mainDialogHook, HST_DIALOG_MESSAGE_INIT, 0, 0},
      {"main", mainDialogHook, HST_DIALOG_MESSAGE_BUTTON, 0, 1},  // not the context button: left alone
      {"push button", pushButtonHook, HST_DITEM_MESSAGE_BUTTON, HST_BUTTON_ACTION_DOWN, 1},
      {"push button", pushButtonHook, HST_DITEM_MESSAGE_BUTTON, HST_BUTTON_ACTION_ACTIVATE, 0},
      {"push button", pushButtonHook, HST_DITEM_MESSAGE_STATECHANGED, 0, 0},
      {"enable next", enableNextHook, HST_DITEM_MESSAGE_SYNCHRONIZE, 0, 0},
      {"enable next, focus", enableNextFocusHook, HST_DITEM_MESSAGE_CREATE, 0, 0},
      {"enabled by previous", enabledByPreviousHook, HST_DITEM_MESSAGE_STATECHANGED, 0, 0},
      {"message 61", claimMessage61Hook, HST_DITEM_MESSAGE_JOURNAL, 0, 1},
      {"message 61", claimMessage61Hook, HST_DITEM_MESSAGE_SYNCHRONIZE, 0, 0},
      {"list menu", listMenuHook, HST_DITEM_MESSAGE_BUTTON, HST_BUTTON_ACTION_DOWN, 1},
      {"list menu", listMenuHook, HST_DITEM_MESSAGE_STATECHANGED, 0, 0},
      {"colour", colorPickerHook, HST_DITEM_MESSAGE_STATECHANGED, 0, 0},
      {"level list", levelListHook, HST_DITEM_MESSAGE_SYNCHRONIZE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.hook) + " " + std::to_string(c.message));
    DialogMessage message{};
    message.msgUnderstood = 1 - c.handled;
    message.messageType = c.message;
    message.dialogItemP = &item;
    message.u.button.actionType = c.action;
    hst::system::TaskScope scope(task_);
    c.func(&message);
    EXPECT_EQ(message.msgUnderstood, c.handled);
  }
  // A list box that no handler serves keeps the flag the host set.
  item.id = 555;
  DialogMessage message{};
  message.messageType = HST_DITEM_MESSAGE_CREATE;
  message.dialogItemP = &item;
  for (int preset : {0, 1}) {
    message.msgUnderstood = preset;
    listBoxHook(&message);
    EXPECT_EQ(message.msgUnderstood, preset);
  }
}

}  // namespace
