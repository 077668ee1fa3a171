// The journal: one file open for appending while recording.
#include <hst/journal.h>

#include "cexpr/access.h"
#include "journal/journal.h"
#include "system/task.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace hst {
namespace {

struct JournalState {
  std::FILE* file = nullptr;
  std::string path;
  std::set<std::string> assigned;  // access strings of the SET lines since takeJournaledAccesses
  uint64_t keyins = 0;             // lines recorded that are not SET assignments
};

JournalState& state() {
  static JournalState s;
  return s;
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
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return HST_ERR_IO;
  state().file = file;
  state().path = path;
  return HST_SUCCESS;
}

void stopJournal() {
  if (state().file != nullptr) std::fclose(state().file);
  state() = JournalState{};
}

bool journalActive() {
  return state().file != nullptr;
}

const std::string& journalPath() {
  return state().path;
}

StatusInt recordJournalLine(const std::string& line) {
  if (state().file == nullptr) return HST_ERROR;
  if (hasLineBreak(line)) return HST_ERR_BAD_ARG;
  std::FILE* file = state().file;
  if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fputc('\n', file) == EOF ||
      std::fflush(file) != 0)
    return HST_ERR_IO;
  size_t equals = line.rfind("SET ", 0) == 0 ? line.find(" = ") : std::string::npos;
  if (equals != std::string::npos)
    state().assigned.insert(line.substr(4, equals - 4));
  else
    ++state().keyins;
  return HST_SUCCESS;
}

uint64_t journalKeyinCount() {
  return state().keyins;
}

std::set<std::string> takeJournaledAccesses() {
  return std::exchange(state().assigned, {});
}

void resetJournal() {
  stopJournal();
}

}  // namespace hst

extern "C" {

int hstSystem_CADInputJournalActive(void) {
  return hst::journalActive() ? 1 : 0;
}

StatusInt hstSystem_journalCommandString(const char* keyin) {
  if (keyin == nullptr) return HST_ERR_BAD_ARG;
  return hst::recordJournalLine(keyin);
}

StatusInt hstSystem_journalAccessStrByTaskId(const char* taskId, const char* accessString, int valueType,
                                             int index, const void* valueP) {
  if (!hst::journalActive()) return HST_ERROR;
  if (taskId == nullptr || accessString == nullptr || valueP == nullptr || index < -1) return HST_ERR_BAD_ARG;
  if (hst::findTask(taskId) == nullptr) return HST_ERR_NO_TASK;
  std::string access = accessString;
  if (index >= 0) access += "[" + std::to_string(index) + "]";
  if (hst::hasLineBreak(access)) return HST_ERR_BAD_ARG;
  std::string value;
  if (!hst::formatValue(valueType, valueP, &value)) return HST_ERR_BAD_ARG;
  hst::cexpr::Access resolved;
  StatusInt status = hst::cexpr::resolveAccess(access, &resolved, nullptr);
  if (status != HST_SUCCESS) return status;
  if (resolved.count != 1 || resolved.isText()) return HST_ERR_BAD_ARG;
  return hst::recordJournalLine("SET " + access + " = " + value);
}

}  // extern "C"
