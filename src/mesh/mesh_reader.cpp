// Mesh reading: the import run in a child process, which sends its parts to the parent as it
// reads them (mesh_serialization), then its outcome (failure text, out-of-memory flag).
#include "mesh/mesh_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>

#include "mesh/assimp_import.h"
#include "mesh/isolated_run.h"
#include "mesh/mesh_serialization.h"
#include "mesh/mesh_sink.h"

namespace ostrel {
namespace {

// The request that the child reads: the path, then the options that the import uses.
std::string encode_request(const std::string& path, const MeshReadOptions& options) {
    std::string bytes;
    serialize_text(path, &bytes);
    serialize_count(static_cast<std::uint64_t>(static_cast<std::int64_t>(options.uv_index)),
                    &bytes);
    serialize_text(options.uv_name, &bytes);
    serialize_count(static_cast<std::uint64_t>(options.split), &bytes);
    return bytes;
}

bool decode_request(std::string_view bytes, std::string* path, MeshReadOptions* options) {
    std::uint64_t uv_index = 0;
    std::uint64_t split = 0;
    if (!deserialize_text(&bytes, path) || !deserialize_count(&bytes, &uv_index) ||
        !deserialize_text(&bytes, &options->uv_name) || !deserialize_count(&bytes, &split) ||
        !bytes.empty() || split > static_cast<std::uint64_t>(MeshReadOptions::Split::kNone)) {
        return false;
    }
    // The index went out as a two's complement int: back the same way.
    options->uv_index = static_cast<int>(static_cast<std::int64_t>(uv_index));
    options->split = static_cast<MeshReadOptions::Split>(split);
    return true;
}

// The child's message: notes and parts as the import reads them, then the end that says whether
// it read the file. Running out of memory ends the child (the parent is told by its status):
// by then part of a part may be sent.
void import_in_child(std::string_view request, ResultWriter* result) {
    MeshWireWriter wire(result);
    std::string path;
    MeshReadOptions options;
    if (!decode_request(request, &path, &options)) {
        wire.fail(false, "the importer's request is damaged");
        return;
    }
    set_aside_heap_in_large_pages(import_heap_bytes(path));
    std::string err;
    bool out_of_memory = false;
    options.process_ends_next = true;
    if (read_mesh_into(path, options, &wire, &err, &out_of_memory)) {
        wire.finish();
    } else {
        wire.fail(out_of_memory, err);
    }
}

// Made at start-up in every program that reads meshes, so that a child started afresh finds it.
const IsolatedTask kImportTask("mesh-import", import_in_child);

// Generous for any importer on a file that it can read: the fastest read tens of MiB a second.
double time_limit(const std::string& path, const MeshReadOptions& options) {
    if (options.time_limit_seconds > 0) return options.time_limit_seconds;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    const double mib = error ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
    return std::ceil(10.0 + 2.0 * mib);  // whole seconds, for the message
}

}  // namespace

bool read_mesh_into(const std::string& path, const MeshReadOptions& options, MeshSink* sink,
                    std::string* err, bool* out_of_memory) {
    *out_of_memory = false;
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (!std::filesystem::exists(status)) {
        // A missing file, or one the system cannot look at (a path through a file, no search
        // permission): the system's own words.
        *err = error ? error.message() : std::strerror(ENOENT);
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        *err = "not a regular file";
        return false;
    }
    return import_mesh_file(path, options, sink, err, out_of_memory);
}

bool read_mesh_here(const std::string& path, const MeshReadOptions& options, MeshFile* mesh,
                    std::string* err, bool* out_of_memory) {
    MeshFileBuilder builder(mesh);
    return read_mesh_into(path, options, &builder, err, out_of_memory);
}

bool read_mesh(const std::string& path, const MeshReadOptions& options, MeshFile* mesh,
               std::string* err, bool* out_of_memory) {
    *out_of_memory = false;
    *mesh = MeshFile();
    try {
        MeshWireOutcome outcome;
        const auto consume = [&](ResultReader& in) {
            return read_mesh_wire(in, mesh, &outcome, options.advise_block);
        };
        if (!run_isolated(kImportTask, encode_request(path, options), time_limit(path, options),
                          consume, err)) {
            *mesh = MeshFile();
            return false;
        }
        if (!outcome.read) {
            *mesh = MeshFile();
            *err = outcome.err;
            *out_of_memory = outcome.out_of_memory;
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        *mesh = MeshFile();
        *err = std::strerror(ENOMEM);
        *out_of_memory = true;
        return false;
    }
}

std::size_t import_heap_bytes(const std::string& path) {
    constexpr std::uintmax_t kBase = std::uintmax_t{64} << 20;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    if (error || size > (std::uintmax_t{1} << 40)) return kBase;  // no overflow below
    return static_cast<std::size_t>(kBase + 8 * size);
}

}  // namespace ostrel
