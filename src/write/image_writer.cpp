// Choosing the writer of an image format.
#include "write/image_writer.h"

namespace ostrel {

std::unique_ptr<ImageWriter> make_image_writer(ImageFormat format, bool draw_ahead) {
    switch (format) {
    case ImageFormat::kSvg: return make_svg_writer();
    case ImageFormat::kPng: break;
    }
    return make_png_writer(draw_ahead);
}

}  // namespace ostrel
