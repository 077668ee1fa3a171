/*
 * Wraps the system's paging calls, which work on whole pages, for callers that hold arbitrary byte
 * ranges. Both advice functions shrink their range inward through wholePages, so bytes sharing a
 * page with a neighbour are left alone.
 */
#include "util/memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace hst::util {
namespace {

// The pages of `page` bytes that lie wholly inside [data, data + bytes), as [*begin, *end); false when none.
bool wholePages(const void* data, size_t bytes, uintptr_t page, uintptr_t* begin, uintptr_t* end) {
  // `page` must be a power of two for the masks to work. With 4096-byte pages, 10000 bytes at
  // address 5000 give [8192, 12288).
  const auto start = reinterpret_cast<uintptr_t>(data);
  *begin = (start + page - 1) & ~(page - 1);
  *end = (start + bytes) & ~(page - 1);
  return *end > *begin;
}

uintptr_t pageSize() {
  static const auto size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

void adviseLargePages(const void* data, size_t bytes) {
  uintptr_t begin = 0, end = 0;
  if (wholePages(data, bytes, uintptr_t{2} << 20, &begin, &end))
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void releasePages(const void* data, size_t bytes) {
  uintptr_t begin = 0, end = 0;
  if (wholePages(data, bytes, pageSize(), &begin, &end))
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void releaseUnused(std::vector<uint8_t>& bytes) {
  const size_t unused = bytes.capacity() - bytes.size();
  // With 100 MiB used of 120 MiB reserved, the vector stays in place and keeps its capacity; with
  // 160 MiB reserved it is shrunk.
  if (unused > bytes.size() / 2 || bytes.capacity() < (4u << 20))
    bytes.shrink_to_fit();  // small, or mostly unused: a copy costs little
  else
    releasePages(bytes.data() + bytes.size(), unused);
}

bool MappedFile::map(int fd, size_t size) {
  // An earlier mapping would leak if data_ were simply overwritten.
  unmap();
  if (size == 0) return false;
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return false;
  madvise(data, size, MADV_SEQUENTIAL);
  data_ = data;
  size_ = size;
  return true;
}

void MappedFile::unmap() {
  if (data_ != nullptr) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

void MappedFile::release(size_t from, size_t to) const {
  releasePages(static_cast<const char*>(data_) + from, to - from);
}

}  // namespace hst::util
