// Writing a whole file so that a failure never leaves a part of it: the bytes go to a temporary file beside
// the target, which is flushed to the disk and then renamed over the target. A full disk, a missing folder or
// a folder without write permission fails the write with the reason and leaves the target as it was; the
// temporary file is removed. Every file the host writes whole (saved drawings, exports, pictures of the
// views, the console's listings) goes through AtomicFile.
//
// A FileStamp tells whether a file is still the one the host read or wrote: another program that replaced
// or rewrote it changes its inode, size or modification time.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hst::util {

struct FileStamp {
  bool known = false;  // false: no file was there (or it could not be looked at)
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp& other) const = default;
};

// The stamp of the file `info` describes, and of the file at `path` (known false when there is none).
FileStamp stampOf(const struct stat& info);
FileStamp fileStamp(const std::string& path);

// True when both paths name one existing file.
bool sameFile(const std::string& a, const std::string& b);

class AtomicFile {
 public:
  // Creates the temporary file beside `path` (in its folder, named after it). A failure is kept and
  // reported by write and commit.
  explicit AtomicFile(const std::string& path);
  // Removes the temporary file unless commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes (buffered). False once anything failed.
  bool write(const void* data, size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }

  // Writes what is buffered, flushes the file to the disk (fsync), gives it the target's permissions (a new
  // file: 0666 less the umask), renames it over the target and flushes the folder. True on success; false
  // with error() set, the target left as it was. `stamp` (when not null) receives the written file's stamp.
  bool commit(FileStamp* stamp = nullptr);

  // "cannot write <path>: <reason>" after a failure, else "".
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }

  // The target and the temporary file's paths.
  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temp_; }

 private:
  bool flushBuffer();
  bool failWith(int err);

  std::string path_;  // the target (a symbolic link resolved, so that the link stays)
  std::string temp_;  // the temporary file beside it; "" once renamed or removed
  int fd_ = -1;
  std::vector<char> buffer_;
  std::string error_;
};

// Writes `bytes` to `path` through an AtomicFile. True on success; false with *error set otherwise.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace hst::util
