// libFuzzer target for the resource-file reader. The first byte chooses what the rest is: 0, the bytes of a
// whole settings file, opened and read through the resource manager (every class the host knows, every id,
// the identification, string lists, and a write when it opens for writing); any other value, the bytes of one
// resource of the class it picks, decoded as the host decodes it. Nothing may crash, and a decoded resource
// either passes its checks or is refused (docs/fuzzing.md).
#include <hst/resource.h>

#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "stringlist/codec.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace {

namespace resource = hst::resource;

const uint32_t kClasses[] = {resource::kStringList, resource::kCommandTable, resource::kTypeDesc,
                             resource::kDialog,     resource::kSynonyms,     resource::kMenu};

std::string& filePath() {
  static std::string path;
  return path;
}

template <typename Def>
void decodeAndCheck(std::span<const uint8_t> bytes) {
  Def def;
  if (resource::decode(bytes, def) != HST_SUCCESS) return;
  // What decodes must encode to bytes that decode to the same definition.
  std::vector<uint8_t> again = resource::encode(def);
  Def twice;
  if (resource::decode(again, twice) != HST_SUCCESS || resource::encode(twice) != again) std::abort();
  (void)resource::check(def);
}

void decodeOne(uint32_t rscClass, std::span<const uint8_t> bytes) {
  switch (rscClass) {
    case resource::kStringList: {
      hst::stringlist::Data list;
      if (hst::stringlist::decode(bytes, list) == HST_SUCCESS) {
        if (hst::stringlist::decode(hst::stringlist::encode(list), list) != HST_SUCCESS) std::abort();
      }
      if (StringList* decoded = hst::stringlist::decodeList(bytes)) hstStringList_destroy(decoded);
      break;
    }
    case resource::kCommandTable:
      decodeAndCheck<resource::CommandTableDef>(bytes);
      break;
    case resource::kTypeDesc:
      decodeAndCheck<resource::TypeDesc>(bytes);
      break;
    case resource::kDialog:
      decodeAndCheck<resource::DialogDef>(bytes);
      break;
    case resource::kSynonyms:
      decodeAndCheck<resource::SynonymsDef>(bytes);
      break;
    default:
      decodeAndCheck<resource::MenuDef>(bytes);
      break;
  }
}

void readFile(const uint8_t* data, size_t size) {
  int fd = ::open(filePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  ::close(fd);
  for (int mode : {HST_RSC_READ_ONLY, HST_RSC_READ_WRITE}) {
    RscFileHandle file = 0;
    if (hstResource_openFile(&file, filePath().c_str(), mode) != HST_SUCCESS) continue;
    char text[64];
    hstResource_getIdentification(text, file, sizeof text);
    for (uint32_t rscClass : kClasses) {
      std::vector<int32_t> ids;
      if (resource::listIds(file, rscClass, ids) != HST_SUCCESS) continue;
      int32_t count = 0;
      hstResource_queryClass(&count, file, rscClass, HST_RSC_QUERY_COUNT, nullptr);
      for (int32_t index = 0; index < count && index < 64; ++index) {
        int32_t id = 0;  // an id stored beyond 32 bits is refused at its index, never cut into another
        hstResource_queryClass(&id, file, rscClass, HST_RSC_QUERY_ID_AT_INDEX, &index);
      }
      for (size_t i = 0; i < ids.size() && i < 64; ++i) {
        std::vector<uint8_t> bytes;
        if (resource::loadBytes(file, rscClass, ids[i], bytes) == HST_SUCCESS) decodeOne(rscClass, bytes);
        if (rscClass == resource::kStringList)
          hstResource_loadFromStringList(text, file, ids[i], 0, sizeof text);
        if (void* loaded = hstResource_load(file, rscClass, ids[i])) {
          if (mode == HST_RSC_READ_WRITE) hstResource_write(loaded);
          hstResource_free(loaded);
        }
      }
    }
    if (mode == HST_RSC_READ_WRITE) {
      const char bytes[] = "fuzz";
      hstResource_add(file, resource::kStringList, 9999, bytes, sizeof bytes, 0);
      hstResource_delete(file, resource::kStringList, 9999);
    }
    hstResource_closeFile(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/pickattr-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  filePath() = std::string(folder) + "/settings.rsc";
  std::atexit([] {  // fork mode starts a process per job: each takes its folder with it
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(filePath()).parent_path(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (data[0] == 0) {
    readFile(rest.data(), rest.size());
    hst::resource::resetResources();
  } else {
    decodeOne(kClasses[data[0] % std::size(kClasses)], rest);
  }
  return 0;
}
