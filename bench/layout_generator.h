// Deterministic layout text for the benchmark: realistic UV islands, and far-flung tiled UVs.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel::bench {

// A layout as an exporter writes one: header, texture size, then "u,v,0" corners. Islands of
// small triangles (grids of jittered quads, some turned) packed over the unit square, and a few
// long thin triangles across it, as seams and strips give them. `triangles` in all. Each quad's
// corners are jittered on their own, so no two quads share one and every quad is a UV island of
// its own; with `joined`, the jitter belongs to the grid's points, so that neighbouring quads
// share their corners and each grid is one island, as an unwrapped mesh gives them.
std::string realistic_layout(int texture_size, int triangles, std::uint32_t seed,
                             bool joined = false);

// Tiled UVs reaching ±1000: small triangles scattered over 2000 × 2000 tiles, and long ones
// between tiles, so that nearly everything lies far off the texture. `triangles` in all.
std::string tiled_far_layout(int texture_size, int triangles, std::uint32_t seed);

}  // namespace ostrel::bench
