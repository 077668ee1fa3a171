// Configuration variables: one table, filled from the environment at first use.
#include "system/cfgvar.h"

#include <hst/system.h>

#include "util/utf.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

extern char** environ;

namespace hst::system {
namespace {

// The array's size counts the closing zero, so the comparison in vars() uses sizeof - 1, which is
// 3 characters.
constexpr const char kPrefix[] = "CX_";

struct CfgVarState {
  bool loaded = false;
  std::map<std::string, std::string> vars;
};

CfgVarState& state() {
  static CfgVarState s;
  return s;
}

// The folder the host was started in; "." when it cannot be told.
std::string currentFolder() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

// Loads the table on the first call, and again on the first call after resetCfgVars. The functions
// that set, remove or look up a variable go through here, so a change lands on top of the
// environment and a later first load cannot wipe it.
std::map<std::string, std::string>& vars() {
  CfgVarState& s = state();
  if (!s.loaded) {
    s.vars.clear();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      const char* text = *entry;
      const char* eq = std::strchr(text, '=');
      // Splits at the first '=', so a value may itself contain '='. "CX_A=b=c" gives the name
      // "CX_A" and the value "b=c".
      if (eq == nullptr || std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) continue;
      s.vars[std::string(text, eq)] = std::string(eq + 1);
    }
    // Tests for presence, not content: a CX_HST that the environment sets to nothing stays empty.
    if (s.vars.find("CX_HST") == s.vars.end()) s.vars["CX_HST"] = currentFolder();
    s.loaded = true;
  }
  return s.vars;
}

// Copies `text` into value[0..valueSize) cut at a whole UTF-8 character; a null value or size below 1 copies
// nothing. Returns HST_SUCCESS or HST_ERR_TRUNCATED.
StatusInt copyOut(const std::string& text, char* value, int valueSize) {
  if (value == nullptr || valueSize <= 0) return HST_SUCCESS;
  // One byte is kept for the closing zero. With valueSize 4 the room is 3: "abc" is copied whole,
  // while "abcd" is cut and reported as truncated.
  size_t room = static_cast<size_t>(valueSize) - 1;
  size_t keep = text.size() <= room ? text.size() : util::cutUtf8(text.data(), text.size(), room);
  std::memcpy(value, text.data(), keep);
  value[keep] = '\0';
  return keep == text.size() ? HST_SUCCESS : HST_ERR_TRUNCATED;
}

void clearOut(char* value, int valueSize) {
  if (value != nullptr && valueSize > 0) value[0] = '\0';
}

}  // namespace

void setCfgVar(const std::string& name, const std::string& value) {
  vars()[name] = value;
}

void unsetCfgVar(const std::string& name) {
  vars().erase(name);
}

bool lookupCfgVar(const std::string& name, std::string* value) {
  auto& table = vars();
  auto found = table.find(name);
  if (found == table.end()) return false;
  if (value != nullptr) *value = found->second;
  return true;
}

void resetCfgVars() {
  // Only marks the table as unread; the environment is read at the next use.
  state().loaded = false;
  state().vars.clear();
}

}  // namespace hst::system

// On a null or undefined name the buffer becomes an empty string, so a caller that ignores the
// status does not read old contents.
extern "C" StatusInt hstSystem_getCfgVar(char* value, const char* name, int valueSize) {
  if (name == nullptr) {
    hst::system::clearOut(value, valueSize);
    return HST_ERR_BAD_ARG;
  }
  std::string text;
  if (!hst::system::lookupCfgVar(name, &text)) {
    hst::system::clearOut(value, valueSize);
    return HST_ERR_NOT_FOUND;
  }
  return hst::system::copyOut(text, value, valueSize);
}

extern "C" StatusInt hstSystem_getenv(char* value, const char* name, int valueSize) {
  if (name == nullptr) {
    hst::system::clearOut(value, valueSize);
    return HST_ERR_BAD_ARG;
  }
  // The environment comes before the table, so a setCfgVar change to a name that the environment
  // also defines shows only through hstSystem_getCfgVar.
  if (const char* env = std::getenv(name)) return hst::system::copyOut(env, value, valueSize);
  return hstSystem_getCfgVar(value, name, valueSize);
}
