#include "console.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <editline/readline.h>
#include <hst/dialog.h>
#include <hst/model.h>
#include <hst/output.h>
#include <hst/view.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "dialog/actions.h"
#include "dxf/dxf.h"
#include "journal/journal.h"
#include "keyin_reference.h"
#include "locate/locate.h"
#include "model/design.h"
#include "model/element_list.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "render/render.h"
#include "select/selection.h"
#include "serve.h"
#include "settings_listing.h"
#include "system/forget.h"
#include "system/loader.h"
#include "system/task.h"
#include "tool/tool.h"
#include "util/strings.h"
#include "view/views.h"

#include <cerrno>
#include <cstring>

namespace hst {
namespace {

// A file name argument: the trimmed rest of the line, without surrounding double quotes.
std::string fileArgument(const std::string& args) {
  std::string name = trim(args);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

// The dialog and item index that begin `args`, and the text after them.
struct ItemTarget {
  DialogBox* db = nullptr;
  int index = -1;
  std::string rest;
};

bool parseInt(const std::string& text, long* value);

// While a journal is recorded, a user's change of a bound dialog item goes into it as the assignment that
// replays it.
void journalItemChange(DialogBox*, RawItemHdr* item) {
  if (!journalActive() || item->def.access.empty()) return;
  std::string value, error;
  if (cexpr::formatAccess(item->def.access, &value, &error) == HST_SUCCESS)
    recordJournalLine("SET " + item->def.access + " = " + value);
}

// While a journal is recorded, a field that a user's action changed without journaling it (a button's bulk
// edit) goes into it as the assignment that replays it.
void journalFieldChange(const std::string& access) {
  if (!journalActive()) return;
  std::string value, error;
  if (BitMask** mask = dlg::findBitMaskVariable(access))
    value = dlg::formatBitMask(*mask);
  else if (cexpr::formatAccess(access, &value, &error) != HST_SUCCESS)
    return;
  recordJournalLine("SET " + access + " = " + value);
}

// A published bit mask read or assigned by PRINT and SET; false when `access` names none.
bool bitMaskAccess(const std::string& access, const std::string* assign, std::string* shown,
                   std::string* error, StatusInt* status) {
  BitMask** mask = dlg::findBitMaskVariable(access);
  if (mask == nullptr) return false;
  if (assign) {
    *status = dlg::assignBitMask(*mask, *assign, error);
  } else {
    *shown = dlg::formatBitMask(*mask);
    *status = HST_SUCCESS;
  }
  return true;
}

// Host commands whose lines a journal keeps, so that replaying it repeats their effect.
bool journaled(const std::string& word) {
  return strcasecmp(word.c_str(), "SET") == 0 || strcasecmp(word.c_str(), "OPEN") == 0;
}

bool parseItemTarget(const std::string& args, ItemTarget* target, std::string* error) {
  std::istringstream words(args);
  std::string dialogText, indexText;
  words >> dialogText >> indexText;
  long dialogId, index;
  if (!parseInt(dialogText, &dialogId) || !parseInt(indexText, &index)) {
    *error = "expected a dialog id and an item index";
    return false;
  }
  target->db = hstDialog_find(static_cast<int>(dialogId), nullptr);
  if (target->db == nullptr) {
    *error = "dialog " + dialogText + " is not open";
    return false;
  }
  target->index = static_cast<int>(index);
  std::getline(words, target->rest);
  target->rest = trim(target->rest);
  return true;
}

bool parseInt(const std::string& text, long* value) {
  std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  *value = std::strtol(t.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

// What the status bar shows of the selection set and the display set, to tell the user when it changes.
struct SetCounts {
  uint64_t generation = designGeneration();
  size_t selected = selectionSet().size();
  int selectionDraws = selectionDrawCount();
  size_t displayed = displaySet().size();
  std::string displayViews = displayOnlyViews();
  int viewRedraws = totalViewRedraws();

  static std::string displayOnlyViews() {
    std::string views;
    for (int v = 0; v < HST_VIEW_COUNT; ++v)
      if (viewShowsDisplaySetOnly(v)) views += std::to_string(v) + ",";
    return views;
  }
  static int totalViewRedraws() {
    int redraws = 0;
    for (int v = 0; v < HST_VIEW_COUNT; ++v) redraws += viewRedrawCount(v);
    return redraws;
  }
};

std::string elementCount(size_t n, const char* what) {
  return std::to_string(n) + (n == 1 ? " element " : " elements ") + what;
}

// After a line that redrew the display set or the selection, the status bar's count: "7 elements
// displayed" while views show only the display set (or "all elements displayed" when they stop), else "7
// elements selected". Nothing after a line that opened another drawing.
void showCountChange(const SetCounts& before) {
  SetCounts after;
  if (after.generation != before.generation) return;
  if (after.displayViews != before.displayViews || after.displayed != before.displayed ||
      after.viewRedraws != before.viewRedraws) {
    if (!after.displayViews.empty())
      hstOutput_message(elementCount(after.displayed, "displayed").c_str());
    else if (!before.displayViews.empty() || after.displayed != before.displayed)
      hstOutput_message("all elements displayed");
    return;
  }
  if (after.selected != before.selected || after.selectionDraws != before.selectionDraws)
    hstOutput_message(elementCount(after.selected, "selected").c_str());
}

// Writes `text` to the file named after '>' in `args` ("SELECTION > picked.txt"), or to `out` when `args`
// names none. False with *error set when the file cannot be written or `args` is something else.
bool writeListing(const std::string& args, const std::string& text, std::ostream& out, const char* usage,
                  std::string* error) {
  std::string rest = trim(args);
  if (rest.empty()) {
    out << text;
    return true;
  }
  if (rest[0] != '>' || fileArgument(rest.substr(1)).empty()) {
    *error = std::string("usage: ") + usage;
    return false;
  }
  const std::string name = fileArgument(rest.substr(1));
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (file) file << text;
  if (file) file.close();
  if (!file) {
    *error = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The part of the key-in reference (docs/keyins.md, compiled in) that describes `keyin`: from its heading
// "### `PICKATTR TYPE`" (a heading may name several key-ins) to the next heading. "" when none does.
std::string keyinReference(const std::string& keyin) {
  std::istringstream lines(kKeyinReference);
  std::string part, line;
  bool inPart = false;
  while (std::getline(lines, line)) {
    if (line.rfind("#", 0) == 0) {
      if (inPart) break;
      for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
        size_t close = line.find('`', open + 1);
        if (close == std::string::npos) break;
        if (line.rfind("### ", 0) == 0 && equalsNoCase(line.substr(open + 1, close - open - 1), keyin))
          inPart = true;
        open = close;
      }
    }
    if (inPart) part += line + "\n";
  }
  while (part.size() > 1 && part[part.size() - 2] == '\n') part.pop_back();
  return part;
}

}  // namespace

struct Console::Command {
  const char* name;
  bool (Console::*run)(const std::string& args);
  const char* usage;
  const char* summary;
};

const Console::Command Console::kCommands[] = {
    {"PRINT", &Console::print, "PRINT <access string>",
     "print a published field (selectorGlobals.classMask), or list a record's fields (selectorGlobals)"},
    {"SET", &Console::set, "SET <access string> = <value>", "assign a published field"},
    {"OPEN", &Console::open, "OPEN <design file>", "open another drawing"},
    {"LEVELS", &Console::levels, "LEVELS", "list the levels of the active model, with their colour"},
    {"ELEMENTS", &Console::elements, "ELEMENTS", "list the elements of the active model in file order"},
    {"LOAD", &Console::load, "LOAD <plug-in> [args...]", "load a plug-in and enter it"},
    {"UNLOAD", &Console::unload, "UNLOAD <plug-in>", "unload a plug-in"},
    {"DIALOGS", &Console::dialogs, "DIALOGS [<dialog id> [<item index>]]",
     "list the open dialogs, one dialog's items, or one item with its rows"},
    {"CLOSE", &Console::closeDialog, "CLOSE <dialog id> [<action code>]", "close an open dialog"},
    {"PRESS", &Console::press, "PRESS <dialog id> <item index>", "press a push button"},
    {"TOGGLE", &Console::toggle, "TOGGLE <dialog id> <item index>", "flip a toggle button"},
    {"VALUE", &Console::value, "VALUE <dialog id> <item index> <value>",
     "give a toggle, option button or combo box a value"},
    {"TYPEIN", &Console::typeIn, "TYPEIN <dialog id> <item index> <text>", "type into a text field"},
    {"SELECT", &Console::select, "SELECT <dialog id> <item index> [<row>...]", "select rows of a list box"},
    {"CLICK", &Console::click, "CLICK <dialog id> <item index> <row> [<clicks>]",
     "click one row of a list (2 clicks: a double click)"},
    {"MENU", &Console::menu, "MENU <dialog id> <item index> <entry value>", "pick an entry of a menu"},
    {"CONTEXT", &Console::context, "CONTEXT <dialog id> <item index>", "the context button over an item"},
    {"SELECTION", &Console::selection, "SELECTION [> <file>]", "list the selection set in file order"},
    {"DISPLAY", &Console::display, "DISPLAY [> <file>]",
     "list the display set and the views that show only it"},
    {"LOCATE", &Console::locate, "LOCATE <file position> [<view>]",
     "point at the element at that position, as a user would"},
    {"ACCEPT", &Console::accept, "ACCEPT <file position> [<view>]",
     "point at the element there and accept it for the running tool (a data point)"},
    {"RESET", &Console::reset, "RESET", "the reset button: the running tool's reset"},
    {"FILE", &Console::file, "FILE <path> | FILE CANCEL", "answer the next file dialog"},
    {"QUERIES", &Console::queries, "QUERIES", "the open settings file and its saved queries"},
    {"JOURNAL", &Console::journal, "JOURNAL <file> | OFF", "record a journal of key-ins and assignments"},
    {"REPLY", &Console::reply, "REPLY <reply>", "answer the next message box with <reply>"},
    {"VIEW", &Console::view, "VIEW <view> <file> [--size <width>x<height>] [--window <x1> <y1> <x2> <y2>]",
     "draw a view as PNG, SVG or PDF by the file's suffix"},
    {"HELP", &Console::showHelp, "HELP [<key-in>]",
     "list the host commands and the plug-ins' key-ins, or describe one key-in"},
    {"QUIT", &Console::quit, "QUIT", "leave the console"},
    {"EXIT", &Console::quit, "EXIT", "leave the console"},
};

Console::Console(std::ostream& out, std::ostream& err) : out_(out), err_(err) {
  setOutputSink([this](const OutputEntry& entry) {
    if (entry.kind == OutputKind::Field && entry.text.empty()) return;  // a field cleared: nothing to show
    out_ << describeOutput(entry) << '\n';
  });
}

Console::~Console() {
  setOutputSink(nullptr);
}

bool Console::fail(const std::string& message) {
  out_.flush();  // keeps the error after the output of the lines before it
  err_ << where_ << "error: " << message << std::endl;
  return false;
}

int Console::start(const ConsoleOptions& options) {
  int failures = 0;
  if (!options.journal.empty() && !journal(options.journal)) ++failures;
  if (!options.design.empty()) {
    designOpened_ = open(options.design);
    if (!designOpened_)
      ++failures;
    else if (journalActive())
      recordJournalLine("OPEN " + options.design);
  }
  for (const std::string& app : options.apps)
    if (!load(app)) ++failures;
  return failures;
}

bool Console::runLine(const std::string& rawLine) {
  std::string line = rawLine;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string trimmed = trim(line);
  if (trimmed.empty() || trimmed[0] == '#') return true;

  size_t wordEnd = trimmed.find_first_of(" \t");
  std::string word = trimmed.substr(0, wordEnd);
  std::string args = wordEnd == std::string::npos ? "" : trimmed.substr(wordEnd + 1);
  for (const Command& command : kCommands) {
    if (strcasecmp(command.name, word.c_str()) != 0) continue;
    bool ok = (this->*command.run)(args);
    if (ok && journalActive() && journaled(word)) recordJournalLine(trimmed);
    return ok;
  }

  // Not a host command: a key-in, as typed (leading blanks aside).
  std::string error;
  std::string keyin = line.substr(line.find_first_not_of(" \t"));
  if (journalActive()) recordJournalLine(keyin);
  if (runKeyin(keyin, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::execute(const std::string& rawLine) {
  const SetCounts before;
  bool ok = runLine(rawLine);
  showCountChange(before);
  return ok;
}

bool Console::print(const std::string& args) {
  std::string access = trim(args);
  if (access.empty()) {
    std::string names;
    for (const cexpr::Variable* variable : cexpr::variables()) names += " " + variable->name;
    return fail("usage: PRINT <access string>; published:" + (names.empty() ? std::string(" none") : names));
  }
  // A record alone: its fields, one line each, as access strings name them.
  if (const cexpr::Variable* variable = cexpr::findVariable(access)) {
    for (const rsc::FieldDesc& field : variable->type.fields) {
      out_ << access << '.' << field.name;
      if (field.count != 1) out_ << '[' << field.count << ']';
      out_ << ' ' << rsc::fieldTypeName(field.type) << '\n';
    }
    return true;
  }
  std::string value, error;
  StatusInt status = HST_SUCCESS;
  if (!bitMaskAccess(access, nullptr, &value, &error, &status))
    status = cexpr::formatAccess(access, &value, &error);
  if (status != HST_SUCCESS) return fail(error);
  out_ << access << " = " << value << '\n';
  return true;
}

bool Console::set(const std::string& args) {
  size_t equals = args.find('=');
  if (equals == std::string::npos) return fail("usage: SET <access string> = <value>");
  std::string access = trim(args.substr(0, equals));
  std::string value = trim(args.substr(equals + 1));
  std::string error;
  StatusInt status = HST_SUCCESS;
  if (!bitMaskAccess(access, &value, nullptr, &error, &status))
    status = cexpr::assignAccess(access, value, &error);
  if (status != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::open(const std::string& args) {
  std::string name = fileArgument(args);
  if (name.empty()) return fail("usage: OPEN <design file>");
  std::string error;
  if (isDxfPath(name)) {
    // A DXF drawing says how many of its entities no element kind stands for.
    DxfCounts counts;
    if (openDxfFile(name, &counts, &error) != HST_SUCCESS) return fail(error);
    const std::string note = unmappedNote(name, counts);
    if (!note.empty()) out_ << note << '\n';
  } else if (openDesignFile(name, &error) != HST_SUCCESS) {
    return fail(error);
  }
  runQueuedCommands();
  return true;
}

bool Console::levels(const std::string&) {
  for (const Level& level : hstModelRef_getActive()->levels)
    out_ << level.id << ' ' << level.name << " locked=" << (level.locked ? 1 : 0) << " color=" << level.color
         << '\n';
  return true;
}

bool Console::elements(const std::string&) {
  DgnModelRefP model = hstModelRef_getActive();
  for (uint32_t pos = 0; pos < endPosition(model); pos = nextPosition(model, pos))
    out_ << describeElement(model, pos) << '\n';
  return true;
}

bool Console::load(const std::string& args) {
  std::istringstream words(args);
  std::string name, arg;
  words >> name;
  if (name.empty()) return fail("usage: LOAD <plug-in> [args...]");
  std::vector<std::string> extra;
  while (words >> arg) extra.push_back(arg);
  std::string error;
  if (loadApplication(name, extra, nullptr, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::unload(const std::string& args) {
  std::string name = trim(args);
  Task* task = findTask(name);
  if (task == nullptr) return fail("no plug-in named " + name + " is loaded");
  unloadApplication(task);
  return true;
}

bool Console::dialogs(const std::string& args) {
  std::string text = trim(args);
  if (text.empty()) {
    std::string open = dlg::describeDialogs();
    out_ << (open.empty() ? "no dialog is open\n" : open);
    return true;
  }
  std::istringstream words(text);
  std::string idText, indexText, extra;
  words >> idText >> indexText >> extra;
  long id, index = -1;
  if (!parseInt(idText, &id) || (!indexText.empty() && !parseInt(indexText, &index)) || !extra.empty())
    return fail("usage: DIALOGS [<dialog id> [<item index>]]");
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
  if (indexText.empty()) {
    out_ << dlg::describeDialog(db);
    return true;
  }
  if (hstDialog_itemGetByIndex(db, static_cast<int>(index)) == nullptr)
    return fail("dialog " + idText + " has no item " + indexText);
  out_ << dlg::describeItem(db, static_cast<int>(index));
  return true;
}

bool Console::closeDialog(const std::string& args) {
  std::istringstream words(args);
  std::string idText, actionText;
  words >> idText >> actionText;
  long id, action = 1;
  if (!parseInt(idText, &id) || (!actionText.empty() && !parseInt(actionText, &action)))
    return fail("usage: CLOSE <dialog id> [<action code>]");
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
  std::string error;
  if (dlg::closeDialog(db, static_cast<int>(action), &error) != HST_SUCCESS) return fail(error);
  runQueuedCommands();
  return true;
}

bool Console::press(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || dlg::pressButton(t.db, t.index, 1, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::toggle(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || dlg::toggle(t.db, t.index, &error) != HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::value(const std::string& args) {
  ItemTarget t;
  std::string error;
  long v;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  if (!parseInt(t.rest, &v)) return fail("usage: VALUE <dialog id> <item index> <value>");
  if (dlg::setValue(t.db, t.index, v, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::typeIn(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error) || dlg::typeText(t.db, t.index, t.rest, &error) != HST_SUCCESS)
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
    long row;
    if (!parseInt(word, &row)) return fail("usage: SELECT <dialog id> <item index> [<row>...]");
    rows.push_back(static_cast<int>(row));
  }
  if (dlg::selectRows(t.db, t.index, rows, 1, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::click(const std::string& args) {
  ItemTarget t;
  std::string error;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  std::istringstream words(t.rest);
  std::string rowText, clicksText, extra;
  words >> rowText >> clicksText >> extra;
  long row, clicks = 1;
  if (!parseInt(rowText, &row) || (!clicksText.empty() && !parseInt(clicksText, &clicks)) || !extra.empty() ||
      clicks < 1 || clicks > 2)
    return fail("usage: CLICK <dialog id> <item index> <row> [<clicks>: 1 or 2]");
  if (dlg::selectRows(t.db, t.index, {static_cast<int>(row)}, static_cast<int>(clicks), &error) !=
      HST_SUCCESS)
    return fail(error);
  return true;
}

bool Console::menu(const std::string& args) {
  ItemTarget t;
  std::string error;
  long entry;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  if (!parseInt(t.rest, &entry)) return fail("usage: MENU <dialog id> <item index> <entry value>");
  if (dlg::pickMenuEntry(t.db, t.index, entry, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::context(const std::string& args) {
  ItemTarget t;
  std::string error;
  RawItemHdr* popup = nullptr;
  if (!parseItemTarget(args, &t, &error) || dlg::contextClick(t.db, t.index, &popup, &error) != HST_SUCCESS)
    return fail(error);
  if (popup != nullptr) {
    DialogItem* menuItem = hstDialog_rItemGetItem(popup);
    out_ << "menu " << menuItem->id << " (item " << menuItem->itemIndex << ") shown at item " << t.index
         << '\n';
    for (const rsc::OptionDef& entry : popup->menu.def.entries)
      out_ << "  " << entry.value << " \"" << entry.label << "\"\n";
  }
  return true;
}

bool Console::selection(const std::string& args) {
  std::string error;
  if (!writeListing(args, describeSelection(), out_, "SELECTION [> <file>]", &error)) return fail(error);
  return true;
}

bool Console::display(const std::string& args) {
  std::string error;
  if (!writeListing(args, describeDisplaySet(), out_, "DISPLAY [> <file>]", &error)) return fail(error);
  return true;
}

bool Console::accept(const std::string& args) {
  if (!toolAccepts()) return fail("no tool takes a data point now (start one, such as PICKATTR SAMPLE)");
  bool accepted = false;
  if (!pointAt(args, "usage: ACCEPT <file position> [<view>]", &accepted)) return false;
  if (accepted) acceptToolPoint();
  runQueuedCommands();
  return true;
}

bool Console::reset(const std::string& args) {
  if (!trim(args).empty()) return fail("usage: RESET");
  pressToolReset();
  runQueuedCommands();
  return true;
}

bool Console::file(const std::string& args) {
  std::string path = trim(args);
  if (path.empty()) return fail("usage: FILE <path> | FILE CANCEL");
  if (strcasecmp(path.c_str(), "CANCEL") == 0)
    dlg::queueFileCancel();
  else
    dlg::queueFileAnswer(path);
  return true;
}

bool Console::queries(const std::string& args) {
  if (!trim(args).empty()) return fail("usage: QUERIES");
  out_ << describeSettingsFile();
  return true;
}

bool Console::locate(const std::string& args) {
  bool accepted = false;
  if (!pointAt(args, "usage: LOCATE <file position> [<view>]", &accepted)) return false;
  runQueuedCommands();
  return true;
}

bool Console::pointAt(const std::string& args, const char* usage, bool* accepted) {
  std::istringstream words(args);
  std::string positionText, viewText, extra;
  words >> positionText >> viewText >> extra;
  long position, view = 0;
  if (!parseInt(positionText, &position) || (!viewText.empty() && !parseInt(viewText, &view)) ||
      !extra.empty())
    return fail(usage);
  LocateResult result;
  StatusInt status =
      offerElement(hstModelRef_getActive(), static_cast<uint32_t>(position), static_cast<int>(view), &result);
  if (status != HST_SUCCESS) return fail("no element starts at file position " + positionText);
  out_ << (result.accepted ? "accepted" : "rejected");
  if (!result.accepted && !result.rejectText.empty()) out_ << ": " << result.rejectText;
  out_ << '\n';
  *accepted = result.accepted;
  return true;
}

bool Console::journal(const std::string& args) {
  std::string name = fileArgument(args);
  if (name.empty()) return fail("usage: JOURNAL <file> | OFF");
  if (strcasecmp(name.c_str(), "OFF") == 0) {
    stopJournal();
    return true;
  }
  if (startJournal(name) != HST_SUCCESS) return fail("cannot write the journal " + name);
  dlg::setItemJournalSink(journalItemChange);
  dlg::setFieldJournalSink(journalFieldChange);
  return true;
}

bool Console::reply(const std::string& args) {
  long value;
  if (!parseInt(args, &value)) return fail("usage: REPLY <reply>");
  dlg::queueMessageBoxReply(static_cast<int>(value));
  return true;
}

bool Console::view(const std::string& args) {
  static const char kUsage[] =
      "usage: VIEW <view> <file> [--size <width>x<height>] [--window <x1> <y1> <x2> <y2>]";
  std::istringstream words(args);
  std::string viewText, path, word;
  words >> viewText >> path;
  long viewNumber;
  if (!parseInt(viewText, &viewNumber) || path.empty() || path.rfind("--", 0) == 0) return fail(kUsage);
  render::ViewOptions options;
  auto number = [](const std::string& text, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*value);
  };
  while (words >> word) {
    if (word == "--size") {
      std::string size;
      words >> size;
      const size_t x = size.find_first_of("xX");
      long w, h;
      if (x == std::string::npos || !parseInt(size.substr(0, x), &w) || !parseInt(size.substr(x + 1), &h) ||
          w < 1 || h < 1 || w > render::kMaxSide || h > render::kMaxSide)
        return fail("--size expects <width>x<height>, each from 1 to " + std::to_string(render::kMaxSide) +
                    (size.empty() ? "" : ", not " + size));
      options.width = static_cast<int>(w), options.height = static_cast<int>(h);
    } else if (word == "--window") {
      std::string c[4];
      words >> c[0] >> c[1] >> c[2] >> c[3];
      double* corner[4] = {&options.x1, &options.y1, &options.x2, &options.y2};
      for (int i = 0; i < 4; ++i)
        if (!number(c[i], corner[i])) return fail("--window expects four numbers <x1> <y1> <x2> <y2>");
      options.window = true;
    } else {
      return fail("unknown option " + word + "; " + kUsage);
    }
  }
  std::string error;
  size_t drawn = 0;
  if (render::drawView(static_cast<int>(viewNumber), path, options, &error, &drawn) != HST_SUCCESS)
    return fail(error);
  out_ << "view " << viewNumber << " -> " << path << " (" << options.width << "x" << options.height << ", "
       << drawn << " elements drawn)\n";
  return true;
}

bool Console::showHelp(const std::string& args) {
  const std::string keyin = trim(args);
  if (!keyin.empty()) {
    std::string part = keyinReference(keyin);
    if (part.empty()) return fail("no key-in \"" + keyin + "\" is described; HELP lists them");
    out_ << part;
    return true;
  }
  out_ << help();
  std::string keyins = describeCommands();
  if (!keyins.empty())
    out_ << "\nKey-ins of the loaded plug-ins (HELP <key-in> describes one, such as HELP PICKATTR TYPE; all "
            "of them: docs/keyins.md):\n"
         << keyins;
  return true;
}

bool Console::quit(const std::string&) {
  quit_ = true;
  return true;
}

std::vector<std::string> Console::commandWords() {
  std::vector<std::string> words;
  for (const Command& command : kCommands) words.push_back(command.name);
  return words;
}

std::string Console::help() {
  std::string text = "Host commands (anything else is a key-in for the loaded plug-ins):\n";
  for (const Command& command : kCommands) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-36s %s\n", command.usage, command.summary);
    text += line;
  }
  return text;
}

int Console::runStream(std::istream& in, const std::string& name) {
  int failures = 0;
  std::string line;
  for (int number = 1; !quit_ && std::getline(in, line); ++number) {
    if (!name.empty()) where_ = name + ":" + std::to_string(number) + ": ";
    if (!execute(line)) ++failures;
  }
  where_.clear();
  return failures;
}

int Console::runInteractive() {
  int failures = 0;
  out_ << "hst console. HELP lists the commands; QUIT leaves.\n";
  while (!quit_) {
    char* input = readline("hst> ");
    if (input == nullptr) break;
    std::string line = input;
    std::free(input);
    if (!trim(line).empty()) add_history(line.c_str());
    if (!execute(line)) ++failures;
  }
  return failures;
}

bool parseConsoleOptions(int argc, char** argv, ConsoleOptions* options, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    if (arg == "--design") {
      if (!value(&options->design)) return false;
    } else if (arg == "--script") {
      if (!value(&options->script)) return false;
    } else if (arg == "--journal") {
      if (!value(&options->journal)) return false;
    } else if (arg == "--app") {
      std::string app;
      if (!value(&app)) return false;
      options->apps.push_back(app);
    } else if (arg == "--serve") {
      options->serve = true;
    } else if (arg == "--port") {
      std::string port;
      if (!value(&port)) return false;
      long number = -1;
      if (!parseInt(port, &number) || number < 0 || number > 65535) {
        *error = "--port needs a number from 0 to 65535";
        return false;
      }
      options->port = static_cast<int>(number);
    } else if (arg == "--help" || arg == "-h") {
      *error = "";
      return false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

int runConsoleMain(int argc, char** argv) {
  ConsoleOptions options;
  std::string error;
  if (!parseConsoleOptions(argc, argv, &options, &error)) {
    if (!error.empty()) std::cerr << "hst: " << error << '\n';
    std::cerr << "usage: hst [--design FILE] [--script FILE|-] [--app PLUGIN]... [--journal FILE] "
                 "[--serve [--port N]]\n";
    return error.empty() ? 0 : 2;
  }
  if (options.serve) return runServer(options);
  int failures;
  {
    Console console(std::cout, std::cerr);
    failures = console.start(options);
    if (!options.design.empty() && !console.designOpened()) {
      // Going on would run every line on the empty drawing instead.
      std::cerr << "hst: stopped: the drawing " << options.design << " could not be opened\n";
      resetHost();
      return 1;
    }
    if (options.script == "-" || (options.script.empty() && !isatty(STDIN_FILENO))) {
      failures += console.runStream(std::cin, "<stdin>");
    } else if (!options.script.empty()) {
      std::ifstream script(options.script);
      struct stat info {};
      if (stat(options.script.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::cerr << "error: cannot read script " << options.script << ": it is a folder\n";
        ++failures;
      } else if (!script) {
        std::cerr << "error: cannot read script " << options.script << ": " << std::strerror(errno) << '\n';
        ++failures;
      } else {
        failures += console.runStream(script, options.script);
      }
    } else {
      failures += console.runInteractive();
    }
  }
  resetHost();
  return failures == 0 ? 0 : 1;
}

}  // namespace hst
