// The tile block: the page's tiles of one view state and zoom drawn a block at a time and kept, so that the
// tiles after the first are the ones kept (docs/views.md, "The tile block"). A tile not kept is drawn
// together with the tiles around it that are not kept either, on every thread, each tile from its own
// scene (its own window, as drawn alone), and each tile's PNG is kept until the view's state changes or
// the kept PNGs pass kKeptTileBytes (the least recently asked for go first).
#include <hst/view.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "render/picture.h"
#include "render/render.h"
#include "render/scene.h"

namespace hst::render {
namespace {

// The block around a tile asked for: the tiles within this many of it across and up (5 x 5).
constexpr int64_t kBlockRadius = 2;

// A tile of the block, drawn or being drawn.
struct Kept {
  bool done = false;  // drawn (or failed); its waiters are woken
  bool failed = false;
  std::string png;
  std::string error;
  uint64_t used = 0;  // the store's clock when it was last asked for
};

struct TileKey {
  int view = 0;
  int zoom = 0;
  int64_t tx = 0, ty = 0;
  auto operator<=>(const TileKey&) const = default;
};

struct TileStore {
  std::mutex mutex;
  std::condition_variable drawn;                           // a block's tiles are done
  std::shared_ptr<const ViewState> state[HST_VIEW_COUNT];  // the state each view's kept tiles were drawn of
  std::map<TileKey, std::shared_ptr<Kept>> tiles;
  size_t bytes = 0;  // of the PNGs of the done tiles in `tiles`
  uint64_t clock = 0;
};

// Left to the end of the process: the page server's threads may still ask for a tile while it exits.
TileStore& tileStore() {
  static TileStore* store = new TileStore;
  return *store;
}

// Forgets the kept tiles of view `view`. REQUIRES: the store's mutex held.
void dropView(TileStore& s, int view) {
  for (auto it = s.tiles.begin(); it != s.tiles.end();) {
    if (it->first.view != view) {
      ++it;
      continue;
    }
    if (it->second->done) s.bytes -= it->second->png.size();
    it = s.tiles.erase(it);
  }
}

// Forgets the least recently asked for of the done tiles until the rest fit kKeptTileBytes. REQUIRES: the
// store's mutex held.
void evict(TileStore& s) {
  while (s.bytes > kKeptTileBytes) {
    auto oldest = s.tiles.end();
    for (auto it = s.tiles.begin(); it != s.tiles.end(); ++it)
      if (it->second->done && (oldest == s.tiles.end() || it->second->used < oldest->second->used))
        oldest = it;
    if (oldest == s.tiles.end()) return;
    s.bytes -= oldest->second->png.size();
    s.tiles.erase(oldest);
  }
}

// Done with what a block drew, or failed with `error` for every tile not drawn: marks its tiles done and
// wakes their waiters.
class BlockGuard {
 public:
  BlockGuard(TileStore& s, std::vector<std::pair<TileKey, std::shared_ptr<Kept>>>& block)
      : store_(s), block_(block) {}
  ~BlockGuard() { finish({}, "cannot draw the picture"); }
  BlockGuard(const BlockGuard&) = delete;
  BlockGuard& operator=(const BlockGuard&) = delete;

  // The tiles' PNGs, in the block's order (empty: every tile failed with `error`).
  void finish(std::vector<CulledPicture> jobs, const std::string& error) {
    if (finished_) return;
    finished_ = true;
    std::lock_guard<std::mutex> lock(store_.mutex);
    for (size_t i = 0; i < block_.size(); ++i) {
      Kept& kept = *block_[i].second;
      kept.done = true;
      kept.used = ++store_.clock;
      if (i < jobs.size()) {
        kept.png = std::move(jobs[i].png);
      } else {
        kept.failed = true;
        kept.error = error;
      }
      // A tile the store forgot meanwhile (its view's state changed) goes with its last waiter.
      auto at = store_.tiles.find(block_[i].first);
      if (at == store_.tiles.end() || at->second != block_[i].second) continue;
      if (kept.failed)
        store_.tiles.erase(at);
      else
        store_.bytes += kept.png.size();
    }
    store_.drawn.notify_all();
  }

 private:
  TileStore& store_;
  std::vector<std::pair<TileKey, std::shared_ptr<Kept>>>& block_;
  bool finished_ = false;
};

}  // namespace

void tileWindow(int zoom, int64_t tx, int64_t ty, ViewOptions* options) {
  const double side = kTilePixels / std::exp2(static_cast<double>(zoom) / 4);
  options->width = options->height = kTilePixels;
  options->window = true;
  options->x1 = static_cast<double>(tx) * side, options->x2 = static_cast<double>(tx + 1) * side;
  options->y1 = static_cast<double>(ty) * side, options->y2 = static_cast<double>(ty + 1) * side;
}

StatusInt drawTile(int viewNumber, int zoom, int64_t tx, int64_t ty, const ViewOptions& options,
                   std::string* bytes, std::string* error) {
  ViewOptions tile = options;
  tileWindow(zoom, tx, ty, &tile);
  // A drawing drawn with antialiasing, or a tile of no shared state, is drawn alone.
  if (options.state == nullptr || options.state->antialias || !options.cullHidden)
    return drawViewBytes(viewNumber, Format::kPng, tile, bytes, error, nullptr);
  CulledPicture asked;
  unsigned threads = 1;
  tile.threads = 0;  // the block on every usable core
  if (StatusInt status = prepareScene(viewNumber, tile, &asked.scene, &threads, error); status != HST_SUCCESS)
    return status;

  TileStore& s = tileStore();
  std::vector<std::pair<TileKey, std::shared_ptr<Kept>>> block;  // the tiles this call draws
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    if (s.state[viewNumber] != options.state) {
      dropView(s, viewNumber);
      s.state[viewNumber] = options.state;
    }
    const TileKey key{viewNumber, zoom, tx, ty};
    if (auto at = s.tiles.find(key); at != s.tiles.end()) {
      std::shared_ptr<Kept> kept = at->second;
      s.drawn.wait(lock, [&] { return kept->done; });
      kept->used = ++s.clock;
      if (kept->failed) {
        if (error != nullptr) *error = kept->error;
        return HST_ERR_IO;
      }
      *bytes = kept->png;
      return HST_SUCCESS;
    }
    // The tile asked for first, then those around it that nobody has drawn or is drawing.
    block.emplace_back(key, std::make_shared<Kept>());
    for (int64_t dy = -kBlockRadius; dy <= kBlockRadius; ++dy)
      for (int64_t dx = -kBlockRadius; dx <= kBlockRadius; ++dx) {
        const TileKey near{viewNumber, zoom, tx + dx, ty + dy};
        if ((dx != 0 || dy != 0) && s.tiles.find(near) == s.tiles.end())
          block.emplace_back(near, std::make_shared<Kept>());
      }
    for (const auto& [k, kept] : block) s.tiles.emplace(k, kept);
  }
  BlockGuard guard(s, block);
  std::vector<CulledPicture> jobs(block.size());
  jobs[0] = std::move(asked);
  for (size_t i = 1; i < block.size(); ++i) {
    ViewOptions near = options;
    tileWindow(zoom, block[i].first.tx, block[i].first.ty, &near);
    if (prepareScene(viewNumber, near, &jobs[i].scene, nullptr, error) != HST_SUCCESS)
      return HST_ERR_IO;  // the same view and state as the tile asked for: not refused
  }
  std::atomic<size_t> next{0};
  runOnThreads(static_cast<unsigned>(std::min<size_t>(threads, jobs.size())), [&](unsigned) {
    for (size_t j; (j = next.fetch_add(1)) < jobs.size();) unitsNear(jobs[j].scene, &jobs[j].units);
  });
  if (cairo_status_t status = drawCulledPngs(jobs, threads, false); status != CAIRO_STATUS_SUCCESS) {
    const std::string why = std::string("cannot draw the picture: ") + cairo_status_to_string(status);
    guard.finish({}, why);
    if (error != nullptr) *error = why;
    return HST_ERR_IO;
  }
  *bytes = jobs[0].png;
  guard.finish(std::move(jobs), {});
  std::lock_guard<std::mutex> lock(s.mutex);
  evict(s);
  return HST_SUCCESS;
}

KeptTiles keptTiles() {
  TileStore& s = tileStore();
  std::lock_guard<std::mutex> lock(s.mutex);
  KeptTiles kept;
  for (const auto& [key, tile] : s.tiles)
    if (tile->done) ++kept.tiles;
  kept.bytes = s.bytes;
  return kept;
}

}  // namespace hst::render
