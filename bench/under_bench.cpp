// The texture under the lines against its floor: the real binary drawing a 4096 layout at -ss 4
// over a 4096 × 4096 BC7 texture, timed whole (wall clock, best of three) and measured for peak
// memory, beside the floor: the texture's decode alone plus libpng's encode of the output image,
// both in this process. The output is checked once against the composite made here from the
// tool's own line image and the decoded texture.
//
//   ostrel_under_bench [FOLDER]   works in FOLDER (default: a new folder under /tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "layout_generator.h"
#include "support/png_block.h"
#include "support/png_read.h"
#include "texture/texture_composite.h"
#include "texture/texture_reader.h"

extern char** environ;

namespace ostrel::bench {
namespace {

constexpr int kSize = 4096;
constexpr int kRepeats = 3;
constexpr int kTriangles = 50000;

// This process's CPU time (user and system), in seconds.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double child_cpu_seconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A DX10 DDS of kSize × kSize BC7 blocks of pseudo-random bytes (every block is valid BC7),
// written block row by block row.
bool write_bc7_texture(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::uint32_t header[32 + 5] = {};
    std::memcpy(header, "DDS ", 4);
    header[1] = 124;
    header[2] = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000;
    header[3] = kSize;
    header[4] = kSize;
    header[5] = kSize * 4;  // the top level's bytes: one byte a pixel
    header[7] = 1;
    header[19] = 32;
    header[20] = 0x4;
    std::memcpy(&header[21], "DX10", 4);
    header[27] = 0x1000;
    header[32] = 98;  // DXGI_FORMAT_BC7_UNORM
    header[33] = 3;   // a 2D texture
    header[35] = 1;   // one array slice
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(kSize / 4) * 16);
    std::uint64_t state = 0x243F6A8885A308D3u;
    for (int y = 0; y < kSize / 4; ++y) {
        for (std::uint8_t& byte : row) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            byte = static_cast<std::uint8_t>(state >> 56);
        }
        out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out.flush());
}

// Runs the real binary in `directory` with args, its output thrown away: true when it ended
// with status 0, its resource use (peak memory among it) in *usage.
bool run_binary(const std::string& directory, std::vector<std::string> args, rusage* usage) {
    args.insert(args.begin(), OSTREL_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && wait4(pid, &status, 0, usage) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The tool's image over the texture equals the line image laid over the decoded texture here.
bool check_output(const std::string& directory, const TextureImage& texture) {
    test::DecodedPng line, under;
    std::string bytes, err;
    if (!test::read_file_bytes(directory + "/line.png", &bytes) ||
        !test::decode_png(bytes, &line, &err) ||
        !test::read_file_bytes(directory + "/under.png", &bytes) ||
        !test::decode_png(bytes, &under, &err)) {
        std::fprintf(stderr, "the images could not be read: %s\n", err.c_str());
        return false;
    }
    std::vector<std::uint8_t> expected(texture.rgba.size());
    composite_over_texture(line.pixels.data(), texture.rgba.data(), kSize * kSize,
                           TextureAlpha::kIgnore, expected.data());
    return expected == under.pixels;
}

}  // namespace

int run(int argc, char** argv) {
    std::string directory = argc > 1 ? argv[1] : "";
    if (directory.empty()) {
        char folder[] = "/tmp/ostrel_under_bench_XXXXXX";
        if (mkdtemp(folder) == nullptr) return 1;
        directory = folder;
    }
    const std::string layout = directory + "/wing.dds.csv";
    {
        std::ofstream out(layout, std::ios::binary);
        out << realistic_layout(kSize, kTriangles, 7);
    }
    if (!write_bc7_texture(directory + "/wing.dds")) return 1;

    // The tool first, before this process holds any image.
    const std::vector<std::string> options = {"-ss", "4", "-size", std::to_string(kSize)};
    std::vector<std::string> under = options;
    under.insert(under.end(), {"-under", "wing.dds", "-o", "under.png", "wing.dds.csv"});
    std::vector<std::string> plain = options;
    plain.insert(plain.end(), {"-o", "line.png", "wing.dds.csv"});
    double tool = 1e300, lines = 1e300, tool_cpu = 1e300;
    long peak_kib = 0, plain_peak_kib = 0;
    for (int i = 0; i < kRepeats; ++i) {
        rusage usage{};
        auto start = std::chrono::steady_clock::now();
        if (!run_binary(directory, under, &usage)) return 1;
        tool = std::min(tool, seconds_since(start));
        tool_cpu = std::min(tool_cpu, child_cpu_seconds(usage));
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
        start = std::chrono::steady_clock::now();
        if (!run_binary(directory, plain, &usage)) return 1;
        lines = std::min(lines, seconds_since(start));
        plain_peak_kib = std::max(plain_peak_kib, usage.ru_maxrss);
    }

    // The floor: the decode alone, and libpng encoding the output image.
    double decode = 1e300, encode = 1e300, decode_cpu = 1e300, encode_cpu = 1e300;
    ostrel::TextureImage texture;
    for (int i = 0; i < kRepeats; ++i) {
        std::string err;
        const auto start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        if (!ostrel::read_texture_file(directory + "/wing.dds", &texture, &err)) {
            std::fprintf(stderr, "%s\n", err.c_str());
            return 1;
        }
        decode = std::min(decode, seconds_since(start));
        decode_cpu = std::min(decode_cpu, cpu_seconds() - cpu_start);
    }
    if (!check_output(directory, texture)) {
        std::fprintf(stderr, "the image over the texture is not the composite\n");
        return 1;
    }
    {
        std::string bytes, err;
        ostrel::test::DecodedPng image;
        if (!ostrel::test::read_file_bytes(directory + "/under.png", &bytes) ||
            !ostrel::test::decode_png(bytes, &image, &err)) {
            return 1;
        }
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const double cpu_start = cpu_seconds();
            if (!ostrel::test::write_png_image(image.pixels.data(), kSize, kSize, "/dev/null",
                                               &err)) {
                return 1;
            }
            encode = std::min(encode, seconds_since(start));
            encode_cpu = std::min(encode_cpu, cpu_seconds() - cpu_start);
        }
    }
    const double floor = decode + encode;
    const double texture_mib = 4.0 * kSize * kSize / (1024.0 * 1024.0);
    std::printf("4096 at -ss 4, %d triangles, over a 4096 BC7 texture (best of %d)\n", kTriangles,
                kRepeats);
    // CPU time beside wall time: on a shared machine the wall clock counts the others' work too,
    // while the tool's CPU time counts its drawing thread, which an idle core runs alongside.
    std::printf("                             wall s   CPU s\n");
    std::printf("  tool, whole process        %7.3f %7.3f\n", tool, tool_cpu);
    std::printf("  the same without -under    %7.3f\n", lines);
    std::printf("  floor: BC7 decode          %7.3f %7.3f\n", decode, decode_cpu);
    std::printf("         libpng encode       %7.3f %7.3f\n", encode, encode_cpu);
    std::printf("  ratio to the floor         %7.2f %7.2f (at most 1.2)\n", tool / floor,
                tool_cpu / (decode_cpu + encode_cpu));
    std::printf("  peak memory                %7.1f MiB (at most 80 + %.0f)\n",
                static_cast<double>(peak_kib) / 1024.0, texture_mib);
    std::printf("  peak memory without -under %7.1f MiB\n",
                static_cast<double>(plain_peak_kib) / 1024.0);
    return 0;
}

}  // namespace ostrel::bench

int main(int argc, char** argv) { return ostrel::bench::run(argc, argv); }
