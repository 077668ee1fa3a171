/*
 * Turns one element picked in the drawing into selection criteria. startSampleTool prepares the
 * switches and hands over to restartSampleTool, which registers acceptSample with the host; an
 * accepted element then reaches sampleElement, which calls the copy functions. These write
 * straight into the shared selectorGlobals record and levelMask, reading selectorModeGlobals to
 * see which groups are wanted. Dialogs are only views of that state: they are resynchronised after
 * the fields are written, and the main and properties dialogs may be closed.
 */
#include "sample/sample.h"

#include <hst/bitmask.h>
#include <hst/content.h>
#include <hst/dialog.h>
#include <hst/elements.h>
#include <hst/elemhandle.h>
#include <hst/locate.h>
#include <hst/modify.h>
#include <hst/scan.h>
#include <hst/state.h>
#include <hst/text.h>

#include <initializer_list>
#include <string>

#include "app/fields.h"
#include "app/state.h"
#include "exec/execute.h"
#include "host/dialogs.h"
#include "match/element_data.h"
#include "match/properties.h"
#include "match/typefilter.h"

namespace {

constexpr int kCellType = 2;
constexpr int kTextNodeType = 7;
constexpr int kTextType = 17;
constexpr int kSolidType = 19;
constexpr int kSharedCellType = 35;
constexpr int kToolNameId = 2;  // entries of the string lists registered at load
constexpr int kToolPromptId = 3;
constexpr int kTextBufferSize = 3072;
constexpr int kCellNameChars = 512;
constexpr int kTextItemsAfterToggle = 9;  // the items of dialogs 4 and 5 that follow their first toggle

// Names a dialog item by type and id, because the calls that enable items need an index, which is
// looked up in the open dialog.
struct ItemRef {
  uint32_t type;
  int id;
};

// The symbology items of the main dialog that a sampled symbology enables, in this order.
constexpr ItemRef kSymbologyItems[] = {
    {HST_ITEM_TOGGLE, 101},  {HST_ITEM_TEXT, -9},    {HST_ITEM_TOGGLE, 102}, {HST_ITEM_TEXT, -7},
    {HST_ITEM_OPTION, -304}, {HST_ITEM_TOGGLE, 103}, {HST_ITEM_TEXT, -5},    {HST_ITEM_OPTION, -305},
};

// A dialog that is not open is skipped, so callers need not check; the criteria themselves are
// already stored.
void resyncDialog(int dialogId) {
  if (DialogBox* db = hstDialog_find(dialogId, nullptr)) hstDialog_itemsSynch(db);
}

// Enables the nine items after toggle `toggleId` of `db`, with their redraw.
void enableTextItems(DialogBox* db, int toggleId) {
  // The items are reached by consecutive index, so their order in the dialog definition matters: a
  // toggle at index 4 enables items 5 to 13. Inserting an item among them would shift the range.
  const DialogItem* toggle = hstDialog_itemGetByTypeAndId(db, HST_ITEM_TOGGLE, toggleId, 0);
  if (toggle == nullptr) return;
  for (int i = 1; i <= kTextItemsAfterToggle; ++i)
    hstDialog_itemSetEnabledState(db, toggle->itemIndex + i, 1, 1);
}

// Opens the text or text-node dialog on the criteria just copied: the five enables on, the nine items after
// toggle `toggleId` enabled, every item resynchronised. When it cannot be opened, only the report (the
// enables stay as they were).
void openTextCriteria(int dialogId, int toggleId, std::initializer_list<int32_t*> enables) {
  DialogBox* db = hstDialog_open(0, dialogId);
  if (db == nullptr) {
    reportDialogNotOpened();
    return;
  }
  for (int32_t* enable : enables) *enable = 1;
  enableTextItems(db, toggleId);
  hstDialog_itemsSynch(db);
}

// Text-node details: size, font, justification and the whole text, then dialog 5 pre-filled.
void copyTextNode(const void* element, HstElmdscr* descriptor) {
  HstTextSize size{};
  HstTextParams params{};
  hstTextNode_extract(element, &size, &params, nullptr, nullptr);
  selectorGlobals.nodeHeight = size.height;
  selectorGlobals.nodeWidth = size.width;
  selectorGlobals.nodeFont = params.font;
  selectorGlobals.nodeJust = params.justification;

  std::u16string text;
  {
    // The inner scope ends the block and its handle once the text has been copied into the string,
    // which is all the conversion below needs.
    ElemHandle handle(descriptor, false);
    TextBlock block(handle);
    text = block.ToString(block.Beginning(), block.End());
  }
  CXWCharToChar(selectorGlobals.nodeString, text.c_str(), static_cast<int>(kNodeStringSize));

  openTextCriteria(kTextNodeDialog, 501,
                   {&selectorGlobals.nodeJustOn, &selectorGlobals.nodeStringOn, &selectorGlobals.nodeWidthOn,
                    &selectorGlobals.nodeHeightOn, &selectorGlobals.nodeFontOn});
}

// A cell's or shared cell's name into `names`, then its names dialog opened. Nothing when the name cannot be
// had.
void copyCellName(const void* element, char* names, int dialogId) {
  CXWChar name[kCellNameChars];
  const StatusInt status = hstCell_extractName(name, kCellNameChars, element);
  if (status != HST_SUCCESS && status != HST_ERR_TRUNCATED) return;  // a name cut to fit is still the name
  // Overwrites the whole names field, so a sampled cell replaces a list of names entered earlier
  // instead of joining it.
  hstCnv_convertUnicodeToMultibyte(name, -1, names, static_cast<int>(kCellNamesSize));
  if (DialogBox* db = hstDialog_open(0, dialogId))
    hstDialog_itemsSynch(db);
  else
    reportDialogNotOpened();
}

void copyText(const void* element) {
  // For a text element the default case of sampleElement has already copied the symbology chosen
  // by judgedForSymbology. This copy runs later, from copyType, so the element's own values are
  // the ones that stay.
  if (selectorModeGlobals.sampleSymbology) copySymbology(element);
  char text[kTextBufferSize] = "";
  HstTextParams params{};
  HstTextSize size{};
  // The justification goes directly into the criteria through its own argument, whereas a text
  // node's comes from the params record. The text passes through a larger local buffer and is then
  // copied with the size of textString as the limit.
  hstText_extract(element, text, kTextBufferSize, &params, &selectorGlobals.textJust, &size, nullptr,
                  nullptr);
  copyToField(selectorGlobals.textString, kTextStringSize, text);
  selectorGlobals.textHeight = size.height;
  selectorGlobals.textWidth = size.width;
  selectorGlobals.textFont = params.font;

  openTextCriteria(kTextDialog, 401,
                   {&selectorGlobals.textJustOn, &selectorGlobals.textStringOn, &selectorGlobals.textWidthOn,
                    &selectorGlobals.textHeightOn, &selectorGlobals.textFontOn});
}

// The element whose symbology the symbology filter judges (a surface's or solid's display component).
const void* judgedForSymbology(const void* element, HstElmdscr* descriptor) {
  // Without a descriptor no component can be looked up, so the element itself is judged, as it
  // also is when the lookup gives no element.
  if (descriptor == nullptr) return element;
  ElemHandle header(descriptor, false);
  ElemHandle component;  // on a descriptor of the header's chain, valid while the chain is
  const HstElementHeader* judged = symbologyHandle(header, component).GetElement();
  return judged != nullptr ? judged : element;
}

}  // namespace

void startSampleTool(const char*) {
  if (hstDialog_find(kSampleDialog, nullptr) == nullptr) {
    // Set before the dialog is opened. If opening fails, the failure is reported and the tool
    // still starts, with all five groups switched on.
    selectorModeGlobals.sampleLevels = 1;
    selectorModeGlobals.sampleSymbology = 1;
    selectorModeGlobals.sampleType = 1;
    selectorModeGlobals.sampleProperties = 1;
    selectorModeGlobals.sampleClass = 1;
    if (hstDialog_open(0, kSampleDialog) == nullptr) reportDialogNotOpened();
  }
  restartSampleTool();
}

void restartSampleTool() {
  hstState_clear();
  hstLocate_init();
  hstLocate_allowLocked();
  // From here the host drives the tool: a reset comes back to this function, and an accepted
  // element goes to acceptSample.
  hstState_startModifyCommand(restartSampleTool, acceptSample, nullptr, nullptr, nullptr, kToolNameId,
                              kToolPromptId, 1, 0);
  hstState_setFunction(HST_STATE_CLEANUP, closeSampleSettings);
  hstAutoLocate_enable(1, 0, 0);
}

void acceptSample() {
  DgnModelRefP model = nullptr;
  const uint32_t filePos = hstElement_getFilePos(HST_FILEPOS_LAST_LOCATED, &model);
  // The modify call serves only to have sampleElement run on the element at this file position.
  hstModify_elementSingle(model, filePos, 1, 2, sampleElement, nullptr, 0);
  hstLocate_init();
  hstLocate_restart(0);
}

int sampleElement(void* element, void*, DgnModelRefP model, HstElmdscr* descriptor) {
  // A component must not be sampled, since it would overwrite the criteria with its own
  // attributes.
  if (isComplexComponent(element)) return 0;

  // Starts from every level, so with level sampling off, or without a descriptor, an earlier level
  // choice is replaced by all levels.
  hstBitMask_setAll(levelMask, 1);
  if (selectorModeGlobals.sampleLevels) copyElementLevels(descriptor);

  // Switched off for each sample and switched on again only by copySymbology. Plain cells and
  // shared cells never reach it, so they leave these three criteria off, with the old values kept.
  selectorGlobals.colorOn = 0;
  selectorGlobals.styleOn = 0;
  selectorGlobals.weightOn = 0;

  switch (hstElement_getType(element)) {
    case kCellType:
      if (hasSolidLinkage(element)) {
        // A solid's symbology is its innermost first component's.
        const HstElmdscr* inner = descriptor;
        while (inner != nullptr && inner->firstElem != nullptr) inner = inner->firstElem;
        if (selectorModeGlobals.sampleSymbology && inner != nullptr) copySymbology(inner->el);
      }
      break;
    case kTextNodeType:
      if (selectorModeGlobals.sampleSymbology) copySymbology(element);
      // Runs whether or not type sampling is on, unlike the details of a text element, which are
      // copied through copyType.
      copyTextNode(element, descriptor);
      break;
    case kSharedCellType:
      break;
    default:
      if (selectorModeGlobals.sampleSymbology) copySymbology(judgedForSymbology(element, descriptor));
      break;
  }

  if (selectorModeGlobals.sampleType) copyType(element);

  if (selectorModeGlobals.sampleClass) {
    uint32_t elementClass = 0;
    hstElement_getProperties(element, nullptr, &elementClass, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr);
    // The class number becomes one bit: class 2 gives 1 << 2 = 4. A class of 16 or more has no bit
    // in the 16-bit mask and gives 0.
    selectorGlobals.classMask = static_cast<uint16_t>(elementClass < 16 ? 1u << elementClass : 0u);
    resyncDialog(kPropertiesDialog);
  }

  resyncDialog(kMainDialog);

  if (selectorModeGlobals.sampleProperties) {
    copyProperties(element, model);
    resyncDialog(kPropertiesDialog);
  }
  return 0;
}

void copyElementLevels(HstElmdscr* descriptor) {
  if (descriptor == nullptr) return;
  ElemHandle handle(descriptor, false);
  PropertyReporter reporter(handle);
  // Cleared only after the null check, so a null descriptor keeps the full mask set by
  // sampleElement.
  hstBitMask_setAll(levelMask, 0);
  uint32_t id = 0;
  // Level ids start at 1 and mask bits at 0, so level 3 sets bit 2. Id 0 is skipped because id - 1
  // would wrap to 4294967295. The loop ends at the first index for which the reporter returns a
  // non-zero status.
  for (uint32_t i = 0; reporter.GetLevel(&id, i) == 0; ++i)
    if (id > 0) hstBitMask_setBit(levelMask, id - 1, 1);
}

void copySymbology(const void* element) {
  selectorGlobals.colorOn = 1;
  selectorGlobals.styleOn = 1;
  selectorGlobals.weightOn = 1;
  uint32_t color = 0, weight = 0;
  int32_t style = 0;
  hstElement_getSymbology(&color, &weight, &style, element);
  selectorGlobals.color = static_cast<int32_t>(color);
  selectorGlobals.weight = static_cast<int32_t>(weight);
  selectorGlobals.style = style;

  // The criteria above are in force even when the main dialog is closed; only the enabling of its
  // items depends on it. An item that is not found is skipped.
  DialogBox* db = hstDialog_find(kMainDialog, nullptr);
  if (db == nullptr) return;
  for (const ItemRef& ref : kSymbologyItems)
    if (const DialogItem* item = hstDialog_itemGetByTypeAndId(db, ref.type, ref.id, 0))
      hstDialog_itemSetEnabledState(db, item->itemIndex, 1, 1);
}

void copyType(const void* element) {
  for (int16_t& word : selectorGlobals.typemask) word = 0;
  const int type = hstElement_getType(element);
  switch (type) {
    case kCellType:
      if (hasSolidLinkage(element)) {
        // A cell with a solid linkage counts as type 19, not 2, and its name is not copied.
        setTypeBit(selectorGlobals, kSolidType, true);
        return;
      }
      // Set before the name is read, so the cell type stays selected even when no name can be had.
      setTypeBit(selectorGlobals, kCellType, true);
      copyCellName(element, selectorGlobals.cellNames, kCellDialog);
      return;
    case kSharedCellType:
      setTypeBit(selectorGlobals, kSharedCellType, true);
      copyCellName(element, selectorGlobals.sharedCellNames, kSharedCellDialog);
      return;
    case kTextType:
      setTypeBit(selectorGlobals, kTextType, true);
      copyText(element);
      return;
    default:
      // Types outside 1 to 128 get no bit: type 200 leaves the mask just cleared, with no type
      // selected. A text node also ends here, as its details were already copied by sampleElement.
      if (type >= 1 && type <= 128) setTypeBit(selectorGlobals, type, true);
      return;
  }
}

void copyProperties(const void* element, DgnModelRefP model) {
  const PropertyValues v = propertyValuesOf(element, model);
  selectorGlobals.newElement = v.newElement;
  selectorGlobals.modified = v.modified;
  selectorGlobals.viewIndependent = v.viewIndependent;
  selectorGlobals.hole = v.hole;
  selectorGlobals.locked = v.locked;
  selectorGlobals.nonSnappable = v.nonSnappable;
  selectorGlobals.nonPlanar = v.nonPlanar;
  selectorGlobals.attributes = v.attributes;
  // The fill state is not taken from the PropertyValues record like the eight values above, but
  // asked of the element separately.
  selectorGlobals.filled = hstElement_isFilled(element);
}
