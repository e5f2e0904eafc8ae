// Mesh reading: the import run in a child process, its outcome (failure text, out-of-memory
// flag, the mesh file) serialised back to the parent.
#include "mesh/mesh_reader.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <new>

#include "mesh/assimp_import.h"
#include "mesh/isolated_run.h"
#include "mesh/mesh_serialization.h"

namespace ostrel {
namespace {

struct ImportRequest {
    const std::string* path;
    const MeshReadOptions* options;
};

// The child's message: whether it read the file, whether it ran out of memory, the failure
// text, then the mesh file when it read it.
void import_in_child(const void* context, std::string* result) {
    const auto& request = *static_cast<const ImportRequest*>(context);
    try {
        MeshFile mesh;
        std::string err;
        bool out_of_memory = false;
        MeshReadOptions options = *request.options;
        options.process_ends_next = true;
        const bool read = read_mesh_here(*request.path, options, &mesh, &err, &out_of_memory);
        serialize_count(read ? 1 : 0, result);
        serialize_count(out_of_memory ? 1 : 0, result);
        serialize_text(err, result);
        if (read) serialize_mesh_file(mesh, result);
    } catch (const std::bad_alloc&) {
        // The mesh and the partial message are gone: there is room for this short one.
        result->clear();
        result->shrink_to_fit();
        serialize_count(0, result);
        serialize_count(1, result);
        serialize_text(std::strerror(ENOMEM), result);
    }
}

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
        const ImportRequest request{&path, &options};
        std::string bytes;
        if (!run_isolated(import_in_child, &request, time_limit(path, options), &bytes, err)) {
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
