// Gaps between islands: a bounding-volume tree (median splits) over the triangles in texels,
// walked against itself three times: touching pairs, pairs within the limit, then a
// branch-and-bound search for the least gap, each pair measured by triangle_distance.
#include "analysis/island_gaps.h"

#include <algorithm>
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

struct Item {
    double xy[6];
    Box box;
    std::uint32_t island;
    std::uint32_t triangle;
};

struct Node {
    Box box;
    std::uint32_t island = 0;  // the one island of every item below, or 0 for several
    std::uint32_t begin = 0, end = 0;
    std::uint32_t left = 0, right = 0;  // children; left = 0 for a leaf (the root is node 0)
};

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
    return std::uint64_t{a} << 32 | b;
}

std::uint32_t build(std::vector<Item>* items, std::uint32_t begin, std::uint32_t end,
                    std::vector<Node>* nodes) {
    const auto index = static_cast<std::uint32_t>(nodes->size());
    nodes->emplace_back();
    Node node;
    node.begin = begin;
    node.end = end;
    node.island = (*items)[begin].island;
    for (std::uint32_t i = begin; i < end; ++i) {
        node.box.add((*items)[i].box);
        if ((*items)[i].island != node.island) node.island = 0;
    }
    if (end - begin > kLeafItems) {
        const bool along_x =
            node.box.max_x - node.box.min_x >= node.box.max_y - node.box.min_y;
        const std::uint32_t middle = begin + (end - begin) / 2;
        std::nth_element(items->begin() + begin, items->begin() + middle,
                         items->begin() + end, [along_x](const Item& a, const Item& b) {
                             return along_x ? a.box.min_x + a.box.max_x < b.box.min_x + b.box.max_x
                                            : a.box.min_y + a.box.max_y < b.box.min_y + b.box.max_y;
                         });
        node.left = build(items, begin, middle, nodes);
        node.right = build(items, middle, end, nodes);
    }
    (*nodes)[index] = node;
    return index;
}

enum class Pass { kTouching, kClose, kLeast };

class GapSearch {
public:
    GapSearch(std::vector<Item> items, double limit) : items_(std::move(items)), limit_(limit) {
        if (!items_.empty()) {
            nodes_.reserve(2 * (items_.size() / kLeafItems + 1));
            build(&items_, 0, static_cast<std::uint32_t>(items_.size()), &nodes_);
        }
    }

    void run(Pass pass) {
        pass_ = pass;
        if (!nodes_.empty()) walk(0, 0);
    }

    std::unordered_map<std::uint64_t, IslandGap>& close() { return close_; }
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
        if (lower_bound(nodes_[second].box, other.box) < lower_bound(nodes_[first].box, other.box)) {
            std::swap(first, second);
        }
        const std::uint32_t kept = split_a ? b : a;
        walk(split_a ? first : kept, split_a ? kept : first);
        walk(split_a ? second : kept, split_a ? kept : second);
    }

    // Whether every pair below two nodes (or two items) can be passed over.
    bool pass_over(std::uint32_t island_a, std::uint32_t island_b, double bound) {
        if (island_a != 0 && island_a == island_b) return true;
        switch (pass_) {
        case Pass::kTouching:
            if (bound > 0.0) return true;
            break;
        case Pass::kClose:
            if (!(bound < limit_)) return true;
            break;
        case Pass::kLeast:
            if (bound > least_) return true;
            break;
        }
        if (island_a == 0 || island_b == 0) return false;
        const std::uint64_t key = island_a < island_b ? pair_key(island_a, island_b)
                                                      : pair_key(island_b, island_a);
        if (touching_.count(key) != 0) return true;
        if (pass_ == Pass::kClose) {
            const auto found = close_.find(key);
            if (found != close_.end() && bound > found->second.gap) return true;
        }
        return false;
    }

    void visit(const Item& i, const Item& j) {
        if (i.island == j.island) return;
        const Item& a = i.island < j.island ? i : j;  // the lower island's triangle first
        const Item& b = i.island < j.island ? j : i;
        if (pass_over(a.island, b.island, lower_bound(a.box, b.box))) return;
        const std::uint64_t key = pair_key(a.island, b.island);
        if (pass_ == Pass::kTouching) {
            if (triangle_distance(a.xy, b.xy, nullptr, nullptr) == 0.0) touching_.insert(key);
            return;
        }
        IslandGap gap;
        double point_a[2], point_b[2];
        gap.gap = separated_triangle_distance(a.xy, b.xy, point_a, point_b);
        if (pass_ == Pass::kLeast) {
            if (gap.gap < least_ || (gap.gap == least_ && key < least_key_)) {
                least_ = gap.gap;
                least_key_ = key;
            }
            return;
        }
        if (!(gap.gap < limit_)) return;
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
    Pass pass_ = Pass::kTouching;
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
        for (int i = 0; i < 3; ++i) item.box.add(item.xy[2 * i], item.xy[2 * i + 1]);
        item.island = islands.island[t];
        item.triangle = static_cast<std::uint32_t>(t);
        items.push_back(item);
    }
    GapSearch search(std::move(items), limit);
    search.run(Pass::kTouching);
    if (limit > 0.0) search.run(Pass::kClose);
    for (auto& entry : search.close()) result.close.push_back(entry.second);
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
