// Published variables: the symbol sets that tasks make and the records they publish into them, by variable
// name.
//
// The module owns every SymbolSet and Variable; a Variable pointer stays valid until that name is published
// again, its task is forgotten or the module is reset. Names are global across tasks (a later publish of the
// same name replaces the earlier one), compared with exact case.
#pragma once

#include <hst/cexpr.h>

#include "resource/rscdefs.h"

#include <string>
#include <vector>

namespace hst::system {
struct Task;
}  // namespace hst::system

namespace hst::cexpr {

struct Variable {
  std::string name;         // "selectorGlobals"
  resource::TypeDesc type;  // its structure description, fields checked to lie within type.size
  void* address;            // the record, owned by the plug-in
  system::Task* owner;      // the task that published it
};

// The variable published under `name`, or null.
const Variable* findVariable(const std::string& name);

// Every published variable, ordered by name.
std::vector<const Variable*> variables();

// Drops the task's symbol sets and the variables it published (the task is going).
void forgetPublishedVariables(system::Task* task);

// Drops every symbol set and variable.
void resetCExpr();

}  // namespace hst::cexpr
