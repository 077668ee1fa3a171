#include "import/import.h"

#include "dxf/dxf.h"
#include "model/design.h"

#include <strings.h>

#include <string_view>

namespace hst {
namespace {

StatusInt openDxf(const std::string& path, std::string* error) {
  return openDxfFile(path, nullptr, error);
}

struct Reader {
  std::string_view suffix;  // matched without regard to case
  StatusInt (*open)(const std::string& path, std::string* error);
};

// The first row whose suffix ends the path takes the file; the design-file reader takes every other.
constexpr Reader kReaders[] = {
    {".dxf", openDxf},
};

bool endsWith(const std::string& path, std::string_view suffix) {
  return path.size() >= suffix.size() &&
         ::strncasecmp(path.c_str() + path.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

}  // namespace

StatusInt openDesignFile(const std::string& path, std::string* error) {
  for (const Reader& reader : kReaders)
    if (endsWith(path, reader.suffix)) return reader.open(path, error);
  return openDesignJsonFile(path, error);
}

}  // namespace hst
