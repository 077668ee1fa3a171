// Making a resource file.
//
// A new resource file is built whole in memory and written to an unnamed (or temporary) file in the target's
// folder, which is then linked in under its name: link() never replaces anything, so of two processes
// creating the same file one wins and the other leaves it alone, and a kill at any moment leaves either no
// file or a whole one. A zero-length file (what hstFile_create leaves, or an older host killed while making
// one) is unlinked and the new one linked in its place, under an flock() on it, after checking that the name
// still refers to it.
#include "resource/sqlite_file.h"
#include "util/fdio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace hst::resource {
namespace {

// Makes a new file's schema, in one transaction with the identification row and the two pragmas.
const char* const kSchemaSql =
    "CREATE TABLE resources(class INTEGER NOT NULL, id INTEGER NOT NULL, data BLOB NOT NULL, "
    "PRIMARY KEY(class, id)) WITHOUT ROWID;"
    "CREATE TABLE identification(text TEXT NOT NULL);";
const char* const kInsertIdentificationSql = "INSERT INTO identification(text) VALUES (?1)";

// Writes the schema and identification into a connected, empty database, in one transaction.
StatusInt initialise(sqlite3* db, const char* identification) {
  if (int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
    return statusFor(rc);
  int rc = sqlite3_exec(db, kSchemaSql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db, kInsertIdentificationSql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(s, 1, identification ? identification : "", -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
    }
    sqlite3_finalize(s);
  }
  // The pragma values are constants of this file, not input.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA application_id = 1213420626", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA user_version = 1", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc == SQLITE_NOMEM ? HST_ERR_NO_MEMORY : HST_ERR_IO;
  }
  return HST_SUCCESS;
}
static_assert(kApplicationId == 1213420626 && kFormatVersion == 1, "initialise() writes these values");

// The bytes of a new, empty resource file with `identification`.
StatusInt buildImage(const char* identification, std::vector<uint8_t>* image) {
  sqlite3* db = nullptr;
  if (StatusInt st = connect(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, &db)) return st;
  StatusInt st = initialise(db, identification);
  if (st == HST_SUCCESS) {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    if (bytes == nullptr) {
      st = HST_ERR_NO_MEMORY;
    } else {
      image->assign(bytes, bytes + size);
      sqlite3_free(bytes);
    }
  }
  sqlite3_close_v2(db);
  return st;
}

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A file in `path`'s folder holding `image`, written and synced, with the mode a new file gets. Unnamed
// (O_TMPFILE) where the file system allows, so that a kill leaves nothing behind; otherwise a temporary
// name beside `path`, returned in *tempName. Returns the descriptor, or -1.
int writeTemporary(const std::string& path, const std::vector<uint8_t>& image, std::string* tempName) {
  tempName->clear();
  int fd = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::string pattern = path + ".XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0) return -1;
    *tempName = pattern;
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);  // mkstemp makes it 0600
  }
  if (!util::writeFully(fd, image.data(), image.size()) || ::fsync(fd) != 0) {
    ::close(fd);
    if (!tempName->empty()) ::unlink(tempName->c_str());
    return -1;
  }
  return fd;
}

// Gives the file behind `fd` (from writeTemporary) the name `path`, never replacing anything there.
// Returns 0 or an errno value.
int linkInPlace(int fd, const std::string& tempName, const std::string& path) {
  int rc;
  if (tempName.empty()) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  } else {
    rc = ::link(tempName.c_str(), path.c_str());
  }
  return rc == 0 ? 0 : errno;
}

StatusInt statusForErrno(int err) {
  return err == EEXIST ? HST_ERR_EXISTS : err == ENOMEM ? HST_ERR_NO_MEMORY : HST_ERR_IO;
}

// Replaces the zero-length regular file at `path` by the file behind `fd`: the empty one goes and the new
// one is linked in its place, so that a kill in between leaves no file rather than a half-made one. Returns
// HST_ERR_EXISTS when the file at `path` is no longer that zero-length file.
StatusInt replaceEmpty(int fd, const std::string& tempName, const std::string& path) {
  int target = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (target < 0) return errno == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_EXISTS;
  StatusInt st = HST_SUCCESS;
  struct stat held, named;
  // The rollback journal of an interrupted start would be played back into the new file.
  const std::string journal = path + "-journal";
  if (::flock(target, LOCK_EX) != 0 || ::fstat(target, &held) != 0) {
    st = HST_ERR_IO;
  } else if (::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
             named.st_dev != held.st_dev || !S_ISREG(held.st_mode) || held.st_size != 0) {
    st = HST_ERR_EXISTS;  // made whole, or replaced, by someone else meanwhile
  } else if ((::unlink(journal.c_str()) != 0 && errno != ENOENT) || ::unlink(path.c_str()) != 0) {
    st = HST_ERR_IO;
  } else if (int err = linkInPlace(fd, tempName, path)) {
    st = statusForErrno(err);
  }
  ::close(target);  // releases the lock
  return st;
}

}  // namespace

// Creates a whole resource file at `path`: when nothing is there (not even a dangling link), or in place of
// a zero-length regular file.
StatusInt createWhole(const std::string& path, const char* identification) {
  struct stat st;
  bool empty;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_size != 0) return HST_ERR_EXISTS;
    empty = true;
  } else if (errno == ENOENT) {
    empty = false;
  } else {
    return HST_ERR_IO;
  }
  std::vector<uint8_t> image;
  if (StatusInt built = buildImage(identification, &image)) return built;
  std::string tempName;
  int fd = writeTemporary(path, image, &tempName);
  if (fd < 0) return statusForErrno(errno);
  StatusInt result;
  result = empty ? replaceEmpty(fd, tempName, path) : HST_ERR_NOT_FOUND;
  if (result == HST_ERR_NOT_FOUND) {  // nothing there, or the empty file went meanwhile
    int err = linkInPlace(fd, tempName, path);
    result = err == 0 ? HST_SUCCESS : statusForErrno(err);
  }
  if (!tempName.empty()) ::unlink(tempName.c_str());
  ::close(fd);
  if (result == HST_SUCCESS) {
    // The new name reaches the disk with the folder.
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return result;
}

}  // namespace hst::resource
