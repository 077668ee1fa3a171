// The plug-in loader: finds a plug-in's shared library, loads it, enters it through HstMain and unloads it.
//
// A plug-in is named by a path to its library or by its name alone ("pickattr"), which is looked up as
// <name>.so in the folders of the configuration variable CX_HSTAPPS and then in the folder of the host's own
// programs. Its resource file is the library's path with the suffix .rsc. Loading tells apart the library
// that cannot be found or loaded, the library without an entry point and the entry that failed; after a
// failure nothing of the plug-in stays loaded.
#pragma once

#include <hst/base.h>

#include <string>
#include <vector>

namespace hst::system {
struct Task;
}  // namespace hst::system

namespace hst::host {

// Loads the plug-in and calls HstMain(argc, argv) with argv = {"hst", <library path>, args...}. Returns
// HST_SUCCESS with *task set, or HST_ERR_LOAD_LIBRARY, HST_ERR_NO_ENTRY, HST_ERR_ENTRY_FAILED (HstMain did
// not return 1), HST_ERR_EXISTS (a task of that name is loaded); `error` then reads "<library>: <what>" or,
// for the entry point, "<library>: HstMain: <what>". Commands that the entry queued run before this returns.
StatusInt loadApplication(const std::string& nameOrPath, const std::vector<std::string>& args,
                          system::Task** task, std::string* error);

// Raises system function 2 for the task, forgets everything it registered, closes its own resource file and
// unloads its library.
void unloadApplication(system::Task* task);

// Unloads every loaded plug-in, newest first.
void unloadAllApplications();

// The folder of the running program (where pickattr.so is built), with a trailing '/'.
std::string programFolder();

}  // namespace hst::host
