// The input formats: which names the tool reads, how directory mode picks files, and which
// reader turns a file into a layout. The only place that knows what a layout file is called.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/failure.h"
#include "platform/platform.h"
#include "read/layout.h"

namespace ostrel {

// What a reader needs besides the path.
struct ReadOptions {
    int lod_filter = -1;  // -1: every LOD
    // Directory mode: what is not a regular file (a folder, a FIFO, a device) is not read.
    bool regular_files_only = false;
    // Asked about the texture size as soon as it is read (null: any size will do); when it
    // says no, reading stops there, so that a refused layout costs no more than its first
    // two lines.
    bool (*size_accepted)(int texture_size) = nullptr;
    // Meshes: the UV set, by name when uv_name is not empty (else by index), and what makes
    // one image.
    int uv_index = 0;
    std::string uv_name;
    PartSplit split = PartSplit::kMaterial;
};

// The file that was read, as the outputs must know it so as never to overwrite it.
struct InputFile {
    std::string path;
    FileIdentity identity;
    bool identified = false;  // false when the system could not say which file it is

    // The identity, or null when the system could not say.
    const FileIdentity* known_identity() const { return identified ? &identity : nullptr; }
};

// What a file gives: its images' triangles (one layout, or a mesh's parts in order) and what
// the reader has to tell the user, each note said as "<path>: <note>".
struct InputContent {
    std::vector<Layout> parts;
    std::vector<std::string> notes;
};

// Whether an ordinary argument names a file the tool reads.
bool is_input_name(std::string_view path);

// What is said of an ordinary argument that names nothing the tool reads.
std::string not_an_input_message();

// How messages name an input: its path, or "standard input" for "-".
std::string shown_input_name(const std::string& path);

// Whether directory mode converts the folder entry of this name.
bool picked_in_directory(std::string_view name);

// Whether a file of this name would be taken for an input by a later run in its folder: an
// output so named would be read as a layout (or overwrite one).
bool could_be_read_as_input(std::string_view name);

// Whether the name calls for the mesh reader.
bool is_mesh_input(std::string_view path);

// The image suffix of the input's format: ".dds.png" / ".dds.svg" for a layout, ".uv.png" /
// ".uv.svg" for a mesh (never the texture's own name).
std::string_view input_image_suffix(std::string_view path, bool svg);

// Splits the path around its format's name ending (the last ".dds.csv" of a layout's path, a
// mesh's extension at the end): false when it has none.
bool split_input_ending(std::string_view path, std::string_view* before, std::string_view* after);

// The path with the format's name ending replaced: the last ".dds.csv" of a layout's path
// becomes `replacement` and what follows is kept; a path without it gets `fallback` appended,
// so that the input itself is never the output.
std::string replace_input_ending(std::string_view path, std::string_view replacement,
                                 std::string_view fallback);

// Reads the file at path with the reader its name calls for. Returns false with the failure
// added to *failures; may throw std::bad_alloc.
bool read_input(const std::string& path, const ReadOptions& options, InputContent* content,
                InputFile* file, Failures* failures);

}  // namespace ostrel
