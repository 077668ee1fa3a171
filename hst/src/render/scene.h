// The scene of a picture: the view's state taken from the host before drawing starts (render.h's
// ViewState, only read while threads draw), and how the picture's window maps the model onto the picture.
// Also the boxes the element index is built from, and the number of cores a picture may use.
#pragma once

#include <hst/model.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/symbology.h"
#include "render/device.h"
#include "render/element_index.h"
#include "render/palette.h"
#include "render/render.h"

namespace hst::render {

// A PNG of a drawing of more elements than this is drawn on several threads, at most kMaxLayers.
constexpr size_t kLayeredElements = 20000;
constexpr unsigned kMaxLayers = 16;

struct ViewState {
  int view = 0;
  DgnModelRefP model = nullptr;
  double uorPerSub = 1000;
  bool antialias = true;
  bool displaySetOnly = false;
  std::vector<model::Symbology> levelSymbology;             // by level id: what its "by level" elements take
  const std::array<uint32_t, 256>* colors = nullptr;        // the model's colour table, 0xRRGGBB by number
  const std::array<double, kWeights>* penWidths = nullptr;  // the model's pen width in pixels by weight
  std::unordered_map<int32_t, int> patternOf;               // line style number -> dash pattern
  std::vector<uint64_t> selected;  // bit i: element i (file order) is in the selection set
  std::vector<uint64_t> shown;     // bit i: in the display set (read when displaySetOnly)
  WorldBox shownFit;               // what the fit counts of the display set (displaySetOnly)
  size_t shownUnits = 0;           // top-level elements the view shows
  int64_t mark = -1;               // element index of the element marked, -1 for none
};

// A picture's scene: the state it draws and how its window maps onto it.
struct Scene {
  std::shared_ptr<const ViewState> held;  // the state, when this scene took it itself
  const ViewState* st = nullptr;
  Xform xf;
  int width = 0, height = 0;
  const ElementIndex* index = nullptr;  // the model's
};

inline bool bitAt(const std::vector<uint64_t>& bits, size_t i) {
  return i / 64 < bits.size() && (bits[i / 64] >> (i % 64) & 1) != 0;
}

// What drawView, pictureWindow and elementNear share: the checks of the view and the options, the scene
// with its transform, and (when threadsP is not null) the number of threads a PNG may be drawn on.
StatusInt prepareScene(int viewNumber, const ViewOptions& options, Scene* sceneP, unsigned* threadsP,
                       std::string* error);

// The index's boxes of the top-level elements at units[begin, end) (an UnitBoxer).
void unitBoxes(DgnModelRefP model, const uint32_t* units, UnitBoxes* boxes, size_t begin, size_t end);

// Runs f(t) for t from 0 to threads - 1, each on a thread of its own (the first on this one), and returns
// once all have returned.
template <typename F>
void runOnThreads(unsigned threads, F f) {
  std::vector<std::thread> running;
  for (unsigned t = 1; t < threads; ++t) running.emplace_back(f, t);
  f(0u);
  for (std::thread& t : running) t.join();
}

// The cores this process may run on (a pinned process gets fewer than the machine has).
unsigned usableCores();

}  // namespace hst::render
