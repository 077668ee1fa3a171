#include "exec/execute.h"

#include <hst/dialog.h>
#include <hst/element.h>
#include <hst/elements.h>
#include <hst/locate.h>
#include <hst/output.h>
#include <hst/parse.h>
#include <hst/resource.h>
#include <hst/scan.h>
#include <hst/select.h>
#include <hst/state.h>
#include <hst/view.h>

#include <cstring>

#include "app/commands.h"
#include "app/state.h"
#include "host/dialogs.h"
#include "match/driver.h"
#include "match/element_data.h"

namespace {

constexpr int kScanPositions = 50;       // file positions per call of the scanner
constexpr int kDisplayOnlyControl = 53;  // a view shows only the display set
constexpr int kViewCount = 8;

}  // namespace

void closeSampleSettings() {
  if (*hstCommandNumberP == kCmdSample) return;
  if (DialogBox* db = hstDialog_find(kSampleDialog, nullptr)) hstDialog_close(db, HST_ACTION_OK);
}

// Only active views are marked, and one update redraws them together: with views 0 and 2 active,
// marks is 1, 0, 1 and then zeros.
void setViewDisplayControl(int on) {
  int marks[kViewCount] = {};
  for (int view = 0; view < kViewCount; ++view) {
    if (hstView_isActive(view) == 0) continue;
    hstView_setDisplayControl(kDisplayOnlyControl, view, on);
    marks[view] = 1;
  }
  hstView_updateMulti(marks, 0, 0, 0, 0);
}

// The loop over every element of the model: the match driver and its filters are inlined into it (flatten),
// so that judging an element calls the host and, for a text, text node or cell, its type row's check
// (through the row table), but nothing else of the plug-in's own.
[[gnu::flatten]] int scanAndSelect() {
  DgnModelRefP model = hstModelRef_getActive();
  hstSelect_freeAll();
  // With the exclusive sense the set starts full and the loop takes out what fails; with the
  // inclusive sense it starts empty and the loop adds what matches.
  if (selectorModeGlobals.inclusive == 0) hstSelect_allElements();

  HstScanList scanList;
  hstScan_initScanlist(&scanList);
  hstScan_noRangeCheck(&scanList);
  // Components as well as their headers, file positions back.
  scanList.options = HST_SCAN_COMPONENTS;
  scanList.returnMode = HST_SCAN_RETURN_POSITIONS;
  hstScan_setDrawnElements(&scanList);

  // The end of file is taken before the scan, so elements at or beyond it are not judged.
  uint32_t endPosition = hstElement_getFilePos(HST_FILEPOS_EOF, nullptr);
  uint32_t cursor = 0;
  hstScan_initialize(model, &scanList);

  static uint8_t element[HST_MAX_ELEMENT_BYTES];  // kept out of the stack frame; scans do not nest
  uint32_t positions[kScanPositions];
  StatusInt status;
  beginQueryScan();
  do {
    int count = 2 * kScanPositions;
    status = hstScan_file(positions, &count, sizeof positions, &cursor);
    // The count is in 16-bit words; the buffer holds kScanPositions at most.
    const int found = count / 2 < kScanPositions ? count / 2 : kScanPositions;
    for (int i = 0; i < found; ++i) {
      uint32_t p = positions[i];
      if (p >= endPosition) break;
      hstElement_read(element, model, p, sizeof element);
      if (matchWithQueries(element, model, p) == 1) {
        if (!isComplexComponent(element)) hstSelect_addElementEx(p, model, 2, 9, 0, 0, 0);
      } else {
        hstSelect_removeElementEx(p, model, 0, 9, 0);
      }
    }
  } while (status == HST_SCAN_MORE);
  endQueryScan();

  hstSelect_drawInAllViews();
  return hstSelect_updateElemCount();
}

int locateFilter(int, const void* elementData, DgnModelRefP model, uint32_t filePos, const double*, int,
                 int rejectTextSize, char* rejectText) {
  // The element is judged in a private static buffer, filled from the file for a component and
  // otherwise from the host's copy, cut to the buffer's size.
  static uint8_t element[HST_MAX_ELEMENT_BYTES];
  if (isComplexComponent(elementData)) {
    hstElement_read(element, model, filePos, sizeof element);
  } else {
    uint32_t size = hstElement_size(elementData);
    std::memcpy(element, elementData, size < sizeof element ? size : sizeof element);
  }
  if (matchWithQueries(element, model, filePos) == 1) return 1;
  if (rejectText != nullptr && rejectTextSize > 0)
    hstResource_loadFromStringList(rejectText, 0, 103, 1, rejectTextSize);
  return 0;
}

void executeMode(const char*) {
  closeSampleSettings();
  hstState_startDefaultCommand();
  hstOutput_message("");
  levelLockMessageShown = 0;

  switch (selectorModeGlobals.mode) {
    case kModeLocation:
      hstLocate_setFunction(HST_LOCATE_FILTER_SLOT, nullptr);
      if (selectorModeGlobals.active != 0) hstLocate_setFunction(HST_LOCATE_FILTER_SLOT, locateFilter);
      break;
    case kModeDisplay:
      hstLocate_setFunction(HST_LOCATE_FILTER_SLOT, nullptr);
      if (selectorModeGlobals.active != 0) {
        scanAndSelect();
        if (hstSelect_isActive() != 0 && hstSelect_numSelected() > 0) {
          // The display set shows this execute's matches alone: the matches of earlier ones go first.
          hstDisplaySet_clear(0);
          hstDisplaySet_addSelectionSet(1);
          hstSelect_freeAll();
        } else {
          hstDisplaySet_clear(0);
        }
        setViewDisplayControl(1);
      } else {
        setViewDisplayControl(0);
        hstDisplaySet_clear(1);
      }
      break;
    case kModeSelection:
      hstLocate_setFunction(HST_LOCATE_FILTER_SLOT, nullptr);
      if (selectorModeGlobals.active != 0)
        scanAndSelect();
      else
        hstSelect_freeAll();
      break;
    default:
      break;
  }
  levelLockMessageShown = 0;
}
