/*
 * Clears the state of the other families through two constant tables of function pointers, one
 * walked for a single departing task and one for the whole host. A walk calls its rows from first
 * to last, so moving a row changes the order of the clean-up. The full reset unloads the plug-ins
 * ahead of its walk, while the families still hold what those plug-ins registered.
 */
#include "host/reset.h"

#include "cexpr/symbols.h"
#include "dialog/dialogs.h"
#include "edit/edits.h"
#include "elements/element_services.h"
#include "host/loader.h"
#include "journal/journal.h"
#include "locate/locate.h"
#include "model/design.h"
#include "output/outputlog.h"
#include "parse/commands.h"
#include "render/element_index.h"
#include "resource/resource_file.h"
#include "scan/scan.h"
#include "select/selection.h"
#include "system/cfgvar.h"
#include "system/task.h"
#include "textstyle/textstyle.h"
#include "tool/tool.h"
#include "view/views.h"

namespace hst::host {
namespace {

// The function returns no status, so the walk goes on to the next row whatever a family found to
// forget.
struct TaskForget {
  const char* family;
  void (*forget)(system::Task* task);
};

// What each family keeps for a task, forgotten in this order.
constexpr TaskForget kTaskForgets[] = {
    {"dialog", dialog::forgetDialogs},
    {"cexpr", cexpr::forgetPublishedVariables},
    {"locate", locate::forgetLocate},
    {"tool", tool::forgetTool},
    {"elements",
     [](system::Task*) { elements::forgetQueryClasses(); }},  // the classes go with the task's library
    {"parse", parse::forgetCommands},
};

struct FamilyReset {
  const char* family;
  void (*reset)();
};

// Every family's start state, restored in this order once the plug-ins are unloaded.
constexpr FamilyReset kFamilyResets[] = {
    {"parse", parse::resetCommands},
    {"dialog", dialog::resetDialogs},
    {"cexpr", cexpr::resetCExpr},
    {"output", output::resetOutput},
    {"journal", journal::resetJournal},
    {"locate", locate::resetLocate},
    {"tool", tool::resetTool},
    {"edit", edit::resetEdits},
    {"select", select::resetSelection},
    {"view", view::resetViews},
    {"scan", scan::resetScan},
    {"textstyle", textstyle::resetTextStyles},
    {"resource", resource::resetResources},
    {"render", render::resetElementIndexes},
    {"elements", elements::resetElements},
    {"model", model::resetModels},
    {"system", system::resetCfgVars},
};

}  // namespace

// The elements row ignores the pointer, so query classes are dropped whichever task goes.
void forgetTask(system::Task* task) {
  for (const TaskForget& row : kTaskForgets) row.forget(task);
}

void resetHost() {
  unloadAllApplications();
  // The locate row clears its kept model pointer before the model row replaces the design.
  for (const FamilyReset& row : kFamilyResets) row.reset();
}

}  // namespace hst::host
