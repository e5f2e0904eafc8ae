// UV islands: corners and edges numbered through open-addressing hash tables, triangles
// joined with a union-find (union by size, path halving), edge sides by exact orientation.
#include "analysis/islands.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "analysis/exact_orientation.h"

namespace ostrel {
namespace {

constexpr std::uint32_t kIslandColours[12] = {0xe6194b, 0x3cb44b, 0xffe119, 0x4363d8,
                                              0xf58231, 0x911eb4, 0x42d4f4, 0xf032e6,
                                              0xbfef45, 0xfabed4, 0x469990, 0xdcbeff};

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

// Open addressing with linear probing over slots holding an entry number + 1 (0: empty); the
// caller keeps the entries and says whether slot content matches. Sized for a known number of
// entries at a load of at most one half.
class SlotTable {
public:
    explicit SlotTable(std::size_t entries) {
        std::size_t size = 16;
        while (size / 2 < entries) size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
    }
    // The entry that `matches` accepts along hash's probe sequence, or a new one numbered
    // `next` placed in the first free slot; returns {entry, inserted}.
    template <typename Matches>
    std::pair<std::uint32_t, bool> find_or_insert(std::uint64_t hash, std::uint32_t next,
                                                  Matches matches) {
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (slots_[i] == 0) {
                slots_[i] = next + 1;
                return {next, true};
            }
            if (matches(slots_[i] - 1)) return {slots_[i] - 1, false};
        }
    }

private:
    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
};

// Doubles equal as numbers have equal keys: −0.0 becomes 0.0.
std::uint64_t key_bits(double value) {
    return std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
}

struct Point {
    std::uint64_t u, v;
};

struct Edge {
    std::uint64_t key;  // lower point number << 32 | higher point number
    std::uint32_t triangle;
    int edge;
    bool left = false;   // a triangle lies on the left of lower → higher
    bool right = false;  // and on its right
};

class UnionFind {
public:
    explicit UnionFind(std::size_t size) : parent_(size), size_(size, 1) {
        for (std::size_t i = 0; i < size; ++i) parent_[i] = static_cast<std::uint32_t>(i);
    }
    std::uint32_t find(std::uint32_t x) {
        while (parent_[x] != x) {
            parent_[x] = parent_[parent_[x]];
            x = parent_[x];
        }
        return x;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

private:
    std::vector<std::uint32_t> parent_;
    std::vector<std::uint32_t> size_;
};

// Numbers each corner's point: equal points share a number, NaN corners get their own.
std::vector<std::uint32_t> number_points(const double* uv, std::size_t corners) {
    std::vector<std::uint32_t> number(corners);
    std::vector<Point> points;
    points.reserve(corners);
    SlotTable table(corners);
    for (std::size_t c = 0; c < corners; ++c) {
        const double u = uv[2 * c];
        const double v = uv[2 * c + 1];
        const auto next = static_cast<std::uint32_t>(points.size());
        if (std::isnan(u) || std::isnan(v)) {
            number[c] = next;
            points.push_back({0, 0});
            continue;
        }
        const Point p{key_bits(u), key_bits(v)};
        const auto found = table.find_or_insert(
            mix(p.u ^ mix(p.v)), next,
            [&](std::uint32_t e) { return points[e].u == p.u && points[e].v == p.v; });
        if (found.second) points.push_back(p);
        number[c] = found.first;
    }
    return number;
}

// Records every edge once, joins the triangles that share one, and marks its sides.
std::vector<Edge> join_edges(const double* uv, std::size_t triangles,
                             const std::vector<std::uint32_t>& point, UnionFind* joined) {
    std::vector<Edge> edges;
    edges.reserve(triangles * 3 / 2 + 1);
    SlotTable table(triangles * 3);
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* c = uv + 6 * t;
        const int winding = orientation(c[0], c[1], c[2], c[3], c[4], c[5]);
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t p = point[3 * t + k];
            const std::uint32_t q = point[3 * t + (k + 1) % 3];
            if (p == q) continue;
            const std::uint64_t key = p < q ? (std::uint64_t{p} << 32 | q)
                                            : (std::uint64_t{q} << 32 | p);
            const auto next = static_cast<std::uint32_t>(edges.size());
            const auto found = table.find_or_insert(
                mix(key), next, [&](std::uint32_t e) { return edges[e].key == key; });
            if (found.second) {
                edges.push_back({key, static_cast<std::uint32_t>(t), k});
            } else {
                joined->join(edges[found.first].triangle, static_cast<std::uint32_t>(t));
            }
            // Walking k → k+1 the third corner lies left when the triangle winds positively;
            // against the edge's own direction (p > q), on the other side.
            if (winding != 0) {
                const bool left = (winding > 0) == (p < q);
                (left ? edges[found.first].left : edges[found.first].right) = true;
            }
        }
    }
    return edges;
}

void join_pieces(const std::uint32_t* piece, std::size_t triangles, UnionFind* joined) {
    std::vector<std::uint32_t> first;  // the first triangle of each piece id met
    SlotTable table(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const auto found = table.find_or_insert(
            mix(piece[t]), static_cast<std::uint32_t>(first.size()),
            [&](std::uint32_t e) { return piece[first[e]] == piece[t]; });
        if (found.second) {
            first.push_back(static_cast<std::uint32_t>(t));
        } else {
            joined->join(first[found.first], static_cast<std::uint32_t>(t));
        }
    }
}

}  // namespace

bool find_islands(const double* uv, std::size_t triangles, const std::uint32_t* piece,
                  IslandMap* map, std::string* err) {
    // Triangles, points and edges are numbered in 32 bits, each table entry stored plus one.
    if (triangles >= std::numeric_limits<std::uint32_t>::max() / 3) {
        *err = "too many triangles for the island search (" + std::to_string(triangles) + ")";
        return false;
    }
    UnionFind joined(triangles);
    const std::vector<std::uint32_t> point = number_points(uv, triangles * 3);
    std::vector<Edge> edges = join_edges(uv, triangles, point, &joined);
    if (piece != nullptr) join_pieces(piece, triangles, &joined);

    IslandMap result;
    result.island.resize(triangles);
    std::vector<std::uint32_t> number_of_root(triangles, 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t root = joined.find(static_cast<std::uint32_t>(t));
        if (number_of_root[root] == 0) number_of_root[root] = ++result.count;
        result.island[t] = number_of_root[root];
    }
    for (const Edge& e : edges) {
        if (e.left && e.right) continue;
        const double* c = uv + 6 * std::size_t{e.triangle};
        const int k = e.edge;
        const int n = (k + 1) % 3;
        result.border.push_back({e.triangle, k, c[2 * k], c[2 * k + 1], c[2 * n], c[2 * n + 1]});
    }
    *map = std::move(result);
    return true;
}

std::uint32_t island_colour(std::uint32_t island) {
    return kIslandColours[(std::uint64_t{island} + 11) % 12];
}

}  // namespace ostrel
