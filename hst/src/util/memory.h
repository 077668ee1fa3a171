// Memory pages: the one place where the host talks to the system about them. Advice for the large tables
// (large pages for tables read at random), giving back pages that will not be read again soon (the part of
// a store that was reserved and not used, the part of a mapped file already read), and files mapped read
// only. Nothing here owns memory except a MappedFile, which owns its mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hst::util {

// Asks the system to back the whole 2 MiB pages inside [data, data + bytes) with large pages, so that tables
// read at random (the element store while its id index is built, the index itself) need far fewer address
// translations. Only advice: nothing happens where large pages are not offered. Best called before the
// memory is first written.
void adviseLargePages(const void* data, size_t bytes);

// Gives the whole pages inside [data, data + bytes) back to the system. Memory of the process reads as zeros
// when touched again; the pages of a mapped file are read from the file again.
void releasePages(const void* data, size_t bytes);

// Gives back what `bytes` reserved and does not use: a small or mostly unused vector is copied into one of
// its size; in a large one the pages past its end are given back in place (copying it would cost a tenth of
// an import's time and, for a moment, its memory twice). Its contents and size stay as they are.
void releaseUnused(std::vector<uint8_t>& bytes);

// A regular file mapped read only, for reading from its start to its end. Empty until map succeeds; the
// mapping ends with unmap or the destructor.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile() { unmap(); }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the first `size` bytes of the regular file open as `fd`. Returns false, leaving this empty, when
  // it cannot be mapped (or `size` is 0); `fd` may be closed either way.
  bool map(int fd, size_t size);

  // Ends the mapping; the text read from it is gone. Nothing happens when it is empty.
  void unmap();

  bool mapped() const { return data_ != nullptr; }
  std::string_view text() const { return {static_cast<const char*>(data_), size_}; }

  // Gives back the pages wholly inside bytes [from, to) of the file: views into them stay valid (the pages
  // are read again on use). REQUIRES: from <= to <= size of the mapping.
  void release(size_t from, size_t to) const;

 private:
  void* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace hst::util
