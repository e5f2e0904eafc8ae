// Layout reading: the size and corner line scanners, and whole fixture files read line by line.
#include "read/layout_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

std::string fixture(const std::string& name) {
    return std::string(OSTREL_FIXTURES) + "/layouts/" + name;
}

// Opens the fixture, reads it with the given LOD filter and closes it again.
bool read_fixture(const std::string& name, int lod_filter, Layout* layout) {
    std::FILE* file = std::fopen(fixture(name).c_str(), "r");
    EXPECT_NE(file, nullptr) << fixture(name);
    if (file == nullptr) return false;
    std::string err;
    const bool ok = read_layout(file, lod_filter, layout, &err);
    EXPECT_EQ(err, "");
    std::fclose(file);
    return ok;
}

// ---------------------------------------------------------------------------------------------

TEST(ScanSizeLine, Table) {
    struct Case {
        const char* line;
        int expected;  // kUnchanged when nothing converts
    };
    constexpr int kUnchanged = 777;
    const Case cases[] = {
        {"2048", 2048},
        {"2048\n", 2048},
        {"  \t2048\r\n", 2048},
        {"+64", 64},
        {"-5", -5},
        {"0", 0},
        {"2048x2048", 2048},
        {"1e3", 1},
        {"0x800", 0},
        {"4096 px", 4096},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967312", INT_MAX},  // not 16
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"size=2048", kUnchanged},
        {"", kUnchanged},
        {"\n", kUnchanged},
        {"   \r\n", kUnchanged},
        {"-", kUnchanged},
        {"+ 5", kUnchanged},
        {"x2048", kUnchanged},
    };
    for (const Case& c : cases) {
        int size = kUnchanged;
        scan_size_line(c.line, &size);
        EXPECT_EQ(size, c.expected) << '"' << c.line << '"';
    }
}

TEST(ScanVertexLine, Table) {
    struct Case {
        const char* line;
        bool taken;
        double u, v;
        int lod;
    };
    const Case cases[] = {
        {"0.25,0.75,2", true, 0.25, 0.75, 2},
        {"0.25,0.75,2\n", true, 0.25, 0.75, 2},
        {"0.5,0.5", true, 0.5, 0.5, 0},
        {"0.5,0.5\r\n", true, 0.5, 0.5, 0},
        {"0.5,0.5,4\r\n", true, 0.5, 0.5, 4},
        {"0.5,0.5,x", true, 0.5, 0.5, 0},
        {"0.5,0.5,", true, 0.5, 0.5, 0},
        {"0.5, 0.5, 3", true, 0.5, 0.5, 3},
        {" \t0.5,\t0.5", true, 0.5, 0.5, 0},
        {"-0.5,+1.5,-3", true, -0.5, 1.5, -3},
        {"1e-1,2E1,7xyz", true, 0.1, 20.0, 7},
        {"1,2,3,4", true, 1.0, 2.0, 3},
        {"1,2,3.9", true, 1.0, 2.0, 3},
        {"0x1p-2,0x1.8p1", true, 0.25, 3.0, 0},
        {"inf,-INFINITY,1", true, kInf, -kInf, 1},
        {".5,5.,1", true, 0.5, 5.0, 1},
        // Fewer than two values: dropped.
        {"0.5 ,0.5,0", false, 0, 0, 0},
        {"0.5", false, 0, 0, 0},
        {"0.5,", false, 0, 0, 0},
        {"0.5;0.5", false, 0, 0, 0},
        {",0.5,0.5", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"\n", false, 0, 0, 0},
        {"# 0.5,0.5", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double u = -9.0;
        double v = -9.0;
        int lod = 99;  // reset to 0 on every call
        const bool taken = scan_vertex_line(c.line, &u, &v, &lod);
        EXPECT_EQ(taken, c.taken) << '"' << c.line << '"';
        if (!c.taken) continue;
        EXPECT_EQ(u, c.u) << '"' << c.line << '"';
        EXPECT_EQ(v, c.v) << '"' << c.line << '"';
        EXPECT_EQ(lod, c.lod) << '"' << c.line << '"';
    }
}

TEST(ScanVertexLine, NotANumberIsTaken) {
    double u = 0.0;
    double v = 0.0;
    int lod = 5;
    EXPECT_TRUE(scan_vertex_line("nan,-NaN,2", &u, &v, &lod));
    EXPECT_TRUE(std::isnan(u));
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(lod, 2);
}

// ---------------------------------------------------------------------------------------------

struct FileCase {
    const char* file;
    int lod_filter;
    int texture_size;
    std::vector<double> uv;
};

TEST(ReadLayout, FixtureFiles) {
    const FileCase cases[] = {
        {"empty.dds.csv", -1, 4096, {}},
        {"header_line_only.dds.csv", -1, 4096, {}},
        {"header_only.dds.csv", -1, 2048, {}},
        {"one_corner.dds.csv", -1, 64, {0.1, 0.2}},
        {"two_corners.dds.csv", -1, 64, {0.1, 0.2, 0.3, 0.4}},
        // One triangle plus one or two corners that the caller leaves out.
        {"four_corners.dds.csv", -1, 64, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8}},
        {"five_corners.dds.csv", -1, 64, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
        {"size_2048.dds.csv", -1, 2048, {0, 0, 1, 0, 0, 1}},
        {"size_junk.dds.csv", -1, 4096, {0, 0, 1, 0, 0, 1}},
        {"size_blank.dds.csv", -1, 4096, {0, 0, 1, 0, 0, 1}},
        {"size_trailing_text.dds.csv", -1, 300, {0, 0, 1, 0, 0, 1}},
        // A header of 510 characters and its newline is one read; one character more and the
        // newline is read on its own as line 2, and the real size line becomes a corner line
        // that only converts one value.
        {"header_510.dds.csv", -1, 64, {0, 0, 1, 0, 0, 1}},
        {"header_511.dds.csv", -1, 4096, {0, 0, 1, 0, 0, 1}},
        {"header_600.dds.csv", -1, 128, {0, 0, 1, 0, 0, 1}},
        // A corner line longer than 510 characters is read as two lines, both of them corners.
        {"long_vertex_line.dds.csv", -1, 16, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
        {"spacing.dds.csv", -1, 16, {0.5, 0.5, 0.25, 0.75, 0.125, 0.5}},
        {"junk_lines.dds.csv", -1, 32, {0.1, 0.1, 0.2, 0.2, 0.3, 0.3}},
        {"crlf.dds.csv", -1, 512, {0.25, 0.5, 0.75, 0.5, 0.5, 1.0}},
        {"crlf.dds.csv", 0, 512, {0.75, 0.5, 0.5, 1.0}},
        {"crlf.dds.csv", 1, 512, {0.25, 0.5}},
        {"no_final_newline.dds.csv", -1, 64, {0, 0, 1, 1, 0, 1}},
        // LOD filter: a missing or unreadable third field is LOD 0.
        {"lods.dds.csv", -1, 256,
         {0.0, 0.0, 0.5, 0.0, 0.0, 0.5, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.9, 0.9, 0.8, 0.8, 0.7,
          0.7, 0.6, 0.6}},
        {"lods.dds.csv", 0, 256, {0.0, 0.0, 0.5, 0.0, 0.0, 0.5, 0.9, 0.9, 0.6, 0.6}},
        {"lods.dds.csv", 1, 256, {0.1, 0.1, 0.2, 0.2, 0.3, 0.3}},
        {"lods.dds.csv", 2, 256, {0.8, 0.8}},
        {"lods.dds.csv", 5, 256, {}},
    };
    for (const FileCase& c : cases) {
        Layout layout;
        EXPECT_TRUE(read_fixture(c.file, c.lod_filter, &layout)) << c.file;
        EXPECT_EQ(layout.texture_size, c.texture_size) << c.file << " lod " << c.lod_filter;
        EXPECT_EQ(layout.uv, c.uv) << c.file << " lod " << c.lod_filter;
    }
}

TEST(ReadLayout, SpecialFloatsAsTheScannerReadsThem) {
    Layout layout;
    ASSERT_TRUE(read_fixture("hex_and_nonfinite_floats.dds.csv", -1, &layout));
    EXPECT_EQ(layout.texture_size, 8);
    ASSERT_EQ(layout.uv.size(), 10u);
    EXPECT_EQ(layout.uv[0], 0.5);
    EXPECT_EQ(layout.uv[1], 0.75);
    EXPECT_EQ(layout.uv[2], kInf);
    EXPECT_EQ(layout.uv[3], -kInf);
    EXPECT_TRUE(std::isnan(layout.uv[4]));
    EXPECT_EQ(layout.uv[5], 0.5);
    EXPECT_EQ(layout.uv[6], kInf);
    EXPECT_EQ(layout.uv[7], 1e-3);
    EXPECT_EQ(layout.uv[8], -0.5);
    EXPECT_EQ(layout.uv[9], 1.0);

    Layout lod3;
    ASSERT_TRUE(read_fixture("hex_and_nonfinite_floats.dds.csv", 3, &lod3));
    EXPECT_EQ(lod3.uv, (std::vector<double>{kInf, 1e-3}));
}

// fopen accepts a directory for reading on Linux; the first read then fails with EISDIR, which
// must not pass for an empty file.
TEST(ReadLayout, ReadErrorIsReported) {
    std::FILE* dir = std::fopen(fixture("").c_str(), "r");
    if (dir == nullptr) GTEST_SKIP() << "this system does not open a directory as a stream";
    Layout layout;
    std::string err;
    EXPECT_FALSE(read_layout(dir, -1, &layout, &err));
    EXPECT_EQ(err, std::strerror(EISDIR));
    EXPECT_TRUE(layout.uv.empty());
    std::fclose(dir);
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// Corner lines are read by a fast path for plain decimals and by the C scanner for the rest;
// on random lines built from the characters that matter, both must take the same lines and give
// the same bits.
TEST(ScanVertexLine, AgreesWithTheCScannerOnRandomLines) {
    static const char* const pieces[] = {
        "0", "1", "7", "9", "00", "123456789", "0.5", ".", ".25", "-", "+", ",", ",", ",", " ",
        "\t", "\r", "\n", "e", "E", "e5", "e-3", "x", "0x1p3", "inf", "NaN", "nan(12)", "INFINITY",
        "a", "#", "12345678901234567890", "3.14159265358979323846", "1e400", "1e-400", ";", "/",
        "0.000000000000000000000000000000001", "99999999999", "-0", "2147483647", "-2147483648",
        "--1", "+-2", "1..2", "5.", "-.5", "\v", "\f",
    };
    std::mt19937 rng(0x5ca9u);
    auto piece = [&rng] { return pieces[rng() % (sizeof pieces / sizeof pieces[0])]; };
    for (int iteration = 0; iteration < 200000; ++iteration) {
        std::string line;
        const int parts = 1 + static_cast<int>(rng() % 9);
        for (int i = 0; i < parts; ++i) line += piece();
        if (rng() % 3 == 0) {
            // Mostly the shape exporters write, with one odd piece somewhere.
            line = std::string(piece()) + "0." + std::to_string(rng() % 1000000) + "," + piece() +
                   std::to_string(rng() % 1000) + "." + std::to_string(rng()) + "," + piece();
        }
        double u = -1.0, v = -1.0, expected_u = -1.0, expected_v = -1.0;
        int lod = -1, expected_lod = 0;
        const bool taken = scan_vertex_line(line.c_str(), &u, &v, &lod);
        const bool expected_taken =
            std::sscanf(line.c_str(), "%lf,%lf,%d", &expected_u, &expected_v, &expected_lod) > 1;
        ASSERT_EQ(taken, expected_taken) << "line \"" << line << "\"";
        if (!taken) continue;
        ASSERT_EQ(std::memcmp(&u, &expected_u, sizeof u), 0) << "line \"" << line << "\"";
        ASSERT_EQ(std::memcmp(&v, &expected_v, sizeof v), 0) << "line \"" << line << "\"";
        ASSERT_EQ(lod, expected_lod) << "line \"" << line << "\"";
    }
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

// The layout as the plainest reader gets it: fgets into a 512-byte buffer, sscanf on each piece.
Layout read_with_fgets(std::FILE* stream, int lod_filter) {
    Layout layout;
    char line[512];
    long number = 0;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        ++number;
        if (number == 1) continue;
        if (number == 2) {
            scan_size_line(line, &layout.texture_size);
            continue;
        }
        double u = 0.0, v = 0.0;
        int lod = 0;
        if (std::sscanf(line, "%lf,%lf,%d", &u, &v, &lod) <= 1) continue;
        if (lod_filter != -1 && lod != lod_filter) continue;
        layout.uv.push_back(u);
        layout.uv.push_back(v);
    }
    return layout;
}

// Block reading must split the text exactly where fgets does: at newlines, after 511
// characters of an overlong line, across block boundaries, with NUL bytes and without a final
// newline.
TEST(ReadLayout, SplitsTheTextAsFgetsDoes) {
    std::mt19937 rng(0xf9e7u);
    for (int iteration = 0; iteration < 40; ++iteration) {
        std::string text = iteration % 3 == 0 ? "" : "u,v\n";
        if (iteration % 2 == 0) text += std::to_string(rng() % 5000) + "\n";
        const int lines = 1 + static_cast<int>(rng() % 20000);
        for (int i = 0; i < lines; ++i) {
            switch (rng() % 10) {
            case 0: text += std::string(rng() % 1100, ' ') + "0.5,0.25,1\n"; break;  // overlong
            case 1: text += std::string(505 + rng() % 10, '7') + ",3,2\n"; break;  // near 511
            case 2: text += std::string("0.1,0.2") + '\0' + ",3\n"; break;        // a NUL byte
            case 3: text += "\n"; break;
            case 4: text += "1.5,\n2.5,0\n"; break;
            default:
                text += std::to_string(rng() % 1000) + "." + std::to_string(rng() % 1000) + "," +
                        std::to_string(rng() % 1000) + "e-3," + std::to_string(rng() % 3) + "\n";
            }
        }
        if (rng() % 2 == 0 && !text.empty()) text.pop_back();  // no final newline
        const int lod_filter = static_cast<int>(rng() % 4) - 1;

        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file), text.size());
        std::rewind(file);
        Layout actual;
        std::string err;
        ASSERT_TRUE(read_layout(file, lod_filter, &actual, &err)) << err;
        std::rewind(file);
        const Layout expected = read_with_fgets(file, lod_filter);
        std::fclose(file);
        ASSERT_EQ(actual.texture_size, expected.texture_size) << "iteration " << iteration;
        ASSERT_EQ(actual.uv, expected.uv) << "iteration " << iteration;
    }
}

}  // namespace
}  // namespace ostrel
