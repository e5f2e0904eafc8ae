// Gaps between islands: a bounding-volume tree over the triangles in texels (Z-order, split
// like a quadtree) walked against itself twice: touching pairs and pairs within the limit,
// then a branch-and-bound search for the least gap, each pair measured by triangle_distance.
#include "analysis/island_gaps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <initializer_list>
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

// An item with its corners placed, for the pairs of two leaves.
struct Loaded {
    double xy[6];
    Box box;
    std::uint32_t triangle;
    std::uint32_t island;
};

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

// The triangles that take part, as items ordered along the Z-order curve of their boxes'
// centres (31 bits an axis over the centres' own bounds; ties in layout order), with their
// codes.
void z_ordered_items(const double* uv, std::size_t triangles, const IslandMap& islands,
                     const CanvasPlacement& placement,
                     const std::vector<std::uint32_t>* members, std::vector<Item>* items,
                     std::vector<std::uint64_t>* codes, std::uint64_t* left_out) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    std::vector<std::pair<double, double>> centres;
    Box bounds;
    const std::size_t count = members != nullptr ? members->size() : triangles;
    for (std::size_t n = 0; n < count; ++n) {
        const std::size_t t = members != nullptr ? (*members)[n] : n;
        if (t >= triangles || t >= islands.island.size()) continue;
        double xy[6];
        texel_corners(uv, t, placement, xy);
        if (!usable(xy)) {
            ++*left_out;
            continue;
        }
        const Box box = box_of(xy);
        centres.push_back({(box.min_x + box.max_x) / 2, (box.min_y + box.max_y) / 2});
        bounds.add(centres.back().first, centres.back().second);
        keyed.push_back({0, static_cast<std::uint32_t>(t)});
    }
    const double width = bounds.max_x - bounds.min_x;
    const double height = bounds.max_y - bounds.min_y;
    auto cell = [](double value, double low, double size) {
        return size > 0.0 ? static_cast<std::uint64_t>((value - low) / size * (0x1p31 - 1)) : 0;
    };
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        keyed[i].first = spread(cell(centres[i].first, bounds.min_x, width)) |
                         spread(cell(centres[i].second, bounds.min_y, height)) << 1;
    }
    centres = {};
    std::sort(keyed.begin(), keyed.end());
    items->resize(keyed.size());
    codes->resize(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        (*items)[i] = {keyed[i].second, islands.island[keyed[i].second]};
        (*codes)[i] = keyed[i].first;
    }
}

// kNear finds the pairs of islands that touch and the triangle pairs closer than the limit;
// kLeast the least gap, once the touching pairs are known.
enum class Pass { kNear, kLeast };

class GapSearch {
public:
    GapSearch(const double* uv, std::size_t triangles, const IslandMap& islands,
              const CanvasPlacement& placement, const std::vector<std::uint32_t>* members,
              double limit, std::uint64_t* left_out)
        : uv_(uv), placement_(placement), limit_(limit) {
        std::vector<std::uint64_t> codes;
        z_ordered_items(uv, triangles, islands, placement, members, &items_, &codes, left_out);
        if (items_.empty()) return;
        nodes_.reserve(items_.size() / 2 + 1);
        build(codes, 0, static_cast<std::uint32_t>(items_.size()));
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

    Loaded load(const Item& item) const {
        Loaded loaded;
        texel_corners(uv_, item.triangle, placement_, loaded.xy);
        loaded.box = box_of(loaded.xy);
        loaded.triangle = item.triangle;
        loaded.island = item.island;
        return loaded;
    }

    // Builds the subtree over items_[begin, end), in Z-order, depth first: split where the
    // highest bit that differs across the range turns on (a quadtree cell's halves), or in the
    // middle of equal codes.
    void build(const std::vector<std::uint64_t>& codes, std::uint32_t begin, std::uint32_t end) {
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.emplace_back();
        Box box;
        std::uint32_t island = items_[begin].island;
        std::uint32_t right = 0;
        if (end - begin <= kLeafItems) {
            for (std::uint32_t i = begin; i < end; ++i) {
                const Loaded item = load(items_[i]);
                for (int k = 0; k < 3; ++k) box.add(item.xy[2 * k], item.xy[2 * k + 1]);
                if (item.island != island) island = 0;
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
            right = static_cast<std::uint32_t>(nodes_.size());
            build(codes, middle, end);
            for (const Node* child : {&nodes_[index + 1], &nodes_[right]}) {
                box.add(child->min_x, child->min_y);
                box.add(child->max_x, child->max_y);
                box.reach = std::max(box.reach, double{child->reach});
                if (child->island != island) island = 0;
            }
        }
        nodes_[index] = {round_down(box.min_x), round_down(box.min_y), round_up(box.max_x),
                         round_up(box.max_y),   round_up(box.reach),   island,
                         begin,                 end,                   right};
    }

    void walk(std::uint32_t a, std::uint32_t b) {
        const Node& na = nodes_[a];
        const Node& nb = nodes_[b];
        if (a == b) {
            if (na.island != 0) return;  // one island alone has no gap
            if (na.right == 0) {
                Loaded loaded[kLeafItems];
                const std::uint32_t count = na.end - na.begin;
                for (std::uint32_t i = 0; i < count; ++i) loaded[i] = load(items_[na.begin + i]);
                for (std::uint32_t i = 0; i < count; ++i) {
                    for (std::uint32_t j = i + 1; j < count; ++j) visit(loaded[i], loaded[j]);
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
            Loaded from_a[kLeafItems], from_b[kLeafItems];
            const std::uint32_t count_a = na.end - na.begin;
            const std::uint32_t count_b = nb.end - nb.begin;
            for (std::uint32_t i = 0; i < count_a; ++i) from_a[i] = load(items_[na.begin + i]);
            for (std::uint32_t j = 0; j < count_b; ++j) from_b[j] = load(items_[nb.begin + j]);
            for (std::uint32_t i = 0; i < count_a; ++i) {
                for (std::uint32_t j = 0; j < count_b; ++j) visit(from_a[i], from_b[j]);
            }
            return;
        }
        // Split the node with more items (never a leaf); for the least gap the nearer half
        // first, which tightens the bound sooner.
        const bool split_a =
            nb.right == 0 || (na.right != 0 && na.end - na.begin >= nb.end - nb.begin);
        const std::uint32_t split = split_a ? a : b;
        const std::uint32_t kept = split_a ? b : a;
        std::uint32_t first = split + 1;
        std::uint32_t second = nodes_[split].right;
        if (pass_ == Pass::kLeast && lower_bound(nodes_[second], nodes_[kept]) <
                                         lower_bound(nodes_[first], nodes_[kept])) {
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

    void visit(const Loaded& i, const Loaded& j) {
        if (i.island == j.island) return;
        const Loaded& a = i.island < j.island ? i : j;  // the lower island's triangle first
        const Loaded& b = i.island < j.island ? j : i;
        const double bound = lower_bound(a.box, b.box);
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

    const double* uv_;
    const CanvasPlacement& placement_;
    std::vector<Item> items_;
    std::vector<Node> nodes_;
    double limit_;
    Pass pass_ = Pass::kNear;
    std::unordered_set<std::uint64_t> touching_;
    std::unordered_map<std::uint64_t, IslandGap> close_;
    double least_ = INFINITY;
    std::uint64_t least_key_ = kNone;
};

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
    GapSearch search(uv, triangles, islands, placement, members, limit, &result.left_out);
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
