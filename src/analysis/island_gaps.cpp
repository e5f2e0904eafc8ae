// Gaps between islands: a bounding-volume tree over the triangles in texels (Z-order, split
// like a quadtree) walked against itself twice: touching pairs and pairs within the limit,
// then a branch-and-bound search for the least gap, each pair measured by triangle_distance.
#include "analysis/island_gaps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "analysis/triangle_distance.h"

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
    void add(const Box& b) {
        add(b.min_x, b.min_y);
        add(b.max_x, b.max_y);
        reach = std::max(reach, b.reach);
    }
};

// A lower bound of every distance triangle_distance can compute between contents of a and b.
double lower_bound(const Box& a, const Box& b) {
    const double dx = std::max({0.0, a.min_x - b.max_x, b.min_x - a.max_x});
    const double dy = std::max({0.0, a.min_y - b.max_y, b.min_y - a.max_y});
    return std::sqrt(dx * dx + dy * dy) - (std::max(a.reach, b.reach) + 1.0) * kRoundingShare;
}

// A usable triangle: its corners in texels, its island and its number in the layout.
struct Item {
    double xy[6];
    std::uint32_t island;
    std::uint32_t triangle;
};

Box box_of(const Item& item) {
    Box box;
    for (int i = 0; i < 3; ++i) box.add(item.xy[2 * i], item.xy[2 * i + 1]);
    return box;
}

struct Node {
    Box box;
    std::uint32_t island = 0;  // the one island of every item below, or 0 for several
    std::uint32_t begin = 0, end = 0;
    std::uint32_t left = 0, right = 0;  // children; left = 0 for a leaf (the root is node 0)
};

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{a} << 32 | b;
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

// Orders the items along the Z-order curve of their boxes' centres (31 bits an axis over the
// centres' own bounds), ties in their given order; returns the codes in that order.
std::vector<std::uint64_t> z_order(std::vector<Item>* items) {
    Box bounds;
    std::vector<std::pair<double, double>> centres(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        const Box box = box_of((*items)[i]);
        centres[i] = {(box.min_x + box.max_x) / 2, (box.min_y + box.max_y) / 2};
        bounds.add(centres[i].first, centres[i].second);
    }
    const double scale = 0x1p31 - 1;
    const double width = bounds.max_x - bounds.min_x;
    const double height = bounds.max_y - bounds.min_y;
    auto cell = [scale](double value, double low, double size) {
        return size > 0.0 ? static_cast<std::uint64_t>((value - low) / size * scale) : 0;
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        keyed[i] = {spread(cell(centres[i].first, bounds.min_x, width)) |
                        spread(cell(centres[i].second, bounds.min_y, height)) << 1,
                    static_cast<std::uint32_t>(i)};
    }
    centres = {};
    std::sort(keyed.begin(), keyed.end());
    std::vector<Item> sorted;
    sorted.reserve(items->size());
    std::vector<std::uint64_t> codes;
    codes.reserve(items->size());
    for (const auto& [code, i] : keyed) {
        sorted.push_back((*items)[i]);
        codes.push_back(code);
    }
    *items = std::move(sorted);
    return codes;
}

// Builds the subtree over items[begin, end), in Z-order: split where the highest bit that
// differs across the range turns on (a quadtree cell's halves), or in the middle of equal codes.
std::uint32_t build(const std::vector<Item>& items, const std::vector<std::uint64_t>& codes,
                    std::uint32_t begin, std::uint32_t end, std::vector<Node>* nodes) {
    const auto index = static_cast<std::uint32_t>(nodes->size());
    nodes->emplace_back();
    Node node;
    node.begin = begin;
    node.end = end;
    if (end - begin <= kLeafItems) {
        node.island = items[begin].island;
        for (std::uint32_t i = begin; i < end; ++i) {
            node.box.add(box_of(items[i]));
            if (items[i].island != node.island) node.island = 0;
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
        node.left = build(items, codes, begin, middle, nodes);
        node.right = build(items, codes, middle, end, nodes);
        const Node& left = (*nodes)[node.left];
        const Node& right = (*nodes)[node.right];
        node.box = left.box;
        node.box.add(right.box);
        node.island = left.island == right.island ? left.island : 0;
    }
    (*nodes)[index] = node;
    return index;
}

// kNear finds the pairs of islands that touch and the triangle pairs closer than the limit;
// kLeast the least gap, once the touching pairs are known.
enum class Pass { kNear, kLeast };

class GapSearch {
public:
    GapSearch(std::vector<Item> items, double limit) : items_(std::move(items)), limit_(limit) {
        if (items_.empty()) return;
        const std::vector<std::uint64_t> codes = z_order(&items_);
        nodes_.reserve(2 * (items_.size() / kLeafItems + 1));
        build(items_, codes, 0, static_cast<std::uint32_t>(items_.size()), &nodes_);
    }

    void run(Pass pass) {
        pass_ = pass;
        if (!nodes_.empty()) walk(0, 0);
    }

    // The pairs closer than the limit that do not touch.
    std::vector<IslandGap> close() const {
        std::vector<IslandGap> pairs;
        for (const auto& [key, gap] : close_) {
            if (touching_.count(key) == 0) pairs.push_back(gap);
        }
        return pairs;
    }
    bool has_least() const { return least_key_ != kNone; }
    double least() const { return least_; }
    std::uint64_t least_key() const { return least_key_; }

private:
    static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();

    void walk(std::uint32_t a, std::uint32_t b) {
        const Node& na = nodes_[a];
        const Node& nb = nodes_[b];
        if (a == b) {
            if (na.island != 0) return;  // one island alone has no gap
            if (na.left == 0) {
                for (std::uint32_t i = na.begin; i < na.end; ++i) {
                    for (std::uint32_t j = i + 1; j < na.end; ++j) visit(items_[i], items_[j]);
                }
                return;
            }
            walk(na.left, na.left);
            walk(na.right, na.right);
            walk(na.left, na.right);
            return;
        }
        if (pass_over(na.island, nb.island, lower_bound(na.box, nb.box))) return;
        if (na.left == 0 && nb.left == 0) {
            for (std::uint32_t i = na.begin; i < na.end; ++i) {
                for (std::uint32_t j = nb.begin; j < nb.end; ++j) visit(items_[i], items_[j]);
            }
            return;
        }
        // Split the node with more items (never a leaf); nearer half first, which tightens the
        // least gap's bound sooner.
        const bool split_a = nb.left == 0 || (na.left != 0 && na.end - na.begin >= nb.end - nb.begin);
        const Node& split = split_a ? na : nb;
        const Node& other = split_a ? nb : na;
        std::uint32_t first = split.left;
        std::uint32_t second = split.right;
        if (pass_ == Pass::kLeast &&
            lower_bound(nodes_[second].box, other.box) < lower_bound(nodes_[first].box, other.box)) {
            std::swap(first, second);
        }
        const std::uint32_t kept = split_a ? b : a;
        walk(split_a ? first : kept, split_a ? kept : first);
        walk(split_a ? second : kept, split_a ? kept : second);
    }

    // Whether every pair below two nodes (or two items) can be passed over: pairs within one
    // island, beyond what the pass looks for, or of islands known to touch or to have a pair
    // nearer than any below.
    bool pass_over(std::uint32_t island_a, std::uint32_t island_b, double bound) const {
        if (island_a != 0 && island_a == island_b) return true;
        if (pass_ == Pass::kNear ? bound > 0.0 && !(bound < limit_) : bound > least_) return true;
        if (island_a == 0 || island_b == 0) return false;
        const std::uint64_t key = island_a < island_b ? pair_key(island_a, island_b)
                                                      : pair_key(island_b, island_a);
        if (!touching_.empty() && touching_.count(key) != 0) return true;
        if (pass_ == Pass::kNear && bound > 0.0 && !close_.empty()) {
            const auto found = close_.find(key);
            if (found != close_.end() && bound > found->second.gap) return true;
        }
        return false;
    }

    void visit(const Item& i, const Item& j) {
        if (i.island == j.island) return;
        const Item& a = i.island < j.island ? i : j;  // the lower island's triangle first
        const Item& b = i.island < j.island ? j : i;
        const double bound = lower_bound(box_of(a), box_of(b));
        if (pass_over(a.island, b.island, bound)) return;
        const std::uint64_t key = pair_key(a.island, b.island);
        double point_a[2], point_b[2];
        double distance;
        if (pass_ == Pass::kNear && !(bound > 0.0)) {
            // Boxes that meet: the triangles may touch.
            distance = triangle_distance(a.xy, b.xy, point_a, point_b);
            if (distance == 0.0) {
                touching_.insert(key);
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
        IslandGap gap;
        gap.gap = distance;
        gap.a = a.island;
        gap.b = b.island;
        gap.triangle_a = a.triangle;
        gap.triangle_b = b.triangle;
        gap.a_x = point_a[0];
        gap.a_y = point_a[1];
        gap.b_x = point_b[0];
        gap.b_y = point_b[1];
        const auto found = close_.try_emplace(key, gap);
        IslandGap& kept = found.first->second;
        if (!found.second &&
            (gap.gap < kept.gap ||
             (gap.gap == kept.gap && pair_key(gap.triangle_a, gap.triangle_b) <
                                         pair_key(kept.triangle_a, kept.triangle_b)))) {
            kept = gap;
        }
    }

    std::vector<Item> items_;
    std::vector<Node> nodes_;
    double limit_;
    Pass pass_ = Pass::kNear;
    std::unordered_set<std::uint64_t> touching_;
    std::unordered_map<std::uint64_t, IslandGap> close_;
    double least_ = INFINITY;
    std::uint64_t least_key_ = kNone;
};

bool usable(const double* xy) {
    for (int i = 0; i < 6; ++i) {
        if (!(std::fabs(xy[i]) <= kLargestGapTexel)) return false;  // NaN fails too
    }
    return true;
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

GapResult find_closest_islands(const double* uv, std::size_t triangles,
                               const IslandMap& islands, const CanvasPlacement& placement,
                               const std::vector<std::uint32_t>* members, double limit) {
    GapResult result;
    std::vector<Item> items;
    const std::size_t count = members != nullptr ? members->size() : triangles;
    items.reserve(count);
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t t = members != nullptr ? (*members)[n] : n;
        if (t >= triangles || t >= islands.island.size()) continue;
        Item item;
        texel_corners(uv, t, placement, item.xy);
        if (!usable(item.xy)) {
            ++result.left_out;
            continue;
        }
        item.island = islands.island[t];
        item.triangle = static_cast<std::uint32_t>(t);
        items.push_back(item);
    }
    GapSearch search(std::move(items), limit);
    search.run(Pass::kNear);
    result.close = search.close();
    std::sort(result.close.begin(), result.close.end(), [](const IslandGap& x, const IslandGap& y) {
        return pair_key(x.a, x.b) < pair_key(y.a, y.b);
    });
    for (IslandGap& gap : result.close) {
        gap.a_s = gap.a_x / placement.width;
        gap.a_t = gap.a_y / placement.height;
        gap.b_s = gap.b_x / placement.width;
        gap.b_t = gap.b_y / placement.height;
        if (!result.has_least || gap.gap < result.least) {
            result.has_least = true;
            result.least = gap.gap;
            result.least_a = gap.a;
            result.least_b = gap.b;
        }
    }
    if (!result.has_least) {
        search.run(Pass::kLeast);
        if (search.has_least()) {
            result.has_least = true;
            result.least = search.least();
            result.least_a = static_cast<std::uint32_t>(search.least_key() >> 32);
            result.least_b = static_cast<std::uint32_t>(search.least_key());
        }
    }
    return result;
}

}  // namespace ostrel
