// Test helpers for the texture reader: PIL run as a child process, DDS building, comparisons.
#include "texture_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/process.h"

namespace ostrel::test {
namespace {

// Runs PIL in a child Python process as the reference decoder, assembles DDS files in memory and
// compares decoded images. Python leaves its results as files in a work directory, which are read
// back whole and unpacked into images that the pixel comparison can take as the expected side. The
// integer helpers fix the byte order as little-endian, whatever the host, both for the DDS headers
// and for the size prefix of Python's output. Failures come back as assertion results, flags or
// empty buffers, so the calling test decides how to report them.
std::string script_path() { return OSTREL_PIL_SCRIPT; }

// Appends the lowest byte first: 0x1007 becomes 07 10 00 00.
void put_u32(Bytes* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The caller must make sure that at + 4 bytes exist, since nothing is checked here. Each byte is
// widened before the shift so that the top one does not land in the sign bit of an int.
std::uint32_t get_u32(const Bytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

// Cuts at the last slash of either kind; a path without one is returned whole.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// An interpreter alone is not enough, so the import itself is tried in a child process. *why is
// written only on failure.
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
        *why = "python3 cannot import PIL (python3-pil is not installed): " + result.err;
        return false;
    }
    return true;
}

// Each output is looked up by the base name of its input, so the files of one call need distinct
// base names. On a failure part of the way through, *images holds those read before it.
testing::AssertionResult pil_decode(const std::vector<std::string>& files,
                                    const std::string& work_dir,
                                    std::vector<TextureImage>* images) {
    ProcessOptions options;
    options.args = {script_path(), "decode", work_dir};
    options.args.insert(options.args.end(), files.begin(), files.end());
    const ProcessResult result = run_process(OSTREL_PYTHON3, options);
    if (!result.exited || result.exit_status != 0) {
        return testing::AssertionFailure() << "PIL could not decode: " << describe(result);
    }
    images->clear();
    for (const std::string& file : files) {
        const Bytes bytes = read_bytes(work_dir + "/" + base_name(file) + ".rgba");
        // Covers a missing output too, because read_bytes then returns nothing; the two size
        // fields below need these 8 bytes.
        if (bytes.size() < 8) return testing::AssertionFailure() << "no PIL output for " << file;
        TextureImage image;
        image.width = static_cast<int>(get_u32(bytes, 0));
        image.height = static_cast<int>(get_u32(bytes, 4));
        image.rgba.assign(bytes.begin() + 8, bytes.end());
        // A 3 × 2 image needs 3 · 2 · 4 = 24 bytes after the prefix, 32 in the whole file.
        if (image.rgba.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
            return testing::AssertionFailure() << "PIL output of " << file << " has a wrong size";
        }
        images->push_back(std::move(image));
    }
    return testing::AssertionSuccess();
}

// The paths come from listing the folder after the script has run, so files already in it are
// returned as well. Sorting makes the order repeatable.
testing::AssertionResult pil_samples(const std::string& folder, std::vector<std::string>* paths) {
    ProcessOptions options;
    options.args = {script_path(), "samples", folder};
    const ProcessResult result = run_process(OSTREL_PYTHON3, options);
    if (!result.exited || result.exit_status != 0) {
        return testing::AssertionFailure() << "PIL could not write samples: " << describe(result);
    }
    ProcessOptions list;
    list.args = {"-c", "import os,sys; print('\\n'.join(sorted(os.listdir(sys.argv[1]))))",
                 folder};
    const ProcessResult names = run_process(OSTREL_PYTHON3, list);
    paths->clear();
    std::size_t start = 0;
    while (start < names.out.size()) {
        std::size_t end = names.out.find('\n', start);
        // The last name may lack a newline; it then runs to the end of the output.
        if (end == std::string::npos) end = names.out.size();
        const std::string name = names.out.substr(start, end - start);
        // An empty folder prints a lone newline, which gives an empty name; skipping it lets the
        // check below report that there are no samples.
        if (!name.empty()) paths->push_back(folder + "/" + name);
        start = end + 1;
    }
    if (paths->empty()) return testing::AssertionFailure() << "PIL wrote no samples";
    return testing::AssertionSuccess();
}

Bytes read_bytes(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return bytes;
}

// The file is closed first in the return expression, so it is closed even after a short write, and
// an error while flushing also counts as failure.
bool write_bytes(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

// code must have at least four characters. The first goes into the lowest byte, so "DX10" gives
// 0x30315844 and put_u32 writes the letters back in reading order.
DdsPixelFormat fourcc_format(const char* code) {
    DdsPixelFormat format;
    format.flags = kDdsFourCcFlag;
    for (int i = 0; i < 4; ++i) {
        format.fourcc |= static_cast<std::uint32_t>(static_cast<unsigned char>(code[i])) << (8 * i);
    }
    return format;
}

// The payload starts at byte 128, or at 148 with the DX10 header. It is not checked against the
// size or format, so tests can build files that are cut short.
Bytes make_dds(int width, int height, const DdsPixelFormat& format, std::uint32_t dxgi,
               const Bytes& payload) {
    Bytes out = {'D', 'D', 'S', ' '};
    // The header's own size, without the magic: 7 fields, 11 reserved, 8 of pixel format and 5 of
    // caps make 31 · 4 = 124.
    put_u32(&out, 124);
    put_u32(&out, 0x1007);  // caps, height, width, pixel format
    put_u32(&out, static_cast<std::uint32_t>(height));
    put_u32(&out, static_cast<std::uint32_t>(width));
    put_u32(&out, 0);  // pitch or linear size
    put_u32(&out, 0);  // depth
    put_u32(&out, 1);  // mip levels
    for (int i = 0; i < 11; ++i) put_u32(&out, 0);
    put_u32(&out, 32);
    put_u32(&out, format.flags);
    put_u32(&out, format.fourcc);
    put_u32(&out, format.bit_count);
    for (std::uint32_t mask : format.masks) put_u32(&out, mask);
    put_u32(&out, 0x1000);  // caps: texture
    for (int i = 0; i < 4; ++i) put_u32(&out, 0);
    // Both the code and the flag are required; otherwise dxgi is ignored.
    if (format.fourcc == fourcc_format("DX10").fourcc && (format.flags & kDdsFourCcFlag) != 0) {
        put_u32(&out, dxgi);
        put_u32(&out, 3);  // a 2D texture
        put_u32(&out, 0);
        put_u32(&out, 1);  // one array slice
        put_u32(&out, 0);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

bool read_exact_copy(const Bytes& bytes, TextureImage* image, std::string* err) {
    // An empty input still gets a one-byte block, but the length passed on stays 0. The copy is
    // skipped then, as an empty vector's data() may be null, which memcpy does not allow.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return read_texture_memory(copy.get(), bytes.size(), "", image, err);
}

// Sizes are compared first, and *largest is left untouched when they differ.
testing::AssertionResult same_pixels(const TextureImage& expected, const TextureImage& actual,
                                     int tolerance, int* largest) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << ", expected "
               << expected.width << "x" << expected.height;
    }
    if (expected.rgba.size() != actual.rgba.size()) {
        return testing::AssertionFailure() << "buffer sizes differ";
    }
    int worst = 0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < expected.rgba.size(); ++i) {
        const int diff = std::abs(int{expected.rgba[i]} - int{actual.rgba[i]});
        // The strict comparison keeps the earliest of equally large differences, so the message
        // names the worst channel, not the first that differs.
        if (diff > worst) {
            worst = diff;
            worst_at = i;
        }
    }
    if (largest != nullptr) *largest = worst;
    if (worst > tolerance) {
        // For width 3, byte 27 is channel 3 of pixel 6, at (0, 2).
        const std::size_t pixel = worst_at / 4;
        const std::size_t x = pixel % static_cast<std::size_t>(expected.width);
        const std::size_t y = pixel / static_cast<std::size_t>(expected.width);
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "pixel (" << x << ", " << y << ") channel " << worst_at % 4 << ": got (";
        // The conversion to int prints numbers; a uint8_t would be streamed as a character.
        for (int ch = 0; ch < 4; ++ch) failure << (ch ? ", " : "") << int{actual.rgba[4 * pixel + ch]};
        failure << "), expected (";
        for (int ch = 0; ch < 4; ++ch) failure << (ch ? ", " : "") << int{expected.rgba[4 * pixel + ch]};
        return failure << "), largest difference " << worst << " > " << tolerance;
    }
    return testing::AssertionSuccess();
}

}  // namespace ostrel::test
