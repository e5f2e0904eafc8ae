// Writing a whole pixel block as a PNG through the tool's own encoder and output stages.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel::test {

// Writes a width × height block (stride width × 4 bytes) as the tool writes its images: libpng's
// structures first, then the output opened ("-": standard output), the rows encoded, the output
// committed. Returns false with the line the tool would print in *err (without its newline):
// "<path>: <reason>" or "<path>: libpng error: <message>".
bool write_png_image(const std::uint8_t* pixels, int width, int height, const std::string& path,
                     std::string* err);

}  // namespace ostrel::test
