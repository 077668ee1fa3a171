/*
 * Records the text shown to the user and hands each new entry to one installed sink. The exported
 * calls turn null text into empty strings and build the entries; field text passes through
 * showInField, which also keeps it as that field's current text, and both kinds of call end in
 * recordOutput. The log, the field texts and the sink share one OutputState, made on first use.
 * describeOutput only formats an entry and changes none of that state.
 */
#include <hst/output.h>
#include <hst/resource.h>

#include "output/outputlog.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace hst::output {
namespace {

struct OutputState {
  std::vector<OutputEntry> log;
  std::map<int, std::string> fields;
  OutputSink sink;
};

OutputState& state() {
  static OutputState s;
  return s;
}

struct NamedCode {
  int code;
  const char* name;
};

const NamedCode kFieldNames[] = {
    {HST_FIELD_COMMAND, "command"},
    {HST_FIELD_MESSAGE, "message"},
    {HST_FIELD_PROMPT, "prompt"},
    {HST_FIELD_ERROR, "error"},
};

const NamedCode kPriorityNames[] = {
    {HST_MSGCENTER_ERROR, "error"},
    {HST_MSGCENTER_WARNING, "warning"},
    {HST_MSGCENTER_INFO, "info"},
    {HST_MSGCENTER_DEBUG, "debug"},
};

// A code outside the table still gives readable text: with the prefix "field ", an unlisted 99
// becomes "field 99".
template <size_t N>
std::string nameOf(const NamedCode (&table)[N], int code, const char* prefix) {
  for (const NamedCode& n : table)
    if (n.code == code) return n.name;
  return prefix + std::to_string(code);
}

// Drops a UTF-8 sequence that a cut left incomplete at the end of `text`.
void dropIncompleteTail(std::string& text) {
  size_t i = text.size();
  size_t continuation = 0;
  // Steps back over at most three continuation bytes (10xxxxxx), as no UTF-8 sequence has more;
  // text[i - 1] is then where the lead byte should be.
  while (i > 0 && continuation < 3 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++continuation;
  }
  if (i == 0) return;
  unsigned char lead = static_cast<unsigned char>(text[i - 1]);
  size_t needed = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  // "é" is C3 A9. Cut after C3, needed is 1 and continuation 0, so the C3 goes; when whole, both
  // are 1 and it stays.
  if (needed > continuation) text.resize(i - 1);
}

void showInField(int field, std::string text) {
  // Stored before the entry is recorded, so a sink that calls fieldText gets the new text.
  state().fields[field] = text;
  recordOutput({OutputKind::Field, field, std::move(text), {}});
}

}  // namespace

void recordOutput(const OutputEntry& entry) {
  auto& s = state();
  // A full log drops its older half at once, so the vector is not shifted for each new entry:
  // 10000 entries become 5000, then 5001 with the new one.
  if (s.log.size() >= kMaxOutputEntries) s.log.erase(s.log.begin(), s.log.begin() + kMaxOutputEntries / 2);
  s.log.push_back(entry);
  if (s.sink) s.sink(entry);
}

const std::vector<OutputEntry>& outputLog() {
  return state().log;
}

void clearOutputLog() {
  state().log.clear();
}

std::string fieldText(int field) {
  auto it = state().fields.find(field);
  return it == state().fields.end() ? std::string() : it->second;
}

std::string describeOutput(const OutputEntry& entry) {
  switch (entry.kind) {
    case OutputKind::Field:
      return nameOf(kFieldNames, entry.field, "field ") + ": " + entry.text;
    case OutputKind::MessageCenter: {
      std::string line =
          "message center [" + nameOf(kPriorityNames, entry.field, "priority ") + "]: " + entry.text;
      if (!entry.detail.empty()) line += " - " + entry.detail;
      return line;
    }
    case OutputKind::Alert:
      return "alert: " + entry.text + (entry.detail.empty() ? "" : " [" + entry.detail + "]");
    case OutputKind::FileDialog:
      return "file dialog: " + entry.text + " -> " + entry.detail;
  }
  return entry.text;
}

OutputSink setOutputSink(OutputSink sink) {
  OutputSink previous = std::move(state().sink);
  state().sink = std::move(sink);
  return previous;
}

// The sink belongs to the front end, which outlives a reset of the host.
void resetOutput() {
  state().log.clear();
  state().fields.clear();
}

}  // namespace hst::output

using namespace hst;

extern "C" {

HST_EXPORT void hstOutput_message(const char* text) {
  output::showInField(HST_FIELD_MESSAGE, text ? text : "");
}

HST_EXPORT void hstOutput_rscPrintf(int messageField, RscFileHandle file, int listId, int index, ...) {
  constexpr int kFormatSize = 4096;
  constexpr size_t kTextSize = 1024;
  char format[kFormatSize];
  StatusInt status = hstResource_loadFromStringList(format, file, listId, index, kFormatSize);
  // A format that was cut to fit is still used; on other failures the field names the message that
  // could not be loaded.
  if (status != HST_SUCCESS && status != HST_ERR_TRUNCATED) {
    output::showInField(messageField, "message " + std::to_string(index) + " of message list " +
                                          std::to_string(listId) + " is missing");
    return;
  }
  char text[kTextSize];
  va_list args;
  va_start(args, index);
  // The format is the caller's own, kept in its resource file as other code keeps a literal: that is what
  // this call is for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int length = vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
  va_end(args);
  std::string result = length < 0 ? std::string() : std::string(text);
  // vsnprintf returns the length of the whole text, so 1024 or more means that 1023 bytes were
  // kept and the cut may fall inside a character.
  if (length >= 0 && static_cast<size_t>(length) >= sizeof text) output::dropIncompleteTail(result);
  output::showInField(messageField, std::move(result));
}

HST_EXPORT void hstOutput_messageCenter(int priority, const char* brief, const char* detailed,
                                        int openAlert) {
  output::OutputEntry entry{output::OutputKind::MessageCenter, priority, brief ? brief : "",
                            detailed ? detailed : ""};
  output::recordOutput(entry);
  // The alert follows its message-center entry in the log and carries the brief text only.
  if (openAlert) output::recordOutput({output::OutputKind::Alert, priority, entry.text, {}});
}

}  // extern "C"
