// Two ways to render a whole layout to the final RGBA image, for comparing them.
#pragma once

#include <cstdint>
#include <vector>

#include "render/draw_ahead.h"
#include "render/render_settings.h"

namespace ostrel::test {

// The plain way: one zero-filled canvas of side texture_size × supersample, every triangle's
// edges drawn on it with draw_thick_line, then reduced with downsample_canvas. Returns
// texture_size² × 4 bytes.
std::vector<std::uint8_t> render_whole_canvas(const std::vector<double>& uv, int texture_size,
                                              const RenderSettings& settings);

// The tool's way: WireframeRenderer, band by band (band_rows 0: its own choice), driven by
// DrawAhead, every row collected. Returns texture_size² × 4 bytes.
std::vector<std::uint8_t> render_in_bands(const std::vector<double>& uv, int texture_size,
                                          const RenderSettings& settings, int band_rows = 0,
                                          Lookahead lookahead = Lookahead::kWorkerThread);

}  // namespace ostrel::test
