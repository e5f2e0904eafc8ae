// UDIM tile assignment: the centroid's tile, the UDIM numbering in both v directions, and the
// triangles that lie in no tile.
#include "plan/udim_tiles.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ostrel {
namespace {

// A small triangle around (u, v).
void add_triangle(std::vector<double>* uv, double u, double v) {
    uv->insert(uv->end(), {u - 0.01, v - 0.01, u + 0.02, v - 0.01, u - 0.01, v + 0.02});
}

TEST(UdimTiles, NumbersByCentroid) {
    struct Case {
        double u, v;
        bool flip;
        int number;  // 0: outside every tile
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {0.5, 0.5, false, 1001},  {1.5, 0.5, false, 1002},  {9.5, 0.5, false, 1010},
        {10.5, 0.5, false, 0},    {-0.5, 0.5, false, 0},
        // v running down (the default): the tile above 1001 lies at v from −1 to 0.
        {0.5, -0.5, false, 1011}, {0.5, 1.5, false, 0},     {3.5, -98.5, false, 1994},
        {0.5, -99.5, false, 0},
        // v running up: t = 1 − v, so v from 1 to 2 is 1011.
        {0.5, 1.5, true, 1011},   {0.5, 0.5, true, 1001},   {0.5, -0.5, true, 0},
        {nan, 0.5, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> uv;
        add_triangle(&uv, c.u, c.v);
        const UdimTiles tiles = assign_udim_tiles(uv.data(), 1, c.flip);
        if (c.number == 0) {
            EXPECT_TRUE(tiles.tiles.empty()) << c.u << "," << c.v;
            EXPECT_EQ(tiles.outside, 1u) << c.u << "," << c.v;
        } else {
            ASSERT_EQ(tiles.tiles.size(), 1u) << c.u << "," << c.v;
            EXPECT_EQ(tiles.tiles[0].number, c.number) << c.u << "," << c.v;
            EXPECT_EQ(tiles.outside, 0u);
        }
    }
}

// Tiles come in increasing UDIM order with their own triangles; a triangle across a border
// belongs where its centroid lies.
TEST(UdimTiles, OrderAndMembers) {
    std::vector<double> uv;
    add_triangle(&uv, 1.5, -0.5);  // 1012
    add_triangle(&uv, 0.5, 0.5);   // 1001
    add_triangle(&uv, 1.5, -0.5);  // 1012
    uv.insert(uv.end(), {0.9, 0.1, 1.3, 0.1, 0.9, 0.2});  // centroid s = 1.0333: 1002
    add_triangle(&uv, 20.0, 0.5);  // outside
    const UdimTiles tiles = assign_udim_tiles(uv.data(), 5, false);
    ASSERT_EQ(tiles.tiles.size(), 3u);
    EXPECT_EQ(tiles.tiles[0].number, 1001);
    EXPECT_EQ(tiles.tiles[0].triangles, std::vector<std::uint32_t>{1});
    EXPECT_EQ(tiles.tiles[1].number, 1002);
    EXPECT_EQ(tiles.tiles[1].triangles, std::vector<std::uint32_t>{3});
    EXPECT_EQ(tiles.tiles[2].number, 1012);
    EXPECT_EQ(tiles.tiles[2].column, 1);
    EXPECT_EQ(tiles.tiles[2].row, -1);
    EXPECT_EQ(tiles.tiles[2].triangles, (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(tiles.outside, 1u);
}

}  // namespace
}  // namespace ostrel
