/*
 * Records the type, class and level criteria in the host's input journal, and does nothing while
 * the journal is inactive. Types and classes go out as values of selectorGlobals fields, levels as
 * a PICKATTR LEVEL key-in. For levels the short forms NONE and ALL are tried before a list of
 * names is built.
 */
#include "dialogs/journal.h"

#include <hst/bitmask.h>
#include <hst/journal.h>
#include <hst/level.h>
#include <hst/model.h>
#include <hst/system.h>
#include <hst/text.h>

#include <cstdio>
#include <vector>

#include "app/state.h"

namespace {

constexpr int kLevelNameSize = 512;  // wide characters
constexpr size_t kLevelKeyinLimit = 512;

bool journalActive() {
  return hstSystem_CADInputJournalActive() == 1;
}

void journalValue(const char* access, int32_t value) {
  hstSystem_journalAccessStrByTaskId(hstSystem_getCurrTaskID(), access, 2, -1, &value);
}

void appendWide(std::vector<CXWChar>& text, const CXWChar* s) {
  for (; *s != 0; ++s) text.push_back(*s);
}

void appendWide(std::vector<CXWChar>& text, const char* ascii) {
  for (; *ascii != '\0'; ++ascii) text.push_back(static_cast<CXWChar>(*ascii));
}

void journalKeyin(const char* text) {
  hstSystem_journalCommandString(text);
}

}  // namespace

void journalTypeMask() {
  if (!journalActive()) return;
  for (int i = 0; i < 8; ++i) {
    char access[48];
    std::snprintf(access, sizeof access, "selectorGlobals.typemask[%d]", i);
    // The word is signed, so 0xFFFF is journaled as -1; journalClassMask gives 65535 for the same
    // bits.
    journalValue(access, static_cast<int32_t>(selectorGlobals.typemask[i]));
  }
}

void journalClassMask() {
  if (!journalActive()) return;
  journalValue("selectorGlobals.classMask",
               static_cast<int32_t>(static_cast<uint16_t>(selectorGlobals.classMask)));
}

void journalLevels() {
  if (!journalActive()) return;
  if (!hstBitMask_anyBitSet(levelMask)) {
    journalKeyin("PICKATTR LEVEL NONE");
    return;
  }
  BitMask* all = nullptr;
  if (hstBitMask_clone(&all, levelMask) != HST_SUCCESS || all == nullptr) return;
  // Filling a clone gives a full mask to compare with and leaves the live selection untouched;
  // equality means that every level is selected.
  hstBitMask_setAll(all, 1);
  bool every = hstBitMask_equal(all, levelMask) != 0;
  hstBitMask_free(&all);
  if (every) {
    journalKeyin("PICKATTR LEVEL ALL");
    return;
  }
  uint32_t bound = 0;
  if (hstBitMask_getHighestBit(&bound, levelMask) != HST_SUCCESS) return;

  std::vector<CXWChar> text;
  appendWide(text, "PICKATTR LEVEL ");
  bool first = true;
  DgnModelRefP model = hstModelRef_getActive();
  for (uint32_t b = 0; b < bound; ++b) {
    if (!hstBitMask_testBit(levelMask, b)) continue;
    CXWChar name[kLevelNameSize];
    // Bit b stands for level id b + 1; a level whose name cannot be read is left out.
    if (hstLevel_getName(name, kLevelNameSize, model, b + 1) != HST_SUCCESS) continue;
    // L is the text so far, without the new comma. The prefix has 15 characters, so the first name
    // may have up to 512 - 30 - 4 = 478 units.
    size_t n = hstWString_length(name);
    // A name joins the key-in only while n + 2L + 4 stays within the limit; the first that would not ends it.
    if (n + 2 * text.size() + 4 > kLevelKeyinLimit) break;
    if (!first) text.push_back(u',');
    appendWide(text, name);
    first = false;
  }
  // The converter is given no source length, so the text needs this terminator; the sizing below
  // subtracts it, and 20 units get 61 bytes.
  text.push_back(0);
  // UTF-8 takes up to three bytes for each UTF-16 unit (four for a pair of two), so the names are never cut.
  std::vector<char> keyin(3 * (text.size() - 1) + 1);
  CXWCharToChar(keyin.data(), text.data(), static_cast<int>(keyin.size()));
  journalKeyin(keyin.data());
}
