#include "import/import.h"

#include "design/reader.h"
#include "dxf/dxf.h"

#include <strings.h>

#include <string_view>

namespace hst::import {
namespace {

StatusInt openDxf(const std::string& path, std::string* error) {
  return dxf::openDxfFile(path, nullptr, error);
}

struct Reader {
  std::string_view suffix;  // matched without regard to case
  StatusInt (*open)(const std::string& path, std::string* error);
};

// The first row whose suffix ends the path takes the file: the last row's empty suffix ends every path, so
// the design-file reader takes every file that no other row names.
constexpr Reader kReaders[] = {
    {".dxf", openDxf},
    {"", design::openDesignJsonFile},
};

bool endsWith(const std::string& path, std::string_view suffix) {
  return path.size() >= suffix.size() &&
         ::strncasecmp(path.c_str() + path.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

StatusInt openDesignFile(const std::string& path, std::string* error) {
  for (const Reader& reader : kReaders)
    if (endsWith(path, reader.suffix)) return reader.open(path, error);
  return HST_ERROR;  // not reached: the last row takes every path
}

}  // namespace hst::import
