// Whole conversions against their floor: for each case, the time libpng alone takes to encode
// the final image (the floor), the time the tool's conversion takes in this process, their
// ratio, the plain whole-canvas path's time and the speed-up over it, and the peak memory of
// the real binary (also less the 16 bytes a corner that the vertex list holds).
//
//   ostrel_convert_bench            every case
//   ostrel_convert_bench NAME...    only the cases whose names contain one of NAME
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cli/options.h"
#include "convert/convert.h"
#include "read/layout_reader.h"
#include "layout_generator.h"
#include "plan/output_name.h"
#include "support/png_block.h"
#include "support/png_read.h"
#include "support/reference_render.h"

extern char** environ;

namespace ostrel::bench {
namespace {

constexpr int kRepeats = 3;
constexpr int kPairs = 7;  // the UV checks against -n -stats: short runs, noisy

struct Case {
    const char* name;
    int texture_size;
    int factor;
    double line_width;
    enum { kRealistic, kTiledFar } kind;
    int triangles;
    bool plain;  // also time the plain whole-canvas path (it needs the whole canvas in memory)
    std::vector<std::string> extra = {};  // more options
    int width = 0;    // the image's size when it is not the texture's (-size in extra)
    int height = 0;
    double tile_s = 0.0;  // the layout lies in this UDIM column (-udim in extra)
};

const std::vector<std::string> kFaces = {"-fill", "808080", "-overlap", "ff0000", "-stats"};

const Case kCases[] = {
    {"islands-50k-ss1", 4096, 1, 1.0, Case::kRealistic, 50000, true},
    {"islands-50k-ss2", 4096, 2, 1.0, Case::kRealistic, 50000, true},
    {"islands-50k-ss4", 4096, 4, 1.0, Case::kRealistic, 50000, true},
    {"islands-500k-ss1", 4096, 1, 1.0, Case::kRealistic, 500000, true},
    {"islands-500k-ss2", 4096, 2, 1.0, Case::kRealistic, 500000, true},
    {"islands-500k-ss4", 4096, 4, 1.0, Case::kRealistic, 500000, true},
    {"tiled-far-ss4", 4096, 4, 1.0, Case::kTiledFar, 3334, true},
    // Every edge's brush covers the canvas; the plain path would repaint all of it per edge.
    {"wide-brush-ss4", 4096, 4, 100000.0, Case::kRealistic, 50000, false},
    {"islands-50k-16k-ss4", 16384, 4, 1.0, Case::kRealistic, 50000, false},
    // Faces filled, overlaps marked and the UV report: every sample is counted and coloured.
    {"faces-50k-ss4", 4096, 4, 1.0, Case::kRealistic, 50000, true, kFaces},
    {"faces-500k-ss4", 4096, 4, 1.0, Case::kRealistic, 500000, true, kFaces},
    {"faces-50k-16k-ss4", 16384, 4, 1.0, Case::kRealistic, 50000, false, kFaces},
    // Not square, and a UDIM tile other than 1001.
    {"wide-4096x2048-ss4", 4096, 4, 1.0, Case::kRealistic, 50000, true,
     {"-size", "4096x2048", "-fill", "808080", "-overlap", "ff0000"}, 4096, 2048},
    {"tile-1002-ss4", 4096, 4, 1.0, Case::kRealistic, 50000, true,
     {"-udim", "-fill", "808080", "-overlap", "ff0000"}, 0, 0, 1.0},
};

// The image's placement: its size, and the tile its layout lies in.
CanvasPlacement placement_of(const Case& c) {
    CanvasPlacement placement;
    placement.width = c.width > 0 ? c.width : c.texture_size;
    placement.height = c.height > 0 ? c.height : c.texture_size;
    placement.tile_s = c.tile_s;
    return placement;
}

// The layout text with every u moved right by `shift` tiles.
std::string shifted(const std::string& text, double shift) {
    if (shift == 0.0) return text;
    std::string out;
    std::size_t start = 0;
    for (int line = 0; start < text.size(); ++line) {
        const std::size_t end = text.find('\n', start);
        const std::string piece = text.substr(start, end - start);
        double u = 0.0, v = 0.0;
        int lod = 0;
        if (line >= 2 && std::sscanf(piece.c_str(), "%lf,%lf,%d", &u, &v, &lod) == 3) {
            char moved[96];
            std::snprintf(moved, sizeof moved, "%.6f,%.6f,%d", u + shift, v, lod);
            out += moved;
        } else {
            out += piece;
        }
        out += '\n';
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Discards what a conversion says: the report lines would only get in the table's way.
class Quiet final : public MessageSink {
public:
    void report(const std::string&) override {}
    void failure(const std::string& line) override { std::fputs(line.c_str(), stderr); }
    void note(const std::string&) override {}
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the real binary with args in `directory` ("" for this one), its output thrown away, and
// waits for it: true when it ended with status 0, its resource use in *usage.
bool run_binary(const std::string& directory, std::vector<std::string> args, rusage* usage) {
    args.insert(args.begin(), OSTREL_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && wait4(pid, &status, 0, usage) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Runs the real binary and returns its peak resident memory in MiB (negative on failure).
// The peak that the kernel reports for a child includes the memory of the process it was
// spawned from, so children are spawned by a small launcher forked at start-up, never by this
// process once it holds images.
class Launcher {
public:
    void start() {
        int requests[2], replies[2];
        if (pipe(requests) != 0 || pipe(replies) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(requests[1]);
            close(replies[0]);
            serve(requests[0], replies[1]);
            _exit(0);
        }
        close(requests[0]);
        close(replies[1]);
        to_launcher_ = requests[1];
        from_launcher_ = replies[0];
    }

    void stop() {
        if (to_launcher_ < 0) return;
        close(to_launcher_);
        close(from_launcher_);
        waitpid(pid_, nullptr, 0);
    }

    // args[0] is the working directory ("" for this one), the rest the tool's arguments.
    double peak_mib(const std::vector<std::string>& args) {
        std::string request;
        for (const std::string& arg : args) request += arg + '\0';
        const auto length = static_cast<std::uint32_t>(request.size());
        double peak = -1.0;
        if (write(to_launcher_, &length, sizeof length) != sizeof length ||
            write(to_launcher_, request.data(), length) != static_cast<ssize_t>(length) ||
            read(from_launcher_, &peak, sizeof peak) != sizeof peak) {
            return -1.0;
        }
        return peak;
    }

private:
    static bool read_fully(int fd, void* data, std::size_t size) {
        auto* bytes = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, bytes, size);
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    static void serve(int requests, int replies) {
        std::uint32_t length = 0;
        while (read_fully(requests, &length, sizeof length)) {
            std::string request(length, '\0');
            if (!read_fully(requests, request.data(), length)) return;
            std::vector<std::string> args;
            for (std::size_t start = 0; start < request.size();) {
                const std::size_t end = request.find('\0', start);
                args.push_back(request.substr(start, end - start));
                start = end + 1;
            }
            const double peak = run(args);
            if (write(replies, &peak, sizeof peak) != sizeof peak) return;
        }
    }

    static double run(std::vector<std::string> args) {
        const std::string directory = args.front();
        args.erase(args.begin());
        rusage usage{};
        if (!run_binary(directory, args, &usage)) return -1.0;
        return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    }

    pid_t pid_ = -1;
    int to_launcher_ = -1;
    int from_launcher_ = -1;
};

Launcher launcher;

// The command line of a case, after the program's name.
std::vector<std::string> arguments(const Case& c, const std::string& output) {
    std::vector<std::string> args = {"-ss", std::to_string(c.factor), "-w",
                                     std::to_string(c.line_width)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    if (!output.empty()) args.insert(args.end(), {"-o", output});
    return args;
}

// The options that the tool's own option pass makes of the case's command line.
ConversionOptions options_for(const Case& c, const std::string& output) {
    std::vector<std::string> args = arguments(c, output);
    args.insert(args.begin(), "ostrel_wireframe");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return parse_command_line(static_cast<int>(argv.size()), argv.data()).options;
}

void write_png(const std::vector<std::uint8_t>& image, const CanvasPlacement& placement,
               const std::string& path) {
    std::string err;
    if (!test::write_png_image(image.data(), placement.width, placement.height, path, &err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
    }
}

std::vector<double> load_corners(const std::string& path) {
    Layout layout;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file != nullptr) {
        std::string err;
        read_layout(file, -1, &layout, &err);
        std::fclose(file);
    }
    return layout.uv;
}

// Times read + whole-canvas drawing + reduction + encoding, and checks its image against the
// band rendering's.
double time_plain_path(const std::string& path, const Case& c,
                       const std::vector<std::uint8_t>& band_image, bool* same) {
    const auto start = std::chrono::steady_clock::now();
    const std::vector<double> uv = load_corners(path);
    const std::vector<std::uint8_t> image =
        test::render_whole_canvas(uv, placement_of(c), options_for(c, "").render);
    write_png(image, placement_of(c), "/dev/null");
    const double elapsed = seconds_since(start);
    *same = image == band_image;
    return elapsed;
}

void run_case(const Case& c, const std::string& directory) {
    const std::string text =
        shifted(c.kind == Case::kRealistic ? realistic_layout(c.texture_size, c.triangles, 7)
                                           : tiled_far_layout(c.texture_size, c.triangles, 11),
                c.tile_s);
    const std::string path = directory + "/" + c.name + ".dds.csv";
    if (!write_text(path, text)) {
        std::printf("%-22s could not write its layout\n", c.name);
        return;
    }

    // The final image, once, and a check that the conversion writes exactly libpng's bytes for
    // it.
    const std::vector<double> uv = load_corners(path);
    const std::vector<std::uint8_t> image =
        test::render_in_bands(uv, placement_of(c), options_for(c, "").render);
    const std::string floor_png = directory + "/floor.png";
    const std::string converted_png = directory + "/converted.png";
    write_png(image, placement_of(c), floor_png);
    Quiet quiet;
    convert_input(path, options_for(c, converted_png), quiet);
    // A tile's image carries its number in its name.
    const int tile = 1001 + static_cast<int>(c.tile_s);
    const std::string converted_file =
        c.tile_s != 0.0 ? numbered_output_name(converted_png, tile) : converted_png;
    const bool same_png = read_bytes(floor_png) == read_bytes(converted_file);
    std::remove(floor_png.c_str());
    std::remove(converted_file.c_str());

    // Floor and conversion in turns, best of kRepeats each. Tiles cannot be named /dev/null:
    // both then write a file.
    const std::string sink = c.tile_s != 0.0 ? directory + "/timed.png" : "/dev/null";
    const std::string floor_sink =
        c.tile_s != 0.0 ? numbered_output_name(sink, tile) : sink;
    const ConversionOptions to_null = options_for(c, sink);
    double floor_s = 1e30, convert_s = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        auto start = std::chrono::steady_clock::now();
        write_png(image, placement_of(c), floor_sink);
        floor_s = std::min(floor_s, seconds_since(start));
        start = std::chrono::steady_clock::now();
        convert_input(path, to_null, quiet);
        convert_s = std::min(convert_s, seconds_since(start));
    }

    char plain_column[64] = "           —        —";
    bool plain_same = true;
    if (c.plain) {
        const double plain_s = time_plain_path(path, c, image, &plain_same);
        std::snprintf(plain_column, sizeof plain_column, "%9.2f %7.1f×", plain_s,
                      plain_s / convert_s);
    }

    if (c.tile_s != 0.0) std::remove(floor_sink.c_str());
    std::vector<std::string> args = arguments(c, sink);
    args.insert(args.begin(), "");
    args.push_back(path);
    const double peak = launcher.peak_mib(args);
    if (c.tile_s != 0.0) std::remove(floor_sink.c_str());
    const double corners_mib = c.triangles * 3.0 * 16.0 / (1024.0 * 1024.0);
    std::printf("%-22s %5d %2d %8d %8.3f %8.3f %6.2f %s %8.1f %8.1f  %s\n", c.name,
                c.texture_size, c.factor, c.triangles, floor_s, convert_s, convert_s / floor_s,
                plain_column, peak, peak - corners_mib,
                same_png && plain_same ? "same bytes" : "MISMATCH");
    std::fflush(stdout);
    std::remove(path.c_str());
}

// The wall time of one run of the real binary in `directory` (negative on failure).
double wall_seconds(const std::string& directory, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    rusage usage{};
    if (!run_binary(directory, args, &usage)) return -1.0;
    return seconds_since(start);
}

// A folder of 64 layouts of mixed sizes converted one at a time and on every core: the
// wall time of each, and how it scales with the number of workers.
void run_parallel_case(const std::string& directory) {
    const std::string folder = directory + "/parallel";
    mkdir(folder.c_str(), 0755);
    const int sizes[] = {1024, 2048, 4096};
    for (int i = 0; i < 64; ++i) {
        write_text(folder + "/layout" + std::to_string(i) + ".dds.csv",
                   realistic_layout(sizes[i % 3], 3000 + i * 997 % 20000,
                                    static_cast<std::uint32_t>(100 + i)));
    }
    std::printf("\n64 layouts of 1024 to 4096 in a folder, %u processors: wall seconds\n",
                std::thread::hardware_concurrency());
    for (const char* factor : {"1", "2", "4"}) {
        const double one = wall_seconds(folder, {"-ss", factor, "-j", "1"});
        const double every = wall_seconds(folder, {"-ss", factor});
        std::printf("-ss %s: -j 1 %7.2f, default %7.2f, %.2f× faster\n", factor, one, every,
                    one / every);
        std::fflush(stdout);
    }
    std::printf("-ss 1 by workers:");
    for (const char* jobs : {"1", "2", "3", "4"}) {
        std::printf(" -j %s %.2f", jobs, wall_seconds(folder, {"-ss", "1", "-j", jobs}));
        std::fflush(stdout);
    }
    std::printf("\n");
    for (int i = 0; i < 64; ++i) {
        std::remove((folder + "/layout" + std::to_string(i) + ".dds.csv").c_str());
        std::remove((folder + "/layout" + std::to_string(i) + ".dds.png").c_str());
    }
    rmdir(folder.c_str());
}

// Directory mode over many files: peak memory must not grow with the number of files.
void run_directory_case(const std::string& directory) {
    const std::string folder = directory + "/many";
    mkdir(folder.c_str(), 0755);
    const int files = 300;
    for (int i = 0; i < files; ++i) {
        write_text(folder + "/layout" + std::to_string(i) + ".dds.csv",
                   realistic_layout(1024, 3000, static_cast<std::uint32_t>(i)));
    }
    const double many = launcher.peak_mib({folder, "-ss", "4", "-o", "/dev/null"});
    const double one =
        launcher.peak_mib({folder, "-ss", "4", "-o", "/dev/null", "layout0.dds.csv"});
    std::printf("\ndirectory mode, %d layouts of 3000 triangles at 1024 ss 4: peak %.1f MiB; "
                "one of them alone: %.1f MiB\n",
                files, many, one);
    for (int i = 0; i < files; ++i) {
        std::remove((folder + "/layout" + std::to_string(i) + ".dds.csv").c_str());
    }
    rmdir(folder.c_str());
}

// Keeps the report lines of a conversion, for one look at them before timing.
class Kept final : public MessageSink {
public:
    void report(const std::string& line) override { text += line; }
    void failure(const std::string& line) override { std::fputs(line.c_str(), stderr); }
    void note(const std::string&) override {}
    std::string text;
};

// The options of a command line with these words after the program's name, with the analysis
// threads the tool gives one input.
ConversionOptions options_of(const std::vector<std::string>& words) {
    std::vector<std::string> args = {"ostrel_wireframe"};
    args.insert(args.end(), words.begin(), words.end());
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    ConversionOptions options =
        parse_command_line(static_cast<int>(argv.size()), argv.data()).options;
    options.analysis_threads = analysis_threads(1);
    return options;
}

// One in-process conversion, in seconds.
double time_conversion(const std::string& path, const ConversionOptions& options) {
    Quiet quiet;
    const auto start = std::chrono::steady_clock::now();
    convert_input(path, options, quiet);
    return seconds_since(start);
}

// Two commands timed in turn, A B A B …: the best of each, and the median of the ratios B / A
// pair by pair, which holds when the machine's speed drifts between the runs (on a shared
// machine it drifts by a fifth from minute to minute).
struct Paired {
    double best_a = 1e30, best_b = 1e30, ratio = 0.0;
};

Paired paired_conversions(const std::string& path, const std::vector<std::string>& a,
                          const std::vector<std::string>& b, int pairs) {
    const ConversionOptions options_a = options_of(a);
    const ConversionOptions options_b = options_of(b);
    Paired paired;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double time_a = time_conversion(path, options_a);
        const double time_b = time_conversion(path, options_b);
        paired.best_a = std::min(paired.best_a, time_a);
        paired.best_b = std::min(paired.best_b, time_b);
        ratios.push_back(time_b / time_a);
    }
    std::sort(ratios.begin(), ratios.end());
    paired.ratio = ratios[ratios.size() / 2];
    return paired;
}

// The floor of an image: the best of kRepeats times libpng takes to encode the image that these
// words draw, decoded from the tool's PNG.
double floor_of(const std::string& path, std::vector<std::string> words,
                const std::string& directory) {
    const std::string drawn = directory + "/drawn.png";
    words.insert(words.end(), {"-o", drawn});
    Quiet quiet;
    convert_input(path, options_of(words), quiet);
    test::DecodedPng image;
    std::string err;
    const bool decoded = test::decode_png(read_bytes(drawn), &image, &err);
    std::remove(drawn.c_str());
    if (!decoded) {
        std::fprintf(stderr, "%s: %s\n", drawn.c_str(), err.c_str());
        return 1e30;
    }
    CanvasPlacement placement;
    placement.width = static_cast<int>(image.width);
    placement.height = static_cast<int>(image.height);
    double floor_s = 1e30;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        write_png(image.pixels, placement, "/dev/null");
        floor_s = std::min(floor_s, seconds_since(start));
    }
    return floor_s;
}

// The UV checks without an image: -n -json -gap 4 (islands, border edges, gaps, coverage) against
// -n -stats (coverage alone) on the realistic layout at 4096, as the triangles grow; then the
// images -islands -border -gap draw against -fill's.
void run_checks_case(const std::string& directory) {
    std::printf("\nUV checks on the realistic layout at 4096, seconds (best of %d, the two in "
                "turn); ratio: the median of the %d pairs; joined: its quads share their "
                "corners\n", kPairs, kPairs);
    std::printf("%8s %7s %10s %16s %6s\n", "tris", "quads", "-n -stats", "-n -json -gap 4",
                "ratio");
    const std::string path = directory + "/checks.dds.csv";
    for (const bool joined : {false, true}) {
        for (const int triangles : {50000, 100000, 200000, 500000}) {
            if (!write_text(path, realistic_layout(4096, triangles, 7, joined))) return;
            // Once, looked at: one record of the whole layout.
            std::vector<const char*> argv = {"ostrel_wireframe", "-n", "-json", "-gap", "4"};
            Kept kept;
            convert_input(path,
                          parse_command_line(static_cast<int>(argv.size()), argv.data()).options,
                          kept);
            const std::string count = "\"triangles\": " + std::to_string(triangles) + ",";
            const bool whole = kept.text.find(count) != std::string::npos;
            const Paired paired = paired_conversions(path, {"-n", "-stats"},
                                                     {"-n", "-json", "-gap", "4"}, kPairs);
            std::printf("%8d %7s %10.3f %16.3f %6.2f  %s\n", triangles,
                        joined ? "joined" : "apart", paired.best_a, paired.best_b,
                        paired.ratio, whole ? "" : "RECORD MISSING");
            std::fflush(stdout);
        }
    }
    // The images: each against -fill's, in turn, and against its own floor, libpng encoding its
    // final image alone (island colours and gap marks make images that take longer to compress
    // than -fill's).
    // To a file: a device such as /dev/null takes the bytes as they come, so the image would
    // wait for its analyses before any is written.
    std::printf("images of the 500,000 triangles, quads apart, to a file, against -fill 808080 "
                "(best of %d each, the two in turn; ratio: the median of the pairs); floor: "
                "libpng encoding that image alone\n",
                kRepeats);
    std::printf("%-3s %-36s %7s %7s %7s %7s %7s %7s\n", "-ss", "options", "-fill", "/floor",
                "options", "/floor", "ratio", "floors");
    if (!write_text(path, realistic_layout(4096, 500000, 7))) return;
    const std::vector<std::vector<std::string>> option_sets = {
        {"-fill", "808080", "-json", "-check", "overlap=50"},
        {"-islands"},
        {"-islands", "-json"},
        {"-islands", "-border", "ff0000", "-gap", "4"}};
    for (const char* factor : {"1", "4"}) {
        const std::vector<std::string> fill = {"-ss", factor, "-fill", "808080"};
        const double fill_floor = floor_of(path, fill, directory);
        for (const std::vector<std::string>& options : option_sets) {
            std::vector<std::string> drawn_with = {"-ss", factor};
            drawn_with.insert(drawn_with.end(), options.begin(), options.end());
            const double floor_s = floor_of(path, drawn_with, directory);
            std::vector<std::string> fill_to_file = fill;
            std::vector<std::string> to_file = drawn_with;
            for (std::vector<std::string>* words : {&fill_to_file, &to_file}) {
                words->insert(words->end(), {"-o", directory + "/timed.png"});
            }
            const Paired paired = paired_conversions(path, fill_to_file, to_file, kRepeats);
            std::string shown;
            for (const std::string& word : options) shown += (shown.empty() ? "" : " ") + word;
            std::printf("%-3s %-36s %7.3f %7.2f %7.3f %7.2f %7.2f %7.2f\n", factor, shown.c_str(),
                        paired.best_a, paired.best_a / fill_floor, paired.best_b,
                        paired.best_b / floor_s, paired.ratio, floor_s / fill_floor);
            std::fflush(stdout);
        }
    }
    std::remove(path.c_str());
    std::remove((directory + "/timed.png").c_str());
}

bool selected(const char* name, int argc, char** argv) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(name, argv[i]) != nullptr) return true;
    }
    return false;
}

}  // namespace
}  // namespace ostrel::bench

int main(int argc, char** argv) {
    using namespace ostrel::bench;
    launcher.start();
    char pattern[] = "/tmp/ostrel-bench-XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (directory == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::printf("times in seconds (best of %d), memory in MiB; floor = libpng encoding the final "
                "image alone\n\n",
                kRepeats);
    std::printf("%-22s %5s %2s %8s %8s %8s %6s %9s %8s %8s %8s\n", "case", "size", "ss", "tris",
                "floor", "convert", "ratio", "plain", "speed-up", "peak", "-corners");
    for (const Case& c : kCases) {
        if (selected(c.name, argc, argv)) run_case(c, directory);
    }
    if (selected("checks", argc, argv)) run_checks_case(directory);
    if (selected("directory", argc, argv)) run_directory_case(directory);
    if (selected("parallel", argc, argv)) run_parallel_case(directory);
    rmdir(directory);
    launcher.stop();
    return 0;
}
