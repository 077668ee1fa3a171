/*
 * Keeps the process-wide tables of symbol sets and published records, and holds the two exported C
 * calls that fill them. A set is made for the current task, and its pointer then serves as the
 * handle for publishing. Publishing loads the type description under the set's task, checks it and
 * files the record by name. Lookups hand out pointers into these same tables, which are emptied
 * for one task or all at once.
 */
#include "cexpr/symbols.h"

#include "system/task.h"

#include <algorithm>
#include <map>
#include <memory>

// A symbol set: the task that made it and the names published into it.
struct SymbolSet {
  hst::system::Task* owner = nullptr;
  int visibility = 0;
};

namespace hst::cexpr {
namespace {

struct CExprState {
  // Sets and variables are held through unique_ptr so that the pointers handed out stay put when
  // the vector grows.
  std::vector<std::unique_ptr<SymbolSet>> sets;
  std::map<std::string, std::unique_ptr<cexpr::Variable>> variables;
};

CExprState& state() {
  static CExprState s;
  return s;
}

// Compares addresses only, without reading through `set`, since the pointer comes from outside and
// its set may have been dropped.
bool isLiveSet(const SymbolSet* set) {
  for (const auto& s : state().sets)
    if (s.get() == set) return true;
  return false;
}

// A description whose fields run past the record would make every write through it an overrun.
bool fieldsFit(const resource::TypeDesc& type) {
  for (const resource::FieldDesc& f : type.fields) {
    // Widened to 64 bits so that the sum cannot wrap. Four elements of 2 bytes at offset 10 end at
    // 18, too far for a record of 16.
    uint64_t end = uint64_t{f.offset} + uint64_t{f.count} * resource::fieldTypeSize(f.type);
    if (f.count == 0 || end > type.size) return false;
  }
  return true;
}

}  // namespace

const Variable* findVariable(const std::string& name) {
  auto it = state().variables.find(name);
  return it == state().variables.end() ? nullptr : it->second.get();
}

std::vector<const Variable*> variables() {
  std::vector<const Variable*> out;
  for (const auto& [name, v] : state().variables) out.push_back(v.get());
  return out;
}

void forgetPublishedVariables(system::Task* task) {
  auto& s = state();
  std::erase_if(s.variables, [task](const auto& entry) { return entry.second->owner == task; });
  std::erase_if(s.sets, [task](const std::unique_ptr<SymbolSet>& set) { return set->owner == task; });
}

void resetCExpr() {
  state().variables.clear();
  state().sets.clear();
}

}  // namespace hst::cexpr

using namespace hst;

extern "C" {

HST_EXPORT SymbolSet* hstCExpression_initializeSet(int visibility, int, int) {
  system::Task* task = system::currentTask();
  if (!task) return nullptr;
  auto set = std::make_unique<SymbolSet>();
  set->owner = task;
  set->visibility = visibility;
  cexpr::state().sets.push_back(std::move(set));
  return cexpr::state().sets.back().get();
}

HST_EXPORT StatusInt hstDialog_publishComplexVariable(SymbolSet* set, const char* typeName,
                                                      const char* variableName, void* address) {
  if (!set || !cexpr::isLiveSet(set) || !typeName || !variableName || !*variableName || !address)
    return HST_ERR_BAD_ARG;
  auto variable = std::make_unique<cexpr::Variable>();
  {
    system::TaskScope scope(set->owner);
    StatusInt status = resource::loadTypeByName(0, typeName, variable->type);
    if (status != HST_SUCCESS) return status;
  }
  if (!cexpr::fieldsFit(variable->type)) return HST_ERR_BAD_FORMAT;
  variable->name = variableName;
  variable->address = address;
  variable->owner = set->owner;
  // std::move is only a cast here: `variable->name` still picks the slot before the assignment
  // takes the pointer over.
  cexpr::state().variables[variable->name] = std::move(variable);
  return HST_SUCCESS;
}

}  // extern "C"
