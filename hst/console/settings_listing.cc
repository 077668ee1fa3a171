#include "settings_listing.h"

#include <hst/resource.h>
#include <hst/stringlist.h>

#include "cexpr/access.h"
#include "resource/resource_file.h"
#include "stringlist/codec.h"
#include "util/strings.h"

#include <vector>

namespace hst {
namespace {

constexpr uint32_t kQueryClass = 0x53454C;      // 'SEL': a saved query, its name in the first 128 bytes
constexpr uint32_t kTagListClass = 0x536C5467;  // 'SlTg': its tag criteria, four rows each
constexpr size_t kNameSize = 128;

}  // namespace

std::string describeSettingsFile(std::string* error) {
  error->clear();
  cexpr::Access access;
  int64_t handle = 0;
  if (cexpr::resolveAccess("selectorModeGlobals.settingsFile", &access, nullptr) != HST_SUCCESS ||
      cexpr::readInteger(access, &handle, nullptr) != HST_SUCCESS || handle == 0 ||
      !resource::isOpen(static_cast<RscFileHandle>(handle)))
    return "settings none\n";
  auto file = static_cast<RscFileHandle>(handle);
  const std::string path = resource::filePath(file);
  std::string out = "settings " + path + (resource::isReadOnly(file) ? " (read-only)" : " (writable)") +
                    (resource::isDamaged(file) ? " (damaged)" : "") + "\n";
  auto cannotRead = [&](const std::string& place, StatusInt status) {
    *error = path + ": " + place + ": cannot be read (status " + std::to_string(status) + ")";
    return out;
  };
  std::vector<int32_t> ids;
  if (StatusInt status = resource::listIds(file, kQueryClass, ids))
    return cannotRead("the saved queries", status);
  for (int32_t id : ids) {
    const std::string query = "saved query " + std::to_string(id);
    std::vector<uint8_t> bytes;
    if (StatusInt status = resource::loadBytes(file, kQueryClass, id, bytes)) {
      // A damaged index lists keys that a look-up no longer finds: the listing shows what can be read.
      if (status == HST_ERR_NOT_FOUND && resource::isDamaged(file)) continue;
      return cannotRead(query, status);
    }
    size_t n = 0;
    while (n < bytes.size() && n < kNameSize && bytes[n] != 0) ++n;
    const std::string name(reinterpret_cast<const char*>(bytes.data()), n);
    // A query without tag criteria has no tag list.
    int criteria = 0;
    bytes.clear();
    if (StatusInt status = resource::loadBytes(file, kTagListClass, id, bytes); status != HST_ERR_NOT_FOUND) {
      if (status != HST_SUCCESS) return cannotRead("the tag criteria of " + query, status);
      StringList* tags = stringlist::decodeList(bytes);
      if (tags == nullptr) {
        *error = path + ": the tag criteria of " + query + ": not a string list";
        return out;
      }
      criteria = hstStringList_getCount(tags) / 4;
      hstStringList_destroy(tags);
    }
    out += std::to_string(id) + " " + util::quotedText(name) + " tags=" + std::to_string(criteria) + "\n";
  }
  return out;
}

}  // namespace hst
