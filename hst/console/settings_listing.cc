#include "settings_listing.h"

#include <hst/resource.h>
#include <hst/stringlist.h>

#include "cexpr/access.h"
#include "resource/resource_file.h"

#include <vector>

namespace hst {
namespace {

constexpr uint32_t kQueryClass = 0x53454C;      // 'SEL': a saved query, its name in the first 128 bytes
constexpr uint32_t kTagListClass = 0x536C5467;  // 'SlTg': its tag criteria, four rows each
constexpr size_t kNameSize = 128;

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string describeSettingsFile() {
  cexpr::Access access;
  int64_t handle = 0;
  if (cexpr::resolveAccess("selectorModeGlobals.settingsFile", &access, nullptr) != HST_SUCCESS ||
      cexpr::readInteger(access, &handle, nullptr) != HST_SUCCESS || handle == 0 ||
      !rsc::isOpen(static_cast<RscFileHandle>(handle)))
    return "settings none\n";
  auto file = static_cast<RscFileHandle>(handle);
  std::string out =
      "settings " + rsc::filePath(file) + (rsc::isReadOnly(file) ? " (read-only)" : " (writable)") + "\n";
  std::vector<int32_t> ids;
  if (rsc::listIds(file, kQueryClass, ids) != HST_SUCCESS) return out;
  for (int32_t id : ids) {
    std::vector<uint8_t> bytes;
    std::string name;
    if (rsc::loadBytes(file, kQueryClass, id, bytes) == HST_SUCCESS) {
      size_t n = 0;
      while (n < bytes.size() && n < kNameSize && bytes[n] != 0) ++n;
      name.assign(reinterpret_cast<const char*>(bytes.data()), n);
    }
    StringList* tags = hstStringList_loadResourceWithType(file, kTagListClass, id);
    int criteria = hstStringList_getCount(tags) / 4;
    hstStringList_destroy(tags);
    out += std::to_string(id) + " " + quoted(name) + " tags=" + std::to_string(criteria) + "\n";
  }
  return out;
}

}  // namespace hst
