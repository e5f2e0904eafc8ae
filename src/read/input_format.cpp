// The input formats by name: layout files are those whose name contains ".dds.csv", meshes
// those that end in one of the importer's extensions; each format names its reader and its
// images' suffix here, and nowhere else.
#include "read/input_format.h"

#include <array>
#include <memory>

#include "plan/output_name.h"
#include "read/layout_reader.h"
#include "read/mesh_input.h"

namespace ostrel {
namespace {

constexpr std::string_view kLayoutInfix = ".dds.csv";
constexpr std::array<std::string_view, 6> kMeshEndings = {".obj", ".fbx", ".gltf",
                                                           ".glb", ".dae", ".ply"};

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The mesh extension the path ends with, in any case; empty when none.
std::string_view mesh_ending(std::string_view path) {
    for (const std::string_view ending : kMeshEndings) {
        if (path.size() < ending.size()) continue;
        const std::string_view tail = path.substr(path.size() - ending.size());
        bool same = true;
        for (std::size_t i = 0; i < ending.size() && same; ++i) {
            same = lower_ascii(tail[i]) == ending[i];
        }
        if (same) return tail;
    }
    return {};
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A layout file: opened, told apart from other files, and read up to a refused size.
bool read_layout_stream(const std::string& path, const ReadOptions& options, Layout* layout,
                        InputFile* file, Failures* failures) {
    if (path == "-") {
        // Standard input is read as it comes, and never closed here.
        file->path = "standard input";
        file->identified = identify_stream(stdin, &file->identity);
        std::string err;
        if (!read_layout(stdin, options.lod_filter, layout, &err, options.size_accepted)) {
            failures->push_back({file->path, err});
            return false;
        }
        return true;
    }
    bool not_regular = false;
    SystemError error;
    const std::unique_ptr<std::FILE, FileCloser> stream(
        open_input(path.c_str(), options.regular_files_only, &not_regular, &error));
    if (!stream) {
        failures->push_back(not_regular ? Failure{path, "not a regular file"}
                                        : Failure::system(path, error));
        return false;
    }
    file->path = path;
    file->identified = identify_stream(stream.get(), &file->identity);
    // A read error (a folder given as a layout, a failing disk) would otherwise pass for the
    // end of the file and yield a truncated drawing reported as a success.
    std::string err;
    if (!read_layout(stream.get(), options.lod_filter, layout, &err, options.size_accepted)) {
        failures->push_back({path, err});
        return false;
    }
    return true;
}

// A layout gives one image's triangles.
bool read_layout_file(const std::string& path, const ReadOptions& options,
                      InputContent* content, InputFile* file, Failures* failures) {
    content->parts.resize(1);
    return read_layout_stream(path, options, &content->parts[0], file, failures);
}

// The formats, by the names that call for them. A new format is a reader and a line here.
struct InputFormat {
    bool (*names)(std::string_view path);
    bool (*read)(const std::string& path, const ReadOptions& options, InputContent* content,
                 InputFile* file, Failures* failures);
    std::string_view png_suffix;  // what replaces the name's ending in its images' names
    std::string_view svg_suffix;
};

bool names_layout(std::string_view path) { return path.find(kLayoutInfix) != path.npos; }

bool names_mesh(std::string_view path) { return !mesh_ending(path).empty(); }

// "-": one layout read from standard input.
bool names_standard_input(std::string_view path) { return path == "-"; }

constexpr InputFormat kInputFormats[] = {
    {names_layout, read_layout_file, ".dds.png", ".dds.svg"},
    {names_mesh, read_mesh_input, ".uv.png", ".uv.svg"},
    {names_standard_input, read_layout_file, ".dds.png", ".dds.svg"},
};

const InputFormat* format_of(std::string_view path) {
    for (const InputFormat& format : kInputFormats) {
        if (format.names(path)) return &format;
    }
    return nullptr;
}

}  // namespace

bool is_input_name(std::string_view path) { return format_of(path) != nullptr; }

std::string not_an_input_message() {
    return "not a layout file (the name must contain .dds.csv) nor a mesh (.obj, .fbx, .gltf, "
           ".glb, .dae or .ply)";
}

bool picked_in_directory(std::string_view name) { return names_layout(name); }

std::string shown_input_name(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool could_be_read_as_input(std::string_view name) {
    return names_layout(name) || names_mesh(name);
}

bool is_mesh_input(std::string_view path) { return format_of(path) == &kInputFormats[1]; }

std::string_view input_image_suffix(std::string_view path, bool svg) {
    const InputFormat* format = format_of(path);
    if (format == nullptr) format = &kInputFormats[0];
    return svg ? format->svg_suffix : format->png_suffix;
}

bool split_input_ending(std::string_view path, std::string_view* before,
                        std::string_view* after) {
    if (!names_layout(path)) {
        const std::string_view ending = mesh_ending(path);
        if (ending.empty()) return false;
        *before = path.substr(0, path.size() - ending.size());
        *after = {};
        return true;
    }
    const std::size_t at = path.rfind(kLayoutInfix);
    if (at == std::string_view::npos) return false;
    *before = path.substr(0, at);
    *after = path.substr(at + kLayoutInfix.size());
    return true;
}

std::string replace_input_ending(std::string_view path, std::string_view replacement,
                                 std::string_view fallback) {
    std::string_view before;
    std::string_view after;
    if (!split_input_ending(path, &before, &after)) {
        return std::string(path) + std::string(fallback);
    }
    std::string name(before);
    name += replacement;
    name += after;
    return name;
}

bool read_input(const std::string& path, const ReadOptions& options, InputContent* content,
                InputFile* file, Failures* failures) {
    const InputFormat* format = format_of(path);
    if (format == nullptr) {
        failures->push_back({path, not_an_input_message()});
        return false;
    }
    return format->read(path, options, content, file, failures);
}

}  // namespace ostrel
