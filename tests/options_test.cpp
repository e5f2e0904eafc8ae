// Command-line parsing: the help pass, the option pass, and the lenient value conversions.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>


namespace ostrel {
namespace {

// An argument vector with the program name in front, as main receives it.
class Args {
public:
    // text_ is complete before the first c_str() is taken, since a string added later could move
    // the others and leave argv_ pointing at freed memory. The closing null pointer mirrors what
    // main receives.
    Args(std::initializer_list<std::string> args) : text_(args) {
        argv_.push_back("ostrel_wireframe");
        for (const std::string& arg : text_) argv_.push_back(arg.c_str());
        argv_.push_back(nullptr);
    }
    // argv_ points into text_, so a copy would dangle.
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    // Leaves out the closing null pointer but counts the program name, so Args{} gives 1.
    int argc() const { return static_cast<int>(argv_.size()) - 1; }
    const char* const* argv() const { return argv_.data(); }
    // Returns the stored pointer itself, which lets a test check that a parsed path is the very
    // argument passed in. Index 0 is the program name.
    const char* at(int i) const { return argv_[static_cast<std::size_t>(i)]; }

private:
    // Owns the characters that argv_ points to, so it must not change after construction.
    std::vector<std::string> text_;
    std::vector<const char*> argv_;
};

// Compares the colour, width, supersampling, LOD filter and output path, and no other field. The
// width is compared by its bytes, so a NaN equals the same NaN, while 0 and -0 differ.
bool same_options(const ConversionOptions& a, const ConversionOptions& b) {
    return a.render.line_color == b.render.line_color &&
           std::memcmp(&a.render.line_width, &b.render.line_width, sizeof(double)) == 0 &&
           a.render.supersample == b.render.supersample && a.lod_filter == b.lod_filter &&
           a.output_path == b.output_path;
}

// The paths in the result point into args. A test that looks at the path pointers has to keep its
// Args in a variable; with a temporary it may only ask whether the list is empty.
CommandLine parse(const Args& args) { return parse_command_line(args.argc(), args.argv()); }

// ---------------------------------------------------------------------------------------------
// Help pass

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    bool help;
};

// The word must match exactly, but it counts wherever it stands, even where the option pass would
// take it as the value of -o or -ss.
TEST(IsHelpRequest, FindsHelpWordAnywhere) {
    const HelpCase cases[] = {
        {"no arguments", {}, false},
        {"short", {"-h"}, true},
        {"long", {"--help"}, true},
        {"after a path", {"wing.dds.csv", "-h"}, true},
        {"as the value of -o", {"-o", "-h"}, true},
        {"as the value of -ss", {"-ss", "--help"}, true},
        {"last of many", {"-ss", "2", "-w", "3", "a.dds.csv", "--help"}, true},
        {"-help is not help", {"-help"}, false},
        {"-H is not help", {"-H"}, false},
        {"--h is not help", {"--h"}, false},
        {"--HELP is not help", {"--HELP"}, false},
        {"help inside a word", {"x-h", "-hx", "--helpme"}, false},
        {"ordinary run", {"-ss", "2", "wing.dds.csv"}, false},
    };
    for (const HelpCase& c : cases) {
        // No null pointer closes this array, unlike the one in Args, so the search has to stop at
        // argc.
        std::vector<const char*> argv = {"ostrel_wireframe"};
        for (const std::string& arg : c.args) argv.push_back(arg.c_str());
        EXPECT_EQ(is_help_request(static_cast<int>(argv.size()), argv.data()), c.help) << c.name;
    }
}

// Here argv[0] is itself \"-h\", and the answer must still be false: the search starts at index 1.
TEST(IsHelpRequest, ProgramNameIsNeverExamined) {
    const char* argv[] = {"-h", "wing.dds.csv"};
    EXPECT_FALSE(is_help_request(2, argv));
}

TEST(IsVersionRequest, FindsTheExactWordAnywhere) {
    struct Case {
        std::vector<std::string> args;
        bool version;
    };
    const Case cases[] = {
        {{}, false},
        {{"--version"}, true},
        {{"-o", "--version"}, true},  // also as another option's value, as help is
        {{"wing.dds.csv", "--version"}, true},
        {{"-version"}, false},
        {{"--Version"}, false},
        {{"-v"}, false},
        {{"--version=1"}, false},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"ostrel_wireframe"};
        for (const std::string& arg : c.args) argv.push_back(arg.c_str());
        // back() is undefined on an empty vector, so the row without arguments gets a label of its
        // own.
        EXPECT_EQ(is_version_request(static_cast<int>(argv.size()), argv.data()), c.version)
            << (c.args.empty() ? "(none)" : c.args.back());
    }
}

// ---------------------------------------------------------------------------------------------
// Option pass: values, the path argument, trailing words

TEST(ParseOptions, NoArgumentsGivesTheDocumentedDefaultsAndNoPath) {
    // Args has no default constructor, so the empty braces make an empty list and argv holds just
    // the program name.
    const CommandLine line = parse(Args{});
    EXPECT_TRUE(line.paths.empty());
    EXPECT_FALSE(line.named_anything);
    EXPECT_TRUE(line.complaints.empty());
    EXPECT_EQ(line.options.render.line_color, 0x00FFFFu);
    EXPECT_EQ(line.options.render.line_width, 1.0);
    EXPECT_EQ(line.options.render.supersample, 1);
    // The same value that -lod all stores, so by default no single LOD is picked out.
    EXPECT_EQ(line.options.lod_filter, -1);
    EXPECT_EQ(line.options.output_path, "");
}

// One command line and the full outcome expected of it. Complaints and errors are separate lists,
// each in the order of the arguments, so a row does not show how the two kinds interleave.
struct ArgumentCase {
    const char* name;
    Args args;
    // Index 0 is the program name, so in -w 2 a.dds.csv the path has index 3.
    std::vector<int> path_indices;  // into argv, in order
    // Set by an ordinary argument even if it is refused, but not by an option, an option's value
    // or an unknown option.
    bool named_anything;
    std::vector<std::string> complaints;  // said, and the run goes on
    std::vector<std::string> errors;      // said, and the run stops before converting
    // Counts the ordinary arguments that were turned away, each of which also has a complaint.
    // Unknown options are not included.
    int refused;
};

// Begins with the colon because the refused argument is printed in front of it. For an empty
// argument the whole message is therefore this text alone.
const std::string kNotALayout =
    ": not a layout file (the name must contain .dds.csv) nor a mesh (.obj, .fbx, .gltf, "
    ".glb, .dae or .ply)\n";
const std::string kSeeHelp = ": unknown option (ostrel_wireframe -h lists them)\n";

// An option that takes a value claims the next argument whatever it looks like. Of the rest, a
// name containing .dds.csv is a path even with a leading minus, and so is a lone dash. Other words
// with a leading minus are errors, and what remains is refused with a complaint.
TEST(ParseOptions, SortsArgumentsIntoLayoutsRefusalsWarningsAndErrors) {
    // In the last row -ss4 is unknown, -o takes x.png, and --size is unknown too, so it claims no
    // value and the 8 after it is refused as an ordinary argument. -q gets no suggestion, and -w
    // has nothing left to take. That makes four errors, one complaint and one refusal.
    const ArgumentCase cases[] = {
        {"single path", {"wing.dds.csv"}, {1}, true, {}, {}, 0},
        {"suffix anywhere", {"wing.dds.csv.bak"}, {1}, true, {}, {}, 0},
        {"several paths in order", {"b.dds.csv", "a.dds.csv"}, {1, 2}, true, {}, {}, 0},
        {"path before options", {"a.dds.csv", "-ss", "2"}, {1}, true, {}, {}, 0},
        {"path between options", {"-w", "2", "a.dds.csv", "-c", "ff"}, {3}, true,
         {"-c ff: read as 0000FF\n"}, {}, 0},
        {"leading minus still a path", {"-x.dds.csv"}, {1}, true, {}, {}, 0},
        {"case-sensitive suffix", {"A.DDS.CSV"}, {}, true, {"A.DDS.CSV" + kNotALayout}, {}, 1},
        // -q is one edit from several options (-a, -c, -h, -j, -o, -w): no suggestion.
        {"stray words refused, unknown options stop the run",
         {"foo", "-q", "wing.dds.csv", "bar"}, {3}, true,
         {"foo" + kNotALayout, "bar" + kNotALayout}, {"-q" + kSeeHelp}, 2},
        {"an unknown option is no ordinary argument", {"-W", "2"}, {}, true,
         {"2" + kNotALayout}, {"-W" + kSeeHelp}, 1},
        {"unknown option alone", {"--verbose"}, {}, false, {}, {"--verbose" + kSeeHelp}, 0},
        // "-" names standard input.
        {"a lone dash", {"-"}, {1}, true, {}, {}, 0},
        {"value of -o is not a path", {"-o", "out.dds.csv"}, {}, false, {}, {}, 0},
        {"value of -w is not a path", {"-w", "a.dds.csv"}, {}, false,
         {"-w a.dds.csv: not a number, used 0\n"}, {}, 0},
        {"value of each option is not a path",
         {"-ss", "a.dds.csv", "-c", "b.dds.csv", "-lod", "c.dds.csv"}, {}, false,
         {"-ss a.dds.csv: used 4\n", "-c b.dds.csv: read as 00000B\n",
          "-lod c.dds.csv: read as 0\n"},
         {}, 0},
        {"value after a path", {"a.dds.csv", "-o", "b.dds.csv"}, {1}, true, {}, {}, 0},
        {"trailing option word with a path", {"a.dds.csv", "-o"}, {1}, true, {},
         {"-o: missing value (ostrel_wireframe -h lists the options)\n"}, 0},
        {"trailing option word alone", {"-ss"}, {}, false, {},
         {"-ss: missing value (ostrel_wireframe -h lists the options)\n"}, 0},
        {"option word as a value", {"-o", "-ss", "a.dds.csv"}, {3}, true, {}, {}, 0},
        {"upper-case option word is unknown", {"-SS", "a.dds.csv"}, {2}, true, {},
         {"-SS" + kSeeHelp}, 0},
        {"version word takes no value", {"--version", "a.dds.csv"}, {2}, true, {}, {}, 0},
        {"control characters escaped", {"a\nb"}, {}, true, {"a\\nb" + kNotALayout}, {}, 1},
        {"control characters escaped in an unknown option", {"-\x1b"}, {}, false, {},
         {"-\\x1b" + kSeeHelp}, 0},
        {"empty argument", {""}, {}, true, {kNotALayout}, {}, 1},
        {"every mistake said, in order", {"-ss4", "-o", "x.png", "--size", "8", "-q", "-w"},
         {}, true, {"8" + kNotALayout},
         {"-ss4: unknown option (did you mean -ss 4?)\n",
          "--size: unknown option (did you mean -size?)\n", "-q" + kSeeHelp,
          "-w: missing value (ostrel_wireframe -h lists the options)\n"},
         1},
    };
    for (const ArgumentCase& c : cases) {
        const CommandLine line = parse(c.args);
        std::vector<const char*> expected_paths;
        // The paths are the arguments themselves, not copies.
        for (const int i : c.path_indices) expected_paths.push_back(c.args.at(i));
        // Comparing const char* elements compares addresses, so a path copied elsewhere would fail
        // here even with the same text.
        EXPECT_EQ(line.paths, expected_paths) << c.name;
        EXPECT_EQ(line.named_anything, c.named_anything) << c.name;
        EXPECT_EQ(line.complaints, c.complaints) << c.name;
        EXPECT_EQ(line.errors, c.errors) << c.name;
        EXPECT_EQ(line.refused_arguments, c.refused) << c.name;
    }
}

// What an unknown option may have meant: one known option one edit away (a letter added,
// dropped or changed), a known option glued to its value (the longest that fits), or a
// single-dash option written with two; otherwise no guess.
TEST(ParseOptions, UnknownOptionSuggestions) {
    struct Case {
        const char* word;
        const char* meant;  // "" for no suggestion
    };
    // -ss4 is one letter away from -ss, yet the glued reading with its value is expected. In
    // -overlapff0000 both -o and -overlap fit at the front, and the longer wins. -statss is not
    // split, because -stats takes no value. -sgv and --verison swap two letters, which is two
    // changes, so they get no guess.
    const Case cases[] = {
        {"-ss4", "-ss 4"},       {"-w2", "-w 2"},         {"-px1.5", "-px 1.5"},
        {"-cff0000", "-c ff0000"}, {"-lod0", "-lod 0"},   {"-oout.png", "-o out.png"},
        {"-fill808080", "-fill 808080"}, {"-fa0.3", "-fa 0.3"}, {"-j4", "-j 4"},
        {"-size2048", "-size 2048"}, {"-overlapff0000", "-overlap ff0000"},
        {"--size", "-size"},     {"--udim", "-udim"},     {"--stats", "-stats"},
        {"-stat", "-stats"},     {"-statss", "-stats"},   {"-udm", "-udim"},
        {"-flip", "-flipv"},     {"-fliph", "-flipv"},
        {"-sgv", ""},            {"-svgg", "-svg"},       {"--verison", ""},
        {"--versio", "--version"}, {"--hel", "--help"},   {"-help", "--help"},
        {"-q", ""},              {"-W", ""},              {"-SS", ""},
        {"-xyz", ""},            {"--", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(Args{c.word});
        const std::string expected =
            std::string(c.word) + (*c.meant == '\0' ? kSeeHelp
                                                    : ": unknown option (did you mean " +
                                                          std::string(c.meant) + "?)\n");
        EXPECT_EQ(line.errors, std::vector<std::string>{expected}) << c.word;
        EXPECT_TRUE(line.paths.empty()) << c.word;
    }
}

// -o claims -ss as its file name, which leaves the 2 without an option. Supersampling therefore
// stays at its default of 1.
TEST(ParseOptions, ValueIsNeverTakenAsAnOption) {
    const CommandLine line = parse(Args{"-o", "-ss", "2"});
    EXPECT_TRUE(line.paths.empty());
    EXPECT_EQ(line.options.output_path, "-ss");
    EXPECT_EQ(line.options.render.supersample, 1);  // "2" is an ordinary argument, refused
    EXPECT_EQ(line.refused_arguments, 1);
}

TEST(ParseOptions, TrailingOptionWordLeavesItsFieldAlone) {
    // Each option word comes last, after a value has been set for all five fields. The result must
    // equal that of the same line without the word, so a missing value neither resets nor clears
    // what was given before.
    for (const char* word : {"-ss", "-w", "-c", "-lod", "-o"}) {
        const CommandLine line = parse(Args{"-ss", "2", "-w", "3.5", "-c", "123456", "-lod", "7",
                                            "-o", "keep.png", word});
        const CommandLine before =
            parse(Args{"-ss", "2", "-w", "3.5", "-c", "123456", "-lod", "7", "-o", "keep.png"});
        EXPECT_TRUE(line.paths.empty()) << word;
        EXPECT_TRUE(same_options(line.options, before.options)) << word;
    }
}

TEST(ParseOptions, AllOptionsTogether) {
    // args is a named variable because line.paths points into it and is compared with args.at(1)
    // below.
    const Args args{"wing.dds.csv", "-ss", "2", "-w", "1.5", "-c", "ff8000",
                    "-lod", "3", "-o", "out.png"};
    const CommandLine line = parse(args);
    EXPECT_EQ(line.paths, std::vector<const char*>{args.at(1)});
    EXPECT_EQ(line.options.render.supersample, 2);
    EXPECT_EQ(line.options.render.line_width, 1.5);
    EXPECT_EQ(line.options.render.line_color, 0xFF8000u);
    EXPECT_EQ(line.options.lod_filter, 3);
    EXPECT_EQ(line.options.output_path, "out.png");
}

TEST(ParseOptions, LaterOccurrenceOverrides) {
    const CommandLine line =
        parse(Args{"-ss", "2", "-ss", "4", "-w", "3", "-w", "0.25", "-c", "ff", "-c", "00ff00",
                   "-lod", "2", "-lod", "all"});
    EXPECT_EQ(line.options.render.supersample, 4);
    EXPECT_EQ(line.options.render.line_width, 0.25);
    EXPECT_EQ(line.options.render.line_color, 0x00FF00u);
    // all puts the filter back to -1, so it undoes the number given before it.
    EXPECT_EQ(line.options.lod_filter, -1);
}

TEST(ParseOptions, OnlyTheNamedFieldChanges) {
    struct Case {
        Args args;
        // Applies the one expected change to a default ConversionOptions. A plain function pointer
        // is enough, since the lambdas in the table capture nothing.
        void (*expect_change)(ConversionOptions*);
    };
    const Case cases[] = {
        {{"-ss", "2"}, [](ConversionOptions* o) { o->render.supersample = 2; }},
        {{"-w", "2"}, [](ConversionOptions* o) { o->render.line_width = 2.0; }},
        {{"-c", "0"}, [](ConversionOptions* o) { o->render.line_color = 0; }},
        {{"-lod", "5"}, [](ConversionOptions* o) { o->lod_filter = 5; }},
        {{"-o", "x"}, [](ConversionOptions* o) { o->output_path = std::string("x"); }},
    };
    for (const Case& c : cases) {
        ConversionOptions expected;
        c.expect_change(&expected);
        EXPECT_TRUE(same_options(parse(c.args).options, expected)) << c.args.at(1);
    }
}

// ---------------------------------------------------------------------------------------------
// Option values

struct IntValueCase {
    const char* value;
    int expected;
};

// A number as the shortest text that reads back as the same double ("inf", "-0", "1e-300").
std::string number_text(double value) {
    // The shortest form of a double takes at most 24 characters, so 64 leave room to spare.
    // std::to_chars writes no terminating null, which is why the string is built from the two
    // ends.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The field that `option` sets, written out: a number, a colour as RRGGBB, a size as WxH (or
// "unsized"), a path as it is.
std::string field_text(const ConversionOptions& o, const std::string& option) {
    char text[32];
    if (option == "-ss") return std::to_string(o.render.supersample);
    if (option == "-lod") return std::to_string(o.lod_filter);
    if (option == "-w") return number_text(o.render.line_width);
    if (option == "-a") return number_text(o.render.line_opacity);
    if (option == "-fa") return number_text(o.render.fill_opacity);
    if (option == "-c") {
        // Pads to six digits, so 0xFF becomes 0000FF. A colour with bits above the lowest 24 would
        // come out longer and fail the comparison.
        std::snprintf(text, sizeof text, "%06X", o.render.line_color);
        return text;
    }
    if (option == "-size") {
        // Keeps a line without -size apart from one whose value reads as zero: -size abc gives
        // 0x0, not unsized.
        if (!o.sized) return "unsized";
        return std::to_string(o.width) + "x" + std::to_string(o.height);
    }
    if (option == "-o") return o.output_path;
    // A table row with an option that is not handled above fails with this text, which shows that
    // the option needs a branch here.
    return "(no such option in the table)";
}

// One option with one value, alone on the line: what its field holds afterwards.
struct OptionValueCase {
    const char* option;
    std::string value;
    std::string expected;
};

// 600 characters in two unlike halves, so that a cut or a wrongly joined piece would change the
// text.
const std::string kLongOutput = std::string(300, 'a') + std::string(300, 'b');

// Numbers are read from the front up to the first character that does not fit, so -ss 2x gives 2.
// Too large a number stops at the limit of int: 4294967298 is 2^32 + 2 and would wrap to a valid
// 2, but -ss must give 4. For -size the x has to follow the first number directly, so 12 x 4 is
// read as a lone 12 and gives 12x12, while x8 has no first number and gives 0x8.
const OptionValueCase kOptionValues[] = {
    // -ss keeps 1, 2 and 4; anything else is 4.
    {"-ss", "1", "1"}, {"-ss", "2", "2"}, {"-ss", "4", "4"}, {"-ss", "3", "4"},
    {"-ss", "0", "4"}, {"-ss", "-2", "4"}, {"-ss", "8", "4"}, {"-ss", "x", "4"},
    {"-ss", "2x", "2"}, {"-ss", "", "4"}, {"-ss", "-4", "4"}, {"-ss", " 2", "2"},
    {"-ss", "+4", "4"}, {"-ss", "99999999999", "4"}, {"-ss", "4294967298", "4"},
    {"-ss", "-1", "4"}, {"-ss", "1.9", "1"}, {"-ss", "5", "4"},
    // -lod: "all" or a number; a negative number means all (-1).
    {"-lod", "all", "-1"}, {"-lod", "ALL", "0"}, {"-lod", "All", "0"}, {"-lod", "all ", "0"},
    {"-lod", "abc", "0"}, {"-lod", "-5", "-1"}, {"-lod", "-1", "-1"}, {"-lod", "0", "0"},
    {"-lod", "2", "2"}, {"-lod", "2abc", "2"}, {"-lod", " 7", "7"}, {"-lod", "", "0"},
    {"-lod", "99999999999", std::to_string(INT_MAX)}, {"-lod", "-99999999999", "-1"},
    {"-lod", "2147483647", std::to_string(INT_MAX)},
    // -w: a decimal number, text that is none gives 0.
    {"-w", "abc", "0"}, {"-w", "-1", "-1"}, {"-w", "1,5", "1"}, {"-w", "1.5", "1.5"},
    {"-w", "2", "2"}, {"-w", "", "0"}, {"-w", " 3.25", "3.25"}, {"-w", "1e1", "10"},
    {"-w", "-0.5x", "-0.5"}, {"-w", "0x10", "16"}, {"-w", "inf", "inf"},
    {"-w", "-INF", "-inf"}, {"-w", "1e999", "inf"},
    // -c goes through the hexadecimal colour reading.
    {"-c", "00ff00", "00FF00"}, {"-c", "0x00FF00", "00FF00"}, {"-c", "ff", "0000FF"},
    {"-c", "#00FF00", "00FF00"}, {"-c", "", "FFFFFF"}, {"-c", "0x", "000000"},
    // -a and -fa: clamped to [0, 1]; what is no number keeps the default (1 and 0.5).
    {"-a", "0.25", "0.25"}, {"-a", "0", "0"}, {"-a", "1", "1"}, {"-a", "2", "1"},
    {"-a", "-1", "0"}, {"-a", "inf", "1"}, {"-a", "-inf", "0"}, {"-a", "nan", "1"},
    {"-a", "x", "1"}, {"-a", "", "1"}, {"-a", " 0.75x", "0.75"}, {"-a", "0x1p-2", "0.25"},
    {"-a", "1e-300", "1e-300"},
    {"-fa", "0.25", "0.25"}, {"-fa", "0", "0"}, {"-fa", "1", "1"}, {"-fa", "2", "1"},
    {"-fa", "-1", "0"}, {"-fa", "inf", "1"}, {"-fa", "-inf", "0"}, {"-fa", "nan", "0.5"},
    {"-fa", "x", "0.5"}, {"-fa", "", "0.5"}, {"-fa", " 0.75x", "0.75"},
    {"-fa", "0x1p-2", "0.25"}, {"-fa", "1e-300", "1e-300"},
    // -size: N or WxH, each side read as -lod's number is.
    {"-size", "512", "512x512"}, {"-size", "2048x1024", "2048x1024"},
    {"-size", "2048X1024", "2048x1024"}, {"-size", " 64x 32", "64x32"}, {"-size", "8x", "8x0"},
    {"-size", "x8", "0x8"}, {"-size", "abc", "0x0"}, {"-size", "-5", "-5x-5"},
    {"-size", "16x9x4", "16x9"}, {"-size", "99999999999x2", std::to_string(INT_MAX) + "x2"},
    {"-size", "12 x 4", "12x12"}, {"-size", "+7x-3", "7x-3"},
    // -o takes its whole value, however long.
    {"-o", "out.png", "out.png"}, {"-o", "-", "-"}, {"-o", "", ""},
    {"-o", std::string(511, 'x'), std::string(511, 'x')},
    {"-o", std::string(512, 'y'), std::string(512, 'y')},
    {"-o", kLongOutput, kLongOutput},
    {"-o", std::string(5000, 'z'), std::string(5000, 'z')},
};

// Infinities count as numbers for -a and -fa and are clamped, whereas nan keeps the default just
// as plain text does. The hexadecimal form 0x1p-2 means 1 × 2^-2, hence 0.25. The -o rows with
// 511, 512, 600 and 5000 characters check that no fixed length cuts the name.
TEST(ParseOptions, OptionValues) {
    for (const OptionValueCase& c : kOptionValues) {
        // Shows at most 40 characters of the value and its full length, so a failing 5000-byte
        // name stays readable.
        EXPECT_EQ(field_text(parse(Args{c.option, c.value}).options, c.option), c.expected)
            << c.option << " \"" << c.value.substr(0, 40) << "\" (" << c.value.size()
            << " bytes)";
    }
    // Without the option, its field keeps its default.
    EXPECT_EQ(field_text(parse(Args{}).options, "-size"), "unsized");
}

// A value that does not read as its option expects still gives the value it gave, and one
// warning that names the option and says what was used; a plain value says nothing.
TEST(ParseOptions, WarnsOnceWhereAValueReadsOtherwise) {
    struct Case {
        const char* option;
        const char* value;
        const char* warning;  // after "<option> <value>: "; "" for none
    };
    // f00 is read as the number 0xF00, which is 000F00; the hint doubles each digit, as the short
    // web form means it, and gives ff0000. A minus sign negates in 32 bits: -00FF00 becomes
    // FFFF0100, and its lowest 24 bits are FF0100. Seven digits lose the first, so 1FF0000 is read
    // as FF0000 with a warning.
    const Case cases[] = {
        {"-c", "red", "not a hex colour, used FFFFFF"},
        {"-c", "f00", "read as 000F00 (six digits: ff0000)"},
        {"-c", "#F0a", "read as 000F0A (six digits: ff00aa)"},
        {"-c", "ff", "read as 0000FF"},
        {"-c", "-00FF00", "read as FF0100"},
        {"-c", "1FF0000", "read as FF0000"},
        {"-c", "00ff00", ""}, {"-c", "#00FF00", ""}, {"-c", " 00ff00 ", ""},
        {"-fill", "red", "not a hex colour, used FFFFFF"},
        {"-overlap", "f00", "read as 000F00 (six digits: ff0000)"},
        {"-overlap", "ff3030", ""},
        {"-a", "50", "above 1, used 1"}, {"-a", "-1", "below 0, used 0"},
        {"-a", "x", "not a number, used 1"}, {"-a", "nan", "not a number, used 1"},
        {"-a", "0.5x", "read as 0.5"}, {"-a", "0.5", ""}, {"-a", "1", ""},
        {"-fa", "x", "not a number, used 0.5"}, {"-fa", "2", "above 1, used 1"},
        {"-w", "-5", "negative width, nothing is drawn"}, {"-w", "x", "not a number, used 0"},
        {"-w", "nan", "not a number, nothing is drawn"}, {"-w", "1,5", "read as 1"},
        {"-w", "2", ""}, {"-w", "0", ""},
        {"-px", "-1", "negative width, drawn as thin as the factor allows"},
        {"-px", "x", "not a number, used 0"}, {"-px", "1.5", ""},
        {"-size", "2k", "read as 2x2"}, {"-size", "8x", "read as 8x0"},
        {"-size", "abc", "read as 0x0"}, {"-size", "16x9x4", "read as 16x9"},
        {"-size", "2048x1024", ""}, {"-size", "512", ""},
        {"-ss", "3", "used 4"}, {"-ss", "0", "used 4"}, {"-ss", "2x", "read as 2"},
        {"-ss", "4", ""},
        {"-lod", "x", "read as 0"}, {"-lod", "ALL", "read as 0"}, {"-lod", "-5", "read as all"},
        {"-lod", "2abc", "read as 2"}, {"-lod", "all", ""}, {"-lod", "3", ""},
        {"-j", "0", "used 1"}, {"-j", "x", "read as 1"}, {"-j", "4", ""},
        {"-o", "x", ""},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(Args{c.option, c.value});
        std::vector<std::string> expected;
        // An empty warning leaves the list empty, so those rows check that nothing is said. The
        // other rows also fail if a second message appears.
        if (*c.warning != '\0') {
            expected.push_back(std::string(c.option) + " " + c.value + ": " + c.warning + "\n");
        }
        EXPECT_EQ(line.complaints, expected) << c.option << " " << c.value;
        // None of these values is an error: the value is replaced or partly read, and the run goes
        // on.
        EXPECT_TRUE(line.errors.empty()) << c.option << " " << c.value;
    }
}

// -px gives the width in output pixels; -w and -px set the same width, and the later wins.
TEST(ParseOptions, PixelWidthAndLineWidthLaterWins) {
    const CommandLine px = parse(Args{"-w", "3", "-px", "1.5"});
    EXPECT_EQ(px.options.render.line_width, 1.5);
    // The later option sets the unit along with the number, so the flag has to go off again when
    // -w follows -px.
    EXPECT_TRUE(px.options.render.width_in_pixels);
    const CommandLine w = parse(Args{"-px", "1.5", "-w", "3"});
    EXPECT_EQ(w.options.render.line_width, 3.0);
    EXPECT_FALSE(w.options.render.width_in_pixels);
    EXPECT_FALSE(parse(Args{}).options.render.width_in_pixels);
}

TEST(ParseOptions, LineWidthNanIsStoredAsItComes) {
    // NaN differs from itself, so EXPECT_EQ could not check this. Opacity is treated differently:
    // there nan leaves the default in place.
    EXPECT_TRUE(std::isnan(parse(Args{"-w", "nan"}).options.render.line_width));
}

// Opacity bytes: floor(A × 255 + 0.5).
TEST(ParseOptions, OpacityBytes) {
    // 0.5 gives 127.5 + 0.5 = 128 exactly, and 0.25 gives 63.75 + 0.5 = 64.25, cut to 64. The step
    // to 255 lies between the last two values: 0.998 gives 254.99 and 0.999 gives 255.245.
    EXPECT_EQ(opacity_byte(0.5), 128);
    EXPECT_EQ(opacity_byte(0.25), 64);
    EXPECT_EQ(opacity_byte(1e-300), 0);
    EXPECT_EQ(opacity_byte(0.998), 254);
    EXPECT_EQ(opacity_byte(0.999), 255);
}

TEST(ParseOptions, FaceOptions) {
    const CommandLine plain = parse(Args{});
    EXPECT_FALSE(plain.options.render.fill);
    EXPECT_FALSE(plain.options.render.overlap);
    EXPECT_FALSE(plain.options.stats);
    // -fa alone does not turn filling on; -fill reads its colour as -c does; -stats takes no
    // value and counts wherever it stands, but not as another option's value.
    const Args args{"-fa", "0.3", "-stats", "a.dds.csv", "-fill", "#102030", "-overlap", "zz"};
    const CommandLine line = parse(args);
    EXPECT_TRUE(line.options.render.fill);
    EXPECT_EQ(line.options.render.fill_color, 0x102030u);
    EXPECT_TRUE(line.options.render.overlap);
    // zz is no colour and gives white, but -overlap is switched on all the same.
    EXPECT_EQ(line.options.render.overlap_color, 0xFFFFFFu);
    EXPECT_TRUE(line.options.stats);
    EXPECT_EQ(line.paths, std::vector<const char*>{args.at(4)});
    EXPECT_FALSE(parse(Args{"-fa", "0.3"}).options.render.fill);
    // -o takes -stats as its file name, so the counting stays off.
    EXPECT_FALSE(parse(Args{"-o", "-stats"}).options.stats);
    EXPECT_TRUE(parse(Args{"-stats", "-stats"}).options.stats);
}

// The UV check options: what each sets, how its value is read and what it says about it.
struct CheckOptionCase {
    // Becomes part of the test's name in GoogleTest, so it needs letters and digits without blanks
    // and must differ from the other rows.
    const char* name;
    std::vector<std::string> args;
    bool islands, border, json, dry_run;
    std::uint32_t border_color, gap_color;
    double gap_limit;
    // The number of rules stored. For gap=4,holes=2 it is 1, because the known rule is kept
    // although the unknown one is an error.
    std::size_t rules;
    std::vector<std::string> complaints;
    std::vector<std::string> errors;
};

// A rule needs an equals sign: islands alone is an unknown check, while outside= is stored with
// the limit 0 and a complaint. In the row with six rules 2x reads as 2, three limits read as 0,
// and \" 4 \" and 1e999 pass without a word, which makes six rules and four complaints. -gap nan
// stores 0, unlike -w nan, and -gap -4 is kept as it is.
const CheckOptionCase kCheckOptions[] = {
    {"None", {}, false, false, false, false, 0xFFFFFF, 0xFF00FF, 0.0, 0, {}, {}},
    {"Words", {"-islands", "-json", "-n"}, true, false, true, true, 0xFFFFFF, 0xFF00FF, 0.0, 0,
     {}, {}},
    {"BorderAndGapColours", {"-border", "#ff8000", "-gapc", "00ff00"}, false, true, false, false,
     0xFF8000, 0x00FF00, 0.0, 0, {}, {}},
    {"BorderColourAsColoursAreRead", {"-border", "f80"}, false, true, false, false, 0x000F80,
     0xFF00FF, 0.0, 0, {"-border f80: read as 000F80 (six digits: ff8800)\n"}, {}},
    {"GapAsWidthsAreRead", {"-gap", "2.5"}, false, false, false, false, 0xFFFFFF, 0xFF00FF, 2.5,
     0, {}, {}},
    {"GapWithTextAfter", {"-gap", "3px"}, false, false, false, false, 0xFFFFFF, 0xFF00FF, 3.0, 0,
     {"-gap 3px: read as 3\n"}, {}},
    {"GapNotANumber", {"-gap", "near"}, false, false, false, false, 0xFFFFFF, 0xFF00FF, 0.0, 0,
     {"-gap near: not a number, no gap is checked\n"}, {}},
    {"GapNan", {"-gap", "nan"}, false, false, false, false, 0xFFFFFF, 0xFF00FF, 0.0, 0,
     {"-gap nan: not a number, no gap is checked\n"}, {}},
    {"GapNegative", {"-gap", "-4"}, false, false, false, false, 0xFFFFFF, 0xFF00FF, -4.0, 0, {},
     {}},
    {"RulesAppendAcrossChecks", {"-check", "gap=4,overlap=1", "-check", "islands=3"}, false,
     false, false, false, 0xFFFFFF, 0xFF00FF, 0.0, 3, {}, {}},
    {"UnknownRuleStopsTheRun", {"-check", "gap=4,holes=2"}, false, false, false, false, 0xFFFFFF,
     0xFF00FF, 0.0, 1, {}, {"holes=2: unknown check\n"}},
    {"RuleWithoutValue", {"-check", "islands"}, false, false, false, false, 0xFFFFFF, 0xFF00FF,
     0.0, 0, {}, {"islands: unknown check\n"}},
    {"RuleLimitsAsWidthsAreRead",
     {"-check", "islands=2x,gap=near,overlap=nan,outside=,mirrored= 4 ,skipped=1e999"}, false,
     false, false, false, 0xFFFFFF, 0xFF00FF, 0.0, 6,
     {"-check islands=2x: read as 2\n", "-check gap=near: not a number, read as 0\n",
      "-check overlap=nan: not a number, read as 0\n",
      "-check outside=: not a number, read as 0\n"},
     {}},
    {"ValuesAreValues", {"-o", "-n", "-c", "-json"}, false, false, false, false, 0xFFFFFF,
     0xFF00FF, 0.0, 0, {"-c -json: not a hex colour, used FFFFFF\n"}, {}},
};

// Makes each row of the table a test of its own, so one failing row does not hide the others and
// can be run alone by its name.
class CheckOptions : public testing::TestWithParam<CheckOptionCase> {};

TEST_P(CheckOptions, SetAndSaid) {
    const CheckOptionCase& c = GetParam();
    // The words come from a vector, which the constructor of Args does not accept, so the argument
    // vector is put together here.
    std::vector<const char*> words = {"ostrel_wireframe"};
    for (const std::string& arg : c.args) words.push_back(arg.c_str());
    const CommandLine line = parse_command_line(static_cast<int>(words.size()), words.data());
    EXPECT_EQ(line.options.render.islands, c.islands);
    EXPECT_EQ(line.options.render.border, c.border);
    EXPECT_EQ(line.options.json, c.json);
    EXPECT_EQ(line.options.dry_run, c.dry_run);
    EXPECT_EQ(line.options.render.border_color, c.border_color);
    EXPECT_EQ(line.options.render.gap_color, c.gap_color);
    // An exact comparison is enough, since the limits in the table are whole or binary fractions
    // and nan is stored as 0.
    EXPECT_EQ(line.options.gap_limit, c.gap_limit);
    EXPECT_EQ(line.options.checks.size(), c.rules);
    EXPECT_EQ(line.complaints, c.complaints);
    EXPECT_EQ(line.errors, c.errors);
    // -islands fills, in its islands' colours; the style carries the border and gap colours.
    const WireframeStyle style = wireframe_style(line.options.render);
    // Holds because no row of the table gives -fill. A row that did would switch the fill on
    // without -islands and need its own expectation.
    EXPECT_EQ(style.fill, c.islands);
    EXPECT_EQ(style.alternate_color, c.border_color);
    EXPECT_EQ(style.mark_color, c.gap_color);
}

INSTANTIATE_TEST_SUITE_P(UvChecks, CheckOptions, testing::ValuesIn(kCheckOptions),
                         [](const testing::TestParamInfo<CheckOptionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ParseOptions, PlacementWords) {
    const Args args{"-udim", "a.dds.csv", "-flipv", "-svg"};
    // These words take no value, so the name after -udim remains a path, at index 2, and -svg may
    // stand last without an error about a missing value.
    const CommandLine line = parse(args);
    EXPECT_TRUE(line.options.udim);
    EXPECT_TRUE(line.options.flip_v);
    EXPECT_TRUE(line.options.svg);
    EXPECT_EQ(line.paths, std::vector<const char*>{args.at(2)});
    EXPECT_TRUE(line.complaints.empty());
    // As another option's value they are values.
    const CommandLine valued = parse(Args{"-o", "-udim", "-c", "-svg"});
    EXPECT_FALSE(valued.options.udim);
    EXPECT_FALSE(valued.options.svg);
    EXPECT_EQ(valued.options.output_path, "-udim");
}

// The second name is shorter than the first, so a remainder of the longer one behind it would
// show.
TEST(ParseOptions, SecondOutputPathReplacesTheFirstEntirely) {
    const Args args{"-o", "a-very-long-output-name.png", "-o", "b.png"};
    EXPECT_EQ(parse(args).options.output_path, "b.png");
}

// ---------------------------------------------------------------------------------------------
// parse_hex_color

TEST(ParseHexColor, Table) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // A minus sign negates in 32 bits before the cut to 24: -0x10 becomes FFFFFFF0 and then
    // FFFFF0, and -1000000 becomes FF000000 and then 000000. A bare 0x still has the digit 0 and
    // gives black, while x12 has no digit at the front and gives white. Just one # is skipped, so
    // ##00FF00 converts nothing.
    const Case cases[] = {
        // Plain values, cut to 24 bits.
        {"00ff00", 0x00FF00},
        {"00FF00", 0x00FF00},
        {"aBcDeF", 0xABCDEF},
        {"ff", 0x0000FF},
        {"0", 0x000000},
        {"1FF0000", 0xFF0000},
        {"12345678", 0x345678},
        {"FFFFFFFF", 0xFFFFFF},
        {"00000000000000ff", 0x0000FF},  // leading zeros add no bits
        // Prefix, blanks and sign.
        {"0x00FF00", 0x00FF00},
        {"0X00ff00", 0x00FF00},
        {"0x", 0x000000},
        {"0X", 0x000000},
        {"0xg", 0x000000},
        {"+0x", 0x000000},
        {"  \t\n12", 0x000012},
        {"+abcdef", 0xABCDEF},
        {" -0x10", 0xFFFFF0},
        {"-00FF00", 0xFF0100},
        {"-1", 0xFFFFFF},
        {"-1000000", 0x000000},
        {"-0", 0x000000},
        // More than 32 bits: the maximum, whatever the sign.
        {"123456789", 0xFFFFFF},
        {"100000000", 0xFFFFFF},
        {"-100000000", 0xFFFFFF},
        {"0x123456789abcdef0123", 0xFFFFFF},
        // Digits end at the first other character.
        {"12 34", 0x000012},
        {"ff00zz", 0x00FF00},
        {"0x0x12", 0x000000},
        // Nothing converts: white.
        {"", 0xFFFFFF},
        {"   ", 0xFFFFFF},
        {"zz", 0xFFFFFF},
        // "#RRGGBB" as the web writes it; a "#" alone, or before no number, still gives white.
        {"#00FF00", 0x00FF00},
        {"#ff8000", 0xFF8000},
        {" #123456", 0x123456},
        {"#", 0xFFFFFF},
        {"#zz", 0xFFFFFF},
        {"##00FF00", 0xFFFFFF},
        {"-", 0xFFFFFF},
        {"+", 0xFFFFFF},
        {"- 1", 0xFFFFFF},
        {"x12", 0xFFFFFF},
    };
    for (const Case& c : cases) {
        // Only the row \" #123456\" expects this start value, so in the other rows a call that
        // stored nothing would show.
        std::uint32_t color = 0x123456;  // every call stores a value
        parse_hex_color(&color, c.text);
        EXPECT_EQ(color, c.expected) << '"' << c.text << '"';
    }
}

// ---------------------------------------------------------------------------------------------
// lenient_atoi

TEST(LenientAtoi, Table) {
    // Reads decimal digits only, so 0x10 stops at the x and gives 0. Results beyond the range of
    // int stop at its ends: 2147483648 is one too many and gives INT_MAX, and 4294967298 must not
    // wrap to 2. The limit goes by value and not by length, so 28 digits that are mostly leading
    // zeros still give 42. A blank after the sign ends the number before it begins.
    const IntValueCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"  +12x", 12},
        {"\t-7", -7},
        {"", 0},
        {"abc", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"3.9", 3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967298", INT_MAX},
        {"99999999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999999", INT_MIN},
        {"0000000000000000000000000042", 42},
    };
    for (const IntValueCase& c : cases) {
        EXPECT_EQ(lenient_atoi(c.value), c.expected) << '"' << c.value << '"';
    }
}

}  // namespace
}  // namespace ostrel
