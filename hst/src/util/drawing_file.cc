#include "util/drawing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace hst::util {
namespace {

StatusInt failure(std::string* error, const std::string& text, StatusInt status) {
  if (error != nullptr) *error = text;
  return status;
}

}  // namespace

DrawingFile::~DrawingFile() {
  if (fd_ >= 0) ::close(fd_);
}

StatusInt DrawingFile::open(const std::string& path, std::string* error) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block the open
  if (fd_ < 0) {
    const int err = errno;
    return failure(error, path + ": cannot read: " + std::strerror(err),
                   err == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_IO);
  }
  if (::fstat(fd_, &info_) != 0) {
    const int err = errno;
    return failure(error, path + ": cannot read: " + std::strerror(err), HST_ERR_IO);
  }
  if (S_ISDIR(info_.st_mode)) return failure(error, path + ": " + kFolderNotDrawing, HST_ERR_IO);
  // Only a regular file has an end to read to: a device, FIFO or socket could be read forever.
  if (!S_ISREG(info_.st_mode)) return failure(error, path + ": cannot read: not a regular file", HST_ERR_IO);
  const size_t size = static_cast<size_t>(info_.st_size);
  if (mapping_.map(fd_, size)) {
    text_ = mapping_.text();
    return HST_SUCCESS;
  }
  // Not mapped (empty, or a file system that cannot map it): read into memory, to the length it had.
  try {
    buffer_.resize(size);
  } catch (const std::bad_alloc&) {
    return failure(error, path + ": out of memory: the file takes " + std::to_string(size) + " bytes",
                   HST_ERR_NO_MEMORY);
  }
  size_t have = 0;
  while (have < buffer_.size()) {
    const ssize_t n = ::read(fd_, buffer_.data() + have, buffer_.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      return failure(error, path + ": cannot read: " + std::strerror(err), HST_ERR_IO);
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  buffer_.resize(have);
  text_ = buffer_;
  return HST_SUCCESS;
}

int DrawingFile::takeDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void DrawingFile::dropText() {
  text_ = {};
  mapping_.unmap();
  std::string().swap(buffer_);
}

}  // namespace hst::util
