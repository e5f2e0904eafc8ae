// Fuzz target over the whole conversion: settings through the real option pass, the layout read
// from memory, the band rendering checked against the plain whole-canvas rendering and against
// the properties every image must have, and the result encoded as a PNG.
//
// Input: byte 0 picks the -ss value, byte 1 the -w value (one choice takes the next 8 bytes as
// the width's bits), bytes 2 to 4 the colour, byte 5 the -lod value, byte 6 how the bands run
// and, in bit 4, whether faces follow: then 9 more bytes pick -a, -fa, which of -fill, -overlap
// and -stats are given, and the fill and overlap colours; in bit 5, whether a placement follows:
// then 4 more bytes give the output's width and height, -flipv, a UDIM tile's shift, whether
// the SVG document is written too and, in bit 2 of the third, whether a texture goes under the
// lines: then 4 more bytes give its width and height, the seed of its pixels and, in bit 0,
// -underalpha; in bit 7, whether the UV checks follow: then 3 more bytes give -islands,
// -border and its colour's shade, -gap, -json and the -check rules. The rest is the layout
// text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "analysis/json_line.h"
#include "cli/options.h"
#include "convert/uv_checks.h"
#include "read/layout_reader.h"
#include "texture/texture_composite.h"
#include "texture/texture_resampler.h"
#include "write/svg_document.h"
#include "write/underlaid_rows.h"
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
const char* const kOpacityWords[] = {"1", "0", "0.5", "0.25", "0.999", "0.002", "2", "-1",
                                     "nan", "x", "inf", "0x1p-1", "1e-300", ".75"};
constexpr std::size_t kFaceBytes = 9;
constexpr std::size_t kPlacementBytes = 4;
constexpr std::size_t kCheckBytes = 3;
const char* const kGapWords[] = {"4", "0", "1", "0.5", "16", "1e9", "-3", "nan", "inf", "x",
                                 "2.000001", "1e-300"};
const char* const kRuleWords[] = {"gap=4", "overlap=0", "islands=1,gap=2", "outside=0",
                                  "mirrored=0,degenerate=0", "skipped=0", ",,", "gap=nan",
                                  "overlap=1e999", "islands=-1", "gap", "holes=1"};
constexpr std::size_t kTextureBytes = 4;
constexpr int kLargestTexture = 96;

template <typename T, std::size_t N>
const T& pick(const T (&table)[N], std::uint8_t byte) {
    return table[byte % N];
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "conversion fuzzer: %s\n", what);
    std::abort();
}

// Every pixel of a line-only image drawn without supersampling is clear or exactly the line
// colour at the line's opacity.
void check_unreduced_pixels(const std::vector<std::uint8_t>& image, std::uint32_t color,
                            std::uint8_t alpha) {
    const std::uint8_t drawn[4] = {static_cast<std::uint8_t>(color >> 16),
                                   static_cast<std::uint8_t>(color >> 8),
                                   static_cast<std::uint8_t>(color), alpha};
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < image.size(); i += 4) {
        if (std::memcmp(&image[i], drawn, 4) != 0 && std::memcmp(&image[i], clear, 4) != 0) {
            fail("a pixel at factor 1 is neither clear nor the line colour");
        }
    }
}

// A texture of pseudo-random pixels (a fixed 32-bit LCG from the seed), with runs of clear and
// opaque alpha among the rest.
void make_texture(int width, int height, std::uint8_t seed, ostrel::TextureImage* texture) {
    texture->width = width;
    texture->height = height;
    texture->rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    std::uint32_t state = 0x9E3779B9u ^ seed;
    for (std::size_t i = 0; i < texture->rgba.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        std::uint8_t value = static_cast<std::uint8_t>(state >> 24);
        if (i % 4 == 3 && (state >> 8 & 3) != 0) value = (state >> 10 & 1) != 0 ? 255 : 0;
        texture->rgba[i] = value;
    }
}

// Rows of an image held whole, for the PNG and SVG writers' row sources.
class HeldRows final : public ostrel::RowSource {
public:
    HeldRows(const std::uint8_t* pixels, int width) : pixels_(pixels), stride_(width * 4u) {}
    const std::uint8_t* next_row() override { return pixels_ + stride_ * row_++; }

private:
    const std::uint8_t* pixels_;
    std::size_t stride_;
    std::size_t row_ = 0;
};

// The image laid over the texture: pixel for pixel where the texture's size is the image's,
// every pixel opaque where its alpha is ignored, the texture where the wire is clear and the
// wire where it is opaque.
std::vector<std::uint8_t> check_underlaid(const std::vector<std::uint8_t>& wire,
                                          const ostrel::CanvasPlacement& placement,
                                          const ostrel::TextureImage& texture,
                                          ostrel::TextureAlpha alpha) {
    HeldRows rows(wire.data(), placement.width);
    ostrel::UnderlaidRows underlaid(rows, texture, placement.width, placement.height, alpha);
    ostrel::TextureResampler resampled(texture, placement.width, placement.height);
    std::vector<std::uint8_t> image;
    const std::size_t stride = static_cast<std::size_t>(placement.width) * 4;
    for (int y = 0; y < placement.height; ++y) {
        const std::uint8_t* out = underlaid.next_row();
        const std::uint8_t* under = resampled.next_row();
        const std::uint8_t* over = wire.data() + stride * static_cast<std::size_t>(y);
        if (texture.width == placement.width && texture.height == placement.height &&
            std::memcmp(under, texture.rgba.data() + stride * static_cast<std::size_t>(y),
                        stride) != 0) {
            fail("a texture of the image's size is not taken as it is");
        }
        for (std::size_t x = 0; x < stride; x += 4) {
            const bool opaque = alpha == ostrel::TextureAlpha::kIgnore;
            if (opaque && out[x + 3] != 255) fail("an opaque texture gives a clear pixel");
            if (over[x + 3] == 0 && (opaque || under[3] != 0) &&
                std::memcmp(out + x, under, 3) != 0) {
                fail("a clear wire pixel does not show the texture");
            }
            if (over[x + 3] == 255 && std::memcmp(out + x, over + x, 4) != 0) {
                fail("an opaque wire pixel does not cover the texture");
            }
            under += 4;
        }
        image.insert(image.end(), out, out + stride);
    }
    return image;
}

// Fills the options from the first bytes through the option pass, as a command line would, and
// the placement of the image from the bytes after them.
std::size_t read_options(const std::uint8_t* data, std::size_t size,
                         ostrel::ConversionOptions* options, ostrel::CanvasPlacement* placement,
                         bool* svg, ostrel::TextureImage* texture) {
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
    // The width in samples (-w) or in output pixels (-px).
    const char* width_word = (data[6] & 0x40) != 0 ? "-px" : "-w";
    std::vector<std::string> args = {"ostrel_wireframe", "-ss", pick(kFactorWords, data[0]),
                                     width_word, width, "-c", color, "-lod",
                                     pick(kLodWords, data[5])};
    if ((data[6] & 0x10) != 0 && size >= used + kFaceBytes) {
        const std::uint8_t* face = data + used;
        used += kFaceBytes;
        char fill[16], overlap[16];
        // Colours in both spellings, "RRGGBB" and "#RRGGBB".
        std::snprintf(fill, sizeof fill, "%s%02x%02x%02x", face[2] & 8 ? "#" : "", face[3],
                      face[4], face[5]);
        std::snprintf(overlap, sizeof overlap, "%02x%02x%02x", face[6], face[7], face[8]);
        args.insert(args.end(), {"-a", pick(kOpacityWords, face[0]), "-fa",
                                 pick(kOpacityWords, face[1])});
        if (face[2] & 1) args.insert(args.end(), {"-fill", fill});
        if (face[2] & 2) args.insert(args.end(), {"-overlap", overlap});
        if (face[2] & 4) args.push_back("-stats");
    }
    std::string size_text;
    if ((data[6] & 0x20) != 0 && size >= used + kPlacementBytes) {
        const std::uint8_t* place = data + used;
        used += kPlacementBytes;
        size_text = std::to_string(1 + place[0] % kLargestSize) + "x" +
                    std::to_string(1 + place[1] % kLargestSize);
        args.insert(args.end(), {"-size", size_text});
        if (place[2] & 1) args.push_back("-flipv");
        // A tile's shift as -udim would take it: columns 0 … 9, rows 0 … −99.
        placement->tile_s = place[3] % 10;
        placement->tile_t = -static_cast<double>(place[3] / 10 % 3);
        *svg = (place[2] & 2) != 0;
        if ((place[2] & 4) != 0 && size >= used + kTextureBytes) {
            const std::uint8_t* under = data + used;
            used += kTextureBytes;
            make_texture(1 + under[0] % kLargestTexture, 1 + under[1] % kLargestTexture,
                         under[2], texture);
            // The file is never opened here: the texture is made in memory.
            args.insert(args.end(), {"-under", "texture.png"});
            if (under[3] & 1) args.push_back("-underalpha");
        }
    }
    if ((data[6] & 0x80) != 0 && size >= used + kCheckBytes) {
        const std::uint8_t* check = data + used;
        used += kCheckBytes;
        // -islands beside -fill is refused by the run; the option pass alone would take both.
        if ((check[0] & 1) != 0 && std::find(args.begin(), args.end(), "-fill") == args.end()) {
            args.push_back("-islands");
        }
        char shade[16];
        std::snprintf(shade, sizeof shade, "%02x00%02x", check[0], check[1]);
        if ((check[0] & 2) != 0) args.insert(args.end(), {"-border", shade});
        if ((check[0] & 4) != 0) args.insert(args.end(), {"-gap", pick(kGapWords, check[1])});
        if ((check[0] & 8) != 0) args.push_back("-json");
        if ((check[0] & 16) != 0) args.insert(args.end(), {"-check", pick(kRuleWords, check[2])});
        if ((check[0] & 32) != 0) args.insert(args.end(), {"-gapc", shade});
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    *options = ostrel::parse_command_line(static_cast<int>(argv.size()), argv.data()).options;
    placement->flip_v = options->flip_v;
    return used;
}

// What the analysis must give whatever the layout: every triangle in an island numbered 1 to
// the count, border edges on real triangles, gaps above 0 with the least of them first, and a
// mark for each pair closer than -gap.
void check_analysis(const ostrel::FileAnalysis& analysis, const ostrel::ImageAnalysis& image,
                    std::size_t triangles, const ostrel::ConversionOptions& options) {
    if (!analysis.has_islands) return;
    const ostrel::IslandMap& islands = analysis.islands;
    if (islands.island.size() != triangles || islands.count > triangles) {
        fail("islands do not number the triangles");
    }
    for (const std::uint32_t island : islands.island) {
        if (island < 1 || island > islands.count) fail("a triangle outside every island");
    }
    for (const ostrel::BorderEdge& edge : islands.border) {
        if (edge.triangle >= triangles || edge.edge < 0 || edge.edge > 2) {
            fail("a border edge of no triangle");
        }
    }
    if (!image.has_gaps) return;
    const ostrel::GapResult& gaps = image.gaps;
    if (gaps.has_least && !(gaps.least > 0.0 && gaps.least_a < gaps.least_b)) {
        fail("the least gap is not above 0 between two islands in order");
    }
    for (const ostrel::IslandGap& gap : gaps.close) {
        if (!(gap.gap > 0.0 && gap.gap < options.gap_limit) || gap.a >= gap.b ||
            !gaps.has_least || gap.gap < gaps.least) {
            fail("a close pair of islands that is not closer than the limit, or closer than the "
                 "least gap");
        }
    }
    if (image.marks.size() != gaps.close.size()) fail("not one mark for each close pair");
}

// The gap search shared among walkers gives, pair for pair, what one walker gives.
void check_shared_walk(const ostrel::Layout& layout, std::size_t triangles,
                       const ostrel::IslandMap& islands, const ostrel::CanvasPlacement& placement,
                       const ostrel::ConversionOptions& options) {
    const double limit = options.gap_limit > 0.0 ? options.gap_limit : 1.0;
    const ostrel::GapResult one = ostrel::find_closest_islands(
        layout.uv.data(), triangles, islands, placement, nullptr, limit, 1);
    const ostrel::GapResult shared = ostrel::find_closest_islands(
        layout.uv.data(), triangles, islands, placement, nullptr, limit, 3);
    const auto same = [](const ostrel::IslandGap& p, const ostrel::IslandGap& q) {
        return p.a == q.a && p.b == q.b && p.gap == q.gap && p.triangle_a == q.triangle_a &&
               p.triangle_b == q.triangle_b && p.a_x == q.a_x && p.a_y == q.a_y &&
               p.b_x == q.b_x && p.b_y == q.b_y;
    };
    if (one.has_least != shared.has_least ||
        (one.has_least && (one.least != shared.least || one.least_a != shared.least_a ||
                           one.least_b != shared.least_b)) ||
        one.close.size() != shared.close.size() ||
        !std::equal(one.close.begin(), one.close.end(), shared.close.begin(), same)) {
        fail("the gap search shared among walkers differs from one walker's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ostrel::ConversionOptions options;
    ostrel::CanvasPlacement placement;
    bool svg = false;
    ostrel::TextureImage texture;
    const std::size_t used = read_options(data, size, &options, &placement, &svg, &texture);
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
    if (layout.uv.size() < 6) return 0;
    if (options.sized) {
        placement.width = options.width;
        placement.height = options.height;
    } else {
        if (layout.texture_size < 1) return 0;
        placement.width = placement.height =
            layout.texture_size < kLargestSize ? layout.texture_size : kLargestSize;
    }

    const int band_rows = (flags & 0x0E) == 0 ? 0 : settings.supersample * ((flags >> 1) & 7);
    const ostrel::Lookahead lookahead =
        (flags & 1) != 0 ? ostrel::Lookahead::kWorkerThread : ostrel::Lookahead::kOnDemand;
    // The UV checks as the conversion makes them: the file's islands, the image's gaps, the
    // looks they give the drawing, and the figures.
    const std::size_t triangles = layout.uv.size() / 6;
    ostrel::FileAnalysis analysis;
    ostrel::ImageAnalysis gaps;
    ostrel::ImageJob job;
    job.placement = placement;
    job.style = ostrel::wireframe_style(settings);
    ostrel::Failures failures;
    if (!ostrel::analyse_file("fuzz", layout, triangles, options, &analysis, &failures)) {
        fail("the islands of a small layout could not be found");
    }
    if (!ostrel::analyse_image("fuzz", layout, triangles, analysis, job, options, &gaps,
                               &failures)) {
        fail("the gaps of a small layout could not be measured");
    }
    check_analysis(analysis, gaps, triangles, options);
    if (analysis.has_islands) {
        check_shared_walk(layout, triangles, analysis.islands, placement, options);
    }
    const ostrel::TriangleLooks looks = ostrel::image_looks(analysis, gaps);

    ostrel::test::FaceCoverage band_coverage, whole_coverage;
    const std::vector<std::uint8_t> bands = ostrel::test::render_in_bands(
        layout.uv, placement, settings, looks, band_rows, lookahead,
        options.stats ? &band_coverage : nullptr);
    const std::vector<std::uint8_t> whole = ostrel::test::render_whole_canvas(
        layout.uv, placement, settings, looks, &whole_coverage);
    const auto bytes = static_cast<std::size_t>(placement.width) * placement.height * 4;
    if (bands.size() != bytes) fail("the image is not width × height pixels");
    if (bands != whole) fail("band rendering differs from the whole-canvas rendering");
    if (options.stats && (band_coverage.covered != whole_coverage.covered ||
                          band_coverage.overlapped != whole_coverage.overlapped)) {
        fail("band rendering counts other covered or overlapped samples");
    }
    if (whole_coverage.overlapped > whole_coverage.covered) fail("more overlapped than covered");
    if (options.json || !options.checks.empty()) {
        ostrel::UvReport report;
        report.covered = whole_coverage.covered;
        report.overlapped = whole_coverage.overlapped;
        report.samples = static_cast<std::uint64_t>(placement.width) * settings.supersample *
                         static_cast<std::uint64_t>(placement.height) * settings.supersample;
        ostrel::JsonImage record;
        record.input = "fuzz";
        record.figures = ostrel::image_figures(report, layout, analysis, gaps, job);
        record.violations = ostrel::evaluate_checks(options.checks, record.figures);
        const std::string line = ostrel::json_image_line(record);
        if (line.empty() || line.front() != '{' || line.back() != '\n' ||
            line.find('\n') != line.size() - 1) {
            fail("the JSON record is not one object on one line");
        }
    }
    if (settings.supersample == 1 && !settings.fill && !settings.overlap && !looks.any()) {
        check_unreduced_pixels(bands, settings.line_color,
                               ostrel::opacity_byte(settings.line_opacity));
    }
    const bool underlaid = options.under.mode == ostrel::UnderOption::Mode::kFile;
    const ostrel::TextureAlpha under_alpha =
        options.under.keep_alpha ? ostrel::TextureAlpha::kKeep : ostrel::TextureAlpha::kIgnore;
    const std::vector<std::uint8_t> image =
        underlaid ? check_underlaid(bands, placement, texture, under_alpha) : bands;
    if (svg) {
        std::FILE* sink = std::fopen("/dev/null", "wb");
        if (sink == nullptr) return 0;
        std::optional<ostrel::SystemError> error;
        std::optional<ostrel::TextureRows> under;
        if (underlaid) under.emplace(texture, placement.width, placement.height, under_alpha);
        const bool written =
            ostrel::write_svg(sink, layout.uv.data(), layout.uv.size() / 6, placement,
                              ostrel::svg_style(ostrel::wireframe_style(settings)), &error,
                              looks, under ? &*under : nullptr);
        std::fclose(sink);
        if (!written) fail("the SVG document could not be written");
    }
    std::string err;
    if (!ostrel::test::write_png_image(image.data(), placement.width, placement.height,
                                       "/dev/null", &err)) {
        fail("the PNG could not be encoded");
    }
    return 0;
}
