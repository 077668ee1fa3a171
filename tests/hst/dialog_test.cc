// The headless dialog manager: dialogs opened from a real resource file, items bound to a published record,
// the hook messages they send, and the user's actions.
#include <hst/cexpr.h>
#include <hst/dialog.h>
#include <hst/file.h>
#include <hst/journal.h>
#include <hst/parse.h>
#include <hst/resource.h>

#include "cexpr/symbols.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "import/import.h"
#include "journal/journal.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "support/test_support.h"
#include "system/task.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using hst::resource::FieldType;
using hst::resource::ItemDef;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The resource descriptor built in SetUp gives the offset and size of each field here, so a field
// added, widened or renamed needs the same change there. Access strings such as "testRec.words[2]"
// are resolved through that descriptor and end at this memory.
struct Rec {
  int32_t flag;
  int16_t words[4];
  int32_t count;
  double height;
  char name[16];
};

// What the hooks saw and how they are told to behave.
struct Recorder {
  // One string per recorded hook call, in call order. It starts with the message number, so "55
  // tBtn 2 =1" is message 55 to toggle 2 with new value 1.
  std::vector<std::string> events;
  std::vector<hst::system::Task*> tasks;  // current task during each call
  int refuseItemId = 0;                   // item whose creation the item hook refuses
  int supplyValueFor = 0;                 // item whose value the item hook supplies on 66
  uint32_t interests = 0;                 // bits the dialog hook adds on 0
  bool closeFromHook = false;             // hook 21 closes its dialog on 54 and 55
  int claimJournalFor = 0;                // item whose message 61 the item hook claims
  std::vector<std::string> journaled;     // what the journal sink was given
  int reloaded = 0;                       // calls of the level-list reloader
  bool queueOnPress = false;              // the item hook queues command 0x7777 on a button press
  Rec* editOnPress = nullptr;       // the item hook edits this record (count, words[1]) on a button press
  BitMask** maskOnPress = nullptr;  // and sets every bit of this mask
};
// The hooks are plain functions with no user pointer, so they reach the running test through this
// global. SetUp replaces it with a fresh Recorder, which keeps settings and pointers of one test
// out of the next.
Recorder g;

// Gives the short names seen in the expected events: tBtn for a toggle, dTxt for a text, oBtn for
// an option button, pBtn for a push button, lBox for a list box, pMen for a menu and lvLs for a
// level list.
std::string typeName(uint32_t type) {
  return hst::dialog::itemTypeName(type);
}

// Records each message sent to the dialog as its number, with details appended after colons for
// two kinds: a closing gives "2:4", a button event "25:515:2:6". The message is marked understood
// in every case.
void dialogHook(DialogMessage* m) {
  g.tasks.push_back(hst::system::currentTask());
  std::string e = std::to_string(m->messageType);
  // The bits are added with OR, so whatever the message already carries stays set. They are read
  // while the dialog opens, so a test must set g.interests before it calls openMain.
  if (m->messageType == HST_DIALOG_MESSAGE_CREATE) m->u.create.interests |= g.interests;
  if (m->messageType == HST_DIALOG_MESSAGE_DESTROY) e += ":" + std::to_string(m->u.closing.actionType);
  if (m->messageType == HST_DIALOG_MESSAGE_BUTTON) {
    const auto& b = m->u.buttonEvent;
    // The item is found from the event's point, searching from index 0. The last number of the
    // recorded event is this index, for example 6 for the list box of dialog 1.
    int index = hstDialog_findItemIndex(m->db, b.pt, 0);
    e +=
        ":" + std::to_string(b.eventType) + ":" + std::to_string(b.buttonTrans) + ":" + std::to_string(index);
    DialogItem* under = hstDialog_itemGetByIndex(m->db, index);
    DialogItem* menu = hstDialog_itemGetByTypeAndId(m->db, HST_ITEM_MENU, 9, 0);
    // The popup is offered just over a list box and when the dialog has menu 9. Over other items
    // the field is left as it came, which is how a context click on a toggle ends without a popup.
    if (under && under->type == HST_ITEM_LISTBOX && menu) m->u.buttonEvent.popupMenuP = menu->rawItemP;
  }
  g.events.push_back(e);
  m->msgUnderstood = 1;
}

// Records an item message as number, type name and id, then adds what the message carries. The
// event is pushed after the switch, so anything a case sets off at once would show up before it in
// the list.
void itemHook(DialogMessage* m) {
  g.tasks.push_back(hst::system::currentTask());
  const DialogItem* item = m->dialogItemP;
  std::string e =
      std::to_string(m->messageType) + " " + typeName(item->type) + " " + std::to_string(item->id);
  switch (m->messageType) {
    case HST_DITEM_MESSAGE_CREATE:
      if (item->id == g.refuseItemId) m->u.itemCreate.createFailed = 1;
      break;
    case HST_DITEM_MESSAGE_BUTTON:
      // Queued before this press is recorded. If the command ran at once instead of after the
      // action, its event would come ahead of the "54" one and the test of queued commands would
      // fail.
      if (g.queueOnPress) hstDialog_cmdNumberQueue(0, 0x7777, nullptr, 0);
      if (g.editOnPress) {
        // Two fields are edited but just the count is journaled here. That leaves words[1] as the
        // edit which the dialog code has to find and journal by itself after the action.
        g.editOnPress->count += 1;
        g.editOnPress->words[1] = 5;
        hstSystem_journalAccessStrByTaskId("TEST", "testRec.count", HST_JOURNAL_INT32, -1,
                                           &g.editOnPress->count);
      }
      // The mask is reached through the address of its handle, so the handle must point to a
      // created mask by the time the button is pressed.
      if (g.maskOnPress) hstBitMask_setAll(*g.maskOnPress, 1);
      e += " a" + std::to_string(m->u.button.actionType) + " c" + std::to_string(m->u.button.clickCount);
      break;
    case HST_DITEM_MESSAGE_SETVALUE:
      // The format decides which member of the value is read: the string for text, the integer for
      // the rest. A toggle set to 1 gives "=1" and a typed name gives "=hello".
      e +=
          " =" + (m->u.setValue.valueFormat == HST_VALUE_TEXT ? std::string(m->u.setValue.stringValue)
                                                              : std::to_string(m->u.setValue.value.intValue));
      break;
    case HST_DITEM_MESSAGE_JOURNAL:
      // Marking message 61 as understood is the claim: the journal sink is then not called for the
      // item. The event itself is still recorded.
      if (item->id == g.claimJournalFor) m->msgUnderstood = 1;
      break;
    case HST_DITEM_MESSAGE_STATECHANGED:
      e += " changed=" + std::to_string(m->u.stateChanged.changed);
      break;
    case HST_DITEM_MESSAGE_GETVALUE:
      if (item->id == g.supplyValueFor) {
        // Just the integer is filled in, together with its format. The caller still gets 99.0 as
        // the double and "99" as the text, so those forms are derived from this reply.
        m->u.getValue.value.intValue = 99;
        m->u.getValue.valueFormat = HST_VALUE_INT;
        m->u.getValue.hookHandled = 1;
      }
      return;  // asked often; not recorded
  }
  g.events.push_back(e);
}

// Records first and closes afterwards, since nothing here may touch the message or its dialog once
// the close has been asked for. The action that sent the message then has to cope with a dialog
// that is gone.
void closingHook(DialogMessage* m) {
  g.events.push_back(std::to_string(m->messageType) + " closing hook");
  if (g.closeFromHook &&
      (m->messageType == HST_DITEM_MESSAGE_BUTTON || m->messageType == HST_DITEM_MESSAGE_SETVALUE))
    hstDialog_close(m->db, HST_ACTION_CANCEL);
}

void queuedCommand(const char*) {
  g.events.push_back("command 0x7777");
}

// Registering passes no count, so the row with a null function ends the table and must stay last.
const HstCommandNumber kCommands[] = {{queuedCommand, 0x7777}, {nullptr, 0}};

// Keeps the access string of the item, so the tests compare the name of the bound field and not an
// item number.
void journalSink(DialogBox*, RawItemHdr* item) {
  g.journaled.push_back(item->def.access);
}

// Leaves two rows where the definition of list 7 has three, so a reload can be told from the
// original content by the row count alone.
void reloader(RawItemHdr* item) {
  ++g.reloaded;
  item->rows = {"level 1", "level 2"};
}

// Hook 24 of the list dialog: gives each list box a string list of its own (two info fields a row: the member
// index and, for lBox 53, 100 more), takes it back on 51, and on 56 selects row 0 of lBox 51 itself.
void stringListHook(DialogMessage* m) {
  itemHook(m);
  RawItemHdr* raw = m->dialogItemP->rawItemP;
  int id = m->dialogItemP->id;
  if (m->messageType == HST_DITEM_MESSAGE_CREATE) {
    // Nine members in the two columns of lBox 51 make five rows with a single cell in the last,
    // the uneven case. Three members in lBox 53 make three rows.
    int members = id == 51 ? 9 : 3;
    StringList* list = hstStringList_create(members, 2);
    for (int i = 0; i < members; ++i) {
      // The second number is the one lBox 53 is bound by, through valueInfo 1 in its definition.
      // Its rows carry 100, 101 and 102, so a bound count of 102 stands for row 2.
      int32_t info[2] = {i, id == 53 ? 100 + i : 10 * i};
      std::string text = (id == 51 ? "a" : "s") + std::to_string(i);
      hstStringList_setMember(list, i, text.c_str(), info);
    }
    hstDialog_listBoxSetStrListP(raw, list, 1);
  } else if (m->messageType == HST_DITEM_MESSAGE_DESTROY) {
    // The list is asked which string list it holds now, because menu entry 103 may have put
    // another in place of the one made on creation. Destroying a remembered pointer would free the
    // wrong one.
    hstStringList_destroy(hstDialog_listBoxGetStrListP(raw));
  } else if (m->messageType == HST_DITEM_MESSAGE_SYNCHRONIZE && id == 51) {
    // Selecting inside the hook of the same item tests that a list's own changes bring no message
    // 71 back to it. The two -1 values leave the columns unrestricted.
    hstDialog_listBoxSelectCells(raw, 0, 0, -1, -1, 1, 0);
  }
}

// Hook 25 of the list dialog's menu: entry 101 selects rows 0 to n of lBox 51 (one more than it has), entry
// 102 selects every row of the level list.
void listMenuHook(DialogMessage* m) {
  itemHook(m);
  if (m->messageType != HST_DITEM_MESSAGE_BUTTON) return;
  int entry = 0;
  // Fails as long as nothing has been picked in the menu; the hook then has no entry to act on.
  if (hstDialog_menuBarGetSelection(0, nullptr, nullptr, &entry, m->dialogItemP->rawItemP) != HST_SUCCESS)
    return;
  if (entry == 101) {
    RawItemHdr* list = hstDialog_itemGetByTypeAndId(m->db, HST_ITEM_LISTBOX, 51, 0)->rawItemP;
    // Integer division: nine members give 9 / 2 = 4, and rows 0 to 4 are all five rows. With an
    // even count such as 8 the result 4 would lie one past the last row, 3, and rely on the range
    // being cut to the list.
    int n = hstStringList_getCount(hstDialog_listBoxGetStrListP(list)) / 2;
    hstDialog_listBoxSelectCells(list, 0, n, -1, -1, 1, 0);
  } else if (entry == 102) {
    RawItemHdr* level = hstDialog_itemGetByTypeAndId(m->db, HST_ITEM_LEVELLIST, 52, 0)->rawItemP;
    // A level list wraps a list box, and the selection call takes that inner one. With -1 for both
    // row bounds the call covers every row.
    hstDialog_listBoxSelectCells(hstDialog_levelListGetListBoxP(level), -1, -1, -1, -1, 1, 0);
  } else if (entry == 103) {  // gives lBox 53 new rows and selects its last
    RawItemHdr* list = hstDialog_itemGetByTypeAndId(m->db, HST_ITEM_LISTBOX, 53, 0)->rawItemP;
    StringList* old = hstDialog_listBoxGetStrListP(list);
    StringList* rows = hstStringList_create(2, 2);
    // The new list is handed over before the old one is destroyed, so the list box at no time
    // points to freed memory. The hook of lBox 53 destroys the new one when the dialog closes.
    hstDialog_listBoxSetStrListP(list, rows, 1);
    hstStringList_destroy(old);
    hstDialog_listBoxSelectCells(list, 1, 1, -1, -1, 1, 1);
  }
}

// Hook 26: keeps a set value as the item's application value, as a colour item does.
void appValueHook(DialogMessage* m) {
  itemHook(m);
  if (m->messageType != HST_DITEM_MESSAGE_SETVALUE) return;
  DialogAppValue v{HST_APPVALUE_INT, m->u.setValue.value.intValue, 0.0};
  hstDialog_itemSetApplicationValue(m->dialogItemP->rawItemP, &v, 0);
  m->u.setValue.valueChanged = m->u.setValue.hookHandled = 1;
  m->msgUnderstood = 1;
}

// The hook ids used by the definitions below refer to these rows, dialog and item hooks alike.
// SetUp publishes the table with a count of 7, which has to follow any row added or removed.
const DialogHookInfo kHooks[] = {{10, dialogHook},     {20, itemHook},     {21, closingHook}, {22, nullptr},
                                 {24, stringListHook}, {25, listMenuHook}, {26, appValueHook}};

// Fills in what every test item needs and leaves the rest at the defaults of ItemDef. An empty
// access string makes an item without a bound field, and hook id 0 one that sends no hook
// messages.
ItemDef item(uint32_t type, int id, const std::string& access, int hookId) {
  ItemDef d;
  d.type = type;
  d.id = id;
  d.access = access;
  d.hookId = hookId;
  return d;
}

// Builds dialog 1, which most of the tests share. Items are addressed by their place in d.items,
// while hooks see their ids; the ids here run one ahead of the places, so index 9 is item 10.
hst::resource::DialogDef mainDialog() {
  hst::resource::DialogDef d;
  d.id = 1;
  d.title = "Test dialog";
  d.hookId = 10;
  ItemDef flag = item(HST_ITEM_TOGGLE, 1, "testRec.flag", 20);
  flag.label = "Flag";
  ItemDef bit = item(HST_ITEM_TOGGLE, 2, "testRec.words[2]", 20);
  // The toggle stands for bit 4 of a 16-bit word and not for the whole word. Item 8 has the same
  // field, mask and synonyms id, so that a change to one of the two must show in the other.
  bit.mask = 0x10;
  bit.synonymsId = 5;
  ItemDef option = item(HST_ITEM_OPTION, 5, "testRec.count", 20);
  // The field holds the number and the item shows the label: a count of 2 reads as "B". A number
  // without an entry, such as 7, is refused.
  option.options = {{"A", 1}, {"B", 2}, {"C", 3}};
  ItemDef button = item(HST_ITEM_PUSHBUTTON, 6, "", 20);
  // This argument and itemArg get different values so that a mix-up between the two would show in
  // the item handed to callers.
  button.pushButtonArg = 104;
  button.itemArg = 3;
  ItemDef list = item(HST_ITEM_LISTBOX, 7, "", 20);
  list.rows = {"r0", "r1", "r2"};
  ItemDef bitAgain = item(HST_ITEM_TOGGLE, 8, "testRec.words[2]", 20);
  bitAgain.mask = 0x10;
  bitAgain.synonymsId = 5;
  // The order here sets the item indexes and must match the enum below. Item 4 has no hook, so a
  // message sent to all ten items appears as nine events.
  d.items = {flag,
             bit,
             item(HST_ITEM_TEXT, 3, "testRec.name", 20),
             item(HST_ITEM_TEXT, 4, "testRec.height", 0),
             option,
             button,
             list,
             bitAgain,
             item(HST_ITEM_MENU, 9, "", 20),
             item(HST_ITEM_TEXT, 10, "testRec.count", 20)};
  return d;
}

// Index of each item of mainDialog().
enum { kFlag, kBit, kName, kHeight, kOption, kButton, kList, kBitAgain, kMenu, kCountText };

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Recorder();
    std::string path = dir_.file("test.rsc");
    hst::testing::ResourceFileBuilder rsc(path, "test");

    hst::resource::TypeDesc desc;
    // The type is stored as "rec", and the variable "testRec" is later published under that type
    // name, which ties access strings to these fields.
    desc.name = "rec";
    desc.size = sizeof(Rec);
    // Each entry has a name, a type, an offset and an element count. The 16 characters of "name"
    // include the terminator, which is why a typed text may have at most 15.
    desc.fields = {{"flag", FieldType::Int32, offsetof(Rec, flag), 1},
                   {"words", FieldType::Int16, offsetof(Rec, words), 4},
                   {"count", FieldType::Int32, offsetof(Rec, count), 1},
                   {"height", FieldType::Double, offsetof(Rec, height), 1},
                   {"name", FieldType::Char, offsetof(Rec, name), 16}};
    rsc.add(hst::resource::kTypeDesc, 1, hst::resource::encode(desc));
    rsc.add(hst::resource::kDialog, 1, hst::resource::encode(mainDialog()));

    hst::resource::DialogDef refusing;  // its second item refuses its creation
    refusing.id = 2;
    refusing.hookId = 10;
    // The refused item stands in the middle, so one test covers both sides: item 1 was created and
    // has to be taken back, and item 3 must not be created at all.
    refusing.items = {item(HST_ITEM_TOGGLE, 1, "", 20), item(HST_ITEM_TOGGLE, 99, "", 20),
                      item(HST_ITEM_TOGGLE, 3, "", 20)};
    rsc.add(hst::resource::kDialog, 2, hst::resource::encode(refusing));

    hst::resource::DialogDef closing;  // items whose hook closes the dialog
    closing.id = 3;
    // The toggle is bound to a real field, so that the test can check that a dialog closed during
    // message 55 leaves the field unwritten.
    closing.items = {item(HST_ITEM_PUSHBUTTON, 1, "", 21), item(HST_ITEM_TOGGLE, 2, "testRec.flag", 21)};
    rsc.add(hst::resource::kDialog, 3, hst::resource::encode(closing));

    hst::resource::DialogDef commanding;  // a button that runs a command of its own
    commanding.id = 4;
    // Without a hook, a press on this button leaves the command as the sole recorded event.
    commanding.items = {item(HST_ITEM_PUSHBUTTON, 1, "", 0)};
    commanding.items[0].commandNumber = 0x7777;
    rsc.add(hst::resource::kDialog, 4, hst::resource::encode(commanding));

    hst::resource::DialogDef
        lists;  // string lists in columns, a level list bound to a bit mask, a bound list
    lists.id = 5;
    ItemDef columns = item(HST_ITEM_LISTBOX, 51, "", 24);
    columns.columns = 2;
    ItemDef byInfo = item(HST_ITEM_LISTBOX, 53, "testRec.count", 24);
    byInfo.valueInfo = 1;
    ItemDef opener = item(HST_ITEM_PUSHBUTTON, 54, "", 20);
    // One press both opens dialog 4 and closes the dialog the button belongs to.
    opener.opensDialog = 4;
    opener.closeAction = HST_ACTION_OK;
    // The order must match the enum of dialog 5's items further down.
    lists.items = {
        columns, item(HST_ITEM_LEVELLIST, 52, "testMask", 20),   item(HST_ITEM_MENU, 9, "", 25), byInfo,
        opener,  item(HST_ITEM_COMBOBOX, 55, "testRec.flag", 26)};
    rsc.add(hst::resource::kDialog, 5, hst::resource::encode(lists));

    const char garbage[] = "{not a dialog";
    // The size leaves out the terminating zero, so the resource holds just the visible characters.
    rsc.add(hst::resource::kDialog, 99, garbage, sizeof garbage - 1);

    hst::resource::SynonymsDef synonyms;
    // List 6 exists as a resource and names its items by type and id. Id 5 has no such resource
    // and is known just from the two toggles that carry it, so both ways of finding synonyms are
    // tested.
    synonyms.id = 6;
    synonyms.items = {{HST_ITEM_TOGGLE, 1}, {HST_ITEM_TEXT, 3}};
    rsc.add(hst::resource::kSynonyms, 6, hst::resource::encode(synonyms));

    hst::resource::MenuDef menu;
    menu.id = 9;
    menu.entries = {{"All", 101}, {"None", 102}, {"Rebuild", 103}};
    rsc.add(hst::resource::kMenu, 9, hst::resource::encode(menu));
    ASSERT_TRUE(rsc.build());

    rec_.flag = 1;
    // As a signed word this is -17. Setting bit 4 gives 0xFFFF, which is -1, so a masked write
    // that lost the other bits or the sign would be seen.
    rec_.words[2] = static_cast<int16_t>(0xFFEF);  // bit 4 clear
    rec_.count = 2;
    rec_.height = 2.5;
    std::strcpy(rec_.name, "abcdef");

    // The task is given the resource file's path, so the file is built first.
    task_ = hst::system::addTask("TEST", path);
    hst::system::TaskScope scope(task_);
    SymbolSet* set = hstCExpression_initializeSet(4, 0, 1);
    // The record is published by address. Dialogs read and write rec_ itself, and a test can
    // change it behind an open dialog.
    ASSERT_EQ(hstDialog_publishComplexVariable(set, "rec", "testRec", &rec_), HST_SUCCESS);
    ASSERT_EQ(hstDialog_hookPublish(7, kHooks), HST_SUCCESS);
    // The address of the handle is published while the handle is still null. Tests create, free
    // and replace the mask later, and the dialog finds the current one through mask_.
    ASSERT_EQ(hstDialog_publishBitMaskVariable(set, "testMask", &mask_), HST_SUCCESS);
  }

  // Journal, dialogs, commands, models, output and resources keep state outside the fixture, so
  // each is reset here; otherwise open dialogs, queued replies or log entries would leak into the
  // next test.
  void TearDown() override {
    hst::journal::resetJournal();
    hst::dialog::clearFileAnswers();
    hstBitMask_free(&mask_);
    hst::model::resetModels();
    hst::parse::resetCommands();
    hst::dialog::resetDialogs();
    hst::cexpr::resetCExpr();
    hst::output::resetOutput();
    hst::system::removeTask(task_);
    hst::resource::resetResources();
  }

  // Opens dialog 1 as the test task and drops the opening messages, so a test sees just what its
  // own actions cause. The task scope ends on return; later actions run outside it unless the test
  // opens another.
  DialogBox* openMain() {
    hst::system::TaskScope scope(task_);
    DialogBox* db = hstDialog_open(0, 1);
    EXPECT_NE(db, nullptr);
    g.events.clear();
    g.tasks.clear();
    return db;
  }

  DialogValue value(DialogBox* db, int index) {
    // Starts from values no test expects, so a member left unwritten by the call is noticed.
    DialogValue v{-1234, -1234.0};
    EXPECT_EQ(hstDialog_itemGetValue(nullptr, &v, nullptr, db, index, 0), HST_SUCCESS);
    return v;
  }

  std::string text(DialogBox* db, int index) {
    char buffer[64];
    EXPECT_EQ(hstDialog_itemGetValue(nullptr, nullptr, buffer, db, index, sizeof buffer), HST_SUCCESS);
    return buffer;
  }

  hst::testing::TempDir dir_{"dialog"};
  hst::system::Task* task_ = nullptr;
  Rec rec_{};
  BitMask* mask_ = nullptr;
};

// Checks the whole exchange. Opening sends 0 to the dialog, then 50 to all hooked items, then 56
// to all, then 73 to all, and 1 at the end: 1 + 3 * 9 + 1 = 29 events.
TEST_F(DialogTest, OpenAndCloseSendTheMessagesInOrderOnTheOwnersBehalf) {
  DialogBox* db;
  {
    hst::system::TaskScope scope(task_);
    db = hstDialog_open(0, 1);
  }
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(hstDialog_getId(db), 1);
  std::vector<std::string> hooked = {"tBtn 1", "tBtn 2", "dTxt 3", "oBtn 5", "pBtn 6",
                                     "lBox 7", "tBtn 8", "pMen 9", "dTxt 10"};
  std::vector<std::string> expected = {"0"};
  for (const char* prefix : {"50 ", "56 ", "73 "})
    for (const std::string& h : hooked) expected.push_back(prefix + h);
  expected.push_back("1");
  EXPECT_EQ(g.events, expected);
  // The task is noted inside every hook call. It must be the owner's even for the close below,
  // which is made while no task is current.
  for (hst::system::Task* t : g.tasks) EXPECT_EQ(t, task_);

  EXPECT_EQ(hstDialog_find(1, nullptr), db);
  g.events.clear();
  g.tasks.clear();
  EXPECT_EQ(hstDialog_close(db, HST_ACTION_CLOSE), HST_SUCCESS);  // called from outside any task
  expected = {"2:4"};
  for (const std::string& h : hooked) expected.push_back("51 " + h);
  EXPECT_EQ(g.events, expected);
  for (hst::system::Task* t : g.tasks) EXPECT_EQ(t, task_);
  EXPECT_EQ(hstDialog_find(1, nullptr), nullptr);
  // The pointer is stale by now. The call has to recognise that the dialog is no longer open and
  // refuse it without using what it pointed to.
  EXPECT_EQ(hstDialog_close(db, HST_ACTION_CLOSE), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstDialog_itemGetByIndex(db, 0), nullptr);
}

TEST_F(DialogTest, ItemsShowTheirBoundFields) {
  DialogBox* db = openMain();
  struct Case {
    int index;
    int format;
    int64_t intValue;
    const char* text;
  } cases[] = {
      {kFlag, HST_VALUE_INT, 1, "1"},       {kBit, HST_VALUE_INT, 0, "0"},  // bit 0x10 of 0xFFEF
      {kName, HST_VALUE_TEXT, 0, "abcdef"}, {kHeight, HST_VALUE_DOUBLE, 2, "2.5"},
      {kOption, HST_VALUE_INT, 2, "B"},  // the label of the option of that value
      {kCountText, HST_VALUE_INT, 2, "2"},  {kList, HST_VALUE_INT, -1, ""},
      {kButton, HST_VALUE_NONE, 0, ""},
  };
  // Format, value and text are read in one call for each item. The list with no row selected gives
  // -1 and an empty text, and the push button has no value at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    int format = -1;
    DialogValue v{};
    char buffer[32];
    ASSERT_EQ(hstDialog_itemGetValue(&format, &v, buffer, db, c.index, sizeof buffer), HST_SUCCESS);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(v.intValue, c.intValue);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(value(db, kHeight).doubleValue, 2.5);

  // Value only, and a text cut to the caller's buffer.
  EXPECT_EQ(hstDialog_itemGetValue(nullptr, nullptr, nullptr, db, kName, 0), HST_SUCCESS);
  // Filled with x so that a missing terminator would show: four bytes leave room for "abc" and the
  // zero.
  char small[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(hstDialog_itemGetValue(nullptr, nullptr, small, db, kName, sizeof small), HST_SUCCESS);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(hstDialog_itemGetValue(nullptr, nullptr, nullptr, db, 42, 0), HST_ERR_NOT_FOUND);

  // The hook's reply to message 66 stands for the item's own value.
  g.supplyValueFor = 10;
  int format = 0;
  EXPECT_EQ(hstDialog_itemGetValue(&format, nullptr, nullptr, db, kCountText, 0), HST_SUCCESS);
  EXPECT_EQ(format, HST_VALUE_INT);
  EXPECT_EQ(value(db, kCountText).doubleValue, 99.0);
  EXPECT_EQ(text(db, kCountText), "99");
}

TEST_F(DialogTest, UserChangesWriteTheFieldInPlaceAndResynchroniseSynonyms) {
  DialogBox* db = openMain();
  std::string error;
  ASSERT_EQ(hst::dialog::toggle(db, kBit, &error), HST_SUCCESS) << error;
  EXPECT_EQ(rec_.words[2], -1);  // 0xFFEF with bit 4 set; the other bits of the signed word kept
  // The order is part of the contract: new value, journal, result, then a synchronisation of the
  // other toggle on the same bit. The toggle that was changed gets no message 56 itself.
  EXPECT_THAT(g.events, ElementsAre("55 tBtn 2 =1", "61 tBtn 2", "71 tBtn 2 changed=1", "56 tBtn 8"));
  EXPECT_EQ(value(db, kBitAgain).intValue, 1);

  ASSERT_EQ(hst::dialog::toggle(db, kBitAgain, &error), HST_SUCCESS) << error;
  EXPECT_EQ(rec_.words[2], static_cast<int16_t>(0xFFEF));
  EXPECT_EQ(value(db, kBit).intValue, 0);

  ASSERT_EQ(hst::dialog::setValue(db, kOption, 3, &error), HST_SUCCESS) << error;
  EXPECT_EQ(rec_.count, 3);
  EXPECT_EQ(text(db, kOption), "C");
  // The options hold 1, 2 and 3, so 7 is refused and the field keeps its 3.
  EXPECT_EQ(hst::dialog::setValue(db, kOption, 7, &error), HST_ERR_BAD_ARG);
  EXPECT_EQ(rec_.count, 3);

  ASSERT_EQ(hst::dialog::typeText(db, kName, "hello", &error), HST_SUCCESS) << error;
  EXPECT_STREQ(rec_.name, "hello");
  // Spaces around a typed number are accepted.
  ASSERT_EQ(hst::dialog::typeText(db, kHeight, " 3.25 ", &error), HST_SUCCESS) << error;
  EXPECT_EQ(rec_.height, 3.25);
  ASSERT_EQ(hst::dialog::typeText(db, kCountText, "12", &error), HST_SUCCESS) << error;
  EXPECT_EQ(rec_.count, 12);

  // Refused input changes nothing and tells no hook of a change.
  g.events.clear();
  // The text has 16 characters and would need 17 bytes with its terminator, one more than the
  // field has. It is refused whole and not cut.
  EXPECT_EQ(hst::dialog::typeText(db, kName, "sixteen letters!", &error), HST_ERR_BAD_ARG);
  EXPECT_NE(error.find("at most 15"), std::string::npos) << error;
  EXPECT_EQ(hst::dialog::typeText(db, kHeight, "tall", &error), HST_ERR_BAD_FORMAT);
  // Well-formed digits, but beyond the 32-bit limit of 2147483647: that is a bad argument, while
  // "tall" above is a bad format.
  EXPECT_EQ(hst::dialog::typeText(db, kCountText, "99999999999", &error), HST_ERR_BAD_ARG);
  EXPECT_STREQ(rec_.name, "hello");
  EXPECT_EQ(rec_.height, 3.25);
  EXPECT_EQ(rec_.count, 12);
  EXPECT_THAT(g.events, IsEmpty());
  EXPECT_EQ(text(db, kName), "hello");

  // Setting the value it already has is reported unchanged and not journaled.
  ASSERT_EQ(hst::dialog::typeText(db, kName, "hello", &error), HST_SUCCESS);
  // Message 71 comes even without a change, with changed=0; what is missing is message 61, the
  // journal step.
  EXPECT_THAT(g.events, ElementsAre("55 dTxt 3 =hello", "71 dTxt 3 changed=0"));
}

TEST_F(DialogTest, SynchRereadsFieldsChangedBehindTheDialog) {
  DialogBox* db = openMain();
  rec_.flag = 0;
  std::strcpy(rec_.name, "new");
  // The item shows the value it last read. Writing to rec_ directly has no effect on it until a
  // synchronisation.
  EXPECT_EQ(value(db, kFlag).intValue, 1);  // not yet
  ASSERT_EQ(hstDialog_itemSynch(db, kFlag), HST_SUCCESS);
  EXPECT_EQ(value(db, kFlag).intValue, 0);
  EXPECT_THAT(g.events, ElementsAre("56 tBtn 1"));

  g.events.clear();
  {
    hst::system::TaskScope scope(task_);
    // No dialog is given, so the items of list 6 are looked for in the open dialogs. Both lie in
    // dialog 1, and their values are read again along with the messages.
    EXPECT_EQ(hstDialog_synonymsSynch(nullptr, 6, nullptr), HST_SUCCESS);  // by the synonym list resource
    EXPECT_THAT(g.events, ElementsAre("56 tBtn 1", "56 dTxt 3"));
    EXPECT_EQ(text(db, kName), "new");
    g.events.clear();
    EXPECT_EQ(hstDialog_synonymsSynch(db, 5, nullptr), HST_SUCCESS);  // by the items that name the list
    EXPECT_THAT(g.events, ElementsAre("56 tBtn 2", "56 tBtn 8"));
    EXPECT_EQ(hstDialog_synonymsSynch(nullptr, 77, nullptr), HST_ERR_NOT_FOUND);
  }
  g.events.clear();
  EXPECT_EQ(hstDialog_itemsSynch(db), HST_SUCCESS);
  EXPECT_EQ(g.events.size(), 9u);
  // The last index is 9, so 10 is the first one outside the dialog.
  EXPECT_EQ(hstDialog_itemSynch(db, 10), HST_ERR_NOT_FOUND);

  // Showing the dialog again asks every item to refresh.
  g.events.clear();
  EXPECT_EQ(hstDialog_show(db), HST_SUCCESS);
  ASSERT_EQ(g.events.size(), 9u);
  EXPECT_EQ(g.events[0], "122 tBtn 1");

  // Reloading an item's data goes through the reloader of its type and re-reads the binding.
  hst::dialog::setItemReloader(HST_ITEM_LISTBOX, reloader);
  RawItemHdr* list = hst::dialog::itemAt(db, kList);
  // With 1 as second argument the reloader set for list boxes runs and replaces the three rows
  // with two. The call further down passes 0 for a toggle: no reloader runs, yet the changed flag
  // is read again.
  EXPECT_EQ(hstDialog_rItemReloadData(list, 1), HST_SUCCESS);
  EXPECT_EQ(g.reloaded, 1);
  EXPECT_EQ(list->rows.size(), 2u);
  rec_.flag = 1;
  EXPECT_EQ(hstDialog_rItemReloadData(hst::dialog::itemAt(db, kFlag), 0), HST_SUCCESS);
  EXPECT_EQ(g.reloaded, 1);
  EXPECT_EQ(value(db, kFlag).intValue, 1);
  EXPECT_EQ(hstDialog_rItemReloadData(nullptr, 1), HST_ERR_BAD_ARG);
}

TEST_F(DialogTest, CommandsThatHooksQueueRunAfterTheAction) {
  DialogBox* db = openMain();
  {
    hst::system::TaskScope scope(task_);
    // Commands are registered while the test task is current, and the press below happens outside
    // it. The queued number must still find its function.
    ASSERT_EQ(hstSystem_registerCommandNumbers(kCommands), HST_SUCCESS);
  }
  g.queueOnPress = true;
  std::string error;
  ASSERT_EQ(hst::dialog::pressButton(db, kButton, 1, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 pBtn 6 a1 c1", "command 0x7777"));
}

TEST_F(DialogTest, AButtonWithACommandQueuesItForTheDialogsTask) {
  DialogBox* db;
  {
    hst::system::TaskScope scope(task_);
    ASSERT_EQ(hstSystem_registerCommandNumbers(kCommands), HST_SUCCESS);
    db = hstDialog_open(0, 4);
  }
  ASSERT_NE(db, nullptr);
  std::string error;
  // Pressed with no task current, so the command must be queued for the task that owns the dialog
  // and not for the current one.
  ASSERT_EQ(hst::dialog::pressButton(db, 0, 1, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("command 0x7777"));
}

TEST_F(DialogTest, ChangesOfBoundItemsReachTheJournalUnlessTheHookClaimsThem) {
  DialogBox* db = openMain();
  hst::dialog::setItemJournalSink(journalSink);
  std::string error;
  ASSERT_EQ(hst::dialog::toggle(db, kFlag, &error), HST_SUCCESS);
  ASSERT_EQ(hst::dialog::pressButton(db, kButton, 1, &error), HST_SUCCESS);  // no value, nothing journaled
  // From here the hook claims message 61 of item 3. The typed text still reaches the record; just
  // the sink is passed over, so "testRec.flag" stays the single entry.
  g.claimJournalFor = 3;
  ASSERT_EQ(hst::dialog::typeText(db, kName, "claimed", &error), HST_SUCCESS);
  EXPECT_STREQ(rec_.name, "claimed");
  EXPECT_THAT(g.journaled, ElementsAre("testRec.flag"));
}

// What an action changed without journaling it is journaled after it; what it journaled is not repeated, and
// a bit mask is left to an action that journaled a key-in.
TEST_F(DialogTest, AnActionsUnjournaledEditsAreJournaledAfterIt) {
  DialogBox* db = openMain();
  std::string path = dir_.file("journal");
  ASSERT_EQ(hst::journal::startJournal(path), HST_SUCCESS);
  // The two sinks write different endings, so each line of the file shows its origin: "= item" for
  // a change made through an item, "= diff" for one found after an action. The line with a number
  // comes from the hook's own journal call.
  hst::dialog::setItemJournalSink([](DialogBox*, RawItemHdr* item) {
    hst::journal::recordJournalLine("SET " + item->def.access + " = item");
  });
  hst::dialog::setFieldJournalSink(
      [](const std::string& access) { hst::journal::recordJournalLine("SET " + access + " = diff"); });
  // The mask must exist before the press, since the hook sets its bits through the handle.
  hstBitMask_create(&mask_, 0);
  hstBitMask_ensureCapacity(mask_, 4);
  g.editOnPress = &rec_;
  g.maskOnPress = &mask_;
  std::string error;
  ASSERT_EQ(hst::dialog::pressButton(db, kButton, 1, &error), HST_SUCCESS) << error;
  // The toggle below is a separate action. Its single line shows that the differences already
  // journaled after the press are not written again.
  g.editOnPress = nullptr;
  hst::journal::recordJournalLine(
      "PICKATTR LEVEL ALL");  // a key-in journaled outside an action changes nothing
  ASSERT_EQ(hst::dialog::toggle(db, kFlag, &error), HST_SUCCESS) << error;
  hst::journal::stopJournal();
  const std::string text = hst::testing::slurp(path);
  // The count went from 2 to 3 and was journaled by the hook, so it has no "diff" line. The edits
  // to words[1] and the mask follow after the action.
  EXPECT_EQ(text,
            "SET testRec.count = 3\n"
            "SET testRec.words[1] = diff\n"
            "SET testMask = diff\n"
            "PICKATTR LEVEL ALL\n"
            "SET testRec.flag = item\n");
}

TEST_F(DialogTest, EnabledStateAndLabels) {
  DialogBox* db = openMain();
  std::string error;
  ASSERT_EQ(hstDialog_itemSetEnabledState(db, kButton, 0, 1), HST_SUCCESS);
  // A disabled item is refused before its hook hears of the press, as the empty event list shows.
  EXPECT_EQ(hst::dialog::pressButton(db, kButton, 1, &error), HST_ERR_BAD_ARG);
  EXPECT_NE(error.find("disabled"), std::string::npos) << error;
  EXPECT_THAT(g.events, IsEmpty());
  ASSERT_EQ(hstDialog_itemSetEnabledState(db, kButton, 1, 1), HST_SUCCESS);
  ASSERT_EQ(hst::dialog::pressButton(db, kButton, 1, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 pBtn 6 a1 c1"));
  EXPECT_EQ(hst::dialog::pressButton(db, kFlag, 1, &error), HST_ERR_BAD_ARG);  // not a push button

  ASSERT_EQ(hstDialog_itemSetLabel(db, kButton, "Select all"), HST_SUCCESS);
  ASSERT_EQ(hstDialog_itemSetEnabledState(db, kName, 0, 0), HST_SUCCESS);
  std::string listing = hst::dialog::describeDialog(db);
  EXPECT_NE(listing.find("[5] pBtn 6 \"Select all\", argument 104"), std::string::npos) << listing;
  EXPECT_NE(listing.find("[2] dTxt 3 = \"abcdef\" <- testRec.name (disabled)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("[4] oBtn 5 = B (2) <- testRec.count"), std::string::npos) << listing;
  EXPECT_NE(hst::dialog::describeDialogs().find("dialog 1 \"Test dialog\" (TEST), 10 items"),
            std::string::npos);

  EXPECT_EQ(hstDialog_itemSetLabel(db, 42, "x"), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hstDialog_itemSetEnabledState(db, -1, 1, 0), HST_ERR_NOT_FOUND);
  DialogItem* item = hstDialog_itemGetByTypeAndId(db, HST_ITEM_PUSHBUTTON, 6, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->itemIndex, kButton);
  EXPECT_EQ(item->itemArg, 3);
  EXPECT_EQ(item->pushButtonArg, 104);
  EXPECT_EQ(item->db, db);
  EXPECT_EQ(hstDialog_rItemGetItem(item->rawItemP), item);
  // The search runs from the given index upward. Toggle 2 sits at index 1 and is missed when
  // starting at 2, while toggle 8 at index 7 is found.
  EXPECT_EQ(hstDialog_itemGetByTypeAndId(db, HST_ITEM_TOGGLE, 2, 2), nullptr);  // before the start index
  EXPECT_EQ(hstDialog_itemGetByTypeAndId(db, HST_ITEM_TOGGLE, 8, 2)->itemIndex, kBitAgain);
}

TEST_F(DialogTest, DialogsThatCannotOpen) {
  hst::system::TaskScope scope(task_);
  g.refuseItemId = 99;
  EXPECT_EQ(hstDialog_open(0, 2), nullptr);
  // Item 1 gets message 51 because it had been created. The refused item gets none, item 3 is not
  // reached, and the dialog hook hears neither of a finished opening nor of a closing.
  EXPECT_THAT(g.events, ElementsAre("0", "50 tBtn 1", "50 tBtn 99", "51 tBtn 1"));
  EXPECT_EQ(hstDialog_find(2, nullptr), nullptr);
  EXPECT_EQ(hstDialog_open(0, 42), nullptr);  // no definition
  EXPECT_EQ(hstDialog_open(0, 99), nullptr);  // bytes that do not decode
  EXPECT_THAT(hst::dialog::openDialogs(), IsEmpty());
}

TEST_F(DialogTest, AHookMayCloseItsOwnDialog) {
  g.closeFromHook = true;
  std::string error;
  DialogBox* db;
  {
    hst::system::TaskScope scope(task_);
    db = hstDialog_open(0, 3);
  }
  ASSERT_NE(db, nullptr);
  // The press counts as successful although the dialog is gone when the hook returns. The code
  // behind it must check that before it goes on using the item.
  EXPECT_EQ(hst::dialog::pressButton(db, 0, 1, &error), HST_SUCCESS);
  EXPECT_EQ(hstDialog_find(3, nullptr), nullptr);
  // The same pointer again, now stale: refused as a bad argument, with no hook call.
  EXPECT_EQ(hst::dialog::pressButton(db, 0, 1, &error), HST_ERR_BAD_ARG);

  {
    hst::system::TaskScope scope(task_);
    db = hstDialog_open(0, 3);
  }
  ASSERT_NE(db, nullptr);
  int before = rec_.flag;
  EXPECT_EQ(hst::dialog::toggle(db, 1, &error), HST_SUCCESS);  // closed while taking the new value
  EXPECT_EQ(rec_.flag, before);
  EXPECT_EQ(hstDialog_find(3, nullptr), nullptr);
}

TEST_F(DialogTest, ListRowsMenusAndTheContextButton) {
  g.interests = HST_DIALOG_INTEREST_BUTTONS | HST_DIALOG_INTEREST_POPUP;
  DialogBox* db = openMain();
  std::string error;
  // Both rows end up selected, and the value is that of the last row named: 0 and "r0", not the 2
  // given first.
  ASSERT_EQ(hst::dialog::selectRows(db, kList, {2, 0}, 1, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 lBox 7 a1 c1", "71 lBox 7 changed=1"));
  EXPECT_EQ(value(db, kList).intValue, 0);
  EXPECT_EQ(text(db, kList), "r0");
  g.events.clear();
  // The same two rows in another order are the same selection, so changed=0. The click count of 2
  // adds message 59 after the usual pair.
  ASSERT_EQ(hst::dialog::selectRows(db, kList, {0, 2}, 2, &error), HST_SUCCESS);
  EXPECT_THAT(g.events, ElementsAre("54 lBox 7 a1 c2", "71 lBox 7 changed=0", "59 lBox 7"));
  EXPECT_EQ(hst::dialog::selectRows(db, kList, {3}, 1, &error), HST_ERR_BAD_ARG);
  EXPECT_NE(hst::dialog::describeDialog(db).find("[6] lBox 7, 3 rows, selected {0,2}"), std::string::npos);

  g.events.clear();
  ASSERT_EQ(hst::dialog::pickMenuEntry(db, kMenu, 102, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 pMen 9 a1 c1"));
  EXPECT_EQ(hst::dialog::itemAt(db, kMenu)->menuSelection, 102);
  // Picks go by entry id; menu 9 has 101 to 103.
  EXPECT_EQ(hst::dialog::pickMenuEntry(db, kMenu, 104, &error), HST_ERR_BAD_ARG);

  g.events.clear();
  RawItemHdr* popup = nullptr;
  ASSERT_EQ(hst::dialog::contextClick(db, kList, &popup, &error), HST_SUCCESS);
  EXPECT_THAT(g.events, ElementsAre("25:515:2:6"));
  EXPECT_EQ(popup, hst::dialog::itemAt(db, kMenu));
  // popup still holds the menu from the click before, so the null below proves that the call
  // writes it even when no popup is offered.
  ASSERT_EQ(hst::dialog::contextClick(db, kFlag, &popup, &error), HST_SUCCESS);
  EXPECT_EQ(popup, nullptr);
}

TEST_F(DialogTest, NoButtonEventsWithoutTheInterestBits) {
  DialogBox* db = openMain();
  RawItemHdr* popup = nullptr;
  // Without the interest bits the dialog hook is not asked at all, so there is no message 25 and
  // no popup, even over the list box.
  ASSERT_EQ(hst::dialog::contextClick(db, kList, &popup, nullptr), HST_SUCCESS);
  EXPECT_THAT(g.events, IsEmpty());
}

TEST_F(DialogTest, MessageBoxRepliesComeFromTheQueueThenTheDefault) {
  hst::dialog::queueMessageBoxReply(HST_REPLY_NO);
  EXPECT_EQ(hstDialog_openMessageBox(HST_MSGBOX_YESNO, "Close?", 3), HST_REPLY_NO);
  // The queued No was used up by the first box. Each further reply is the default of its kind: Yes
  // for a yes/no box, OK for a plain one.
  EXPECT_EQ(hstDialog_openMessageBox(HST_MSGBOX_YESNO, "Close?", 3), HST_REPLY_YES);
  EXPECT_EQ(hstDialog_openMessageBox(HST_MSGBOX_OK, "Cannot open", 3), HST_REPLY_OK);
  // A null text is accepted and logged as an empty string.
  EXPECT_EQ(hstDialog_openMessageBox(HST_MSGBOX_OK, nullptr, 3), HST_REPLY_OK);
  const auto& log = hst::dialog::messageBoxLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].kind, HST_MSGBOX_YESNO);
  EXPECT_EQ(log[0].text, "Close?");
  EXPECT_EQ(log[0].icon, 3);
  EXPECT_EQ(log[0].reply, HST_REPLY_NO);
  EXPECT_EQ(log[3].text, "");
  ASSERT_FALSE(hst::output::outputLog().empty());
  EXPECT_EQ(hst::output::describeOutput(hst::output::outputLog()[0]), "alert: Close? [reply No]");
}

TEST_F(DialogTest, FileDialogsTakeTheQueuedAnswersAndNeverReplaceUnasked) {
  std::string existing = dir_.file("queries.rsc");
  std::ofstream(existing) << "kept";
  char path[HST_MAX_PATH] = "x";
  hst::dialog::queueFileAnswer("/abs/new.rsc");
  hst::dialog::queueFileCancel();
  // Five answers are queued in all. The first three calls to open take one each, the two calls to
  // create take the rest, and the last open finds the queue empty.
  hst::dialog::queueFileAnswer(existing);
  hst::dialog::queueFileAnswer(existing);
  hst::dialog::queueFileAnswer(existing);
  EXPECT_EQ(hstDialog_defFileOpen(path, 0, 0, nullptr, "*.rsc", nullptr, "Open", -1106, 0), HST_SUCCESS);
  EXPECT_STREQ(path, "/abs/new.rsc");
  EXPECT_EQ(hstDialog_defFileOpen(path, 0, 0, nullptr, "*.rsc", nullptr, "Open", -1106, 0), HST_ERROR);
  // A cancelled dialog clears the caller's path, so the name from the earlier answer cannot be
  // taken for a new one.
  EXPECT_STREQ(path, "");
  EXPECT_EQ(hstDialog_defFileOpen(path, 0, 0, nullptr, "*.rsc", nullptr, "Open", -1106, 0), HST_SUCCESS);
  EXPECT_EQ(path, existing);  // opening an existing file asks nothing
  // Creating onto it: asked, and only a yes replaces it; with no reply queued the answer is no.
  EXPECT_EQ(hstDialog_defFileCreate(path, 0, 0, nullptr, "*.rsc", nullptr, "Create", -1106, 0), HST_ERROR);
  hst::dialog::queueMessageBoxReply(HST_REPLY_YES);
  EXPECT_EQ(hstDialog_defFileCreate(path, 0, 0, nullptr, "*.rsc", nullptr, "Create", -1106, 0), HST_SUCCESS);
  EXPECT_EQ(path, existing);
  EXPECT_EQ(hstDialog_defFileOpen(path, 0, 0, nullptr, "*.rsc", nullptr, "Open", -1106, 0),
            HST_ERROR);  // none queued

  std::vector<std::string> lines;
  for (const hst::output::OutputEntry& e : hst::output::outputLog())
    if (e.kind == hst::output::OutputKind::FileDialog) lines.push_back(hst::output::describeOutput(e));
  EXPECT_THAT(lines, ElementsAre("file dialog: Open -> /abs/new.rsc", "file dialog: Open -> cancelled",
                                 "file dialog: Open -> " + existing, "file dialog: Create -> cancelled",
                                 "file dialog: Create -> " + existing, "file dialog: Open -> cancelled"));
  // Just the two calls to create asked anything; four openings, one of them on the existing file,
  // put up no box.
  EXPECT_EQ(hst::dialog::messageBoxLog().size(), 2u);
  EXPECT_EQ(hst::dialog::messageBoxLog()[0].reply, HST_REPLY_NO);
}

TEST_F(DialogTest, PublishingHooksNeedsATaskAndATable) {
  // Made before the scope below exists, so there is no task to publish for. The remaining cases
  // run with one and test the arguments.
  EXPECT_EQ(hstDialog_hookPublish(1, kHooks), HST_ERR_NO_TASK);
  hst::system::TaskScope scope(task_);
  EXPECT_EQ(hstDialog_hookPublish(-1, kHooks), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstDialog_hookPublish(1, nullptr), HST_ERR_BAD_ARG);
  // A null table is accepted when the count is 0. It leaves the hooks published in SetUp in place,
  // as the lookup of hook 10 shows.
  EXPECT_EQ(hstDialog_hookPublish(0, nullptr), HST_SUCCESS);
  EXPECT_EQ(hst::dialog::findHook(task_, 10), &dialogHook);
  EXPECT_EQ(hst::dialog::findHook(task_, 22), nullptr);  // a null row publishes nothing
}

TEST_F(DialogTest, ForgettingTheTaskClosesItsDialogs) {
  DialogBox* db = openMain();
  ASSERT_NE(db, nullptr);
  hst::dialog::forgetDialogs(task_);
  ASSERT_FALSE(g.events.empty());
  // The dialog is told of its closing with action 5, where an ordinary close in the first test
  // gave 4. The task's hooks are forgotten too, but not before this message was sent.
  EXPECT_EQ(g.events[0], "2:5");
  EXPECT_EQ(hstDialog_find(1, nullptr), nullptr);
  EXPECT_EQ(hst::dialog::findHook(task_, 10), nullptr);
}

// ---- Lists over string lists and list models ----

enum { kColumns, kLevels, kListMenu, kByInfo, kOpener, kAppValue };  // items of dialog 5

// Adds what dialog 5 needs: a design with two levels for the level list and a created mask behind
// "testMask". The dialog is opened in SetUp, so a test that wants other starting values changes
// them and synchronises the item.
class ListDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    std::string error;
    ASSERT_EQ(hst::import::openDesignFile(std::string(HST_SOURCE_DIR) + "/tests/fixtures/kinds.json", &error),
              HST_SUCCESS)
        << error;
    // Created before the dialog opens, so that the level list has a mask to read on its first
    // synchronisation.
    ASSERT_EQ(hstBitMask_create(&mask_, 0), HST_SUCCESS);
    hstBitMask_ensureCapacity(mask_, 64);
    hstBitMask_setBit(mask_, 40, 1);  // level 41, which the design lacks
    hst::system::TaskScope scope(task_);
    db_ = hstDialog_open(0, 5);
    ASSERT_NE(db_, nullptr);
    g.events.clear();
  }
  void TearDown() override {
    // Closed with its messages, so that its hook takes its string lists back.
    if (DialogBox* db = hstDialog_find(5, nullptr)) hstDialog_close(db, HST_ACTION_SYSTEM);
    DialogTest::TearDown();
  }
  RawItemHdr* raw(int index) { return hst::dialog::itemAt(db_, index); }
  DialogBox* db_ = nullptr;
};

TEST_F(ListDialogTest, AStringListShowsInColumnsAndRangesStayInsideIt) {
  RawItemHdr* list = raw(kColumns);
  // Nine members in two columns: five rows, the last with one cell. The hook's own selection on 56 stands.
  EXPECT_EQ(hst::dialog::describeItem(db_, kColumns),
            "[0] lBox 51, 5 rows, selected {0}\n"
            "  0 \"a0\" \"a1\" info=0,0,1,10 selected\n"
            "  1 \"a2\" \"a3\" info=2,20,3,30\n"
            "  2 \"a4\" \"a5\" info=4,40,5,50\n"
            "  3 \"a6\" \"a7\" info=6,60,7,70\n"
            "  4 \"a8\" info=8,80\n");
  // The range is cut to the list: rows 3 to 99 become 3 and 4, and the call still succeeds.
  EXPECT_EQ(hstDialog_listBoxSelectCells(list, 3, 99, -1, -1, 1, 0), HST_SUCCESS);
  EXPECT_EQ(hstDialog_listBoxSelectCells(list, 1, 1, 5, 9, 1, 0), HST_SUCCESS);  // no such column
  // The fifth and sixth arguments name column 1 and ask for the selection to be removed. Clearing
  // one cell takes row 0 out of the selection, which leaves rows 3 and 4.
  EXPECT_EQ(hstDialog_listBoxSelectCells(list, 0, 0, 1, 1, 0, 0), HST_SUCCESS);
  int count = 0;
  ListCellIndex* cells = nullptr;
  ASSERT_EQ(hstDialog_listBoxGetSelections(&count, &cells, list), HST_SUCCESS);
  // One entry per selected row and not per cell: rows 3 and 4 hold three cells between them.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(cells[0].row, 3);
  EXPECT_EQ(cells[1].row, 4);
  EXPECT_EQ(hstDialog_listBoxIsCellSelected(list, 4, -1), 1);
  EXPECT_EQ(hstDialog_listBoxIsCellSelected(list, 4, 2), 0);
  EXPECT_EQ(hstDialog_listBoxIsCellSelected(list, 1, 0), 0);
  int first = 0, last = 0;
  EXPECT_EQ(hstDialog_listBoxGetSelectRange(&first, &last, nullptr, nullptr, list), HST_SUCCESS);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(last, 4);

  // Rows deleted behind the list: the selection past the new end goes once the list is told.
  StringList* members = hstDialog_listBoxGetStrListP(list);
  // Deletes from member 6 to the end. Six members remain, which make rows 0 to 2, so the selected
  // rows 3 and 4 no longer exist.
  ASSERT_EQ(hstStringList_deleteMember(members, 6, -1), HST_SUCCESS);
  ASSERT_EQ(hstDialog_listBoxNRowsChanged(list), HST_SUCCESS);
  EXPECT_EQ(hstDialog_listBoxGetSelectRange(&first, nullptr, nullptr, nullptr, list), HST_SUCCESS);
  // An empty selection is no error: the call succeeds and gives -1.
  EXPECT_EQ(first, -1);
  EXPECT_EQ(hstDialog_listBoxLastCellClicked(nullptr, nullptr, list), HST_ERR_NOT_FOUND);
  EXPECT_THAT(g.events, IsEmpty());  // outside a user's action nothing is reported yet
}

TEST_F(ListDialogTest, AListChangedByAnotherItemsHookHearsOfItAfterTheAction) {
  std::string error;
  ASSERT_EQ(hst::dialog::pickMenuEntry(db_, kListMenu, 101, &error), HST_SUCCESS) << error;
  // Message 71 goes to the list although the user acted on the menu, and it comes after the menu's
  // own message because the selections are compared once the action is over.
  EXPECT_THAT(g.events, ElementsAre("54 pMen 9 a1 c1", "71 lBox 51 changed=1"));
  EXPECT_NE(hst::dialog::describeDialog(db_).find("[0] lBox 51, 5 rows, selected {0,1,2,3,4}"),
            std::string::npos);
  int id = 0, index = 0, entry = 0;
  EXPECT_EQ(hstDialog_menuBarGetSelection(0, &id, &index, &entry, raw(kListMenu)), HST_SUCCESS);
  EXPECT_EQ(id, 9);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(entry, 101);

  // Its own hook's changes (on 56) are its own: no message comes back.
  g.events.clear();
  ASSERT_EQ(hstDialog_itemSynch(db_, kColumns), HST_SUCCESS);
  EXPECT_THAT(g.events, ElementsAre("56 lBox 51"));

  // A hook that hands a list new rows and selects one builds what the list shows: nothing is reported.
  g.events.clear();
  int count = rec_.count;
  ASSERT_EQ(hst::dialog::pickMenuEntry(db_, kListMenu, 103, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 pMen 9 a1 c1"));
  EXPECT_NE(hst::dialog::describeItem(db_, kByInfo).find("2 rows, selected {1}"), std::string::npos);
  // lBox 53 is bound to the count, but a row selected while its content is being rebuilt is not a
  // user's choice, so the field must stay as it was.
  EXPECT_EQ(rec_.count, count);
}

TEST_F(ListDialogTest, ALevelListShowsTheLevelsAndEditsThePublishedMask) {
  // No row is selected although bit 40 is set in the mask: that is level 41, and the design has
  // levels 1 and 2.
  EXPECT_EQ(hst::dialog::describeItem(db_, kLevels),
            "[1] lvLs 52, 2 rows, selected {} <- testMask\n  0 \"One\" info=1\n  1 \"Two\" info=2\n");
  RawItemHdr* inner = hstDialog_levelListGetListBoxP(raw(kLevels));
  ListModel* model = hstDialog_listBoxGetListModelP(inner);
  ASSERT_EQ(hstListModel_getRowCount(model), 2);
  int32_t id = 0;
  ASSERT_EQ(
      hstListCell_getInfoField(&id, hstListRow_getCellAtIndex(hstListModel_getRowAtIndex(model, 1), 0), 0),
      HST_SUCCESS);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(hstListModel_getRowAtIndex(model, 2), nullptr);

  std::string error;
  ASSERT_EQ(hst::dialog::selectRows(db_, kLevels, {1}, 1, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 lvLs 52 a1 c1", "71 lvLs 52 changed=1"));
  // Level numbers start at 1 and bits at 0: row 1 shows level 2, which is bit 1.
  EXPECT_EQ(hstBitMask_testBit(mask_, 1), 1);
  EXPECT_EQ(hstBitMask_testBit(mask_, 0), 0);
  EXPECT_EQ(hstBitMask_testBit(mask_, 40), 1);  // a level the list does not show keeps its bit
  int row = -1;
  EXPECT_EQ(hstDialog_listBoxLastCellClicked(&row, nullptr, inner), HST_SUCCESS);
  EXPECT_EQ(row, 1);

  // The mask changed behind the list, and the handle replaced: a synchronisation shows the new one.
  hstBitMask_free(&mask_);
  hstBitMask_create(&mask_, 0);
  hstBitMask_ensureCapacity(mask_, 8);
  hstBitMask_setAll(mask_, 1);
  ASSERT_EQ(hstDialog_itemSynch(db_, kLevels), HST_SUCCESS);
  EXPECT_NE(hst::dialog::describeItem(db_, kLevels).find("selected {0,1}"), std::string::npos);

  // A menu's hook selecting every row: the mask follows after the action, and the list hears of it.
  hstBitMask_setAll(mask_, 0);
  ASSERT_EQ(hstDialog_itemSynch(db_, kLevels), HST_SUCCESS);
  g.events.clear();
  ASSERT_EQ(hst::dialog::pickMenuEntry(db_, kListMenu, 102, &error), HST_SUCCESS) << error;
  EXPECT_THAT(g.events, ElementsAre("54 pMen 9 a1 c1", "71 lvLs 52 changed=1"));
  EXPECT_EQ(hstBitMask_testBit(mask_, 0) + hstBitMask_testBit(mask_, 1), 2);
}

TEST_F(ListDialogTest, AListBoundByAnInfoFieldWritesAndShowsIt) {
  std::string error;
  rec_.count = 102;
  ASSERT_EQ(hstDialog_itemSynch(db_, kByInfo), HST_SUCCESS);
  // The rows carry 100, 101 and 102 in their second info field, so 102 selects row 2.
  EXPECT_NE(hst::dialog::describeItem(db_, kByInfo).find("selected {2}"), std::string::npos);
  hst::dialog::setItemJournalSink(journalSink);
  g.events.clear();
  ASSERT_EQ(hst::dialog::selectRows(db_, kByInfo, {1}, 2, &error), HST_SUCCESS) << error;
  EXPECT_EQ(rec_.count, 101);
  EXPECT_THAT(g.journaled, ElementsAre("testRec.count"));
  // For a bound list the field is written and journaled first, so message 61 stands before the
  // button message 54; the double click adds 59 at the end.
  EXPECT_THAT(g.events, ElementsAre("61 lBox 53", "54 lBox 53 a1 c2", "71 lBox 53 changed=1", "59 lBox 53"));
  rec_.count = 7;  // no row carries it: nothing is selected
  ASSERT_EQ(hstDialog_itemSynch(db_, kByInfo), HST_SUCCESS);
  EXPECT_NE(hst::dialog::describeItem(db_, kByInfo).find("selected {}"), std::string::npos);
}

TEST_F(ListDialogTest, ApplicationValuesColourIconsAndMenusBeforeAPick) {
  DialogAppValue v{};
  // Nothing has been stored yet, so the call fails and leaves the kind at none.
  EXPECT_EQ(hstDialog_itemGetApplicationValue(&v, raw(kAppValue)), HST_ERROR);
  EXPECT_EQ(v.kind, HST_APPVALUE_NONE);
  EXPECT_EQ(hstDialog_menuBarGetSelection(0, nullptr, nullptr, nullptr, raw(kListMenu)), HST_ERROR);
  EXPECT_EQ(hstDialog_menuBarGetSelection(0, nullptr, nullptr, nullptr, raw(kColumns)), HST_ERROR);
  EXPECT_NE(hstDialog_menuBarGetMenu(raw(kListMenu), 0), nullptr);
  EXPECT_EQ(hstDialog_menuBarGetMenu(raw(kColumns), 0), nullptr);

  // A hook that keeps the value itself: the bound field still follows, and the change is the hook's word.
  std::string error;
  ASSERT_EQ(hst::dialog::setValue(db_, kAppValue, 5, &error), HST_SUCCESS) << error;
  // The hook reported the value as handled, yet the 5 must also reach the bound field and not just
  // the item's application value.
  EXPECT_EQ(rec_.flag, 5);
  ASSERT_EQ(hstDialog_itemGetApplicationValue(&v, raw(kAppValue)), HST_SUCCESS);
  EXPECT_EQ(v.kind, HST_APPVALUE_INT);
  EXPECT_EQ(v.intValue, 5);

  DialogItem* colour = &raw(kAppValue)->item;
  EXPECT_EQ(hst::dialog::describeItem(db_, kAppValue).find(", icon"), std::string::npos);
  // With -1 as second argument the third, 7, becomes the icon. The next call gives 12 there, and
  // 12 is used over the same 7.
  ASSERT_EQ(hstDialog_colorIconPopupUpdate2(colour, -1, 7, 0, 1, nullptr), HST_SUCCESS);
  EXPECT_NE(hst::dialog::describeItem(db_, kAppValue).find(", icon 7\n"), std::string::npos);
  ASSERT_EQ(hstDialog_colorIconPopupUpdate2(colour, 12, 7, 0, 1, nullptr), HST_SUCCESS);
  EXPECT_NE(hst::dialog::describeItem(db_, kAppValue).find(", icon 12\n"), std::string::npos);
}

TEST_F(ListDialogTest, PushButtonsOpenAndCloseDialogsAndHooksCanPressThem) {
  RawItemHdr* opener = raw(kOpener);
  ASSERT_EQ(hstDialog_itemSetEnabledState(db_, kOpener, 0, 0), HST_SUCCESS);
  // A disabled button gives a general error and an item of another type a bad argument, so a
  // caller can tell the two apart.
  EXPECT_EQ(hstDialog_pushButtonActivate(opener), HST_ERROR);
  EXPECT_EQ(hstDialog_pushButtonActivate(raw(kColumns)), HST_ERR_BAD_ARG);
  ASSERT_EQ(hstDialog_itemSetEnabledState(db_, kOpener, 1, 0), HST_SUCCESS);
  {
    hst::system::TaskScope scope(task_);
    EXPECT_EQ(hstDialog_pushButtonActivate(opener), HST_SUCCESS);
  }
  // The press closed the dialog that owns the button, so opener and db_ are stale from here on and
  // the checks go by dialog id.
  EXPECT_EQ(hstDialog_find(5, nullptr), nullptr);  // closed by its button
  EXPECT_NE(hstDialog_find(4, nullptr), nullptr);  // and the dialog it opens is open
  EXPECT_EQ(g.events.front(), "54 pBtn 54 a1 c1");
}

TEST_F(ListDialogTest, TheMainDialogsClosingCommandClosesTheTasksOtherDialogs) {
  hst::system::TaskScope scope(task_);
  ASSERT_NE(hstDialog_open(0, 4), nullptr);
  // The number is not one the test registered, so its effect comes from the dialog code itself.
  // Queueing has no effect yet; the dialogs close when the queue is run on the next line.
  ASSERT_EQ(hstDialog_cmdNumberQueue(0, 0x79020000, "TEST", 1), HST_SUCCESS);
  hst::parse::runQueuedCommands();
  EXPECT_EQ(hstDialog_find(4, nullptr), nullptr);
  EXPECT_EQ(hstDialog_find(5, nullptr), nullptr);
}

}  // namespace
