#include "console.h"

#include <strings.h>

#include <editline/readline.h>
#include <hst/dialog.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>

#include "command_args.h"
#include "host/console_services.h"
#include "journal_recording.h"
#include "status_bar.h"
#include "util/file_output.h"
#include "util/strings.h"

namespace hst {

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
  host::setOutputLines([this](const std::string& line) { out_ << line << '\n'; });
}

Console::~Console() {
  host::setOutputLines(nullptr);
}

bool Console::fail(const std::string& message) {
  out_.flush();  // keeps the error after the output of the lines before it
  err_ << where_ << "error: " << util::oneLine(message)
       << std::endl;  // one line, whatever a name in it holds
  return false;
}

int Console::start(const ConsoleOptions& options) {
  int failures = 0;
  if (options.script == "-" || options.script.empty())
    script_ = "/dev/stdin";  // a file redirected to standard input is guarded too
  else
    script_ = options.script;
  // Checked before the drawing opens: the journal must not replace it, even if it does not open.
  const bool journalClash = !options.journal.empty() && util::sameFile(options.journal, options.design);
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
  while (host::takeJournalFailure(&failure)) failures += !fail(failure);
  return failures;
}

bool Console::runLine(const std::string& rawLine) {
  std::string line = rawLine;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::string trimmed = util::trim(line);
  if (trimmed.empty() || trimmed[0] == '#') return true;

  size_t wordEnd = trimmed.find_first_of(" \t");
  std::string word = trimmed.substr(0, wordEnd);
  std::string args = wordEnd == std::string::npos ? "" : trimmed.substr(wordEnd + 1);
  const Command* command = nullptr;
  for (const Command& each : kCommands)
    if (strcasecmp(each.name, word.c_str()) == 0) command = &each;
  // What the journal cannot hold is not run while one is recorded: its replay would differ.
  if ((command == nullptr || journaled(word)) && host::journalActive() &&
      trimmed.find_first_of("\r\n") != std::string::npos)
    return fail("a line holding a carriage return cannot be journaled");
  if (command != nullptr) {
    const bool kept = journaled(word);
    const bool asks = asksToLoseChanges(word);
    if (!asks && strcasecmp(word.c_str(), "REPLY") != 0) flushHeldReplies();
    // The replies queued before the held ones: a question takes those first.
    const size_t olderReplies = host::queuedReplies() - std::min(host::queuedReplies(), heldReplies_.size());
    refusedByAnswer_ = false;
    const uint64_t newest = newestDialog();
    RunningCommand running(trimmed, kept);
    bool ok = (this->*command->run)(args);
    running.finished();
    if (asks) settleHeldReplies(olderReplies);
    if (ok && host::journalActive() && kept) {
      if (strcasecmp(word.c_str(), "REPLY") == 0)
        heldReplies_.push_back(trimmed);
      else
        host::recordJournalLine(trimmed);
    }
    if (kept) noteReplayedDialogs(newest);
    // What the command queued (a button's command, say) runs now, as a front end runs it after the click.
    host::runQueuedCommands();
    return ok;
  }

  // Not a host command: a key-in, as typed (leading blanks aside).
  std::string error;
  std::string keyin = line.substr(line.find_first_not_of(" \t"));
  flushHeldReplies();
  if (host::journalActive()) host::recordJournalLine(keyin);
  const uint64_t newest = newestDialog();
  const bool ok = host::runKeyin(keyin, &error) == HST_SUCCESS;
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
  while (host::takeJournalFailure(&failure)) ok = fail(failure);
  showCountChange(before);
  return ok;
}

bool Console::quit(const std::string&) {
  // Edits not saved are lost with the console: asked as OPEN asks, no by default.
  if (host::hasUnsavedChanges()) {
    const std::string drawing = host::drawingFile().empty() ? "The drawing" : host::drawingFile();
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
  if (host::journalActive())
    for (const std::string& line : held) host::recordJournalLine(line);
}

void Console::settleHeldReplies(size_t olderReplies) {
  size_t drop = 0;
  if (refusedByAnswer_) {
    // Replies are taken oldest first; the held ones (those typed before the line, and a person's answer
    // given while it waited) are the newest queued.
    const size_t queued = olderReplies + heldReplies_.size(), now = host::queuedReplies();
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
    if (!util::trim(line).empty()) add_history(line.c_str());
    if (!execute(line)) ++failures;
  }
  return failures;
}

}  // namespace hst
