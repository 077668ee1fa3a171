// The one scan in progress: its model and a copy of its scan list.
#include <hst/element.h>
#include <hst/scan.h>

#include "locate/locate.h"
#include "model/design.h"
#include "scan/scan.h"

#include <algorithm>
#include <cstring>

namespace hst::scan {
namespace {

struct ScanState {
  DgnModelRefP model = nullptr;  // null: no scan started
  HstScanList list{};
  size_t resumeIndex = 0;  // the index in the model's positions of the cursor the last call handed back
};

// Constant-initialised, so that the calls made for every element reach it without a guard.
constinit ScanState theState;

ScanState& state() {
  return theState;
}

bool letThrough(const HstScanList& list, uint32_t pos, const HstElementHeader& element) {
  if ((element.flags & HST_ELEMENT_COMPLEX_COMPONENT) != 0 && (list.options & HST_SCAN_COMPONENTS) == 0)
    return false;
  if ((element.flags & HST_ELEMENT_DELETED) != 0 && list.drawnOnly != 0) return false;
  if (list.rangeCheck != 0 && (pos < list.rangeLow || pos >= list.rangeHigh)) return false;
  unsigned t = element.type;
  if (t >= 1 && t <= 128 && (list.typeMask[(t - 1) / 16] >> ((t - 1) % 16) & 1) == 0) return false;
  return true;
}

// The flags that keep an element out of `list`'s scan.
uint16_t refusedFlags(const HstScanList& list) {
  return static_cast<uint16_t>(
      ((list.options & HST_SCAN_COMPONENTS) == 0 ? HST_ELEMENT_COMPLEX_COMPONENT : 0u) |
      (list.drawnOnly != 0 ? HST_ELEMENT_DELETED : 0u));
}

// True when `list` lets every element through whose flags it does not refuse: no range and every type.
bool flagsDecide(const HstScanList& list) {
  return list.rangeCheck == 0 && std::all_of(std::begin(list.typeMask), std::end(list.typeMask),
                                             [](uint16_t w) { return w == 0xFFFF; });
}

}  // namespace

void resetScan() {
  state() = ScanState{};
}

}  // namespace hst::scan

extern "C" {

StatusInt hstScan_initScanlist(HstScanList* scanList) {
  if (scanList == nullptr) return HST_ERR_BAD_ARG;
  *scanList = HstScanList{};
  scanList->size = sizeof(HstScanList);
  std::fill(std::begin(scanList->typeMask), std::end(scanList->typeMask), uint16_t{0xFFFF});
  scanList->returnMode = HST_SCAN_RETURN_POSITIONS;
  return HST_SUCCESS;
}

StatusInt hstScan_noRangeCheck(HstScanList* scanList) {
  if (scanList == nullptr) return HST_ERR_BAD_ARG;
  scanList->rangeCheck = 0;
  return HST_SUCCESS;
}

StatusInt hstScan_setDrawnElements(HstScanList* scanList) {
  if (scanList == nullptr) return HST_ERR_BAD_ARG;
  scanList->drawnOnly = 1;
  return HST_SUCCESS;
}

StatusInt hstScan_initialize(DgnModelRefP model, const HstScanList* scanList) {
  if (!hst::model::isModel(model) || scanList == nullptr || scanList->size != sizeof(HstScanList) ||
      scanList->returnMode != HST_SCAN_RETURN_POSITIONS)
    return HST_ERR_BAD_ARG;
  hst::scan::state().model = model;
  hst::scan::state().list = *scanList;
  return HST_SUCCESS;
}

StatusInt hstScan_file(void* buffer, int* countP, int bufferSize, uint32_t* cursorP) {
  if (buffer == nullptr || countP == nullptr || cursorP == nullptr) {
    if (countP != nullptr) *countP = 0;
    return HST_ERR_BAD_ARG;
  }
  int roomWords = std::min(*countP, bufferSize / 2);
  *countP = 0;
  if (roomWords < 2) return HST_ERR_BAD_ARG;
  hst::scan::ScanState& s = hst::scan::state();
  if (s.model == nullptr || !hst::model::isModel(s.model)) return HST_ERROR;

  // Locals, so that the writes to the buffer cannot make the loop read the state again.
  const HstScanList list = s.list;
  const uint32_t* const first = s.model->positions.data();
  const uint32_t* const end = first + s.model->positions.size();
  const uint32_t* it = first;
  const uint8_t* const store = s.model->store.data();
  // The next call of a scan resumes where the last one stopped: no search for the cursor.
  const size_t resume = s.resumeIndex;
  if (resume < static_cast<size_t>(end - first) && first[resume] == *cursorP)
    it += resume;
  else
    it = std::lower_bound(it, end, *cursorP);
  const size_t room = static_cast<size_t>(roomWords) / 2;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t written = 0;
  const uint16_t refused = hst::scan::refusedFlags(list);
  const bool decided = hst::scan::flagsDecide(list);
  for (; it != end; ++it) {
    uint32_t pos = *it;
    // The elements are read in store order, most for the first time: ask for the bytes some elements ahead.
    constexpr ptrdiff_t kPrefetchAhead = 8;
    if (end - it > kPrefetchAhead) __builtin_prefetch(store + it[kPrefetchAhead]);
    // Every position in the list starts an element: no look-up needed.
    const auto& element = *reinterpret_cast<const HstElementHeader*>(store + pos);
    if ((element.flags & refused) != 0 || (!decided && !hst::scan::letThrough(list, pos, element))) continue;
    if (written == room) {  // full, and this one follows
      *cursorP = pos;
      *countP = static_cast<int>(written * 2);
      s.resumeIndex = static_cast<size_t>(it - first);
      return HST_SCAN_MORE;
    }
    std::memcpy(out + written * sizeof pos, &pos, sizeof pos);
    ++written;
  }
  *cursorP = hst::model::endPosition(s.model);
  *countP = static_cast<int>(written * 2);
  return HST_SUCCESS;
}

uint32_t hstElement_getFilePos(int mode, DgnModelRefP* modelP) {
  if (mode == HST_FILEPOS_EOF) {
    DgnModelRefP model = hstModelRef_getActive();
    if (modelP != nullptr) *modelP = model;
    return hst::model::endPosition(model);
  }
  if (mode == HST_FILEPOS_LAST_LOCATED) return hst::locate::lastLocated(modelP);
  if (modelP != nullptr) *modelP = nullptr;
  return HST_NO_FILE_POSITION;
}

}  // extern "C"
