// The option table, and the help text laid out from it in two aligned columns.
#include "cli/option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli/options.h"

namespace ostrel {
namespace {

// An opacity as -a and -fa read it: as strtod reads it, where text that does not begin with a
// number, and NaN, give the default, and the result is held to 0 … 1.
double parse_opacity(const char* text, double fallback) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || std::isnan(value)) return fallback;
    return std::clamp(value, 0.0, 1.0);
}

// "-size N" or "-size WxH": W as lenient_atoi reads it; H the same from the text after an "x"
// or "X" that follows W's digits at once ("8x" gives H = 0), otherwise H = W.
void read_size(const char* text, CommandLine* line) {
    char* end = nullptr;
    std::strtoll(text, &end, 10);  // only to find where W's digits end
    ConversionOptions& options = line->options;
    options.sized = true;
    options.width = lenient_atoi(text);
    options.height = (*end == 'x' || *end == 'X') ? lenient_atoi(end + 1) : options.width;
}

void read_supersample(const char* text, CommandLine* line) {
    const int factor = lenient_atoi(text);
    line->options.render.supersample = (factor == 1 || factor == 2 || factor == 4) ? factor : 4;
}

void read_width(const char* text, CommandLine* line) {
    // atof's result, spelled as strtod: mingw-w64 maps strtod to its own C99 parser, while
    // msvcrt's atof reads no "inf", "nan" or hexadecimal. No locale is set: '.' is the decimal
    // point.
    line->options.render.line_width = std::strtod(text, nullptr);
}

void read_color(const char* text, CommandLine* line) {
    parse_hex_color(&line->options.render.line_color, text);
}

void read_lod(const char* text, CommandLine* line) {
    const int lod = std::strcmp(text, "all") == 0 ? -1 : lenient_atoi(text);
    line->options.lod_filter = lod < 0 ? -1 : lod;
}

void read_output(const char* text, CommandLine* line) {
    // The whole value replaces the earlier one, cut to its first kMaxOutputPathBytes bytes.
    line->options.output_path.assign(text, std::min(std::strlen(text), kMaxOutputPathBytes));
}

void read_line_opacity(const char* text, CommandLine* line) {
    line->options.render.line_opacity = parse_opacity(text, 1.0);
}

void read_fill(const char* text, CommandLine* line) {
    line->options.render.fill = true;
    parse_hex_color(&line->options.render.fill_color, text);
}

void read_fill_opacity(const char* text, CommandLine* line) {
    line->options.render.fill_opacity = parse_opacity(text, 0.5);
}

void read_overlap(const char* text, CommandLine* line) {
    line->options.render.overlap = true;
    parse_hex_color(&line->options.render.overlap_color, text);
}

void read_jobs(const char* text, CommandLine* line) {
    // Read as -ss is read, and never refused: below 1 means one at a time.
    line->jobs = std::max(1, lenient_atoi(text));
}

void set_stats(const char*, CommandLine* line) { line->options.stats = true; }
void set_flip(const char*, CommandLine* line) { line->options.flip_v = true; }
void set_udim(const char*, CommandLine* line) { line->options.udim = true; }
void set_svg(const char*, CommandLine* line) { line->options.svg = true; }

constexpr OptionSpec kOptions[] = {
    {"-ss", "N", "supersampling (1,2,4)", "[default: 1]",
     "Draws each output pixel as N × N samples and averages them, for soft edges: 1, 2 or 4; "
     "any other value is read as 4.",
     "1 2 4", read_supersample},
    {"-w", "value", "line width", "[default: 1.0]",
     "The line width: the brush radius is trunc(N × value × 0.5 + 0.5) samples at factor N. "
     "A negative or NaN width draws no lines.",
     nullptr, read_width},
    {"-c", "RRGGBB", "line color in hex", "[default: 00FFFF]",
     "The line colour as six hex digits, with or without a leading #.", nullptr, read_color},
    {"-lod", "N", "render only specific LOD N (e.g. -lod 0)", "[default: all LODs]",
     "Draws only the corners of level of detail N (the third field of a corner line); all "
     "draws every level.",
     "all", read_lod, "-lod all", "render all LODs (same as default)"},
    {"-o", "file", "output filename (or - for stdout)", nullptr,
     "Writes the image to file instead of the name derived from the input's; - writes it to "
     "standard output.",
     nullptr, read_output},
    {"-a", "A", "line opacity, 0 to 1", "[default: 1]", "The lines' opacity, from 0 to 1.",
     nullptr, read_line_opacity},
    {"-fill", "C", "fill the faces with color C (RRGGBB)", nullptr,
     "Fills every face with colour C at the fill opacity; stacked faces grow more opaque.",
     nullptr, read_fill},
    {"-fa", "A", "fill opacity, 0 to 1", "[default: 0.5]",
     "The share of what is left that each face covering a sample adds, from 0 to 1.", nullptr,
     read_fill_opacity},
    {"-overlap", "C", "mark overlapping faces with color C", nullptr,
     "Paints the samples that two faces or more cover in colour C, opaque.", nullptr,
     read_overlap},
    {"-stats", nullptr, "print a UV report line for each image", nullptr,
     "After each image, prints its triangles, degenerate and mirrored triangles, corners "
     "outside 0..1, and the shares of the image that faces cover and overlap.",
     nullptr, set_stats},
    {"-flipv", nullptr, "v runs up: flip the layout vertically", nullptr,
     "Draws each corner at 1 - v: for layouts whose v runs up.", nullptr, set_flip},
    {"-size", "WxH", "output size, N or WxH", "[default: texture size]",
     "The output's size in pixels, N × N or W × H, 1 to 16384 a side, whatever the texture "
     "size the layout gives.",
     nullptr, read_size},
    {"-udim", nullptr, "one image per UDIM tile (name.1001.dds.png)", nullptr,
     "Writes one image per UDIM tile that holds a triangle (1001 to 1999), each named with "
     "its tile number.",
     nullptr, set_udim},
    {"-svg", nullptr, "write SVG instead of PNG", nullptr,
     "Writes an SVG document instead of a PNG image.", nullptr, set_svg},
    {"-j", "N", "convert N layouts at once", "[default: processors]",
     "Converts up to N inputs at once; the output is the same as one at a time.", nullptr,
     read_jobs},
    {"--version", nullptr, "print the version and exit", nullptr,
     "Prints the version and exits.", nullptr, nullptr},
};

// One help line: the usage in a column of ten, the text, and the default in a column of its
// own.
std::string help_line(const char* usage, const char* text, const char* default_help) {
    std::string line = "  ";
    line += usage;
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    line += ' ';
    line += text;
    if (default_help != nullptr) {
        line.resize(std::max<std::size_t>(line.size(), 55), ' ');
        line += default_help;
    }
    return line + "\n";
}

}  // namespace

std::span<const OptionSpec> option_table() { return kOptions; }

const OptionSpec* find_option(const char* arg) {
    for (const OptionSpec& option : kOptions) {
        if (std::strcmp(arg, option.word) == 0) return &option;
    }
    return nullptr;
}

std::string help_text() {
    std::string text = version_line() + "\nUsage: ostrel_wireframe [options] [file.dds.csv]\n";
    for (const OptionSpec& option : kOptions) {
        std::string usage = option.word;
        if (option.value != nullptr) usage += std::string(" ") + option.value;
        text += help_line(usage.c_str(), option.help, option.default_help);
        if (option.more_usage != nullptr) {
            text += help_line(option.more_usage, option.more_help, nullptr);
        }
    }
    return text;
}

std::string version_line() {
    return std::string("Ostrel Wireframe Generator v") + OSTREL_VERSION + "\n";
}

}  // namespace ostrel
