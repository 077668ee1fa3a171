#include "edit/edits.h"

#include <hst/elements.h>

#include "dxf/dxf.h"
#include "model/design.h"
#include "select/selection.h"
#include "system/events.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace hst::edit {
namespace {

// One element's header fields before and after a step.
struct Touch {
  uint32_t index;  // in model->positions
  model::HeaderFields before, after;
};

struct Step {
  uint64_t serial;  // unique in the session: tells the state after it from any other
  std::string what;
  DgnModelRefP model;
  std::vector<Touch> touches;  // by index
  bool deletes;                // deletes (or, undone, brings back) elements
  std::vector<uint32_t>
      deselected;  // the positions it deleted that were selected, selected again by its undo
};

struct State {
  uint64_t generation = 0;  // the design the steps belong to
  std::vector<Step> done, undone;
  uint64_t nextSerial = 1;
  uint64_t savedSerial = 0;  // the serial of the last step done when the drawing was opened or saved
  // The header fields of every element an edit touched, as the design was opened: by model, by index.
  std::unordered_map<DgnModelRefP, std::unordered_map<uint32_t, model::HeaderFields>> original;
};

State& rawState() {
  static State state;
  return state;
}

// The state of the open design: another design opened since forgets the old one's.
State& state() {
  State& s = rawState();
  if (s.generation != model::designGeneration()) {
    s = State{};
    s.generation = model::designGeneration();
  }
  return s;
}

uint64_t topSerial(const State& s) {
  return s.done.empty() ? 0 : s.done.back().serial;
}

// The elements of one step as it is built: each element's fields before and after.
struct Pending {
  DgnModelRefP model;
  std::vector<Touch> touches;
  std::unordered_map<uint32_t, size_t> slots;  // index -> touches

  model::HeaderFields& after(uint32_t index) {
    auto [it, fresh] = slots.try_emplace(index, touches.size());
    if (fresh) {
      const model::HeaderFields now = model::headerFields(*model::elementAtIndex(model, index));
      touches.push_back(Touch{index, now, now});
    }
    return touches[it->second].after;
  }
};

bool isDeleted(const model::HeaderFields& fields) {
  return (fields.flags & HST_ELEMENT_DELETED) != 0;
}

void apply(Step& step, bool forward) {
  for (const Touch& touch : step.touches)
    model::writeHeaderFields(step.model, touch.index, forward ? touch.after : touch.before);
  // The deleted ones leave the selection set (all of it, mostly: the set is then simply emptied); undone,
  // they are selected again.
  select::ElementSet& selection = select::selectionSet();
  if (step.deletes && forward) {
    step.deselected.clear();
    for (const Touch& touch : step.touches) {
      const uint32_t pos = step.model->positions[touch.index];
      if (isDeleted(touch.after) && selection.contains(step.model, pos)) step.deselected.push_back(pos);
    }
    if (step.deselected.size() == selection.size()) {
      selection.clear();
    } else {
      for (uint32_t pos : step.deselected) selection.remove(step.model, pos);
    }
  } else if (step.deletes) {
    for (uint32_t pos : step.deselected) selection.add(step.model, pos);
  }
  system::raiseSystemFunction(system::kSysElementChange, reinterpret_cast<intptr_t>(step.model),
                              static_cast<intptr_t>(step.touches.size()), step.deletes ? 2 : 1);
}

// May the element at index `index` be changed? Locked ones and those on a locked level may not.
bool changeable(DgnModelRefP model, const HstElementHeader& element) {
  if (hstElement_isEffectivelyLocked(model, &element) != 0) return false;
  const model::Level* level = model::findLevel(model, element.level);
  return level == nullptr || !level->locked;
}

// The indexes of the selected elements and their components, ascending; the model in *model.
std::vector<uint32_t> selectedIndexes(DgnModelRefP* model) {
  *model = select::selectionModel();
  std::vector<uint32_t> indexes;
  if (*model == nullptr) return indexes;
  std::vector<bool> taken((*model)->positions.size(), false);
  for (uint32_t pos : select::selectedPositions()) {
    const ptrdiff_t first = model::elementIndex(*model, pos);
    if (first < 0) continue;
    const uint32_t end = model::complexEndPosition(*model, pos);
    for (size_t i = static_cast<size_t>(first); i < taken.size() && (*model)->positions[i] < end; ++i)
      taken[i] = true;
  }
  for (size_t i = 0; i < taken.size(); ++i)
    if (taken[i]) indexes.push_back(static_cast<uint32_t>(i));
  return indexes;
}

// Records `pending` as a step done (when it changes anything) and applies it.
void commit(Pending& pending, const std::string& what, bool deletes) {
  std::vector<Touch>& touches = pending.touches;
  touches.erase(
      std::remove_if(touches.begin(), touches.end(), [](const Touch& t) { return t.before == t.after; }),
      touches.end());
  if (touches.empty()) return;
  std::sort(touches.begin(), touches.end(), [](const Touch& a, const Touch& b) { return a.index < b.index; });
  State& s = state();
  auto& original = s.original[pending.model];
  for (const Touch& touch : touches) original.try_emplace(touch.index, touch.before);
  s.undone.clear();
  s.done.push_back(Step{s.nextSerial++, what, pending.model, std::move(touches), deletes, {}});
  apply(s.done.back(), true);
}

// The tag elements hosted by the element at index `index`, as indexes.
template <typename Fn>
void forEachTag(DgnModelRefP model, uint32_t index, Fn fn) {
  for (uint32_t pos : model::tagElementsOf(model, model->positions[index])) {
    const ptrdiff_t tag = model::elementIndex(model, pos);
    if (tag >= 0) fn(static_cast<uint32_t>(tag));
  }
}

// The components of cells that DXF INSERTs made (their blocks' entities) in the model of an edit.
class SharedBlocks {
 public:
  explicit SharedBlocks(DgnModelRefP model) : model_(model) {
    const dxf::DxfSource* source = dxf::openDxfSource();
    const std::vector<DgnModelRefP>& models = model::designModels();
    if (source != nullptr && !models.empty() && models.front() == model) source_ = source;
  }
  // True when the element at `index` is a component of a cell that an entity of the file made.
  bool shared(uint32_t index) const {
    if (source_ == nullptr ||
        (model::elementAtIndex(model_, index)->flags & HST_ELEMENT_COMPLEX_COMPONENT) == 0)
      return false;
    const size_t span = dxf::dxfEntityOfElement(*source_, index);
    if (span == SIZE_MAX) return false;
    const size_t first = source_->entities[span].firstElement;
    const HstElementHeader& head = *model::elementAtIndex(model_, first);
    return head.type == 2 && index <= first + head.componentCount;
  }
  // True when the block entity at `index` was on layer "0": on its INSERT's level.
  bool followsLevel(uint32_t index) const {
    const std::vector<uint32_t>& followers = source_->insertLevelFollowers;
    return std::binary_search(followers.begin(), followers.end(), index);
  }

 private:
  DgnModelRefP model_;
  const dxf::DxfSource* source_ = nullptr;
};

}  // namespace

StatusInt changeSelection(Field field, uint32_t value, const std::string& what, EditCount* count,
                          std::string* error) {
  state();
  *count = EditCount{};
  DgnModelRefP model = nullptr;
  const std::vector<uint32_t> indexes = selectedIndexes(&model);
  if (indexes.empty()) {
    *error = "nothing is selected";
    return HST_ERR_NOT_FOUND;
  }
  if (field == Field::kLevel && model::findLevel(model, value) == nullptr) {
    *error = "model \"" + model->name + "\" has no level " + std::to_string(value);
    return HST_ERR_NOT_FOUND;
  }
  Pending pending{model, {}, {}};
  const SharedBlocks blocks(model);
  std::unordered_set<uint32_t> took;  // the indexes that took the value in this step
  for (uint32_t index : indexes) {
    const HstElementHeader& element = *model::elementAtIndex(model, index);
    if ((element.flags & HST_ELEMENT_DELETED) != 0 || element.type == 37) continue;  // tags go with hosts
    if (!changeable(model, element)) {
      ++count->skipped;
      continue;
    }
    if (blocks.shared(index)) {
      // A block's entity takes only a level, and only when it is on its holder's, which took it.
      const ptrdiff_t holder =
          model::elementIndex(model, model::complexHeaderPosition(model, model->positions[index]));
      if (field != Field::kLevel || !blocks.followsLevel(index) || holder < 0 ||
          took.count(static_cast<uint32_t>(holder)) == 0) {
        ++count->shared;
        continue;
      }
    }
    took.insert(index);
    ++count->acted;
    model::HeaderFields& after = pending.after(index);
    switch (field) {
      case Field::kLevel:
        after.level = value;
        forEachTag(model, index, [&](uint32_t tag) { pending.after(tag).level = value; });
        break;
      case Field::kColor:
        after.color = value;
        break;
      case Field::kStyle:
        after.style = static_cast<int32_t>(value);
        break;
      case Field::kWeight:
        after.weight = value;
        break;
    }
  }
  commit(pending, what, false);
  return HST_SUCCESS;
}

StatusInt deleteSelection(const std::string& what, EditCount* count, std::string* error) {
  state();
  *count = EditCount{};
  DgnModelRefP model = nullptr;
  const std::vector<uint32_t> indexes = selectedIndexes(&model);
  if (indexes.empty()) {
    *error = "nothing is selected";
    return HST_ERR_NOT_FOUND;
  }
  Pending pending{model, {}, {}};
  const SharedBlocks blocks(model);
  std::unordered_set<uint32_t> took;  // the indexes deleted in this step
  for (uint32_t index : indexes) {
    const HstElementHeader& element = *model::elementAtIndex(model, index);
    if ((element.flags & HST_ELEMENT_DELETED) != 0) continue;
    // A block's entity goes only with its holder.
    if (blocks.shared(index)) {
      const ptrdiff_t holder =
          model::elementIndex(model, model::complexHeaderPosition(model, model->positions[index]));
      if (holder < 0 || took.count(static_cast<uint32_t>(holder)) == 0) {
        ++count->shared;
        continue;
      }
    }
    // A tag element follows its host's lock.
    const uint32_t host =
        element.type == 37 ? model::tagHostPosition(model, model->positions[index]) : model::kNoPosition;
    const HstElementHeader& judged = host != model::kNoPosition ? *model::elementAt(model, host) : element;
    if (!changeable(model, judged)) {
      ++count->skipped;
      continue;
    }
    ++count->acted;
    took.insert(index);
    pending.after(index).flags |= HST_ELEMENT_DELETED;
    forEachTag(model, index, [&](uint32_t tag) { pending.after(tag).flags |= HST_ELEMENT_DELETED; });
  }
  commit(pending, what, true);
  return HST_SUCCESS;
}

bool undo(std::string* what, size_t* elements) {
  State& s = state();
  if (s.done.empty()) return false;
  s.undone.push_back(std::move(s.done.back()));
  s.done.pop_back();
  apply(s.undone.back(), false);
  *what = s.undone.back().what;
  *elements = s.undone.back().touches.size();
  return true;
}

bool redo(std::string* what, size_t* elements) {
  State& s = state();
  if (s.undone.empty()) return false;
  s.done.push_back(std::move(s.undone.back()));
  s.undone.pop_back();
  apply(s.done.back(), true);
  *what = s.done.back().what;
  *elements = s.done.back().touches.size();
  return true;
}

size_t undoDepth() {
  return state().done.size();
}

size_t redoDepth() {
  return state().undone.size();
}

bool hasUnsavedChanges() {
  const State& s = state();
  return topSerial(s) != s.savedSerial;
}

void markSaved() {
  State& s = state();
  s.savedSerial = topSerial(s);
}

uint32_t changesOf(DgnModelRefP model, uint32_t filePos) {
  State& s = state();
  auto byModel = s.original.find(model);
  if (byModel == s.original.end()) return 0;
  const ptrdiff_t index = model::elementIndex(model, filePos);
  if (index < 0) return 0;
  auto it = byModel->second.find(static_cast<uint32_t>(index));
  if (it == byModel->second.end()) return 0;
  const model::HeaderFields& was = it->second;
  const model::HeaderFields now =
      model::headerFields(*model::elementAtIndex(model, static_cast<size_t>(index)));
  return (now.level != was.level ? kChangedLevel : 0u) | (now.color != was.color ? kChangedColor : 0u) |
         (now.style != was.style ? kChangedStyle : 0u) | (now.weight != was.weight ? kChangedWeight : 0u) |
         (isDeleted(now) && !isDeleted(was) ? kChangedDeleted : 0u);
}

std::vector<std::pair<uint32_t, uint32_t>> changedElements(DgnModelRefP model) {
  std::vector<std::pair<uint32_t, uint32_t>> changed;
  State& s = state();
  auto byModel = s.original.find(model);
  if (byModel == s.original.end()) return changed;
  for (const auto& [index, was] : byModel->second) {
    const uint32_t pos = model->positions[index];
    if (const uint32_t bits = changesOf(model, pos); bits != 0) changed.emplace_back(pos, bits);
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

void resetEdits() {
  rawState() = State{};
}

}  // namespace hst::edit
