// The pieces of a resource file that the open files (resource_file.cc) and the making of a new file
// (file_create.cc) share: the marks that tell a resource file from any other database, the connection every
// file gets, and the status of a failed SQLite call.
#pragma once

#include <hst/base.h>

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace hst::resource {

constexpr int32_t kApplicationId = 0x48535452;  // "HSTR"
constexpr int kFormatVersion = 1;

// The status for an SQLite result code of a failed call.
StatusInt statusFor(int rc);

// Opens a connection with the settings every resource file gets (no code trusted from the file, the busy
// wait). On failure *db is null.
StatusInt connect(const char* path, int flags, sqlite3** db);

// Creates a whole resource file at `path`: when nothing is there (not even a dangling link), or in place of
// a zero-length regular file. Returns what hstResource_createFile returns.
StatusInt createWhole(const std::string& path, const char* identification);

}  // namespace hst::resource
