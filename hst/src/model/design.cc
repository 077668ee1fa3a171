// Switching the open design: the empty drawing, and the designs the readers (design/, dxf/) made.
#include "model/design.h"

#include "model/design_builder.h"
#include "model/design_state.h"
#include "system/events.h"

#include <new>

extern "C" {
// The one active settings block; its contents follow the open design.
static HstTcb activeSettings{};
// The pointer keeps its value when designs change: install() copies the new design's settings into
// the same block, so a caller may hold on to it.
HST_EXPORT HstTcb* tcbP = &activeSettings;
}

namespace hst::model {
namespace {

// Needs no file and leaves the file name empty. The one model has level 1, so there is a level for
// elements to refer to.
std::unique_ptr<Design> emptyDesign() {
  auto design = std::make_unique<Design>();
  auto model = std::make_unique<DgnModel>();
  model->name = "Default";
  model->levels.push_back(Level{1, "Default", false, 0});
  design->models.push_back(model.get());
  design->owned.push_back(std::move(model));
  design->active = design->models.front();
  return design;
}

struct ModelState {
  std::unique_ptr<Design> design;
  uint64_t generation = 0;  // designs installed so far: tells a design from one at the same address
};

// Constant-initialised, so that the calls every element look-up makes reach it without a guard.
ModelState theState;

}  // namespace

uint64_t installedGeneration = 0;

namespace {

ModelState& state() {
  return theState;
}

// Makes `next` the open design, raising system function 1 before and after when `notify`.
void install(std::unique_ptr<Design> next, bool notify) {
  ++state().generation;
  installedGeneration = state().generation;
  if (notify)
    system::raiseSystemFunction(system::kSysNewDesignFile, reinterpret_cast<intptr_t>(next->fileName.c_str()),
                                0, 0);
  std::unique_ptr<Design> old = std::move(state().design);
  state().design = std::move(next);
  model::hint::forget();  // its model found last, caches and references may be of the design going
  activeSettings = state().design->settings;
  old.reset();
  if (notify) {
    const char* name = state().design->fileName.c_str();
    system::raiseSystemFunction(system::kSysNewDesignFile, reinterpret_cast<intptr_t>(name), 1, 0);
  }
}

StatusInt reportFailure(std::string* error, const std::string& text, StatusInt status) {
  // A caller that does not want the text passes null. The status is handed back so that a failing
  // caller can report and return in one statement.
  if (error != nullptr) *error = text;
  return status;
}

}  // namespace

uint64_t generation() {
  // Makes sure that a design is installed, so the number returned is at least 1.
  current();
  return state().generation;
}

Design& current() {
  // The first use creates an empty design, without raising the system function. The reference
  // returned is good until another design is installed.
  if (!state().design) install(emptyDesign(), false);
  return *state().design;
}

uint64_t firstGeneration() {
  return model::generation();
}

// The row with a null word ends the table, and readProperties stops there. Each row gives the
// word, the header field it belongs to and the bit to set.
const PropertyWord kPropertyWords[] = {
    {"locked", &HstElementHeader::properties, HST_PROP_LOCKED},
    {"new", &HstElementHeader::properties, HST_PROP_NEW},
    {"modified", &HstElementHeader::properties, HST_PROP_MODIFIED},
    {"viewIndependent", &HstElementHeader::properties, HST_PROP_VIEW_INDEPENDENT},
    {"hole", &HstElementHeader::properties, HST_PROP_HOLE},
    {"filled", &HstElementHeader::properties, HST_PROP_FILLED},
    {"nonPlanar", &HstElementHeader::snapPlanar, HST_ELEMENT_NON_PLANAR},
    {"nonSnappable", &HstElementHeader::snapPlanar, HST_ELEMENT_NON_SNAPPABLE},
    {"deleted", &HstElementHeader::flags, HST_ELEMENT_DELETED},
    {nullptr, nullptr, 0},
};

StatusInt openBuiltDesign(DesignBuilder& builder, const std::string& fileName, std::string* error) {
  std::unique_ptr<model::Design> design;
  try {
    // The builder's finished design takes the same way in as one read from JSON: a failure returns
    // before anything is replaced, and a success raises both notifications.
    design = builder.finish();
  } catch (const BuildError& e) {
    return model::reportFailure(error, fileName + ": " + e.message, HST_ERR_BAD_FORMAT);
  } catch (const std::bad_alloc&) {
    return model::reportFailure(error, fileName + ": out of memory", HST_ERR_NO_MEMORY);
  }
  design->fileName = fileName;
  model::install(std::move(design), true);
  return HST_SUCCESS;
}

void openRead(std::unique_ptr<Design> design) {
  install(std::move(design), true);
}

void makeEmptyDesign() {
  // Makes sure a design is open before the first notification, so that a listener called there
  // finds one.
  model::current();
  model::install(model::emptyDesign(), true);
}

void resetModels() {
  // The counterpart of makeEmptyDesign that raises no notification. Old model pointers become
  // invalid all the same.
  model::install(model::emptyDesign(), false);
}

// Empty for a design that did not come from a file. The reference lasts until the next design is
// installed.
const std::string& designFileName() {
  return model::current().fileName;
}

const util::FileStamp& designFileStamp() {
  return model::current().stamp;
}

void setDesignFile(const std::string& path, const util::FileStamp& stamp) {
  model::current().fileName = path;
  model::current().stamp = stamp;
}

const std::vector<DgnModelRefP>& designModels() {
  return model::current().models;
}

DgnModelRefP findModel(const std::string& name) {
  // The comparison is exact, upper and lower case included. Null is returned when no model has the
  // name.
  for (DgnModelRefP model : model::current().models)
    if (model->name == name) return model;
  return nullptr;
}

bool searchModel(DgnModelRefP model) {
  if (model == nullptr) return false;
  for (DgnModelRefP each : model::current().models) {
    if (each == model) {
      model::hint::modelFoundLast = model;
      return true;
    }
  }
  return false;
}

}  // namespace hst::model
