// An import's records through the pipe: tagged records in MeshSink's order, a part's triangles
// as packed 37-byte records turned into the parent's arrays as they arrive; every count the
// child sends limits nothing but what may be allocated ahead of its bytes.
#include "mesh/mesh_serialization.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

namespace ostrel {
namespace {

// The records of a message.
enum Record : std::uint64_t {
    kNote = 1,     // text
    kPart = 2,     // name, index, texture, triangles, the triangles, degenerate polygons
    kTexture = 3,  // file name, format hint, width, height, bytes
    kRead = 4,     // the end: the file was read
    kFailed = 5,   // the end: out of memory (0 or 1), the message
};

// One triangle on the wire: six floats (u, v per corner), the 3D area, the piece, the mask.
constexpr std::size_t kTriangleBytes = 6 * sizeof(float) + sizeof(double) +
                                       sizeof(std::uint32_t) + sizeof(std::uint8_t);
static_assert(kTriangleBytes == 37);
// What may be allocated for an array before its bytes have come.
constexpr std::size_t kUnseenBytes = std::size_t{64} << 20;
// A part's arrays in the parent: six doubles, an area, a piece and a mask a triangle.
constexpr std::size_t kPartBytesPerTriangle =
    7 * sizeof(double) + sizeof(std::uint32_t) + sizeof(std::uint8_t);
// Triangles turned at a time, from a buffer that stays in the processor's cache.
constexpr std::size_t kTriangleBatch = 4096;
// Bytes read at a time into a growing text or texture.
constexpr std::size_t kByteChunk = std::size_t{1} << 20;

bool read_count(ResultReader& in, std::uint64_t* value) { return in.read(value, sizeof *value); }

// Reads count bytes into *bytes (a std::string or a byte vector): reserved ahead up to
// kUnseenBytes, grown past that only as the bytes come.
template <typename Bytes>
bool read_bytes(ResultReader& in, std::uint64_t count, Bytes* bytes) {
    bytes->clear();
    if (count > bytes->max_size()) return false;
    bytes->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, kUnseenBytes)));
    while (bytes->size() < count) {
        const std::size_t old = bytes->size();
        const auto chunk =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - old, kByteChunk));
        bytes->resize(old + chunk);
        if (!in.read(bytes->data() + old, chunk)) return false;
    }
    return true;
}

bool read_text(ResultReader& in, std::string* text) {
    std::uint64_t size = 0;
    return read_count(in, &size) && read_bytes(in, size, text);
}

template <typename T>
void reserve_ahead(std::vector<T>* values, std::size_t count) {
    values->reserve(std::min(count, kUnseenBytes / sizeof(T)));
}

// Makes room for n more values at the end of *values, growing past the reserved capacity by
// doubling; returns where they go.
template <typename T>
T* extend(std::vector<T>* values, std::size_t n) {
    const std::size_t old = values->size();
    if (values->capacity() - old < n) values->reserve(std::max(old + n, 2 * values->capacity()));
    values->resize(old + n);
    return values->data() + old;
}

// The part's triangles, turned into the parent's arrays batch by batch.
using AdviseBlock = void (*)(void* block, std::size_t bytes);

template <typename T>
void advise(AdviseBlock advise_block, std::vector<T>* values) {
    if (advise_block != nullptr) advise_block(values->data(), values->capacity() * sizeof(T));
}

bool read_triangles(ResultReader& in, std::uint64_t triangles, MeshPart* part,
                    AdviseBlock advise_block) {
    if (triangles > std::numeric_limits<std::size_t>::max() / 6) return false;
    const auto count = static_cast<std::size_t>(triangles);
    // Ahead of the bytes, no more than kUnseenBytes in all; the arrays grow past it only as
    // the triangles come.
    const std::size_t ahead = std::min(count, kUnseenBytes / kPartBytesPerTriangle);
    part->uv.reserve(6 * ahead);
    part->piece.reserve(ahead);
    part->area3d.reserve(ahead);
    part->edge_mask.reserve(ahead);
    advise(advise_block, &part->uv);
    advise(advise_block, &part->piece);
    advise(advise_block, &part->area3d);
    std::vector<unsigned char> batch(kTriangleBatch * kTriangleBytes);
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kTriangleBatch);
        if (!in.read(batch.data(), n * kTriangleBytes)) return false;
        double* uv = extend(&part->uv, 6 * n);
        double* area = extend(&part->area3d, n);
        std::uint32_t* piece = extend(&part->piece, n);
        std::uint8_t* mask = extend(&part->edge_mask, n);
        for (std::size_t t = 0; t < n; ++t) {
            const unsigned char* record = batch.data() + t * kTriangleBytes;
            float corners[6];
            std::memcpy(corners, record, sizeof corners);
            for (int k = 0; k < 3; ++k) {
                uv[6 * t + 2 * k] = double{corners[2 * k]};
                uv[6 * t + 2 * k + 1] = corner_t(corners[2 * k + 1]);
            }
            std::memcpy(area + t, record + sizeof corners, sizeof(double));
            std::memcpy(piece + t, record + sizeof corners + sizeof(double),
                        sizeof(std::uint32_t));
            mask[t] = record[kTriangleBytes - 1];
        }
        done += n;
    }
    return true;
}

bool read_part(ResultReader& in, MeshPart* part, AdviseBlock advise_block) {
    std::uint64_t index = 0;
    std::uint64_t triangles = 0;
    std::uint64_t degenerate = 0;
    if (!read_text(in, &part->name) || !read_count(in, &index) ||
        !read_text(in, &part->texture) || !read_count(in, &triangles) ||
        !read_triangles(in, triangles, part, advise_block) || !read_count(in, &degenerate)) {
        return false;
    }
    part->index = static_cast<std::size_t>(index);
    part->degenerate_polygons = static_cast<std::size_t>(degenerate);
    return true;
}

bool read_texture(ResultReader& in, EmbeddedTexture* texture) {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t size = 0;
    if (!read_text(in, &texture->filename) || !read_text(in, &texture->format_hint) ||
        !read_count(in, &width) || !read_count(in, &height) || width > UINT32_MAX ||
        height > UINT32_MAX || !read_count(in, &size) || !read_bytes(in, size, &texture->bytes)) {
        return false;
    }
    texture->width = static_cast<std::uint32_t>(width);
    texture->height = static_cast<std::uint32_t>(height);
    return true;
}

}  // namespace

void MeshWireWriter::count(std::uint64_t value) { out_->write(&value, sizeof value); }

void MeshWireWriter::text(std::string_view value) {
    count(value.size());
    out_->write(value.data(), value.size());
}

void MeshWireWriter::note(std::string_view text_value) {
    count(kNote);
    text(text_value);
}

void MeshWireWriter::begin_part(std::string_view name, std::size_t index,
                                std::string_view texture_name, std::size_t triangles) {
    count(kPart);
    text(name);
    count(index);
    text(texture_name);
    count(triangles);
}

void MeshWireWriter::triangle(const float corners[6], std::uint32_t piece,
                              std::uint8_t edge_mask, double area3d) {
    unsigned char record[kTriangleBytes];
    std::memcpy(record, corners, 6 * sizeof(float));
    std::memcpy(record + 6 * sizeof(float), &area3d, sizeof area3d);
    std::memcpy(record + 6 * sizeof(float) + sizeof area3d, &piece, sizeof piece);
    record[kTriangleBytes - 1] = edge_mask;
    out_->write(record, sizeof record);
}

void MeshWireWriter::end_part(std::size_t degenerate_polygons) { count(degenerate_polygons); }

void MeshWireWriter::texture(EmbeddedTexture texture_value) {
    count(kTexture);
    text(texture_value.filename);
    text(texture_value.format_hint);
    count(texture_value.width);
    count(texture_value.height);
    count(texture_value.bytes.size());
    out_->write(texture_value.bytes.data(), texture_value.bytes.size());
}

void MeshWireWriter::finish() { count(kRead); }

void MeshWireWriter::fail(bool out_of_memory, std::string_view err) {
    count(kFailed);
    count(out_of_memory ? 1 : 0);
    text(err);
}

bool read_mesh_wire(ResultReader& in, MeshFile* mesh, MeshWireOutcome* outcome,
                    AdviseBlock advise_block) {
    for (;;) {
        std::uint64_t record = 0;
        if (!read_count(in, &record)) return false;
        switch (record) {
        case kNote:
            mesh->notes.emplace_back();
            if (!read_text(in, &mesh->notes.back())) return false;
            break;
        case kPart:
            mesh->parts.emplace_back();
            if (!read_part(in, &mesh->parts.back(), advise_block)) return false;
            break;
        case kTexture:
            mesh->textures.emplace_back();
            if (!read_texture(in, &mesh->textures.back())) return false;
            break;
        case kRead:
            outcome->read = true;
            return true;
        case kFailed: {
            std::uint64_t memory = 0;
            if (!read_count(in, &memory) || !read_text(in, &outcome->err)) return false;
            outcome->read = false;
            outcome->out_of_memory = memory != 0;
            return true;
        }
        default: return false;
        }
    }
}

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

}  // namespace ostrel
