// The output log: every text the host has shown the user, in order, for the tests to read and the console to
// print.
//
// hstOutput_* calls and the dialog manager's message boxes add entries; a sink, when installed, sees each
// entry as it is added (the console prints it). The log keeps the latest kMaxOutputEntries entries.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace hst::output {

enum class OutputKind {
  Field,          // a message field of the status area; `field` says which (HST_FIELD_*)
  MessageCenter,  // a message-center entry; `field` holds its priority, `detail` the detailed text
  Alert,          // a modal box the user had to answer (message boxes, message-center alerts)
  FileDialog,     // a file chooser: `text` its title, `detail` the path chosen or "cancelled"
};

struct OutputEntry {
  OutputKind kind = OutputKind::Field;
  int field = 0;       // the field, or the message-center priority
  std::string text;    // the message (the brief text for the message center)
  std::string detail;  // message center: the detailed text; alerts: the reply, as text
};

inline constexpr size_t kMaxOutputEntries = 10000;

// Appends an entry and hands it to the sink.
void recordOutput(const OutputEntry& entry);

// The recorded entries, oldest first.
const std::vector<OutputEntry>& outputLog();

void clearOutputLog();

// What field `field` shows now (the last text put there); empty when nothing was.
std::string fieldText(int field);

// The entry as one line for a person: "message: text", "message center [error]: brief - detail", ...
std::string describeOutput(const OutputEntry& entry);

// Installs the sink that sees every new entry; an empty function removes it. Returns the previous one.
using OutputSink = std::function<void(const OutputEntry&)>;
OutputSink setOutputSink(OutputSink sink);

// Clears the log, the fields and the sink.
void resetOutput();

}  // namespace hst::output
