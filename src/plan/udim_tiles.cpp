// UDIM tile assignment: centroids in drawing coordinates, floored to a tile, counted outside the
// ten columns and hundred rows that UDIM numbers 1001 to 1999 name.
#include "plan/udim_tiles.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "plan/canvas.h"

namespace ostrel {

UdimTiles assign_udim_tiles(const double* uv, std::size_t triangles, bool flip_v) {
    CanvasPlacement placement;
    placement.flip_v = flip_v;
    std::map<int, UdimTile> by_number;
    UdimTiles result;
    for (std::size_t t = 0; t < triangles; ++t) {
        double s[3], v[3];
        for (int i = 0; i < 3; ++i) {
            drawing_coordinates(uv + t * 6 + 2 * i, placement, &s[i], &v[i]);
        }
        const double column = std::floor((s[0] + s[1] + s[2]) / 3);
        const double row = std::floor((v[0] + v[1] + v[2]) / 3);
        // False for NaN as well: such a centroid lies in no tile.
        if (!(column >= 0.0 && column <= 9.0 && row <= 0.0 && row >= -99.0)) {
            ++result.outside;
            continue;
        }
        const int i = static_cast<int>(column);
        const int j = static_cast<int>(row);
        const int number = 1001 + i + 10 * -j;
        UdimTile& tile = by_number[number];
        tile.number = number;
        tile.column = i;
        tile.row = j;
        tile.triangles.push_back(static_cast<std::uint32_t>(t));
    }
    for (auto& [number, tile] : by_number) result.tiles.push_back(std::move(tile));
    return result;
}

void find_drawn_triangles(const double* uv, std::size_t triangles, bool flip_v,
                          double margin_s, double margin_t, UdimTiles* tiles) {
    CanvasPlacement placement;
    placement.flip_v = flip_v;
    // Tiles by column and row: 10 columns, 100 rows (0 … −99).
    std::vector<int> tile_at(10 * 100, -1);
    for (std::size_t k = 0; k < tiles->tiles.size(); ++k) {
        const UdimTile& tile = tiles->tiles[k];
        tile_at[static_cast<std::size_t>(tile.column + 10 * -tile.row)] = static_cast<int>(k);
    }
    for (std::size_t t = 0; t < triangles; ++t) {
        DrawingBox box;
        if (!finite_corner_box(uv + t * 6, placement, &box)) continue;
        // Column i holds s from i to i + 1; one more on each side keeps the bounds generous.
        const double first_column = std::max(0.0, std::floor(box.low_s - margin_s) - 1.0);
        const double last_column = std::min(9.0, std::floor(box.high_s + margin_s));
        const double first_row = std::max(-99.0, std::floor(box.low_t - margin_t) - 1.0);
        const double last_row = std::min(0.0, std::floor(box.high_t + margin_t));
        // NaN margins (a canvas one pixel wide) reach every tile.
        const bool everywhere = std::isnan(first_column) || std::isnan(last_column) ||
                                std::isnan(first_row) || std::isnan(last_row);
        for (int j = everywhere ? -99 : static_cast<int>(first_row);
             j <= (everywhere ? 0 : static_cast<int>(last_row)); ++j) {
            for (int i = everywhere ? 0 : static_cast<int>(first_column);
                 i <= (everywhere ? 9 : static_cast<int>(last_column)); ++i) {
                const int k = tile_at[static_cast<std::size_t>(i + 10 * -j)];
                if (k >= 0) tiles->tiles[static_cast<std::size_t>(k)].drawn.push_back(
                    static_cast<std::uint32_t>(t));
            }
        }
    }
}

}  // namespace ostrel
