// The plug-in's entry point and the tables it registers with the host. It stands above every module of the
// plug-in and is the only file that knows them all.
#include <hst/cexpr.h>
#include <hst/dialog.h>
#include <hst/file.h>
#include <hst/output.h>
#include <hst/parse.h>
#include <hst/resource.h>
#include <hst/state.h>
#include <hst/system.h>

#include <cstdio>
#include <iterator>

#include "app/commands.h"
#include "app/lifecycle.h"
#include "app/state.h"
#include "dialogs/lists.h"
#include "dialogs/mainhooks.h"
#include "dialogs/textdialogs.h"
#include "exec/execute.h"
#include "keyin/keyins.h"
#include "queries/queries.h"
#include "sample/sample.h"

namespace {

// The host calls command handlers with the key-in's argument and system callbacks with three values; the
// adapters give the plug-in's operations the form each table wants.
void openMainDialogCommand(const char*) {
  openMainDialog();
}
int openMainDialogCallback(intptr_t, intptr_t, intptr_t) {
  openMainDialog();
  return 0;
}
int onUnloadCallback(intptr_t, intptr_t, intptr_t) {
  return onUnload();
}
int onSystemFunction1Callback(intptr_t a, intptr_t state, intptr_t) {
  return onSystemFunction1(a, state);
}

const HstCommandNumber commandTable[] = {
    {keyinOn, kCmdOn},
    {keyinOff, kCmdOff},
    {keyinSense, kCmdSense},
    {keyinMode, kCmdMode},
    {startSampleTool, kCmdSample},
    {keyinSettings, kCmdSettings},
    {keyinOpen, kCmdOpen},
    {keyinCreate, kCmdCreate},
    {keyinType, kCmdType},
    {keyinCell, kCmdCell},
    {keyinSharedCell, kCmdSharedCell},
    {keyinTextFont, kCmdTextFont},
    {keyinTextHeight, kCmdTextHeight},
    {keyinTextWidth, kCmdTextWidth},
    {keyinTextJust, kCmdTextJust},
    {keyinTextString, kCmdTextString},
    {keyinNodeFont, kCmdNodeFont},
    {keyinNodeHeight, kCmdNodeHeight},
    {keyinNodeWidth, kCmdNodeWidth},
    {keyinNodeJust, kCmdNodeJust},
    {keyinClass, kCmdClass},
    {keyinLevel, kCmdLevel},
    {keyinColor, kCmdColor},
    {keyinColorOn, kCmdColorOn},
    {keyinColorOff, kCmdColorOff},
    {keyinStyle, kCmdStyle},
    {keyinStyleOn, kCmdStyleOn},
    {keyinStyleOff, kCmdStyleOff},
    {keyinWeight, kCmdWeight},
    {keyinWeightOn, kCmdWeightOn},
    {keyinWeightOff, kCmdWeightOff},
    {keyinProperties, kCmdProperties},
    {keyinDialogCell, kCmdDialogCell},
    {keyinDialogSharedCell, kCmdDialogSharedCell},
    {keyinDialogText, kCmdDialogText},
    {keyinDialogTextNode, kCmdDialogTextNode},
    {keyinTags, kCmdTags},
    {executeMode, kCmdExecute},
    {openMainDialogCommand, kCmdOpenMainDialog},
    {nullptr, 0},
};

// In the order the host is given them.
const DialogHookInfo hookTable[] = {
    {1, mainDialogHook},      {11, queriesDialogHook},  {2, pushButtonHook},   {12, queriesButtonHook},
    {4, enableNextHook},      {5, enableNextFocusHook}, {10, listBoxHook},     {3, enabledByPreviousHook},
    {13, claimMessage61Hook}, {14, listMenuHook},       {15, colorPickerHook}, {16, levelListHook},
};

struct SystemFunctionRow {
  int id;
  HstSystemFunc func;
};

const SystemFunctionRow systemFunctions[] = {
    {4, openMainDialogCallback}, {2, onUnloadCallback},          {50, onSystemFunction50},
    {65, onSystemFunction65},    {1, onSystemFunction1Callback},
};

// Makes sure a whole default settings file exists where CX_PICKATTR points. A missing one is created; one
// left zero-length (by a start killed while making it) is made whole; one that cannot be used is reported.
void ensureDefaultSettingsFile() {
  if (hstSystem_getCfgVar(nullptr, "CX_PICKATTR", 0) != HST_SUCCESS) return;
  char path[HST_MAX_PATH] = "";
  hstFile_find(path, "pickattr.rsc", "CX_PICKATTR", nullptr);
  if (path[0] == '\0') return;
  // Refuses, and leaves alone, anything but a missing or zero-length file.
  StatusInt status = hstResource_createFile(path, "pickattr", -1);
  if (status == HST_ERR_EXISTS) {
    RscFileHandle file = 0;
    status = hstResource_openFile(&file, path, HST_RSC_READ_ONLY);
    if (file != 0) hstResource_closeFile(file);
  }
  if (status != HST_SUCCESS) {
    char detail[HST_MAX_PATH + 64];
    std::snprintf(detail, sizeof detail, "%s (status %d)", path, status);
    hstOutput_messageCenter(HST_MSGCENTER_WARNING, "The default settings file cannot be used", detail, 0);
  }
}

// Reports why the entry cannot go on.
int failStart(const char* what, StatusInt status) {
  char detail[96];
  std::snprintf(detail, sizeof detail, "%s (status %d)", what, status);
  hstOutput_messageCenter(HST_MSGCENTER_ERROR, "PICKATTR cannot start", detail, 0);
  return 0;
}

}  // namespace

extern "C" HST_EXPORT int HstMain(int argc, char** argv) {
  (void)argv;
  // Without its own resource file the plug-in has no commands, dialogs or messages: it does not start.
  RscFileHandle ownFile = 0;
  if (StatusInt status = hstResource_openFile(&ownFile, nullptr, 0))
    return failStart("its resource file pickattr.rsc cannot be opened", status);

  ensureDefaultSettingsFile();

  if (StatusInt status = hstParse_loadCommandTable(0))
    return failStart("its command table cannot be loaded from pickattr.rsc", status);
  hstSystem_registerCommandNumbers(commandTable);

  if (SymbolSet* set = hstCExpression_initializeSet(4, 0, 1)) {
    hstDialog_publishComplexVariable(set, "selectorglobals", "selectorGlobals", &selectorGlobals);
    hstDialog_publishComplexVariable(set, "selectormodeglobals", "selectorModeGlobals", &selectorModeGlobals);
    hstDialog_publishBitMaskVariable(set, "levelMask", &levelMask);
    hstDialog_hookPublish(static_cast<int>(std::size(hookTable)), hookTable);
  }

  hstState_registerStringIds(3, 2);

  for (const SystemFunctionRow& row : systemFunctions) hstSystem_setFunction(row.id, row.func);

  setDefaults();

  if (argc == 3) hstDialog_cmdNumberQueue(1, kCmdOpenMainDialog, nullptr, 0);
  return 1;
}
