// The bytes the importer's child sends: the same parts as the in-process reading, every
// truncation and every lying count refused without reading past the end or allocating what
// the bytes do not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/mesh_serialization.h"
#include "mesh/mesh_sink.h"

namespace ostrel {
namespace {

// The child's end of the pipe, into a string.
class StringWriter final : public ResultWriter {
public:
    void write(const void* data, std::size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

// The parent's end, from a buffer of the message's exact size, so that the sanitizers see any
// read past its end.
class BufferReader final : public ResultReader {
public:
    explicit BufferReader(std::string_view bytes)
        : buffer_(bytes.begin(), bytes.end()), at_(0) {}
    bool read(void* data, std::size_t size) override {
        if (size > buffer_.size() - at_) return false;
        if (size > 0) std::memcpy(data, buffer_.data() + at_, size);
        at_ += size;
        return true;
    }
    bool at_end() const { return at_ == buffer_.size(); }

private:
    std::vector<char> buffer_;
    std::size_t at_;
};

// A part's triangles as an import hands them over, corners as the file gives them: with v
// values whose 1 - v rounds in double, and ones that are not finite.
struct Triangle {
    float corners[6];
    std::uint32_t piece;
    std::uint8_t mask;
    double area;
};
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kTiny = 1e-30f;
const Triangle kHull[] = {
    {{0, 0, 1, 0, 0, 1}, 0, 3, 0.5},
    {{1, 0, 1, 1, 0, 1}, 0, 6, 0.25},
    {{0.1f, kTiny, 0.3f, -kTiny, 0.7f, 0.9999999f}, 1, 7 | kDegeneratePiece, 0.0},
};
const Triangle kOther[] = {{{0.5f, 0.5f, kNaN, 0.5f, 0.5f, 0.75f}, 0, 7, 2.0}};

// Every index of the message where the writer put a count, by what it counts.
struct Offsets {
    std::size_t hull_triangles = 0;
    std::size_t hull_name = 0;  // its length
    std::size_t note_text = 0;
    std::size_t texture_bytes = 0;
};

// The same import handed to any sink.
void play(MeshSink* sink, StringWriter* bytes = nullptr, Offsets* offsets = nullptr) {
    const auto here = [bytes] { return bytes != nullptr ? bytes->bytes.size() : 0; };
    const std::string_view note = "mesh \"a\" has no UV set 1: left out";
    sink->note(note);
    if (offsets != nullptr) offsets->note_text = here() - 8 - note.size();
    sink->note("");
    const std::size_t before_hull = here();
    sink->begin_part("Hull", 3, "*0", 3);
    if (offsets != nullptr) {
        offsets->hull_name = before_hull + 8;
        offsets->hull_triangles = here() - 8;
    }
    for (const Triangle& t : kHull) sink->triangle(t.corners, t.piece, t.mask, t.area);
    sink->end_part(2);
    sink->begin_part("", 0, "", 1);
    for (const Triangle& t : kOther) sink->triangle(t.corners, t.piece, t.mask, t.area);
    sink->end_part(0);
    EmbeddedTexture texture;
    texture.filename = "skin.png";
    texture.format_hint = "png";
    texture.width = 5;
    texture.bytes = {0x89, 'P', 'N', 'G', 0};
    sink->texture(texture);
    if (offsets != nullptr) offsets->texture_bytes = here() - 8 - 5;
}

std::string message(Offsets* offsets = nullptr) {
    StringWriter bytes;
    MeshWireWriter wire(&bytes);
    play(&wire, &bytes, offsets);
    wire.finish();
    return bytes.bytes;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

void expect_same(const MeshFile& a, const MeshFile& b) {
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        EXPECT_EQ(a.parts[i].name, b.parts[i].name);
        EXPECT_EQ(a.parts[i].index, b.parts[i].index);
        EXPECT_EQ(a.parts[i].texture, b.parts[i].texture);
        EXPECT_TRUE(same_bits(a.parts[i].uv, b.parts[i].uv)) << i;
        EXPECT_EQ(a.parts[i].piece, b.parts[i].piece);
        EXPECT_TRUE(same_bits(a.parts[i].area3d, b.parts[i].area3d)) << i;
        EXPECT_EQ(a.parts[i].edge_mask, b.parts[i].edge_mask);
        EXPECT_EQ(a.parts[i].degenerate_polygons, b.parts[i].degenerate_polygons);
    }
    EXPECT_EQ(a.notes, b.notes);
    ASSERT_EQ(a.textures.size(), b.textures.size());
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        EXPECT_EQ(a.textures[i].filename, b.textures[i].filename);
        EXPECT_EQ(a.textures[i].format_hint, b.textures[i].format_hint);
        EXPECT_EQ(a.textures[i].width, b.textures[i].width);
        EXPECT_EQ(a.textures[i].height, b.textures[i].height);
        EXPECT_EQ(a.textures[i].bytes, b.textures[i].bytes);
    }
}

TEST(MeshWire, ReadsBackAsTheInProcessReading) {
    MeshFile expected;
    MeshFileBuilder builder(&expected);
    play(&builder);
    const std::string bytes = message();
    BufferReader reader(bytes);
    MeshFile back;
    MeshWireOutcome outcome;
    ASSERT_TRUE(read_mesh_wire(reader, &back, &outcome));
    EXPECT_TRUE(reader.at_end());
    EXPECT_TRUE(outcome.read);
    expect_same(expected, back);
    // The corners as the drawing takes them, (u, 1 - v) in double: independent of both ends.
    ASSERT_EQ(back.parts[0].uv.size(), 18u);
    EXPECT_EQ(back.parts[0].uv[13], 1.0 - double{kTiny});
    EXPECT_EQ(back.parts[0].uv[15], 1.0 + double{kTiny});
    EXPECT_EQ(back.parts[0].uv[17], 1.0 - double{0.9999999f});
    EXPECT_EQ(back.parts[0].uv[12], double{0.1f});
    EXPECT_TRUE(std::isnan(back.parts[1].uv[2]));
}

TEST(MeshWire, FailureSaysWhyAfterItsNotes) {
    StringWriter bytes;
    MeshWireWriter wire(&bytes);
    wire.note("a note");
    wire.fail(true, "std::bad_alloc");
    BufferReader reader(bytes.bytes);
    MeshFile back;
    MeshWireOutcome outcome;
    ASSERT_TRUE(read_mesh_wire(reader, &back, &outcome));
    EXPECT_TRUE(reader.at_end());
    EXPECT_FALSE(outcome.read);
    EXPECT_TRUE(outcome.out_of_memory);
    EXPECT_EQ(outcome.err, "std::bad_alloc");
    EXPECT_EQ(back.notes, std::vector<std::string>{"a note"});
}

TEST(MeshWire, EveryTruncationRefused) {
    const std::string bytes = message();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        BufferReader reader(std::string_view(bytes).substr(0, size));
        MeshFile back;
        MeshWireOutcome outcome;
        EXPECT_FALSE(read_mesh_wire(reader, &back, &outcome)) << size;
    }
}

// A count raised to a lie (the triangles, a text's length, a texture's bytes) fails cleanly
// when the bytes run out: nothing is allocated that the bytes do not hold, past 64 MiB ahead
// (2^31 triangles would be 130 GB of arrays; 2^62 bytes no machine has), and nothing thrown.
// Any other word damaged is refused or read as some other file, never past the end.
TEST(MeshWire, LyingCountsRefusedWithoutHugeAllocations) {
    Offsets offsets;
    const std::string bytes = message(&offsets);
    ASSERT_EQ(bytes.substr(offsets.hull_name + 8, 4), "Hull");
    ASSERT_EQ(bytes.substr(offsets.note_text + 8, 4), "mesh");
    ASSERT_EQ(bytes.substr(offsets.texture_bytes + 8, 4), "\x89PNG");
    const std::size_t lies[] = {offsets.hull_triangles, offsets.hull_name, offsets.note_text,
                                offsets.texture_bytes};
    for (const std::size_t at : lies) {
        for (const std::uint64_t value : {UINT64_MAX, std::uint64_t{1} << 62,
                                          std::uint64_t{1} << 40, std::uint64_t{1} << 31}) {
            std::string damaged = bytes;
            std::memcpy(&damaged[at], &value, sizeof value);
            BufferReader reader(damaged);
            MeshFile back;
            MeshWireOutcome outcome;
            bool read = true;
            EXPECT_NO_THROW(read = read_mesh_wire(reader, &back, &outcome)) << at;
            EXPECT_FALSE(read) << "count at " << at << " = " << value;
        }
    }
    for (std::size_t at = 0; at + 8 <= bytes.size(); ++at) {
        std::string damaged = bytes;
        const std::uint64_t value = UINT64_MAX;
        std::memcpy(&damaged[at], &value, sizeof value);
        BufferReader reader(damaged);
        MeshFile back;
        MeshWireOutcome outcome;
        EXPECT_NO_THROW(read_mesh_wire(reader, &back, &outcome)) << at;
    }
    // An unknown record.
    std::string unknown = bytes;
    const std::uint64_t record = 9;
    std::memcpy(&unknown[0], &record, sizeof record);
    BufferReader reader(unknown);
    MeshFile back;
    MeshWireOutcome outcome;
    EXPECT_FALSE(read_mesh_wire(reader, &back, &outcome));
}

TEST(MeshSerialization, TextAndCounts) {
    std::string bytes;
    serialize_count(42, &bytes);
    serialize_text("text", &bytes);
    std::string_view rest = bytes;
    std::uint64_t count = 0;
    std::string text;
    ASSERT_TRUE(deserialize_count(&rest, &count));
    ASSERT_TRUE(deserialize_text(&rest, &text));
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(rest.empty());
    EXPECT_FALSE(deserialize_count(&rest, &count));
    std::string_view short_text = std::string_view(bytes).substr(8, 11);
    EXPECT_FALSE(deserialize_text(&short_text, &text));
}

}  // namespace
}  // namespace ostrel
