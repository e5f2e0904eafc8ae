// The process-wide rendering options: filled once by the option pass, read by everything else.
#pragma once

#include <cstdint>

namespace ostrel {

inline constexpr int kOutputPathSize = 512;  // the -o field: at most 511 bytes of text

struct RenderSettings {
    std::uint32_t line_color = 0x00FFFF;  // 0xRRGGBB
    double line_width = 1.0;              // any value is stored, negative and NaN included
    int supersample = 1;                  // 1, 2 or 4
    int lod_filter = -1;                  // -1: every LOD
    char output_path[kOutputPathSize] = {};  // empty: derived name; "-": standard output
};

// The single record for the whole process. The option pass writes it before the first
// conversion; from then on it is only read.
RenderSettings& render_settings();

}  // namespace ostrel
