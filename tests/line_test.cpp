// Line drawing: brush radius, and hand-worked segments on tiny canvases and a differential check
// against a plain Bresenham walk that repaints every brush square, each run on the tool's
// strip painting (the closed-form walk) and on the test support's reference walk.
#include "support/thick_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/render_settings.h"
#include "render/segment.h"

namespace ostrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A width × height RGBA block of exactly the bytes it needs, so that a stray write shows up
// under the address sanitizer as well as in the comparisons.
struct TestCanvas {
    int width;
    int height;
    std::vector<std::uint8_t> bytes;

    TestCanvas(int w, int h) : width(w), height(h), bytes(static_cast<std::size_t>(w * h) * 4) {}
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* pixel(int x, int y) const {
        return bytes.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = r;
            bytes[i + 1] = g;
            bytes[i + 2] = b;
            bytes[i + 3] = a;
        }
    }
};

// The canvas as ASCII art: '#' for a pixel in the line colour with alpha 255, '.' for a
// transparent black pixel, '?' for anything else.
std::string mask_of(const TestCanvas& canvas, std::uint32_t color) {
    const std::uint8_t paint[4] = {static_cast<std::uint8_t>(color >> 16),
                                   static_cast<std::uint8_t>(color >> 8),
                                   static_cast<std::uint8_t>(color), 255};
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    std::string art;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const std::uint8_t* p = canvas.pixel(x, y);
            art += std::memcmp(p, paint, 4) == 0 ? '#' : std::memcmp(p, clear, 4) == 0 ? '.' : '?';
        }
        art += '\n';
    }
    return art;
}

std::string join_rows(const std::vector<std::string>& rows) {
    std::string art;
    for (const std::string& row : rows) art += row + '\n';
    return art;
}

// The walk and brush as plainly as they can be written: walk every Bresenham point between the
// rounded end points and at each one visit the whole brush square, with a bounds test per row
// and per pixel (a square wholly off the canvas is skipped in one test, which keeps far walks
// cheap). With stop_when_clear, the walk ends once the box spanned by the current point and the
// end point, widened by the brush, misses the canvas: every later point lies in that box, so
// nothing more could be painted.
void reference_draw(TestCanvas* canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                    std::int64_t y1, std::int64_t r, std::uint32_t color,
                    bool stop_when_clear = false) {
    if (r < 0) return;
    const std::uint8_t paint[4] = {static_cast<std::uint8_t>(color >> 16),
                                   static_cast<std::uint8_t>(color >> 8),
                                   static_cast<std::uint8_t>(color), 255};
    const std::int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const std::int64_t dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
    const std::int64_t sx = x0 < x1 ? 1 : -1;
    const std::int64_t sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    std::int64_t x = x0;
    std::int64_t y = y0;
    for (;;) {
        if (stop_when_clear && (std::min(x, x1) - r > canvas->width - 1 ||
                                std::max(x, x1) + r < 0 ||
                                std::min(y, y1) - r > canvas->height - 1 ||
                                std::max(y, y1) + r < 0)) {
            return;
        }
        const bool square_misses = x + r < 0 || x - r >= canvas->width || y + r < 0 ||
                                   y - r >= canvas->height;
        for (std::int64_t row = y - r; !square_misses && row <= y + r; ++row) {
            if (row < 0 || row >= canvas->height) continue;
            for (std::int64_t col = x - r; col <= x + r; ++col) {
                if (col < 0 || col >= canvas->width) continue;
                std::memcpy(canvas->data() + (row * canvas->width + col) * 4, paint, 4);
            }
        }
        if (x == x1 && y == y1) return;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

std::int64_t reference_round(double v) { return static_cast<std::int64_t>(v + 0.5); }

// ---------------------------------------------------------------------------------------------

TEST(BrushRadius, BySetting) {
    struct Case {
        double width;
        std::int64_t by_factor[3];  // supersample 1, 2, 4
    };
    const Case cases[] = {
        {0.0, {0, 0, 0}},   {0.5, {0, 1, 1}},   {1.0, {1, 1, 2}},     {1.5, {1, 2, 3}},
        {2.0, {1, 2, 4}},   {3.0, {2, 3, 6}},   {-1.0, {0, 0, -1}},   {-3.0, {-1, -2, -5}},
        {-2.9, {0, -2, -5}}, {2.9, {1, 3, 6}},
    };
    const int factors[3] = {1, 2, 4};
    for (const Case& c : cases) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(brush_radius(factors[i], c.width), c.by_factor[i])
                << "width " << c.width << " factor " << factors[i];
        }
    }
}

TEST(BrushRadius, NonFiniteAndHugeWidths) {
    struct Case {
        int supersample;
        double width;
        std::int64_t expected;
    };
    const Case cases[] = {
        {1, kNaN, -1},
        {4, -kNaN, -1},
        {1, kInf, kMaxBrushRadius},
        {4, kInf, kMaxBrushRadius},
        {2, -kInf, -kMaxBrushRadius},
        {1, 1e300, kMaxBrushRadius},
        {4, -1e300, -kMaxBrushRadius},
        {1, static_cast<double>(kMaxBrushRadius) * 2.0, kMaxBrushRadius},
        {1, -static_cast<double>(kMaxBrushRadius) * 4.0, -kMaxBrushRadius},
        // Large but below the clamp: the plain formula, truncated toward zero.
        {1, 1e9, 500000000},
        {1, -1e9, -499999999},
        {4, 1e9, 2000000000},
        {4, 4e9, 8000000000},
        {4, 6e9, kMaxBrushRadius},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brush_radius(c.supersample, c.width), c.expected)
            << "width " << c.width << " factor " << c.supersample;
    }
}

// ---------------------------------------------------------------------------------------------

using DrawLine = void (*)(std::uint8_t* pixels, int width, int height, double x0, double y0,
                         double x1, double y1, const WireframeStyle& style);

// The tool's way to paint one edge, as the band renderer does for a band that holds the whole
// canvas: the closed-form walk's span in every row the brushed segment reaches.
void draw_spans(std::uint8_t* pixels, int width, int height, double x0, double y0, double x1,
                double y1, const WireframeStyle& style) {
    Segment segment;
    if (!make_segment(x0, y0, x1, y1, style.radius, &segment)) return;
    std::int64_t row_first = 0, row_last = 0;
    if (!segment_rows(segment, width, height, &row_first, &row_last)) return;
    const std::uint8_t color[4] = {static_cast<std::uint8_t>(style.color >> 16),
                                   static_cast<std::uint8_t>(style.color >> 8),
                                   static_cast<std::uint8_t>(style.color), 255};
    for_each_span(segment, width, row_first, row_last, [&](int row, int first, int last) {
        for (int x = first; x <= last; ++x) {
            std::memcpy(pixels + (static_cast<std::size_t>(row) * width + x) * 4, color, 4);
        }
    });
}

struct Painter {
    const char* name;
    DrawLine draw;
};

const Painter kPainters[] = {{"ClosedFormSpans", draw_spans},
                             {"ReferenceWalk", test::draw_thick_line}};

// Every case below holds for both painters.
class DrawThickLine : public testing::TestWithParam<Painter> {
protected:
    void use_settings(double width, int supersample, std::uint32_t color) {
        RenderSettings settings;
        settings.line_width = width;
        settings.supersample = supersample;
        settings.line_color = color;
        style_ = wireframe_style(settings);
    }

    void draw(std::uint8_t* pixels, int width, int height, double x0, double y0, double x1,
              double y1) const {
        GetParam().draw(pixels, width, height, x0, y0, x1, y1, style_);
    }

private:
    WireframeStyle style_ = wireframe_style(RenderSettings{});
};

INSTANTIATE_TEST_SUITE_P(Painters, DrawThickLine, testing::ValuesIn(kPainters),
                         [](const testing::TestParamInfo<Painter>& info) {
                             return std::string(info.param.name);
                         });

struct DrawCase {
    const char* name;
    double width;
    int supersample;
    int canvas_width;
    int canvas_height;
    double x0, y0, x1, y1;
    std::vector<std::string> mask;
};

TEST_P(DrawThickLine, WorkedSegments) {
    const DrawCase cases[] = {
        {"defaults: 3-pixel horizontal line", 1.0, 1, 8, 6, 1, 1, 6, 1,
         {"########", "########", "########", "........", "........", "........"}},
        {"one pixel wide, shallow, forward", 0.0, 1, 5, 3, 0, 0, 4, 2,
         {"#....", ".##..", "...##"}},
        {"one pixel wide, shallow, backward", 0.0, 1, 5, 3, 4, 2, 0, 0,
         {"##...", "..##.", "....#"}},
        {"one pixel wide, steep, forward", 0.5, 1, 2, 3, 0, 0, 1, 2, {"#.", ".#", ".#"}},
        {"one pixel wide, steep, backward", 0.5, 1, 2, 3, 1, 2, 0, 0, {"#.", "#.", ".#"}},
        {"tie forward", 0.0, 1, 3, 2, 0, 0, 2, 1, {"#..", ".##"}},
        {"tie backward", 0.0, 1, 3, 2, 2, 1, 0, 0, {"##.", "..#"}},
        {"diagonal", 0.0, 1, 4, 4, 0, 0, 3, 3, {"#...", ".#..", "..#.", "...#"}},
        {"crosses the canvas from off it", 0.0, 1, 4, 4, -4.5, 8, 8, -4.5,
         {"....", "...#", "..#.", ".#.."}},
        {"radius 1, starts and ends off the canvas", 2.0, 1, 7, 5, -3.0, 2.0, 10.0, 3.0,
         {".......", "#####..", "#######", "#######", "...####"}},
        {"zero length, radius 1, at the right edge", 2.0, 1, 7, 5, 6, 0, 6, 0,
         {".....##", ".....##", ".......", ".......", "......."}},
        {"zero length after rounding, radius 0", 0.0, 1, 4, 3, 2.4, 0.6, 1.6, 1.4,
         {"....", "..#.", "...."}},
        {"brush at the last column does not wrap", 1.0, 1, 4, 3, 3, 0, 3, 0,
         {"..##", "..##", "...."}},
        {"wide canvas, one pixel", 0.0, 1, 6, 2, 0, 0, 5, 1, {"###...", "...###"}},
        {"tall canvas, one pixel", 0.0, 1, 2, 6, 0, 0, 1, 5,
         {"#.", "#.", "#.", ".#", ".#", ".#"}},
        {"wide canvas, columns bounded by width", 1.0, 1, 5, 3, 4, 0, 4, 2,
         {"...##", "...##", "...##"}},
        {"tall canvas, rows bounded by height", 1.0, 1, 3, 5, 0, 4, 2, 4,
         {"...", "...", "...", "###", "###"}},
        {"-2 rounds to -1, so the brush reaches row 0", 1.0, 1, 4, 4, 0, -2, 3, -2,
         {"####", "....", "....", "...."}},
        {"-2.5 rounds to -2: off the canvas", 1.0, 1, 4, 4, 0, -2.5, 3, -2.5,
         {"....", "....", "....", "...."}},
        {"wholly left and above", 1.0, 1, 4, 4, -10, -10, -3, -5,
         {"....", "....", "....", "...."}},
        {"wholly right", 1.0, 1, 4, 4, 10, 0, 20, 3, {"....", "....", "....", "...."}},
        {"wholly below", 2.0, 1, 4, 4, -1, 5, 6, 5, {"....", "....", "....", "...."}},
        {"width -2.9 is radius 0", -2.9, 1, 3, 1, 0, 0, 2, 0, {"###"}},
        {"width -3 is radius -1: nothing", -3.0, 1, 3, 3, 0, 1, 2, 1, {"...", "...", "..."}},
        {"width -1 at factor 4 is radius -1: nothing", -1.0, 4, 3, 3, 0, 1, 2, 1,
         {"...", "...", "..."}},
        {"width -1 at factor 2 is radius 0", -1.0, 2, 3, 3, 0, 1, 2, 1, {"...", "###", "..."}},
        {"width 0.5 at factor 2 is radius 1", 0.5, 2, 4, 4, 1, 1, 1, 1,
         {"###.", "###.", "###.", "...."}},
        {"width 1 at factor 4 is radius 2", 1.0, 4, 6, 6, 2, 2, 2, 2,
         {"#####.", "#####.", "#####.", "#####.", "#####.", "......"}},
        {"width 1.5 at factor 2 is radius 2", 1.5, 2, 7, 3, 0, 0, 1, 0,
         {"####...", "####...", "####..."}},
        {"width NaN draws nothing", kNaN, 1, 3, 3, 0, 0, 2, 2, {"...", "...", "..."}},
        {"width -inf draws nothing", -kInf, 2, 3, 3, 0, 0, 2, 2, {"...", "...", "..."}},
        {"width +inf covers the canvas", kInf, 1, 3, 2, 1, 1, 1, 1, {"###", "###"}},
        {"huge width from far off covers the canvas", 1e300, 4, 3, 2, -1e6, -1e6, -1e6, 5e5,
         {"###", "###"}},
    };
    for (const DrawCase& c : cases) {
        const std::uint32_t color = 0x00FFFF;
        use_settings(c.width, c.supersample, color);
        TestCanvas canvas(c.canvas_width, c.canvas_height);
        draw(canvas.data(), canvas.width, canvas.height, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(mask_of(canvas, color), join_rows(c.mask)) << c.name;
    }
}

TEST_P(DrawThickLine, DefaultSettingsPaintTheDefaultColour) {
    TestCanvas canvas(8, 6);
    draw(canvas.data(), 8, 6, 1, 1, 6, 1);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t* p = canvas.pixel(x, y);
            const std::uint8_t expected[4] = {0, static_cast<std::uint8_t>(y < 3 ? 255 : 0),
                                              static_cast<std::uint8_t>(y < 3 ? 255 : 0),
                                              static_cast<std::uint8_t>(y < 3 ? 255 : 0)};
            ASSERT_EQ(std::memcmp(p, expected, 4), 0) << "pixel " << x << "," << y;
        }
    }
}

TEST_P(DrawThickLine, ColourBytesAreRgbaAndReplaceWhatWasThere) {
    use_settings(0.0, 1, 0xA1B2C3);
    TestCanvas canvas(3, 2);
    canvas.fill(9, 8, 7, 6);
    // A pixel already painted in another colour is replaced as well.
    std::memcpy(canvas.data() + 4, "\x10\x20\x30\xFF", 4);
    draw(canvas.data(), 3, 2, 0, 0, 2, 0);
    for (int x = 0; x < 3; ++x) {
        const std::uint8_t* p = canvas.pixel(x, 0);
        EXPECT_EQ(p[0], 0xA1);
        EXPECT_EQ(p[1], 0xB2);
        EXPECT_EQ(p[2], 0xC3);
        EXPECT_EQ(p[3], 0xFF);
        const std::uint8_t* below = canvas.pixel(x, 1);
        EXPECT_EQ(below[0], 9);
        EXPECT_EQ(below[1], 8);
        EXPECT_EQ(below[2], 7);
        EXPECT_EQ(below[3], 6);
    }
}

// End points round by adding 0.5 and truncating toward zero. With radius 2 on a one-row (or
// one-column) canvas, the painted span max(0, X - 2) … min(7, X + 2) reveals X, negative ones
// included.
TEST_P(DrawThickLine, EndPointRounding) {
    struct Case {
        double value;
        int rounded;
    };
    const Case cases[] = {
        {0.0, 0},   {0.49, 0},  {2.4999, 2}, {2.5, 3},   {4.5, 5},   {5.5, 6},   {-0.49, 0},
        {-0.5, 0},  {-0.7, 0},  {-1.2, 0},   {-1.4, 0},  {-1.5, -1}, {-1.6, -1}, {-2.0, -1},
        {-2.5, -2}, {-2.6, -2}, {-3.4, -2},  {-3.5, -3}, {9.49, 9},  {8.5, 9},   {6.999, 7},
    };
    use_settings(3.0, 1, 0xFFFFFF);  // radius 2
    for (const Case& c : cases) {
        std::string expected(8, '.');
        for (int i = c.rounded - 2; i <= c.rounded + 2; ++i) {
            if (i >= 0 && i < 8) expected[static_cast<std::size_t>(i)] = '#';
        }
        TestCanvas row(8, 1);
        draw(row.data(), 8, 1, c.value, 0.3, c.value, -0.3);
        EXPECT_EQ(mask_of(row, 0xFFFFFF), expected + '\n') << "x = " << c.value;

        TestCanvas column(1, 8);
        draw(column.data(), 1, 8, -0.2, c.value, 0.2, c.value);
        std::string expected_column;
        for (const char ch : expected) expected_column += std::string(1, ch) + '\n';
        EXPECT_EQ(mask_of(column, 0xFFFFFF), expected_column) << "y = " << c.value;
    }
}

TEST_P(DrawThickLine, EmptyCanvasIsNeverWritten) {
    use_settings(kInf, 4, 0xFFFFFF);
    std::uint8_t sentinel[4] = {1, 2, 3, 4};
    const int sizes[][2] = {{0, 0}, {0, 5}, {5, 0}, {-3, 4}, {4, -3}, {-1, -1}};
    for (const auto& size : sizes) {
        draw(sentinel, size[0], size[1], 0, 0, 3, 3);
        EXPECT_EQ(sentinel[0], 1);
        EXPECT_EQ(sentinel[1], 2);
        EXPECT_EQ(sentinel[2], 3);
        EXPECT_EQ(sentinel[3], 4) << size[0] << "x" << size[1];
    }
}

// A segment with an end point that is not a number, infinite, or rounds outside the signed
// 32-bit range is dropped whole, even where the rest of it crosses the canvas.
TEST_P(DrawThickLine, UnrepresentableEndPointDropsTheSegment) {
    const double bad[] = {kNaN, kInf, -kInf, 1e300, -1e300, 3e9, -3e9,
                          2147483647.5, -2147483649.5, 4294967296.0};
    use_settings(2.0, 1, 0xFFFFFF);
    for (const double value : bad) {
        for (int which = 0; which < 4; ++which) {
            double p[4] = {0.0, 1.0, 3.0, 2.0};
            p[which] = value;
            TestCanvas canvas(4, 4);
            canvas.fill(5, 5, 5, 5);
            const std::vector<std::uint8_t> before = canvas.bytes;
            draw(canvas.data(), 4, 4, p[0], p[1], p[2], p[3]);
            EXPECT_EQ(canvas.bytes, before) << "coordinate " << which << " = " << value;
        }
    }
}

// End points far outside the canvas but inside the 32-bit range, including ones that lie 2^30
// or more apart (where twice a 32-bit error term would overflow), are walked exactly.
TEST_P(DrawThickLine, FarEndPointsMatchThePlainWalk) {
    struct Case {
        double x0, y0, x1, y1;
    };
    const Case cases[] = {
        {3, 2, 2147483647.4, 1234567890.0},
        {3, 2, 2147483646.0, 2147483647.0},
        {4, 1, 2000000001.0, -2000000000.0},
        {2, 5, -2147483649.4, 3.0},
        {2, 5, -2147483648.0, -2147483000.0},
        {5, 2, 7.0, 2147483647.0},
        {5, 2, -1.0, -2147483649.0},
        {0, 0, 1e9, 1e9},
        {9, 9, -1e9, 2e9},
        {-2, 3, 2147483640.0, 2147483000.4},
        // Far starts, kept to a walk of about a million points.
        {-1000000.0, 1.0, 4.0, 3.0},
        {2.0, -700000.0, 3.0, 9.0},
        {-500000.0, -499990.0, 6.0, 6.0},
        {800000.0, 799995.0, 0.0, 0.0},
    };
    const std::uint32_t color = 0x336699;
    for (const double width : {0.0, 2.0, 5.0}) {
        use_settings(width, 1, color);
        const std::int64_t r = brush_radius(1, width);
        for (const Case& c : cases) {
            TestCanvas actual(10, 10);
            TestCanvas expected(10, 10);
            draw(actual.data(), 10, 10, c.x0, c.y0, c.x1, c.y1);
            reference_draw(&expected, reference_round(c.x0), reference_round(c.y0),
                           reference_round(c.x1), reference_round(c.y1), r, color, true);
            EXPECT_EQ(mask_of(actual, color), mask_of(expected, color))
                << "(" << c.x0 << "," << c.y0 << ")-(" << c.x1 << "," << c.y1
                << ") width " << width;
            EXPECT_EQ(actual.bytes, expected.bytes);
        }
    }
}

// Whole segments far from the canvas, in every direction: quick to reject, nothing painted.
TEST_P(DrawThickLine, FarOffCanvasSegmentsPaintNothing) {
    const double cases[][4] = {
        {-2e9, -2e9, -1e9, -2e9}, {2e9, 5, 2.1e9, -5}, {3, 2e9, 3, 2.1e9},
        {-2e9, 2e9, -2.1e9, 2e9}, {20, 0, 2e9, 0},     {0, -20, 0, -2e9},
    };
    use_settings(2.0, 1, 0xFFFFFF);
    for (const auto& c : cases) {
        TestCanvas canvas(6, 6);
        draw(canvas.data(), 6, 6, c[0], c[1], c[2], c[3]);
        EXPECT_EQ(mask_of(canvas, 0xFFFFFF), join_rows(std::vector<std::string>(6, "......")))
            << c[0] << "," << c[1] << " - " << c[2] << "," << c[3];
    }
}

// Many random segments on small canvases holding random bytes, compared byte for byte with the
// plain walk that repaints every brush square in full.
TEST_P(DrawThickLine, MatchesPlainWalkOnRandomSegments) {
    std::mt19937 rng(0x5eed1u);
    const int factors[] = {1, 2, 4};
    const double widths[] = {-3.0, -1.0, -0.5, 0.0, 0.25, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 6.0};
    auto uniform = [&rng](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

    for (int iteration = 0; iteration < 6000; ++iteration) {
        const int width = 1 + pick(11);
        const int height = 1 + pick(11);
        const int factor = factors[pick(3)];
        // Now and then a brush wider than the canvas.
        const double line_width = pick(20) == 0 ? uniform(3.0, 12.0) : widths[pick(13)];
        const auto color = static_cast<std::uint32_t>(rng() & 0xFFFFFFu);
        use_settings(line_width, factor, color);

        double p[4];
        for (int i = 0; i < 4; ++i) {
            const int extent = i % 2 == 0 ? width : height;
            switch (pick(4)) {
            case 0:  // on or near the canvas
            case 1: p[i] = uniform(-6.0, extent + 6.0); break;
            case 2: p[i] = pick(2 * extent + 12) - extent - 6 + (pick(2) ? 0.5 : -0.5); break;
            default: p[i] = uniform(-300.0, 300.0); break;
            }
        }

        TestCanvas actual(width, height);
        for (std::uint8_t& byte : actual.bytes) byte = static_cast<std::uint8_t>(rng());
        TestCanvas expected = actual;
        draw(actual.data(), width, height, p[0], p[1], p[2], p[3]);
        const auto r = static_cast<std::int64_t>(static_cast<double>(factor) * line_width * 0.5 +
                                                 0.5);
        reference_draw(&expected, reference_round(p[0]), reference_round(p[1]),
                       reference_round(p[2]), reference_round(p[3]), r, color);
        if (actual.bytes != expected.bytes) {
            std::ostringstream what;
            what.precision(17);
            what << "iteration " << iteration << ": " << width << "x" << height << " width "
                 << line_width << " factor " << factor << " from (" << p[0] << ", " << p[1]
                 << ") to (" << p[2] << ", " << p[3] << ")";
            ADD_FAILURE() << what.str() << "\nactual:\n"
                          << mask_of(actual, color) << "expected:\n"
                          << mask_of(expected, color);
            return;
        }
    }
}

}  // namespace
}  // namespace ostrel
