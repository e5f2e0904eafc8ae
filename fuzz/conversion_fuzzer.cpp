// Fuzz target over the whole conversion: settings through the real option pass, the layout read
// from memory, the band rendering checked against the plain whole-canvas rendering and against
// the properties every image must have, and the result encoded as a PNG.
//
// Input: byte 0 picks the -ss value, byte 1 the -w value (one choice takes the next 8 bytes as
// the width's bits), bytes 2 to 4 the colour, byte 5 the -lod value, byte 6 how the bands run;
// the rest is the layout text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/options.h"
#include "layout/layout_reader.h"
#include "support/png_block.h"
#include "support/reference_render.h"

namespace {

// Texture sizes above this are drawn at this size, so that every run stays quick.
constexpr int kLargestSize = 64;
constexpr std::size_t kSettingsBytes = 7;

const char* const kFactorWords[] = {"1", "2", "4", "0", "3", "-2", "8", "abc", "99999999999"};
const char* const kWidthWords[] = {"1",   "0",    "0.5",  "2.5",   "-0.5", "-3",  "-1",
                                   "7",   "1e6",  "1e300", "nan",  "inf", "-inf", "0x1p-2",
                                   "1.5", "-2.9", "x"};
const char* const kLodWords[] = {"all", "0", "1", "2", "-5", "2147483647", "x"};

template <typename T, std::size_t N>
const T& pick(const T (&table)[N], std::uint8_t byte) {
    return table[byte % N];
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "conversion fuzzer: %s\n", what);
    std::abort();
}

// Every pixel of an image drawn without supersampling is clear or exactly the line colour.
void check_unreduced_pixels(const std::vector<std::uint8_t>& image, std::uint32_t color) {
    const std::uint8_t drawn[4] = {static_cast<std::uint8_t>(color >> 16),
                                   static_cast<std::uint8_t>(color >> 8),
                                   static_cast<std::uint8_t>(color), 255};
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < image.size(); i += 4) {
        if (std::memcmp(&image[i], drawn, 4) != 0 && std::memcmp(&image[i], clear, 4) != 0) {
            fail("a pixel at factor 1 is neither clear nor the line colour");
        }
    }
}

// Fills the options from the first bytes through the option pass, as a command line would.
std::size_t read_options(const std::uint8_t* data, std::size_t size,
                         ostrel::ConversionOptions* options) {
    if (size < kSettingsBytes) return size;
    constexpr std::size_t kWidthChoices = sizeof kWidthWords / sizeof kWidthWords[0];
    std::string width = pick(kWidthWords, data[1]);
    std::size_t used = kSettingsBytes;
    if (data[1] % (kWidthChoices + 1) == kWidthChoices && size >= used + 8) {
        // Any double at all, written as the hexadecimal float text that atof reads back exactly.
        double bits = 0.0;
        std::memcpy(&bits, data + used, 8);
        used += 8;
        char text[64];
        std::snprintf(text, sizeof text, "%a", bits);
        width = text;
    }
    char color[16];
    std::snprintf(color, sizeof color, "%02x%02x%02x", data[2], data[3], data[4]);
    const char* argv[] = {"ostrel_wireframe", "-ss", pick(kFactorWords, data[0]), "-w",
                          width.c_str(),      "-c",  color, "-lod", pick(kLodWords, data[5])};
    *options =
        ostrel::parse_command_line(static_cast<int>(sizeof argv / sizeof argv[0]), argv).options;
    return used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::ConversionOptions options;
    const std::size_t used = read_options(data, size, &options);
    const std::uint8_t flags = size > 6 ? data[6] : 0;
    const ostrel::RenderSettings& settings = options.render;

    // The layout text, read from memory as from a file.
    std::vector<char> text(data + used, data + size);
    ostrel::Layout layout;
    if (!text.empty()) {
        std::FILE* stream = fmemopen(text.data(), text.size(), "r");
        if (stream == nullptr) return 0;
        std::string err;
        const bool read = ostrel::read_layout(stream, options.lod_filter, &layout, &err);
        std::fclose(stream);
        if (!read) fail("reading from memory reported an error");
    }
    if (layout.uv.size() % 2 != 0) fail("the vertex list holds half a corner");
    if (layout.uv.size() < 6 || layout.texture_size < 1) return 0;
    const int texture_size =
        layout.texture_size < kLargestSize ? layout.texture_size : kLargestSize;

    const int band_rows = (flags & 0x0E) == 0 ? 0 : settings.supersample * ((flags >> 1) & 7);
    const ostrel::Lookahead lookahead =
        (flags & 1) != 0 ? ostrel::Lookahead::kWorkerThread : ostrel::Lookahead::kOnDemand;
    const std::vector<std::uint8_t> bands =
        ostrel::test::render_in_bands(layout.uv, texture_size, settings, band_rows, lookahead);
    const std::vector<std::uint8_t> whole =
        ostrel::test::render_whole_canvas(layout.uv, texture_size, settings);
    const auto bytes = static_cast<std::size_t>(texture_size) * texture_size * 4;
    if (bands.size() != bytes) fail("the image is not size × size pixels");
    if (bands != whole) fail("band rendering differs from the whole-canvas rendering");
    if (settings.supersample == 1) check_unreduced_pixels(bands, settings.line_color);
    std::string err;
    if (!ostrel::test::write_png_image(bands.data(), texture_size, texture_size, "/dev/null",
                                       &err)) {
        fail("the PNG could not be encoded");
    }
    return 0;
}
