#include "system/forget.h"

#include "cexpr/symbols.h"
#include "dialog/dialogs.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "resource/resource_file.h"
#include "system/cfgvar.h"
#include "system/loader.h"
#include "system/task.h"

namespace hst {

void forgetTask(Task* task) {
  forgetDialogs(task);
  forgetPublishedVariables(task);
}

void resetHost() {
  unloadAllApplications();
  resetCommands();
  resetDialogs();
  resetCExpr();
  resetOutput();
  resetResources();
  resetModels();
  resetCfgVars();
}

}  // namespace hst
