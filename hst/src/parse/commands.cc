/*
 * Turns typed lines and queued command numbers into calls of the handlers that tasks registered.
 * runKeyin matches a line against the words each task loaded, passes the number found to
 * runCommandNumber, and then drains the queue. Dialog code adds to that queue through
 * hstDialog_cmdNumberQueue, and the commands wait there until runQueuedCommands is called with no
 * task handler running. The shared CommandState holds the queue, the nesting depth and the current
 * number, which plug-ins read through hstCommandNumberP. A task's words and handlers are set
 * separately, so words can exist for a number that has no handler.
 */
#include "parse/commands.h"

#include <hst/parse.h>

#include <strings.h>

#include <cstdio>
#include <deque>
#include <map>

#include "resource/rscdefs.h"
#include "system/task.h"

namespace hst::parse {
namespace {

// Holds a plain pointer to the task, so forgetCommands must remove a task's entries before the
// task is destroyed.
struct QueuedCommand {
  system::Task* task;
  uint32_t number;
};

struct CommandState {
  uint32_t current = 0;  // what hstCommandNumberP shows
  int depth = 0;         // nesting of running commands
  std::deque<QueuedCommand> queue;
  std::map<uint32_t, HostCommand> hostCommands;  // numbers the host answers itself
  QueuedCommandSink sink = nullptr;
  // The command words each task loaded with hstParse_loadCommandTable, by the task's serial (a task made
  // later at the same address does not inherit them); dropped by forgetCommands.
  std::map<uint64_t, std::vector<resource::CommandDef>> words;
};

CommandState& state() {
  static CommandState s;
  return s;
}

// The command words `task` loaded; none when it loaded no table.
const std::vector<resource::CommandDef>& wordsOf(const system::Task* task) {
  // A shared empty vector, so that a reference can be returned for a task without a table.
  static const std::vector<resource::CommandDef> kNone;
  const auto& words = state().words;
  auto it = words.find(task->serial);
  return it == words.end() ? kNone : it->second;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The words of `line` with the offset just past each word.
struct Word {
  std::string text;
  size_t end;
};

// Stops after `limit` words. With limit 2, "a b c" gives "a" with end 1 and "b" with end 3; the
// rest of the line is not looked at.
std::vector<Word> splitWords(const std::string& line, size_t limit) {
  std::vector<Word> words;
  size_t i = 0;
  while (words.size() < limit) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    words.push_back({line.substr(start, i - start), i});
  }
  return words;
}

const HstCommandNumber* findHandler(const system::Task* task, uint32_t number) {
  if (task->commandHandlers == nullptr) return nullptr;
  // The table ends at a row whose number and function are both zero. A row with a number but no
  // function does not end it and is passed over.
  for (const HstCommandNumber* row = task->commandHandlers; row->func != nullptr || row->number != 0; ++row)
    if (row->number == number && row->func != nullptr) return row;
  return nullptr;
}

std::string hexNumber(uint32_t number) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", number);
  return text;
}

}  // namespace

StatusInt runCommandNumber(system::Task* task, uint32_t number, const char* unparsed) {
  const HstCommandNumber* row = nullptr;
  if (task != nullptr) {
    row = findHandler(task, number);
  } else {
    // Without a task, the first one in task order that has a handler for the number runs it.
    for (system::Task* t : system::tasks())
      if ((row = findHandler(t, number)) != nullptr) {
        task = t;
        break;
      }
  }
  CommandState& s = state();
  if (row == nullptr) {
    auto host = s.hostCommands.find(number);
    // The host's handler needs a task to act on, so a call without one fails here even when the
    // host knows the number.
    if (host == s.hostCommands.end() || task == nullptr) return HST_ERR_NOT_FOUND;
    // Shown as running, as a task's command is: what it does (closing the task's dialogs) is its own.
    CommandNumberScope running(number);
    host->second(task);
    return HST_SUCCESS;
  }
  // The previous number is put back afterwards, so a command that runs another sees its own number
  // again. While depth is above zero, runQueuedCommands returns at once, which keeps queued
  // commands from starting inside this handler.
  uint32_t previous = s.current;
  s.current = number;
  ++s.depth;
  {
    system::TaskScope scope(task);
    row->func(unparsed != nullptr ? unparsed : "");
  }
  --s.depth;
  s.current = previous;
  return HST_SUCCESS;
}

StatusInt runKeyin(const std::string& line, std::string* error) {
  // The longest run of leading words that names a command of any task.
  size_t longest = 0;
  for (system::Task* task : system::tasks())
    for (const resource::CommandDef& def : wordsOf(task)) longest = std::max(longest, def.words.size());
  // No command has more words than `longest`, so further words can only be argument text and need
  // no splitting.
  std::vector<Word> words = splitWords(line, longest);

  system::Task* bestTask = nullptr;
  const resource::CommandDef* best = nullptr;
  for (system::Task* task : system::tasks()) {
    for (const resource::CommandDef& def : wordsOf(task)) {
      if (def.words.empty() || def.words.size() > words.size()) continue;
      // Only a longer match replaces the best one, so between commands of equal length the first
      // in task order wins.
      if (best != nullptr && def.words.size() <= best->words.size()) continue;
      bool same = true;
      for (size_t i = 0; same && i < def.words.size(); ++i)
        same = strcasecmp(def.words[i].c_str(), words[i].text.c_str()) == 0;
      if (same) {
        best = &def;
        bestTask = task;
      }
    }
  }
  if (best == nullptr) {
    if (error != nullptr) {
      std::vector<Word> typed = splitWords(line, 3);
      std::string shown;
      for (const Word& w : typed) shown += (shown.empty() ? "" : " ") + w.text;
      *error = "Unknown command: " + shown;
    }
    return HST_ERR_UNKNOWN_COMMAND;
  }

  // The argument is the rest of the line after the one blank that ends the last command word.
  size_t argStart = words[best->words.size() - 1].end;
  // Only one blank is skipped, and further ones belong to the argument: for "place line  5"
  // matched on two words, end is 10 and the argument is " 5".
  if (argStart < line.size()) ++argStart;
  std::string unparsed = line.substr(std::min(argStart, line.size()));

  // `best` points into the task's word table, which a handler may replace by loading another. It
  // is read again only on failure, when no handler has run.
  if (runCommandNumber(bestTask, best->number, unparsed.c_str()) != HST_SUCCESS) {
    if (error != nullptr) {
      std::string shown;
      for (const std::string& w : best->words) shown += (shown.empty() ? "" : " ") + w;
      *error = "Command not available: " + shown + " (" + hexNumber(best->number) + ")";
    }
    return HST_ERR_NOT_FOUND;
  }
  runQueuedCommands();
  return HST_SUCCESS;
}

void runQueuedCommands() {
  CommandState& s = state();
  if (s.depth > 0) return;
  while (!s.queue.empty()) {
    // Copied and removed before it runs, because the command may itself add to either end of the
    // queue. What it adds is run by this same loop.
    QueuedCommand next = s.queue.front();
    s.queue.pop_front();
    if (s.sink) s.sink(next.task, next.number);
    // A number that no task handles (another application's, say) is dropped quietly.
    runCommandNumber(next.task, next.number, "");
  }
}

CommandNumberScope::CommandNumberScope(uint32_t number) : previous_(state().current) {
  state().current = number;
}

CommandNumberScope::~CommandNumberScope() {
  state().current = previous_;
}

void setHostCommand(uint32_t number, HostCommand handler) {
  if (handler)
    state().hostCommands[number] = handler;
  else
    state().hostCommands.erase(number);
}

size_t queuedCommandCount() {
  return state().queue.size();
}

void setQueuedCommandSink(QueuedCommandSink sink) {
  state().sink = sink;
}

std::string commandWords(const system::Task* task, uint32_t number) {
  // Asks each task in turn and takes the first that has words for the number.
  if (task == nullptr) {  // queued for whichever task handles it
    for (const system::Task* each : system::tasks())
      if (std::string words = commandWords(each, number); !words.empty()) return words;
    return "";
  }
  for (const resource::CommandDef& def : wordsOf(task)) {
    if (def.number != number) continue;
    std::string words;
    for (const std::string& w : def.words) words += (words.empty() ? "" : " ") + w;
    return words;
  }
  return "";
}

std::string describeCommands() {
  std::string out;
  for (const system::Task* task : system::tasks()) {
    for (const resource::CommandDef& def : wordsOf(task)) {
      std::string words;
      for (const std::string& w : def.words) words += (words.empty() ? "" : " ") + w;
      char line[160];
      std::snprintf(line, sizeof line, "%-32s %-10s%s\n", words.c_str(), hexNumber(def.number).c_str(),
                    findHandler(task, def.number) != nullptr ? "" : "  (not available)");
      out += line;
    }
  }
  return out;
}

// Reads the task's serial, so the task must still exist. Other tasks' queued commands stay.
void forgetCommands(system::Task* task) {
  std::erase_if(state().queue, [task](const QueuedCommand& q) { return q.task == task; });
  task->commandHandlers = nullptr;
  state().words.erase(task->serial);
}

// The host's own commands are kept; only what tasks and the sink's owner set up is cleared.
void resetCommands() {
  CommandState& s = state();
  s.queue.clear();
  s.current = 0;
  s.depth = 0;
  s.sink = nullptr;
  s.words.clear();
}

}  // namespace hst::parse

extern "C" {

// Points into the one static state, so the address stays the same for the whole run while the
// number behind it changes.
const uint32_t* const hstCommandNumberP = &hst::parse::state().current;

StatusInt hstParse_loadCommandTable(RscFileHandle rscFile) {
  hst::system::Task* task = hst::system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  hst::resource::CommandTableDef table;
  StatusInt status = hst::resource::load(rscFile, 1, table);
  if (status != HST_SUCCESS) return status;
  // Replaces all words the task loaded earlier; a failed load returns before this and leaves them
  // as they were.
  hst::parse::state().words[task->serial] = std::move(table.commands);
  return HST_SUCCESS;
}

StatusInt hstSystem_registerCommandNumbers(const HstCommandNumber* table) {
  hst::system::Task* task = hst::system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  if (table == nullptr) return HST_ERR_BAD_ARG;
  // Only the pointer is kept, so the table must outlive its use by the task. A second call
  // replaces the first table.
  task->commandHandlers = table;
  return HST_SUCCESS;
}

StatusInt hstDialog_cmdNumberQueue(int atFront, uint32_t number, const char* taskId, int fromUser) {
  (void)fromUser;
  hst::system::Task* task = taskId != nullptr ? hst::system::findTask(taskId) : hst::system::currentTask();
  if (task == nullptr) return HST_ERR_NO_TASK;
  auto& queue = hst::parse::state().queue;
  // Commands put at the front run in reverse order of queuing: A then B, both at the front, run as
  // B, A.
  if (atFront)
    queue.push_front({task, number});
  else
    queue.push_back({task, number});
  return HST_SUCCESS;
}

}  // extern "C"
