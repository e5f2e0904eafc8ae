// The option table, and the help text laid out from it in two aligned columns.
#include "cli/option_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/options.h"
#include "plan/output_name.h"

namespace ostrel {
namespace {

// An empty string counts as blank too, so a number that ends right at the terminator passes as
// plain. The cast is needed because isspace is undefined for a negative char, which a byte above
// 127 may be.
bool only_blanks(const char* p) {
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    return *p == '\0';
}

// Says once that the option's value was read otherwise than it looks: "<word> <value>: <what>".
void warn(CommandLine* line, const char* word, const char* value, const std::string& what) {
    // The message is only gathered here, newline included, and reading goes on; read_checks puts a
    // rule list it can't read into errors instead.
    line->complaints.push_back(std::string(word) + " " + printable(value) + ": " + what + "\n");
}

// %g keeps six significant digits, so 0.12345678 is quoted as 0.123457. That is enough for a
// message; the option itself keeps the full double. The longest such text is well under 32 bytes.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The mask keeps the result to six digits, which with the terminator fit the eight bytes. Without
// it a value above FFFFFF would print more digits than the messages promise.
std::string hex6(std::uint32_t color) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(color & 0xFFFFFFu));
    return text;
}

// A colour as parse_hex_color reads it, with a warning where that is not six hex digits.
void read_color_value(const char* word, const char* text, std::uint32_t* color,
                      CommandLine* line) {
    // The colour is settled here. All that follows walks the same text a second time just to
    // choose a message, and the messages quote *color after this call, so they name the value
    // really stored.
    parse_hex_color(color, text);
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    // The walk accepts its prefixes in a fixed order: blanks, one #, one sign, then 0x. So #ff8800
    // and 0xff8800 both leave six digits to count and pass without a word.
    if (*p == '#') ++p;
    const bool signed_value = *p == '+' || *p == '-';
    if (signed_value) ++p;
    bool converted = false;
    // p[1] may be read because p[0] is already known not to be the terminator. A bare 0x counts as
    // converted although no digit follows, so it gets the "read as" message and not the "not a hex
    // colour" one.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        converted = true;
        p += 2;
    }
    const char* digits = p;
    while (std::isxdigit(static_cast<unsigned char>(*p))) ++p;
    const auto count = static_cast<std::size_t>(p - digits);
    converted = converted || count > 0;
    if (!converted) {
        warn(line, word, text, "not a hex colour, used " + hex6(*color));
        return;
    }
    // Silence needs all three: exactly six digits, no sign, and at most blanks after them. ff88001
    // has seven digits and -ff8800 has a sign, so both go on to the warning.
    if (count == 6 && !signed_value && only_blanks(p)) return;
    std::string what = "read as " + hex6(*color);
    // Three digits look like the short form used in style sheets. The hint spells out the doubled
    // digits, F80 giving "(six digits: ff8800)", but it only extends the message; *color stays as
    // it was read.
    if (count == 3 && !signed_value && only_blanks(p)) {
        what += " (six digits: ";
        for (std::size_t i = 0; i < 3; ++i) {
            const auto c = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])));
            what += c;
            what += c;
        }
        what += ")";
    }
    warn(line, word, text, what);
}

// An opacity as -a and -fa read it: as strtod reads it, where text that does not begin with a
// number, and NaN, give the default, and the result is held to 0 … 1; said when it is not
// plainly a number from 0 to 1.
double read_opacity(const char* word, const char* text, double fallback, CommandLine* line) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // NaN has to be caught before the range tests: each comparison with it is false, so it would
    // pass them both and clamp would hand it back. The first half covers text where strtod
    // consumed nothing.
    if (end == text || std::isnan(value)) {
        warn(line, word, text, "not a number, used " + number_text(fallback));
        return fallback;
    }
    // The range is tested before the trailing text, so one value gives one message at most: 50% is
    // read as 50 and is said to be above 1, while 0.5x is in range and is said to be read as 0.5.
    if (value > 1.0) {
        warn(line, word, text, "above 1, used 1");
    } else if (value < 0.0) {
        warn(line, word, text, "below 0, used 0");
    } else if (!only_blanks(end)) {
        warn(line, word, text, "read as " + number_text(value));
    }
    return std::clamp(value, 0.0, 1.0);
}

// An integer as lenient_atoi reads it, with the text after its digits.
int read_integer(const char* text, bool* digits, bool* rest) {
    // strtoll serves only to find where the digits end; its value is dropped and the result comes
    // from lenient_atoi. For text without a number it leaves end at the start, so abc gives digits
    // false and rest true, while an empty text gives both false. Callers that must notice the
    // empty case have to test digits as well.
    char* end = nullptr;
    std::strtoll(text, &end, 10);
    *digits = end != text;
    *rest = !only_blanks(end);
    return lenient_atoi(text);
}

// "-size N" or "-size WxH": W as lenient_atoi reads it; H the same from the text after an "x"
// or "X" that follows W's digits at once ("8x" gives H = 0), otherwise H = W.
void read_size(const char* word, const char* text, CommandLine* line) {
    char* end = nullptr;
    std::strtoll(text, &end, 10);  // only to find where W's digits end
    ConversionOptions& options = line->options;
    // Set whatever the text holds, so a value that reads badly still replaces the texture size,
    // with a warning. The range of the two sides is not tested here.
    options.sized = true;
    options.width = lenient_atoi(text);
    bool plain = end != text;
    // The x must stand directly after the digits. 800x600 gives 800 and 600; in "512 x 256" the
    // digits end at a blank, so the other branch takes 512 for both sides and the warning says
    // 512x512.
    if (*end == 'x' || *end == 'X') {
        char* height_end = nullptr;
        std::strtoll(end + 1, &height_end, 10);
        // height_end equal to end + 1 means that no digits followed the x. A width without digits
        // has already made plain false, so x600 is warned about although its height reads well.
        plain = plain && height_end != end + 1 && only_blanks(height_end);
        options.height = lenient_atoi(end + 1);
    } else {
        plain = plain && only_blanks(end);
        options.height = options.width;
    }
    if (!plain) {
        warn(line, word, text,
             "read as " + std::to_string(options.width) + "x" + std::to_string(options.height));
    }
}

void read_supersample(const char* word, const char* text, CommandLine* line) {
    bool digits = false, rest = false;
    const int factor = read_integer(text, &digits, &rest);
    // A factor that is not kept becomes 4, not the nearest one: 3 and 100 both give 4. With 2x the
    // factor 2 is kept and only the trailing x is reported.
    const bool kept = factor == 1 || factor == 2 || factor == 4;
    line->options.render.supersample = kept ? factor : 4;
    if (!kept) {
        warn(line, word, text, "used 4");
    } else if (rest) {
        warn(line, word, text, "read as " + std::to_string(factor));
    }
}

// A line width as atof reads it, said where it draws nothing or is not plainly a number.
void read_line_width(const char* word, const char* text, bool in_pixels, CommandLine* line) {
    // atof's result, spelled as strtod: mingw-w64 maps strtod to its own C99 parser, while
    // msvcrt's atof reads no "inf", "nan" or hexadecimal. No locale is set: '.' is the decimal
    // point.
    char* end = nullptr;
    const double width = std::strtod(text, &end);
    // The width is stored as read, negative and NaN included; the messages below only tell what
    // will come of it. Width and unit are written together, so the later of -w and -px replaces
    // both and a number is never paired with the other option's unit.
    line->options.render.line_width = width;
    line->options.render.width_in_pixels = in_pixels;
    if (end == text) {
        warn(line, word, text, "not a number, used 0");
    } else if (std::isnan(width)) {
        // Tested before the sign, since NaN < 0.0 is false and the value would otherwise be
        // reported as an ordinary number or not at all.
        warn(line, word, text, "not a number, nothing is drawn");
    } else if (width < 0.0) {
        // The two units differ below zero. By the table's description -px holds its radius at 0 or
        // more, so W = -1 at factor 1 still gives a line one sample wide, while a negative -w
        // gives no line.
        warn(line, word, text,
             in_pixels ? "negative width, drawn as thin as the factor allows"
                       : "negative width, nothing is drawn");
    } else if (!only_blanks(end)) {
        warn(line, word, text, "read as " + number_text(width));
    }
}

// The table holds plain function pointers of one signature, with no room for the unit. This
// function and read_pixel_width exist to fix that argument.
void read_width(const char* word, const char* text, CommandLine* line) {
    read_line_width(word, text, false, line);
}

void read_pixel_width(const char* word, const char* text, CommandLine* line) {
    read_line_width(word, text, true, line);
}

void read_color(const char* word, const char* text, CommandLine* line) {
    read_color_value(word, text, &line->options.render.line_color, line);
}

void read_lod(const char* word, const char* text, CommandLine* line) {
    // Only the exact lower-case word matches. All goes on to the integer path, where it has no
    // digits and so draws a warning.
    if (std::strcmp(text, "all") == 0) {
        line->options.lod_filter = -1;
        return;
    }
    bool digits = false, rest = false;
    const int lod = read_integer(text, &digits, &rest);
    // Every negative level folds into -1, the same value that the word all stores, so -5 draws all
    // levels. Even a plain -1 is warned about, because it looks like a level and is not one.
    line->options.lod_filter = lod < 0 ? -1 : lod;
    if (!digits || rest || lod < 0) {
        warn(line, word, text, lod < 0 ? "read as all" : "read as " + std::to_string(lod));
    }
}

void read_output(const char*, const char* text, CommandLine* line) {
    line->options.output_path = text;  // the whole value, whatever its length
}

void read_line_opacity(const char* word, const char* text, CommandLine* line) {
    // The fallback, used for text that is no number, repeats the "[default: 1]" of the -a entry
    // below. The two are not linked, so change them together.
    line->options.render.line_opacity = read_opacity(word, text, 1.0, line);
}

void read_fill(const char* word, const char* text, CommandLine* line) {
    // Filling is switched on before the colour is read and stays on if the colour reads badly; the
    // warning then names the colour used. -overlap and -border work the same way.
    line->options.render.fill = true;
    read_color_value(word, text, &line->options.render.fill_color, line);
}

void read_fill_opacity(const char* word, const char* text, CommandLine* line) {
    // This 0.5 is the counterpart of "[default: 0.5]" in the -fa entry and must be kept equal to
    // it by hand.
    line->options.render.fill_opacity = read_opacity(word, text, 0.5, line);
}

void read_overlap(const char* word, const char* text, CommandLine* line) {
    line->options.render.overlap = true;
    read_color_value(word, text, &line->options.render.overlap_color, line);
}

void read_border(const char* word, const char* text, CommandLine* line) {
    line->options.render.border = true;
    read_color_value(word, text, &line->options.render.border_color, line);
}

void read_gap_color(const char* word, const char* text, CommandLine* line) {
    // Unlike -fill, -overlap and -border, this sets a colour and switches nothing on; whether gaps
    // are marked depends on gap_limit, which read_gap sets.
    read_color_value(word, text, &line->options.render.gap_color, line);
}

// -gap N: read as -w is (strtod, text that is no number giving 0); NaN checks nothing, as 0
// does.
void read_gap(const char* word, const char* text, CommandLine* line) {
    char* end = nullptr;
    const double limit = std::strtod(text, &end);
    // Only NaN is replaced. A negative limit such as -3 is stored as it is and without a warning,
    // since by the option's description 0 or less checks nothing.
    line->options.gap_limit = std::isnan(limit) ? 0.0 : limit;
    if (end == text || std::isnan(limit)) {
        warn(line, word, text, "not a number, no gap is checked");
    } else if (!only_blanks(end)) {
        warn(line, word, text, "read as " + number_text(limit));
    }
}

// -check RULES: an unknown rule stops the run before anything is converted; a limit read
// otherwise than it looks is said, rule by rule, as -w's value is.
void read_checks(const char* word, const char* text, CommandLine* line) {
    std::string err;
    // Repeated -check options gather in one list. Remembering the old size makes the loop below
    // look only at the rules this value added; with two rules already there it starts at index 2,
    // so earlier rules are not warned about twice.
    const std::size_t before = line->options.checks.size();
    if (!parse_check_rules(text, &line->options.checks, &err)) {
        line->errors.push_back(printable(err) + "\n");
        return;
    }
    for (std::size_t i = before; i < line->options.checks.size(); ++i) {
        const CheckRule& rule = line->options.checks[i];
        // number is tested before plain, so a rule gets one message at most. The message quotes
        // the rule's own text and not the whole list, which tells the user which of several rules
        // is meant.
        if (!rule.number) {
            warn(line, word, rule.item.c_str(), "not a number, read as 0");
        } else if (!rule.plain) {
            warn(line, word, rule.item.c_str(), "read as " + format_shortest(rule.limit));
        }
    }
}

void read_jobs(const char* word, const char* text, CommandLine* line) {
    // Read as -ss is read, and never refused: below 1 means one at a time.
    bool digits = false, rest = false;
    const int jobs = read_integer(text, &digits, &rest);
    // Stored before the messages are made, since the first one quotes the stored value: -2x is
    // reported as read as 1, not as -2. No upper bound is applied here.
    line->jobs = std::max(1, jobs);
    if (!digits || rest) {
        warn(line, word, text, "read as " + std::to_string(line->jobs));
    } else if (jobs < 1) {
        warn(line, word, text, "used 1");
    }
}

// "-uv N": a set by its index when the value is all digits; any other value names the set.
void read_uv_set(const char* word, const char* text, CommandLine* line) {
    ConversionOptions& options = line->options;
    // strspn equals strlen when every character is a digit. An empty text would pass as well, 0
    // being equal to 0, so it is ruled out first. A sign or a blank makes the value a name: -1
    // looks for a set called -1.
    const bool index = *text != '\0' && std::strspn(text, "0123456789") == std::strlen(text);
    // Index and name are both assigned on each call, so a later -uv leaves nothing of an earlier
    // one behind: map1 after 2 puts the index back to 0.
    options.uv_index = index ? lenient_atoi(text) : 0;
    options.uv_name = index ? "" : text;
    if (*text == '\0') warn(line, word, text, "read as 0");
}

void read_split(const char* word, const char* text, CommandLine* line) {
    constexpr struct {
        const char* name;
        PartSplit split;
    } kSplits[] = {
        {"material", PartSplit::kMaterial}, {"mesh", PartSplit::kMesh}, {"none", PartSplit::kNone}};
    for (const auto& split : kSplits) {
        if (std::strcmp(text, split.name) == 0) {
            line->options.split = split.split;
            return;
        }
    }
    // Assigned explicitly, not left alone, so that an unknown word after an earlier -split mesh
    // gives material, as the warning says. The words match exactly, capitals included.
    line->options.split = PartSplit::kMaterial;
    warn(line, word, text, "not material, mesh or none, read as material");
}

// -under FILE, or -under auto; the later -under wins.
void read_under(const char*, const char* text, CommandLine* line) {
    UnderOption& under = line->options.under;
    if (std::strcmp(text, "auto") == 0) {
        under.mode = UnderOption::Mode::kAuto;
        // Cleared so that an earlier -under FILE leaves no stale name beside the automatic mode. A
        // texture really called auto has to be given with a path, such as ./auto.
        under.file.clear();
    } else {
        under.mode = UnderOption::Mode::kFile;
        under.file = text;  // the whole value, as -o takes its
    }
}

void set_under_alpha(const char*, const char*, CommandLine* line) {
    // Kept apart from the mode and the file, which read_under sets without touching this flag, so
    // -underalpha may stand before or after -under.
    line->options.under.keep_alpha = true;
}

// The readers of words without a value ignore both strings; the value they get is null. Each only
// sets a flag to true, so repeating the word changes nothing, and no reader here clears such a
// flag again.
void set_stats(const char*, const char*, CommandLine* line) { line->options.stats = true; }
void set_triangle_edges(const char*, const char*, CommandLine* line) {
    line->options.triangle_edges = true;
}
void set_stretch(const char*, const char*, CommandLine* line) {
    line->options.render.stretch = true;
}
void set_flip(const char*, const char*, CommandLine* line) { line->options.flip_v = true; }
void set_udim(const char*, const char*, CommandLine* line) { line->options.udim = true; }
void set_svg(const char*, const char*, CommandLine* line) { line->options.svg = true; }
void set_islands(const char*, const char*, CommandLine* line) {
    line->options.render.islands = true;
}
void set_json(const char*, const char*, CommandLine* line) { line->options.json = true; }
void set_dry_run(const char*, const char*, CommandLine* line) { line->options.dry_run = true; }

// Entries are filled in by position, so they must follow the field order of OptionSpec; those
// without a second form leave its last two fields null. The order here is the order of the help.
// Each reader must be declared above, as its address is taken. --version has no reader, so a
// caller has to test read for null before calling through it.
constexpr OptionSpec kOptions[] = {
    {"-ss", "N", "supersampling (1,2,4)", "[default: 1]",
     "Draws each output pixel as N × N samples and averages them, for soft edges: 1, 2 or 4; "
     "any other value is read as 4.",
     "1 2 4", read_supersample},
    {"-w", "value", "line width", "[default: 1.0]",
     "The line width: the brush radius is trunc(N × value × 0.5 + 0.5) samples at factor N, "
     "so a line is 2r + 1 samples wide. A negative or NaN width draws no lines.",
     nullptr, read_width},
    {"-px", "W", "line width in output pixels, whatever -ss", nullptr,
     "The line width in output pixels: the brush radius is max(0, floor((W × N − 1) / 2 + "
     "0.5)) samples at factor N, the nearest width the factor allows, ties going up. The later "
     "of -w and -px wins.",
     nullptr, read_pixel_width},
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
    {"-islands", nullptr, "fill each UV island with its own color", nullptr,
     "Fills each island (triangles joined through shared edges) at the fill opacity in its own "
     "colour: island k takes colour (k - 1) mod 12 of e6194b 3cb44b ffe119 4363d8 f58231 "
     "911eb4 42d4f4 f032e6 bfef45 fabed4 469990 dcbeff. Where faces stack, the last one gives "
     "the colour. Not with -fill.",
     nullptr, set_islands},
    {"-border", "C", "draw border edges (UV seams) in color C", nullptr,
     "Draws the border edges, those with faces on one side only, in colour C instead of the "
     "line colour, as wide and as opaque.",
     nullptr, read_border},
    {"-gap", "N", "mark islands closer than N pixels", nullptr,
     "Marks every pair of islands whose gap (the least distance between them, in output "
     "pixels) is above 0 and below N with a line from the closest point of one to that of the "
     "other, drawn over everything. N is read as -w is; 0 or less checks nothing.",
     nullptr, read_gap},
    {"-gapc", "C", "color of the -gap marks", "[default: FF00FF]",
     "The colour of the -gap marks as six hex digits.", nullptr, read_gap_color},
    {"-stats", nullptr, "print a UV report line for each image", nullptr,
     "After each image, prints its triangles, degenerate and mirrored triangles, corners "
     "outside 0..1, and the shares of the image that faces cover and overlap.",
     nullptr, set_stats},
    {"-json", nullptr, "print one JSON line per image instead of the report", nullptr,
     "Prints one JSON object per image on standard output (JSON Lines) instead of the report "
     "and -stats lines: its input, part, tile, output, size, triangle counts, shares covered "
     "and overlapping, islands, border edges, the least gap and its islands, the lines "
     "skipped and the checks broken. A failed file gives its input and error. Not with -o -.",
     nullptr, set_json},
    {"-check", "RULES", "fail on overlap=P,gap=N,outside=N,...", nullptr,
     "Checks every image against a comma-separated list of rules: overlap=P (at most P "
     "percent overlapping), gap=N (no two islands closer than N pixels), outside=N, "
     "mirrored=N, degenerate=N, islands=N, skipped=N (at most N of each). A broken rule is "
     "said on standard error and the exit status is 3 unless something failed.",
     nullptr, read_checks},
    {"-n", nullptr, "write no image: only the report, -stats, -json, -check", nullptr,
     "Writes no image: prints the report lines (without an output name), -stats, -json and "
     "the checks, with the figures the image would give. -o does not apply.",
     nullptr, set_dry_run},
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
    {"-uv", "N", "meshes: UV set by index, or by name (FBX)", "[default: 0]",
     "The UV set a mesh is drawn from: by its index when N is all digits, otherwise by its "
     "name (only FBX files name their sets). Meshes without the set are left out with a "
     "note; a file in which none has it fails.",
     nullptr, read_uv_set},
    {"-split", "S", "meshes: one image per material, mesh or none", "[default: material]",
     "What makes one image of a mesh: material gives one per material (each has its own "
     "texture), mesh one per object (node name), none one for the whole file.",
     "material mesh none", read_split},
    {"-tris", nullptr, "meshes: draw every triangle edge, not polygons", nullptr,
     "Draws the edges of every triangle of a mesh's polygons, the diagonals of their "
     "triangulation included, instead of the polygons' authored edges.",
     nullptr, set_triangle_edges},
    {"-stretch", nullptr, "meshes: fill faces by area stretch, blue to red", nullptr,
     "Fills every face of a mesh at the fill opacity with the colour of its area distortion "
     "r = (|A_uv| / sum |A_uv|) / (A_3d / sum A_3d) over the image's part: with x = "
     "clamp(log2 r, -1, 1), blue 0000FF at -1 (too little texture), white at 0, red FF0000 at "
     "+1 (too much), each channel linear between and rounded down. Faces without UV or 3D area, "
     "and every face of a layout, take 808080.",
     nullptr, set_stretch},
    {"-under", "image", "draw the lines over the texture in image", nullptr,
     "Lays each image over a texture (DDS, PNG, JPEG, TGA or BMP), resampled to the output's "
     "size when the sizes differ: a box filter when shrinking, bilinear when enlarging. The "
     "texture is opaque unless -underalpha is given. With auto, each layout is drawn over the "
     "texture its name gives (wing.dds.csv over wing.dds, and with -udim each tile over "
     "wing.<tile>.dds); a missing one is noted and the image is drawn without it. An image "
     "file that cannot be read is a failure of each image that needs it. With -svg the texture "
     "is embedded in the document as a PNG.",
     nullptr, read_under, "-under auto", "each layout over its own texture (wing.dds)"},
    {"-underalpha", nullptr, "keep the -under texture's alpha", nullptr,
     "Keeps the -under texture's alpha: the lines are laid over it as it is, and where both "
     "are transparent the image is. Without it the texture is opaque, whatever its alpha "
     "holds.",
     nullptr, set_under_alpha},
    {"-j", "N", "convert N inputs at once (4 per core at most)", "[default: processors]",
     "Converts up to N inputs at once, and never more workers than inputs or four per "
     "processor; the output is the same as one at a time.",
     nullptr, read_jobs},
    {"--version", nullptr, "print the version and exit", nullptr,
     "Prints the version and exits.", nullptr, nullptr},
};

// One help line: the usage in a column of ten, the text, and the default in a column of its
// own.
std::string help_line(const char* usage, const char* text, const char* default_help) {
    std::string line = "  ";
    line += usage;
    // The 12 counts the two leading blanks. The max matters because resize would cut a longer
    // usage: "-ss N" is padded from 7 to 12 characters, while "-check RULES" already makes 14 and
    // pushes its text to the right. Lengths are in bytes, so a non-ASCII character in a usage or
    // help text would shift the columns.
    line.resize(std::max<std::size_t>(line.size(), 12), ' ');
    line += ' ';
    line += text;
    if (default_help != nullptr) {
        // The default starts at offset 55, or one blank after the text where that reaches further.
        // The -ss line is 34 characters long and is padded to 55; the -j line is 58 long, so its
        // default starts at 59.
        line.resize(std::max<std::size_t>(line.size() + 1, 55), ' ');
        line += default_help;
    }
    return line + "\n";
}

}  // namespace

// The span refers to the constant array itself, which lives as long as the program, so callers may
// keep it and pointers into it.
std::span<const OptionSpec> option_table() { return kOptions; }

// The whole word has to match, case included: neither -SS nor -ss=2 finds -ss, so a value must
// come as a separate argument. The result points into the table and is not to be freed.
const OptionSpec* find_option(const char* arg) {
    for (const OptionSpec& option : kOptions) {
        if (std::strcmp(arg, option.word) == 0) return &option;
    }
    return nullptr;
}

std::string help_text() {
    std::string text =
        version_line() + "\nUsage: ostrel_wireframe [options] [file.dds.csv | mesh ...]\n";
    for (const OptionSpec& option : kOptions) {
        std::string usage = option.word;
        if (option.value != nullptr) usage += std::string(" ") + option.value;
        text += help_line(usage.c_str(), option.help, option.default_help);
        // The second form gets a line of its own directly under the first. It passes no default,
        // so the line ends with its text and is not padded to the default's column.
        if (option.more_usage != nullptr) {
            text += help_line(option.more_usage, option.more_help, nullptr);
        }
    }
    return text;
}

std::string version_line() {
    // The first literal is made a std::string so that + joins text; two character pointers can't
    // be added.
    return std::string("Ostrel Wireframe Generator v") + OSTREL_VERSION + "\n";
}

}  // namespace ostrel
