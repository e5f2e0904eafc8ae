// The run's texture cache and the texture sources it decodes: files, bytes in memory, texels,
// each decoded once while it is held, shared by threads, failures kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "read/texture_cache.h"
#include "support/png_block.h"
#include "support/temp_dir.h"
#include "support/tool.h"

namespace ostrel::test {
namespace {

// A 3 × 2 PNG whose pixels are their own index in every channel.
std::vector<std::uint8_t> tiny_pixels() {
    std::vector<std::uint8_t> pixels(3 * 2 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 9);
    return pixels;
}

class TextureCacheTest : public testing::Test {
protected:
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(write_png_image(tiny_pixels().data(), 3, 2, dir_.file("t.png"), &err)) << err;
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

    TempDir dir_;
};

TextureSource file_source(const std::string& path, bool pinned, bool optional) {
    TextureSource source;
    source.kind = TextureSource::Kind::kFile;
    source.path = path;
    source.pinned = pinned;
    source.optional = optional;
    return source;
}

// A pinned texture is decoded once for the run: once its file is gone the cache still has it,
// and every thread that asks at once gets the same pixels.
TEST_F(TextureCacheTest, PinnedFileIsDecodedOnceForEveryThread) {
    TextureCache cache;
    const TextureSource source = file_source(file("t.png"), true, false);
    std::vector<std::shared_ptr<const TextureImage>> found(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < found.size(); ++i) {
        threads.emplace_back([&, i] {
            std::string err;
            EXPECT_EQ(cache.get(source, &found[i], &err), TextureLookup::kFound) << err;
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_TRUE(found[0]);
    EXPECT_EQ(found[0]->rgba, tiny_pixels());
    for (const auto& image : found) EXPECT_EQ(image.get(), found[0].get());

    found.clear();
    ASSERT_EQ(std::remove(file("t.png").c_str()), 0);
    std::shared_ptr<const TextureImage> again;
    std::string err;
    ASSERT_EQ(cache.get(source, &again, &err), TextureLookup::kFound) << err;
    EXPECT_EQ(again->rgba, tiny_pixels());
}

// A texture that is not pinned lives while someone holds it, and is read anew afterwards.
TEST_F(TextureCacheTest, UnpinnedFileLivesWhileHeld) {
    TextureCache cache;
    const TextureSource source = file_source(file("t.png"), false, true);
    std::shared_ptr<const TextureImage> first, second;
    std::string err;
    ASSERT_EQ(cache.get(source, &first, &err), TextureLookup::kFound) << err;
    ASSERT_EQ(cache.get(source, &second, &err), TextureLookup::kFound) << err;
    EXPECT_EQ(first.get(), second.get());
    first.reset();
    second.reset();
    ASSERT_EQ(std::remove(file("t.png").c_str()), 0);
    EXPECT_EQ(cache.get(source, &first, &err), TextureLookup::kMissing);
    EXPECT_FALSE(first);
}

struct LookupCase {
    const char* name;
    const char* bytes;  // the file's; null: no file
    bool optional;
    TextureLookup expected;
    const char* err;
};

class TextureLookupTest : public TextureCacheTest,
                          public testing::WithParamInterface<LookupCase> {};

// Missing files are a failure unless optional; unreadable ones are always; the failure is kept.
TEST_P(TextureLookupTest, SaysWhatItFound) {
    const LookupCase& c = GetParam();
    const std::string path = file("x.dds");
    if (c.bytes != nullptr) {
        ASSERT_TRUE(write_file(path, c.bytes));
    }
    TextureCache cache;
    const TextureSource source = file_source(path, false, c.optional);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::shared_ptr<const TextureImage> image;
        std::string err;
        EXPECT_EQ(cache.get(source, &image, &err), c.expected);
        EXPECT_EQ(err, c.err);
        EXPECT_FALSE(image);
        // The outcome is kept: a file that appears later does not change it within the run.
        ASSERT_TRUE(write_file(path, std::string()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TextureLookupTest,
    testing::Values(
        LookupCase{"missing_explicit", nullptr, false, TextureLookup::kFailed,
                   "No such file or directory"},
        LookupCase{"missing_auto", nullptr, true, TextureLookup::kMissing, ""},
        LookupCase{"broken_auto", "DDS ", true, TextureLookup::kFailed,
                   "DDS data is cut short: the header is incomplete"},
        LookupCase{"not_an_image", "hello", false, TextureLookup::kFailed,
                   "not a DDS, PNG, JPEG, TGA or BMP image"}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

// Bytes in memory decode as the file would; a TGA (which has no signature) needs its hint only
// when its header does not tell it.
TEST_F(TextureCacheTest, MemoryAndTexelsDecodeAsTheFile) {
    const std::string png = file_contents(file("t.png"));
    TextureSource memory;
    memory.kind = TextureSource::Kind::kMemory;
    memory.path = "mesh.glb texture 0";
    memory.bytes = std::make_shared<std::vector<std::uint8_t>>(png.begin(), png.end());
    memory.format_hint = "png";
    TextureImage image;
    std::string err;
    ASSERT_TRUE(decode_texture_source(memory, &image, &err)) << err;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.rgba, tiny_pixels());

    TextureSource texels;
    texels.kind = TextureSource::Kind::kTexels;
    texels.width = 3;
    texels.height = 2;
    texels.bytes = std::make_shared<std::vector<std::uint8_t>>(tiny_pixels());
    ASSERT_TRUE(decode_texture_source(texels, &image, &err)) << err;
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.rgba, tiny_pixels());

    // Texels that do not fill their size, or a size out of range, are refused.
    texels.height = 3;
    EXPECT_FALSE(decode_texture_source(texels, &image, &err));
    EXPECT_EQ(err, "texels of 3x3 need 36 bytes, 24 given");
    texels.width = 0;
    EXPECT_FALSE(decode_texture_source(texels, &image, &err));
    EXPECT_EQ(err, "texels of 0x3 are not supported (1 to 16384 a side)");
    EXPECT_TRUE(image.rgba.empty());
}

// -under as the plan resolves it for a layout, its tiles and standard input.
TEST(LayoutUnderTexture, NamesAsTheOptionSays) {
    UnderOption automatic;
    automatic.mode = UnderOption::Mode::kAuto;
    UnderOption explicit_file;
    explicit_file.mode = UnderOption::Mode::kFile;
    explicit_file.file = "paint.tga";
    explicit_file.keep_alpha = true;
    struct Case {
        const UnderOption* under;
        const char* layout;
        int tile;
        TextureSource::Kind kind;
        const char* path;
        bool optional;
        bool pinned;
    } cases[] = {
        {&automatic, "wing.dds.csv", 0, TextureSource::Kind::kFile, "wing.dds", true, false},
        {&automatic, "art/wing.dds.csv", 1002, TextureSource::Kind::kFile, "art/wing.1002.dds",
         true, false},
        {&automatic, "-", 0, TextureSource::Kind::kNone, "", false, false},
        {&automatic, "standard input", 0, TextureSource::Kind::kNone, "", false, false},
        {&explicit_file, "wing.dds.csv", 1001, TextureSource::Kind::kFile, "paint.tga", false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " " + std::to_string(c.tile));
        const TextureSource source = layout_under_texture(c.layout, *c.under, c.tile);
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.path, c.path);
        EXPECT_EQ(source.optional, c.optional);
        EXPECT_EQ(source.pinned, c.pinned);
        EXPECT_EQ(source.keep_alpha, c.under->keep_alpha);
    }
    EXPECT_TRUE(layout_under_texture("wing.dds.csv", UnderOption(), 0).empty());
}

}  // namespace
}  // namespace ostrel::test
