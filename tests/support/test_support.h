// Set-up shared by the test suites: a temporary folder that removes itself, and a resource file made from a
// list of resources in one call, so that a test states what it stores rather than how files are made.
//
// Header only: each test program includes it where it needs it, and nothing here is built on its own. A
// TempDir owns its folder and everything in it; a ResourceFileBuilder owns copies of the bytes it is given
// and leaves the file it builds to the caller.
#pragma once

#include <hst/base.h>
#include <hst/resource.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace hst::testing {

// The whole content of the file at `path`, byte for byte ("" when it cannot be read).
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A fresh folder under ::testing::TempDir(), named `prefix` and six random characters. It is removed with all
// it holds when the object goes, so a fixture member outlives TearDown and a local one the test body.
class TempDir {
 public:
  // Throws std::runtime_error when the folder cannot be made: GoogleTest reports it as the test's failure,
  // and nothing goes on to write beside an empty path.
  explicit TempDir(const std::string& prefix) {
    const std::string pattern = ::testing::TempDir() + prefix + "XXXXXX";
    std::string made = pattern;
    if (mkdtemp(made.data()) == nullptr)
      throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
    path_ = made;
  }
  ~TempDir() {
    std::error_code ignored;  // a folder left behind is no failure of the test
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder, without a trailing '/'.
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder; nothing is created.
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Collects resources and writes them into a new resource file:
//   ASSERT_TRUE(ResourceFileBuilder(path, "test").add(kDialog, 1, encode(dialog)).add(...).build());
// Resources are stored in the order they were added.
class ResourceFileBuilder {
 public:
  // The file is made when build() runs; a file already at `path` makes it fail unless it is zero-length.
  ResourceFileBuilder(std::string path, std::string identification)
      : path_(std::move(path)), identification_(std::move(identification)) {}

  // Adds resource (rscClass, rscId) with `bytes`.
  ResourceFileBuilder& add(uint32_t rscClass, int32_t rscId, std::vector<uint8_t> bytes) {
    resources_.push_back({rscClass, rscId, std::move(bytes)});
    return *this;
  }
  // Adds resource (rscClass, rscId) with `size` bytes copied from `data`.
  ResourceFileBuilder& add(uint32_t rscClass, int32_t rscId, const void* data, size_t size) {
    const auto* first = static_cast<const uint8_t*>(data);
    return add(rscClass, rscId, std::vector<uint8_t>(first, first + size));
  }

  // Creates the file with the identification, stores every resource and closes it. Success, or a failure
  // naming the first call that failed and its status.
  ::testing::AssertionResult build() const {
    RscFileHandle file = 0;
    ::testing::AssertionResult made = buildOpen(&file);
    if (file != 0) hstResource_closeFile(file);
    return made;
  }

  // As build(), but on success leaves the file open for reading and writing in *file, which the caller then
  // closes. On failure nothing is left open and *file is 0.
  ::testing::AssertionResult buildOpen(RscFileHandle* file) const {
    *file = 0;
    StatusInt status = hstResource_createFile(path_.c_str(), identification_.c_str(), -1);
    if (status != HST_SUCCESS) return ::testing::AssertionFailure() << "creating " << path_ << ": " << status;
    status = hstResource_openFile(file, path_.c_str(), HST_RSC_READ_WRITE);
    if (status != HST_SUCCESS) return ::testing::AssertionFailure() << "opening " << path_ << ": " << status;
    for (const Resource& r : resources_) {
      status = hstResource_add(*file, r.rscClass, r.rscId, r.bytes.data(),
                               static_cast<uint32_t>(r.bytes.size()), 0);
      if (status != HST_SUCCESS) {
        hstResource_closeFile(*file);
        *file = 0;
        return ::testing::AssertionFailure()
               << "adding " << className(r.rscClass) << " " << r.rscId << " to " << path_ << ": " << status;
      }
    }
    return ::testing::AssertionSuccess();
  }

 private:
  struct Resource {
    uint32_t rscClass;
    int32_t rscId;
    std::vector<uint8_t> bytes;
  };

  // A class as its four characters where they print, else as a number.
  static std::string className(uint32_t rscClass) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
      char c = static_cast<char>((rscClass >> shift) & 0xFF);
      if (c == 0 && name.empty()) continue;  // 'SEL' is 0x53454C
      if (c < 0x20 || c > 0x7E) return std::to_string(rscClass);
      name += c;
    }
    return "'" + name + "'";
  }

  std::string path_;
  std::string identification_;
  std::vector<Resource> resources_;
};

}  // namespace hst::testing
