// Running the hst program as a person runs it from a shell: a script fed to its standard input, and what it
// printed on standard output and standard error, with its exit status. For the console suites.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

#include "support/test_support.h"

namespace hst::testing {

struct ProgramRun {
  std::string out;
  std::string err;
  int status;  // the exit status, or -1 when the program did not exit
};

// Runs `hst <options> --script -` on `script` and collects what it printed.
inline ProgramRun runProgram(const std::string& script, const std::string& options) {
  TempDir dir("program");
  std::ofstream(dir.file("script")) << script;
  std::string command = std::string(HST_TEST_BIN) + "/hst " + options + " --script - <" + dir.file("script") +
                        " >" + dir.file("out") + " 2>" + dir.file("err");
  int status = std::system(command.c_str());
  return {slurp(dir.file("out")), slurp(dir.file("err")), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace hst::testing
