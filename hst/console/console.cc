#include "console.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <editline/readline.h>
#include <hst/dialog.h>
#include <hst/model.h>
#include <hst/output.h>
#include <hst/view.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <set>
#include <sstream>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "dialog/actions.h"
#include "dialog/dialogs.h"
#include "dxf/dxf.h"
#include "edit/design_writer.h"
#include "edit/dxf_writer.h"
#include "edit/edits.h"
#include "edit/export.h"
#include "element_list.h"
#include "host/loader.h"
#include "host/reset.h"
#include "import/import.h"
#include "journal/journal.h"
#include "keyin_reference.h"
#include "locate/locate.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "render/render.h"
#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "select/selection.h"
#include "serve.h"
#include "settings_listing.h"
#include "system/task.h"
#include "tool/tool.h"
#include "util/file_output.h"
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

// What a number of the console's commands stands for, and the values it may take.
struct NumberKind {
  const char* what;
  int64_t low;
  int64_t high;
};
constexpr NumberKind kDialogId{"a dialog id", INT32_MIN, INT32_MAX};
constexpr NumberKind kItemIndex{"an item index", INT32_MIN, INT32_MAX};
constexpr NumberKind kActionCode{"an action code", INT32_MIN, INT32_MAX};
constexpr NumberKind kItemValue{"a value", INT64_MIN, INT64_MAX};
constexpr NumberKind kRow{"a row", INT32_MIN, INT32_MAX};
constexpr NumberKind kFilePosition{"a file position", 0, UINT32_MAX};
constexpr NumberKind kView{"a view", INT32_MIN, INT32_MAX};
constexpr NumberKind kReply{"a reply", INT32_MIN, INT32_MAX};
constexpr NumberKind kClicks{"a click count", 1, 2};
constexpr NumberKind kPort{"a port", 0, 65535};

bool parseNumber(const std::string& text, const NumberKind& kind, int64_t* value, std::string* error);

// True while a host command that the journal does not keep runs (a dialog action): what it causes that a
// replay would not repeat by itself, a dialog's close or a command it queued, is journaled as it happens.
bool inUnjournaledCommand = false;

// The opening serials of the open dialogs that a journaled line opened, which a replay opens too: only their
// closes are journaled (a dialog a push button opened is not opened by the replay, so neither is it closed).
std::set<uint64_t> replayedDialogs;

// The host command being run, as typed: a dialog action that journals itself is recorded as this line.
std::string runningLine;

// The highest opening serial among the open dialogs.
uint64_t newestDialog() {
  uint64_t newest = 0;
  for (const DialogBox* db : dlg::openDialogs()) newest = std::max(newest, db->serial);
  return newest;
}

// Notes the dialogs opened since `newest` as ones a replay opens.
void noteReplayedDialogs(uint64_t newest) {
  if (!journalActive()) return;
  for (const DialogBox* db : dlg::openDialogs())
    if (db->serial > newest) replayedDialogs.insert(db->serial);
}

// While a journal is recorded, a user's change of a bound dialog item goes into it as the assignment that
// replays it.
void journalItemChange(DialogBox*, RawItemHdr* item) {
  if (!journalActive() || item->def.access.empty()) return;
  std::string value, error;
  if (cexpr::formatAccess(item->def.access, &value, &error) == HST_SUCCESS)
    recordJournalLine("SET " + item->def.access + " = " + value);
}

// True when `value`, the text of field `access`, is the handle of a resource file open now (the plug-in's
// settings file): it means nothing to a replay, and could name another file there.
bool holdsOpenFileHandle(const std::string& access, const std::string& value) {
  cexpr::Access a;
  uint64_t handle = 0;
  return cexpr::resolveAccess(access, &a, nullptr) == HST_SUCCESS && a.field != nullptr &&
         a.field->type == rsc::FieldType::UInt32 &&
         std::from_chars(value.data(), value.data() + value.size(), handle).ec == std::errc() &&
         handle != 0 && rsc::isOpen(static_cast<RscFileHandle>(handle));
}

// While a journal is recorded, a field that a user's action changed without journaling it (a button's bulk
// edit) goes into it as the assignment that replays it; never a file's handle.
void journalFieldChange(const std::string& access) {
  if (!journalActive()) return;
  std::string value, error;
  if (BitMask** mask = dlg::findBitMaskVariable(access))
    value = dlg::formatBitMask(*mask);
  else if (cexpr::formatAccess(access, &value, &error) != HST_SUCCESS)
    return;
  if (holdsOpenFileHandle(access, value)) return;  // the replay's own action opens its file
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

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A close is journaled when a user's action caused it directly: not when a command caused it (its key-in is
// journaled: the Execute button's PICKATTR EXECUTE closes dialog 6), nor when the hooks of a close that is
// journaled caused it (closing the main dialog closes the cell dialogs).
bool journalDialogClose(DialogBox* db, int actionCode, bool repeated) {
  const bool replayed = replayedDialogs.erase(db->serial) != 0;
  if (!journalActive() || !inUnjournaledCommand || !replayed || repeated || *hstCommandNumberP != 0)
    return false;
  recordJournalLine("CLOSE " + std::to_string(hstDialog_getId(db)) + " " + std::to_string(actionCode));
  return true;
}

// A user's action on an item marked `journal` in a dialog the replay opens: the line that ran it is its
// journal, and what it causes is the replay's to repeat.
bool journalDialogAction(DialogBox* db) {
  if (!journalActive() || !inUnjournaledCommand || replayedDialogs.count(db->serial) == 0) return false;
  recordJournalLine(runningLine);
  inUnjournaledCommand = false;
  return true;
}

// A dialog that a hook opened during a user's action (a push button's): the replay has no line that opens
// it, so its opening is journaled as the host command that repeats it. A dialog that a command opened (a
// key-in, a queued command, the sampling tool's data point) is opened again by that command's own line.
void journalDialogOpen(DialogBox* db) {
  if (!journalActive() || !inUnjournaledCommand || *hstCommandNumberP != 0 || db->owner == nullptr) return;
  recordJournalLine("OPENDIALOG " + std::to_string(db->id) + " " + db->owner->id);
  replayedDialogs.insert(db->serial);
}

void journalQueuedCommand(Task* task, uint32_t number) {
  if (!journalActive() || !inUnjournaledCommand) return;
  std::string words = commandWords(task, number);
  if (!words.empty()) recordJournalLine(words);
}

// Host commands whose lines a journal keeps, so that replaying it repeats their effect.
bool journaled(const std::string& word) {
  // A data point, a reset and the answers queued for message boxes and file dialogs are input a replay needs
  // as much as the key-ins.
  // The edits and the files they write are replayed too, so that a replay saves the same drawing.
  for (const char* kept : {"SET", "OPEN", "LOAD", "UNLOAD", "OPENDIALOG", "ACCEPT", "RESET", "REPLY", "FILE",
                           "CHANGE", "DELETE", "UNDO", "REDO", "SAVE", "EXPORT"})
    if (strcasecmp(word.c_str(), kept) == 0) return true;
  return false;
}

// The first lines of a journal: what a replay on a fresh host needs to start where the recording did. The
// open drawing, then the plug-ins (loaded after it, so that they take their start values from it), then
// every published field and bit mask as it stands.
void recordJournalPrologue() {
  if (!designFileName().empty()) recordJournalLine("OPEN " + designFileName());
  for (const Task* task : tasks()) recordJournalLine("LOAD " + task->libraryPath);
  for (const cexpr::Variable* variable : cexpr::variables()) {
    for (const rsc::FieldDesc& field : variable->type.fields) {
      const std::string name = variable->name + "." + field.name;
      const bool text = field.type == rsc::FieldType::Char && field.count > 1;
      for (uint32_t i = 0; i < (text ? 1 : field.count); ++i) {
        const std::string access = text || field.count == 1 ? name : name + "[" + std::to_string(i) + "]";
        std::string value, error;
        if (cexpr::formatAccess(access, &value, &error) != HST_SUCCESS) continue;
        // A handle of an open file is left out, with a note.
        if (holdsOpenFileHandle(access, value)) {
          recordJournalLine("# " + access + " holds the handle of an open file: not repeated");
          continue;
        }
        recordJournalLine("SET " + access + " = " + value);
      }
    }
  }
  // A published bit mask (the plug-in's level selection) as well.
  for (const std::string& name : dlg::bitMaskVariableNames())
    if (BitMask** mask = dlg::findBitMaskVariable(name))
      recordJournalLine("SET " + name + " = " + dlg::formatBitMask(*mask));
}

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
  target->rest = trim(target->rest);
  return true;
}

// Reads a whole decimal or 0x hexadecimal integer (with an optional sign) of `kind`; nothing wraps.
bool parseNumber(const std::string& text, const NumberKind& kind, int64_t* value, std::string* error) {
  const std::string t = trim(text);
  size_t i = t.empty() || (t[0] != '-' && t[0] != '+') ? 0 : 1;
  const bool negative = i == 1 && t[0] == '-';
  int base = 10;
  if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(t.data() + i, t.data() + t.size(), magnitude, base);
  if (i >= t.size() || end != t.data() + t.size() || ec == std::errc::invalid_argument) {
    *error = "\"" + t + "\" is not an integer (" + kind.what + ")";
    return false;
  }
  constexpr uint64_t kLowest = uint64_t{1} << 63;  // the magnitude of INT64_MIN
  const bool representable = ec == std::errc() && magnitude <= (negative ? kLowest : uint64_t{INT64_MAX});
  const int64_t v = !representable                     ? 0
                    : negative && magnitude == kLowest ? INT64_MIN
                    : negative                         ? -static_cast<int64_t>(magnitude)
                                                       : static_cast<int64_t>(magnitude);
  if (!representable || v < kind.low || v > kind.high) {
    *error = t + " is out of range for " + kind.what + " (" + std::to_string(kind.low) + " to " +
             std::to_string(kind.high) + ")";
    return false;
  }
  *value = v;
  return true;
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

// Why dialog `id` of the current task's own resource file did not open, in the form "<file>: <place>:
// <what>" when the file is at fault; otherwise the dialog's own hooks refused it.
std::string dialogFailure(const Task* task, int id) {
  const std::string dialog = "dialog " + std::to_string(id);
  RscFileHandle file = 0;
  StatusInt status = rsc::resolveHandle(0, &file);
  const std::string path = status == HST_SUCCESS ? rsc::filePath(file) : task->rscPath;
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
  rsc::DialogDef def;
  switch (status = rsc::load(file, id, def)) {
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
  return writeFileAtomically(fileArgument(rest.substr(1)), text, error);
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
    {"OPENDIALOG", &Console::openDialog, "OPENDIALOG <dialog id> [<plug-in task>]",
     "open a plug-in's dialog as its push button would (journals use it)"},
    {"REPLY", &Console::reply, "REPLY <reply>", "answer the next message box with <reply>"},
    {"CHANGE", &Console::change, "CHANGE LEVEL|COLOR|STYLE|WEIGHT <value>",
     "give the selected elements a level (name), colour, line style (number or name) or weight"},
    {"DELETE", &Console::deleteSelected, "DELETE", "delete the selected elements"},
    {"UNDO", &Console::undo, "UNDO", "undo the last CHANGE or DELETE"},
    {"REDO", &Console::redo, "REDO", "redo the last step undone"},
    {"EXPORT", &Console::exportSelected, "EXPORT <file>",
     "write the selection set as a .csv or .json list, or its entities as a .dxf"},
    {"SAVE", &Console::save, "SAVE [<file>]",
     "write the drawing to its file, or to <file> (.json; .dxf for one read from DXF)"},
    {"VIEW", &Console::view, "VIEW <view> <file> [--size <width>x<height>] [--window <x1> <y1> <x2> <y2>]",
     "draw a view as PNG, SVG or PDF by the file's suffix"},
    {"HELP", &Console::showHelp, "HELP [<key-in>]",
     "list the host commands and the plug-ins' key-ins, or describe one key-in"},
    {"QUIT", &Console::quit, "QUIT", "leave the console (asks first over edits not saved)"},
    {"EXIT", &Console::quit, "EXIT", "leave the console (asks first over edits not saved)"},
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
  err_ << where_ << "error: " << oneLine(message) << std::endl;  // one line, whatever a name in it holds
  return false;
}

int Console::start(const ConsoleOptions& options) {
  int failures = 0;
  if (options.script == "-" || options.script.empty())
    script_ = "/dev/stdin";  // a file redirected to standard input is guarded too
  else
    script_ = options.script;
  // Checked before the drawing opens: the journal must not replace it, even if it does not open.
  const bool journalClash = !options.journal.empty() && sameFile(options.journal, options.design);
  if (journalClash)
    failures += !fail("the journal would replace " + options.journal + ", the drawing to open");
  if (!options.design.empty()) {
    designOpened_ = open(options.design);
    if (!designOpened_) ++failures;
  }
  for (const std::string& app : options.apps)
    if (!load(app)) ++failures;
  // Started last, its first lines open the drawing and load the plug-ins as these options did.
  if (!options.journal.empty() && !journalClash && !journal(options.journal)) ++failures;
  std::string failure;
  while (takeJournalFailure(&failure)) failures += !fail(failure);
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
  const Command* command = nullptr;
  for (const Command& each : kCommands)
    if (strcasecmp(each.name, word.c_str()) == 0) command = &each;
  // What the journal cannot hold is not run while one is recorded: its replay would differ.
  if ((command == nullptr || journaled(word)) && journalActive() &&
      trimmed.find_first_of("\r\n") != std::string::npos)
    return fail("a line holding a carriage return cannot be journaled");
  if (command != nullptr) {
    const bool kept = journaled(word);
    const bool asks = asksToLoseChanges(word);
    if (!asks && strcasecmp(word.c_str(), "REPLY") != 0) flushHeldReplies();
    // The replies queued before the held ones: a question takes those first.
    const size_t olderReplies =
        dlg::queuedMessageBoxReplies() - std::min(dlg::queuedMessageBoxReplies(), heldReplies_.size());
    refusedByAnswer_ = false;
    const bool outer = inUnjournaledCommand;
    const uint64_t newest = newestDialog();
    inUnjournaledCommand = !kept;
    const std::string outerLine = runningLine;
    runningLine = trimmed;
    bool ok = (this->*command->run)(args);
    runningLine = outerLine;
    if (asks) settleHeldReplies(olderReplies);
    if (ok && journalActive() && kept) {
      if (strcasecmp(word.c_str(), "REPLY") == 0)
        heldReplies_.push_back(trimmed);
      else
        recordJournalLine(trimmed);
    }
    if (kept) noteReplayedDialogs(newest);
    // What the command queued (a button's command, say) runs now, as a front end runs it after the click.
    runQueuedCommands();
    inUnjournaledCommand = outer;
    return ok;
  }

  // Not a host command: a key-in, as typed (leading blanks aside).
  std::string error;
  std::string keyin = line.substr(line.find_first_not_of(" \t"));
  flushHeldReplies();
  if (journalActive()) recordJournalLine(keyin);
  const uint64_t newest = newestDialog();
  const bool ok = runKeyin(keyin, &error) == HST_SUCCESS;
  noteReplayedDialogs(newest);
  if (!ok) return fail(error);
  return true;
}

bool Console::execute(const std::string& rawLine) {
  const SetCounts before;
  bool ok;
  try {
    ok = runLine(rawLine);
  } catch (const std::bad_alloc&) {
    // Memory ran out for this line (a drawing too large, say): the session and its work go on.
    ok = fail("out of memory; the line was not completed");
  }
  // A journal line that could not be written fails the line that wrote it.
  std::string failure;
  while (takeJournalFailure(&failure)) ok = fail(failure);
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
  // Edits not saved are lost with the drawing: the person is asked first, and no is the answer by default.
  if (edit::hasUnsavedChanges()) {
    const std::string drawing = designFileName().empty() ? "The drawing" : designFileName();
    const std::string question =
        drawing + " has changes that are not saved. Open " + name + " and lose them?";
    if (hstDialog_openMessageBox(HST_MSGBOX_NOYES, question.c_str(), 3) != HST_REPLY_YES)
      return refuseByAnswer(
          name + " not opened: " + drawing +
          " has changes that are not saved (SAVE them, or REPLY 4 before OPEN to lose them)");
  }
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
  // A journal loads its plug-ins by library path: one that is loaded from there already (the journal replayed
  // with --app) is taken as it is.
  for (const Task* task : tasks())
    if (task->libraryPath == name && name.find('/') != std::string::npos && extra.empty()) return true;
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
  int64_t id, index = -1;
  std::string error;
  if (!parseNumber(idText, kDialogId, &id, &error) ||
      (!indexText.empty() && !parseNumber(indexText, kItemIndex, &index, &error)) || !extra.empty())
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
  if (idText.empty()) return fail("usage: CLOSE <dialog id> [<action code>]");
  int64_t id, action = 1;
  std::string error;
  if (!parseNumber(idText, kDialogId, &id, &error) ||
      (!actionText.empty() && !parseNumber(actionText, kActionCode, &action, &error)))
    return fail(error);
  DialogBox* db = hstDialog_find(static_cast<int>(id), nullptr);
  if (db == nullptr) return fail("dialog " + idText + " is not open");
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
  int64_t v;
  if (!parseItemTarget(args, &t, &error)) return fail(error);
  if (t.rest.empty()) return fail("usage: VALUE <dialog id> <item index> <value>");
  if (!parseNumber(t.rest, kItemValue, &v, &error)) return fail(error);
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
    int64_t row;
    if (!parseNumber(word, kRow, &row, &error)) return fail(error);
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
  int64_t row, clicks = 1;
  if (!parseNumber(rowText, kRow, &row, &error) ||
      (!clicksText.empty() && !parseNumber(clicksText, kClicks, &clicks, &error)) || !extra.empty())
    return fail("usage: CLICK <dialog id> <item index> <row> [<clicks>: 1 or 2]");
  if (dlg::selectRows(t.db, t.index, {static_cast<int>(row)}, static_cast<int>(clicks), &error) !=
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
  std::string error;
  out_ << describeSettingsFile(&error);
  return error.empty() || fail(error);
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
  if (positionText.empty() || !extra.empty()) return fail(usage);
  int64_t position, view = 0;
  std::string error;
  if (!parseNumber(positionText, kFilePosition, &position, &error) ||
      (!viewText.empty() && !parseNumber(viewText, kView, &view, &error)))
    return fail(error);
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
  // A journal starts empty: it must not replace the drawing or the script in use.
  if (sameFile(name, designFileName()))
    return fail("the journal would replace " + name + ", the open drawing");
  if (sameFile(name, script_)) return fail("the journal would replace " + name + ", the script being read");
  for (const Task* task : tasks())
    if (sameFile(name, task->libraryPath) || sameFile(name, task->rscPath))
      return fail("the journal would replace " + name + ", a file of plug-in " + task->id);
  for (const std::string& path : rsc::openFilePaths())
    if (sameFile(name, path)) return fail("the journal would replace " + name + ", an open resource file");
  if (startJournal(name) != HST_SUCCESS)
    return fail("cannot write the journal " + name + ": " + std::strerror(errno));
  dlg::setItemJournalSink(journalItemChange);
  dlg::setFieldJournalSink(journalFieldChange);
  dlg::setCloseJournalSink(journalDialogClose);
  dlg::setOpenJournalSink(journalDialogOpen);
  dlg::setActionJournalSink(journalDialogAction);
  replayedDialogs.clear();
  setQueuedCommandSink(journalQueuedCommand);
  recordJournalPrologue();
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
  Task* task = nullptr;
  if (!taskText.empty()) {
    task = findTask(taskText);
    if (task == nullptr) return fail("no plug-in is loaded as " + taskText);
  } else if (tasks().size() == 1) {
    task = tasks().front();
  } else {
    return fail(tasks().empty() ? "no plug-in is loaded"
                                : "name the plug-in: OPENDIALOG <dialog id> <plug-in task>");
  }
  {
    TaskScope scope(task);
    if (hstDialog_open(0, static_cast<int>(id)) == nullptr)
      return fail(dialogFailure(task, static_cast<int>(id)));
  }
  return true;
}

bool Console::reply(const std::string& args) {
  if (trim(args).empty()) return fail("usage: REPLY <reply>");
  int64_t value;
  std::string error;
  if (!parseNumber(args, kReply, &value, &error)) return fail(error);
  dlg::queueMessageBoxReply(static_cast<int>(value));
  return true;
}

bool Console::view(const std::string& args) {
  static const char kUsage[] =
      "usage: VIEW <view> <file> [--size <width>x<height>] [--window <x1> <y1> <x2> <y2>]";
  std::istringstream words(args);
  std::string viewText, path, word;
  words >> viewText >> path;
  int64_t viewNumber;
  std::string error;
  if (!parseNumber(viewText, kView, &viewNumber, &error) || path.empty() || path.rfind("--", 0) == 0)
    return fail(kUsage);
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
      const NumberKind side{"a side", 1, render::kMaxSide};
      int64_t w, h;
      if (x == std::string::npos || !parseNumber(size.substr(0, x), side, &w, &error) ||
          !parseNumber(size.substr(x + 1), side, &h, &error))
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
  size_t drawn = 0;
  if (render::drawView(static_cast<int>(viewNumber), path, options, &error, &drawn) != HST_SUCCESS)
    return fail(error);
  out_ << "view " << viewNumber << " -> " << path << " (" << options.width << "x" << options.height << ", "
       << drawn << " elements drawn)\n";
  return true;
}

namespace {

// The model whose elements an edit acts on: the selection set's, or the active one while nothing is selected.
DgnModelRefP editModel() {
  DgnModelRefP model = selectionModel();
  return model != nullptr ? model : hstModelRef_getActive();
}

// A value of CHANGE COLOR, STYLE or WEIGHT: BYLEVEL, BYCELL, their numbers, or a number from low to high.
struct SymbologyKind {
  const char* what;   // "a colour"
  const char* range;  // "0 to 255"
  uint32_t byLevel, byCell;
  int64_t low, high;  // the numbers other than the two
};
constexpr SymbologyKind kColorValue{"a colour", "0 to 255", HST_COLOR_BYLEVEL, HST_COLOR_BYCELL, 0, 255};
constexpr SymbologyKind kWeightValue{"a weight", "0 to 31", HST_WEIGHT_BYLEVEL, HST_WEIGHT_BYCELL, 0, 31};
constexpr SymbologyKind kStyleValue{"a line style",
                                    "a number below 2147483646, or a line style's name",
                                    static_cast<uint32_t>(HST_STYLE_BYLEVEL),
                                    static_cast<uint32_t>(HST_STYLE_BYCELL),
                                    INT32_MIN,
                                    HST_STYLE_BYCELL - 1};

// Reads `text` as `kind`: true with *value set; false with *error naming the value and what is accepted.
// `numeric` is set when the text is a number at all (a style may then still be a name).
bool parseSymbology(const std::string& text, const SymbologyKind& kind, uint32_t* value, bool* numeric,
                    std::string* error) {
  *numeric = false;
  if (strcasecmp(text.c_str(), "BYLEVEL") == 0) return *value = kind.byLevel, true;
  if (strcasecmp(text.c_str(), "BYCELL") == 0) return *value = kind.byCell, true;
  const std::string accepted = std::string(kind.range) + ", BYLEVEL (" + std::to_string(kind.byLevel) +
                               ") or BYCELL (" + std::to_string(kind.byCell) + ")";
  int64_t number = 0;
  std::string why;
  const NumberKind any{kind.what, INT64_MIN, INT64_MAX};
  if (!parseNumber(text, any, &number, &why)) {
    *numeric = why.find("out of range") != std::string::npos;
    *error = "\"" + text + "\" is not " + kind.what + ": expected " + accepted;
    return false;
  }
  *numeric = true;
  if (number == int64_t{kind.byLevel} || number == int64_t{kind.byCell} ||
      (number >= kind.low && number <= kind.high)) {
    *value = static_cast<uint32_t>(number);
    return true;
  }
  *error = text + " is not " + kind.what + ": expected " + accepted;
  return false;
}

}  // namespace

void Console::showEditCount(const char* done, size_t acted, size_t skipped) {
  out_ << done << ' ' << acted << " elements\n";
  if (skipped != 0)
    out_ << "left " << skipped << " locked elements unchanged (locked, or on a locked level)\n";
}

bool Console::change(const std::string& args) {
  static const char kUsage[] = "usage: CHANGE LEVEL <name> | COLOR <n> | STYLE <n|name> | WEIGHT <n>";
  const std::string text = trim(args);
  const size_t space = text.find_first_of(" \t");
  const std::string fieldWord = text.substr(0, space);
  const std::string valueText = space == std::string::npos ? "" : fileArgument(text.substr(space + 1));
  if (valueText.empty()) return fail(kUsage);
  DgnModelRefP model = editModel();
  edit::Field field;
  uint32_t value = 0;
  std::string error;
  bool numeric = false;
  if (strcasecmp(fieldWord.c_str(), "LEVEL") == 0) {
    field = edit::Field::kLevel;
    const Level* level = findLevelByName(model, valueText);
    int64_t id = 0;
    std::string why;
    if (level == nullptr && parseNumber(valueText, NumberKind{"a level id", 1, 65535}, &id, &why))
      level = findLevel(model, static_cast<uint32_t>(id));
    if (level == nullptr)
      return fail("no level \"" + valueText + "\" in model \"" + model->name + "\" (LEVELS lists them)");
    value = level->id;
  } else if (strcasecmp(fieldWord.c_str(), "COLOR") == 0 || strcasecmp(fieldWord.c_str(), "COLOUR") == 0) {
    field = edit::Field::kColor;
    if (!parseSymbology(valueText, kColorValue, &value, &numeric, &error)) return fail(error);
  } else if (strcasecmp(fieldWord.c_str(), "WEIGHT") == 0) {
    field = edit::Field::kWeight;
    if (!parseSymbology(valueText, kWeightValue, &value, &numeric, &error)) return fail(error);
  } else if (strcasecmp(fieldWord.c_str(), "STYLE") == 0) {
    field = edit::Field::kStyle;
    if (!parseSymbology(valueText, kStyleValue, &value, &numeric, &error)) {
      if (numeric) return fail(error);
      // A name: the model's line style of that name, exactly, or else the one that name names in any case.
      const LineStyle* found = nullptr;
      int inAnyCase = 0;
      for (const LineStyle& style : model->lineStyles) {
        if (style.name == valueText) {
          found = &style;
          break;
        }
        if (equalsNoCase(style.name, valueText) && ++inAnyCase == 1) found = &style;
      }
      if (found == nullptr || (found->name != valueText && inAnyCase > 1))
        return fail("no line style \"" + valueText + "\" in model \"" + model->name + "\": expected " +
                    kStyleValue.range + ", BYLEVEL or BYCELL");
      value = static_cast<uint32_t>(found->number);
    }
  } else {
    return fail("CHANGE takes LEVEL, COLOR, STYLE or WEIGHT, not \"" + fieldWord + "\"; " + kUsage);
  }
  edit::EditCount count;
  if (edit::changeSelection(field, value, "CHANGE " + text, &count, &error) != HST_SUCCESS)
    return fail("CHANGE: " + error);
  showEditCount("changed", count.acted, count.skipped);
  if (count.shared != 0)
    out_ << "left " << count.shared
         << " block components as their blocks have them (a DXF block is shared by every INSERT of it; "
            "its entities BYBLOCK, or on layer 0, follow the INSERT)\n";
  return true;
}

bool Console::deleteSelected(const std::string& args) {
  if (!trim(args).empty()) return fail("usage: DELETE (it deletes the selected elements)");
  edit::EditCount count;
  std::string error;
  if (edit::deleteSelection("DELETE", &count, &error) != HST_SUCCESS) return fail("DELETE: " + error);
  showEditCount("deleted", count.acted, count.skipped);
  if (count.shared != 0)
    out_ << "left " << count.shared
         << " block components (a DXF block is shared by every INSERT of it: DELETE the INSERT's cell)\n";
  return true;
}

bool Console::undo(const std::string& args) {
  if (!trim(args).empty()) return fail("usage: UNDO");
  std::string what;
  size_t elements = 0;
  if (!edit::undo(&what, &elements)) return fail("nothing to undo");
  out_ << "undone: " << what << " (" << elements << " elements)\n";
  return true;
}

bool Console::redo(const std::string& args) {
  if (!trim(args).empty()) return fail("usage: REDO");
  std::string what;
  size_t elements = 0;
  if (!edit::redo(&what, &elements)) return fail("nothing to redo");
  out_ << "redone: " << what << " (" << elements << " elements)\n";
  return true;
}

// True when the drawing was read from DXF (its file, or a model the DXF import made).
bool drawingFromDxf() {
  if (isDxfPath(designFileName())) return true;
  for (DgnModelRefP model : designModels())
    if (model->dxfHandleLimit != 0) return true;
  return false;
}

bool Console::exportSelected(const std::string& args) {
  const std::string name = fileArgument(args);
  if (name.empty()) return fail("usage: EXPORT <file>: a .csv, .json or .dxf file");
  size_t rows = 0;
  std::string error;
  if (isDxfPath(name)) {
    if (!drawingFromDxf())
      return fail(name + ": only a drawing read from DXF exports DXF; EXPORT writes .csv and .json");
    if (edit::exportDxfSelection(name, &rows, &error) != HST_SUCCESS) return fail(error);
    out_ << "exported " << rows << " entities to " << name << '\n';
    return true;
  }
  if (edit::exportSelection(name, &rows, &error) != HST_SUCCESS) return fail(error);
  out_ << "exported " << rows << " elements to " << name << '\n';
  return true;
}

bool Console::save(const std::string& args) {
  const std::string name = fileArgument(args);
  const std::string current = designFileName();
  const std::string target = name.empty() ? current : name;
  const bool dxf = drawingFromDxf();
  if (target.empty()) return fail("the drawing has no file yet: SAVE <file>.json");
  if (dxf && !isDxfPath(target))
    return fail(target + ": a drawing read from DXF is saved as DXF; SAVE writes .dxf files");
  if (!dxf && isDxfPath(target))
    return fail(target + ": a design file is not saved as DXF; SAVE writes .json files");
  if (!dxf && !name.empty() && edit::exportFormatOf(target) != edit::ExportFormat::kJson)
    return fail(target + ": SAVE writes design files, named .json");
  // The file the drawing came from, rewritten by another program since: replacing it loses that work.
  const bool ontoOwnFile = target == current || sameFile(target, current);
  const FileStamp now = fileStamp(current);
  if (ontoOwnFile && designFileStamp().known && now.known && !(now == designFileStamp())) {
    const std::string question =
        current + " was changed by another program since it was opened. Replace it with this drawing?";
    if (hstDialog_openMessageBox(HST_MSGBOX_NOYES, question.c_str(), 3) != HST_REPLY_YES)
      return refuseByAnswer(
          current +
          ": changed by another program since it was opened; not saved (REPLY 4 before SAVE "
          "replaces it, SAVE <file> writes another file)");
  }
  FileStamp stamp;
  std::string error;
  const StatusInt written =
      dxf ? edit::writeDxfFile(target, &stamp, &error) : edit::writeDesignFile(target, &stamp, &error);
  if (written != HST_SUCCESS) return fail(error);
  setDesignFile(target, stamp);
  edit::markSaved();
  out_ << "saved " << target << '\n';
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
  // Edits not saved are lost with the console: asked as OPEN asks, no by default.
  if (edit::hasUnsavedChanges()) {
    const std::string drawing = designFileName().empty() ? "The drawing" : designFileName();
    const std::string question = drawing + " has changes that are not saved. Quit and lose them?";
    if (hstDialog_openMessageBox(HST_MSGBOX_NOYES, question.c_str(), 3) != HST_REPLY_YES)
      return refuseByAnswer(
          "not quit: " + drawing +
          " has changes that are not saved (SAVE them, or REPLY 4 before QUIT to lose them)");
  }
  quit_ = true;
  return true;
}

// --- Replies to the questions before changes are lost
//
// A REPLY is journaled only when the next line runs: a line that the reply refused (an OPEN, SAVE or QUIT
// answered no) did nothing, and leaves neither itself nor the reply it took in the journal, so that a replay
// does not keep that reply queued for a later question.

bool Console::asksToLoseChanges(const std::string& word) {
  for (const char* asking : {"OPEN", "SAVE", "QUIT", "EXIT"})
    if (strcasecmp(word.c_str(), asking) == 0) return true;
  return false;
}

bool Console::refuseByAnswer(const std::string& message) {
  refusedByAnswer_ = true;
  return fail(message);
}

void Console::flushHeldReplies() {
  std::vector<std::string> held;
  held.swap(heldReplies_);
  if (journalActive())
    for (const std::string& line : held) recordJournalLine(line);
}

void Console::settleHeldReplies(size_t olderReplies) {
  size_t drop = 0;
  if (refusedByAnswer_) {
    // Replies are taken oldest first; the held ones (those typed before the line, and a person's answer
    // given while it waited) are the newest queued.
    const size_t queued = olderReplies + heldReplies_.size(), now = dlg::queuedMessageBoxReplies();
    const size_t taken = queued > now ? queued - now : 0;
    drop = taken > olderReplies ? std::min(taken - olderReplies, heldReplies_.size()) : 0;
  }
  heldReplies_.erase(heldReplies_.begin(), heldReplies_.begin() + static_cast<ptrdiff_t>(drop));
  flushHeldReplies();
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
  int number = 1;
  for (; !quit_; ++number) {
    errno = 0;  // what a failing read leaves there says why
    if (!std::getline(in, line)) break;
    if (!name.empty()) where_ = name + ":" + std::to_string(number) + ": ";
    if (!execute(line)) ++failures;
  }
  where_.clear();
  // A read that fails is no end of the script: the lines after it were never run.
  if (in.bad()) {
    const int why = errno;
    failures += !fail((name.empty() ? std::string("<input>") : name) + ": line " + std::to_string(number) +
                      ": cannot read: " + (why != 0 ? std::strerror(why) : "read error"));
  }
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
      int64_t number = -1;
      std::string why;
      if (!parseNumber(port, kPort, &number, &why)) {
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
        std::cerr << "error: " << options.script << ": is a folder, not a script\n";
        ++failures;
      } else if (!script) {
        std::cerr << "error: " << options.script << ": cannot read the script: " << std::strerror(errno)
                  << '\n';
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
