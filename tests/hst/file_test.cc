// File services: search along a path, create without truncating, copy, shorten a name.
#include <hst/file.h>

#include "support/test_support.h"
#include "system/cfgvar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fixture giving each test a temporary folder with two subfolders that serve as the entries of a
// search path. Tests point a configuration variable at them and call the file services with that
// variable's name.
class FileTest : public ::testing::Test {
 protected:
  // The path strings are made without creating anything on disk, so the two folders are created
  // here. Configuration variables outlive a single test, so they are cleared on both sides of it.
  void SetUp() override {
    fs::create_directory(first_);
    fs::create_directory(second_);
    hst::system::resetCfgVars();
  }
  void TearDown() override { hst::system::resetCfgVars(); }

  // Replaces whatever the file held. The stream is a temporary that closes at the end of the
  // statement, so the bytes are on disk when this returns. Binary mode and the string's own length
  // let NUL bytes through unchanged.
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // Has to stay declared before the strings below: members are initialised in declaration order,
  // and their initialisers call dir_.
  hst::testing::TempDir dir_{"hstfile"};
  std::string root_ = dir_.path(), first_ = dir_.file("first"), second_ = dir_.file("second");
};

TEST_F(FileTest, FindAlongAPath) {
  // Only the second folder holds the file, so a match proves that the search goes on past the
  // first.
  write(second_ + "/pickattr.rsc", "");
  hst::system::setCfgVar("CX_PICKATTR", first_ + ";" + second_);
  char path[HST_MAX_PATH];
  EXPECT_EQ(hstFile_find(path, "pickattr.rsc", "CX_PICKATTR", nullptr), HST_SUCCESS);
  EXPECT_EQ(path, second_ + "/pickattr.rsc");

  // The first match wins; a folder of that name is no match.
  fs::create_directory(first_ + "/pickattr.rsc");
  EXPECT_EQ(hstFile_find(path, "pickattr.rsc", "CX_PICKATTR", nullptr), HST_SUCCESS);
  EXPECT_EQ(path, second_ + "/pickattr.rsc");
  // The folder has to go before the file is written, because a stream cannot open a path that is a
  // directory.
  fs::remove(first_ + "/pickattr.rsc");
  write(first_ + "/pickattr.rsc", "");
  EXPECT_EQ(hstFile_find(path, "pickattr.rsc", "CX_PICKATTR", nullptr), HST_SUCCESS);
  EXPECT_EQ(path, first_ + "/pickattr.rsc");

  // Not a variable: a literal list, ':' works as ';' does, empty entries are skipped, a trailing '/' is kept.
  std::string literal = "::" + root_ + "/none:" + second_ + "/";
  // The list splits into two empty entries, a folder that was never created, and second_ with its
  // slash. The expected path has one slash before the name, so none is added after the one already
  // there.
  EXPECT_EQ(hstFile_find(path, "pickattr.rsc", literal.c_str(), nullptr), HST_SUCCESS);
  EXPECT_EQ(path, second_ + "/pickattr.rsc");
}

TEST_F(FileTest, NotFoundGivesThePathInTheFirstFolder) {
  hst::system::setCfgVar("CX_PICKATTR", first_ + ";" + second_);
  char path[HST_MAX_PATH];
  // Neither folder holds the file. The status reports that, yet the buffer is still filled, with
  // the name joined to the first folder of the list.
  EXPECT_EQ(hstFile_find(path, "pickattr.rsc", "CX_PICKATTR", nullptr), HST_ERR_NOT_FOUND);
  EXPECT_EQ(path, first_ + "/pickattr.rsc");

  // No path, or a variable with no folder: the name itself.
  EXPECT_EQ(hstFile_find(path, "no-such-file.rsc", nullptr, nullptr), HST_ERR_NOT_FOUND);
  EXPECT_STREQ(path, "no-such-file.rsc");
  hst::system::setCfgVar("CX_EMPTY", "");
  EXPECT_EQ(hstFile_find(path, "no-such-file.rsc", "CX_EMPTY", nullptr), HST_ERR_NOT_FOUND);
  EXPECT_STREQ(path, "no-such-file.rsc");
}

TEST_F(FileTest, NamesWithAFolderAreLookedUpAsTheyAre) {
  write(root_ + "/here.rsc", "");
  hst::system::setCfgVar("CX_PICKATTR", first_);
  char path[HST_MAX_PATH];
  std::string absolute = root_ + "/here.rsc";
  // The file lies in root_, outside the folder the variable names, so it can only be found through
  // the path given in the name itself.
  EXPECT_EQ(hstFile_find(path, absolute.c_str(), "CX_PICKATTR", nullptr), HST_SUCCESS);
  EXPECT_EQ(path, absolute);
  std::string missing = root_ + "/missing.rsc";
  // A missing name with a folder part comes back unchanged; it is not moved to the first folder as
  // a bare name would be.
  EXPECT_EQ(hstFile_find(path, missing.c_str(), "CX_PICKATTR", nullptr), HST_ERR_NOT_FOUND);
  EXPECT_EQ(path, missing);
  // The default name stands in for a missing name.
  EXPECT_EQ(hstFile_find(path, nullptr, nullptr, absolute.c_str()), HST_SUCCESS);
  EXPECT_EQ(path, absolute);
  EXPECT_EQ(hstFile_find(path, "", nullptr, nullptr), HST_ERR_BAD_ARG);
  EXPECT_STREQ(path, "");
}

TEST_F(FileTest, PathsThatDoNotFitAreNotCut) {
  // The run of d's alone is HST_MAX_PATH bytes long, so the folder is too long before any name is
  // joined to it.
  std::string deep = root_ + "/" + std::string(HST_MAX_PATH, 'd');
  hst::system::setCfgVar("CX_DEEP", deep);
  char path[HST_MAX_PATH + 8];
  // The buffer has eight bytes more than the service may use. Filling it with X lets the check of
  // path[HST_MAX_PATH] show that nothing was written past the limit.
  std::memset(path, 'X', sizeof path);
  EXPECT_EQ(hstFile_find(path, "pickattr.rsc", "CX_DEEP", nullptr), HST_ERR_TRUNCATED);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(path[HST_MAX_PATH], 'X');
  EXPECT_EQ(hstFile_create(path, "pickattr.rsc", "CX_DEEP", 0), HST_ERR_TRUNCATED);
  EXPECT_STREQ(path, "");

  // A path of 255 bytes fits; 256 does not.
  std::string name255 = std::string(HST_MAX_PATH - 1 - first_.size() - 1, 'n');
  // The shorter name leaves room for first_, one slash and the terminator. With a limit of 256 and
  // a first_ of 20 characters it has 256 - 1 - 20 - 1 = 234, and 20 + 1 + 234 gives 255. One more
  // character takes the place of the terminator.
  std::string name256 = name255 + "n";
  hst::system::setCfgVar("CX_FIRST", first_);
  // The file does not exist, so "not found" is the right status here; what matters is that the
  // full 255 bytes were returned.
  EXPECT_EQ(hstFile_find(path, name255.c_str(), "CX_FIRST", nullptr), HST_ERR_NOT_FOUND);
  EXPECT_EQ(std::strlen(path), HST_MAX_PATH - 1u);
  EXPECT_EQ(hstFile_find(path, name256.c_str(), "CX_FIRST", nullptr), HST_ERR_TRUNCATED);
}

TEST_F(FileTest, CreateRefusesToTruncate) {
  hst::system::setCfgVar("CX_HST", first_ + ";" + second_);
  char path[HST_MAX_PATH];
  ASSERT_EQ(hstFile_create(path, "new.rsc", "CX_HST", 0), HST_SUCCESS);
  EXPECT_EQ(path, first_ + "/new.rsc");
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  write(first_ + "/new.rsc", "precious");
  // The path is filled in along with the error, so a caller can tell which file is in the way. The
  // contents are compared afterwards because a truncating open would leave the name but empty the
  // file.
  EXPECT_EQ(hstFile_create(path, "new.rsc", "CX_HST", 0), HST_ERR_EXISTS);
  EXPECT_EQ(path, first_ + "/new.rsc");
  EXPECT_EQ(hst::testing::slurp(first_ + "/new.rsc"), "precious");

  // A name with a folder part is created where it says.
  std::string given = second_ + "/given.rsc";
  EXPECT_EQ(hstFile_create(path, given.c_str(), "CX_HST", 0), HST_SUCCESS);
  EXPECT_EQ(path, given);
  std::string nowhere = root_ + "/missing/x.rsc";
  // A missing parent folder is not created, and unlike the "exists" case the buffer is emptied.
  EXPECT_EQ(hstFile_create(path, nowhere.c_str(), "CX_HST", 0), HST_ERR_IO);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(hstFile_create(path, "", "CX_HST", 0), HST_ERR_BAD_ARG);
}

TEST_F(FileTest, Copy) {
  std::string source = first_ + "/source.rsc";
  // The length is given because the constructor would otherwise stop at the NUL and keep only the
  // first byte of the four.
  std::string binary("a\0b\xff", 4);
  write(source, binary + std::string(200000, 'z'));
  std::string destination = second_ + "/copy.rsc";
  // Copy replaces an existing destination, where create refuses one.
  write(destination, "old contents");
  ASSERT_EQ(hstFile_copy(destination.c_str(), source.c_str()), HST_SUCCESS);
  EXPECT_EQ(hst::testing::slurp(destination), hst::testing::slurp(source));

  // A missing source leaves the destination as it was, and no temporary file behind.
  EXPECT_EQ(hstFile_copy(destination.c_str(), (first_ + "/missing").c_str()), HST_ERR_NOT_FOUND);
  EXPECT_EQ(hst::testing::slurp(destination), hst::testing::slurp(source));
  EXPECT_EQ(hstFile_copy((root_ + "/missing/x").c_str(), source.c_str()), HST_ERR_IO);
  // Only copy.rsc may be left in second_; a leftover temporary file would make the count 2.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(second_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(hstFile_copy(nullptr, source.c_str()), HST_ERR_BAD_ARG);
}

// The expected results show the order of choice: the whole path, then "..." with as many trailing
// folders as fit, then first folder and file name, then the file name alone, and last its tail
// with HST_ERR_TRUNCATED. At 22, ".../settings/pickattr.rsc" needs 25, so
// "/home/.../pickattr.rsc", exactly 22, is taken. The limit counts bytes, yet a character is not
// split: at 8 the two-byte letter is dropped whole, leaving 7.
TEST(FileAbbreviate, Cases) {
  struct Case {
    const char* path;
    int maxChars;
    StatusInt status;
    const char* result;
  } cases[] = {
      {"/home/user/settings/pickattr.rsc", 40, HST_SUCCESS, "/home/user/settings/pickattr.rsc"},
      {"/home/user/settings/pickattr.rsc", 32, HST_SUCCESS, "/home/user/settings/pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 40, HST_SUCCESS,
       ".../projects/cad/settings/pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 30, HST_SUCCESS, ".../cad/settings/pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 28, HST_SUCCESS, ".../settings/pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 22, HST_SUCCESS, "/home/.../pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 20, HST_SUCCESS, ".../pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 13, HST_SUCCESS, "pickattr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 10, HST_ERR_TRUNCATED, "...ttr.rsc"},
      {"/home/user/projects/cad/settings/pickattr.rsc", 3, HST_ERR_TRUNCATED, "rsc"},
      {"/a/projects/verylongfoldername/file.rsc", 31, HST_SUCCESS, ".../verylongfoldername/file.rsc"},
      {"/a/projects/verylongfoldername/file.rsc", 30, HST_SUCCESS, "/a/.../file.rsc"},
      {"r/folder/verylongname/file.rsc", 20, HST_SUCCESS, "r/.../file.rsc"},
      {"relative/folder/deeper/file.rsc", 26, HST_SUCCESS, ".../folder/deeper/file.rsc"},
      {"/verylongfirstfolder/b/file.rsc", 20, HST_SUCCESS, ".../b/file.rsc"},
      {"/a/b/\xC3\xA9\xC3\xA9\xC3\xA9.rsc", 9, HST_ERR_TRUNCATED, "...\xC3\xA9.rsc"},
      {"/a/b/\xC3\xA9\xC3\xA9\xC3\xA9.rsc", 8, HST_ERR_TRUNCATED, "....rsc"},  // not inside a character
      {"file-without-folder.rsc", 10, HST_ERR_TRUNCATED, "...der.rsc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " to " + std::to_string(c.maxChars));
    char buffer[HST_MAX_PATH];
    // The name is shortened in place, so each literal is copied into a writable buffer first.
    std::strcpy(buffer, c.path);
    EXPECT_EQ(hstFile_abbreviateName(buffer, c.maxChars), c.status);
    EXPECT_STREQ(buffer, c.result);
    EXPECT_LE(std::strlen(buffer), static_cast<size_t>(c.maxChars));
  }
  char buffer[8] = "x";
  EXPECT_EQ(hstFile_abbreviateName(buffer, 0), HST_ERR_BAD_ARG);
  EXPECT_EQ(hstFile_abbreviateName(nullptr, 10), HST_ERR_BAD_ARG);
}

}  // namespace
