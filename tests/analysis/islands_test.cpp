// Islands and border edges: hand-worked layouts, the numbering by first triangle, the colour
// table, and a plain pairwise reference on random layouts with shared, signed-zero and NaN
// corners, and a reference through ordered maps on large ones.
#include "analysis/islands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "analysis/exact_orientation.h"

namespace ostrel {
namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Layout {
    std::vector<double> uv;
    std::vector<std::uint32_t> piece;  // empty: no pieces
    std::size_t triangles() const { return uv.size() / 6; }
};

IslandMap islands_of(const Layout& layout) {
    IslandMap map;
    std::string err;
    EXPECT_TRUE(find_islands(layout.uv.data(), layout.triangles(),
                             layout.piece.empty() ? nullptr : layout.piece.data(), &map, &err))
        << err;
    return map;
}

struct IslandCase {
    const char* name;
    Layout layout;
    std::vector<std::uint32_t> island;  // expected, per triangle
    std::size_t border_edges;
};

std::vector<IslandCase> island_cases() {
    return {
        // Two unit squares of two triangles each, apart: each its own island, 4 borders each.
        {"two squares",
         {{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 3, 0, 4, 0, 4, 1, 3, 0, 4, 1, 3, 1}, {}},
         {1, 1, 2, 2},
         8},
        // Squares meeting at the corner (1, 1) only: two islands, every edge a border.
        {"corner only",
         {{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 2, 1, 2, 2, 1, 1, 2, 2, 1, 2}, {}},
         {1, 1, 2, 2},
         8},
        // A square whose diagonal ends differ in one corner's last bits: nothing is shared.
        {"split by one corner",
         {{0, 0, 1, 0, 1, 1, 0, 0, 1.0000000000000002, 1, 0, 1}, {}},
         {1, 2},
         6},
        // An open fan of three triangles around (0, 0): spokes between them are inner.
        {"open fan",
         {{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 1, -1, 1}, {}},
         {1, 1, 1},
         5},
        // A closed fan of four triangles around (0, 0): only the rim is border.
        {"closed fan",
         {{0, 0, 1, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, -1, 1, 0}, {}},
         {1, 1, 1, 1},
         4},
        // A quad as two triangles of one piece (a mesh polygon): one island, four borders.
        {"quad of one piece", {{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}, {7, 7}}, {1, 1}, 4},
        // A polygon's triangles are joined by their piece even where they share no edge.
        {"piece without shared edge",
         {{0, 0, 1, 0, 1, 1, 5, 5, 6, 5, 6, 6, 9, 9, 8, 9, 8, 8}, {3, 4, 3}},
         {1, 2, 1},
         9},
        // A copy stacked on the first, and a mirrored copy (reversed winding): one island whose
        // four outer edges stay border, the diagonal inner.
        {"stacked copies",
         {{0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1,
           1, 0},
          {}},
         {1, 1, 1, 1, 1},
         4},
        // A degenerate triangle on edge (0,0)–(1,0) joins its island but makes no edge inner;
        // its two half edges are borders of their own.
        {"degenerate on an edge",
         {{0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0.5, 0}, {}},
         {1, 1},
         5},
        // A point triangle has no edge: an island alone, no border.
        {"point", {{2, 2, 2, 2, 2, 2, 0, 0, 1, 0, 0, 1}, {}}, {1, 2}, 3},
        // NaN corners equal nothing, not even themselves; finite edges still join.
        {"NaN corners",
         {{0, 0, 1, 0, kNaN, 0, kNaN, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1}, {}},
         {1, 2, 1},
         8},
        // −0.0 is the point 0.0.
        {"signed zero",
         {{0, 0, 1, 0, 0, 1, -0.0, 1, 1, 0, 1, 1}, {}},
         {1, 1},
         4},
        // Islands are numbered by their first triangle.
        {"numbering",
         {{5, 5, 6, 5, 6, 6, 0, 0, 1, 0, 1, 1, 5, 5, 6, 6, 5, 6, 0, 0, 1, 1, 0, 1, 9, 9, 9, 8, 8,
           9},
          {}},
         {1, 2, 1, 2, 3},
         11},
    };
}

TEST(Islands, HandWorkedLayouts) {
    for (const IslandCase& c : island_cases()) {
        const IslandMap map = islands_of(c.layout);
        EXPECT_EQ(std::vector<std::uint32_t>(map.island.begin(), map.island.end()), c.island)
            << c.name;
        std::uint32_t count = 0;
        for (std::uint32_t i : c.island) count = std::max(count, i);
        EXPECT_EQ(map.count, count) << c.name;
        EXPECT_EQ(map.border.size(), c.border_edges) << c.name;
    }
}

// Border edges come in order of first occurrence, each as its first triangle gives it.
TEST(Islands, BorderEdgesInFileOrder) {
    // Triangle 0 (0,0) (1,0) (1,1), triangle 1 (1,1) (0,1) (0,0): the diagonal is inner.
    const Layout quad{{0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0}, {}};
    const IslandMap map = islands_of(quad);
    ASSERT_EQ(map.border.size(), 4u);
    const double expected[4][6] = {
        {0, 0, 0, 0, 1, 0}, {0, 1, 1, 0, 1, 1}, {1, 0, 1, 1, 0, 1}, {1, 1, 0, 1, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const BorderEdge& e = map.border[i];
        EXPECT_EQ(e.triangle, expected[i][0]) << i;
        EXPECT_EQ(e.edge, expected[i][1]) << i;
        // Its end points, the triangle's corners `edge` and edge + 1.
        const double* uv = quad.uv.data() + 6 * std::size_t{e.triangle};
        const int k = e.edge, n = (e.edge + 1) % 3;
        EXPECT_EQ(uv[2 * k], expected[i][2]) << i;
        EXPECT_EQ(uv[2 * k + 1], expected[i][3]) << i;
        EXPECT_EQ(uv[2 * n], expected[i][4]) << i;
        EXPECT_EQ(uv[2 * n + 1], expected[i][5]) << i;
    }
}

TEST(Islands, NoTriangles) {
    IslandMap map;
    std::string err;
    ASSERT_TRUE(find_islands(nullptr, 0, nullptr, &map, &err));
    EXPECT_EQ(map.count, 0u);
    EXPECT_TRUE(map.island.empty());
    EXPECT_TRUE(map.border.empty());
}

// A count past what 32-bit numbering holds is refused before anything is read.
TEST(Islands, RefusesTooManyTriangles) {
    IslandMap map;
    std::string err;
    EXPECT_FALSE(find_islands(nullptr, std::size_t{1} << 31, nullptr, &map, &err));
    EXPECT_NE(err.find("too many triangles"), std::string::npos) << err;
}

TEST(Islands, ColoursByNumber) {
    const struct {
        std::uint32_t island;
        std::uint32_t colour;
    } cases[] = {{1, 0xe6194b},  {2, 0x3cb44b},  {3, 0xffe119},  {4, 0x4363d8}, {5, 0xf58231},
                 {6, 0x911eb4},  {7, 0x42d4f4},  {8, 0xf032e6},  {9, 0xbfef45}, {10, 0xfabed4},
                 {11, 0x469990}, {12, 0xdcbeff}, {13, 0xe6194b}, {26, 0x3cb44b},
                 // (0 − 1) mod 12 = 11, and (2^32 − 2) mod 12 = 2 with no wrap on the way.
                 {0, 0xdcbeff},  {4294967295u, 0xffe119}};
    for (const auto& c : cases) {
        EXPECT_EQ(island_colour(c.island), c.colour) << c.island;
    }
}

// The plain reference: triangles joined pairwise by comparing their edges' corners with ==,
// pieces joined pairwise, islands numbered by first triangle; an edge is border unless some
// triangle having it has its third corner strictly on each side (coordinates on a grid of
// 1/8, so the cross products are exact in double).
struct Reference {
    std::vector<std::uint32_t> island;
    std::size_t border = 0;
    std::vector<std::pair<std::uint32_t, int>> first;  // each border edge's first occurrence
    std::vector<std::uint8_t> sides;  // per triangle, bit k: edge k is a border edge
};

// A corner is itself, NaN or not; other corners are the same point when their coordinates
// compare equal.
bool same_point(const double* p, const double* q) {
    return p == q || (p[0] == q[0] && p[1] == q[1]);
}

bool same_edge(const double* a0, const double* a1, const double* b0, const double* b1) {
    if (same_point(a0, a1)) return false;  // two equal corners make no edge
    return (same_point(a0, b0) && same_point(a1, b1)) || (same_point(a0, b1) && same_point(a1, b0));
}

Reference reference_islands(const Layout& layout) {
    const std::size_t n = layout.triangles();
    const double* uv = layout.uv.data();
    auto corner = [&](std::size_t t, int k) { return uv + 6 * t + 2 * (k % 3); };
    std::vector<std::size_t> label(n);
    for (std::size_t t = 0; t < n; ++t) label[t] = t;
    auto relabel = [&](std::size_t from, std::size_t to) {
        for (std::size_t& l : label) {
            if (l == from) l = to;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            bool joined = !layout.piece.empty() && layout.piece[i] == layout.piece[j];
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b) {
                    if (same_edge(corner(i, a), corner(i, a + 1), corner(j, b), corner(j, b + 1))) {
                        joined = true;
                    }
                }
            }
            if (joined && label[i] != label[j]) relabel(label[j], label[i]);
        }
    }
    Reference ref;
    std::vector<std::size_t> seen;
    for (std::size_t t = 0; t < n; ++t) {
        std::size_t k = 0;
        while (k < seen.size() && seen[k] != label[t]) ++k;
        if (k == seen.size()) seen.push_back(label[t]);
        ref.island.push_back(static_cast<std::uint32_t>(k + 1));
    }
    ref.sides.assign(n, 0);
    for (std::size_t t = 0; t < n; ++t) {
        for (int a = 0; a < 3; ++a) {
            const double* p = corner(t, a);
            const double* q = corner(t, a + 1);
            if (same_point(p, q)) continue;
            bool earlier = false;  // listed at its first occurrence only
            for (std::size_t s = 0; s <= t && !earlier; ++s) {
                for (int b = 0; b < (s == t ? a : 3); ++b) {
                    if (same_edge(p, q, corner(s, b), corner(s, b + 1))) earlier = true;
                }
            }
            bool left = false, right = false;
            for (std::size_t s = 0; s < n; ++s) {
                for (int b = 0; b < 3; ++b) {
                    if (!same_edge(p, q, corner(s, b), corner(s, b + 1))) continue;
                    const double* r = corner(s, b + 2);
                    const double cross =
                        (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
                    if (cross > 0) left = true;
                    if (cross < 0) right = true;
                }
            }
            if (left && right) continue;
            ref.sides[t] = static_cast<std::uint8_t>(ref.sides[t] | 1 << a);
            if (earlier) continue;
            ++ref.border;
            ref.first.push_back({static_cast<std::uint32_t>(t), a});
        }
    }
    return ref;
}

TEST(Islands, MatchPairwiseReferenceOnRandomLayouts) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 300; ++round) {
        Layout layout;
        const int triangles = 1 + static_cast<int>(random() % 30);
        const int grid = 2 + static_cast<int>(random() % 5);  // few points: many shared
        for (int t = 0; t < triangles * 3; ++t) {
            for (int c = 0; c < 2; ++c) {
                double value = static_cast<double>(random() % grid) / 8.0;
                if (value == 0.0 && random() % 2 == 0) value = -0.0;
                if (random() % 200 == 0) value = kNaN;
                layout.uv.push_back(value);
            }
        }
        if (random() % 3 == 0) {
            for (int t = 0; t < triangles; ++t) layout.piece.push_back(random() % 8);
        }
        const IslandMap map = islands_of(layout);
        const Reference ref = reference_islands(layout);
        ASSERT_EQ(std::vector<std::uint32_t>(map.island.begin(), map.island.end()), ref.island)
            << "round " << round;
        ASSERT_EQ(map.border.size(), ref.border) << "round " << round;
        ASSERT_EQ(std::vector<std::uint8_t>(map.border_sides.begin(), map.border_sides.end()),
                  ref.sides)
            << "round " << round;
        for (std::size_t e = 0; e < ref.first.size(); ++e) {
            const BorderEdge& edge = map.border[e];
            ASSERT_EQ(edge.triangle, ref.first[e].first) << "round " << round << " edge " << e;
            ASSERT_EQ(edge.edge, ref.first[e].second) << "round " << round << " edge " << e;
        }
    }
}

// A reference for layouts too large for the pairwise one: points and edges numbered through
// ordered maps (−0.0 taken as 0.0, NaN corners each their own point), triangles joined by
// relabelling the smaller set.
Reference mapped_islands(const Layout& layout) {
    const std::size_t n = layout.triangles();
    const double* uv = layout.uv.data();
    std::map<std::pair<double, double>, std::size_t> points;
    std::vector<std::size_t> point(3 * n);
    for (std::size_t c = 0; c < 3 * n; ++c) {
        const double u = uv[2 * c] + 0.0, v = uv[2 * c + 1] + 0.0;
        if (std::isnan(u) || std::isnan(v)) {
            point[c] = 3 * n + c;  // past every numbered point
        } else {
            point[c] = points.emplace(std::pair{u, v}, points.size()).first->second;
        }
    }
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> edges;
    for (std::size_t c = 0; c < 3 * n; ++c) {
        const std::size_t p = point[c], q = point[c % 3 == 2 ? c - 2 : c + 1];
        if (p != q) edges[{std::min(p, q), std::max(p, q)}].push_back(c);
    }
    std::vector<std::vector<std::size_t>> sets(n);
    std::vector<std::size_t> label(n);
    for (std::size_t t = 0; t < n; ++t) {
        sets[t] = {t};
        label[t] = t;
    }
    auto join = [&](std::size_t a, std::size_t b) {
        a = label[a];
        b = label[b];
        if (a == b) return;
        if (sets[a].size() < sets[b].size()) std::swap(a, b);
        for (const std::size_t t : sets[b]) label[t] = a;
        sets[a].insert(sets[a].end(), sets[b].begin(), sets[b].end());
        sets[b].clear();
    };
    Reference ref;
    ref.sides.assign(n, 0);
    std::vector<std::uint8_t> first(3 * n, 0);
    for (const auto& [key, corners] : edges) {
        bool left = false, right = false;
        for (const std::size_t c : corners) {
            join(corners.front() / 3, c / 3);
            const double* p = uv + 2 * c;
            const double* q = uv + 2 * (c % 3 == 2 ? c - 2 : c + 1);
            const double* r = uv + 2 * (c % 3 == 0 ? c + 2 : c - 1);
            // Corners a last bit off the grid make rounded cross products unreliable.
            const int side = orientation(p[0], p[1], q[0], q[1], r[0], r[1]);
            if (side > 0) (point[c] == key.first ? left : right) = true;
            if (side < 0) (point[c] == key.first ? right : left) = true;
        }
        if (left && right) continue;
        for (const std::size_t c : corners) {
            ref.sides[c / 3] = static_cast<std::uint8_t>(ref.sides[c / 3] | 1 << (c % 3));
        }
        first[corners.front()] = 1;
    }
    if (!layout.piece.empty()) {
        std::map<std::uint32_t, std::size_t> first_of_piece;
        for (std::size_t t = 0; t < n; ++t) {
            join(first_of_piece.emplace(layout.piece[t], t).first->second, t);
        }
    }
    std::map<std::size_t, std::uint32_t> number;
    for (std::size_t t = 0; t < n; ++t) {
        ref.island.push_back(
            number.emplace(label[t], static_cast<std::uint32_t>(number.size() + 1)).first->second);
    }
    for (std::size_t c = 0; c < 3 * n; ++c) {
        if (first[c] == 0) continue;
        ++ref.border;
        ref.first.push_back({static_cast<std::uint32_t>(c / 3), static_cast<int>(c % 3)});
    }
    return ref;
}

// Tens of thousands of triangles over a grid of a few thousand points, so that the tables grow
// several times: some corners −0.0, some a last bit off their grid point, a few NaN.
TEST(Islands, MatchMappedReferenceOnLargeLayouts) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 4; ++round) {
        Layout layout;
        const int triangles = 5000 + static_cast<int>(random() % 30000);
        const int grid = 16 + static_cast<int>(random() % 80);
        for (int t = 0; t < triangles; ++t) {
            // Mostly small triangles near one another, so that edges are shared.
            const int base_u = static_cast<int>(random() % grid);
            const int base_v = static_cast<int>(random() % grid);
            for (int c = 0; c < 3; ++c) {
                for (const int base : {base_u, base_v}) {
                    double value = static_cast<double>(base + static_cast<int>(random() % 2)) / 8.0;
                    if (value == 0.0 && random() % 2 == 0) value = -0.0;
                    if (random() % 500 == 0) value = std::nextafter(value, 1e9);
                    if (random() % 5000 == 0) value = kNaN;
                    layout.uv.push_back(value);
                }
            }
        }
        if (round == 3) {
            for (int t = 0; t < triangles; ++t) layout.piece.push_back(random() % 2000);
        }
        const IslandMap map = islands_of(layout);
        const Reference ref = mapped_islands(layout);
        ASSERT_EQ(std::vector<std::uint32_t>(map.island.begin(), map.island.end()), ref.island)
            << "round " << round;
        const std::uint32_t count =
            ref.island.empty() ? 0u : *std::max_element(ref.island.begin(), ref.island.end());
        ASSERT_EQ(map.count, count) << "round " << round;
        ASSERT_EQ(std::vector<std::uint8_t>(map.border_sides.begin(), map.border_sides.end()),
                  ref.sides)
            << "round " << round;
        ASSERT_EQ(map.border.size(), ref.border) << "round " << round;
        for (std::size_t e = 0; e < ref.first.size(); ++e) {
            ASSERT_EQ(map.border[e].triangle, ref.first[e].first) << "round " << round;
            ASSERT_EQ(map.border[e].edge, ref.first[e].second) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace ostrel
