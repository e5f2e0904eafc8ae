// Gaps between islands: hand-worked layouts in texels (apart, diagonal, touching at a corner,
// inside another's hole, stacked inside a face, ties, flipped and tiled placements, subsets,
// unusable corners), and a plain all-pairs search that the tree search must equal exactly on
// random layouts.
#include "analysis/island_gaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analysis/triangle_distance.h"

namespace ostrel {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A square [u, u + size] × [v, v + size] as two triangles sharing a diagonal.
void add_square(std::vector<double>* uv, double u, double v, double size) {
    uv->insert(uv->end(), {u, v, u + size, v, u + size, v + size, u, v, u + size, v + size, u,
                           v + size});
}

IslandMap islands_of(const std::vector<double>& uv) {
    IslandMap map;
    std::string err;
    EXPECT_TRUE(find_islands(uv.data(), uv.size() / 6, nullptr, &map, &err)) << err;
    return map;
}

GapResult gaps_of(const std::vector<double>& uv, const CanvasPlacement& placement, double limit,
                  const std::vector<std::uint32_t>* members = nullptr) {
    return find_closest_islands(uv.data(), uv.size() / 6, islands_of(uv), placement, members,
                                limit);
}

CanvasPlacement square_canvas(int size) {
    CanvasPlacement placement;
    placement.width = size;
    placement.height = size;
    return placement;
}

TEST(IslandGaps, TwoSquaresAtAKnownDistance) {
    std::vector<double> uv;
    add_square(&uv, 0.0, 0.0, 0.25);
    add_square(&uv, 0.5, 0.0, 0.25);
    const GapResult within = gaps_of(uv, square_canvas(64), 20.0);
    ASSERT_TRUE(within.has_least);
    EXPECT_EQ(within.least, 16.0);
    EXPECT_EQ(within.least_a, 1u);
    EXPECT_EQ(within.least_b, 2u);
    ASSERT_EQ(within.close.size(), 1u);
    const IslandGap& gap = within.close[0];
    EXPECT_EQ(gap.a, 1u);
    EXPECT_EQ(gap.b, 2u);
    EXPECT_EQ(gap.gap, 16.0);
    EXPECT_EQ(gap.a_x, 16.0);
    EXPECT_EQ(gap.b_x, 32.0);
    EXPECT_EQ(gap.a_y, gap.b_y);
    EXPECT_EQ(gap.a_s, 0.25);
    EXPECT_EQ(gap.b_s, 0.5);
    // The limit is strict, and one that is not above 0 lists nothing; the least stays.
    for (double limit : {16.0, 0.0, -5.0, kNaN}) {
        const GapResult outside = gaps_of(uv, square_canvas(64), limit);
        EXPECT_TRUE(outside.close.empty()) << limit;
        EXPECT_TRUE(outside.has_least) << limit;
        EXPECT_EQ(outside.least, 16.0) << limit;
    }
}

// Diagonally apart on a non-square image: the corners' distance in texels of each axis.
TEST(IslandGaps, DiagonalIslands) {
    std::vector<double> uv;
    add_square(&uv, 0.0, 0.0, 0.25);
    add_square(&uv, 0.5, 0.5, 0.25);
    CanvasPlacement placement;
    placement.width = 64;
    placement.height = 32;
    const GapResult result = gaps_of(uv, placement, 100.0);
    ASSERT_EQ(result.close.size(), 1u);
    EXPECT_EQ(result.close[0].gap, std::sqrt(16.0 * 16.0 + 8.0 * 8.0));
    EXPECT_EQ(result.close[0].a_x, 16.0);
    EXPECT_EQ(result.close[0].a_y, 8.0);
    EXPECT_EQ(result.close[0].b_x, 32.0);
    EXPECT_EQ(result.close[0].b_y, 16.0);
    EXPECT_EQ(result.least, result.close[0].gap);
}

// Two islands meeting at one corner, and one lying inside another's face: gap 0, so no pair
// has a gap at all.
TEST(IslandGaps, TouchingAndContainedPairsHaveNoGap) {
    std::vector<double> corner;
    add_square(&corner, 0.0, 0.0, 0.25);
    add_square(&corner, 0.25, 0.25, 0.25);
    std::vector<double> inside;
    add_square(&inside, 0.0, 0.0, 1.0);
    add_square(&inside, 0.4, 0.4, 0.2);
    for (const auto* uv : {&corner, &inside}) {
        ASSERT_EQ(islands_of(*uv).count, 2u);
        const GapResult result = gaps_of(*uv, square_canvas(64), 1000.0);
        EXPECT_FALSE(result.has_least);
        EXPECT_TRUE(result.close.empty());
    }
}

// An island inside another's hole is apart from it: its gap is the distance to the hole's rim.
TEST(IslandGaps, IslandInsideAHole) {
    const double o[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const double i[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
    std::vector<double> uv;
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        uv.insert(uv.end(), {o[k][0], o[k][1], o[n][0], o[n][1], i[n][0], i[n][1]});
        uv.insert(uv.end(), {o[k][0], o[k][1], i[n][0], i[n][1], i[k][0], i[k][1]});
    }
    add_square(&uv, 0.375, 0.375, 0.25);
    ASSERT_EQ(islands_of(uv).count, 2u);
    const GapResult result = gaps_of(uv, square_canvas(64), 10.0);
    ASSERT_TRUE(result.has_least);
    EXPECT_EQ(result.least, 8.0);
    ASSERT_EQ(result.close.size(), 1u);
    EXPECT_EQ(result.close[0].gap, 8.0);
}

// Equal gaps go to the lowest pair of islands; pairs are listed in order of (a, b).
TEST(IslandGaps, TiesGoToTheLowestIslands) {
    std::vector<double> uv;
    add_square(&uv, 0.25, 0.0, 0.125);  // island 1, in the middle
    add_square(&uv, 0.5, 0.0, 0.125);   // island 2, right: 8 texels from 1
    add_square(&uv, 0.0, 0.0, 0.125);   // island 3, left: 8 texels from 1
    const GapResult result = gaps_of(uv, square_canvas(64), 10.0);
    ASSERT_TRUE(result.has_least);
    EXPECT_EQ(result.least, 8.0);
    EXPECT_EQ(result.least_a, 1u);
    EXPECT_EQ(result.least_b, 2u);
    ASSERT_EQ(result.close.size(), 2u);
    EXPECT_EQ(std::make_pair(result.close[0].a, result.close[0].b), std::make_pair(1u, 2u));
    EXPECT_EQ(std::make_pair(result.close[1].a, result.close[1].b), std::make_pair(1u, 3u));
    // Beyond the limit the least is found all the same.
    const GapResult far = gaps_of(uv, square_canvas(64), 1.0);
    EXPECT_TRUE(far.close.empty());
    EXPECT_EQ(far.least, 8.0);
    EXPECT_EQ(far.least_a, 1u);
    EXPECT_EQ(far.least_b, 2u);
}

// Points are placed as the drawing places corners: v flipped, then the tile taken off.
TEST(IslandGaps, FlippedAndTiledPlacement) {
    std::vector<double> uv;
    add_square(&uv, 1.0, 0.0, 0.25);  // s 0 … 0.25, t 0.75 … 1 when v runs up
    add_square(&uv, 1.0, 0.5, 0.25);  // t 0.25 … 0.5
    CanvasPlacement placement = square_canvas(64);
    placement.flip_v = true;
    placement.tile_s = 1.0;
    const GapResult result = gaps_of(uv, placement, 20.0);
    ASSERT_EQ(result.close.size(), 1u);
    const IslandGap& gap = result.close[0];
    EXPECT_EQ(gap.gap, 16.0);
    EXPECT_EQ(gap.a_y, 48.0);
    EXPECT_EQ(gap.b_y, 32.0);
    EXPECT_EQ(gap.a_t, 0.75);
    EXPECT_EQ(gap.b_t, 0.5);
    EXPECT_EQ(gap.a_x, gap.b_x);
    EXPECT_GE(gap.a_x, 0.0);
    EXPECT_LE(gap.a_x, 16.0);
}

// Only the members take part; unusable corners leave their triangle out.
TEST(IslandGaps, MembersAndUnusableCorners) {
    std::vector<double> uv;
    add_square(&uv, 0.0, 0.0, 0.125);   // island 1: triangles 0, 1
    add_square(&uv, 0.25, 0.0, 0.125);  // island 2: 2, 3
    add_square(&uv, 0.75, 0.0, 0.125);  // island 3: 4, 5
    const std::vector<std::uint32_t> members = {0, 1, 4, 5, 99};
    const GapResult subset = gaps_of(uv, square_canvas(64), 100.0, &members);
    ASSERT_EQ(subset.close.size(), 1u);
    EXPECT_EQ(subset.close[0].a, 1u);
    EXPECT_EQ(subset.close[0].b, 3u);
    EXPECT_EQ(subset.close[0].gap, 40.0);

    uv.insert(uv.end(), {0.3, 0.0, kNaN, 0.1, 0.3, 0.1});      // would touch island 2
    uv.insert(uv.end(), {0.3, 0.0, 1e300, 0.1, 0.3, 0.1});     // too far off
    uv.insert(uv.end(), {0.3, 0.0, INFINITY, 0.1, 0.3, 0.1});  // not finite
    const GapResult left_out = gaps_of(uv, square_canvas(64), 100.0);
    EXPECT_EQ(left_out.left_out, 3u);
    ASSERT_EQ(left_out.close.size(), 3u);
    EXPECT_EQ(left_out.least, 8.0);
}

// The plain search: every pair of usable triangles of different islands measured with
// triangle_distance, the lower island's triangle first; a pair of islands with a distance 0
// anywhere touches; the others keep their least distance, ties to the lowest triangles.
struct PlainPair {
    bool touching = false;
    IslandGap best;
    bool has_best = false;
};

GapResult plain_gaps(const std::vector<double>& uv, const IslandMap& islands,
                     const CanvasPlacement& placement,
                     const std::vector<std::uint32_t>* members, double limit) {
    std::vector<std::uint32_t> used;
    std::vector<std::vector<double>> xy;
    const std::size_t triangles = uv.size() / 6;
    for (std::size_t n = 0; n < (members ? members->size() : triangles); ++n) {
        const std::uint32_t t = members ? (*members)[n] : static_cast<std::uint32_t>(n);
        if (t >= triangles) continue;
        std::vector<double> corners(6);
        bool usable = true;
        for (int i = 0; i < 3; ++i) {
            const double u = uv[6 * t + 2 * i], v = uv[6 * t + 2 * i + 1];
            const double s = u - placement.tile_s;
            const double tt = (placement.flip_v ? 1.0 - v : v) - placement.tile_t;
            corners[2 * i] = s * placement.width;
            corners[2 * i + 1] = tt * placement.height;
        }
        for (double c : corners) usable = usable && std::fabs(c) <= kLargestGapTexel;
        if (!usable) continue;
        used.push_back(t);
        xy.push_back(corners);
    }
    std::map<std::pair<std::uint32_t, std::uint32_t>, PlainPair> pairs;
    for (std::size_t i = 0; i < used.size(); ++i) {
        for (std::size_t j = i + 1; j < used.size(); ++j) {
            std::size_t p = i, q = j;
            if (islands.island[used[p]] == islands.island[used[q]]) continue;
            if (islands.island[used[p]] > islands.island[used[q]]) std::swap(p, q);
            PlainPair& pair = pairs[{islands.island[used[p]], islands.island[used[q]]}];
            double pa[2], pb[2];
            const double d = triangle_distance(xy[p].data(), xy[q].data(), pa, pb);
            if (d == 0.0) {
                pair.touching = true;
                continue;
            }
            const auto triangles_now = std::make_pair(used[p], used[q]);
            const auto triangles_kept =
                std::make_pair(pair.best.triangle_a, pair.best.triangle_b);
            const bool better = !pair.has_best || d < pair.best.gap ||
                                (d == pair.best.gap && triangles_now < triangles_kept);
            if (!better) continue;
            pair.has_best = true;
            pair.best.a = islands.island[used[p]];
            pair.best.b = islands.island[used[q]];
            pair.best.gap = d;
            pair.best.triangle_a = used[p];
            pair.best.triangle_b = used[q];
            pair.best.a_x = pa[0];
            pair.best.a_y = pa[1];
            pair.best.b_x = pb[0];
            pair.best.b_y = pb[1];
        }
    }
    GapResult result;
    for (const auto& [key, pair] : pairs) {
        if (pair.touching || !pair.has_best) continue;
        if (!result.has_least || pair.best.gap < result.least) {
            result.has_least = true;
            result.least = pair.best.gap;
            result.least_a = key.first;
            result.least_b = key.second;
        }
        if (pair.best.gap < limit) result.close.push_back(pair.best);
    }
    return result;
}

// Random small layouts: corners on a coarse grid (shared corners, exact ties, touching,
// containment, degenerate triangles), whole squares, and corners anywhere.
std::vector<double> random_layout(std::mt19937_64* random) {
    std::vector<double> uv;
    const int kind = static_cast<int>((*random)() % 3);
    const int triangles = 2 + static_cast<int>((*random)() % 40);
    const int grid = 4 + static_cast<int>((*random)() % 13);
    std::uniform_real_distribution<double> anywhere(-0.2, 1.2);
    auto grid_value = [&] { return static_cast<double>((*random)() % (grid + 1)) / grid; };
    while (static_cast<int>(uv.size() / 6) < triangles) {
        if (kind == 1 && (*random)() % 2 == 0) {
            add_square(&uv, grid_value(), grid_value(),
                       static_cast<double>(1 + (*random)() % 3) / grid);
            continue;
        }
        for (int c = 0; c < 6; ++c) uv.push_back(kind == 2 ? anywhere(*random) : grid_value());
        if ((*random)() % 10 == 0) {  // degenerate: a corner repeated or on the line
            const std::size_t t = uv.size() - 6;
            uv[t + 4] = uv[t + 2];
            if ((*random)() % 2 == 0) uv[t + 5] = uv[t + 3];
        }
    }
    return uv;
}

// The fast search's least gap against the plain one's, when the plain one found any.
void expect_same_least(const GapResult& got, const GapResult& want, const std::string& where) {
    EXPECT_EQ(got.least, want.least) << where;
    EXPECT_EQ(got.least_a, want.least_a) << where;
    EXPECT_EQ(got.least_b, want.least_b) << where;
}

// One close pair of the fast search against the plain one's, field by field.
void expect_same_pair(const IslandGap& got, const IslandGap& want, const std::string& where) {
    EXPECT_EQ(got.a, want.a) << where;
    EXPECT_EQ(got.b, want.b) << where;
    EXPECT_EQ(got.gap, want.gap) << where;
    EXPECT_EQ(got.triangle_a, want.triangle_a) << where;
    EXPECT_EQ(got.triangle_b, want.triangle_b) << where;
    EXPECT_EQ(got.a_x, want.a_x) << where;
    EXPECT_EQ(got.a_y, want.a_y) << where;
    EXPECT_EQ(got.b_x, want.b_x) << where;
    EXPECT_EQ(got.b_y, want.b_y) << where;
}

// The search of the whole layout within the limit, and the least gap alone, against the plain
// search (*plain): the least gap, and every close pair field for field.
void expect_plain_search(const std::vector<double>& uv, const IslandMap& islands,
                         const CanvasPlacement& placement, double limit, unsigned threads,
                         const std::string& where, GapResult* plain) {
    *plain = plain_gaps(uv, islands, placement, nullptr, limit);
    const GapResult fast = find_closest_islands(uv.data(), uv.size() / 6, islands, placement,
                                                nullptr, limit, threads);
    ASSERT_EQ(fast.has_least, plain->has_least) << where;
    if (plain->has_least) expect_same_least(fast, *plain, where);
    ASSERT_EQ(fast.close.size(), plain->close.size()) << where;
    for (std::size_t i = 0; i < plain->close.size(); ++i) {
        expect_same_pair(fast.close[i], plain->close[i], where);
    }
    const GapResult least =
        find_least_gap(uv.data(), uv.size() / 6, islands, placement, nullptr, threads);
    ASSERT_EQ(least.has_least, plain->has_least) << where;
    EXPECT_TRUE(least.close.empty()) << where;
    if (plain->has_least) expect_same_least(least, *plain, where);
}

TEST(IslandGaps, EqualsPlainSearchOnRandomLayouts) {
    std::mt19937_64 random(1216);
    const double limits[] = {0.0, -1.0, 3.0, 10.0, 40.0, 1e9, kNaN};
    const int sizes[] = {16, 64, 100, 1000};
    int with_least = 0, with_close = 0;
    for (int round = 0; round < 400; ++round) {
        // One walker, or the walk shared among two or three.
        const unsigned threads = 1 + static_cast<unsigned>(round % 3);
        const std::vector<double> uv = random_layout(&random);
        const IslandMap islands = islands_of(uv);
        CanvasPlacement placement;
        placement.width = sizes[random() % 4];
        placement.height = sizes[random() % 4];
        placement.flip_v = random() % 2 == 0;
        placement.tile_s = static_cast<double>(random() % 3) - 1.0;
        std::vector<std::uint32_t> members;
        const bool subset = random() % 4 == 0;
        for (std::uint32_t t = 0; t < uv.size() / 6; ++t) {
            if (random() % 3 != 0) members.push_back(t);
        }
        const double limit = limits[random() % 7];
        const auto* only = subset ? &members : nullptr;
        const GapResult fast =
            find_closest_islands(uv.data(), uv.size() / 6, islands, placement, only, limit,
                                 threads);
        const GapResult plain = plain_gaps(uv, islands, placement, only, limit);
        const std::string where =
            "round " + std::to_string(round) + ", threads " + std::to_string(threads);
        ASSERT_EQ(fast.has_least, plain.has_least) << where;
        if (plain.has_least) {
            ++with_least;
            expect_same_least(fast, plain, where);
        }
        const GapResult least =
            find_least_gap(uv.data(), uv.size() / 6, islands, placement, only, threads);
        ASSERT_EQ(least.has_least, plain.has_least) << where;
        EXPECT_TRUE(least.close.empty()) << where;
        if (plain.has_least) {
            expect_same_least(least, plain, where);
        }
        EXPECT_EQ(least.left_out, fast.left_out) << where;
        ASSERT_EQ(fast.close.size(), plain.close.size()) << where;
        if (!plain.close.empty()) ++with_close;
        for (std::size_t i = 0; i < plain.close.size(); ++i) {
            expect_same_pair(fast.close[i], plain.close[i], where);
        }
    }
    // The layouts reached both figures often enough to mean something.
    EXPECT_GT(with_least, 200);
    EXPECT_GT(with_close, 100);
}

// A grid of quads, each an island of its own, its corners jittered on their own (by a share of
// the cell, or onto a coarse grid of eighths for exact ties and touching corners), and long thin
// triangles across the whole layout: the search keeps triangles far larger than the rest in a
// tree of their own, walked against the others one by one.
std::vector<double> quads_and_seams(std::mt19937_64* random, int side = 0) {
    std::vector<double> uv;
    if (side == 0) side = 5 + static_cast<int>((*random)() % 8);
    const bool coarse = (*random)() % 3 == 0;
    const double jitter = 0.05 + 0.4 * static_cast<double>((*random)() % 8) / 8;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto at = [&](int cell) {
        const double offset = coarse ? static_cast<double>((*random)() % 5) / 8 - 0.25
                                     : (unit(*random) - 0.5) * jitter;
        return (cell + offset) / side;
    };
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col) {
            const double c[4][2] = {{at(col), at(row)},
                                    {at(col + 1), at(row)},
                                    {at(col), at(row + 1)},
                                    {at(col + 1), at(row + 1)}};
            uv.insert(uv.end(), {c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1]});
            uv.insert(uv.end(), {c[1][0], c[1][1], c[3][0], c[3][1], c[2][0], c[2][1]});
        }
    }
    const int seams = 1 + static_cast<int>((*random)() % 6);
    for (int i = 0; i < seams; ++i) {
        const double u0 = unit(*random), v0 = unit(*random);
        const double u1 = unit(*random), v1 = unit(*random);
        const double width = (*random)() % 2 == 0 ? 0.002 : 0.0;  // or a segment
        uv.insert(uv.end(), {u0, v0, u1, v1, u1 + width, v1 + width});
    }
    return uv;
}

TEST(IslandGaps, LongThinTrianglesAcrossQuadsEqualPlainSearch) {
    std::mt19937_64 random(4711);
    const double limits[] = {0.0, 0.05, 0.5, 3.0, 40.0};
    const int sizes[] = {64, 256, 4096};
    int with_least = 0, with_close = 0, within_probe = 0, past_probe = 0;
    for (int round = 0; round < 120; ++round) {
        // One walker, or the walk shared among two or three.
        const unsigned threads = 1 + static_cast<unsigned>(round % 3);
        const std::vector<double> uv = quads_and_seams(&random);
        const IslandMap islands = islands_of(uv);
        const CanvasPlacement placement = square_canvas(sizes[random() % 3]);
        const double limit = limits[random() % 5];
        const std::string where =
            "round " + std::to_string(round) + ", threads " + std::to_string(threads);
        GapResult plain;
        expect_plain_search(uv, islands, placement, limit, threads, where, &plain);
        with_least += plain.has_least ? 1 : 0;
        with_close += plain.close.empty() ? 0 : 1;
        // The least alone was found within its probe radius or past it.
        if (plain.has_least) (plain.least < 1.0 / 16 ? within_probe : past_probe) += 1;
    }
    EXPECT_GT(with_least, 100);
    EXPECT_GT(with_close, 60);
    EXPECT_GT(within_probe, 10);
    EXPECT_GT(past_probe, 10);
}

// Shells of several triangles (an n × n grid of quads sharing their corners: one island each)
// laid on one another as mirrored parts are: exact copies, copies mirrored within their box,
// copies shifted by a little, all sharing one centre or nearly, beside shells further off. The
// tree orders islands by their centres, so these share its cells; their pairs must still be
// those of the plain search, at one walker or several.
void add_shell(std::vector<double>* uv, double u, double v, double size, int n, bool mirrored) {
    const double step = size / n;
    auto corner = [&](int i, int j, double* out) {
        out[0] = mirrored ? u + size - i * step : u + i * step;
        out[1] = v + j * step;
    };
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            double c[4][2];
            corner(i, j, c[0]);
            corner(i + 1, j, c[1]);
            corner(i, j + 1, c[2]);
            corner(i + 1, j + 1, c[3]);
            uv->insert(uv->end(), {c[0][0], c[0][1], c[1][0], c[1][1], c[3][0], c[3][1]});
            uv->insert(uv->end(), {c[0][0], c[0][1], c[3][0], c[3][1], c[2][0], c[2][1]});
        }
    }
}

TEST(IslandGaps, StackedAndMirroredShellsEqualPlainSearch) {
    std::mt19937_64 random(1218);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double limits[] = {0.0, 0.5, 3.0, 40.0};
    int stacks_with_close = 0, stacks_with_least = 0;
    for (int round = 0; round < 60; ++round) {
        const unsigned threads = 1 + static_cast<unsigned>(round % 3);
        std::vector<double> uv;
        const int stacks = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < stacks; ++k) {
            const double u = 0.05 + 0.22 * k, v = 0.1 + 0.5 * unit(random);
            const double size = 0.1 + 0.05 * unit(random);
            const int n = 1 + static_cast<int>(random() % 3);
            const int copies = 2 + static_cast<int>(random() % 6);
            for (int c = 0; c < copies; ++c) {
                // Exact, mirrored, or shifted by up to a few texels at 256.
                const int how = static_cast<int>(random() % 3);
                const double shift = how == 2 ? (unit(random) - 0.5) * 0.02 : 0.0;
                add_shell(&uv, u + shift, v, size, n, how == 1);
            }
            // A shell beside the stack, a fraction of its size away.
            add_shell(&uv, u + size + 0.01 * unit(random), v, 0.03, 1, false);
        }
        const IslandMap islands = islands_of(uv);
        const CanvasPlacement placement = square_canvas(256);
        const double limit = limits[random() % 4];
        const std::string where =
            "round " + std::to_string(round) + ", threads " + std::to_string(threads);
        GapResult plain;
        expect_plain_search(uv, islands, placement, limit, threads, where, &plain);
        stacks_with_least += plain.has_least ? 1 : 0;
        stacks_with_close += plain.close.empty() ? 0 : 1;
    }
    EXPECT_GT(stacks_with_least, 40);
    EXPECT_GT(stacks_with_close, 20);
}

// Larger layouts than the plain search can check: the walk shared among up to eight walkers
// gives what one gives, pair for pair (the larger the layout, the more tasks and the more pairs
// that two walkers both meet).
TEST(IslandGaps, SameAtAnyNumberOfThreads) {
    std::mt19937_64 random(2026);
    for (int round = 0; round < 6; ++round) {
        const std::vector<double> uv = quads_and_seams(&random, 40 + 20 * round);
        const IslandMap islands = islands_of(uv);
        const CanvasPlacement placement = square_canvas(round % 2 == 0 ? 4096 : 512);
        const double limit = round < 3 ? 2.0 : 0.0;
        const GapResult one =
            find_closest_islands(uv.data(), uv.size() / 6, islands, placement, nullptr, limit);
        ASSERT_TRUE(one.has_least);
        for (const unsigned threads : {2u, 3u, 8u}) {
            const std::string where =
                "round " + std::to_string(round) + ", threads " + std::to_string(threads);
            const GapResult many = find_closest_islands(uv.data(), uv.size() / 6, islands,
                                                        placement, nullptr, limit, threads);
            ASSERT_EQ(many.has_least, one.has_least) << where;
            expect_same_least(many, one, where);
            ASSERT_EQ(many.close.size(), one.close.size()) << where;
            for (std::size_t i = 0; i < one.close.size(); ++i) {
                expect_same_pair(many.close[i], one.close[i], where);
            }
            const GapResult least = find_least_gap(uv.data(), uv.size() / 6, islands, placement,
                                                   nullptr, threads);
            expect_same_least(least, one, where);
        }
        if (limit > 0.0) {
            EXPECT_GT(one.close.size(), 500u) << "round " << round;
        }
    }
}

// A search that would keep more pairs of islands than it may gives up, and says so; one that
// keeps exactly as many does not. Whether it gives up does not depend on the number of threads
// (each walker counts its own pairs, and together they count each pair once): twenty shifted
// copies of a triangle, every one an island touching every other (190 pairs), and twenty
// triangles in a row, each within the limit of every other (190 close pairs).
TEST(IslandGaps, GivesUpPastItsMostPairsAtAnyNumberOfThreads) {
    std::vector<double> heaped, row;
    for (int i = 0; i < 20; ++i) {
        const double shift = i / 4096.0;
        heaped.insert(heaped.end(), {0.1 + shift, 0.1, 0.5 + shift, 0.1, 0.1 + shift, 0.5});
        const double u = 0.05 + i * 0.04;
        row.insert(row.end(), {u, 0.1, u + 0.02, 0.1, u, 0.12});
    }
    const CanvasPlacement placement = square_canvas(1024);
    for (const auto* uv : {&heaped, &row}) {
        const IslandMap islands = islands_of(*uv);
        ASSERT_EQ(islands.count, 20u);
        for (const unsigned threads : {1u, 2u, 3u}) {
            std::string where = uv == &heaped ? "heaped" : "row";
            where += ", threads " + std::to_string(threads);
            const GapResult within = find_closest_islands(uv->data(), 20, islands, placement,
                                                          nullptr, 2000.0, threads, 190);
            EXPECT_FALSE(within.too_many_pairs) << where;
            EXPECT_EQ(within.close.size(), uv == &heaped ? 0u : 190u) << where;
            const GapResult past = find_closest_islands(uv->data(), 20, islands, placement,
                                                        nullptr, 2000.0, threads, 189);
            EXPECT_TRUE(past.too_many_pairs) << where;
            EXPECT_TRUE(past.close.empty()) << where;
            EXPECT_FALSE(past.has_least) << where;
            const GapResult least =
                find_least_gap(uv->data(), 20, islands, placement, nullptr, threads, 189);
            // The least gap alone keeps the touching pairs and those within its probe radius.
            EXPECT_EQ(least.too_many_pairs, uv == &heaped) << where;
        }
    }
}

// One island touched by many: a square hub with up to 16 thin spokes around it, most reaching
// into it (or ending on its rim), the rest a little short of it, some crossing their
// neighbours; the hub's touching partners are more than the few kept beside each island.
TEST(IslandGaps, HubTouchedByManyEqualsPlainSearch) {
    std::mt19937_64 random(1217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double limits[] = {0.0, 0.5, 3.0, 40.0};
    int hubs_touched_by_many = 0;
    for (int round = 0; round < 40; ++round) {
        // One walker, or the walk shared among two or three.
        const unsigned threads = 1 + static_cast<unsigned>(round % 3);
        std::vector<double> uv;
        add_square(&uv, 0.4, 0.4, 0.2);  // islands 1 (its two triangles share the diagonal)
        const int spokes = 5 + static_cast<int>(random() % 12);
        int touching = 0;
        for (int k = 0; k < spokes; ++k) {
            const double angle = 6.283185307179586 * (k + 0.3 * unit(random)) / spokes;
            const double dx = std::cos(angle), dy = std::sin(angle);
            // Inside the hub, on its rim (x = 0.6 exactly for the spokes pointing right), or
            // short of it.
            const int reach = static_cast<int>(random() % 3);
            const double start = reach == 0 ? 0.05 : 0.15 + 0.1 * unit(random);
            double x0 = 0.5 + start * dx, y0 = 0.5 + start * dy;
            if (reach == 1 && std::fabs(dx) > 0.9) {
                x0 = dx > 0 ? 0.6 : 0.4;
                y0 = 0.5 + 0.05 * unit(random);
            }
            touching += reach == 0 || (reach == 1 && std::fabs(dx) > 0.9) ? 1 : 0;
            const double width = 0.02 + 0.1 * unit(random);  // wide ones cross their neighbours
            uv.insert(uv.end(), {x0, y0, 0.5 + 0.45 * dx - width * dy, 0.5 + 0.45 * dy + width * dx,
                                 0.5 + 0.45 * dx + width * dy, 0.5 + 0.45 * dy - width * dx});
        }
        const IslandMap islands = islands_of(uv);
        const CanvasPlacement placement = square_canvas(256);
        const double limit = limits[random() % 4];
        const GapResult fast =
            find_closest_islands(uv.data(), uv.size() / 6, islands, placement, nullptr, limit,
                                 threads);
        const GapResult plain = plain_gaps(uv, islands, placement, nullptr, limit);
        const std::string where =
            "round " + std::to_string(round) + ", threads " + std::to_string(threads);
        ASSERT_EQ(fast.has_least, plain.has_least) << where;
        if (plain.has_least) {
            expect_same_least(fast, plain, where);
        }
        ASSERT_EQ(fast.close.size(), plain.close.size()) << where;
        for (std::size_t i = 0; i < plain.close.size(); ++i) {
            EXPECT_EQ(fast.close[i].a, plain.close[i].a) << where;
            EXPECT_EQ(fast.close[i].b, plain.close[i].b) << where;
            EXPECT_EQ(fast.close[i].gap, plain.close[i].gap) << where;
            EXPECT_EQ(fast.close[i].triangle_a, plain.close[i].triangle_a) << where;
            EXPECT_EQ(fast.close[i].triangle_b, plain.close[i].triangle_b) << where;
            EXPECT_EQ(fast.close[i].a_x, plain.close[i].a_x) << where;
            EXPECT_EQ(fast.close[i].a_y, plain.close[i].a_y) << where;
        }
        // No pair with the hub listed beside one it touches: every spoke that reaches it is
        // left out of the close pairs.
        std::size_t listed_with_hub = 0;
        for (const IslandGap& gap : fast.close) listed_with_hub += gap.a == 1 ? 1 : 0;
        EXPECT_LE(listed_with_hub, static_cast<std::size_t>(spokes - touching)) << where;
        hubs_touched_by_many += touching > 4 ? 1 : 0;
        const GapResult least =
            find_least_gap(uv.data(), uv.size() / 6, islands, placement, nullptr, threads);
        ASSERT_EQ(least.has_least, plain.has_least) << where;
        if (plain.has_least) {
            expect_same_least(least, plain, where);
        }
    }
    EXPECT_GT(hubs_touched_by_many, 20);
}

// Two triangles of different islands that share an edge, the second mirrored across it, then
// moved by a few units in the last place (away, towards, along): apart by a hair, touching, or
// overlapping by a hair, near the origin and near the largest usable texel position. Whether
// they touch is exactly what triangle_distance says, however little is in it.
TEST(IslandGaps, TrianglesWithinAHairOfTouchingEqualPlainSearch) {
    std::mt19937_64 random(2718);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double scales[] = {1.0 / 64, 1.0, 1e6, 0x1p33};
    int touching = 0, apart = 0;
    for (int round = 0; round < 600; ++round) {
        const double scale = scales[round % 4];
        double a[6];
        for (double& value : a) value = (0.25 + unit(random)) * scale;
        // The mirror image of a's third corner across its first edge.
        const double ex = a[2] - a[0], ey = a[3] - a[1];
        const double along = ((a[4] - a[0]) * ex + (a[5] - a[1]) * ey) / (ex * ex + ey * ey);
        const double foot_x = a[0] + along * ex, foot_y = a[1] + along * ey;
        double b[6] = {a[0], a[1], a[2], a[3], 2 * foot_x - a[4], 2 * foot_y - a[5]};
        // Every corner of b moved the same number of steps, each coordinate its own way.
        const int steps = static_cast<int>(random() % 7) - 3;
        const double toward_x = random() % 2 == 0 ? INFINITY : -INFINITY;
        const double toward_y = random() % 2 == 0 ? INFINITY : -INFINITY;
        for (int i = 0; i < 3; ++i) {
            for (int k = 0; k < std::abs(steps); ++k) {
                b[2 * i] = std::nextafter(b[2 * i], toward_x);
                b[2 * i + 1] = std::nextafter(b[2 * i + 1], toward_y);
            }
        }
        std::vector<double> uv(a, a + 6);
        uv.insert(uv.end(), b, b + 6);
        const IslandMap islands = islands_of(uv);
        if (islands.count != 2) continue;  // b came out on a's own edge: one island
        GapResult plain;
        expect_plain_search(uv, islands, square_canvas(64), 1e12, 1,
                            "round " + std::to_string(round), &plain);
        ++(plain.has_least ? apart : touching);
    }
    // Both outcomes, often.
    EXPECT_GT(touching, 100);
    EXPECT_GT(apart, 100);
}

// Two strips of 1,024 quads each (2,048 triangles), one island each, the second the first moved
// up by its height and a quarter of a texel: in the tree's order each triangle of one strip lies
// 2,048 places from the one across the gap from it, and a walker's cache of loaded triangles puts
// the two in one slot. The two leaves met together must each keep their own triangles.
TEST(IslandGaps, NeighboursInOneCacheSlotEqualPlainSearch) {
    constexpr int kQuads = 1024;
    constexpr double kWidth = 1.0 / kQuads, kHeight = 8.0 / kQuads;  // 1 × 8 texels at 1024
    std::vector<double> uv;
    for (const double base : {0.25, 0.25 + kHeight + 0.25 / kQuads}) {
        for (int q = 0; q < kQuads; ++q) {
            const double u0 = q * kWidth, u1 = (q + 1) * kWidth;
            uv.insert(uv.end(), {u0, base, u1, base, u1, base + kHeight});
            uv.insert(uv.end(), {u0, base, u1, base + kHeight, u0, base + kHeight});
        }
    }
    const IslandMap islands = islands_of(uv);
    ASSERT_EQ(islands.count, 2u);
    GapResult plain;
    expect_plain_search(uv, islands, square_canvas(kQuads), 1.0, 1, "strips", &plain);
    ASSERT_TRUE(plain.has_least);
    EXPECT_NEAR(plain.least, 0.25, 1e-9);
}

// Corners anywhere a double can be: far off, tiny, signed zeros, infinite, NaN, and around the
// largest usable texel position. Nothing may upset the search, and it still equals the plain one.
TEST(IslandGaps, ExtremeValuesEqualPlainSearch) {
    const double pool[] = {0.0,     -0.0,     0.25,    0.5,      1.0,     1e-310, -1e-310,
                           1e300,   -1e300,   INFINITY, -INFINITY, kNaN,  0x1p34, -0x1p34,
                           0x1p34 + 0.5, 1e-9, 0.5 + 1e-12};
    std::mt19937_64 random(99);
    int with_least = 0;
    for (int round = 0; round < 300; ++round) {
        // One walker, or the walk shared among two or three.
        const unsigned threads = 1 + static_cast<unsigned>(round % 3);
        std::vector<double> uv;
        const int triangles = 2 + static_cast<int>(random() % 25);
        for (int i = 0; i < triangles * 6; ++i) uv.push_back(pool[random() % std::size(pool)]);
        const IslandMap islands = islands_of(uv);
        const CanvasPlacement placement = square_canvas(64);  // 2^34 × 64 = 2^40: the edge
        const double limit = round % 2 == 0 ? 1e12 : 3.0;
        const GapResult fast =
            find_closest_islands(uv.data(), uv.size() / 6, islands, placement, nullptr, limit,
                                 threads);
        const GapResult plain = plain_gaps(uv, islands, placement, nullptr, limit);
        const std::string where =
            "round " + std::to_string(round) + ", threads " + std::to_string(threads);
        ASSERT_EQ(fast.has_least, plain.has_least) << where;
        if (plain.has_least) {
            ++with_least;
            expect_same_least(fast, plain, where);
        }
        ASSERT_EQ(fast.close.size(), plain.close.size()) << where;
        for (std::size_t i = 0; i < plain.close.size(); ++i) {
            EXPECT_EQ(fast.close[i].gap, plain.close[i].gap) << where;
            EXPECT_EQ(fast.close[i].triangle_a, plain.close[i].triangle_a) << where;
            EXPECT_EQ(fast.close[i].triangle_b, plain.close[i].triangle_b) << where;
        }
    }
    EXPECT_GT(with_least, 25);
}

}  // namespace
}  // namespace ostrel
