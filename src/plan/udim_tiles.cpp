// UDIM tile assignment: centroids in drawing coordinates, floored to a tile, counted outside the
// ten columns and hundred rows that UDIM numbers 1001 to 1999 name.
#include "plan/udim_tiles.h"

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

}  // namespace ostrel
