// UV islands: corners numbered through a cache of recent points and per-bucket open-addressing
// hash tables, edges grouped under their lower corner by a counting sort, triangles joined with
// a union-find (each set rooted at its lowest triangle, path halving), edge sides by exact
// orientation.
#include "analysis/islands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "analysis/exact_orientation.h"
#include "platform/working_memory.h"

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

// Doubles equal as numbers have equal keys: −0.0 becomes 0.0.
std::uint64_t key_bits(double value) {
    return std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
}

struct Point {
    std::uint64_t u, v;
    bool operator==(const Point&) const = default;
};

std::uint64_t hash_of(const Point& p) { return mix(p.u ^ mix(p.v)); }
std::uint64_t hash_of(std::uint64_t key) { return mix(key); }

// Keys numbered in order of first insertion: open addressing with linear probing over slots
// that hold a key's number + 1 (0: empty) in their low 32 bits and the high 32 bits of its hash
// in the others, so that a probe only reads the keys themselves (kept densely in order) when
// the hashes agree; grown by doubling at three quarters' load. In front of it, a small
// direct-mapped cache of recent keys: neighbouring triangles name the same key again a few
// triangles later, and those lookups then stay in the first-level cache.
template <typename Key>
class KeyTable {
public:
    // Room for `expected` keys before the first doubling.
    explicit KeyTable(std::size_t expected) {
        std::size_t size = 1024;
        while (size / 4 * 3 < expected) size *= 2;
        slots_.resize(size);
        keys_.reserve(expected);
    }

    // The number of key, and whether it was new (numbered as the keys before it).
    std::pair<std::uint32_t, bool> find_or_insert(const Key& key) {
        const std::uint64_t hash = hash_of(key);
        Recent& recent = recent_[hash & (kRecent - 1)];
        if (recent.number != 0 && recent.key == key) return {recent.number - 1, false};
        if ((keys_.size() + 1) * 4 > slots_.size() * 3) grow();
        std::uint64_t& slot = probe(key, hash);
        const bool inserted = slot == 0;
        if (inserted) {
            keys_.push_back(key);
            slot = (hash & kHashBits) | keys_.size();
        }
        const auto number = static_cast<std::uint32_t>(slot);
        recent = {key, number};
        return {number - 1, inserted};
    }

private:
    static constexpr std::size_t kRecent = 512;
    static constexpr std::uint64_t kHashBits = 0xffffffff00000000ULL;
    struct Recent {
        Key key{};
        std::uint32_t number = 0;  // + 1; 0: empty
    };

    std::uint64_t& probe(const Key& key, std::uint64_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0) return slots_[i];
            if ((slot & kHashBits) == (hash & kHashBits) &&
                keys_[static_cast<std::uint32_t>(slot) - 1] == key) {
                return slots_[i];
            }
        }
    }

    void grow() {
        slots_.assign(slots_.size() * 2, 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t n = 0; n < keys_.size(); ++n) {
            const std::uint64_t hash = hash_of(keys_[n]);
            std::size_t i = hash & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = (hash & kHashBits) | (n + 1);
        }
    }

    WorkingVector<std::uint64_t> slots_;
    WorkingVector<Key> keys_;
    Recent recent_[kRecent];
};

// Each set's root is its lowest member: a set's number is then known at its first triangle.
// Linking by index rather than by size, with path halving, still takes amortised logarithmic
// time a find, and keeps one array instead of two.
class UnionFind {
public:
    explicit UnionFind(std::size_t size) : parent_(size) {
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
        if (a < b) {
            parent_[b] = a;
        } else {
            parent_[a] = b;
        }
    }

private:
    WorkingVector<std::uint32_t> parent_;
};

// Numbers each corner's point: equal points share a number, in order of first occurrence;
// NaN corners get their own, after all of those. A small direct-mapped cache of recent points
// answers most repeats (neighbouring triangles name the same points a few triangles apart);
// the other corners are spread over buckets by their hash's high bits (in corner order within
// each), and each bucket is numbered through an open-addressing table small enough to stay in
// the cache: a table over every point would miss the cache at each new point.
WorkingVector<std::uint32_t> number_points(const double* uv, std::size_t corners,
                                           std::uint32_t* points) {
    constexpr std::uint32_t kNaN = std::numeric_limits<std::uint32_t>::max();
    constexpr std::uint32_t kMissed = kNaN - 1;  // not in the recent cache: in a bucket
    // A corner's point is read again from uv when its hash matches another's: eight bytes an
    // entry, not twenty-four, for memory touched once.
    struct Entry {
        std::uint32_t corner;
        std::uint32_t hash;  // the hash's low bits: its place in its bucket's table
    };
    int bucket_bits = 0;  // about two thousand corners a bucket, at most 4096 buckets
    while (bucket_bits < 12 && (corners >> bucket_bits) > 2048) ++bucket_bits;
    const std::size_t buckets = std::size_t{1} << bucket_bits;
    auto bucket_of = [bucket_bits](std::uint64_t hash) {
        return bucket_bits == 0 ? 0 : static_cast<std::size_t>(hash >> (64 - bucket_bits));
    };
    auto point_of = [uv](std::size_t c) {
        return Point{key_bits(uv[2 * c]), key_bits(uv[2 * c + 1])};
    };

    // Each corner: an earlier corner with its point (from the cache), kMissed, or kNaN.
    WorkingVector<std::uint32_t> number(corners);
    WorkingVector<std::size_t> start(buckets + 1, 0);
    {
        constexpr std::size_t kRecent = 1024;
        struct Recent {
            Point point;
            std::uint32_t corner = kNaN;  // kNaN: empty
        };
        std::vector<Recent> recent(kRecent);
        for (std::size_t c = 0; c < corners; ++c) {
            if (std::isnan(uv[2 * c]) || std::isnan(uv[2 * c + 1])) {
                number[c] = kNaN;
                continue;
            }
            const Point p = point_of(c);
            const std::uint64_t hash = hash_of(p);
            Recent& seen = recent[hash & (kRecent - 1)];
            if (seen.corner != kNaN && seen.point == p) {
                number[c] = seen.corner;
                continue;
            }
            seen = {p, static_cast<std::uint32_t>(c)};
            number[c] = kMissed;
            ++start[bucket_of(hash) + 1];
        }
    }
    for (std::size_t b = 0; b < buckets; ++b) start[b + 1] += start[b];
    WorkingVector<Entry> entries(start[buckets]);
    {
        WorkingVector<std::size_t> filled(start.begin(), start.end() - 1);
        for (std::size_t c = 0; c < corners; ++c) {
            if (number[c] != kMissed) continue;
            const Point p = point_of(c);
            const std::uint64_t hash = hash_of(p);
            entries[filled[bucket_of(hash)]++] = {static_cast<std::uint32_t>(c),
                                                  static_cast<std::uint32_t>(hash)};
        }
    }
    // Each corner's first corner with its point (itself when it is the first).
    std::size_t largest = 0;
    for (std::size_t b = 0; b < buckets; ++b) largest = std::max(largest, start[b + 1] - start[b]);
    std::size_t size = 16;
    while (size < 2 * largest) size *= 2;
    WorkingVector<std::uint32_t> slots(size);  // an entry's place in its bucket + 1; 0: empty
    for (std::size_t b = 0; b < buckets; ++b) {
        const Entry* bucket = entries.data() + start[b];
        const std::size_t count = start[b + 1] - start[b];
        std::size_t table = 16;
        while (table < 2 * count) table *= 2;
        const std::size_t mask = table - 1;
        std::fill(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(table), 0);
        for (std::size_t e = 0; e < count; ++e) {
            const Entry& entry = bucket[e];
            for (std::size_t i = entry.hash & mask;; i = (i + 1) & mask) {
                if (slots[i] == 0) {
                    slots[i] = static_cast<std::uint32_t>(e + 1);
                    number[entry.corner] = entry.corner;
                    break;
                }
                const Entry& other = bucket[slots[i] - 1];
                if (other.hash == entry.hash && point_of(other.corner) == point_of(entry.corner)) {
                    number[entry.corner] = other.corner;
                    break;
                }
            }
        }
    }
    entries = {};
    // Each corner now names an earlier corner with its point, or itself when it is the
    // first: numbered in one pass, as the earlier one already is.
    std::uint32_t next = 0;
    for (std::size_t c = 0; c < corners; ++c) {
        if (number[c] == kNaN) continue;
        number[c] = number[c] == c ? next++ : number[number[c]];
    }
    for (std::size_t c = 0; c < corners; ++c) {
        if (number[c] == kNaN) number[c] = next++;
    }
    *points = next;
    return number;
}

// One occurrence of an edge: the triangle's edge from corner k to corner k + 1, listed under
// its lower point.
struct Occurrence {
    std::uint32_t higher;  // the edge's higher point
    std::uint32_t corner;  // 3 × triangle + k
};

// A point's occurrences up to this many are put in order by insertion, the common case.
constexpr std::ptrdiff_t kInsertionSorted = 16;

constexpr std::uint8_t kBorderEdge = 1;       // the edge is a border edge
constexpr std::uint8_t kFirstBorderEdge = 2;  // and this is its first occurrence

// Joins the triangles that share an edge and returns, per corner (3 × triangle + k), whether
// the edge from it to the next corner is a border edge, and its first occurrence. Each edge's
// occurrences are grouped under its lower point (a counting sort: points are numbered in order
// of first occurrence, so neighbouring triangles touch neighbouring lists), then sorted by
// their higher point and file order, so that runs of one edge come first occurrence first.
WorkingVector<std::uint8_t> join_edges(const double* uv, std::size_t triangles,
                                       const WorkingVector<std::uint32_t>& point,
                                       std::uint32_t points, UnionFind* joined) {
    const std::size_t corners = triangles * 3;
    // Counted two places on and summed, start[p + 1] is where point p's occurrences begin;
    // each placed there moves it on, so that it ends where they end: start[p] to start[p + 1].
    WorkingVector<std::uint32_t> start(std::size_t{points} + 2, 0);
    auto ends = [&](std::size_t c, std::uint32_t* lower, std::uint32_t* higher) {
        const std::uint32_t p = point[c];
        const std::uint32_t q = point[c % 3 == 2 ? c - 2 : c + 1];
        *lower = std::min(p, q);
        *higher = std::max(p, q);
        return p != q;  // two equal corners make no edge
    };
    std::uint32_t lower, higher;
    for (std::size_t c = 0; c < corners; ++c) {
        if (ends(c, &lower, &higher)) ++start[lower + 2];
    }
    for (std::size_t p = 0; p < points; ++p) start[p + 2] += start[p + 1];
    WorkingVector<Occurrence> occurrences(start[points + 1]);
    for (std::size_t c = 0; c < corners; ++c) {
        if (ends(c, &lower, &higher)) {
            occurrences[start[lower + 1]++] = {higher, static_cast<std::uint32_t>(c)};
        }
    }

    // The side of a triangle's third corner against each edge comes from its winding.
    WorkingVector<std::int8_t> winding(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        const double* c = uv + 6 * t;
        winding[t] = static_cast<std::int8_t>(orientation(c[0], c[1], c[2], c[3], c[4], c[5]));
    }
    WorkingVector<std::uint8_t> border(corners, 0);
    for (std::size_t p = 0; p < points; ++p) {
        const auto first = occurrences.begin() + start[p];
        const auto last = occurrences.begin() + start[p + 1];
        const std::ptrdiff_t count = last - first;
        if (count <= kInsertionSorted) {
            // Filled in corner order: sorting by the higher point alone, stably, is enough.
            for (std::ptrdiff_t at = 1; at < count; ++at) {
                const Occurrence moved = first[at];
                std::ptrdiff_t to = at;
                for (; to > 0 && first[to - 1].higher > moved.higher; --to) {
                    first[to] = first[to - 1];
                }
                first[to] = moved;
            }
        } else {
            std::sort(first, last, [](const Occurrence& a, const Occurrence& b) {
                return a.higher != b.higher ? a.higher < b.higher : a.corner < b.corner;
            });
        }
        for (auto run = first; run != last;) {
            bool left = false, right = false;
            auto next = run;
            for (; next != last && next->higher == run->higher; ++next) {
                const std::uint32_t t = next->corner / 3;
                joined->join(run->corner / 3, t);
                // Walking k → k+1 the third corner lies left when the triangle winds
                // positively; against the edge's own direction (from its higher point), on
                // the other side.
                if (winding[t] != 0) {
                    const bool forward = point[next->corner] == p;
                    ((winding[t] > 0) == forward ? left : right) = true;
                }
            }
            if (!(left && right)) {
                for (auto o = run; o != next; ++o) border[o->corner] = kBorderEdge;
                border[run->corner] = kBorderEdge | kFirstBorderEdge;
            }
            run = next;
        }
    }
    return border;
}

void join_pieces(const std::uint32_t* piece, std::size_t triangles, UnionFind* joined) {
    std::vector<std::uint32_t> first;  // the first triangle of each piece id met
    KeyTable<std::uint64_t> table(0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const auto found = table.find_or_insert(piece[t]);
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
    std::uint32_t points = 0;
    const WorkingVector<std::uint32_t> point = number_points(uv, triangles * 3, &points);
    const WorkingVector<std::uint8_t> border =
        join_edges(uv, triangles, point, points, &joined);
    if (piece != nullptr) join_pieces(piece, triangles, &joined);

    IslandMap result;
    result.island.resize(triangles);
    for (std::size_t t = 0; t < triangles; ++t) {
        // An island's root is its first triangle, numbered before the rest.
        const std::uint32_t root = joined.find(static_cast<std::uint32_t>(t));
        result.island[t] = root == t ? ++result.count : result.island[root];
    }
    std::size_t firsts = 0;
    for (const std::uint8_t b : border) firsts += (b & kFirstBorderEdge) != 0 ? 1 : 0;
    result.border.reserve(firsts);
    result.border_sides.assign(triangles, 0);
    for (std::size_t c = 0; c < triangles * 3; ++c) {
        if (border[c] == 0) continue;
        const auto t = static_cast<std::uint32_t>(c / 3);
        const int k = static_cast<int>(c % 3);
        result.border_sides[t] |= static_cast<std::uint8_t>(1 << k);
        if ((border[c] & kFirstBorderEdge) != 0) result.border.push_back({t, k});
    }
    *map = std::move(result);
    return true;
}

std::uint32_t island_colour(std::uint32_t island) {
    return kIslandColours[(std::uint64_t{island} + 11) % 12];
}

}  // namespace ostrel
