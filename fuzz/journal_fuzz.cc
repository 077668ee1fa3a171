// libFuzzer target for journal replay: each input is a few console lines run with a journal recorded, as
// `hst --journal J --design sample.json --app pickattr` runs a script; the journal is then replayed on a
// fresh host as docs/console.md says, and the replay must end with every published field, the selection set
// and the display set as the recorded run left them (docs/fuzzing.md).
#include "console.h"
#include "fuzz_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzhost::initialize(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string journal = fuzzhost::folder() + "/journal.txt";
  std::string recorded, replayed;
  {
    std::ostringstream out, err;
    hst::Console console(out, err);
    fuzzhost::start(console, journal);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    int count = 0;
    for (std::string line; count < fuzzhost::kMaxLines && std::getline(lines, line); ++count) {
      if (!fuzzhost::allowed(line)) continue;
      const size_t errorsBefore = err.str().size();
      fuzzhost::checkLine(console.execute(line), err.str().substr(errorsBefore));
      if (console.quitRequested()) break;
    }
    recorded = fuzzhost::probe();
  }
  fuzzhost::finish();
  {
    std::ostringstream out, err;
    hst::Console console(out, err);
    std::ifstream script(journal);
    console.runStream(script);
    replayed = fuzzhost::probe();
  }
  fuzzhost::finish();
  if (recorded != replayed) {
    std::ifstream in(journal);
    std::stringstream text;
    text << in.rdbuf();
    std::fprintf(stderr, "the replay differs.\njournal:\n%s\nrecorded:\n%s\nreplayed:\n%s\n",
                 text.str().c_str(), recorded.c_str(), replayed.c_str());
    std::abort();
  }
  return 0;
}
