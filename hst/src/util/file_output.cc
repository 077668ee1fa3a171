/*
 * Collects a file's bytes in a memory buffer, spills them to a temporary file and puts that file
 * in the target's place in one step. The constructor settles the target and opens the temporary
 * file, write fills the buffer, and commit empties it and does the rename. The error text is the
 * shared state: once it is set, write and commit return false without touching the disk, so a
 * caller may check commit alone. The destructor cleans up what commit did not finish.
 */
#include "util/file_output.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "util/fdio.h"

namespace hst::util {
namespace {

constexpr size_t kBufferBytes = size_t{1} << 20;

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file gets: 0666 less the process's umask.
mode_t newFileMode() {
  // umask tells the old mask only by setting a new one, so the old one is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

FileStamp stampOf(const struct stat& info) {
  FileStamp stamp;
  stamp.known = true;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return stamp;
}

FileStamp fileStamp(const std::string& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return FileStamp{};
  return stampOf(info);
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
  if (path.empty()) {
    error_ = "cannot write a file without a name";
    return;
  }
  // Writing through a symbolic link replaces the file it points to, not the link.
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) path_ = resolved;
  }
  if (::stat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error_ = "cannot write " + path + ": is a folder";
    return;
  }
  // In the target's own folder, because rename cannot move a file across file systems.
  std::string name = folderOf(path_) + "/." + baseOf(path_) + ".tmp-XXXXXX";
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    failWith(errno);
    return;
  }
  temp_ = name;
  buffer_.reserve(kBufferBytes);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool AtomicFile::failWith(int err) {
  // Only the first reason is kept. An err of 0 comes from writeFully, when a write took nothing.
  if (error_.empty())
    error_ = "cannot write " + path_ + ": " + (err != 0 ? std::strerror(err) : "the disk took no more bytes");
  return false;
}

bool AtomicFile::flushBuffer() {
  if (buffer_.empty()) return true;
  const bool ok = writeFully(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok || failWith(errno);
}

bool AtomicFile::write(const void* data, size_t size) {
  if (failed()) return false;
  // Buffered bytes go out first, so that a large block written directly below still lands after
  // them.
  if (buffer_.size() + size > kBufferBytes && !flushBuffer()) return false;
  if (size >= kBufferBytes) return writeFully(fd_, data, size) || failWith(errno);
  const char* bytes = static_cast<const char*>(data);
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  return true;
}

bool AtomicFile::commit(FileStamp* stamp) {
  if (failed() || !flushBuffer()) return false;
  struct stat target {};
  // mkostemp creates the file with mode 0600, so the permissions must be set explicitly.
  const mode_t mode = ::stat(path_.c_str(), &target) == 0 ? (target.st_mode & 07777) : newFileMode();
  // The data must be on the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (::fchmod(fd_, mode) != 0 || ::fsync(fd_) != 0) return failWith(errno);
  struct stat written {};
  if (::fstat(fd_, &written) != 0) return failWith(errno);
  if (::close(fd_) != 0) {
    // Keeps the destructor from closing the descriptor number a second time.
    fd_ = -1;
    return failWith(errno);
  }
  fd_ = -1;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return failWith(errno);
  // From here the destructor has nothing to unlink.
  temp_.clear();
  // The rename itself reaches the disk once the folder is flushed; a folder that cannot be is no failure.
  const int folder = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  if (stamp != nullptr) *stamp = stampOf(written);
  return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  AtomicFile file(path);
  if (file.write(bytes) && file.commit()) return true;
  if (error != nullptr) *error = file.error();
  return false;
}

}  // namespace hst::util
