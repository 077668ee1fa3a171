// The resource manager's internals: open resource files by handle, for the host's other families and its
// tools.
//
// Each open file is one SQLite connection kept in the module's single table of open files; handle 0 in a call
// below stands, as in the public interface, for the current task's own resource file (opened read only on
// first use). Loaded resources are independent copies and do not keep a file open.
#pragma once

#include <hst/base.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hst::resource {

// Closes every open resource file and forgets every handle; loaded resources stay valid until freed. Handles
// are not handed out again after a reset, so a stale handle kept elsewhere (a task's ownRsc) stays unknown.
void resetResources();

// Maps handle 0 to the current task's own resource file (opening it read only when needed) and checks that
// the handle is open. Returns HST_SUCCESS with *out set, HST_ERR_BAD_ARG for an unknown handle,
// HST_ERR_NO_TASK for 0 outside a task, or the status of opening the task's file.
StatusInt resolveHandle(RscFileHandle file, RscFileHandle* out);

// True when `file` (0: the current task's own, if already open) is open.
bool isOpen(RscFileHandle file);

// True when `file` is open read only; false for a file opened for writing or an unknown handle.
bool isReadOnly(RscFileHandle file);

// True when `file` was opened (read only) although it fails the integrity check.
bool isDamaged(RscFileHandle file);

// The path under which `file` was opened; empty for an unknown handle.
std::string filePath(RscFileHandle file);

// The paths of every open resource file, in handle order.
std::vector<std::string> openFilePaths();

// Reads resource (rscClass, id) into `out`. Returns HST_SUCCESS, HST_ERR_NOT_FOUND, HST_ERR_BAD_ARG,
// HST_ERR_IO.
StatusInt loadBytes(RscFileHandle file, uint32_t rscClass, int32_t id, std::vector<uint8_t>& out);

// Stores `bytes` as resource (rscClass, id) in one transaction. With `replace` an existing resource is
// overwritten; without, it gives HST_ERR_EXISTS. Returns HST_SUCCESS, HST_ERR_EXISTS, HST_ERR_READ_ONLY,
// HST_ERR_BAD_ARG, HST_ERR_IO.
StatusInt storeBytes(RscFileHandle file, uint32_t rscClass, int32_t id, std::span<const uint8_t> bytes,
                     bool replace);

// The ids of class `rscClass`, ascending; an id stored beyond 32 bits (by another program) is left out.
// Returns HST_SUCCESS, HST_ERR_BAD_ARG, HST_ERR_IO.
StatusInt listIds(RscFileHandle file, uint32_t rscClass, std::vector<int32_t>& out);

}  // namespace hst::resource
