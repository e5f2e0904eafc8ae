// Command-line parsing: a help and a version pass over every argument, then one option pass.
#include "cli/options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "output/output_name.h"

namespace ostrel {
namespace {

constexpr const char* kLayoutInfix = ".dds.csv";

// The option words. A word that takes a value takes the next argument, whatever it looks like.
struct OptionWord {
    const char* word;
    bool takes_value;
};
constexpr OptionWord kOptionWords[] = {
    {"-ss", true},      {"-w", true},    {"-c", true},       {"-lod", true},
    {"-o", true},       {"-a", true},    {"-fill", true},    {"-fa", true},
    {"-overlap", true}, {"-stats", false}, {"-flipv", false}, {"-size", true},
    {"-udim", false},   {"-svg", false},     {"-j", true},
    {"--version", false},  // answered before the option pass; here only so it is no stray
};

// An opacity as -a and -fa read it: as strtod reads it, where text that does not begin with a
// number, and NaN, give the default, and the result is held to 0 … 1.
double parse_opacity(const char* text, double fallback) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || std::isnan(value)) return fallback;
    return std::clamp(value, 0.0, 1.0);
}

// A word without a value.
void apply_flag(const char* word, ConversionOptions* options) {
    if (std::strcmp(word, "-stats") == 0) options->stats = true;
    if (std::strcmp(word, "-flipv") == 0) options->flip_v = true;
    if (std::strcmp(word, "-udim") == 0) options->udim = true;
    if (std::strcmp(word, "-svg") == 0) options->svg = true;
}

// "-size N" or "-size WxH": W as lenient_atoi reads it; H the same from the text after an "x"
// or "X" that follows W's digits at once ("8x" gives H = 0), otherwise H = W.
void parse_size(const char* text, ConversionOptions* options) {
    char* end = nullptr;
    std::strtoll(text, &end, 10);  // only to find where W's digits end
    options->sized = true;
    options->width = lenient_atoi(text);
    options->height = (*end == 'x' || *end == 'X') ? lenient_atoi(end + 1) : options->width;
}

const OptionWord* find_option_word(const char* arg) {
    for (const OptionWord& option : kOptionWords) {
        if (std::strcmp(arg, option.word) == 0) return &option;
    }
    return nullptr;
}

bool is_exactly(int argc, const char* const* argv, std::initializer_list<const char*> words) {
    for (int i = 1; i < argc; ++i) {
        for (const char* word : words) {
            if (std::strcmp(argv[i], word) == 0) return true;
        }
    }
    return false;
}

void apply_option(const char* word, const char* value, ConversionOptions* options) {
    RenderSettings* settings = &options->render;
    if (std::strcmp(word, "-ss") == 0) {
        const int factor = lenient_atoi(value);
        settings->supersample = (factor == 1 || factor == 2 || factor == 4) ? factor : 4;
    } else if (std::strcmp(word, "-w") == 0) {
        // atof's result, spelled as strtod: mingw-w64 maps strtod to its own C99 parser,
        // while msvcrt's atof reads no "inf", "nan" or hexadecimal. No locale is set: '.' is
        // the decimal point.
        settings->line_width = std::strtod(value, nullptr);
    } else if (std::strcmp(word, "-c") == 0) {
        parse_hex_color(&settings->line_color, value);
    } else if (std::strcmp(word, "-lod") == 0) {
        const int lod = std::strcmp(value, "all") == 0 ? -1 : lenient_atoi(value);
        options->lod_filter = lod < 0 ? -1 : lod;
    } else if (std::strcmp(word, "-a") == 0) {
        settings->line_opacity = parse_opacity(value, 1.0);
    } else if (std::strcmp(word, "-fill") == 0) {
        settings->fill = true;
        parse_hex_color(&settings->fill_color, value);
    } else if (std::strcmp(word, "-fa") == 0) {
        settings->fill_opacity = parse_opacity(value, 0.5);
    } else if (std::strcmp(word, "-overlap") == 0) {
        settings->overlap = true;
        parse_hex_color(&settings->overlap_color, value);
    } else if (std::strcmp(word, "-size") == 0) {
        parse_size(value, options);
    } else if (std::strcmp(word, "-o") == 0) {
        // The whole value replaces the earlier one, cut to its first kMaxOutputPathBytes bytes.
        options->output_path.assign(value, std::min(std::strlen(value), kMaxOutputPathBytes));
    }
}

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

bool is_help_request(int argc, const char* const* argv) {
    return is_exactly(argc, argv, {"-h", "--help"});
}

bool is_version_request(int argc, const char* const* argv) {
    return is_exactly(argc, argv, {"--version"});
}

// The processors the system reports, at least 1.
int processors() {
    const unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : static_cast<int>(std::min(count, 1024u));
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    line.jobs = processors();
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (const OptionWord* option = find_option_word(arg)) {
            if (!option->takes_value) {
                apply_flag(arg, &line.options);
                continue;
            }
            if (i + 1 < argc && std::strcmp(arg, "-j") == 0) {
                // Read as -ss is read, and never refused: below 1 means one at a time.
                line.jobs = std::max(1, lenient_atoi(argv[++i]));
            } else if (i + 1 < argc) {
                apply_option(arg, argv[++i], &line.options);
            } else {
                line.complaints.push_back(printable(arg) + ": missing value, ignored\n");
            }
            continue;
        }
        const bool names_layout = std::strstr(arg, kLayoutInfix) != nullptr;
        if (names_layout) {
            line.paths.push_back(arg);
            line.named_anything = true;
        } else if (arg[0] == '-') {
            line.complaints.push_back(printable(arg) + ": unknown option, ignored\n");
        } else {
            line.named_anything = true;
            ++line.refused_arguments;
            line.complaints.push_back(printable(arg) +
                                      ": not a layout file (the name must contain .dds.csv)\n");
        }
    }
    return line;
}

void parse_hex_color(std::uint32_t* color, const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (std::isspace(*p)) ++p;
    if (*p == '#') ++p;  // "#RRGGBB"; before it was read, a "#" converted nothing
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    bool converted = false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        converted = true;  // "0x" with no digit after it reads as 0
        p += 2;
    }
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; std::isxdigit(*p); ++p) {
        converted = true;
        if (overflow) continue;
        magnitude = magnitude * 16 + static_cast<std::uint64_t>(hex_digit_value(*p));
        overflow = magnitude > 0xFFFFFFFFu;
    }
    std::uint32_t value = 0xFFFFFF;
    if (converted) {
        // As a 32-bit strtoul: too many bits give the maximum, whatever the sign.
        value = overflow ? 0xFFFFFFFFu : static_cast<std::uint32_t>(magnitude);
        if (negative && !overflow) value = 0u - value;
    }
    *color = value & 0xFFFFFFu;
}

int lenient_atoi(const char* text) {
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace ostrel
