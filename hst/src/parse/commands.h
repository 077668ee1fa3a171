// The command parser's dispatch: key-ins to command numbers to the handlers that tasks registered, and the
// queue of commands that run once the current call into a plug-in has returned.
#pragma once

#include <hst/base.h>

#include <cstdint>
#include <string>

namespace hst::system {
struct Task;
}  // namespace hst::system

namespace hst::parse {

// Runs one key-in line. Returns HST_SUCCESS when a handler ran, HST_ERR_UNKNOWN_COMMAND when the words match
// no command of any task, HST_ERR_NOT_FOUND when they match a command that has no registered handler; `error`
// then holds a message naming the key-in. Runs the queued commands afterwards.
StatusInt runKeyin(const std::string& line, std::string* error);

// Runs command `number` of `task` (any task's when null) with `unparsed` as its argument, inside the task's
// scope, with hstCommandNumberP showing the number; a number the task has no handler for that the host
// answers itself (setHostCommand) runs the host's. Returns HST_ERR_NOT_FOUND when neither has that number.
StatusInt runCommandNumber(system::Task* task, uint32_t number, const char* unparsed);

// Command numbers the host answers itself for a task that has no handler of its own for them, such as the
// number a plug-in's main dialog queues when it closes. `handler` null removes one.
using HostCommand = void (*)(system::Task* task);
void setHostCommand(uint32_t number, HostCommand handler);

// While alive, hstCommandNumberP shows `number` (the host calling a tool's functions on behalf of the command
// that started it).
class CommandNumberScope {
 public:
  explicit CommandNumberScope(uint32_t number);
  ~CommandNumberScope();
  CommandNumberScope(const CommandNumberScope&) = delete;
  CommandNumberScope& operator=(const CommandNumberScope&) = delete;

 private:
  uint32_t previous_;
};

// Runs the queued commands, oldest first (those queued with atFront first of all), until the queue is empty.
// Does nothing when called from inside a command: the outermost caller drains the queue.
void runQueuedCommands();

// Called just before a queued command runs, with its task and number: the journal records the commands that
// a user's dialog action queued. Null removes it.
using QueuedCommandSink = void (*)(system::Task* task, uint32_t number);
void setQueuedCommandSink(QueuedCommandSink sink);

// The command words of `task` (null: of any task) that reach `number` ("PICKATTR EXECUTE"), or "" when none
// do.
std::string commandWords(const system::Task* task, uint32_t number);

// Number of commands waiting in the queue.
size_t queuedCommandCount();

// The command words of every task, for HELP: one line per command, "WORDS  0xNUMBER".
std::string describeCommands();

// Drops the queue and forgets the task's commands (called when a task unloads).
void forgetCommands(system::Task* task);
void resetCommands();

}  // namespace hst::parse
