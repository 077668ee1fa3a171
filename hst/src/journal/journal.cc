// The journal: one file open for appending while recording.
#include <hst/journal.h>

#include "cexpr/access.h"
#include "journal/journal.h"
#include "system/task.h"
#include "util/fdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace hst::journal {
namespace {

struct JournalState {
  int fd = -1;
  std::string path;
  off_t committed = 0;             // bytes of whole lines written
  std::string failure;             // what went wrong since takeJournalFailure last asked
  std::set<std::string> assigned;  // access strings of the SET lines since takeJournaledAccesses
  uint64_t keyins = 0;             // lines recorded that are not SET assignments
};

JournalState& state() {
  static JournalState s;
  return s;
}

// Stops the journal after a failed write, keeping what it held before the failing line.
StatusInt failWrite(const std::string& why) {
  JournalState& s = state();
  if (::ftruncate(s.fd, s.committed) != 0) {
    // Nothing more to do: the message says the journal is broken either way.
  }
  s.failure = "cannot write the journal " + s.path + ": " + why + "; the journal is stopped";
  ::close(s.fd);
  s.fd = -1;
  s.path.clear();
  return HST_ERR_IO;
}

bool hasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// The value as SET reads it back: integers in decimal, doubles in the shortest form that reads back the same.
bool formatValue(int valueType, const void* valueP, std::string* out) {
  switch (valueType) {
    case HST_JOURNAL_INT16: {
      int16_t v;
      std::memcpy(&v, valueP, sizeof v);
      *out = std::to_string(v);
      return true;
    }
    case HST_JOURNAL_INT32: {
      int32_t v;
      std::memcpy(&v, valueP, sizeof v);
      *out = std::to_string(v);
      return true;
    }
    case HST_JOURNAL_DOUBLE: {
      double v;
      std::memcpy(&v, valueP, sizeof v);
      char text[64];
      auto [end, ec] = std::to_chars(text, text + sizeof text, v);
      if (ec != std::errc{}) return false;
      *out = std::string(text, end);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

StatusInt startJournal(const std::string& path) {
  stopJournal();
  if (path.empty()) return HST_ERR_BAD_ARG;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return HST_ERR_IO;
  state().fd = fd;
  state().path = path;
  state().committed = 0;
  state().assigned.clear();
  state().keyins = 0;
  return HST_SUCCESS;
}

void stopJournal() {
  JournalState& s = state();
  if (s.fd >= 0 && ::close(s.fd) != 0 && s.failure.empty())
    s.failure = "cannot write the journal " + s.path + ": " + std::strerror(errno);
  s.fd = -1;
  s.path.clear();
  s.committed = 0;
  s.assigned.clear();
  s.keyins = 0;
}

bool journalActive() {
  return state().fd >= 0;
}

const std::string& journalPath() {
  return state().path;
}

StatusInt recordJournalLine(const std::string& line) {
  JournalState& s = state();
  if (s.fd < 0) return HST_ERROR;
  if (hasLineBreak(line)) {
    if (s.failure.empty()) s.failure = "a line holding a line break cannot be journaled";
    return HST_ERR_BAD_ARG;
  }
  // One write per line where the system allows, so that the file grows by whole lines.
  std::string text = line + '\n';
  if (!util::writeFully(s.fd, text.data(), text.size()))
    return failWrite(errno != 0 ? std::strerror(errno) : "nothing written");
  s.committed += static_cast<off_t>(text.size());
  size_t equals = line.rfind("SET ", 0) == 0 ? line.find(" = ") : std::string::npos;
  if (equals != std::string::npos)
    s.assigned.insert(line.substr(4, equals - 4));
  else
    ++s.keyins;
  return HST_SUCCESS;
}

uint64_t journalKeyinCount() {
  return state().keyins;
}

std::set<std::string> takeJournaledAccesses() {
  return std::exchange(state().assigned, {});
}

bool takeJournalFailure(std::string* message) {
  JournalState& s = state();
  if (s.failure.empty()) return false;
  *message = std::move(s.failure);
  s.failure.clear();
  return true;
}

void resetJournal() {
  stopJournal();
  state().failure.clear();
}

}  // namespace hst::journal

extern "C" {

int hstSystem_CADInputJournalActive(void) {
  return hst::journal::journalActive() ? 1 : 0;
}

StatusInt hstSystem_journalCommandString(const char* keyin) {
  if (keyin == nullptr) return HST_ERR_BAD_ARG;
  return hst::journal::recordJournalLine(keyin);
}

StatusInt hstSystem_journalAccessStrByTaskId(const char* taskId, const char* accessString, int valueType,
                                             int index, const void* valueP) {
  if (!hst::journal::journalActive()) return HST_ERROR;
  if (taskId == nullptr || accessString == nullptr || valueP == nullptr || index < -1) return HST_ERR_BAD_ARG;
  if (hst::system::findTask(taskId) == nullptr) return HST_ERR_NO_TASK;
  std::string access = accessString;
  if (index >= 0) access += "[" + std::to_string(index) + "]";
  if (hst::journal::hasLineBreak(access)) return HST_ERR_BAD_ARG;
  std::string value;
  if (!hst::journal::formatValue(valueType, valueP, &value)) return HST_ERR_BAD_ARG;
  hst::cexpr::Access resolved;
  StatusInt status = hst::cexpr::resolveAccess(access, &resolved, nullptr);
  if (status != HST_SUCCESS) return status;
  if (resolved.count != 1 || resolved.isText()) return HST_ERR_BAD_ARG;
  return hst::journal::recordJournalLine("SET " + access + " = " + value);
}

}  // extern "C"
