// Meshes against their floor: a million-triangle grid written as OBJ and as binary glTF, each
// converted by the real binary at 4096 × 4096, -ss 4, against the importer's own load of the
// file (assimp's ReadFile alone, in a child process of its own) plus libpng encoding the final
// image; peak memory of the tool (its importer child included) against the importer's own peak.
// The load is timed twice: as the importer does it by default, and on the heap that the tool's
// importer child sets aside (set_aside_heap_in_large_pages), so that the table shows what of the
// tool's time the heap saves and what the rest of the tool costs.
//
//   ostrel_mesh_bench [TRIANGLE_ROWS]   (default 708: 707 × 707 quads, two triangles each)
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mesh/isolated_run.h"
#include "mesh/mesh_reader.h"
#include "support/png_block.h"
#include "support/png_read.h"

extern char** environ;

namespace {

constexpr int kRepeats = 3;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// A grid of n × n corners over the UV square (positions a 2 × 3 rectangle, z varying), two
// triangles a cell: as OBJ text, and as a glTF 2.0 binary with its own buffer.
struct Grid {
    int n;
    double u(int i) const { return static_cast<double>(i) / (n - 1); }
};

bool write_obj(const Grid& grid, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    char line[160];
    for (int j = 0; j < grid.n; ++j) {
        for (int i = 0; i < grid.n; ++i) {
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", 2 * grid.u(i), 3 * grid.u(j),
                          ((i * j) % 7) / 7.0);
            out << line;
        }
    }
    for (int j = 0; j < grid.n; ++j) {
        for (int i = 0; i < grid.n; ++i) {
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", grid.u(i), grid.u(j));
            out << line;
        }
    }
    for (int j = 0; j + 1 < grid.n; ++j) {
        for (int i = 0; i + 1 < grid.n; ++i) {
            const int a = j * grid.n + i + 1, b = a + 1, d = a + grid.n, e = d + 1;
            std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a,
                          b, b, e, e, a, a, e, e, d, d);
            out << line;
        }
    }
    return static_cast<bool>(out.flush());
}

template <typename T>
void append(std::string* bytes, const T& value) {
    bytes->append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool write_glb(const Grid& grid, const std::string& path) {
    std::string bin;
    const std::size_t vertices = static_cast<std::size_t>(grid.n) * grid.n;
    for (int j = 0; j < grid.n; ++j) {
        for (int i = 0; i < grid.n; ++i) {
            append(&bin, static_cast<float>(2 * grid.u(i)));
            append(&bin, static_cast<float>(3 * grid.u(j)));
            append(&bin, static_cast<float>(((i * j) % 7) / 7.0));
        }
    }
    for (int j = 0; j < grid.n; ++j) {
        for (int i = 0; i < grid.n; ++i) {
            append(&bin, static_cast<float>(grid.u(i)));
            append(&bin, static_cast<float>(1.0 - grid.u(j)));  // glTF's v runs down
        }
    }
    std::size_t indices = 0;
    for (int j = 0; j + 1 < grid.n; ++j) {
        for (int i = 0; i + 1 < grid.n; ++i) {
            const std::uint32_t a = j * grid.n + i, b = a + 1, d = a + grid.n, e = d + 1;
            for (const std::uint32_t k : {a, b, e, a, e, d}) append(&bin, k);
            indices += 6;
        }
    }
    const std::size_t positions = vertices * 12, uvs = vertices * 8;
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
        "\"nodes\":[{\"mesh\":0,\"name\":\"Grid\"}],\"meshes\":[{\"primitives\":[{"
        "\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"indices\":2}]}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
        "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" +
        std::to_string(positions) + "},{\"buffer\":0,\"byteOffset\":" +
        std::to_string(positions) + ",\"byteLength\":" + std::to_string(uvs) +
        "},{\"buffer\":0,\"byteOffset\":" + std::to_string(positions + uvs) +
        ",\"byteLength\":" + std::to_string(indices * 4) + "}],"
        "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
        std::to_string(vertices) + ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[2,3,1]},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":" + std::to_string(vertices) +
        ",\"type\":\"VEC2\"},{\"bufferView\":2,\"componentType\":5125,\"count\":" +
        std::to_string(indices) + ",\"type\":\"SCALAR\"}]}";
    std::string padded = json;
    while (padded.size() % 4 != 0) padded += ' ';
    std::string file = "glTF";
    append(&file, std::uint32_t{2});
    append(&file, static_cast<std::uint32_t>(12 + 8 + padded.size() + 8 + bin.size()));
    append(&file, static_cast<std::uint32_t>(padded.size()));
    file += "JSON" + padded;
    append(&file, static_cast<std::uint32_t>(bin.size()));
    file += std::string("BIN\0", 4) + bin;
    std::ofstream out(path, std::ios::binary);
    out << file;
    return static_cast<bool>(out.flush());
}

// The importer's own load: ReadFile without any post-processing, in a child that reports its
// time and ends without freeing the scene; with set_aside, on the heap the tool's child sets
// aside for the file. Its peak memory in *peak_kib.
double importer_load(const std::string& path, bool set_aside, long* peak_kib) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        if (set_aside) ostrel::set_aside_heap_in_large_pages(ostrel::import_heap_bytes(path));
        auto* importer = new Assimp::Importer;  // left to the system with the process
        const aiScene* scene = importer->ReadFile(path, 0);
        double seconds = scene != nullptr ? seconds_since(start) : -1.0;
        if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    *peak_kib = usage.ru_maxrss;
    return seconds;
}

// The tool's whole run, its wall time, and its peak memory (the importer's child included).
double tool_run(const std::string& path, const std::string& output, long* peak_kib) {
    std::vector<std::string> args = {OSTREL_BINARY, "-ss", "4", "-size", "4096",
                                     "-o",          output, path};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    *peak_kib = usage.ru_maxrss;
    return seconds_since(start);
}

// libpng encoding the tool's image alone (decoded first, untimed).
double encode_alone(const std::string& image_path) {
    std::string bytes;
    ostrel::test::DecodedPng png;
    std::string err;
    if (!ostrel::test::read_file_bytes(image_path, &bytes) ||
        !ostrel::test::decode_png(bytes, &png, &err)) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    ostrel::test::write_png_image(png.pixels.data(), static_cast<int>(png.width),
                                  static_cast<int>(png.height), "/dev/null", &err);
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const Grid grid{argc > 1 ? std::max(2, std::atoi(argv[1])) : 708};
    char pattern[] = "/tmp/ostrel-mesh-bench-XXXXXX";
    const char* directory = mkdtemp(pattern);
    if (directory == nullptr) return 1;
    const std::string folder = directory;
    const std::string obj = folder + "/grid.obj", glb = folder + "/grid.glb";
    if (!write_obj(grid, obj) || !write_glb(grid, glb)) {
        std::fprintf(stderr, "could not write the meshes in %s\n", directory);
        return 1;
    }
    std::printf("%d triangles, 4096 x 4096 at -ss 4; times in seconds (best of %d), memory in "
                "MiB; \"set aside\": the import on the tool's heap, and the tool's time against "
                "it + encode\n\n",
                2 * (grid.n - 1) * (grid.n - 1), kRepeats);
    std::printf("%-6s %8s %8s %8s %8s %7s %10s %10s %8s %10s %7s\n", "file", "import", "encode",
                "floor", "tool", "ratio", "imp. peak", "tool peak", "over", "set aside",
                "ratio");
    int status = 0;
    for (const std::string& path : {obj, glb}) {
        double load = 1e9, aside = 1e9, encode = 1e9, tool = 1e9;
        long load_peak = 0, tool_peak = 0;
        const std::string image = path + ".png";
        for (int r = 0; r < kRepeats; ++r) {
            long peak = 0;
            load = std::min(load, importer_load(path, false, &peak));
            load_peak = std::max(load_peak, peak);
            aside = std::min(aside, importer_load(path, true, &peak));
            const double run = tool_run(path, image, &peak);
            if (run < 0) {
                std::fprintf(stderr, "%s: the tool failed\n", path.c_str());
                status = 1;
                break;
            }
            tool = std::min(tool, run);
            tool_peak = std::max(tool_peak, peak);
            encode = std::min(encode, encode_alone(image));
        }
        const std::string name = path.substr(path.rfind('.') + 1);
        std::printf("%-6s %8.2f %8.2f %8.2f %8.2f %7.2f %10.1f %10.1f %8.1f %10.2f %7.2f\n",
                    name.c_str(), load, encode, load + encode, tool, tool / (load + encode),
                    mib(load_peak), mib(tool_peak), mib(tool_peak - load_peak), aside,
                    tool / (aside + encode));
        std::remove(image.c_str());
        std::remove(path.c_str());
    }
    rmdir(directory);
    return status;
}
