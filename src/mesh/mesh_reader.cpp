// Mesh reading: the import run in a child process, its outcome (failure text, out-of-memory
// flag, the mesh file) serialised back to the parent.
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

void serialize_failure(bool out_of_memory, std::string_view err, std::string* result) {
    serialize_count(0, result);
    serialize_count(out_of_memory ? 1 : 0, result);
    serialize_text(err, result);
}

// The child's message: whether it read the file, whether it ran out of memory, the failure
// text, then the mesh file when it read it.
void import_in_child(std::string_view request, std::string* result) {
    try {
        std::string path;
        MeshReadOptions options;
        if (!decode_request(request, &path, &options)) {
            serialize_failure(false, "the importer's request is damaged", result);
            return;
        }
        MeshFile mesh;
        std::string err;
        bool out_of_memory = false;
        options.process_ends_next = true;
        const bool read = read_mesh_here(path, options, &mesh, &err, &out_of_memory);
        serialize_count(read ? 1 : 0, result);
        serialize_count(out_of_memory ? 1 : 0, result);
        serialize_text(err, result);
        if (read) serialize_mesh_file(mesh, result);
    } catch (const std::bad_alloc&) {
        // The mesh and the partial message are gone: there is room for this short one.
        result->clear();
        result->shrink_to_fit();
        serialize_failure(true, std::strerror(ENOMEM), result);
    }
}

// Made at start-up in every program that reads meshes, so that a child started afresh finds it.
const IsolatedTask kImportTask("mesh-import", import_in_child);

bool decode_outcome(std::string_view bytes, MeshFile* mesh, std::string* err,
                    bool* out_of_memory) {
    std::uint64_t read = 0;
    std::uint64_t memory = 0;
    if (!deserialize_count(&bytes, &read) || !deserialize_count(&bytes, &memory) ||
        !deserialize_text(&bytes, err)) {
        *err = "the importer's result is damaged";
        return false;
    }
    *out_of_memory = memory != 0;
    if (read == 0) return false;
    if (!deserialize_mesh_file(&bytes, mesh) || !bytes.empty()) {
        *mesh = MeshFile();
        *err = "the importer's result is damaged";
        return false;
    }
    return true;
}

// Generous for any importer on a file that it can read: the fastest read tens of MiB a second.
double time_limit(const std::string& path, const MeshReadOptions& options) {
    if (options.time_limit_seconds > 0) return options.time_limit_seconds;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(std::filesystem::path(path), error);
    const double mib = error ? 0.0 : static_cast<double>(size) / (1024.0 * 1024.0);
    return std::ceil(10.0 + 2.0 * mib);  // whole seconds, for the message
}

}  // namespace

bool read_mesh_here(const std::string& path, const MeshReadOptions& options, MeshFile* mesh,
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
    return import_mesh_file(path, options, mesh, err, out_of_memory);
}

bool read_mesh(const std::string& path, const MeshReadOptions& options, MeshFile* mesh,
               std::string* err, bool* out_of_memory) {
    *out_of_memory = false;
    *mesh = MeshFile();
    try {
        std::string bytes;
        if (!run_isolated(kImportTask, encode_request(path, options), time_limit(path, options),
                          &bytes, err)) {
            return false;
        }
        return decode_outcome(bytes, mesh, err, out_of_memory);
    } catch (const std::bad_alloc&) {
        *mesh = MeshFile();
        *err = std::strerror(ENOMEM);
        *out_of_memory = true;
        return false;
    }
}

}  // namespace ostrel
