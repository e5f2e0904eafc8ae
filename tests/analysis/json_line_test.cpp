// JSON Lines records: read back by python3's json module and compared field by field, names
// made UTF-8 as python3's own decoder does it (errors='replace'), escapes, and fixed decimals.
#include "analysis/json_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ostrel {
namespace {

// The temporary stream is destroyed at the end of its statement, so the bytes are flushed and the
// file closed before the path is returned and another process opens it. Binary mode keeps newlines
// and invalid UTF-8 exactly as given.
std::string write_file(const ostrel::test::TempDir& dir, const std::string& name,
                       const std::string& bytes) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Copies the whole stream buffer at once, so newlines and odd bytes survive. A file that can't be
// opened yields an empty string, which the caller then sees as a mismatch.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs an empty program with its output discarded: status 0 needs a python3 that is both found by
// the shell and able to start.
bool have_python() { return std::system("python3 -c \"\" > /dev/null 2>&1") == 0; }

// Runs python3 on `script` with `input` as its one argument; its standard output.
std::string run_python(const std::string& script, const std::string& input) {
    const ostrel::test::TempDir dir;
    EXPECT_FALSE(dir.path().empty());
    const std::string program = write_file(dir, "script.py", script);
    const std::string data = write_file(dir, "input", input);
    // The paths are quoted so that blanks in them survive the shell. Standard output goes to a
    // file because std::system hands back only a status.
    const std::string command =
        "python3 \"" + program + "\" \"" + data + "\" > \"" + dir.file("output") + "\"";
    // An exception or failed assert in the script gives a nonzero status. The check is not fatal,
    // so whatever was printed is still returned for comparison.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_file(dir.file("output"));
}

// Each line read strictly (UTF-8, no NaN or Infinity, no control characters in strings), and
// written back as "key=value" lines, the value in python's canonical JSON with ASCII escapes.
constexpr const char* kFieldsScript = R"(
import json, sys
def refuse(text):
    raise ValueError('not JSON: ' + text)
with open(sys.argv[1], 'rb') as f:
    data = f.read().decode('utf-8', 'strict')
assert data.endswith('\n')
for line in data.split('\n')[:-1]:
    value = json.loads(line, parse_constant=refuse)
    for key, field in value.items():
        print(key + '=' + json.dumps(field))
    print('--')
)";

// Builds the text kFieldsScript prints for one record, closing "--" included, so the results for
// several records can simply be concatenated.
std::string fields(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out + "--\n";
}

TEST(JsonLine, ReadBackFieldByField) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: nothing to read the JSON with";

    JsonImage full;
    // 0xff can't begin a UTF-8 sequence, and 0xc3 needs a continuation byte but meets "(". Each
    // becomes one U+FFFD and the "(" is kept.
    full.input = "dir/wing\xff\xc3(.dds.csv";
    full.part = "Body \"main\"\n\t\\\x01 \xc3\xa9";
    full.tile = 1001;
    full.output = "dir/wing.1001.dds.png";
    full.width = 2048;
    full.height = 1024;
    ImageFigures& f = full.figures;
    // The last number is the total the shares are taken of: 3549 of 10000 is read back as 35.49
    // percent, and 816 as 8.16.
    f.report = {148, 1, 2, 3, 3549, 816, 10000};
    f.islands = 5;
    f.border_edges = 40;
    f.has_gap = true;
    f.min_gap = 2.5;
    f.closest_a = 1;
    f.closest_b = 3;
    f.has_texel_density = true;
    f.texel_density = 512.25;
    f.skipped = 4;
    // Limits and findings are given as text but must come out as JSON numbers, not strings:
    // "2.500" reads back as 2.5.
    full.violations = {{"overlap", "5", "8.16"}, {"gap", "4", "2.500"}};

    JsonImage empty;  // nothing drawn: no names, figures or gaps
    empty.input = "few.dds.csv";
    empty.width = 512;
    empty.height = 512;

    const std::string text = json_image_line(full) + json_image_line(empty) +
                             json_error_line("bad\x7f\xe2\x82.dds.csv", std::nullopt, 1002,
                                             "Cannot allocate memory");
    // Python's dicts keep insertion order, so this pins the order of the keys as well as their
    // values, and requires an absent figure to appear as null rather than be left out.
    const std::string expected =
        fields({R"(input="dir/wing\ufffd\ufffd(.dds.csv")",
                R"(part="Body \"main\"\n\t\\\u0001 \u00e9")", "tile=1001",
                R"(output="dir/wing.1001.dds.png")", "width=2048", "height=1024",
                "triangles=148", "degenerate=1", "mirrored=2", "outside=3", "covered=35.49",
                "overlapping=8.16", "islands=5", "border_edges=40", "min_gap_px=2.5",
                "closest_islands=[1, 3]", "texel_density=512.25", "skipped=4",
                R"(violations=[{"rule": "overlap", "limit": 5, "found": 8.16}, )"
                R"({"rule": "gap", "limit": 4, "found": 2.5}])"}) +
        fields({R"(input="few.dds.csv")", "part=null", "tile=null", "output=null", "width=512",
                "height=512", "triangles=0", "degenerate=0", "mirrored=0", "outside=0",
                "covered=0.0", "overlapping=0.0", "islands=0", "border_edges=0",
                "min_gap_px=null", "closest_islands=null", "texel_density=null", "skipped=0",
                "violations=[]"}) +
        fields({R"(input="bad\u007f\ufffd.dds.csv")", "part=null", "tile=1002",
                R"(error="Cannot allocate memory")"});
    EXPECT_EQ(run_python(kFieldsScript, text), expected);
}

// The decimals as written: two for the shares and the density, three for the gap.
TEST(JsonLine, NumbersWithFixedDecimals) {
    JsonImage image;
    // 1 of 3 gives 33.33 and 2 of 3 gives 66.67, so both rounding down and rounding up are seen.
    image.figures.report = {1, 0, 0, 0, 1, 2, 3};
    image.figures.has_gap = true;
    image.figures.min_gap = 16.0;
    image.figures.has_texel_density = true;
    image.figures.texel_density = 1.0 / 3.0;
    // The raw line is searched here, since parsing would turn 16.000 into 16.0 and hide the number
    // of decimals.
    const std::string line = json_image_line(image);
    EXPECT_NE(line.find("\"covered\": 33.33, \"overlapping\": 66.67,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"min_gap_px\": 16.000, \"closest_islands\": [0, 0],"), std::string::npos)
        << line;
    EXPECT_NE(line.find("\"texel_density\": 0.33,"), std::string::npos) << line;
    EXPECT_EQ(line.back(), '\n');
    // The first newline is also the last character, so the record takes exactly one line.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
}

// A cut-short but so far valid sequence becomes one U+FFFD, while a byte that can't continue the
// sequence starts afresh. After 0xed only 0x80 to 0x9f may follow, so ED A0 80 gives three
// replacements, whereas F0 9F 98 gives one.
TEST(JsonLine, Utf8Repairs) {
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"\xe2\x82", "\xef\xbf\xbd"},                                  // cut short: one
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                      // overlong: each byte
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},      // a surrogate
        {"\xf4\x90\x80\x80x", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdx"},  // > U+10FFFF
        {"\xf0\x9f\x98", "\xef\xbf\xbd"},
        {"a\x80" "b", "a\xef\xbf\xbd" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf8(c.bytes), c.utf8) << c.bytes;
}

// Random bytes, biased toward UTF-8's lead and continuation bytes, repaired as python3's
// decoder repairs them.
TEST(JsonLine, Utf8RepairMatchesPython) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: no reference decoder";
    // The fixed seed makes every run test the same samples, so a failure can be repeated.
    std::mt19937 random(42);
    // The continuation values sit at the edges of the ranges allowed after E0, ED, F0 and F4; C0,
    // C1, F5 and FF are never valid in UTF-8.
    const unsigned char pool[] = {0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1,
                                  0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf4,
                                  0xf5, 0xff, 0x0a, 0x22};
    std::string input;
    std::vector<std::string> samples;
    for (int i = 0; i < 2000; ++i) {
        std::string bytes;
        // Lengths run from 0 to 7. An empty sample still takes a line of its own on both sides,
        // which keeps them in step.
        const int length = static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k) {
            bytes += static_cast<char>(pool[random() % sizeof pool]);
        }
        samples.push_back(bytes);
        static const char* hex = "0123456789abcdef";
        // Samples may contain a newline or a quote, so they travel as hex, one per line.
        for (const char c : bytes) {
            // The cast comes before the shift because char may be signed: 0xc2 would be -62, and
            // shifting it would give a negative index.
            input += hex[static_cast<unsigned char>(c) >> 4];
            input += hex[static_cast<unsigned char>(c) & 15];
        }
        input += '\n';
    }
    const std::string output = run_python(
        "import sys\n"
        "for line in open(sys.argv[1]).read().split('\\n')[:-1]:\n"
        "    print(bytes.fromhex(line).decode('utf-8', 'replace').encode('utf-8').hex())\n",
        input);
    std::istringstream lines(output);
    for (const std::string& bytes : samples) {
        std::string expected_hex;
        // Fatal, because once a line is missing no later sample can be paired with its answer.
        ASSERT_TRUE(std::getline(lines, expected_hex));
        std::string got_hex;
        for (const char c : to_utf8(bytes)) {
            static const char* hex = "0123456789abcdef";
            got_hex += hex[static_cast<unsigned char>(c) >> 4];
            got_hex += hex[static_cast<unsigned char>(c) & 15];
        }
        EXPECT_EQ(got_hex, expected_hex);
    }
}

TEST(JsonLine, StringEscapes) {
    EXPECT_EQ(json_string("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
    EXPECT_EQ(json_string("\b\f\n\r\t\x1f"), "\"\\b\\f\\n\\r\\t\\u001f\"");
    // The explicit length is needed: built from the literal alone, the string would end at the
    // zero byte.
    EXPECT_EQ(json_string(std::string("a\0b", 3)), "\"a\\u0000b\"");
    // JSON requires escapes only below 0x20, so 0x7f passes through raw, while the invalid 0xff is
    // repaired by json_string itself.
    EXPECT_EQ(json_string("\x7f\xff"), "\"\x7f\xef\xbf\xbd\"");
}

}  // namespace
}  // namespace ostrel
