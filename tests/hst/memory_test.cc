// Memory pages: a store trimmed after a build keeps every byte it holds, whichever way it is trimmed; a
// mapped file reads as the file, also after its pages were given back.
#include "util/memory.h"

#include "support/test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Bytes that differ from page to page and from zero, so that a page given back (read as zeros) shows.
uint8_t patternAt(size_t i) {
  return static_cast<uint8_t>(1 + (i * 7 + i / 4096) % 251);
}

TEST(Memory, ReleaseUnusedKeepsTheBytesInUse) {
  struct Row {
    const char* name;
    size_t size, capacity;
    bool copied;  // a small or mostly unused store is copied to its size; a large one keeps its capacity
  } rows[] = {
      {"small", 1000, 10000, true},
      {"mostly unused", 3u << 20, 16u << 20, true},
      {"large, ending inside a page", (8u << 20) + 123, 10u << 20, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes;
    bytes.reserve(row.capacity);
    for (size_t i = 0; i < row.size; ++i) bytes.push_back(patternAt(i));
    hst::util::releaseUnused(bytes);
    ASSERT_EQ(bytes.size(), row.size);
    EXPECT_EQ(bytes.capacity() == row.size, row.copied);
    size_t wrong = 0;
    for (size_t i = 0; i < row.size; ++i) wrong += bytes[i] != patternAt(i);
    EXPECT_EQ(wrong, 0u);
  }
}

TEST(Memory, AMappedFileReadsAsTheFileAfterItsPagesAreGivenBack) {
  hst::testing::TempDir dir("memory");
  std::string content;
  for (size_t i = 0; i < 3 * 4096 + 100; ++i) content += static_cast<char>(patternAt(i));
  std::ofstream(dir.file("f")) << content;
  std::ofstream(dir.file("empty"));

  const int fd = ::open(dir.file("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  hst::util::MappedFile mapping;
  ASSERT_TRUE(mapping.map(fd, content.size()));
  ::close(fd);  // the mapping stays
  EXPECT_EQ(mapping.text(), content);
  mapping.release(0, 4096 + 10);  // a whole page and part of the next
  mapping.release(4096 + 10, content.size());
  EXPECT_EQ(mapping.text(), content);
  mapping.unmap();
  EXPECT_FALSE(mapping.mapped());
  EXPECT_TRUE(mapping.text().empty());

  const int empty = ::open(dir.file("empty").c_str(), O_RDONLY);
  ASSERT_GE(empty, 0);
  EXPECT_FALSE(mapping.map(empty, 0));  // nothing to map: the caller reads it instead
  ::close(empty);
  EXPECT_FALSE(mapping.mapped());
}

}  // namespace
