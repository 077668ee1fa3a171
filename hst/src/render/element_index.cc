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

float down(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) > v ? std::nextafter(f, -HUGE_VALF) : f;
}
float up(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, HUGE_VALF) : f;
}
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
    const HstElementHeader* e = elementAtIndex(model, i);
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
  for (size_t k = 0; k < tops.size(); ++k) {
    const UnitBoxes& b = boxes[k];
    fit_.add(b.fit);
    if (b.pixelSized) pixelSized_.push_back(tops[k]);
    if (b.cull.empty()) {
      if (b.pixelSized) units_.push_back(tops[k]);
      continue;
    }
    bounds_.add(b.cull);
    units_.push_back(tops[k]);
    if (!b.pixelSized) values.emplace_back(treeBox(b.cull), tops[k]);
  }
}

ElementIndex::~ElementIndex() = default;

void ElementIndex::query(const WorldBox& window, std::vector<uint32_t>* units) const {
  units->clear();
  if (window.empty()) return;
  if (window.x0 <= bounds_.x0 && window.y0 <= bounds_.y0 && window.x1 >= bounds_.x1 &&
      window.y1 >= bounds_.y1) {
    *units = units_;  // the window holds everything: no need to ask the tree
    return;
  }
  struct Sink {
    std::vector<uint32_t>* out;
    Sink& operator*() { return *this; }
    Sink& operator++() { return *this; }
    Sink operator++(int) { return *this; }
    Sink& operator=(const TreeValue& v) {
      out->push_back(v.second);
      return *this;
    }
  };
  if (tree_ == nullptr) {  // packed on the first query that needs it: a view of the whole model never does
    tree_ = std::make_unique<Tree>(
        Tree{bgi::rtree<TreeValue, bgi::quadratic<16>>(pending_->values.begin(), pending_->values.end())});
    pending_.reset();
  }
  tree_->rtree.query(bgi::intersects(treeBox(window)), Sink{units});
  units->insert(units->end(), pixelSized_.begin(), pixelSized_.end());
  std::sort(units->begin(), units->end());
  units->erase(std::unique(units->begin(), units->end()), units->end());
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
  const uint64_t generation = designGeneration();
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

void resetElementIndexes() {
  cache() = Cache{};
}

}  // namespace hst::render
