// Test mesh files: temporary folders, and glTF documents with a base64 data URI buffer.
#include "mesh_files.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace ostrel::test {
namespace {

// Packs three bytes into a 24-bit number and writes it as four six-bit digits, high bits first:
// "abc" is 0x616263 and gives "YWJj". A remainder of one or two bytes is padded with '=' to a full
// group of four.
std::string base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round on an input of fewer than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63],
                kDigits[n & 63]};
    }
    // One byte left: its eight bits fill one digit and the top two bits of the next, so "a" gives
    // "YQ==".
    if (i + 1 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], '='};
    }
    return out;
}

// Copies the values' bytes as they lie in memory and returns where they begin. Both element types
// used here are four bytes wide, so offsets stay multiples of four, as glTF asks of these
// accessors.
template <typename T>
std::size_t append(std::string* buffer, const std::vector<T>& values) {
    const std::size_t offset = buffer->size();
    buffer->append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    return offset;
}

// The glTF accessors and buffer views, written as JSON while the buffer grows.
class GltfWriter {
public:
    // Adds one view and one accessor per call, which is why next_ can serve as the index of both.
    // The count is in elements of the type, not in single numbers, and extra is raw JSON that
    // brings its own leading comma.
    int accessor(const std::string& type, int component, std::size_t count, std::size_t offset,
                 std::size_t bytes, const std::string& extra = "") {
        if (!views_.empty()) views_ += ",";
        views_ += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                  ",\"byteLength\":" + std::to_string(bytes) + "}";
        if (!accessors_.empty()) accessors_ += ",";
        accessors_ += "{\"bufferView\":" + std::to_string(next_) +
                      ",\"componentType\":" + std::to_string(component) +
                      ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" +
                      extra + "}";
        return next_++;
    }
    std::string views() const { return views_; }
    std::string accessors() const { return accessors_; }

private:
    std::string views_;
    std::string accessors_;
    int next_ = 0;
};

// glTF requires min and max on a POSITION accessor. The first three values seed both corners, so
// the initial zeros survive only when there are no positions. The 2 x 1 quad gives min 0, 0, 0 and
// max 2, 1, 0.
std::string bounds(const std::vector<float>& positions) {
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::size_t axis = i % 3;
        if (i < 3 || positions[i] < low[axis]) low[axis] = positions[i];
        if (i < 3 || positions[i] > high[axis]) high[axis] = positions[i];
    }
    auto list = [](const float* v) {
        std::string text = "[";
        for (int axis = 0; axis < 3; ++axis) {
            if (axis > 0) text += ",";
            text += std::to_string(v[axis]);
        }
        return text + "]";
    };
    return ",\"min\":" + list(low) + ",\"max\":" + list(high);
}

}  // namespace

// The counter tells apart folders made by one process within the same clock tick; the clock stamp
// tells apart those of different processes.
MeshFolder::MeshFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = std::filesystem::temp_directory_path() /
            ("ostrel_mesh_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    std::filesystem::create_directories(root_);
}

// The overload with an error code keeps a failed removal from throwing out of the destructor.
MeshFolder::~MeshFolder() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
}

std::string MeshFolder::path(const std::string& name) const { return (root_ / name).string(); }

std::string MeshFolder::write(const std::string& name, const std::string& text) const {
    const std::string file = path(name);
    std::ofstream out(file, std::ios::binary);
    out << text;
    // Flushing first brings out errors of the buffered write; a file that could not be opened
    // fails here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + file);
    return file;
}

// Fills the buffer and the writer mesh by mesh, and encodes the buffer only at the end, when it is
// complete. Names go into the JSON unescaped, so they must hold no quotes or backslashes. A quad
// with one UV set takes 48 bytes of positions at offset 0, 32 of UVs at 48 and 24 of indices at
// 80, 104 in all.
std::string gltf_document(const std::vector<GltfMesh>& meshes,
                          const std::vector<std::string>& materials,
                          const std::vector<GltfNode>& nodes) {
    constexpr int kFloat = 5126;
    constexpr int kUnsignedInt = 5125;
    std::string buffer;
    GltfWriter writer;
    std::string mesh_json;
    for (const GltfMesh& mesh : meshes) {
        const std::size_t vertices = mesh.positions.size() / 3;
        std::string attributes =
            "\"POSITION\":" +
            std::to_string(writer.accessor("VEC3", kFloat, vertices,
                                           append(&buffer, mesh.positions),
                                           mesh.positions.size() * 4, bounds(mesh.positions)));
        // Each set is declared with the vertex count of the positions, so it must hold two floats
        // for each vertex.
        for (std::size_t set = 0; set < mesh.uv_sets.size(); ++set) {
            attributes += ",\"TEXCOORD_" + std::to_string(set) + "\":" +
                          std::to_string(writer.accessor("VEC2", kFloat, vertices,
                                                         append(&buffer, mesh.uv_sets[set]),
                                                         mesh.uv_sets[set].size() * 4));
        }
        const int indices = writer.accessor("SCALAR", kUnsignedInt, mesh.indices.size(),
                                            append(&buffer, mesh.indices),
                                            mesh.indices.size() * 4);
        if (!mesh_json.empty()) mesh_json += ",";
        mesh_json += "{\"name\":\"" + mesh.name + "\",\"primitives\":[{\"attributes\":{" +
                     attributes + "},\"indices\":" + std::to_string(indices) +
                     (mesh.material >= 0 ? ",\"material\":" + std::to_string(mesh.material)
                                         : std::string()) +
                     ",\"mode\":4}]}";
    }
    std::string material_json;
    for (const std::string& name : materials) {
        if (!material_json.empty()) material_json += ",";
        material_json += "{\"name\":\"" + name + "\"}";
    }
    std::string node_json;
    std::string roots;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // The comma operator puts both separators under the one condition.
        if (i > 0) node_json += ",", roots += ",";
        node_json += "{\"name\":\"" + nodes[i].name + "\"" +
                     (nodes[i].mesh >= 0 ? ",\"mesh\":" + std::to_string(nodes[i].mesh)
                                         : std::string()) +
                     "}";
        roots += std::to_string(i);
    }
    // The materials key is left out when there are none, since glTF allows no empty array there.
    // The byteLength is that of the raw buffer, not of its longer base64 text.
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots +
           "]}],\"nodes\":[" + node_json + "],\"meshes\":[" + mesh_json + "]" +
           (materials.empty() ? std::string() : ",\"materials\":[" + material_json + "]") +
           ",\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + base64(buffer) +
           "\"}],\"bufferViews\":[" + writer.views() + "],\"accessors\":[" +
           writer.accessors() + "]}";
}

}  // namespace ostrel::test
