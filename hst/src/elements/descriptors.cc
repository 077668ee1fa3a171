// Element descriptors (hstElmdscr_*) with the draw record, the element caches and element references
// (hst/elemref.h).
#include <hst/elemref.h>
#include <hst/elmdscr.h>
#include <hst/scan.h>

#include "elements/descriptors.h"

#include "elements/descriptor_pool.h"
#include "elements/references.h"
#include "model/design.h"

#include <algorithm>
#include <vector>

// Returns the size in bytes of the element itself, its components not counted, or 0 with *dscrP
// null when nothing was read. Asking for nextPosP always takes the long way, past the look-up
// hint.
extern "C" uint32_t hstElmdscr_read(HstElmdscr** dscrP, uint32_t filePos, DgnModelRefP model,
                                    int /*reserved*/, uint32_t* nextPosP) {
  return hst::elements::readDescriptor(dscrP, filePos, model, nextPosP);
}

// Sets *dscrP to null. The block may be kept and handed out again by a later read, so no other
// copy of the pointer, nor one into its components, may be used afterwards.
extern "C" void hstElmdscr_freeAll(HstElmdscr** dscrP) {
  hst::elements::freeDescriptors(dscrP);
}

namespace hst::elements {
namespace {

// The two fields have different lifetimes: drawn adds up over calls until the reset, while
// lastDrawn starts again with each accepted display call.
struct DrawRecord {
  uint64_t drawn = 0;
  std::vector<uint32_t> lastDrawn;
};

DrawRecord theRecord;

// Notes a header before its components and those before its next sibling. Siblings are walked by
// the loop, so the recursion goes only as deep as the nesting.
void drawTree(const HstElmdscr* dscr) {
  for (; dscr != nullptr; dscr = dscr->next) {
    ++theRecord.drawn;
    theRecord.lastDrawn.push_back(dscr->filePos);
    drawTree(dscr->firstElem);
  }
}

}  // namespace

uint64_t drawnCount() {
  return theRecord.drawn;
}

const std::vector<uint32_t>& lastDrawn() {
  return theRecord.lastDrawn;
}

void resetDrawRecord() {
  theRecord = DrawRecord{};
}

}  // namespace hst::elements

extern "C" StatusInt hstElmdscr_display(const HstElmdscr* dscr, DgnModelRefP model, int drawMode) {
  // Checked before the list is cleared, so a refused call leaves the last record as it was. A null
  // model passes, as the positions noted come from the descriptors.
  if (drawMode != 0 || (model != nullptr && !hst::model::isModel(model))) return HST_ERR_BAD_ARG;
  hst::elements::theRecord.lastDrawn.clear();
  hst::elements::drawTree(dscr);
  return HST_SUCCESS;
}

// --- Caches and references

extern "C" HstCacheP hstModelRef_getCache(DgnModelRefP model) {
  return hst::elements::makeCache(model);
}

extern "C" ElementRefP wksCache_findElemByID(HstCacheP cache, uint32_t idLow, uint32_t idHigh) {
  // Widened before the shift, which would otherwise lose the high half: idHigh 1 and idLow 5 give
  // 0x100000005.
  return hst::elements::findRefById(cache, uint64_t{idHigh} << 32 | idLow);
}

extern "C" ElementRefP wksCache_findElemByFilePos(HstCacheP cache, uint32_t filePos, int exact) {
  DgnModelRefP model = hst::elements::cacheModel(cache);
  if (model == nullptr) return nullptr;
  if (exact == 0) {
    // Takes the first element at or after filePos, which needs positions in ascending order: with
    // elements at 100 and 140, 101 finds 140 and 141 finds none.
    auto found = std::lower_bound(model->positions.begin(), model->positions.end(), filePos);
    if (found == model->positions.end()) return nullptr;
    filePos = *found;
  }
  return hst::elements::makeRef(model, filePos);
}

extern "C" uint32_t hstElementRef_getFilePos(ElementRefP ref) {
  uint32_t pos = HST_NO_FILE_POSITION;
  return hst::elements::resolveRef(ref, nullptr, &pos) ? pos : HST_NO_FILE_POSITION;
}

extern "C" DgnModelRefP hstElementRef_getModelRef(ElementRefP ref) {
  DgnModelRefP model = nullptr;
  return hst::elements::resolveRef(ref, &model, nullptr) ? model : nullptr;
}

namespace {

// hstElementRef_checkLevelLock, the long way.
[[gnu::noinline]] int levelLockOf(ElementRefP ref, DgnModelRefP model) {
  uint32_t pos = 0;
  const HstElementHeader* element = hst::elements::refElement(ref, model, &pos);
  if (element == nullptr) return HST_ERR_BAD_ARG;
  const hst::model::Level* level = hst::model::findLevel(model, element->level);
  // A level that isn't found counts as unlocked; only an unresolved reference is an error.
  return level != nullptr && level->locked ? 1 : 0;
}

}  // namespace

// Asked for every element acted on, by the reference just made: answered inline from the level table.
extern "C" int hstElementRef_checkLevelLock(ElementRefP ref, DgnModelRefP model) {
  const HstElementHeader* element = hst::model::hint::lastRefElement(ref, model);
  const hst::model::Level* level = nullptr;
  if (element != nullptr && hst::model::tableLevel(model, element->level, &level)) [[likely]]
    return level != nullptr && level->locked ? 1 : 0;
  return levelLockOf(ref, model);
}
