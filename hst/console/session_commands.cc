// The commands that run the session: LOAD and UNLOAD a plug-in, JOURNAL on and off, and HELP.
#include <strings.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>

#include "command_args.h"
#include "console.h"
#include "host/console_services.h"
#include "journal_recording.h"
#include "keyin_reference.h"
#include "util/strings.h"

namespace hst {
namespace {

// The part of the key-in reference (docs/keyins.md, compiled in) that describes `keyin`: from its heading
// "### `PICKATTR TYPE`" (a heading may name several key-ins) to the next heading. "" when none does.
std::string keyinReference(const std::string& keyin) {
  std::istringstream lines(kKeyinReference);
  std::string part, line;
  bool inPart = false;
  while (std::getline(lines, line)) {
    if (line.rfind("#", 0) == 0) {
      if (inPart) break;
      for (size_t open = line.find('`'); open != std::string::npos; open = line.find('`', open + 1)) {
        size_t close = line.find('`', open + 1);
        if (close == std::string::npos) break;
        if (line.rfind("### ", 0) == 0 && util::equalsNoCase(line.substr(open + 1, close - open - 1), keyin))
          inPart = true;
        open = close;
      }
    }
    if (inPart) part += line + "\n";
  }
  while (part.size() > 1 && part[part.size() - 2] == '\n') part.pop_back();
  return part;
}

}  // namespace

bool Console::load(const std::string& args) {
  std::istringstream words(args);
  std::string name, arg;
  words >> name;
  if (name.empty()) return fail("usage: LOAD <plug-in> [args...]");
  std::vector<std::string> extra;
  while (words >> arg) extra.push_back(arg);
  std::string error;
  if (host::loadPlugin(name, extra, &error) != HST_SUCCESS) return fail(error);
  return true;
}

bool Console::unload(const std::string& args) {
  std::string name = util::trim(args);
  if (!host::unloadPlugin(name)) return fail("no plug-in named " + name + " is loaded");
  return true;
}

bool Console::journal(const std::string& args) {
  std::string name = fileArgument(args);
  if (name.empty()) return fail("usage: JOURNAL <file> | OFF");
  if (strcasecmp(name.c_str(), "OFF") == 0) {
    host::stopJournal();
    return true;
  }
  // A journal starts empty: it must not replace the drawing or the script in use.
  const std::string inUse = host::journalWouldReplace(name, script_);
  if (!inUse.empty()) return fail("the journal would replace " + name + ", " + inUse);
  if (host::startJournal(name) != HST_SUCCESS)
    return fail("cannot write the journal " + name + ": " + std::strerror(errno));
  beginJournal();
  return true;
}

bool Console::showHelp(const std::string& args) {
  const std::string keyin = util::trim(args);
  if (!keyin.empty()) {
    std::string part = keyinReference(keyin);
    if (part.empty()) return fail("no key-in \"" + keyin + "\" is described; HELP lists them");
    out_ << part;
    return true;
  }
  out_ << help();
  std::string keyins = host::keyinsListing();
  if (!keyins.empty())
    out_ << "\nKey-ins of the loaded plug-ins (HELP <key-in> describes one, such as HELP PICKATTR TYPE; all "
            "of them: docs/keyins.md):\n"
         << keyins;
  return true;
}

}  // namespace hst
