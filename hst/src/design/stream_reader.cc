// The state machine of the design-file reader: where the parser is, and what each value it completes is.
#include "design/stream_reader.h"

#include "design/tables.h"

#include <cstdlib>
#include <utility>

namespace hst::design {

using json::fail;
using json::Place;
using json::quote;
using json::Value;

// A key's position here is also its bit in rootKeys_: "models" at index 2 is marked by 1u << 2.
// Loops stop at the null entry.
const char* const kRootOrder[] = {"format", "version", "models", "active", nullptr};
// Must keep the same order as kWhat in modelKey, which is read with the same index.
const char* const kModelOrder[] = {"name",       "master",  "uorPerSub", "levels",
                                   "lineStyles", "tagSets", "elements",  nullptr};

namespace {

const char* const kActiveKeys[] = {"model", "color", "style", "weight", nullptr};

}  // namespace

// Handles the opening of an object or array, by what next_ expects. It returns true even after a
// fault, so that the parser reads on and can still find a syntax error.
bool DesignReader::start(bool object) {
  if (stopped_) return true;
  try {
    // Inside a captured value the structure is only recorded; its meaning is settled in
    // captured().
    if (capturing_) {
      object ? tape_.startObject() : tape_.startArray();
      return true;
    }
    switch (next_) {
      case Next::kRoot:
        if (!object) wrongStart();
        context_ = Context::kRoot;
        break;
      case Next::kModels:
        if (object) wrongStart();
        context_ = Context::kModels;
        next_ = Next::kModel;
        break;
      case Next::kModel:
        if (!object) wrongStart();
        beginModel();
        break;
      case Next::kElements:
        if (object) wrongStart();
        context_ = Context::kElements;
        // next_ stays kCapture for the whole array, so each entry is captured as one element in
        // turn.
        next_ = Next::kCapture;
        what_ = What::kElement;
        elementIndex_ = 0;
        break;
      case Next::kCapture:
        // The tape may still hold the previous value, or an older one swapped in by captured().
        tape_.clear();
        capturing_ = true;
        object ? tape_.startObject() : tape_.startArray();
        break;
    }
  } catch (const json::DesignError& e) {
    stop(e);
  }
  return true;
}

// Relies on fail() throwing: the cases have no break, and callers go on as if the type had been
// right. The abort is for a next_ outside the enum.
void DesignReader::wrongStart() {
  switch (next_) {
    case Next::kRoot:
      fail(top_, "expected an object");
    case Next::kModels:
      fail(models_, "expected an array");
    case Next::kModel:
      // The refused model has not been counted yet, so modelCount_ is its index: after one good
      // model the place is entry 1. Once beginModel has run, the index is modelCount_ - 1, as
      // below.
      fail(Place(models_, modelCount_), "expected an object");
    case Next::kElements:
    case Next::kCapture: {  // (a captured value may be of any type: never asked for)
      const Place model(models_, modelCount_ - 1);
      fail(Place(model, "elements"), "expected an array");
    }
  }
  std::abort();
}

bool DesignReader::end() {
  if (stopped_) return true;
  try {
    if (capturing_) {
      tape_.end();
      // Ends of nested containers leave the tape incomplete; the end that matches the first start
      // hands the value on.
      if (tape_.complete()) {
        capturing_ = false;
        captured();
      }
      return true;
    }
    switch (context_) {
      case Context::kRoot:
        finishRoot();
        context_ = Context::kDone;
        break;
      case Context::kModels:
        // finishRoot takes the first model without looking, so an empty array has to be refused
        // here.
        if (modelCount_ == 0) fail(models_, "expected at least one model");
        context_ = Context::kRoot;
        break;
      case Context::kModel:
        finishModel();
        context_ = Context::kModels;
        // The model's own keys moved next_ on, so it is set back for the next entry of the array.
        next_ = Next::kModel;
        break;
      case Context::kElements:
        context_ = Context::kModel;
        break;
      default:
        break;
    }
  } catch (const json::DesignError& e) {
    stop(e);
  }
  return true;
}

// Keys inside a captured value go to the tape. Others are looked up by context, and choose next_
// and what_ for the value that follows.
bool DesignReader::name(std::string_view k) {
  if (stopped_) return true;
  try {
    if (capturing_)
      inSource(k) ? tape_.lastingKey(k) : tape_.key(k);
    else if (context_ == Context::kRoot)
      rootKey(k);
    else if (context_ == Context::kModel)
      modelKey(k);
  } catch (const json::DesignError& e) {
    stop(e);
  }
  return true;
}

// In a streamed read a repeated key stops the reader without a fault. In a replay stopToReplay
// does nothing, and the bit is just set again.
void DesignReader::once(unsigned& seen, unsigned bit) {
  if ((seen & bit) != 0) stopToReplay();  // a document keeps the last: replaying it does the same
  seen |= bit;
}

void DesignReader::rootKey(std::string_view key) {
  for (unsigned i = 0; kRootOrder[i] != nullptr; ++i) {
    if (!json::sameKey(key, kRootOrder[i])) continue;
    once(rootKeys_, 1u << i);
    if (key == "models") {
      hasModels_ = true;
      // A streamed text may give format or version after the models, so there the check waits for
      // finishRoot. In a replay both have already come, and their faults are reported before those
      // of a model.
      if (inOrder_) checkHead();  // the root's format and version come first, when given
      next_ = Next::kModels;
      return;
    }
    next_ = Next::kCapture;
    what_ = key == "format" ? What::kFormat : key == "version" ? What::kVersion : What::kActive;
    return;
  }
  fail(Place(top_, key), "unknown key");
}

void DesignReader::modelKey(std::string_view key) {
  // Parallel to kModelOrder, without its null end: index 3 is "levels" in one and kLevels in the
  // other.
  static const What kWhat[] = {What::kName,       What::kMaster,  What::kUorPerSub, What::kLevels,
                               What::kLineStyles, What::kTagSets, What::kElement};
  for (unsigned i = 0; kModelOrder[i] != nullptr; ++i) {
    if (!json::sameKey(key, kModelOrder[i])) continue;
    once(modelKeys_, 1u << i);
    const What what = kWhat[i];
    if (what == What::kElement) {
      hasElements_ = true;
      // Made when the "elements" key arrives, on the builder that holds the tables read so far.
      writer_ = std::make_unique<ElementWriter>(*builder_);
      next_ = Next::kElements;
      return;
    }
    // The elements are checked against the tables: a table after them needs the replay.
    if ((what == What::kLevels || what == What::kLineStyles || what == What::kTagSets) && hasElements_)
      stopToReplay();
    next_ = Next::kCapture;
    what_ = what;
    return;
  }
  const Place model(models_, modelCount_ - 1);
  fail(Place(model, key), "unknown key");
}

// Takes the finished value in tape_ and checks or stores it according to what_. A fault thrown
// here is kept by the caller, scalar() or end().
void DesignReader::captured() {
  Value value = tape_.root();
  // Root keys may come before any model; the guard keeps the index from wrapping below 0.
  const Place model(models_, modelCount_ > 0 ? modelCount_ - 1 : 0);
  switch (what_) {
    case What::kFormat:
      // Swapping keeps the value without copying it. `value` was taken from tape_ and is not to be
      // used after the swap; the old tape is cleared at the next capture.
      std::swap(format_, tape_);
      hasFormat_ = true;
      break;
    case What::kVersion:
      std::swap(version_, tape_);
      hasVersion_ = true;
      break;
    case What::kActive:
      std::swap(active_, tape_);
      hasActive_ = true;
      break;
    case What::kName:
      modelName_ = plainName(value, Place(model, "name"));
      hasName_ = true;
      break;
    case What::kMaster:
      if (!value.isBoolean()) fail(Place(model, "master"), "expected true or false");
      master_ = value.asBoolean();
      break;
    case What::kUorPerSub: {
      const Place at(model, "uorPerSub");
      uorPerSub_ = json::number(value, at);
      if (uorPerSub_ <= 0) fail(at, "expected a number above 0");
      break;
    }
    case What::kLevels:
      readLevels(value, model, *builder_);
      break;
    case What::kLineStyles:
      readLineStyles(value, model, *builder_);
      break;
    case What::kTagSets:
      readTagSets(value, model, *builder_);
      break;
    case What::kElement: {
      if (!reserved_ && textBytes_ > 0) {
        // The first model with elements: about as many store bytes as the text has, a little fewer, and an
        // element every 128 bytes of text.
        builder_->reserve(textBytes_ / 10 * 9, textBytes_ / 128);
        reserved_ = true;
      }
      const Place elements(model, "elements");
      writer_->write(value, Place(elements, elementIndex_));
      ++elementIndex_;
      break;
    }
  }
}

// Checks format before version, so a file of another format is not reported as an unsupported
// version.
void DesignReader::checkHead() {
  headChecked_ = true;
  if (!hasFormat_) fail(top_, "missing \"format\"");
  Value format = format_.root();
  if (!format.isString() || format.asString() != "hst-design")
    fail(Place(top_, "format"), "expected \"hst-design\"");
  if (!hasVersion_) fail(top_, "missing \"version\"");
  Value version = version_.root();
  if (!version.isInteger() || version.asInteger() != 1)
    fail(Place(top_, "version"), "unsupported version " + version.describe() + "; this host reads version 1");
}

// Sets every per-model field back to its default, so nothing is inherited from the model before.
// elementIndex_ is reset later, when the elements array starts.
void DesignReader::beginModel() {
  ++modelCount_;
  context_ = Context::kModel;
  modelKeys_ = 0;
  hasElements_ = false;
  hasName_ = false;
  modelName_.clear();
  master_ = true;
  uorPerSub_ = 1000.0;
  writer_.reset();
  builder_ = std::make_unique<model::DesignBuilder>();
}

void DesignReader::finishModel() {
  const Place model(models_, modelCount_ - 1);
  // An unnamed model is called "Default", so two unnamed models, or one unnamed and one named
  // "Default", clash as duplicates.
  std::string name = hasName_ ? modelName_ : "Default";
  for (const std::string& each : modelNames_)
    if (each == name) fail(Place(model, "name"), "model name " + quote(name) + " is used twice");
  modelNames_.push_back(name);
  builder_->setModel(name, master_, uorPerSub_);
  // The writer was made on this builder, so it is dropped before the builder is finished and
  // released.
  writer_.reset();
  std::unique_ptr<model::Design> part;
  try {
    part = builder_->finish();
  } catch (const model::BuildError& e) {
    // Turns the error into a DesignError, the type that end() catches; it does not return, so
    // `part` is set below.
    failBuild(model, e);
  }
  builder_.reset();
  // `models` holds plain pointers and `owned` the ownership, so the pointer is read before the
  // move empties its source.
  design_->models.push_back(part->owned.front().get());
  design_->owned.push_back(std::move(part->owned.front()));
}

// Runs when the root object closes. The first model is active unless "active" names another, and
// without "active" the design's settings keep what they had.
void DesignReader::finishRoot() {
  if (!headChecked_) checkHead();
  if (!hasModels_) fail(top_, "missing \"models\"");
  design_->active = design_->models.front();
  if (!hasActive_) return;
  const Place at(top_, "active");
  Value active = active_.root();
  json::checkObject(active, at, kActiveKeys);
  if (Value name = active.member("model"); name.valid()) {
    std::string_view wanted = json::string(name, Place(at, "model"));
    design_->active = nullptr;
    // Needs no early exit: finishModel refuses repeated names, so at most one model matches.
    for (DgnModelRefP model : design_->models)
      if (model->name == wanted) design_->active = model;
    if (design_->active == nullptr) fail(Place(at, "model"), "unknown model " + quote(wanted));
  }
  design_->settings.activeColor = static_cast<uint32_t>(json::integerOr(active, at, "color", 0, 255, 0));
  design_->settings.activeStyle =
      static_cast<int32_t>(json::integerOr(active, at, "style", INT32_MIN, HST_STYLE_BYCELL - 1, 0));
  design_->settings.activeWeight = static_cast<uint32_t>(json::integerOr(active, at, "weight", 0, 31, 0));
}

}  // namespace hst::design
