// The opacity of the layers above each layer, tile by tile.
#include "render/coverage.h"

namespace hst::render {

// Sets (*above)[s - 1][tile] to 1 where layers s and up cover the tile. Other entries are left
// alone, so the caller provides them zeroed, and the top layer's are not written.
void opaqueAbove(const std::vector<cairo_surface_t*>& layers, unsigned band,
                 std::vector<std::vector<uint8_t>>* above) {
  const int width = cairo_image_surface_get_width(layers[0]),
            rows = cairo_image_surface_get_height(layers[0]);
  const int tile = Coverage::kTile, nx = (width + tile - 1) / tile, ny = (rows + tile - 1) / tile;
  const int count = static_cast<int>(layers.size());
  // Splits the tile rows into one band per layer, without gaps or overlap: 10 rows and 4 layers
  // give 0-2, 2-5, 5-7 and 7-10, ends excluded.
  const int ty0 = ny * static_cast<int>(band) / count, ty1 = ny * static_cast<int>(band + 1) / count;
  uint32_t alpha[Coverage::kTile * Coverage::kTile];
  for (int ty = ty0; ty < ty1; ++ty)
    for (int tx = 0; tx < nx; ++tx) {
      const int x0 = tx * tile, x1 = std::min(width, x0 + tile), y0 = ty * tile,
                y1 = std::min(rows, y0 + tile);
      std::fill(alpha, alpha + (x1 - x0) * (y1 - y0), 0u);
      for (int s = count - 1; s > 0; --s) {  // down from the top: what lies over layer s - 1
        const unsigned char* data = cairo_image_surface_get_data(layers[static_cast<size_t>(s)]);
        const int stride = cairo_image_surface_get_stride(layers[static_cast<size_t>(s)]);
        uint32_t all = 0xFFFFFFFFu;
        for (int y = y0, k = 0; y < y1; ++y) {
          const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
          // `alpha` carries over from layer to layer while `all` starts afresh, so two layers that
          // each fill half a tile with opaque pixels together cover it.
          for (int x = x0; x < x1; ++x, ++k) all &= (alpha[k] |= row[x]);
        }
        if ((all >> 24) == 0xFF)
          (*above)[static_cast<size_t>(s - 1)]
                  [static_cast<size_t>(ty) * static_cast<size_t>(nx) + static_cast<size_t>(tx)] = 1;
      }
    }
}

}  // namespace hst::render
