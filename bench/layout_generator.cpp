// Layout generation for the benchmark: shelf-packed grid islands with jitter and rotation, long
// seam triangles, and a far-flung tiled variant; all from one seeded generator.
#include "layout_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace ostrel::bench {
namespace {

void append_corner(std::string* text, double u, double v) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%.6f,%.6f,0\n", u, v);
    text->append(line, static_cast<std::size_t>(n));
}

std::string header(int texture_size) {
    return "u,v,lod\n" + std::to_string(texture_size) + "\n";
}

struct Island {
    double u, v, width, height;  // placement in the unit square
    double angle;                // turn of the grid inside its box
    int columns, rows;
};

}  // namespace

std::string realistic_layout(int texture_size, int triangles, std::uint32_t seed, bool joined) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int seams = 8 + triangles / 2000;
    const int island_triangles = triangles - seams;

    // Islands of varied size, packed on shelves from the top-left.
    std::vector<Island> islands;
    const int island_count = 60;
    double shelf_u = 0.01, shelf_v = 0.01, shelf_height = 0.0, total_area = 0.0;
    for (int i = 0; i < island_count; ++i) {
        Island island{};
        island.width = 0.04 + 0.16 * unit(rng);
        island.height = 0.04 + 0.12 * unit(rng);
        if (shelf_u + island.width > 0.99) {
            shelf_u = 0.01;
            shelf_v += shelf_height + 0.01;
            shelf_height = 0.0;
        }
        if (shelf_v + island.height > 0.99) break;
        island.u = shelf_u;
        island.v = shelf_v;
        island.angle = rng() % 3 == 0 ? unit(rng) * 0.6 - 0.3 : 0.0;
        shelf_u += island.width + 0.01;
        shelf_height = std::max(shelf_height, island.height);
        total_area += island.width * island.height;
        islands.push_back(island);
    }

    std::string text = header(texture_size);
    text.reserve(text.size() + static_cast<std::size_t>(triangles) * 3 * 20);
    int written = 0;
    for (std::size_t i = 0; i < islands.size(); ++i) {
        Island& island = islands[i];
        // Triangles in proportion to area; the last island takes what is left.
        const int share = i + 1 == islands.size()
                              ? island_triangles - written
                              : static_cast<int>(island_triangles * island.width *
                                                 island.height / total_area);
        if (share <= 0) continue;
        // A grid with room for the share, filled row by row until the share is drawn.
        const double aspect = island.width / island.height;
        island.columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(share / 2.0 * aspect))));
        island.rows = std::max(1, (share / 2 + island.columns) / island.columns);
        const double cu = island.u + island.width / 2, cv = island.v + island.height / 2;
        const double c = std::cos(island.angle), s = std::sin(island.angle);
        const double du = island.width / island.columns, dv = island.height / island.rows;
        auto corner = [&](int col, int row, const double* j) {
            const double lu = island.u + (col + j[0] * 0.3) * du - cu;
            const double lv = island.v + (row + j[1] * 0.3) * dv - cv;
            append_corner(&text, cu + 0.8 * (c * lu - s * lv), cv + 0.8 * (s * lu + c * lv));
        };
        std::uniform_real_distribution<double> jitter(-0.5, 0.5);
        // Joined: one jitter per grid point, drawn before the quads, shared by the quads around it.
        std::vector<double> points;
        if (joined) {
            points.resize(static_cast<std::size_t>(island.columns + 1) *
                          static_cast<std::size_t>(island.rows + 1) * 2);
            for (double& value : points) value = jitter(rng);
        }
        const auto point = [&](int col, int row, double* j) {
            const std::size_t at =
                (static_cast<std::size_t>(row) * static_cast<std::size_t>(island.columns + 1) +
                 static_cast<std::size_t>(col)) * 2;
            j[0] = points[at];
            j[1] = points[at + 1];
        };
        int drawn = 0;
        for (int row = 0; row < island.rows && drawn < share; ++row) {
            for (int col = 0; col < island.columns && drawn < share; ++col) {
                double j[4][2];
                if (joined) {
                    point(col, row, j[0]);
                    point(col + 1, row, j[1]);
                    point(col, row + 1, j[2]);
                    point(col + 1, row + 1, j[3]);
                } else {
                    for (auto& pair : j) pair[0] = jitter(rng), pair[1] = jitter(rng);
                }
                corner(col, row, j[0]);
                corner(col + 1, row, j[1]);
                corner(col, row + 1, j[2]);
                if (++drawn == share) break;
                corner(col + 1, row, j[1]);
                corner(col + 1, row + 1, j[3]);
                corner(col, row + 1, j[2]);
                ++drawn;
            }
        }
        written += drawn;
    }
    // Long seams: thin triangles from one side of the texture to the other.
    for (int i = written; i < triangles; ++i) {
        const double u0 = unit(rng), v0 = unit(rng), u1 = unit(rng), v1 = unit(rng);
        append_corner(&text, u0, v0);
        append_corner(&text, u1, v1);
        append_corner(&text, u1 + 0.002, v1 + 0.002);
    }
    return text;
}

std::string tiled_far_layout(int texture_size, int triangles, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> tile(-1000, 999);
    std::string text = header(texture_size);
    for (int t = 0; t < triangles; ++t) {
        const double tu = tile(rng), tv = tile(rng);
        const double u = unit(rng), v = unit(rng);
        if (t % 4 == 0) {
            // A long triangle from this tile to another one far away.
            append_corner(&text, tu + u, tv + v);
            append_corner(&text, tile(rng) + unit(rng), tile(rng) + unit(rng));
            append_corner(&text, tu + u + 0.01, tv + v + 0.02);
        } else {
            append_corner(&text, tu + u, tv + v);
            append_corner(&text, tu + u + 0.02, tv + v);
            append_corner(&text, tu + u, tv + v + 0.02);
        }
    }
    return text;
}

}  // namespace ostrel::bench
