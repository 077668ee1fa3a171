// File services: search along a path, create without truncating, copy through a temporary file, shorten a
// name.
#include <hst/file.h>

#include "system/cfgvar.h"
#include "util/fdio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool fits(const std::string& path) {
  return path.size() < HST_MAX_PATH;
}

// Writes `path` to the caller's HST_MAX_PATH buffer, or an empty string when it does not fit. Returns
// `status` or HST_ERR_TRUNCATED.
StatusInt put(char* out, const std::string& path, StatusInt status) {
  if (!fits(path)) {
    out[0] = '\0';
    return HST_ERR_TRUNCATED;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return status;
}

// The folders of a search path: the value of the configuration variable of that name, or the text itself.
std::vector<std::string> searchFolders(const char* searchPath) {
  std::vector<std::string> folders;
  if (searchPath == nullptr || *searchPath == '\0') return folders;
  std::string list;
  if (!hst::system::lookupCfgVar(searchPath, &list)) list = searchPath;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find_first_of(";:", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Copies `in` to `out` to the end. Returns false on a read or write error.
bool copyContents(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!hst::util::writeFully(out, buffer, static_cast<size_t>(n))) return false;
  }
}

// The last `room` bytes of `text` or fewer, starting at a whole UTF-8 character.
std::string utf8Tail(const std::string& text, size_t room) {
  size_t start = text.size() > room ? text.size() - room : 0;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return text.substr(start);
}

}  // namespace

extern "C" StatusInt hstFile_find(char* outPath, const char* fileName, const char* searchPath,
                                  const char* defaultName) {
  if (outPath == nullptr) return HST_ERR_BAD_ARG;
  const char* name = fileName != nullptr && *fileName != '\0' ? fileName : defaultName;
  if (name == nullptr || *name == '\0') {
    outPath[0] = '\0';
    return HST_ERR_BAD_ARG;
  }
  std::vector<std::string> folders;
  if (std::strchr(name, '/') == nullptr) folders = searchFolders(searchPath);
  if (folders.empty()) return put(outPath, name, isFile(name) ? HST_SUCCESS : HST_ERR_NOT_FOUND);
  for (const std::string& folder : folders) {
    std::string candidate = join(folder, name);
    if (fits(candidate) && isFile(candidate)) return put(outPath, candidate, HST_SUCCESS);
  }
  return put(outPath, join(folders.front(), name), HST_ERR_NOT_FOUND);
}

extern "C" StatusInt hstFile_create(char* outPath, const char* fileName, const char* dirCfgVar,
                                    int /*flags*/) {
  if (outPath == nullptr) return HST_ERR_BAD_ARG;
  outPath[0] = '\0';
  if (fileName == nullptr || *fileName == '\0') return HST_ERR_BAD_ARG;
  std::string path = fileName;
  if (std::strchr(fileName, '/') == nullptr) {
    std::vector<std::string> folders = searchFolders(dirCfgVar);
    if (!folders.empty()) path = join(folders.front(), fileName);
  }
  if (!fits(path)) return HST_ERR_TRUNCATED;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? put(outPath, path, HST_ERR_EXISTS) : HST_ERR_IO;
  ::close(fd);
  return put(outPath, path, HST_SUCCESS);
}

extern "C" StatusInt hstFile_copy(const char* destination, const char* source) {
  if (destination == nullptr || *destination == '\0' || source == nullptr || *source == '\0')
    return HST_ERR_BAD_ARG;
  int in = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_IO;
  struct stat st;
  if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return HST_ERR_IO;
  }
  std::string temp = std::string(destination) + ".tmpXXXXXX";
  int out = ::mkstemp(temp.data());
  if (out < 0) {
    ::close(in);
    return HST_ERR_IO;
  }
  bool ok = copyContents(in, out) && ::fchmod(out, st.st_mode & 0777) == 0 && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  if (ok) ok = ::rename(temp.c_str(), destination) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return HST_ERR_IO;
  }
  return HST_SUCCESS;
}

extern "C" StatusInt hstFile_abbreviateName(char* path, int maxChars) {
  if (path == nullptr || maxChars < 1) return HST_ERR_BAD_ARG;
  const size_t limit = static_cast<size_t>(maxChars);
  std::string full = path;
  if (full.size() <= limit) return HST_SUCCESS;

  size_t slash = full.rfind('/');
  std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  std::vector<std::string> folders;  // the folders before the name, without separators
  if (slash != std::string::npos) {
    size_t start = 0;
    while (start < slash) {
      size_t end = full.find('/', start);
      if (end > slash) end = slash;
      if (end > start) folders.push_back(full.substr(start, end - start));
      start = end + 1;
    }
  }
  // `keep` folders nearest to the name, then the name.
  auto tail = [&](size_t keep) {
    std::string text;
    for (size_t i = folders.size() - keep; i < folders.size(); ++i) text += folders[i] + "/";
    return text + name;
  };
  // Most folders nearest the name first; for each count, with the first folder in front when that fits too.
  std::string result;
  bool found = false;
  if (!folders.empty()) {
    std::string head = (full[0] == '/' ? "/" : "") + folders.front() + "/";
    for (size_t keep = folders.size(); keep-- > 0 && !found;) {
      if (keep + 1 < folders.size()) {
        result = head + ".../" + tail(keep);
        found = result.size() <= limit;
      }
      if (!found) {
        result = ".../" + tail(keep);
        found = result.size() <= limit;
      }
    }
  }
  StatusInt status = HST_SUCCESS;
  if (!found && name.size() <= limit) {
    result = name;
  } else if (!found) {
    result = limit > 3 ? "..." + utf8Tail(name, limit - 3) : utf8Tail(name, limit);
    status = HST_ERR_TRUNCATED;
  }
  std::memcpy(path, result.c_str(), result.size() + 1);
  return status;
}
