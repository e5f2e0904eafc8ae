// Two ways to render a whole layout to the final RGBA image, for comparing them.
#pragma once

#include <cstdint>
#include <vector>

namespace ostrel::test {

// The plain way: one zero-filled canvas of side texture_size × supersample, every triangle's
// edges drawn on it with draw_thick_line, then reduced with downsample_canvas. Reads the
// process-wide settings. Returns texture_size² × 4 bytes.
std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv, int texture_size);

// The tool's way: WireframeRenderer, band by band (band_rows 0: its own choice), rendered ahead
// on a worker thread or on demand, every row collected. Reads the process-wide settings.
// Returns texture_size² × 4 bytes.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv, int texture_size,
                                          int band_rows = 0, bool ahead = true);

}  // namespace ostrel::test
