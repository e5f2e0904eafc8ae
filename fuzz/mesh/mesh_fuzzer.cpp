// Fuzz target over the mesh reading in this process: the bytes imported by assimp as a mesh
// file of the format that the first byte picks, the parts checked for the properties every
// reading must have, and the bytes the child would send for it read back to the same parts.
//
// Input: byte 0 picks the format (obj, gltf, glb, dae, ply, fbx), byte 1 the split (bits 0-1)
// and the UV set (bits 2-3: index 0, 1 or 2; 3 picks the FBX set "UVMap" by name). The rest is
// the file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mesh/assimp_import.h"
#include "mesh/mesh_names.h"
#include "mesh/mesh_serialization.h"
#include "mesh/mesh_sink.h"

namespace {

const char* const kFormats[] = {"obj", "gltf", "glb", "dae", "ply", "fbx"};
constexpr std::size_t kSettingsBytes = 2;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "mesh fuzzer: %s\n", what);
    std::abort();
}

ostrel::MeshReadOptions pick_options(std::uint8_t byte) {
    ostrel::MeshReadOptions options;
    switch (byte & 3) {
        case 1: options.split = ostrel::MeshReadOptions::Split::kMesh; break;
        case 2: options.split = ostrel::MeshReadOptions::Split::kNone; break;
        default: options.split = ostrel::MeshReadOptions::Split::kMaterial; break;
    }
    const int set = (byte >> 2) & 3;
    if (set == 3) {
        options.uv_name = "UVMap";
    } else {
        options.uv_index = set;
    }
    return options;
}

// Arrays in step, pieces numbered 0, 1, 2, ... without a gap, every polygon giving one
// triangle per corner less two (so its edges are as many as its corners: at least as many
// edges as triangles plus two per piece), no negative 3D area.
void check_part(const ostrel::MeshPart& part) {
    if (part.piece.empty()) fail("a part without a triangle");
    if (part.uv.size() != 6 * part.piece.size()) fail("UVs out of step with the triangles");
    if (part.area3d.size() != part.piece.size()) fail("3D areas out of step with the triangles");
    if (part.edge_mask.size() != part.piece.size()) fail("edge masks out of step");
    if (part.piece[0] != 0) fail("pieces that do not start at 0");
    for (std::size_t t = 1; t < part.piece.size(); ++t) {
        if (part.piece[t] != part.piece[t - 1] && part.piece[t] != part.piece[t - 1] + 1) {
            fail("pieces out of order");
        }
    }
    const std::size_t polygons = part.piece.back() + 1;
    std::size_t edges = 0;
    for (const std::uint8_t mask : part.edge_mask) {
        if ((mask & 0x78) != 0) fail("an edge mask beyond three edges");
        edges += (mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1);
    }
    if (edges != part.piece.size() + 2 * polygons) {
        fail("edges and triangles that do not match their polygons");
    }
    for (const double area : part.area3d) {
        if (!(area >= 0.0) && !std::isnan(area)) fail("a negative 3D area");
    }
}

// The child's end of the pipe, into a string.
class StringWriter final : public ostrel::ResultWriter {
public:
    void write(const void* data, std::size_t size) override {
        bytes.append(static_cast<const char*>(data), size);
    }
    std::string bytes;
};

// The parent's end, from a string.
class StringReader final : public ostrel::ResultReader {
public:
    explicit StringReader(std::string_view bytes) : rest(bytes) {}
    bool read(void* data, std::size_t size) override {
        if (size > rest.size()) return false;
        std::memcpy(data, rest.data(), size);
        rest.remove_prefix(size);
        return true;
    }
    std::string_view rest;
};

// The import handed to two sinks at once: the MeshFile the checks look at, and the bytes the
// child would send.
class TeeSink final : public ostrel::MeshSink {
public:
    TeeSink(ostrel::MeshSink* a, ostrel::MeshSink* b) : a_(a), b_(b) {}
    void note(std::string_view text) override {
        a_->note(text);
        b_->note(text);
    }
    void begin_part(std::string_view name, std::size_t index, std::string_view texture,
                    std::size_t triangles) override {
        a_->begin_part(name, index, texture, triangles);
        b_->begin_part(name, index, texture, triangles);
    }
    void triangle(const float corners[6], std::uint32_t piece, std::uint8_t edge_mask,
                  double area3d) override {
        a_->triangle(corners, piece, edge_mask, area3d);
        b_->triangle(corners, piece, edge_mask, area3d);
    }
    void end_part(std::size_t degenerate_polygons) override {
        a_->end_part(degenerate_polygons);
        b_->end_part(degenerate_polygons);
    }
    void texture(ostrel::EmbeddedTexture texture) override {
        a_->texture(texture);
        b_->texture(std::move(texture));
    }

private:
    ostrel::MeshSink* a_;
    ostrel::MeshSink* b_;
};

// The child's bytes read back to the same arrays as the in-process reading.
void check_round_trip(const ostrel::MeshFile& mesh, const std::string& bytes) {
    StringReader reader(bytes);
    ostrel::MeshFile back;
    ostrel::MeshWireOutcome outcome;
    if (!ostrel::read_mesh_wire(reader, &back, &outcome) || !reader.rest.empty() ||
        !outcome.read) {
        fail("no round trip");
    }
    if (back.parts.size() != mesh.parts.size() || back.notes != mesh.notes ||
        back.textures.size() != mesh.textures.size()) {
        fail("the round trip changed the file");
    }
    for (std::size_t i = 0; i < mesh.parts.size(); ++i) {
        const auto& a = mesh.parts[i];
        const auto& b = back.parts[i];
        if (a.name != b.name || a.piece != b.piece || a.edge_mask != b.edge_mask ||
            a.uv.size() != b.uv.size() || a.area3d.size() != b.area3d.size() ||
            a.degenerate_polygons != b.degenerate_polygons ||
            std::memcmp(a.uv.data(), b.uv.data(), a.uv.size() * sizeof(double)) != 0 ||
            std::memcmp(a.area3d.data(), b.area3d.data(), a.area3d.size() * sizeof(double)) !=
                0) {
            fail("the round trip changed a part");
        }
    }
    for (std::size_t i = 0; i < mesh.textures.size(); ++i) {
        if (mesh.textures[i].bytes != back.textures[i].bytes) {
            fail("the round trip changed a texture");
        }
    }
}

// The image names of the parts are distinct without regard to case.
void check_names(const ostrel::MeshFile& mesh) {
    std::vector<std::string> safe;
    for (const auto& part : mesh.parts) {
        safe.push_back(ostrel::safe_part_name(part.name, part.index));
    }
    std::set<std::string> seen;
    for (std::string name : ostrel::distinct_part_names(safe)) {
        for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!seen.insert(name).second) fail("two parts with one image name");
    }
}

// A binary glTF (by its magic, whatever the format byte says: assimp looks at the bytes) whose
// first chunk claims more bytes than the file has.
bool claims_more_than_it_holds(std::string_view file) {
    if (file.size() < 16 || file.substr(0, 4) != "glTF") return false;
    std::uint32_t chunk = 0;
    std::memcpy(&chunk, file.data() + 12, sizeof chunk);
    return chunk > file.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kSettingsBytes) return 0;
    const std::string format = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    const ostrel::MeshReadOptions options = pick_options(data[1]);
    // assimp 5.2's PLY reader loops forever on a header without its end line; the tool's child
    // process time limit ends that (the reader tests check it), so it is no finding here.
    const std::string_view file(reinterpret_cast<const char*>(data) + kSettingsBytes,
                                size - kSettingsBytes);
    if (format == "ply" && file.find("end_header") == std::string_view::npos) return 0;
    // Its glTF reader allocates, and clears, whatever a binary glTF's first chunk claims, up to
    // 4 GiB: slow rather than wrong, and ended in the tool by the same limit.
    if (claims_more_than_it_holds(file)) return 0;
    ostrel::MeshFile mesh;
    ostrel::MeshFileBuilder builder(&mesh);
    StringWriter writer;
    ostrel::MeshWireWriter wire(&writer);
    TeeSink both(&builder, &wire);
    std::string err;
    bool out_of_memory = false;
    try {
        if (!ostrel::import_mesh_memory(data + kSettingsBytes, size - kSettingsBytes, format,
                                        options, &both, &err, &out_of_memory)) {
            if (err.empty()) fail("a failure without a message");
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    wire.finish();
    for (const auto& part : mesh.parts) check_part(part);
    check_round_trip(mesh, writer.bytes);
    check_names(mesh);
    return 0;
}
