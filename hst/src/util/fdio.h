// Writing to a file descriptor: the one loop over write(2) that the host's writers share.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace hst::util {

// Writes all `size` bytes of `data` to `fd`, going on after interruptions and partial writes. Returns false
// when a write fails (errno tells why) or writes nothing (errno is then 0).
inline bool writeFully(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = 0;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace hst::util
