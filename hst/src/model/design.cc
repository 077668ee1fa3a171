// Opening design files (the reading is model/design_reader.h's) and switching the open design.
#include "model/design.h"

#include "model/design_builder.h"
#include "model/design_reader.h"
#include "model/design_state.h"
#include "system/events.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

extern "C" {
// The one active settings block; its contents follow the open design.
static HstTcb activeSettings{};
HST_EXPORT HstTcb* tcbP = &activeSettings;
}

namespace hst {
namespace model {
namespace {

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
    raiseSystemFunction(kSysNewDesignFile, reinterpret_cast<intptr_t>(next->fileName.c_str()), 0, 0);
  std::unique_ptr<Design> old = std::move(state().design);
  state().design = std::move(next);
  hint::forget();  // its model found last, caches and references may be of the design going
  activeSettings = state().design->settings;
  old.reset();
  if (notify) {
    const char* name = state().design->fileName.c_str();
    raiseSystemFunction(kSysNewDesignFile, reinterpret_cast<intptr_t>(name), 1, 0);
  }
}

StatusInt reportFailure(std::string* error, const std::string& text, StatusInt status) {
  if (error != nullptr) *error = text;
  return status;
}

}  // namespace

uint64_t generation() {
  current();
  return state().generation;
}

Design& current() {
  if (!state().design) install(emptyDesign(), false);
  return *state().design;
}

}  // namespace model

uint64_t model::firstGeneration() {
  return model::generation();
}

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

namespace {

StatusInt openStampedText(const std::string& text, const std::string& fileName, const FileStamp& stamp,
                          std::string* error) {
  model::ReadResult read = model::readDesignText(text);
  if (!read.design) return model::reportFailure(error, fileName + ": " + read.error, read.status);
  read.design->fileName = fileName;
  read.design->stamp = stamp;
  model::install(std::move(read.design), true);
  return HST_SUCCESS;
}

}  // namespace

StatusInt openDesignText(const std::string& text, const std::string& fileName, std::string* error) {
  return openStampedText(text, fileName, FileStamp{}, error);
}

StatusInt openBuiltDesign(DesignBuilder& builder, const std::string& fileName, std::string* error) {
  std::unique_ptr<model::Design> design;
  try {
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

StatusInt openDesignJsonFile(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block the open
  if (fd < 0) {
    int err = errno;
    return model::reportFailure(error, path + ": cannot read: " + std::strerror(err),
                                err == ENOENT ? HST_ERR_NOT_FOUND : HST_ERR_IO);
  }
  // Only a regular file has an end to read to: a device, FIFO or socket could be read forever.
  struct stat info {};
  if (int err = ::fstat(fd, &info) != 0 ? errno : 0; err != 0 || !S_ISREG(info.st_mode)) {
    bool folder = S_ISDIR(info.st_mode);
    ::close(fd);
    if (folder) return model::reportFailure(error, path + ": " + kFolderNotDrawing, HST_ERR_IO);
    return model::reportFailure(
        error, path + ": cannot read: " + (err != 0 ? std::strerror(err) : "not a regular file"), HST_ERR_IO);
  }
  std::string text;
  int readError = 0;
  try {
    // As long as it was when opened: a file that grows meanwhile is read to that length.
    text.resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    while (have < text.size()) {
      ssize_t n = ::read(fd, text.data() + have, text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readError = errno;
      if (n <= 0) break;
      have += static_cast<size_t>(n);
    }
    text.resize(have);
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return model::reportFailure(
        error, path + ": out of memory: the file takes " + std::to_string(info.st_size) + " bytes",
        HST_ERR_NO_MEMORY);
  }
  ::close(fd);
  if (readError != 0)
    return model::reportFailure(error, path + ": cannot read: " + std::strerror(readError), HST_ERR_IO);
  return openStampedText(text, path, stampOf(info), error);
}

void makeEmptyDesign() {
  model::current();
  model::install(model::emptyDesign(), true);
}

void resetModels() {
  model::install(model::emptyDesign(), false);
}

const std::string& designFileName() {
  return model::current().fileName;
}

const FileStamp& designFileStamp() {
  return model::current().stamp;
}

void setDesignFile(const std::string& path, const FileStamp& stamp) {
  model::current().fileName = path;
  model::current().stamp = stamp;
}

const std::vector<DgnModelRefP>& designModels() {
  return model::current().models;
}

DgnModelRefP findModel(const std::string& name) {
  for (DgnModelRefP model : model::current().models)
    if (model->name == name) return model;
  return nullptr;
}

bool model::searchModel(DgnModelRefP model) {
  if (model == nullptr) return false;
  for (DgnModelRefP each : model::current().models) {
    if (each == model) {
      hint::modelFoundLast = model;
      return true;
    }
  }
  return false;
}

}  // namespace hst
