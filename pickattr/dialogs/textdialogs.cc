/*
 * Copies the active text style's font, height, width and justification into the criteria record
 * before a text dialog is opened. Both key-ins share one routine and hand it a set of member
 * pointers, so the two dialogs differ only in the fields they fill and in the justification
 * property they ask for. Each style object fetched here is released before its reader returns, so
 * only plain values leave those functions.
 */
#include "dialogs/textdialogs.h"

#include <hst/dialog.h>
#include <hst/elemref.h>
#include <hst/model.h>
#include <hst/textstyle.h>

#include "app/state.h"
#include "host/dialogs.h"

uint32_t activeStyleValue(int property) {
  uint32_t value = 0;
  WksTextStyle* style = TextStyleManager::GetActiveStyle();
  style->GetProperty(property, value);
  style->Release();
  return value;
}

// A stored height of 2.0 with a unit scale of 1000 and an annotation scale of 5 gives 10000.
// Without an active model the factor stays 1.0 and the style's own value is returned.
double activeStyleDistance(int property) {
  double value = 0.0;
  WksTextStyle* style = TextStyleManager::GetActiveStyle();
  style->GetProperty(property, value);
  double scale = 1.0;
  if (DgnModelRefP model = hstModelRef_getActive())
    scale = WksTextStyle::GetUorScale(hstModelRef_getCache(model)) *
            hstModelRef_getEffectiveAnnotationScale(model);
  style->Release();
  return value * scale;
}

namespace {

// The four fields a text dialog is filled with; their enables and the text string keep their values.
struct TextFields {
  int32_t SelectorGlobals::*font;
  double SelectorGlobals::*height;
  double SelectorGlobals::*width;
  int32_t SelectorGlobals::*justification;
  int justificationProperty;
};

// The early return for an open dialog keeps criteria already edited there from being overwritten
// by the style.
void showOrFillAndOpen(int dialogId, const TextFields& f) {
  if (DialogBox* db = hstDialog_find(dialogId, nullptr)) {
    hstDialog_show(db);
    return;
  }
  selectorGlobals.*f.font = static_cast<int32_t>(TextStyleManager::GetActiveFontNo());
  selectorGlobals.*f.height = activeStyleDistance(HST_TEXTSTYLE_HEIGHT);
  selectorGlobals.*f.width = activeStyleDistance(HST_TEXTSTYLE_WIDTH);
  selectorGlobals.*f.justification = static_cast<int32_t>(activeStyleValue(f.justificationProperty));
  if (hstDialog_open(0, dialogId) == nullptr) reportDialogNotOpened();
}

}  // namespace

void keyinDialogText(const char*) {
  showOrFillAndOpen(kTextDialog,
                    {&SelectorGlobals::textFont, &SelectorGlobals::textHeight, &SelectorGlobals::textWidth,
                     &SelectorGlobals::textJust, HST_TEXTSTYLE_JUSTIFICATION});
}

void keyinDialogTextNode(const char*) {
  showOrFillAndOpen(kTextNodeDialog,
                    {&SelectorGlobals::nodeFont, &SelectorGlobals::nodeHeight, &SelectorGlobals::nodeWidth,
                     &SelectorGlobals::nodeJust, HST_TEXTSTYLE_NODE_JUSTIFICATION});
}
