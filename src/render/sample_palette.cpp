// Sample colours: faces stacked by repeated "over" at the fill opacity, overlaps marked opaque,
// and the line composited over both, all in integers rounded as the rules say.
#include "render/sample_palette.h"

namespace ostrel {
namespace {

void channels_of(std::uint32_t color, std::uint32_t rgb[3]) {
    rgb[0] = (color >> 16) & 0xFFu;
    rgb[1] = (color >> 8) & 0xFFu;
    rgb[2] = color & 0xFFu;
}

}  // namespace

// With fa = 128, one face gives 128 and a second adds (127 × 128 + 127) / 255 = 64, making 192. A
// step adds at most 255 − alpha, so the sum never passes 255. Each step either adds at least 1 or
// leaves alpha fixed for good, which is why 255 rounds suffice.
std::uint8_t stacked_alpha(unsigned faces, std::uint8_t fa) {
    std::uint32_t alpha = 0;
    for (unsigned k = 0; k < faces && k < 255; ++k) alpha += ((255 - alpha) * fa + 127) / 255;
    return static_cast<std::uint8_t>(alpha);
}

SamplePalette::SamplePalette(const WireframeStyle& style) {
    std::uint32_t line[3], fill[3], overlap[3];
    channels_of(style.color, line);
    channels_of(style.fill_color, fill);
    channels_of(style.overlap_color, overlap);
    const std::uint32_t la = style.line_alpha;
    std::uint32_t alpha_n = 0;  // α_n, advanced as n grows
    for (unsigned n = 0; n < 256; ++n) {
        std::uint32_t under[3] = {0, 0, 0};
        std::uint32_t under_alpha = 0;
        // Overlap is tested first so that it hides the fill from two faces on; a single face falls
        // through to the fill.
        if (n >= 2 && style.overlap) {
            for (int c = 0; c < 3; ++c) under[c] = overlap[c];
            under_alpha = 255;
        } else if (n >= 1 && style.fill) {
            for (int c = 0; c < 3; ++c) under[c] = fill[c];
            under_alpha = alpha_n;
        }
        std::uint8_t* plain = values_[0][n];
        // Entries skipped here and below stay at the zeros values_ is initialised with.
        if (under_alpha != 0) {
            for (int c = 0; c < 3; ++c) plain[c] = static_cast<std::uint8_t>(under[c]);
            plain[3] = static_cast<std::uint8_t>(under_alpha);
        }
        std::uint8_t* lined = values_[1][n];
        // d is the combined alpha scaled by 255, at most 65025, so the channel sums below fit 32
        // bits. With la and under_alpha both 128, d = 32640 + 16256 = 48896 and alpha is 192.
        const std::uint32_t d = la * 255 + under_alpha * (255 - la);
        const std::uint32_t alpha = (d + 127) / 255;
        if (d != 0 && alpha != 0) {
            for (int c = 0; c < 3; ++c) {
                lined[c] = static_cast<std::uint8_t>(
                    (line[c] * la * 255 + under[c] * under_alpha * (255 - la) + d / 2) / d);
            }
            lined[3] = static_cast<std::uint8_t>(alpha);
        }
        // Advanced only after entry n is written, so alpha_n equals stacked_alpha(n, fill_alpha)
        // when it is read; keep both recurrences identical.
        alpha_n += ((255 - alpha_n) * style.fill_alpha + 127) / 255;
    }
}

}  // namespace ostrel
