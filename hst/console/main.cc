// The hst program: reads its options, then runs the console on a script, standard input or the terminal, or
// serves it to the page.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include "command_args.h"
#include "console.h"
#include "host/console_services.h"
#include "serve.h"

namespace hst {
namespace {

// Parses the command line. Returns false, with `error` set, for an unknown or incomplete option (empty for
// --help).
bool parseConsoleOptions(int argc, char** argv, ConsoleOptions* options, std::string* error) {
  // Options are taken left to right: a repeated one overwrites the earlier value, except --app,
  // which adds to the list in the order given.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the argument after the option, whatever it looks like, and moves i past it so that the
    // loop does not read it as an option: "--design --serve" sets the design to "--serve" and does
    // not serve.
    auto value = [&](std::string* into) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *into = argv[++i];
      return true;
    };
    if (arg == "--design") {
      if (!value(&options->design)) return false;
    } else if (arg == "--script") {
      if (!value(&options->script)) return false;
    } else if (arg == "--journal") {
      if (!value(&options->journal)) return false;
    } else if (arg == "--app") {
      std::string app;
      if (!value(&app)) return false;
      options->apps.push_back(app);
    } else if (arg == "--serve") {
      options->serve = true;
    } else if (arg == "--port") {
      std::string port;
      if (!value(&port)) return false;
      int64_t number = -1;
      std::string why;
      if (!parseNumber(port, kPort, &number, &why)) {
        *error = "--port needs a number from 0 to 65535";
        return false;
      }
      options->port = static_cast<int>(number);
    } else if (arg == "--help" || arg == "-h") {
      *error = "";
      return false;
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

int runConsoleMain(int argc, char** argv) {
  ConsoleOptions options;
  std::string error;
  if (!parseConsoleOptions(argc, argv, &options, &error)) {
    if (!error.empty()) std::cerr << "hst: " << error << '\n';
    std::cerr << "usage: hst [--design FILE] [--script FILE|-] [--app PLUGIN]... [--journal FILE] "
                 "[--serve [--port N]]\n";
    // Exit status 0 after --help, whose error is empty, and 2 for a wrong command line, which
    // keeps it apart from the 1 of a failed run.
    return error.empty() ? 0 : 2;
  }
  if (options.serve) return runServer(options);
  // Declared outside the block because the count is needed after the console, which is destroyed
  // where the block ends, ahead of the resetHost that follows it.
  int failures;
  {
    Console console(std::cout, std::cerr);
    failures = console.start(options);
    if (!options.design.empty() && !console.designOpened()) {
      // Going on would run every line on the empty drawing instead.
      std::cerr << "hst: stopped: the drawing " << options.design << " could not be opened\n";
      host::resetHost();
      return 1;
    }
    // "-" reads standard input even at a terminal. Without --script, a pipe or redirected file is
    // read the same way, as in "hst < commands.txt", and only a terminal gets the interactive
    // console.
    if (options.script == "-" || (options.script.empty() && !isatty(STDIN_FILENO))) {
      failures += console.runStream(std::cin, "<stdin>");
    } else if (!options.script.empty()) {
      std::ifstream script(options.script);
      struct stat info {};
      // Tested before the stream's state, since opening a folder for reading can succeed on Linux
      // and only the reads fail: it would pass for an empty script.
      if (stat(options.script.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::cerr << "error: " << options.script << ": is a folder, not a script\n";
        ++failures;
      } else if (!script) {
        std::cerr << "error: " << options.script << ": cannot read the script: " << std::strerror(errno)
                  << '\n';
        ++failures;
      } else {
        failures += console.runStream(script, options.script);
      }
    } else {
      failures += console.runInteractive();
    }
  }
  host::resetHost();
  // The count is not itself the status: the system keeps only the low 8 bits, so 256 failures
  // would come out as 0.
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace hst

int main(int argc, char** argv) {
  return hst::runConsoleMain(argc, argv);
}
