/*
 * Turns a plug-in's name or path into a running task and takes it down again. Loading resolves the
 * library path, derives the task id from it, opens the library, registers the task and only then
 * calls the entry point, so the entry already runs as that task. A failed entry and an ordinary
 * unload both end in the same release step, which needs the library still mapped until everything
 * the task registered is gone.
 */
#include "host/loader.h"

#include <dlfcn.h>
#include <hst/resource.h>
#include <hst/system.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "host/reset.h"
#include "parse/commands.h"
#include "system/events.h"
#include "system/task.h"

namespace hst::host {
namespace {

namespace fs = std::filesystem;

typedef int (*EntryFunc)(int argc, char** argv);
constexpr char kEntryPoint[] = "HstMain";

// Why dlopen failed, without the library's path that dlerror() mostly starts with: the message names it
// first already.
std::string loadFailure(const std::string& path) {
  // dlerror clears its message when read, so it is called once and before any other dl function.
  const char* why = dlerror();
  std::string text = why != nullptr ? why : "unknown reason";
  if (text.starts_with(path + ": ")) text.erase(0, path.size() + 2);
  return text;
}

std::string findLibrary(const std::string& nameOrPath) {
  // A name with a slash is used as given, without a search or an added suffix.
  if (nameOrPath.find('/') != std::string::npos) return nameOrPath;
  std::string file = nameOrPath;
  if (fs::path(file).extension() != ".so") file += ".so";
  std::vector<std::string> folders;
  char apps[1024];
  if (hstSystem_getCfgVar(apps, "CX_HSTAPPS", sizeof apps) == HST_SUCCESS) {
    std::string list = apps;
    size_t start = 0;
    // Empty parts are skipped: "/a;;/b" gives "/a/" and "/b/". A last part without a separator
    // ends at the list's size, which moves start past it and stops the loop.
    while (start <= list.size()) {
      size_t end = list.find_first_of(";:", start);
      if (end == std::string::npos) end = list.size();
      if (end > start) folders.push_back(list.substr(start, end - start) + "/");
      start = end + 1;
    }
  }
  folders.push_back(programFolder());
  for (const std::string& folder : folders) {
    std::error_code ec;
    if (fs::exists(folder + file, ec)) return folder + file;
  }
  // Found nowhere: this path still goes to dlopen, whose failure then gives the caller a message
  // with a full path.
  return programFolder() + file;
}

std::string taskIdOf(const std::string& path) {
  std::string id = fs::path(path).stem().string();
  // toupper is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}

void release(system::Task* task) {
  forgetTask(task);
  if (task->ownRsc != 0) hstResource_closeFile(task->ownRsc);
  // Copied out because the task is not touched after removeTask. dlclose comes last, since what
  // the task registered may point into the library's code.
  void* library = task->library;
  removeTask(task);
  if (library != nullptr) dlclose(library);
}

}  // namespace

std::string programFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return self.parent_path().string() + "/";
}

StatusInt loadApplication(const std::string& nameOrPath, const std::vector<std::string>& args,
                          system::Task** taskOut, std::string* error) {
  std::string path = findLibrary(nameOrPath);
  std::string id = taskIdOf(path);
  // The id comes from the file name alone, so /a/x.so and /b/x.so are both X and the second is
  // refused before its library is opened.
  if (system::findTask(id) != nullptr) {
    if (error) *error = path + ": application " + id + " is already loaded";
    return HST_ERR_EXISTS;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    if (error) *error = path + ": cannot load the library: " + loadFailure(path);
    return HST_ERR_LOAD_LIBRARY;
  }
  auto entry = reinterpret_cast<EntryFunc>(dlsym(library, kEntryPoint));
  if (entry == nullptr) {
    dlclose(library);
    if (error) *error = path + ": " + kEntryPoint + ": the library has no entry point of that name";
    return HST_ERR_NO_ENTRY;
  }

  std::string rscPath = fs::path(path).replace_extension(".rsc").string();
  system::Task* task = system::addTask(id, rscPath);
  task->libraryPath = path;
  task->library = library;

  // All strings are in place before their addresses are taken, since growing the vector could move
  // them. The closing null is not counted in argc.
  std::vector<std::string> argStore = {"hst", path};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  int result;
  {
    system::TaskScope scope(task);
    result = entry(static_cast<int>(argStore.size()), argv.data());
  }
  if (result != 1) {
    release(task);
    if (error)
      *error = path + ": " + kEntryPoint + ": returned " + std::to_string(result) + ", not 1: application " +
               id + " failed to start";
    return HST_ERR_ENTRY_FAILED;
  }
  if (taskOut) *taskOut = task;
  parse::runQueuedCommands();
  return HST_SUCCESS;
}

void unloadApplication(system::Task* task) {
  if (task == nullptr || system::findTask(task->id) != task) return;
  raiseSystemFunctionFor(task, system::kSysUnload, 0, 0, 0);
  release(task);
}

void unloadAllApplications() {
  while (!system::tasks().empty()) unloadApplication(system::tasks().back());
}

}  // namespace hst::host
