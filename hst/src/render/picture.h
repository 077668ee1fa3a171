// Pictures drawn together: the culled PNGs of several scenes of one state (the page's tiles) drawn in one
// go on the same threads, and the elements a picture's scene is drawn from. Used by drawViewBytes for one
// picture and by the tile block (render/tiles.cc) for many.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/scene.h"

namespace hst::render {

// One picture of a batch: its scene, the elements it is drawn from, and what it came to.
struct CulledPicture {
  Scene scene;
  std::vector<uint32_t> units;         // the top-level elements near the picture, ascending (unitsNear)
  cairo_surface_t* picture = nullptr;  // drawn: ARGB32, opaque; owned by the job's caller
  size_t drawn = 0;                    // elements that drew something, when counted
  std::string png;                     // encoded by drawCulledPngs
};

// The top-level elements of the scene's model near its picture, ascending, into *units (replaced).
void unitsNear(const Scene& scene, std::vector<uint32_t>* units);

// Draws every job's picture with its hidden elements culled (its state dense: no antialiasing), all of
// them on `threads` threads at once, and encodes each as a PNG into its `png`; each picture is the one it
// would be drawn alone. Counts `drawn` when `count`. Returns CAIRO_STATUS_SUCCESS or the first failure
// (the pngs are then not to be used); the pictures are freed either way.
cairo_status_t drawCulledPngs(std::vector<CulledPicture>& jobs, unsigned threads, bool count);

}  // namespace hst::render
