// Reading a drawing file for an import: the one place that opens it, checks that it is a regular file and
// brings its text into memory, with the messages every reader gives for a file it cannot read.
//
// A DrawingFile owns the open descriptor and the text: a view of the file mapped read only when it can be
// (read once from the page cache), else a copy read into memory. Both end with the DrawingFile, but for a
// descriptor a caller took to keep the file open.
#pragma once

#include <hst/base.h>

#include "util/file_output.h"
#include "util/memory.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace hst::util {

// What a folder given as a drawing is: "<path>: is a folder, not a drawing file".
inline constexpr char kFolderNotDrawing[] = "is a folder, not a drawing file";

class DrawingFile {
 public:
  DrawingFile() = default;
  ~DrawingFile();
  DrawingFile(const DrawingFile&) = delete;
  DrawingFile& operator=(const DrawingFile&) = delete;

  // Opens the file at `path` (a FIFO does not block the open) and reads its text, as long as the file was
  // when opened. Returns HST_SUCCESS; or, setting *error (when not null):
  //   HST_ERR_NOT_FOUND  "<path>: cannot read: No such file or directory"
  //   HST_ERR_IO         "<path>: cannot read: <why>", "<path>: cannot read: not a regular file" (a device,
  //                      FIFO or socket, which could be read forever), "<path>: " kFolderNotDrawing
  //   HST_ERR_NO_MEMORY  "<path>: out of memory: the file takes <n> bytes"
  // REQUIRES: this DrawingFile has not been opened.
  StatusInt open(const std::string& path, std::string* error);

  // The file's text; valid until dropText or the end of this DrawingFile.
  std::string_view text() const { return text_; }

  // The mapping the text is a view of; null when the text was read into memory.
  const MappedFile* mapping() const { return mapping_.mapped() ? &mapping_ : nullptr; }

  // The file as it was when opened.
  FileStamp stamp() const { return stampOf(info_); }

  // Hands the open descriptor to the caller, who closes it; the text stays.
  int takeDescriptor();

  // Gives back the text's memory (the mapping or the copy); the descriptor stays open.
  void dropText();

 private:
  int fd_ = -1;
  struct stat info_ {};
  MappedFile mapping_;
  std::string buffer_;  // the text when the file cannot be mapped
  std::string_view text_;
};

}  // namespace hst::util
