// -under end to end: the tool's images with a texture under the lines compared with composites
// that python3-pil makes from the same texture files and the tool's own line image, the notes
// and failures of -under auto and -under FILE, the SVG document's embedded picture, UDIM tiles,
// and the run's refusal to overwrite a texture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/png_read.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A few faces and their edges over a 24-pixel canvas: soft edges at -ss 2, a half-transparent
// fill and lines at 0.6 give wire pixels of every alpha from 0 to 255.
const std::vector<Corner> kFaces = {
    {0.05, 0.05, 0}, {0.9, 0.1, 0},  {0.1, 0.8, 0},
    {0.95, 0.3, 0},  {0.9, 0.95, 0}, {0.3, 0.9, 0},
    {0.4, 0.2, 0},   {0.7, 0.6, 0},  {0.2, 0.6, 0},
};
const std::vector<std::string> kStyle = {"-ss", "2", "-a", "0.6", "-fill", "ff8000",
                                         "-fa", "0.4"};

// True when python3 with PIL runs; otherwise false with *why.
bool pil_available(std::string* why) {
    const std::string python = OSTREL_PYTHON3;
    if (python.empty()) {
        *why = "python3 was not found when the tests were configured";
        return false;
    }
    ProcessOptions options;
    options.args = {"-c", "import PIL.Image"};
    const ProcessResult result = run_process(python, options);
    if (!result.exited || result.exit_status != 0) {
        *why = "python3 cannot import PIL (python3-pil is not installed)";
        return false;
    }
    return true;
}

// The test's folder, with the reference script run in it.
class UnderTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        std::string why;
        if (!pil_available(&why)) GTEST_SKIP() << why;
    }

public:
    // Runs under_reference.py with args in the folder.
    testing::AssertionResult reference(std::vector<std::string> args) const {
        ProcessOptions options;
        options.working_directory = dir();
        options.args = {OSTREL_UNDER_SCRIPT};
        options.args.insert(options.args.end(), args.begin(), args.end());
        const ProcessResult result = run_process(OSTREL_PYTHON3, options);
        if (!result.exited || result.exit_status != 0) {
            return testing::AssertionFailure() << "under_reference.py: " << describe(result);
        }
        return testing::AssertionSuccess();
    }

    // Runs the tool with the style, the size and more; fails on a non-zero exit.
    testing::AssertionResult draw(const std::string& size, std::vector<std::string> more) const {
        std::vector<std::string> args = kStyle;
        args.insert(args.end(), {"-size", size});
        args.insert(args.end(), more.begin(), more.end());
        const ProcessResult result = run(args);
        if (result.exit_status != 0) return testing::AssertionFailure() << describe(result);
        return testing::AssertionSuccess();
    }

    // The two PNG files hold the same size and pixels within tolerance per channel.
    testing::AssertionResult same_image(const std::string& expected, const std::string& actual,
                                        int tolerance = 0, int* largest = nullptr) const {
        DecodedPng want, got;
        if (const auto read = png(expected, &want); !read) return read;
        if (const auto read = png(actual, &got); !read) return read;
        if (want.width != got.width || want.height != got.height) {
            return testing::AssertionFailure()
                   << actual << " is " << got.width << "x" << got.height << ", " << expected
                   << " is " << want.width << "x" << want.height;
        }
        int worst = 0;
        std::string first;
        for (std::size_t i = 0; i < want.pixels.size(); ++i) {
            const int difference = std::abs(int{want.pixels[i]} - int{got.pixels[i]});
            if (difference > worst) worst = difference;
            if (difference > tolerance && first.empty()) {
                const std::size_t pixel = i / 4;
                first = "pixel (" + std::to_string(pixel % want.width) + ", " +
                        std::to_string(pixel / want.width) + ") channel " +
                        std::to_string(i % 4) + ": " + std::to_string(got.pixels[i]) +
                        ", expected " + std::to_string(want.pixels[i]);
            }
        }
        if (largest != nullptr) *largest = worst;
        if (!first.empty()) return testing::AssertionFailure() << actual << ": " << first;
        return testing::AssertionSuccess();
    }
};

struct CompositeCase {
    const char* name;
    const char* kind;     // as under_reference.py makes it
    int texture_width;
    int texture_height;
    const char* size;     // -size
    bool keep_alpha;      // -underalpha
    int tolerance;        // per channel
};

class UnderComposite : public UnderTest, public testing::WithParamInterface<CompositeCase> {};

// The image with the texture under it is the tool's own line image laid over the texture as
// PIL decodes and the reference resamples it, by the compositing rule of the option.
TEST_P(UnderComposite, MatchesThePilComposite) {
    const CompositeCase& c = GetParam();
    const std::string texture = std::string("tex.") + c.kind;
    ASSERT_TRUE(write("f.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(reference({"texture", c.kind, texture, std::to_string(c.texture_width),
                           std::to_string(c.texture_height), "11"}));

    ASSERT_TRUE(draw(c.size, {"-o", "line.png", "f.dds.csv"}));
    std::vector<std::string> under = {"-under", texture, "-o", "under.png", "f.dds.csv"};
    if (c.keep_alpha) under.insert(under.begin(), "-underalpha");
    ASSERT_TRUE(draw(c.size, under));

    ASSERT_TRUE(reference(
        {"composite", "line.png", texture, "expected.png", c.keep_alpha ? "keep" : "opaque"}));
    int largest = 0;
    EXPECT_TRUE(same_image("expected.png", "under.png", c.tolerance, &largest));
    // The texture shows: the image is not the line image alone.
    EXPECT_FALSE(same_image("line.png", "under.png"));
    if (c.tolerance > 0) std::printf("%s: largest difference %d\n", c.name, largest);
}

// JPEG: stb_image and PIL's libjpeg-turbo both decode 4:2:0 JPEG with integer IDCTs, triangular
// chroma upsampling and fixed-point YCbCr to RGB, but round each step their own way (stb's
// colour conversion has 20-bit constants, libjpeg's 16-bit tables, and the IDCTs descale
// differently): over 24 files of 21 to 200 pixels a side the channels differed by at most 3,
// on about a tenth of the pixels. The composite only scales that difference down.
INSTANTIATE_TEST_SUITE_P(
    Formats, UnderComposite,
    testing::Values(CompositeCase{"png_same_size", "png", 24, 24, "24", false, 0},
                    CompositeCase{"tga_same_size", "tga", 24, 24, "24", false, 0},
                    CompositeCase{"bmp_same_size", "bmp", 24, 24, "24", false, 0},
                    CompositeCase{"dds_rgba_same_size", "dds", 24, 24, "24", false, 0},
                    CompositeCase{"dds_bc1_same_size", "dxt1", 24, 24, "24", false, 0},
                    CompositeCase{"dds_bc3_resampled", "dxt5", 40, 36, "24x17", false, 0},
                    CompositeCase{"png_shrunk", "png", 50, 37, "24x17", false, 0},
                    CompositeCase{"png_enlarged", "png", 7, 11, "24x17", false, 0},
                    CompositeCase{"png_shrunk_across_enlarged_down", "png", 61, 5, "24x17",
                                  false, 0},
                    CompositeCase{"png_alpha_kept", "png", 24, 24, "24", true, 0},
                    CompositeCase{"tga_alpha_kept_resampled", "tga", 31, 9, "24x17", true, 0},
                    CompositeCase{"dds_bc3_alpha_kept", "dxt5", 24, 24, "24", true, 0},
                    CompositeCase{"jpeg_same_size", "jpg", 24, 24, "24", false, 3},
                    CompositeCase{"jpeg_resampled", "jpg", 45, 30, "24x17", false, 3}),
    [](const testing::TestParamInfo<CompositeCase>& info) { return info.param.name; });

// -under auto: a layout's own texture (its name without .csv) when there is one; without one the
// image is the line image and a note names the name tried, which is no failure.
TEST_F(UnderTest, AutoFindsTheLayoutsTextureOrSaysItIsMissing) {
    ASSERT_TRUE(write("sub/with.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(write("sub/without.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(reference({"texture", "dxt1", "sub/with.dds", "24", "24", "5"}));
    ASSERT_TRUE(draw("24", {"-o", "line.png", "sub/with.dds.csv"}));

    std::vector<std::string> args = kStyle;
    args.insert(args.end(), {"-size", "24", "-under", "auto", "sub/with.dds.csv",
                             "sub/without.dds.csv"});
    const ProcessResult result = run(args);

    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err, console_text("sub/without.dds.csv: no texture found for -under auto "
                                       "(sub/without.dds)\n"));
    ASSERT_TRUE(reference({"composite", "line.png", "sub/with.dds", "expected.png", "opaque"}));
    EXPECT_TRUE(same_image("expected.png", "sub/with.dds.png"));
    EXPECT_TRUE(same_image("line.png", "sub/without.dds.png"));
}

// -under auto: a texture that is there but cannot be read fails its image; the run goes on.
TEST_F(UnderTest, AutoTextureThatCannotBeReadFailsItsImage) {
    ASSERT_TRUE(write("a.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(write("b.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(write("a.dds", std::string("DDS ", 4) + std::string(8, '\0')));
    ASSERT_TRUE(reference({"texture", "dds", "b.dds", "24", "24", "6"}));

    const ProcessResult result = run({"-j", "1", "-under", "auto", "a.dds.csv", "b.dds.csv"});

    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.err, console_text("a.dds: DDS data is cut short: the header is incomplete\n"));
    EXPECT_FALSE(path_exists(file("a.dds.png")));
    EXPECT_TRUE(path_exists(file("b.dds.png")));
}

struct UnreadableCase {
    const char* name;
    std::string bytes;   // the -under file's; "<none>": there is none
    std::string reason;  // after "<FILE>: "
};

class UnderUnreadable : public UnderTest, public testing::WithParamInterface<UnreadableCase> {};

// An explicit FILE that cannot be read fails each image that needs it, with one line each, and
// no image is written.
TEST_P(UnderUnreadable, FailsEachImage) {
    const UnreadableCase& c = GetParam();
    ASSERT_TRUE(write("a.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(write("b.dds.csv", layout_text(24, kFaces)));
    if (c.bytes != "<none>") {
        ASSERT_TRUE(write("t.png", c.bytes));
    }

    const ProcessResult result = run({"-j", "1", "-under", "t.png", "a.dds.csv", "b.dds.csv"});

    EXPECT_EQ(result.exit_status, 2) << describe(result);
    const std::string line = "t.png: " + c.reason + "\n";
    EXPECT_EQ(result.err, console_text(line + line));
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(path_exists(file("a.dds.png")));
    EXPECT_FALSE(path_exists(file("b.dds.png")));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnderUnreadable,
    testing::Values(
        UnreadableCase{"missing", "<none>", "No such file or directory"},
        UnreadableCase{"empty", "", "the file is empty"},
        UnreadableCase{"not_an_image", "u,v,lod\n24\n", "not a DDS, PNG, JPEG, TGA or BMP image"},
        UnreadableCase{"dds_cut_short", std::string("DDS ", 4) + std::string(20, '\0'),
                       "DDS data is cut short: the header is incomplete"}),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// -svg with -under: the texture, resampled to the output's size, is the document's first
// picture, a base64 PNG that decodes to the resampled texture (opaque unless -underalpha).
TEST_F(UnderTest, SvgEmbedsTheResampledTexture) {
    ASSERT_TRUE(write("f.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(reference({"texture", "png", "tex.png", "50", "37", "3"}));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "-underalpha" : "opaque");
        std::vector<std::string> more = {"-svg", "-under", "tex.png", "f.dds.csv"};
        if (keep) more.insert(more.begin(), "-underalpha");
        ASSERT_TRUE(draw("24x17", more));
        const std::string svg = read("f.dds.svg");
        const std::size_t image = svg.find("<image ");
        ASSERT_NE(image, std::string::npos);
        // Under everything else: before any face or edge.
        EXPECT_LT(image, svg.find("<polygon"));
        EXPECT_LT(image, svg.find("<g "));
        ASSERT_TRUE(reference({"svgimage", "f.dds.svg", "embedded.png"}));
        ASSERT_TRUE(reference({"resample", "tex.png", "expected.png", "24", "17",
                               keep ? "keep" : "opaque"}));
        EXPECT_TRUE(same_image("expected.png", "embedded.png"));
    }
}

// With -udim each tile takes its own texture under -under auto (<name>.<tile>.dds), and an
// explicit FILE goes under every tile.
TEST_F(UnderTest, UdimTilesTakeTheirOwnTextures) {
    // One triangle in tile 1001 and one in tile 1002.
    const std::vector<Corner> tiles = {{0.1, 0.1, 0}, {0.9, 0.2, 0}, {0.2, 0.9, 0},
                                       {1.1, 0.1, 0}, {1.9, 0.5, 0}, {1.3, 0.9, 0}};
    ASSERT_TRUE(write("u.dds.csv", layout_text(24, tiles)));
    ASSERT_TRUE(reference({"texture", "dxt1", "u.1001.dds", "24", "24", "8"}));
    ASSERT_TRUE(reference({"texture", "tga", "all.tga", "30", "20", "9"}));
    ASSERT_TRUE(draw("24", {"-udim", "-o", "line.png", "u.dds.csv"}));

    std::vector<std::string> args = kStyle;
    args.insert(args.end(), {"-size", "24", "-udim", "-under", "auto", "u.dds.csv"});
    const ProcessResult result = run(args);
    ASSERT_EQ(result.exit_status, 0) << describe(result);
    EXPECT_EQ(result.err,
              console_text("u.dds.csv: no texture found for -under auto (u.1002.dds)\n"));
    ASSERT_TRUE(reference({"composite", "line.1001.png", "u.1001.dds", "expected.png", "opaque"}));
    EXPECT_TRUE(same_image("expected.png", "u.1001.dds.png"));
    EXPECT_TRUE(same_image("line.1002.png", "u.1002.dds.png"));

    ASSERT_TRUE(draw("24", {"-udim", "-under", "all.tga", "-o", "all.png", "u.dds.csv"}));
    for (const char* tile : {"1001", "1002"}) {
        SCOPED_TRACE(tile);
        const std::string line = std::string("line.") + tile + ".png";
        ASSERT_TRUE(reference({"composite", line, "all.tga", "expected.png", "opaque"}));
        EXPECT_TRUE(same_image("expected.png", std::string("all.") + tile + ".png"));
    }
}

struct OverwriteCase {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

class UnderNeverOverwritten : public UnderTest,
                              public testing::WithParamInterface<OverwriteCase> {};

// A -under file counts as an input of the run: no image may land on it.
TEST_P(UnderNeverOverwritten, IsRefused) {
    const OverwriteCase& c = GetParam();
    ASSERT_TRUE(write("w.dds.csv", layout_text(24, kFaces)));
    ASSERT_TRUE(reference({"texture", "png", "w.dds", "24", "24", "1"}));
    ASSERT_TRUE(reference({"texture", "png", "tex.png", "24", "24", "2"}));
    const std::string before_w = read("w.dds");
    const std::string before_tex = read("tex.png");

    const ProcessResult result = run(c.args);

    EXPECT_EQ(result.exit_status, 2) << describe(result);
    EXPECT_EQ(result.err, console_text(c.err));
    EXPECT_EQ(read("w.dds"), before_w);
    EXPECT_EQ(read("tex.png"), before_tex);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, UnderNeverOverwritten,
    testing::Values(
        OverwriteCase{"o_names_the_file",
                      {"-under", "tex.png", "-o", "tex.png", "w.dds.csv"},
                      "tex.png: not used as the -o file: it is the -under texture tex.png\n"},
        OverwriteCase{"o_names_the_auto_texture",
                      {"-under", "auto", "-o", "./w.dds", "w.dds.csv"},
                      "./w.dds: not used as the -o file: it is the -under texture w.dds\n"},
        OverwriteCase{"o_names_a_tile_texture",
                      {"-under", "auto", "-udim", "-o", "w.dds", "w.dds.csv"},
                      "w.dds.csv: its image w.1001.dds would overwrite the -under texture "
                      "w.1001.dds\n"}),
    [](const testing::TestParamInfo<OverwriteCase>& info) { return info.param.name; });

// Inputs converted at once share the run's textures: the images are those of one at a time.
TEST_F(UnderTest, WorkersShareTheTexture) {
    ASSERT_TRUE(reference({"texture", "dxt5", "tex.dds", "64", "64", "4"}));
    std::vector<std::string> inputs;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "l" + std::to_string(i) + ".dds.csv";
        ASSERT_TRUE(write(name, layout_text(16 + 4 * i, kFaces)));
        inputs.push_back(name);
    }
    std::vector<std::string> one = {"-j", "1", "-under", "tex.dds", "-o", "one/"};
    std::vector<std::string> many = {"-j", "4", "-under", "tex.dds", "-o", "many/"};
    one.insert(one.end(), inputs.begin(), inputs.end());
    many.insert(many.end(), inputs.begin(), inputs.end());
    ASSERT_TRUE(make_parent_folders(file("one/x")));
    ASSERT_TRUE(make_parent_folders(file("many/x")));
    const ProcessResult first = run(one);
    const ProcessResult second = run(many);
    ASSERT_EQ(first.exit_status, 0) << describe(first);
    ASSERT_EQ(second.exit_status, 0) << describe(second);
    for (int i = 0; i < 6; ++i) {
        const std::string image = "l" + std::to_string(i) + ".dds.png";
        EXPECT_TRUE(same_image("one/" + image, "many/" + image));
    }
}

}  // namespace
}  // namespace ostrel::test
