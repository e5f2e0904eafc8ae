// The colour of a drawing-canvas sample from what covers it: whether a line paints it, and how
// many faces cover it.
#pragma once

#include <cstdint>

#include "render/render_settings.h"

namespace ostrel {

// α_n, the alpha of a sample that n faces cover when filled at fill opacity byte fa: α_0 = 0,
// α_{k+1} = α_k + ((255 − α_k) × fa + 127) / 255, so that stacked faces grow more opaque. It
// stops changing within 255 faces.
std::uint8_t stacked_alpha(unsigned faces, std::uint8_t fa);

// Every sample's RGBA, straight alpha, by (line, faces), faces counted up to 255:
// - the colour under the line, U: the overlap colour at 255 where two faces or more cover the
//   sample and overlaps are marked; otherwise the fill colour at α_n where one face or more
//   covers it and faces are filled; otherwise (0, 0, 0, 0);
// - a sample that a line paints shows the line over U: with D = la·255 + Ua·(255 − la),
//   alpha = (D + 127) / 255 and each channel (Lc·la·255 + Uc·Ua·(255 − la) + D/2) / D;
// - a sample whose alpha comes out 0 is (0, 0, 0, 0).
class SamplePalette {
public:
    explicit SamplePalette(const WireframeStyle& style);

    // The four bytes R, G, B, A.
    const std::uint8_t* at(bool line, unsigned faces) const {
        return values_[line ? 1 : 0][faces > 255 ? 255 : faces];
    }

private:
    std::uint8_t values_[2][256][4] = {};
};

}  // namespace ostrel
