// String lists kept in resource files: a list is one resource, in the stored form of stringlist/codec.h.
#include <hst/stringlist.h>

#include "resource/resource_file.h"
#include "resource/rscdefs.h"
#include "stringlist/codec.h"

#include <new>
#include <vector>

// Loading fetches a resource's bytes and decodes them into a list, while storing encodes a list
// and hands the bytes to the resource layer, the add and write calls differing only in the replace
// flag they give storeList.
StringList* hstStringList_loadResource(RscFileHandle file, int32_t listId) {
  return hstStringList_loadResourceWithType(file, hst::resource::kStringList, listId);
}

StringList* hstStringList_loadResourceWithType(RscFileHandle file, uint32_t rscClass, int32_t id) {
  std::vector<uint8_t> bytes;
  // Every failure status is reduced to null here, so the caller learns that the load failed but
  // not why.
  if (hst::resource::loadBytes(file, rscClass, id, bytes) != HST_SUCCESS) return nullptr;
  return hst::stringlist::decodeList(bytes);
}

namespace {

// Encoding finishes before storeBytes is called, so a null list or exhausted memory returns
// without a store being attempted.
StatusInt storeList(const StringList* list, RscFileHandle file, uint32_t rscClass, int32_t id, bool replace) {
  if (!list) return HST_ERR_BAD_ARG;
  std::vector<uint8_t> bytes;
  try {
    bytes = hst::stringlist::encode(list);
  } catch (const std::bad_alloc&) {
    return HST_ERR_NO_MEMORY;
  }
  return hst::resource::storeBytes(file, rscClass, id, bytes, replace);
}

}  // namespace

// The status is storeList's own, either from its checks or passed through from storeBytes.
StatusInt hstStringList_addResourceWithType(const StringList* list, RscFileHandle file, uint32_t rscClass,
                                            int32_t id) {
  return storeList(list, file, rscClass, id, false);
}

StatusInt hstStringList_writeResourceWithType(const StringList* list, RscFileHandle file, uint32_t rscClass,
                                              int32_t id) {
  return storeList(list, file, rscClass, id, true);
}
