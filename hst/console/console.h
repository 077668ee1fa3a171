// The console: the host's key-in line. It reads lines from a terminal (with line editing and history), from a
// script file or from standard input, and runs each one: first as a host command (PRINT, SET, OPEN, ...),
// which inspect and drive the host, and otherwise as a key-in through the command parser, exactly as typed.
//
// Results go to `out`; errors to `err` as one line each, after which the console goes on.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hst {

// What the console starts with: the program's options (main.cc reads them from the command line).
struct ConsoleOptions {
  std::string design;             // --design FILE: the drawing to open first
  std::string script;             // --script FILE, or "-" for standard input; empty: interactive or stdin
  std::vector<std::string> apps;  // --app PLUGIN (repeatable): plug-ins to load after the drawing
  std::string journal;            // --journal FILE: record a journal from the start
  bool serve = false;             // --serve: serve the page instead of reading lines (serve.h)
  int port = 0;                   // --port N: the page's port, 0 for a free one
};

class Console {
 public:
  Console(std::ostream& out, std::ostream& err);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Opens the drawing and loads the plug-ins that the options name; a failure is reported and the console
  // goes on. Returns the number of failures.
  int start(const ConsoleOptions& options);

  // Runs one line. Returns false when it failed (the failure has been reported). Blank lines and lines
  // starting with '#' do nothing. When the line changed the selection set or the display set (an execute),
  // the message field then shows the new count: "7 elements selected", "7 elements displayed".
  bool execute(const std::string& line);

  // Reads and runs lines until the end of the input or QUIT. Returns the number of lines that failed. With a
  // `name`, an error names the script and the line: "keyins.txt:12: error: ...".
  int runStream(std::istream& in, const std::string& name = "");

  // False when start was given a drawing and could not open it.
  bool designOpened() const { return designOpened_; }

  // Reads lines from the terminal with line editing and history until end of input or QUIT.
  int runInteractive();

  bool quitRequested() const { return quit_; }

  // One line per host command: its usage and what it does.
  static std::string help();

  // The host command words (PRINT, SET, ...), for completion.
  static std::vector<std::string> commandWords();

 private:
  struct Command;
  static const Command kCommands[];

  bool runLine(const std::string& line);
  bool print(const std::string& args);
  bool set(const std::string& args);
  bool open(const std::string& args);
  bool showHelp(const std::string& args);
  bool load(const std::string& args);
  bool unload(const std::string& args);
  bool levels(const std::string& args);
  bool elements(const std::string& args);
  bool dialogs(const std::string& args);
  bool closeDialog(const std::string& args);
  bool press(const std::string& args);
  bool toggle(const std::string& args);
  bool value(const std::string& args);
  bool typeIn(const std::string& args);
  bool select(const std::string& args);
  bool click(const std::string& args);
  bool menu(const std::string& args);
  bool context(const std::string& args);
  bool selection(const std::string& args);
  bool display(const std::string& args);
  bool locate(const std::string& args);
  bool accept(const std::string& args);
  bool reset(const std::string& args);
  bool file(const std::string& args);
  bool queries(const std::string& args);
  bool journal(const std::string& args);
  bool openDialog(const std::string& args);
  bool reply(const std::string& args);
  bool view(const std::string& args);
  bool change(const std::string& args);
  bool deleteSelected(const std::string& args);
  bool undo(const std::string& args);
  bool redo(const std::string& args);
  bool exportSelected(const std::string& args);
  bool save(const std::string& args);
  // Prints "changed <N> elements" or "deleted <N> elements", and the locked ones left alone.
  void showEditCount(const char* done, size_t acted, size_t skipped);
  bool quit(const std::string& args);
  // The lines that ask before changes not saved are lost (OPEN, SAVE, QUIT, EXIT).
  static bool asksToLoseChanges(const std::string& word);
  // Fails the line with `message`, a refusal that a question's answer caused.
  bool refuseByAnswer(const std::string& message);
  // Journals the REPLY lines held back; after an asking line, less the replies a refusal took.
  void flushHeldReplies();
  void settleHeldReplies(size_t olderReplies);
  // Points at the element whose file position `args` gives (and an optional view) as a user would, and prints
  // the locate's verdict. False (reported) for bad arguments or no element there.
  bool pointAt(const std::string& args, const char* usage, bool* accepted);
  bool fail(const std::string& message);

  std::ostream& out_;
  std::ostream& err_;
  bool quit_ = false;
  bool designOpened_ = true;
  bool refusedByAnswer_ = false;          // the running line was refused by a question's answer
  std::vector<std::string> heldReplies_;  // REPLY lines not journaled yet (see flushHeldReplies)
  std::string where_;                     // "<script>:<line>: " while a script runs
  std::string
      script_;  // the script being read (standard input: /dev/stdin), which a journal must not replace
};

}  // namespace hst
