// The input formats by name: layout files are those whose name contains ".dds.csv"; each
// format names its reader here, and nowhere else.
#include "read/input_format.h"

#include <memory>

#include "plan/output_name.h"
#include "read/layout_reader.h"

namespace ostrel {
namespace {

constexpr std::string_view kLayoutInfix = ".dds.csv";

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A layout file: opened, told apart from other files, and read up to a refused size.
bool read_layout_file(const std::string& path, const ReadOptions& options, Layout* layout,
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

// The formats, by the names that call for them. A new format is a reader and a line here.
struct InputFormat {
    bool (*names)(std::string_view path);
    bool (*read)(const std::string& path, const ReadOptions& options, Layout* layout,
                 InputFile* file, Failures* failures);
};

bool names_layout(std::string_view path) { return path.find(kLayoutInfix) != path.npos; }

// "-": one layout read from standard input.
bool names_standard_input(std::string_view path) { return path == "-"; }

constexpr InputFormat kInputFormats[] = {
    {names_layout, read_layout_file},
    {names_standard_input, read_layout_file},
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
    return "not a layout file (the name must contain .dds.csv)";
}

bool picked_in_directory(std::string_view name) { return names_layout(name); }

std::string shown_input_name(const std::string& path) {
    return path == "-" ? "standard input" : path;
}

bool could_be_read_as_input(std::string_view name) { return names_layout(name); }

bool split_input_ending(std::string_view path, std::string_view* before,
                        std::string_view* after) {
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

bool read_input(const std::string& path, const ReadOptions& options, Layout* layout,
                InputFile* file, Failures* failures) {
    const InputFormat* format = format_of(path);
    if (format == nullptr) {
        failures->push_back({path, not_an_input_message()});
        return false;
    }
    return format->read(path, options, layout, file, failures);
}

}  // namespace ostrel
