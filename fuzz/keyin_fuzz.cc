// libFuzzer target for the key-in line: each input is a few lines typed at the console with the plug-in
// loaded on the bundled sample drawing, run through the console's dispatch (host commands, the command
// parser, the plug-in's key-ins and dialogs). Nothing may crash, and every failing line says why in one
// `error:` line. Each input starts from a fresh host (docs/fuzzing.md).
#include "console.h"
#include "fuzz_host.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzhost::initialize(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream out, err;
  {
    hst::Console console(out, err);
    fuzzhost::start(console);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    int count = 0;
    for (std::string line; count < fuzzhost::kMaxLines && std::getline(lines, line); ++count) {
      if (!fuzzhost::allowed(line)) continue;
      const size_t errorsBefore = err.str().size();
      const bool ok = console.execute(line);
      fuzzhost::checkLine(ok, err.str().substr(errorsBefore));
      if (console.quitRequested()) break;
    }
  }
  fuzzhost::finish();
  return 0;
}
