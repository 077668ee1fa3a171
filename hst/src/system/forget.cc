/*
 * Fans two events out to the service families: one task going, and the whole host starting over.
 * No state is kept here.
 */
#include "system/forget.h"

#include "cexpr/symbols.h"
#include "dialog/dialogs.h"
#include "elements/element_services.h"
#include "journal/journal.h"
#include "locate/locate.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "resource/resource_file.h"
#include "scan/scan.h"
#include "select/selection.h"
#include "system/cfgvar.h"
#include "system/loader.h"
#include "system/task.h"
#include "textstyle/textstyle.h"
#include "tool/tool.h"
#include "view/views.h"

namespace hst {

void forgetTask(Task* task) {
  forgetDialogs(task);
  forgetPublishedVariables(task);
  forgetLocate(task);
  forgetTool(task);
  forgetQueryClasses();
}

void resetHost() {
  // Comes first, because unloading a task runs forgetTask, which still works on state that the
  // calls below clear.
  unloadAllApplications();
  resetCommands();
  resetDialogs();
  resetCExpr();
  resetOutput();
  resetJournal();
  resetLocate();
  resetTool();
  resetSelection();
  resetViews();
  resetScan();
  resetTextStyles();
  resetResources();
  resetElements();
  resetModels();
  resetCfgVars();
}

}  // namespace hst
