// PNG, TGA, BMP and JPEG reading against python3-pil: small files of every kind written by PIL
// (PNG by hand, for every bit depth, colour type, tRNS and Adam7), decoded by both readers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "texture/texture_reader.h"
#include "texture_test_support.h"

namespace ostrel::test {
namespace {

// The largest difference between stb_image's JPEG decoding and PIL's (libjpeg-turbo's) on the
// sample pictures (grey; 4:4:4, 4:2:2 and 4:2:0; baseline and progressive): 2, from their
// different inverse DCTs and colour conversion, measured.
constexpr int kJpegTolerance = 2;

// The samples are written and decoded by PIL once for the whole suite.
class ImageFormats : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string why;
        if (!pil_available(&why)) {
            skip_reason_ = new std::string(why);
            return;
        }
        folder_ = new TempDir();
        paths_ = new std::vector<std::string>();
        ASSERT_TRUE(pil_samples(folder_->path() + "/samples", paths_));
        pil_ = new std::vector<TextureImage>();
        // Decoded outputs go to a folder of their own, apart from the samples.
        ASSERT_TRUE(pil_decode(*paths_, folder_->path(), pil_));
    }
    static void TearDownTestSuite() {
        delete pil_;
        delete paths_;
        delete folder_;
        delete skip_reason_;
        pil_ = nullptr;
        paths_ = nullptr;
        folder_ = nullptr;
        skip_reason_ = nullptr;
    }
    void SetUp() override {
        if (skip_reason_ != nullptr) GTEST_SKIP() << *skip_reason_;
        ASSERT_NE(pil_, nullptr);
    }

    // Compares every sample whose name starts with prefix; returns how many there were. With
    // crop_last_column_of, the samples whose name contains it lose their last column first.
    int compare_all(const std::string& prefix, int tolerance, int* largest = nullptr,
                    const std::string& crop_last_column_of = "") {
        int count = 0;
        int worst = 0;
        for (std::size_t i = 0; i < paths_->size(); ++i) {
            const std::string& path = (*paths_)[i];
            if (path.find("/" + prefix) == std::string::npos) continue;
            ++count;
            TextureImage ours;
            std::string err;
            EXPECT_TRUE(read_exact_copy(read_bytes(path), &ours, &err)) << path << ": " << err;
            TextureImage expected = (*pil_)[i];
            if (!crop_last_column_of.empty() && path.find(crop_last_column_of) != std::string::npos) {
                expected = without_last_column(expected);
                ours = without_last_column(ours);
            }
            int diff = 0;
            EXPECT_TRUE(same_pixels(expected, ours, tolerance, &diff)) << path;
            worst = diff > worst ? diff : worst;
        }
        if (largest != nullptr) *largest = worst;
        return count;
    }

    static TextureImage without_last_column(const TextureImage& image) {
        TextureImage cropped;
        cropped.width = image.width - 1;
        cropped.height = image.height;
        for (int y = 0; y < image.height; ++y) {
            const auto row = image.rgba.begin() + 4 * static_cast<std::ptrdiff_t>(y) * image.width;
            cropped.rgba.insert(cropped.rgba.end(), row, row + 4 * cropped.width);
        }
        return cropped;
    }

    static std::string* skip_reason_;
    static TempDir* folder_;
    static std::vector<std::string>* paths_;
    static std::vector<TextureImage>* pil_;
};

std::string* ImageFormats::skip_reason_ = nullptr;
TempDir* ImageFormats::folder_ = nullptr;
std::vector<std::string>* ImageFormats::paths_ = nullptr;
std::vector<TextureImage>* ImageFormats::pil_ = nullptr;

TEST_F(ImageFormats, PngEveryDepthAndColourTypeAsPil) {
    // Grey 1, 2, 4, 8, 16; RGB 8, 16; palette 1, 2, 4, 8; grey+alpha and RGBA 8, 16; grey, RGB
    // and palette with tRNS; each plain and interlaced.
    EXPECT_EQ(compare_all("png_", 0), 2 * (5 + 5 + 2 + 2 + 4 + 4 + 2 + 2));
}

TEST_F(ImageFormats, TgaAsPil) {
    // Grey, grey+alpha, palette, RGB and RGBA; plain and run-length; bottom-up and top-down.
    EXPECT_EQ(compare_all("tga_", 0), 5 * 2 * 2);
}

TEST_F(ImageFormats, BmpAsPil) { EXPECT_EQ(compare_all("bmp_", 0), 4); }

TEST_F(ImageFormats, JpegWithinTheDifferenceOfTwoDecoders) {
    // The 4:2:2 sample is 35 pixels wide: its last column is left of the last chroma pair, and
    // stb_image weighs that pair's two chroma samples the other way round from libjpeg-turbo's
    // (3:1 towards the sample before; up to 64 levels apart on this picture), so that column is
    // left out. 4:2:0 upsampling has no such edge case.
    int largest = 0;
    EXPECT_EQ(compare_all("jpeg_", kJpegTolerance, &largest, "jpeg_RGB_s1"), 6);
    RecordProperty("largest_difference", largest);
}

}  // namespace
}  // namespace ostrel::test
