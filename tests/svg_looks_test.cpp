// The SVG document with looks that differ by triangle: only the edges drawn are written, those in
// the alternate colour in a group of their own, faces with their own fill, and the marks last.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "render/render_settings.h"
#include "write/svg_document.h"

namespace ostrel {
namespace {

// The document write_svg gives, read back from a temporary stream.
std::string document(const std::vector<double>& uv, const SvgStyle& style,
                     const TriangleLooks& looks) {
    std::FILE* stream = std::tmpfile();
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return "";
    CanvasPlacement placement;
    placement.width = placement.height = 11;
    std::optional<SystemError> error;
    EXPECT_TRUE(write_svg(stream, uv.data(), uv.size() / 6, placement, style, &error, looks));
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        text.append(buffer, n);
    }
    std::fclose(stream);
    return text;
}

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"11\" height=\"11\" "
    "viewBox=\"0 0 11 11\">\n";

// Two triangles sharing the edge (0.5, 0)–(0, 0.5) at size 11: corners at 10 units a side.
const std::vector<double> kPair = {0.0, 0.0, 0.5, 0.0, 0.0, 0.5,   // triangle 0
                                   0.5, 0.0, 0.5, 0.5, 0.0, 0.5};  // triangle 1

struct LooksCase {
    const char* name;
    std::vector<std::uint32_t> face_colors;
    std::vector<std::uint8_t> edges;
    std::vector<LineMark> marks;
    bool fill;
    std::string body;  // between the head and "</svg>\n"
};

const std::string kLineGroup =
    "<g fill=\"none\" stroke=\"#00ffff\" stroke-width=\"1\" stroke-linecap=\"square\" "
    "opacity=\"1\">\n";
const std::string kBorderGroup =
    "<g fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" stroke-linecap=\"square\" "
    "opacity=\"1\">\n";

const LooksCase kLooks[] = {
    // No edge drawn but triangle 0's first: one path in the line colour, no border group.
    {"OnlyTheDrawnEdges", {}, {kEdgeDrawn, 0}, {}, false,
     kLineGroup + "<path d=\"M0.5 0.5L5.5 0.5\"/>\n</g>\n"},
    // The shared edge drawn by both, in the border colour by both: written once, in its group;
    // triangle 1's other edges not drawn.
    {"AlternateInItsOwnGroup", {},
     {kEdgeDrawn * 2 | kEdgeAlternate * 2, kEdgeDrawn * 4 | kEdgeAlternate * 4}, {}, false,
     kLineGroup + "</g>\n" + kBorderGroup + "<path d=\"M0.5 5.5L5.5 0.5\"/>\n</g>\n"},
    // Faces in their own colours; the marks mapped as corners are, opaque.
    {"FacesAndMarks", {0x123456, 0xabcdef}, {0, 0}, {{0.0, 1.0, 1.0, 0.0}}, true,
     "<g stroke=\"none\" fill=\"#ffffff\" fill-opacity=\"0.5019607843137255\">\n"
     "<path d=\"M0.5 0.5L5.5 0.5L0.5 5.5Z\" fill=\"#123456\"/>\n"
     "<path d=\"M5.5 0.5L5.5 5.5L0.5 5.5Z\" fill=\"#abcdef\"/>\n</g>\n" +
         kLineGroup + "</g>\n" +
         "<g fill=\"none\" stroke=\"#ff00ff\" stroke-width=\"1\" stroke-linecap=\"square\">\n"
         "<path d=\"M0.5 10.5L10.5 0.5\"/>\n</g>\n"},
};

class SvgLooks : public testing::TestWithParam<LooksCase> {};

TEST_P(SvgLooks, WrittenAsDrawn) {
    const LooksCase& c = GetParam();
    WireframeStyle wireframe;
    wireframe.radius = 0;
    wireframe.fill = c.fill;
    wireframe.alternate_color = 0xFF0000;
    SvgStyle style = svg_style(wireframe);
    TriangleLooks looks;
    if (!c.face_colors.empty()) looks.face_colors = c.face_colors.data();
    if (!c.edges.empty()) looks.edges = c.edges.data();
    looks.marks = c.marks.data();
    looks.mark_count = c.marks.size();
    EXPECT_EQ(document(kPair, style, looks), kHead + c.body + "</svg>\n");
}

INSTANTIATE_TEST_SUITE_P(Looks, SvgLooks, testing::ValuesIn(kLooks),
                         [](const testing::TestParamInfo<LooksCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ostrel
