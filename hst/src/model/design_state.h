// The model module's one piece of state, the open design, shared by design.cc (switching designs), the
// design builder and the design-file reader (design/, which make them) and model.cc (the public model and
// level calls, the level edits, the element store).
#pragma once

#include <hst/model.h>

#include "model/design.h"

#include <memory>
#include <string>
#include <vector>

namespace hst::model {

struct Design {
  std::string fileName;                          // as given to openDesignFile; "" for the empty drawing
  std::vector<std::unique_ptr<DgnModel>> owned;  // the models, in file order
  std::vector<DgnModelRefP> models;              // the same, as handed out
  DgnModelRefP active = nullptr;                 // one of them
  HstTcb settings{};                             // the file's "active" object
  util::FileStamp stamp;                         // the file as it was read or last saved
};

// The open design; the empty drawing until another is opened.
Design& current();

// Makes `design`, read and checked whole (its file name and stamp set), the open design: system function 1
// is raised with (its file name, 0, 0) while the old drawing is still open, the designs are switched, then
// it is raised with (its file name, 1, 0).
void openRead(std::unique_ptr<Design> design);

}  // namespace hst::model
