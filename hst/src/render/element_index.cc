// The element index: boxes of top-level elements, packed into an R-tree in one go (bulk loading sorts them
// once; nothing is inserted afterwards, since an index is rebuilt rather than edited).
#include "render/element_index.h"

#include <hst/element.h>

#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <iterator>
#include <thread>

#include "model/design.h"

namespace hst::render {
namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

// Boxes are kept in floats, rounded outwards, which halves the tree against doubles: a query may then find
// an element a fraction of a unit farther away, never miss one.
using TreePoint = bg::model::point<float, 2, bg::cs::cartesian>;
using TreeBox = bg::model::box<TreePoint>;
using TreeValue = std::pair<TreeBox, uint32_t>;

// The cast rounds to the nearest float, which may lie above v; one step down then puts it back
// below. For 16777217, which a float cannot hold, down gives 16777216 and up gives 16777218.
float down(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
}
float up(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}
// Lower corners round down and upper ones up, so the float box contains the double box.
TreeBox treeBox(const WorldBox& b) {
  return TreeBox(TreePoint(down(b.x0), down(b.y0)), TreePoint(up(b.x1), up(b.y1)));
}

}  // namespace

struct ElementIndex::Tree {
  bgi::rtree<TreeValue, bgi::quadratic<16>> rtree;
};

struct ElementIndex::Boxes {
  std::vector<TreeValue> values;
};

ElementIndex::ElementIndex(DgnModelRefP model, UnitBoxer boxer, unsigned threads)
    : pending_(std::make_unique<Boxes>()) {
  const size_t count = model->positions.size();
  std::vector<uint32_t> tops;
  for (size_t i = 0; i < count;) {
    const HstElementHeader* e = model::elementAtIndex(model, i);
    tops.push_back(static_cast<uint32_t>(i));
    i += 1 + e->componentCount;
  }
  std::vector<UnitBoxes> boxes(tops.size());
  threads = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(tops.size() / 4096 + 1)));
  if (threads == 1) {
    boxer(model, tops.data(), boxes.data(), 0, tops.size());
  } else {
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t)
      running.emplace_back(boxer, model, tops.data(), boxes.data(), tops.size() * t / threads,
                           tops.size() * (t + 1) / threads);
    for (std::thread& t : running) t.join();
  }
  std::vector<TreeValue>& values = pending_->values;
  values.reserve(tops.size());
  units_.reserve(tops.size());
  boxes_.reserve(tops.size());
  for (size_t k = 0; k < tops.size(); ++k) {
    const UnitBoxes& b = boxes[k];
    fit_.add(b.fit);
    if (b.pixelSized) pixelSized_.push_back(static_cast<uint32_t>(units_.size()));
    if (b.cull.empty() && !b.pixelSized) continue;
    bounds_.add(b.cull);
    const uint32_t ordinal = static_cast<uint32_t>(units_.size());
    units_.push_back(tops[k]);
    if (b.pixelSized) {
      boxes_.push_back(FlatBox{-HUGE_VALF, -HUGE_VALF, HUGE_VALF, HUGE_VALF});
    } else {
      const TreeBox box = treeBox(b.cull);
      boxes_.push_back(FlatBox{box.min_corner().get<0>(), box.min_corner().get<1>(),
                               box.max_corner().get<0>(), box.max_corner().get<1>()});
      values.emplace_back(box, ordinal);
    }
  }
}

ElementIndex::~ElementIndex() = default;

void ElementIndex::queryOrdinals(const WorldBox& window, std::vector<uint32_t>* ordinals) const {
  ordinals->clear();
  if (window.empty()) return;
  const size_t n = units_.size();
  if (window.x0 <= bounds_.x0 && window.y0 <= bounds_.y0 && window.x1 >= bounds_.x1 &&
      window.y1 >= bounds_.y1) {
    ordinals->resize(n);  // the window holds everything: no need to ask the tree
    for (size_t k = 0; k < n; ++k) (*ordinals)[k] = static_cast<uint32_t>(k);
    return;
  }
  // A window over much of the model meets most of its elements: the boxes are read in order instead of
  // walking the tree and sorting what it finds.
  const double overlap = std::max(0.0, std::min(window.x1, bounds_.x1) - std::max(window.x0, bounds_.x0)) *
                         std::max(0.0, std::min(window.y1, bounds_.y1) - std::max(window.y0, bounds_.y0));
  const double area = (bounds_.x1 - bounds_.x0) * (bounds_.y1 - bounds_.y0);
  if (!(overlap < area / 8)) {
    const TreeBox w = treeBox(window);
    const WorldBox fw{w.min_corner().get<0>(), w.min_corner().get<1>(), w.max_corner().get<0>(),
                      w.max_corner().get<1>()};
    for (size_t k = 0; k < n; ++k)
      if (mayMeet(static_cast<uint32_t>(k), fw)) ordinals->push_back(static_cast<uint32_t>(k));
    return;
  }
  // What the tree finds, as bits by ordinal: read out in order, with no sort.
  std::vector<uint64_t> found((n + 63) / 64, 0);
  struct Sink {
    uint64_t* bits;
    Sink& operator*() { return *this; }
    Sink& operator++() { return *this; }
    Sink operator++(int) { return *this; }
    Sink& operator=(const TreeValue& v) {
      bits[v.second / 64] |= uint64_t{1} << (v.second % 64);
      return *this;
    }
  };
  if (tree_ == nullptr) {  // packed on the first query that needs it: a view of the whole model never does
    tree_ = std::make_unique<Tree>(
        Tree{bgi::rtree<TreeValue, bgi::quadratic<16>>(pending_->values.begin(), pending_->values.end())});
    pending_.reset();
  }
  tree_->rtree.query(bgi::intersects(treeBox(window)), Sink{found.data()});
  for (uint32_t k : pixelSized_) found[k / 64] |= uint64_t{1} << (k % 64);
  for (size_t w = 0; w < found.size(); ++w)
    for (uint64_t bits = found[w]; bits != 0; bits &= bits - 1)
      ordinals->push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
}

void ElementIndex::query(const WorldBox& window, std::vector<uint32_t>* units) const {
  queryOrdinals(window, units);
  for (uint32_t& k : *units) k = units_[k];
}

namespace {

struct Cached {
  DgnModelRefP model;
  const uint8_t* store;
  size_t storeBytes, elements;
  uint64_t revision;  // an edit in place (a deletion) changes what draws
  std::unique_ptr<ElementIndex> index;
};

struct Cache {
  uint64_t generation = 0;
  std::vector<Cached> entries;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

const ElementIndex& elementIndex(DgnModelRefP model, UnitBoxer boxer, unsigned threads) {
  Cache& c = cache();
  const uint64_t generation = model::designGeneration();
  if (c.generation != generation) c.entries.clear(), c.generation = generation;
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    if (it->model != model) continue;
    if (it->store == model->store.data() && it->storeBytes == model->store.size() &&
        it->elements == model->positions.size() && it->revision == model->revision)
      return *it->index;
    c.entries.erase(it);
    break;
  }
  c.entries.push_back(Cached{model, model->store.data(), model->store.size(), model->positions.size(),
                             model->revision, std::make_unique<ElementIndex>(model, boxer, threads)});
  return *c.entries.back().index;
}

// Destroys the cached indexes, so references from elementIndex end here too.
void resetElementIndexes() {
  cache() = Cache{};
}

}  // namespace hst::render
