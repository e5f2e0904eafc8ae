// MeshFile serialisation: length-prefixed fields in a fixed order, every length checked against
// the bytes left before anything is allocated.
#include "mesh/mesh_serialization.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel {
namespace {

template <typename T>
void put_array(const std::vector<T>& values, std::string* bytes) {
    serialize_count(values.size(), bytes);
    if (!values.empty()) {
        bytes->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
}

template <typename T>
bool get_array(std::string_view* bytes, std::vector<T>* values) {
    std::uint64_t count = 0;
    if (!deserialize_count(bytes, &count) || count > bytes->size() / sizeof(T)) return false;
    values->resize(static_cast<std::size_t>(count));
    if (!values->empty()) std::memcpy(values->data(), bytes->data(), values->size() * sizeof(T));
    bytes->remove_prefix(values->size() * sizeof(T));
    return true;
}

void put_part(const MeshPart& part, std::string* bytes) {
    serialize_text(part.name, bytes);
    serialize_count(part.index, bytes);
    serialize_text(part.texture, bytes);
    put_array(part.uv, bytes);
    put_array(part.piece, bytes);
    put_array(part.area3d, bytes);
    put_array(part.edge_mask, bytes);
    serialize_count(part.degenerate_polygons, bytes);
}

bool get_part(std::string_view* bytes, MeshPart* part) {
    std::uint64_t index = 0;
    std::uint64_t degenerate = 0;
    if (!deserialize_text(bytes, &part->name) || !deserialize_count(bytes, &index) ||
        !deserialize_text(bytes, &part->texture) || !get_array(bytes, &part->uv) ||
        !get_array(bytes, &part->piece) || !get_array(bytes, &part->area3d) ||
        !get_array(bytes, &part->edge_mask) || !deserialize_count(bytes, &degenerate)) {
        return false;
    }
    part->index = static_cast<std::size_t>(index);
    part->degenerate_polygons = static_cast<std::size_t>(degenerate);
    // The arrays belong together: six UV coordinates and one piece, area and edge mask per
    // triangle.
    return part->uv.size() % 6 == 0 && part->piece.size() == part->uv.size() / 6 &&
           part->area3d.size() == part->piece.size() &&
           part->edge_mask.size() == part->piece.size();
}

void put_texture(const EmbeddedTexture& texture, std::string* bytes) {
    serialize_text(texture.filename, bytes);
    serialize_text(texture.format_hint, bytes);
    serialize_count(texture.width, bytes);
    serialize_count(texture.height, bytes);
    put_array(texture.bytes, bytes);
}

bool get_texture(std::string_view* bytes, EmbeddedTexture* texture) {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    if (!deserialize_text(bytes, &texture->filename) ||
        !deserialize_text(bytes, &texture->format_hint) || !deserialize_count(bytes, &width) ||
        !deserialize_count(bytes, &height) || width > UINT32_MAX || height > UINT32_MAX ||
        !get_array(bytes, &texture->bytes)) {
        return false;
    }
    texture->width = static_cast<std::uint32_t>(width);
    texture->height = static_cast<std::uint32_t>(height);
    return true;
}

// Reads a count of records, each at least min_bytes long, so that a hostile count cannot make
// the vector allocate more than the bytes could fill.
template <typename T, typename Get>
bool get_records(std::string_view* bytes, std::size_t min_bytes, std::vector<T>* records,
                 Get get) {
    std::uint64_t count = 0;
    if (!deserialize_count(bytes, &count) || count > bytes->size() / min_bytes) return false;
    records->resize(static_cast<std::size_t>(count));
    for (T& record : *records) {
        if (!get(bytes, &record)) return false;
    }
    return true;
}

}  // namespace

void serialize_count(std::uint64_t count, std::string* bytes) {
    bytes->append(reinterpret_cast<const char*>(&count), sizeof count);
}

void serialize_text(std::string_view text, std::string* bytes) {
    serialize_count(text.size(), bytes);
    bytes->append(text);
}

bool deserialize_count(std::string_view* bytes, std::uint64_t* count) {
    if (bytes->size() < sizeof *count) return false;
    std::memcpy(count, bytes->data(), sizeof *count);
    bytes->remove_prefix(sizeof *count);
    return true;
}

bool deserialize_text(std::string_view* bytes, std::string* text) {
    std::uint64_t size = 0;
    if (!deserialize_count(bytes, &size) || size > bytes->size()) return false;
    text->assign(bytes->substr(0, static_cast<std::size_t>(size)));
    bytes->remove_prefix(static_cast<std::size_t>(size));
    return true;
}

// The bytes serialize_mesh_file appends, so that they are reserved at once: a large mesh
// would otherwise be copied by every doubling of the string.
std::size_t serialized_size(const MeshFile& mesh) {
    constexpr std::size_t kCount = sizeof(std::uint64_t);
    std::size_t size = 3 * kCount;
    for (const MeshPart& part : mesh.parts) {
        size += 8 * kCount + part.name.size() + part.texture.size() +
                (part.uv.size() + part.area3d.size()) * sizeof(double) +
                part.piece.size() * sizeof(std::uint32_t) + part.edge_mask.size();
    }
    for (const std::string& note : mesh.notes) size += kCount + note.size();
    for (const EmbeddedTexture& texture : mesh.textures) {
        size += 5 * kCount + texture.filename.size() + texture.format_hint.size() +
                texture.bytes.size();
    }
    return size;
}

void serialize_mesh_file(const MeshFile& mesh, std::string* bytes) {
    bytes->reserve(bytes->size() + serialized_size(mesh));
    serialize_count(mesh.parts.size(), bytes);
    for (const MeshPart& part : mesh.parts) put_part(part, bytes);
    serialize_count(mesh.notes.size(), bytes);
    for (const std::string& note : mesh.notes) serialize_text(note, bytes);
    serialize_count(mesh.textures.size(), bytes);
    for (const EmbeddedTexture& texture : mesh.textures) put_texture(texture, bytes);
}

bool deserialize_mesh_file(std::string_view* bytes, MeshFile* mesh) {
    // The smallest record of each kind: a part is 8 counts, a note one, a texture 5.
    return get_records(bytes, 8 * sizeof(std::uint64_t), &mesh->parts, get_part) &&
           get_records(bytes, sizeof(std::uint64_t), &mesh->notes, deserialize_text) &&
           get_records(bytes, 5 * sizeof(std::uint64_t), &mesh->textures, get_texture);
}

}  // namespace ostrel
