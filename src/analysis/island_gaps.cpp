// Gaps between islands: a bounding-volume tree over the triangles in texels (Z-order, split
// like a quadtree; the far larger ones in a tree of their own) walked against itself twice:
// touching pairs and pairs within the limit (the walk cut into tasks that walkers on their own
// threads share, their findings merged), then a branch-and-bound search for the least gap, each
// pair measured by triangle_distance. What a walker knows of each pair of islands is kept in
// blocks reached by island.
#include "analysis/island_gaps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "analysis/triangle_distance.h"
#include "platform/working_memory.h"

namespace ostrel {
namespace {

// Distances are computed from coordinates up to `reach` texels from the origin with an error of
// a few units in their last place; a bound this much lower never passes over a pair whose
// computed distance could still win (2^-40 leaves a margin of thousands).
constexpr double kRoundingShare = 0x1p-40;
constexpr std::uint32_t kLeafItems = 4;

struct Box {
    double min_x = INFINITY, min_y = INFINITY;
    double max_x = -INFINITY, max_y = -INFINITY;
    double reach = 0.0;  // the largest |coordinate|

    void add(double x, double y) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
        max_x = std::max(max_x, x);
        max_y = std::max(max_y, y);
        reach = std::max({reach, std::fabs(x), std::fabs(y)});
    }
};

// A lower bound of every distance triangle_distance can compute between contents of a and b
// (anything whose boxes are a and b, or lie inside them).
template <typename B>
double lower_bound(const B& a, const B& b) {
    const double dx = std::max({0.0, double{a.min_x} - b.max_x, double{b.min_x} - a.max_x});
    const double dy = std::max({0.0, double{a.min_y} - b.max_y, double{b.min_y} - a.max_y});
    return std::sqrt(dx * dx + dy * dy) -
           (std::max(double{a.reach}, double{b.reach}) + 1.0) * kRoundingShare;
}

// A triangle that takes part: its number in the layout and its island. Its corners are placed
// again whenever they are needed: a few multiplications cost less than the memory.
struct Item {
    std::uint32_t triangle;
    std::uint32_t island;
};

// An item with its corners placed, for the pairs of two leaves, and its extent along each of
// its edges' normals (unit length; a point edge gives none), for separating-axis bounds.
struct Loaded {
    double xy[6];
    Box box;
    double normal[3][2];
    double low[3], high[3];
    bool has_normal[3];
    std::uint32_t triangle;
    std::uint32_t island;
};

// How far apart the triangle and a box (of any Box-like type) lie along the item's edge
// normals and the two axes: a lower bound of their distance, as projections never lengthen.
template <typename B>
double separation(const Loaded& item, const B& box) {
    double gap = std::max({0.0, item.box.min_x - double{box.max_x},
                           double{box.min_x} - item.box.max_x,
                           item.box.min_y - double{box.max_y},
                           double{box.min_y} - item.box.max_y});
    const double cx = (double{box.min_x} + box.max_x) / 2;
    const double cy = (double{box.min_y} + box.max_y) / 2;
    const double hx = (double{box.max_x} - box.min_x) / 2;
    const double hy = (double{box.max_y} - box.min_y) / 2;
    for (int k = 0; k < 3; ++k) {
        if (!item.has_normal[k]) continue;
        const double* n = item.normal[k];
        const double centre = n[0] * cx + n[1] * cy;
        const double reach = std::fabs(n[0]) * hx + std::fabs(n[1]) * hy;
        gap = std::max({gap, centre - reach - item.high[k], item.low[k] - centre - reach});
    }
    return gap;
}

// The same between two triangles, along the two axes and each one's edge normals against the
// other's corners, but signed: below 0 when they overlap along every one of those directions,
// by the least such overlap.
double signed_separation(const Loaded& a, const Loaded& b) {
    double gap = std::max({a.box.min_x - b.box.max_x, b.box.min_x - a.box.max_x,
                           a.box.min_y - b.box.max_y, b.box.min_y - a.box.max_y});
    for (const auto& [p, q] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        for (int k = 0; k < 3; ++k) {
            if (!p->has_normal[k]) continue;
            const double* n = p->normal[k];
            double low = INFINITY, high = -INFINITY;
            for (int i = 0; i < 3; ++i) {
                const double d = n[0] * q->xy[2 * i] + n[1] * q->xy[2 * i + 1];
                low = std::min(low, d);
                high = std::max(high, d);
            }
            gap = std::max({gap, low - p->high[k], p->low[k] - high});
        }
    }
    return gap;
}

double margin(double reach_a, double reach_b) {
    return (std::max(reach_a, reach_b) + 1.0) * kRoundingShare;
}

// A node of the tree: its box in float, rounded outward so that it holds the exact one.
struct Node {
    float min_x, min_y, max_x, max_y;
    float reach;
    std::uint32_t island;      // the one island of every item below, or 0 for several
    std::uint32_t begin, end;  // its items
    std::uint32_t right;       // the right child, 0 for a leaf; the left one is the next node
};

float round_down(double value) {
    const auto f = static_cast<float>(value);
    return f > value ? std::nextafter(f, -INFINITY) : f;
}

float round_up(double value) {
    const auto f = static_cast<float>(value);
    return f < value ? std::nextafter(f, INFINITY) : f;
}

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{a} << 32 | b;
}

// Pairs of islands (pair_key, never 0: islands are numbered from 1) mapped to a number, by
// open addressing with linear probing, grown by doubling at half load: the walk asks about a
// pair at every step, and the standard containers' nodes cost a cache miss each.
class PairTable {
public:
    static constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();

    // The number stored for key, or kAbsent.
    std::uint32_t find(std::uint64_t key) const {
        if (size_ == 0) return kAbsent;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return slots_[i].value;
            if (slots_[i].key == 0) return kAbsent;
        }
    }

    // Calls f(key, value) for every key stored.
    template <typename F>
    void for_each(F f) const {
        for (const Slot& slot : slots_) {
            if (slot.key != 0) f(slot.key, slot.value);
        }
    }

    // Stores value for key, over any number it held; whether the key is new.
    bool assign(std::uint64_t key, std::uint32_t value) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key || slots_[i].key == 0) {
                const bool added = slots_[i].key == 0;
                size_ += added ? 1 : 0;
                slots_[i] = {key, value};
                return added;
            }
        }
    }

private:
    // A key beside its number: one cache line holds both.
    struct Slot {
        std::uint64_t key = 0;  // 0: empty
        std::uint32_t value = 0;
    };

    static std::uint64_t hash(std::uint64_t key) {
        key ^= key >> 31;
        key *= 0x9E3779B97F4A7C15ULL;
        key ^= key >> 29;
        return key;
    }

    void grow() {
        WorkingVector<Slot> slots(std::max<std::size_t>(64, slots_.size() * 2));
        slots.swap(slots_);
        size_ = 0;
        for (const Slot& slot : slots) {
            if (slot.key != 0) assign(slot.key, slot.value);
        }
    }

    WorkingVector<Slot> slots_;
    std::size_t size_ = 0;
};

// What the walk knows of pairs of islands a < b: that they touch, or where their nearest
// triangle pair so far is kept. Each island's partners b lie in a short chain of blocks (seven
// to a cache line) reached through an array by island: the walk meets neighbouring islands
// together, and their blocks were made together, so its questions stay in the cache where one
// table over all pairs would miss it at nearly every one. Partners past a few blocks go to a
// pair table, so that an island beside thousands of others is never searched link by link.
class PairBook {
public:
    static constexpr std::uint32_t kAbsent = PairTable::kAbsent;
    static constexpr std::uint32_t kTouching = kAbsent - 1;

    explicit PairBook(std::size_t islands) : first_(islands + 1, kNoBlock) {}

    // The pairs kept.
    std::uint64_t size() const { return size_; }

    // What is kept for the pair: a number, kTouching or kAbsent.
    std::uint32_t find(std::uint32_t a, std::uint32_t b) const {
        std::uint32_t block = first_[a];
        int chained = 0;
        for (; block != kNoBlock; ++chained) {
            const Block& at = block_at(block);
            for (std::uint32_t i = 0; i < at.count; ++i) {
                if (at.partner[i] == b) return at.value[i];
            }
            if (at.next == kNoBlock) break;
            block = at.next;
        }
        if (chained + 1 < kChained || block == kNoBlock || block_at(block).count < kPerBlock) {
            return kAbsent;
        }
        return overflow_.find(pair_key(a, b));
    }

    // Calls f(a, b, value) for every pair kept.
    template <typename F>
    void for_each(F f) const {
        for (std::uint32_t a = 0; a < first_.size(); ++a) {
            for (std::uint32_t block = first_[a]; block != kNoBlock; block = block_at(block).next) {
                const Block& at = block_at(block);
                for (std::uint32_t i = 0; i < at.count; ++i) {
                    f(a, at.partner[i], at.value[i]);
                }
            }
        }
        overflow_.for_each([&f](std::uint64_t key, std::uint32_t value) {
            f(static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), value);
        });
    }

    // Keeps value for the pair, over whatever was kept for it.
    void set(std::uint32_t a, std::uint32_t b, std::uint32_t value) {
        std::uint32_t* link = &first_[a];
        int chained = 0;
        while (*link != kNoBlock) {
            Block& at = block_at(*link);
            for (std::uint32_t i = 0; i < at.count; ++i) {
                if (at.partner[i] == b) {
                    at.value[i] = value;
                    return;
                }
            }
            if (at.count < kPerBlock) {
                at.partner[at.count] = b;
                at.value[at.count] = value;
                ++at.count;
                ++size_;
                return;
            }
            ++chained;
            link = &at.next;
        }
        if (chained == kChained) {
            size_ += overflow_.assign(pair_key(a, b), value) ? 1 : 0;
            return;
        }
        ++size_;
        if (blocks_ % kChunkBlocks == 0) {
            chunks_.emplace_back().reserve(kChunkBlocks);  // never grown past: blocks stay put
        }
        const auto made = static_cast<std::uint32_t>(blocks_++);
        Block& block = chunks_.back().emplace_back();
        block.partner[0] = b;
        block.value[0] = value;
        block.count = 1;
        if (chained == 0) {
            first_[a] = made;
        } else {
            // The chain's last block, found again.
            std::uint32_t last = first_[a];
            while (block_at(last).next != kNoBlock) last = block_at(last).next;
            block_at(last).next = made;
        }
    }

private:
    static constexpr std::uint32_t kNoBlock = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kPerBlock = 7;
    static constexpr int kChained = 4;  // blocks an island may have before its table

    struct Block {
        std::uint32_t partner[kPerBlock];
        std::uint32_t value[kPerBlock];
        std::uint32_t count = 0;
        std::uint32_t next = kNoBlock;
    };

    WorkingVector<std::uint32_t> first_;  // each island's first block
    // The blocks in chunks of two mebibytes (a large page), made as they fill: a growing array
    // would copy them all at each doubling, into memory touched for the first time.
    static constexpr std::size_t kChunkBlocks = (std::size_t{2} << 20) / sizeof(Block);
    const Block& block_at(std::uint32_t block) const {
        return chunks_[block / kChunkBlocks][block % kChunkBlocks];
    }
    Block& block_at(std::uint32_t block) {
        return chunks_[block / kChunkBlocks][block % kChunkBlocks];
    }

    std::vector<WorkingVector<Block>> chunks_;
    std::size_t blocks_ = 0;
    PairTable overflow_;
    std::uint64_t size_ = 0;
};

using KeyedItems = WorkingVector<std::pair<std::uint64_t, std::uint32_t>>;

// Sorts by key and, among equal keys, by the number, as std::sort on the pairs would, when the
// numbers come in increasing order: a stable radix sort, a byte of the key a pass, over the
// bytes in which the keys differ.
void sort_keyed(KeyedItems* keyed) {
    constexpr int kBytes = 8;
    std::array<std::array<std::size_t, 256>, kBytes> counts{};
    for (const auto& entry : *keyed) {
        for (int d = 0; d < kBytes; ++d) ++counts[d][entry.first >> (8 * d) & 0xff];
    }
    KeyedItems other(keyed->size());
    for (int d = 0; d < kBytes; ++d) {
        std::array<std::size_t, 256>& count = counts[d];
        if (std::any_of(count.begin(), count.end(),
                        [&](std::size_t n) { return n == keyed->size(); })) {
            continue;  // one value of this byte throughout: nothing to order
        }
        std::size_t at = 0;
        for (std::size_t& n : count) {
            const std::size_t here = n;
            n = at;
            at += here;
        }
        for (const auto& entry : *keyed) other[count[entry.first >> (8 * d) & 0xff]++] = entry;
        keyed->swap(other);
    }
}

// The 31 low bits of v spread to the even bits of the result.
std::uint64_t spread(std::uint64_t v) {
    v &= 0x7fffffff;
    v = (v | v << 16) & 0x0000ffff0000ffffULL;
    v = (v | v << 8) & 0x00ff00ff00ff00ffULL;
    v = (v | v << 4) & 0x0f0f0f0f0f0f0f0fULL;
    v = (v | v << 2) & 0x3333333333333333ULL;
    v = (v | v << 1) & 0x5555555555555555ULL;
    return v;
}

bool usable(const double* xy) {
    for (int i = 0; i < 6; ++i) {
        if (!(std::fabs(xy[i]) <= kLargestGapTexel)) return false;  // NaN fails too
    }
    return true;
}

Box box_of(const double* xy) {
    Box box;
    for (int i = 0; i < 3; ++i) box.add(xy[2 * i], xy[2 * i + 1]);
    return box;
}

// The cell of value in 2^bits steps over [low, low + size].
std::uint64_t cell(double value, double low, double size, int bits) {
    const double steps = std::ldexp(1.0, bits) - 1;
    return size > 0.0 ? static_cast<std::uint64_t>((value - low) / size * steps) : 0;
}

// How many times the median extent a triangle's box may span before it goes to the tree of
// large triangles: a long seam in the tree of the small ones would widen every node above it.
constexpr double kLargeExtent = 4.0;

// The bits an axis of a sort key's two parts: the island's place, and the item's in its island.
constexpr int kIslandBits = 21;
constexpr int kPlaceBits = 11;

// The triangles that take part, as items, with a sort key each, in key order (ties in layout
// order): the Z-order code of the centre of the island's bounds, over the bounds of all (21
// bits an axis), in the high bits, and each item's place on the Z-order curve of its island's
// bounds (11 bits an axis) in the low ones. Splitting the keys like a quadtree then splits the
// islands as a quadtree over their centres, whose cells have small, square boxes, and keeps
// each island in subtrees of its own (islands whose centres share a cell mix, which costs only
// time). The triangles whose boxes span more than kLargeExtent times the median extent come
// last, in key order among themselves, from *large on.
void ordered_items(const double* uv, std::size_t triangles, const IslandMap& islands,
                   const CanvasPlacement& placement, const std::vector<std::uint32_t>* members,
                   WorkingVector<Item>* items, WorkingVector<std::uint64_t>* keys,
                   std::uint32_t* large, std::uint64_t* left_out) {
    KeyedItems keyed;
    WorkingVector<double> extents;
    WorkingVector<Box> island_bounds(std::size_t{islands.count} + 1);
    Box bounds;
    const std::size_t count = members != nullptr ? members->size() : triangles;
    keyed.reserve(count);
    extents.reserve(count);
    // A triangle's box, its centre and its extent, the same each time they are asked for.
    const auto measure = [&](std::size_t t, double* x, double* y, double* extent) {
        double xy[6];
        texel_corners(uv, t, placement, xy);
        if (!usable(xy)) return false;
        const Box box = box_of(xy);
        *x = (box.min_x + box.max_x) / 2;
        *y = (box.min_y + box.max_y) / 2;
        *extent = std::max(box.max_x - box.min_x, box.max_y - box.min_y);
        return true;
    };
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t t = members != nullptr ? (*members)[n] : n;
        if (t >= triangles || t >= islands.island.size() || islands.island[t] == 0 ||
            islands.island[t] > islands.count) {
            continue;
        }
        double x, y, extent;
        if (!measure(t, &x, &y, &extent)) {
            ++*left_out;
            continue;
        }
        extents.push_back(extent);
        bounds.add(x, y);
        island_bounds[islands.island[t]].add(x, y);
        keyed.push_back({0, static_cast<std::uint32_t>(t)});
    }
    double largest_small = INFINITY;
    if (!extents.empty()) {
        const auto middle = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
        std::nth_element(extents.begin(), middle, extents.end());
        largest_small = *middle * kLargeExtent;
    }
    extents = {};
    // Each item's key; the small ones kept in place, the large ones set apart, both in order.
    KeyedItems large_keyed;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        const std::uint32_t t = keyed[i].second;
        const std::uint32_t island = islands.island[t];
        const Box& b = island_bounds[island];
        double x = 0.0, y = 0.0, extent = 0.0;
        measure(t, &x, &y, &extent);
        const std::uint64_t island_code =
            spread(cell((b.min_x + b.max_x) / 2, bounds.min_x, bounds.max_x - bounds.min_x,
                        kIslandBits)) |
            spread(cell((b.min_y + b.max_y) / 2, bounds.min_y, bounds.max_y - bounds.min_y,
                        kIslandBits)) << 1;
        const std::uint64_t key = island_code << (2 * kPlaceBits) |
                                  spread(cell(x, b.min_x, b.max_x - b.min_x, kPlaceBits)) |
                                  spread(cell(y, b.min_y, b.max_y - b.min_y, kPlaceBits)) << 1;
        if (extent > largest_small) {
            large_keyed.push_back({key, t});
        } else {
            keyed[kept++] = {key, t};
        }
    }
    keyed.resize(kept);
    sort_keyed(&keyed);
    sort_keyed(&large_keyed);
    *large = static_cast<std::uint32_t>(keyed.size());
    keyed.insert(keyed.end(), large_keyed.begin(), large_keyed.end());
    items->resize(keyed.size());
    keys->resize(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        (*items)[i] = {keyed[i].second, islands.island[keyed[i].second]};
        (*keys)[i] = keyed[i].first;
    }
}

// A pair closer than the limit as the walk keeps it: an IslandGap without its points in drawing
// coordinates, which only the pairs listed in the end are given (hundreds of thousands of pairs
// may be found; memory first touched costs time).
struct CloseGap {
    std::uint32_t a = 0, b = 0;
    double gap = 0.0;
    std::uint32_t triangle_a = 0, triangle_b = 0;
    double a_x = 0.0, a_y = 0.0;
    double b_x = 0.0, b_y = 0.0;
};

// kNear finds the pairs of islands that touch and the triangle pairs closer than the limit;
// kLeast the least gap, once the touching pairs are known.
enum class Pass { kNear, kLeast };

constexpr std::uint32_t kNoNode = std::numeric_limits<std::uint32_t>::max();

// The tree over the triangles that take part, built once and then only read, by every walker:
// the small triangles' tree from node 0, then the large ones'.
class GapTree {
public:
    GapTree(const double* uv, std::size_t triangles, const IslandMap& islands,
            const CanvasPlacement& placement, const std::vector<std::uint32_t>* members,
            std::uint64_t* left_out)
        : uv_(uv), placement_(placement) {
        WorkingVector<std::uint64_t> codes;
        std::uint32_t large = 0;
        ordered_items(uv, triangles, islands, placement, members, &items, &codes, &large,
                      left_out);
        // Leaves hold up to kLeafItems and seldom fewer than half as many: about 0.6 nodes an
        // item. Room for a few more, so that the array is not copied to twice its size.
        nodes.reserve(items.size() * 3 / 4 + 2);
        if (large > 0) build(codes, 0, large);
        if (large < items.size()) {
            if (large > 0) large_root = static_cast<std::uint32_t>(nodes.size());
            build(codes, large, static_cast<std::uint32_t>(items.size()));
        }
    }

    // Places the item's corners into *out, in place (a Loaded is large to copy).
    void load(const Item& item, Loaded* out) const {
        Loaded& loaded = *out;
        texel_corners(uv_, item.triangle, placement_, loaded.xy);
        loaded.box = box_of(loaded.xy);
        loaded.triangle = item.triangle;
        loaded.island = item.island;
        for (int k = 0; k < 3; ++k) {
            const double* p = loaded.xy + 2 * k;
            const double* q = loaded.xy + 2 * ((k + 1) % 3);
            const double nx = p[1] - q[1];
            const double ny = q[0] - p[0];
            const double length = std::sqrt(nx * nx + ny * ny);
            loaded.has_normal[k] = length > 0.0;
            if (!loaded.has_normal[k]) continue;
            loaded.normal[k][0] = nx / length;
            loaded.normal[k][1] = ny / length;
            loaded.low[k] = INFINITY;
            loaded.high[k] = -INFINITY;
            for (int i = 0; i < 3; ++i) {
                const double d = loaded.normal[k][0] * loaded.xy[2 * i] +
                                 loaded.normal[k][1] * loaded.xy[2 * i + 1];
                loaded.low[k] = std::min(loaded.low[k], d);
                loaded.high[k] = std::max(loaded.high[k], d);
            }
        }
    }

    WorkingVector<Item> items;
    WorkingVector<Node> nodes;
    std::uint32_t large_root = kNoNode;  // the large ones' root, when both trees have items

private:
    // Builds the subtree over items[begin, end), in Z-order, depth first: split where the
    // highest bit that differs across the range turns on (a quadtree cell's halves), or in the
    // middle of equal codes.
    void build(const WorkingVector<std::uint64_t>& codes, std::uint32_t begin,
               std::uint32_t end) {
        const auto index = static_cast<std::uint32_t>(nodes.size());
        nodes.emplace_back();
        Box box;
        std::uint32_t island = items[begin].island;
        std::uint32_t right = 0;
        if (end - begin <= kLeafItems) {
            for (std::uint32_t i = begin; i < end; ++i) {
                double xy[6];
                texel_corners(uv_, items[i].triangle, placement_, xy);
                for (int k = 0; k < 3; ++k) box.add(xy[2 * k], xy[2 * k + 1]);
                if (items[i].island != island) island = 0;
            }
        } else {
            std::uint32_t middle = begin + (end - begin) / 2;
            const std::uint64_t differ = codes[begin] ^ codes[end - 1];
            if (differ != 0) {
                const std::uint64_t bit = std::uint64_t{1} << (63 - std::countl_zero(differ));
                middle = static_cast<std::uint32_t>(
                    std::partition_point(codes.begin() + begin, codes.begin() + end,
                                         [bit](std::uint64_t code) { return (code & bit) == 0; }) -
                    codes.begin());
            }
            build(codes, begin, middle);
            right = static_cast<std::uint32_t>(nodes.size());
            build(codes, middle, end);
            for (const Node* child : {&nodes[index + 1], &nodes[right]}) {
                box.add(child->min_x, child->min_y);
                box.add(child->max_x, child->max_y);
                box.reach = std::max(box.reach, double{child->reach});
                if (child->island != island) island = 0;
            }
        }
        nodes[index] = {round_down(box.min_x), round_down(box.min_y), round_up(box.max_x),
                        round_up(box.max_y),   round_up(box.reach),   island,
                        begin,                 end,                   right};
    }

    const double* uv_;
    const CanvasPlacement& placement_;
};

// A piece of the walk: the pairs between the subtrees at a and b (within it when a == b), or
// with leaf_down, the items of leaf a, each down the subtree at b by itself.
struct WalkTask {
    std::uint32_t a = 0, b = 0;
    bool leaf_down = false;
};

// The walk from the subtrees at a and b, cut where it would split into tasks of at most
// `share` items; pairs of subtrees with no pair of islands, or further apart than a pass that
// looks for pairs within `limit` would go, are left out.
void split_walk(const GapTree& tree, std::uint32_t a, std::uint32_t b, std::size_t share,
                double limit, std::vector<WalkTask>* tasks) {
    const Node& na = tree.nodes[a];
    const Node& nb = tree.nodes[b];
    if (a == b) {
        if (na.island != 0) return;  // one island alone has no gap
        if (na.right == 0 || na.end - na.begin <= share) {
            tasks->push_back({a, a, false});
            return;
        }
        split_walk(tree, a + 1, a + 1, share, limit, tasks);
        split_walk(tree, na.right, na.right, share, limit, tasks);
        split_walk(tree, a + 1, na.right, share, limit, tasks);
        return;
    }
    if (na.island != 0 && na.island == nb.island) return;
    const double bound = lower_bound(na, nb);
    if (bound > 0.0 && !(bound < limit)) return;
    if (na.right == 0 || nb.right == 0 ||
        std::size_t{na.end - na.begin} + (nb.end - nb.begin) <= share) {
        tasks->push_back({a, b, false});
        return;
    }
    const bool split_a = na.end - na.begin >= nb.end - nb.begin;
    const std::uint32_t split = split_a ? a : b;
    const std::uint32_t kept = split_a ? b : a;
    split_walk(tree, split + 1, kept, share, limit, tasks);
    split_walk(tree, tree.nodes[split].right, kept, share, limit, tasks);
}

// The whole walk as tasks: the small triangles' tree against itself; then, when there are large
// ones, their tree against itself and each of its leaves down the small ones' tree (only where
// its own edges' normals do not pass a node over).
std::vector<WalkTask> walk_tasks(const GapTree& tree, std::size_t share, double limit) {
    std::vector<WalkTask> tasks;
    if (tree.nodes.empty()) return tasks;
    split_walk(tree, 0, 0, share, limit, &tasks);
    if (tree.large_root == kNoNode) return tasks;  // all small, or all large
    split_walk(tree, tree.large_root, tree.large_root, share, limit, &tasks);
    for (std::uint32_t node = tree.large_root; node < tree.nodes.size(); ++node) {
        if (tree.nodes[node].right == 0) tasks.push_back({node, 0, true});
    }
    return tasks;
}

// Thrown by a walker whose pairs outgrow the most it may keep: the walk ends there.
struct TooManyPairs {};

class GapSearch {
public:
    GapSearch(const GapTree& tree, double limit, std::uint32_t island_count,
              std::uint64_t most_pairs)
        : tree_(tree), limit_(limit), most_pairs_(most_pairs), book_(island_count) {}

    // Walks one task of the pass.
    void run(Pass pass, const WalkTask& task) {
        pass_ = pass;
        if (task.leaf_down) {
            walk_leaf(tree_.nodes[task.a], task.b);
        } else {
            walk(task.a, task.b);
        }
    }

    // Takes the pairs that another walker found touching.
    void learn_touching(const GapSearch& other) {
        other.book_.for_each([this](std::uint32_t a, std::uint32_t b, std::uint32_t value) {
            if (value == PairBook::kTouching) book_.set(a, b, PairBook::kTouching);
        });
    }

    // The triangle pairs closer than the limit found, one a pair of islands (the nearest this
    // walker met), in order of first finding; some of their islands may touch.
    const WorkingVector<CloseGap>& found() const { return close_; }
    bool touching(std::uint32_t a, std::uint32_t b) const {
        return book_.find(a, b) == PairBook::kTouching;
    }
    // The pairs of islands it found touching or within the limit, each once.
    const PairBook& book() const { return book_; }
    bool has_least() const { return least_key_ != kNone; }
    double least() const { return least_; }
    std::uint64_t least_key() const { return least_key_; }

private:
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::size_t kCached = 2048;

    // Item `index` loaded, from a small direct-mapped cache of the items loaded last: the walk
    // meets the same leaves again and again while it stays in one neighbourhood. The entry
    // lasts until an item of the same slot is loaded, except in the slots held (those of the
    // leaf going down the tree), whose items stay: another item of one of those slots is loaded
    // aside, and lasts until the next is.
    const Loaded& cached(std::uint32_t index) {
        const std::size_t slot = index & (kCached - 1);
        if (cached_index_[slot] == index) return cache_[slot];
        if (((slot - held_first_) & (kCached - 1)) < held_count_) {
            tree_.load(tree_.items[index], &aside_);
            return aside_;
        }
        tree_.load(tree_.items[index], &cache_[slot]);
        cached_index_[slot] = index;
        return cache_[slot];
    }

    // The items of one leaf (those listed in `active`) against the subtree at `node`: each
    // item is dropped as soon as its own separation from a node passes it over, so that a
    // long thin triangle only goes down the nodes near it rather than all under its box.
    void walk_items(const Loaded* const* items, const std::uint32_t* active,
                    std::uint32_t count, std::uint32_t node) {
        const Node& n = tree_.nodes[node];
        std::uint32_t kept[kLeafItems];
        std::uint32_t kept_count = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const Loaded& item = *items[active[i]];
            const double bound =
                separation(item, n) - margin(item.box.reach, double{n.reach});
            if (!pass_over(item.island, n.island, bound)) kept[kept_count++] = active[i];
        }
        if (kept_count == 0) return;
        if (n.right == 0) {
            for (std::uint32_t j = n.begin; j < n.end; ++j) {
                const Loaded& other = cached(j);
                for (std::uint32_t i = 0; i < kept_count; ++i) visit(*items[kept[i]], other);
            }
            return;
        }
        std::uint32_t first = node + 1;
        std::uint32_t second = n.right;
        if (pass_ == Pass::kLeast) {
            double near_first = INFINITY, near_second = INFINITY;
            for (std::uint32_t i = 0; i < kept_count; ++i) {
                const Loaded& item = *items[kept[i]];
                near_first = std::min(near_first, separation(item, tree_.nodes[first]));
                near_second = std::min(near_second, separation(item, tree_.nodes[second]));
            }
            if (near_second < near_first) std::swap(first, second);
        }
        walk_items(items, kept, kept_count, first);
        walk_items(items, kept, kept_count, second);
    }

    // Holds the cache's slots of the leaf's items (until held_count_ is set back to 0).
    void hold(const Node& leaf) {
        held_first_ = leaf.begin & (kCached - 1);
        held_count_ = leaf.end - leaf.begin;
    }

    // A leaf's items against the subtree at `node`, their slots of the cache held meanwhile.
    void walk_leaf(const Node& leaf, std::uint32_t node) {
        const Loaded* items[kLeafItems];
        std::uint32_t active[kLeafItems];
        const std::uint32_t count = leaf.end - leaf.begin;
        for (std::uint32_t i = 0; i < count; ++i) {
            items[i] = &cached(leaf.begin + i);  // distinct slots: none loads over another
            active[i] = i;
        }
        hold(leaf);
        walk_items(items, active, count, node);
        held_count_ = 0;
    }

    void walk(std::uint32_t a, std::uint32_t b) {
        const Node& na = tree_.nodes[a];
        const Node& nb = tree_.nodes[b];
        if (a == b) {
            if (na.island != 0) return;  // one island alone has no gap
            if (na.right == 0) {
                const Loaded* loaded[kLeafItems];
                const std::uint32_t count = na.end - na.begin;
                for (std::uint32_t i = 0; i < count; ++i) loaded[i] = &cached(na.begin + i);
                for (std::uint32_t i = 0; i < count; ++i) {
                    for (std::uint32_t j = i + 1; j < count; ++j) visit(*loaded[i], *loaded[j]);
                }
                return;
            }
            walk(a + 1, a + 1);
            walk(na.right, na.right);
            walk(a + 1, na.right);
            return;
        }
        if (pass_over(na.island, nb.island, lower_bound(na, nb))) return;
        if (na.right == 0 && nb.right == 0) {
            // Two leaves: the pairs of their items, each within reach of the other leaf.
            const Loaded* near[kLeafItems];
            std::uint32_t count = 0;
            for (std::uint32_t i = na.begin; i < na.end; ++i) {
                const Loaded& item = cached(i);
                if (!out_of_reach(item, nb)) near[count++] = &item;
            }
            if (count == 0) return;
            hold(na);
            for (std::uint32_t j = nb.begin; j < nb.end; ++j) {
                const Loaded& other = cached(j);
                if (out_of_reach(other, na)) continue;
                for (std::uint32_t i = 0; i < count; ++i) visit(*near[i], other);
            }
            held_count_ = 0;
            return;
        }
        // Split the node with more items; for the least gap the nearer half first, which
        // tightens the bound sooner.
        const bool split_a = na.end - na.begin >= nb.end - nb.begin;
        const std::uint32_t split = split_a ? a : b;
        const std::uint32_t kept = split_a ? b : a;
        std::uint32_t first = split + 1;
        std::uint32_t second = tree_.nodes[split].right;
        if (pass_ == Pass::kLeast && lower_bound(tree_.nodes[second], tree_.nodes[kept]) <
                                         lower_bound(tree_.nodes[first], tree_.nodes[kept])) {
            std::swap(first, second);
        }
        walk(split_a ? first : kept, split_a ? kept : first);
        walk(split_a ? second : kept, split_a ? kept : second);
    }

    // Whether every pair below two nodes (or two items) can be passed over: pairs within one
    // island, beyond what the pass looks for, or of islands known to touch or to have a pair
    // nearer than any below.
    bool pass_over(std::uint32_t island_a, std::uint32_t island_b, double bound) const {
        if (island_a != 0 && island_a == island_b) return true;
        if (beyond(bound)) return true;
        if (island_a == 0 || island_b == 0) return false;
        return known(island_a < island_b ? island_a : island_b,
                     island_a < island_b ? island_b : island_a, bound);
    }

    // Whether the item lies further from the node's box, along x or y, than the pass looks:
    // every pair of it with an item below is then beyond (twice the margin covers the rounding
    // of these differences as well as that of the pairs' own bounds).
    bool out_of_reach(const Loaded& item, const Node& node) const {
        const double reach = (pass_ == Pass::kNear ? (limit_ > 0.0 ? limit_ : 0.0) : least_) +
                             2 * margin(item.box.reach, double{node.reach});
        return item.box.min_x - double{node.max_x} > reach ||
               double{node.min_x} - item.box.max_x > reach ||
               item.box.min_y - double{node.max_y} > reach ||
               double{node.min_y} - item.box.max_y > reach;
    }

    // Whether pairs this far apart are beyond what the pass looks for.
    bool beyond(double bound) const {
        return pass_ == Pass::kNear ? bound > 0.0 && !(bound < limit_) : bound > least_;
    }

    // Whether islands a < b are known to touch, or to have a pair nearer than the bound.
    bool known(std::uint32_t a, std::uint32_t b, double bound) const {
        return known(book_.find(a, b), bound);
    }

    // The same from what the book keeps for the pair.
    bool known(std::uint32_t record, double bound) const {
        if (record == PairBook::kTouching) return true;
        return pass_ == Pass::kNear && bound > 0.0 && record != PairBook::kAbsent &&
               bound > close_[record].gap;
    }

    void visit(const Loaded& i, const Loaded& j) {
        if (i.island == j.island) return;
        const Loaded& a = i.island < j.island ? i : j;  // the lower island's triangle first
        const Loaded& b = i.island < j.island ? j : i;
        // The boxes first, then the pair's record (islands that touch have more pairs of
        // triangles near each other than any others), then the edge normals.
        double bound = lower_bound(a.box, b.box);
        if (beyond(bound)) return;
        const std::uint32_t record = book_.find(a.island, b.island);
        if (record == PairBook::kTouching) return;
        // The triangles may be further apart across a slanted edge, or apart where their boxes
        // meet (a long thin triangle's box holds many that it never touches).
        const double across = signed_separation(a, b);
        const double rounding = margin(a.box.reach, b.box.reach);
        bound = std::max(bound, across - rounding);
        if (beyond(bound) || known(record, bound)) return;
        const std::uint64_t key = pair_key(a.island, b.island);
        double point_a[2], point_b[2];
        double distance;
        if (pass_ == Pass::kNear && !(bound > 0.0)) {
            // Boxes that meet: the triangles may touch. Two convex shapes that no edge's normal
            // separates overlap; an overlap beyond rounding along every edge normal (and the
            // axes) is one that triangle_distance finds too, without its exact tests.
            distance = across < -rounding ? 0.0
                                          : triangle_distance(a.xy, b.xy, point_a, point_b);
            if (distance == 0.0) {
                book_.set(a.island, b.island, PairBook::kTouching);
                if (book_.size() > most_pairs_) throw TooManyPairs();
                return;
            }
        } else {
            distance = separated_triangle_distance(a.xy, b.xy, point_a, point_b);
        }
        if (pass_ == Pass::kLeast) {
            if (distance < least_ || (distance == least_ && key < least_key_)) {
                least_ = distance;
                least_key_ = key;
            }
            return;
        }
        if (!(distance < limit_)) return;
        CloseGap gap;
        gap.gap = distance;
        gap.a = a.island;
        gap.b = b.island;
        gap.triangle_a = a.triangle;
        gap.triangle_b = b.triangle;
        gap.a_x = point_a[0];
        gap.a_y = point_a[1];
        gap.b_x = point_b[0];
        gap.b_y = point_b[1];
        if (record == PairBook::kAbsent) {
            book_.set(a.island, b.island, static_cast<std::uint32_t>(close_.size()));
            if (book_.size() > most_pairs_) throw TooManyPairs();
            close_.push_back(gap);
            return;
        }
        CloseGap& kept = close_[record];
        if (gap.gap < kept.gap ||
            (gap.gap == kept.gap && pair_key(gap.triangle_a, gap.triangle_b) <
                                        pair_key(kept.triangle_a, kept.triangle_b))) {
            kept = gap;
        }
    }

    const GapTree& tree_;
    WorkingVector<Loaded> cache_ = WorkingVector<Loaded>(kCached);  // see cached(); 400 KB
    std::vector<std::uint32_t> cached_index_ = std::vector<std::uint32_t>(kCached, kNoNode);
    Loaded aside_;                   // an item whose slot is held
    std::size_t held_first_ = 0;     // the slots held: held_count_ from held_first_ on
    std::size_t held_count_ = 0;
    double limit_;
    std::uint64_t most_pairs_;
    Pass pass_ = Pass::kNear;
    PairBook book_;                 // pairs that touch, and each close pair's place in close_
    WorkingVector<CloseGap> close_;   // in order of first finding
    double least_ = INFINITY;
    std::uint64_t least_key_ = kNone;
};

using Walkers = std::vector<std::unique_ptr<GapSearch>>;

// Runs the tasks of the pass on every walker at once, this thread one of them, each taking the
// next task that none has taken; the first failure of any is thrown here once all have stopped.
// A walker whose thread cannot be started leaves its share to the others.
void run_walkers(const Walkers& walkers, Pass pass, const std::vector<WalkTask>& tasks) {
    std::atomic<std::size_t> next{0};
    std::mutex failed;
    std::exception_ptr failure;
    const auto work = [&](GapSearch* walker) {
        try {
            for (std::size_t task = next++; task < tasks.size(); task = next++) {
                walker->run(pass, tasks[task]);
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failed);
            if (!failure) failure = std::current_exception();
            next = tasks.size();
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(walkers.size());
    for (std::size_t w = 1; w < walkers.size(); ++w) {
        try {
            helpers.emplace_back(work, walkers[w].get());
        } catch (const std::system_error&) {
            break;
        }
    }
    work(walkers[0].get());
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);
}

// Whether the pairs of islands that the walkers found touching or within the limit, each
// counted once however many walkers met it, outnumber most_pairs: the same at any number of
// walkers. Counted pair by pair only when the walkers' own counts together do.
bool too_many_pairs(const Walkers& walkers, std::uint64_t most_pairs) {
    std::uint64_t total = 0;
    for (const auto& walker : walkers) total += walker->book().size();
    if (total <= most_pairs) return false;
    std::uint64_t distinct = 0;
    for (std::size_t w = 0; w < walkers.size(); ++w) {
        walkers[w]->book().for_each([&](std::uint32_t a, std::uint32_t b, std::uint32_t) {
            const bool earlier = std::any_of(
                walkers.begin(), walkers.begin() + static_cast<std::ptrdiff_t>(w),
                [&](const auto& other) { return other->book().find(a, b) != PairBook::kAbsent; });
            distinct += earlier ? 0 : 1;
        });
    }
    return distinct > most_pairs;
}

// The pairs closer than the limit that no walker found touching, in order of (a, b), each with
// its nearest triangle pair over all walkers (the lowest (triangle_a, triangle_b) among equals):
// counted by island a and placed in that order, each island's few then sorted.
WorkingVector<IslandGap> merged_close(const Walkers& walkers, std::uint32_t island_count) {
    WorkingVector<std::uint32_t> start(std::size_t{island_count} + 2, 0);
    WorkingVector<const CloseGap*> listed;
    std::size_t found = 0;
    for (const auto& walker : walkers) found += walker->found().size();
    listed.reserve(found);
    for (const auto& walker : walkers) {
        for (const CloseGap& gap : walker->found()) {
            const bool touching =
                std::any_of(walkers.begin(), walkers.end(),
                            [&gap](const auto& other) { return other->touching(gap.a, gap.b); });
            if (touching) continue;
            listed.push_back(&gap);
            ++start[std::size_t{gap.a} + 1];
        }
    }
    for (std::size_t a = 1; a < start.size(); ++a) start[a] += start[a - 1];
    WorkingVector<const CloseGap*> order(listed.size());
    {
        WorkingVector<std::uint32_t> next(start.begin(), start.end() - 1);
        for (const CloseGap* gap : listed) order[next[gap->a]++] = gap;
    }
    listed = {};
    const auto before = [](const CloseGap* x, const CloseGap* y) {
        const CloseGap& p = *x;
        const CloseGap& q = *y;
        if (p.b != q.b) return p.b < q.b;
        if (p.gap != q.gap) return p.gap < q.gap;
        return pair_key(p.triangle_a, p.triangle_b) < pair_key(q.triangle_a, q.triangle_b);
    };
    for (std::size_t a = 0; a + 1 < start.size(); ++a) {
        std::sort(order.begin() + start[a], order.begin() + start[a + 1], before);
    }
    WorkingVector<IslandGap> pairs;
    pairs.reserve(order.size());
    for (std::size_t n = 0; n < order.size(); ++n) {
        const CloseGap& found = *order[n];
        // Several walkers may have met the pair: the first in order is its nearest.
        if (n > 0 && order[n - 1]->a == found.a && order[n - 1]->b == found.b) continue;
        IslandGap& pair = pairs.emplace_back();
        pair.a = found.a;
        pair.b = found.b;
        pair.gap = found.gap;
        pair.triangle_a = found.triangle_a;
        pair.triangle_b = found.triangle_b;
        pair.a_x = found.a_x;
        pair.a_y = found.a_y;
        pair.b_x = found.b_x;
        pair.b_y = found.b_y;
    }
    return pairs;
}

}  // namespace

void texel_corners(const double* uv, std::size_t t, const CanvasPlacement& placement,
                   double* xy) {
    for (int i = 0; i < 3; ++i) {
        double s, v;
        drawing_coordinates(uv + 6 * t + 2 * i, placement, &s, &v);
        xy[2 * i] = s * placement.width;
        xy[2 * i + 1] = v * placement.height;
    }
}

namespace {

// The least gap among the pairs closer than the limit that no walker found touching, ties to
// the lowest pair of islands (the first of the merged list's least), without the list.
void least_of_close(const Walkers& walkers, GapResult* result) {
    std::uint64_t least_key = 0;
    for (const auto& walker : walkers) {
        for (const CloseGap& gap : walker->found()) {
            const std::uint64_t key = pair_key(gap.a, gap.b);
            const bool better = !result->has_least || gap.gap < result->least ||
                                (gap.gap == result->least && key < least_key);
            if (!better) continue;
            const bool touching =
                std::any_of(walkers.begin(), walkers.end(),
                            [&gap](const auto& other) { return other->touching(gap.a, gap.b); });
            if (touching) continue;
            result->has_least = true;
            result->least = gap.gap;
            result->least_a = gap.a;
            result->least_b = gap.b;
            least_key = key;
        }
    }
}

// The search of find_closest_islands; with list_close false, the least gap alone.
GapResult find_gaps(const double* uv, std::size_t triangles, const IslandMap& islands,
                    const CanvasPlacement& placement, const std::vector<std::uint32_t>* members,
                    double limit, unsigned threads, std::uint64_t most_pairs, bool list_close) {
    GapResult result;
    const GapTree tree(uv, triangles, islands, placement, members, &result.left_out);
    // Each walker keeps its own knowledge of the pairs (four bytes an island and more): a few
    // are enough for the work.
    constexpr unsigned kMostWalkers = 8;
    const unsigned count = std::clamp(threads, 1u, kMostWalkers);
    Walkers walkers;
    walkers.reserve(count);
    for (unsigned w = 0; w < count; ++w) {
        walkers.push_back(std::make_unique<GapSearch>(tree, limit, islands.count, most_pairs));
    }
    // Alone, the walk is one task; shared, about a dozen a walker, so that none waits long for
    // the last.
    const std::size_t share = walkers.size() == 1
                                  ? std::numeric_limits<std::size_t>::max()
                                  : std::max<std::size_t>(tree.items.size() / (12 * walkers.size()),
                                                          kLeafItems);
    try {
        run_walkers(walkers, Pass::kNear, walk_tasks(tree, share, limit));
    } catch (const TooManyPairs&) {
        result.too_many_pairs = true;
        return result;
    }
    if (too_many_pairs(walkers, most_pairs)) {
        result.too_many_pairs = true;
        return result;
    }
    least_of_close(walkers, &result);
    if (list_close) {
        result.close = merged_close(walkers, islands.count);
        for (IslandGap& gap : result.close) {
            gap.a_s = gap.a_x / placement.width;
            gap.a_t = gap.a_y / placement.height;
            gap.b_s = gap.b_x / placement.width;
            gap.b_t = gap.b_y / placement.height;
        }
    }
    if (!result.has_least) {
        // The branch-and-bound search, on one walker that knows every touching pair.
        GapSearch& search = *walkers[0];
        for (std::size_t w = 1; w < walkers.size(); ++w) search.learn_touching(*walkers[w]);
        for (const WalkTask& task :
             walk_tasks(tree, std::numeric_limits<std::size_t>::max(), INFINITY)) {
            search.run(Pass::kLeast, task);
        }
        if (search.has_least()) {
            result.has_least = true;
            result.least = search.least();
            result.least_a = static_cast<std::uint32_t>(search.least_key() >> 32);
            result.least_b = static_cast<std::uint32_t>(search.least_key());
        }
    }
    return result;
}

}  // namespace

GapResult find_closest_islands(const double* uv, std::size_t triangles,
                               const IslandMap& islands, const CanvasPlacement& placement,
                               const std::vector<std::uint32_t>* members, double limit,
                               unsigned threads, std::uint64_t most_pairs) {
    return find_gaps(uv, triangles, islands, placement, members, limit, threads, most_pairs,
                     true);
}

GapResult find_least_gap(const double* uv, std::size_t triangles, const IslandMap& islands,
                         const CanvasPlacement& placement,
                         const std::vector<std::uint32_t>* members, unsigned threads,
                         std::uint64_t most_pairs) {
    // A sixteenth of a texel: islands packed closer than that are found at little more than
    // the cost of the touching pairs; wider spacing goes to the least-gap search.
    constexpr double kProbe = 1.0 / 16;
    return find_gaps(uv, triangles, islands, placement, members, kProbe, threads, most_pairs,
                     false);
}

}  // namespace ostrel
