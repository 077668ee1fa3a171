// The host as the console targets set it up: a fresh host for each input, the plug-in loaded on the bundled
// sample drawing the way `hst --design sample.json --app pickattr` loads it, and the checks every line must
// pass. Header only; each target includes it once.
#pragma once

#include <dlfcn.h>
#include <hst/base.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "cexpr/access.h"
#include "cexpr/symbols.h"
#include "console.h"
#include "host/loader.h"
#include "host/reset.h"
#include "resource/rscdefs.h"
#include "select/selection.h"
#include "view/views.h"

namespace fuzzhost {

constexpr int kMaxLines = 24;  // lines of one input that run

inline std::string& sample() {
  static std::string path;
  return path;
}

// A folder of the target's own, for the files it writes.
inline std::string& folder() {
  static std::string path;
  return path;
}

inline void initialize(int, char**) {
  sample() = FUZZ_SAMPLE;
  // libFuzzer keeps counting into every instrumented library it has seen: the plug-in stays mapped (the
  // host's unload still leaves and re-enters it as usual).
  if (dlopen((hst::host::programFolder() + "pickattr.so").c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr)
    std::abort();
  char made[] = "/tmp/pickattr-fuzz-XXXXXX";
  if (mkdtemp(made) == nullptr) std::abort();
  folder() = made;
  if (chdir(made) != 0) std::abort();
  std::atexit([] {  // fork mode starts a process per job: each takes its folder with it
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  });
}

inline void start(hst::Console& console, const std::string& journal = "") {
  hst::ConsoleOptions options;
  options.design = sample();
  options.apps = {"pickattr"};
  options.journal = journal;
  options.script = "-";
  if (console.start(options) != 0) {
    std::fprintf(stderr, "the console did not start on %s\n", sample().c_str());
    std::abort();
  }
}

// Lines that would write files, load other libraries or end the journal are skipped (JOURNAL, LOAD, UNLOAD,
// FILE, VIEW, SELECTION and DISPLAY into a file, PICKATTR CREATE and PICKATTR OPEN), and OPEN reads only
// names without a folder. The target also works in a folder of its own, so that a file name it did not
// foresee lands there.
inline bool allowed(const std::string& line) {
  std::istringstream words(line);
  std::string word, rest;
  words >> word;
  std::getline(words, rest);
  // SAVE and EXPORT write files by name (SAVE alone: the sample drawing itself).
  for (const char* banned : {"JOURNAL", "LOAD", "UNLOAD", "FILE", "VIEW", "SAVE", "EXPORT"})
    if (strcasecmp(word.c_str(), banned) == 0) return false;
  if (strcasecmp(word.c_str(), "OPEN") == 0 && rest.find('/') != std::string::npos) return false;
  if (rest.find('>') != std::string::npos &&
      (strcasecmp(word.c_str(), "SELECTION") == 0 || strcasecmp(word.c_str(), "DISPLAY") == 0))
    return false;
  // The settings-file key-ins create and open files by name; the default settings file is not defined.
  std::istringstream more(rest);
  std::string second;
  more >> second;
  if (strcasecmp(word.c_str(), "PICKATTR") == 0)
    for (const char* banned : {"CREATE", "OPEN"})
      if (strcasecmp(second.c_str(), banned) == 0) return false;
  return true;
}

// A failing line says why on one or more lines that all start with "error: "; a line that succeeds writes
// no error.
inline void checkLine(bool ok, const std::string& errors) {
  if (ok ? !errors.empty() : errors.rfind("error: ", 0) != 0) {
    std::fprintf(stderr, "line %s, yet standard error holds:\n%s\n", ok ? "succeeded" : "failed",
                 errors.c_str());
    std::abort();
  }
  std::istringstream lines(errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("error: ", 0) != 0) {
      std::fprintf(stderr, "an error line without \"error: \": %s\n", line.c_str());
      std::abort();
    }
  }
}

// Every field of every published record, the selection set and the display set, one line each.
inline std::string probe() {
  std::string text;
  for (const hst::cexpr::Variable* variable : hst::cexpr::variables()) {
    for (const hst::resource::FieldDesc& field : variable->type.fields) {
      const std::string access = variable->name + "." + field.name;
      std::string value, error;
      if (hst::cexpr::formatAccess(access, &value, &error) != HST_SUCCESS) value = "<" + error + ">";
      text += access + " = " + value + "\n";
    }
  }
  return text + hst::select::describeSelection() + hst::view::describeDisplaySet();
}

inline void finish() {
  hst::host::resetHost();
}

}  // namespace fuzzhost
