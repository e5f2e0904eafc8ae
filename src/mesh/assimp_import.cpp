// Mesh import through assimp: the scene's meshes grouped into parts (by material, by node in
// depth-first order, or all), each polygon split by polygon_triangulation in UV space and handed
// to a MeshSink triangle by triangle.
#include "mesh/assimp_import.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "mesh/mesh_sink.h"
#include "mesh/polygon_triangulation.h"

namespace ostrel {
namespace {

constexpr unsigned kNoChannel = AI_MAX_NUMBER_OF_TEXTURECOORDS;

// assimp's file system, but a file that exists and is no regular file (a FIFO, whose opening
// would block; a folder; a device) is not opened at all.
class RegularFileSystem : public Assimp::DefaultIOSystem {
public:
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (file == nullptr) return nullptr;
        std::error_code error;
        const auto status = std::filesystem::status(std::filesystem::path(file), error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            return nullptr;
        }
        return Assimp::DefaultIOSystem::Open(file, mode);
    }
};

std::string text_of(const aiString& text) { return std::string(text.C_Str(), text.length); }

bool names_uv_sets(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ending(path.substr(path.size() - 4));
    for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ending == ".fbx";
}

std::string set_words(const MeshReadOptions& options) {
    if (!options.uv_name.empty()) return "UV set \"" + options.uv_name + "\"";
    return "UV set " + std::to_string(options.uv_index);
}

// The index of the mesh's UV set that the options pick, or kNoChannel.
unsigned uv_channel(const aiMesh& mesh, const MeshReadOptions& options) {
    if (!options.uv_name.empty()) {
        for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c) {
            const aiString* name = mesh.GetTextureCoordsName(c);
            if (mesh.mTextureCoords[c] != nullptr && name != nullptr &&
                text_of(*name) == options.uv_name) {
                return c;
            }
        }
        return kNoChannel;
    }
    if (options.uv_index < 0 || options.uv_index >= static_cast<int>(kNoChannel)) {
        return kNoChannel;
    }
    const auto c = static_cast<unsigned>(options.uv_index);
    return mesh.mTextureCoords[c] != nullptr ? c : kNoChannel;
}

// A mesh that holds a polygon: points and lines are not drawn.
bool has_polygon(const aiMesh& mesh) {
    if (mesh.mFaces == nullptr) return false;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        if (mesh.mFaces[f].mNumIndices >= 3) return true;
    }
    return false;
}

std::string material_texture(const aiMaterial& material) {
    aiString path;
    if (material.GetTextureCount(aiTextureType_BASE_COLOR) > 0 &&
        material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == aiReturn_SUCCESS) {
        return text_of(path);
    }
    if (material.GetTextureCount(aiTextureType_DIFFUSE) > 0 &&
        material.GetTexture(aiTextureType_DIFFUSE, 0, &path) == aiReturn_SUCCESS) {
        return text_of(path);
    }
    return {};
}

double triangle_area(const aiVector3D& a, const aiVector3D& b, const aiVector3D& c) {
    const double ux = double{b.x} - a.x, uy = double{b.y} - a.y, uz = double{b.z} - a.z;
    const double vx = double{c.x} - a.x, vy = double{c.y} - a.y, vz = double{c.z} - a.z;
    const double x = uy * vz - uz * vy, y = uz * vx - ux * vz, z = ux * vy - uy * vx;
    return 0.5 * std::sqrt(x * x + y * y + z * z);
}

bool indices_valid(const aiFace& face, unsigned vertices) {
    for (unsigned k = 0; k < face.mNumIndices; ++k) {
        if (face.mIndices[k] >= vertices) return false;
    }
    return true;
}

// A polygon that gives triangles: three corners or more, all of them among the mesh's
// vertices. Others are passed over (those with corners out of range counted as degenerate).
bool drawn_polygon(const aiFace& face, unsigned vertices) {
    return face.mNumIndices >= 3 && face.mIndices != nullptr && indices_valid(face, vertices);
}

// The triangles the mesh's polygons give: corners - 2 each, as triangulate_polygon splits them.
std::size_t triangle_count(const aiMesh& mesh) {
    std::size_t triangles = 0;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (drawn_polygon(face, mesh.mNumVertices)) triangles += face.mNumIndices - 2;
    }
    return triangles;
}

// Hands a part's meshes to the sink, polygon by polygon: each polygon's triangles with their
// piece number, their share of the polygon's authored edges and their 3D area.
class PartBuilder {
public:
    void begin_part(MeshSink* sink) {
        sink_ = sink;
        pieces_ = 0;
        degenerate_ = 0;
    }

    void add_mesh(const aiMesh& mesh, unsigned channel) {
        const aiVector3D* uv = mesh.mTextureCoords[channel];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices < 3 || face.mIndices == nullptr) continue;
            if (!indices_valid(face, mesh.mNumVertices)) {
                ++degenerate_;
                continue;
            }
            add_polygon(face, uv, mesh.mVertices);
        }
    }

    std::size_t degenerate_polygons() const { return degenerate_; }

private:
    // Which edges of a triangle (corner indices into its polygon) join neighbouring corners of
    // the polygon. The triangles are wound as the polygon, so such an edge runs the authored
    // way; a triangle of a triangle is all authored edges.
    static std::uint8_t authored_edges(const std::uint32_t* corner, std::size_t corners) {
        std::uint8_t mask = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t from = corner[k];
            const std::uint32_t to = corner[(k + 1) % 3];
            if ((from + 1) % corners == to || (to + 1) % corners == from) {
                mask = static_cast<std::uint8_t>(mask | (1u << k));
            }
        }
        return mask;
    }

    void add_polygon(const aiFace& face, const aiVector3D* uv, const aiVector3D* positions) {
        const std::size_t corners = face.mNumIndices;
        points_.clear();
        for (std::size_t k = 0; k < corners; ++k) {
            const aiVector3D& corner = uv[face.mIndices[k]];
            points_.push_back(double{corner.x});
            points_.push_back(corner_t(corner.y));
        }
        triangles_.clear();
        const bool simple = triangulate_polygon(points_.data(), corners, &triangles_, &scratch_);
        if (!simple) ++degenerate_;
        // Every polygon gives a triangle at least, so the part's pieces run 0, 1, 2, ...
        const std::uint32_t piece = pieces_++;
        for (std::size_t t = 0; t < triangles_.size(); t += 3) {
            float corner_uv[6];
            for (std::size_t k = 0; k < 3; ++k) {
                const aiVector3D& corner = uv[face.mIndices[triangles_[t + k]]];
                corner_uv[2 * k] = corner.x;
                corner_uv[2 * k + 1] = corner.y;
            }
            const double area =
                positions == nullptr
                    ? 0.0
                    : triangle_area(positions[face.mIndices[triangles_[t]]],
                                    positions[face.mIndices[triangles_[t + 1]]],
                                    positions[face.mIndices[triangles_[t + 2]]]);
            sink_->triangle(corner_uv, piece,
                            static_cast<std::uint8_t>(authored_edges(&triangles_[t], corners) |
                                                      (simple ? 0 : kDegeneratePiece)),
                            area);
        }
    }

    MeshSink* sink_ = nullptr;
    std::uint32_t pieces_ = 0;
    std::size_t degenerate_ = 0;
    std::vector<double> points_;
    std::vector<std::uint32_t> triangles_;
    TriangulationScratch scratch_;
};

// One part to be: its name, its index, the texture that its materials agree on, and its
// meshes in the order they are added.
struct PartSlot {
    std::string name;
    std::size_t index = 0;
    std::string texture;
    bool has_material = false;
    std::vector<unsigned> meshes;
};

class SceneReader {
public:
    SceneReader(const aiScene& scene, const MeshReadOptions& options, MeshSink* sink)
        : scene_(scene), options_(options), sink_(sink) {}

    // Hands the file to the sink; false with *err when meshes with polygons exist but none has
    // the UV set.
    bool read(std::string* err) {
        if (!choose_channels()) {
            *err = "no mesh has " + set_words(options_);
            return false;
        }
        switch (options_.split) {
            case MeshReadOptions::Split::kMaterial: group_by_material(); break;
            case MeshReadOptions::Split::kMesh: group_by_node(); break;
            case MeshReadOptions::Split::kNone: group_all(); break;
        }
        for (const PartSlot& slot : slots_) send_part(slot);
        send_textures();
        return true;
    }

private:
    // Picks each mesh's UV channel; notes the meshes with polygons that lack it. False when
    // there are such meshes and none has it.
    bool choose_channels() {
        channels_.assign(scene_.mNumMeshes, kNoChannel);
        bool any_polygons = false;
        bool any_drawn = false;
        for (unsigned m = 0; m < scene_.mNumMeshes; ++m) {
            const aiMesh* source = scene_.mMeshes[m];
            if (source == nullptr || !has_polygon(*source)) continue;
            any_polygons = true;
            channels_[m] = uv_channel(*source, options_);
            if (channels_[m] == kNoChannel) {
                sink_->note("mesh \"" + text_of(source->mName) + "\" has no " +
                            set_words(options_) + ": left out");
            } else {
                any_drawn = true;
            }
        }
        return any_drawn || !any_polygons;
    }

    // The part's triangles, counted first so that the sink knows them all at once.
    void send_part(const PartSlot& slot) {
        std::size_t triangles = 0;
        for (const unsigned m : slot.meshes) triangles += triangle_count(*scene_.mMeshes[m]);
        if (triangles == 0) return;
        sink_->begin_part(slot.name, slot.index, slot.texture, triangles);
        builder_.begin_part(sink_);
        for (const unsigned m : slot.meshes) builder_.add_mesh(*scene_.mMeshes[m], channels_[m]);
        sink_->end_part(builder_.degenerate_polygons());
    }

    unsigned material_count() const {
        return scene_.mMaterials != nullptr ? scene_.mNumMaterials : 0;
    }

    PartSlot& new_slot(std::string name, std::size_t index) {
        slots_.emplace_back();
        PartSlot& slot = slots_.back();
        slot.name = std::move(name);
        slot.index = index;
        return slot;
    }

    void add(PartSlot& slot, unsigned m) {
        if (channels_[m] == kNoChannel) return;
        note_texture(slot, scene_.mMeshes[m]->mMaterialIndex);
        slot.meshes.push_back(m);
    }

    void note_texture(PartSlot& slot, unsigned material) {
        const std::string texture =
            material < material_count() && scene_.mMaterials[material] != nullptr
                ? material_texture(*scene_.mMaterials[material])
                : std::string();
        if (!slot.has_material) {
            slot.texture = texture;
            slot.has_material = true;
        } else if (slot.texture != texture) {
            slot.texture.clear();  // and kept empty: any later texture differs from one
        }
    }

    void group_by_material() {
        for (unsigned i = 0; i < material_count(); ++i) {
            const aiMaterial* material = scene_.mMaterials[i];
            new_slot(material != nullptr ? text_of(material->GetName()) : std::string(), i);
        }
        // A material index past the list (a broken file) draws under an empty name.
        std::size_t orphans = slots_.size();
        for (unsigned m = 0; m < scene_.mNumMeshes; ++m) {
            if (channels_[m] == kNoChannel) continue;
            const unsigned material = scene_.mMeshes[m]->mMaterialIndex;
            if (material >= material_count() && orphans == slots_.size()) {
                new_slot(std::string(), orphans);
            }
            add(slots_[material < material_count() ? material : orphans], m);
        }
    }

    void group_by_node() {
        std::vector<bool> drawn(scene_.mNumMeshes, false);
        std::map<std::string, std::size_t> slot_of_name;
        auto slot_named = [&](const std::string& name) -> PartSlot& {
            const auto [it, added] = slot_of_name.emplace(name, slots_.size());
            if (added) new_slot(name, it->second);
            return slots_[it->second];
        };
        // Depth first, children in order, with a stack of our own: a hostile file may nest
        // nodes deeper than the call stack would take. A node met again (a graph with a
        // cycle, should an importer let one through) is not walked twice.
        std::vector<const aiNode*> stack;
        std::set<const aiNode*> walked;
        if (scene_.mRootNode != nullptr) stack.push_back(scene_.mRootNode);
        while (!stack.empty()) {
            const aiNode* node = stack.back();
            stack.pop_back();
            if (!walked.insert(node).second) continue;
            for (unsigned k = 0; k < node->mNumMeshes && node->mMeshes != nullptr; ++k) {
                const unsigned m = node->mMeshes[k];
                if (m >= scene_.mNumMeshes || drawn[m] || channels_[m] == kNoChannel) continue;
                drawn[m] = true;
                add(slot_named(text_of(node->mName)), m);
            }
            for (unsigned c = node->mNumChildren; c > 0 && node->mChildren != nullptr; --c) {
                if (node->mChildren[c - 1] != nullptr) stack.push_back(node->mChildren[c - 1]);
            }
        }
        // Meshes that no node shows still count, under their own names.
        for (unsigned m = 0; m < scene_.mNumMeshes; ++m) {
            if (!drawn[m] && channels_[m] != kNoChannel) {
                add(slot_named(text_of(scene_.mMeshes[m]->mName)), m);
            }
        }
    }

    void group_all() {
        PartSlot& slot = new_slot(std::string(), 0);
        for (unsigned m = 0; m < scene_.mNumMeshes; ++m) add(slot, m);
    }

    void send_textures() const {
        for (unsigned i = 0; i < scene_.mNumTextures; ++i) {
            const aiTexture* source = scene_.mTextures[i];
            EmbeddedTexture texture;
            if (source != nullptr) copy_texture(*source, &texture);
            sink_->texture(std::move(texture));
        }
    }

    static void copy_texture(const aiTexture& source, EmbeddedTexture* texture) {
        texture->filename = text_of(source.mFilename);
        texture->format_hint = std::string(source.achFormatHint,
                                           strnlen(source.achFormatHint, HINTMAXTEXTURELEN));
        if (source.pcData == nullptr) return;
        texture->width = source.mWidth;
        texture->height = source.mHeight;
        if (source.mHeight == 0) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(source.pcData);
            texture->bytes.assign(bytes, bytes + source.mWidth);
            return;
        }
        // Guarded by division: width * height * 4 must fit.
        if (source.mWidth > std::numeric_limits<std::size_t>::max() / 4 / source.mHeight) {
            texture->width = texture->height = 0;
            return;
        }
        const std::size_t texels = std::size_t{source.mWidth} * source.mHeight;
        texture->bytes.resize(texels * 4);
        for (std::size_t i = 0; i < texels; ++i) {
            const aiTexel& texel = source.pcData[i];
            texture->bytes[4 * i] = texel.r;
            texture->bytes[4 * i + 1] = texel.g;
            texture->bytes[4 * i + 2] = texel.b;
            texture->bytes[4 * i + 3] = texel.a;
        }
    }

    const aiScene& scene_;
    const MeshReadOptions& options_;
    MeshSink* sink_;
    std::vector<unsigned> channels_;
    std::vector<PartSlot> slots_;
    PartBuilder builder_;
};

// Node names as the file gives them: COLLADA's importer would otherwise name nodes by their ids.
void use_file_names(Assimp::Importer* importer) {
    importer->SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
}

// What the importer made of the file: the parts, or its message.
bool finish_import(const Assimp::Importer& importer, const aiScene* scene,
                   const MeshReadOptions& options, MeshSink* sink, std::string* err,
                   bool* out_of_memory) {
    if (scene == nullptr) {
        *err = importer.GetErrorString();
        if (err->empty()) *err = "the importer read nothing";
        // assimp catches exceptions itself, std::bad_alloc among them, and keeps only its text.
        *out_of_memory = err->find("bad_alloc") != std::string::npos;
        return false;
    }
    if (scene->mNumMeshes > 0 && scene->mMeshes == nullptr) {
        *err = "the importer gave a broken scene";
        return false;
    }
    return SceneReader(*scene, options, sink).read(err);
}

}  // namespace

// No post-processing step: triangulation would hide the polygons' edges, and the steps that
// join or split vertices could change UVs.
bool import_mesh_file(const std::string& path, const MeshReadOptions& options, MeshSink* sink,
                      std::string* err, bool* out_of_memory) {
    *out_of_memory = false;
    if (!options.uv_name.empty() && !names_uv_sets(path)) {
        *err = "this format names no UV sets, use -uv N";
        return false;
    }
    auto importer = std::make_unique<Assimp::Importer>();
    use_file_names(importer.get());
    importer->SetIOHandler(new RegularFileSystem);  // the importer owns it
    const aiScene* scene = importer->ReadFile(path, 0);
    const bool read = finish_import(*importer, scene, options, sink, err, out_of_memory);
    // A process that ends next leaves the scene to the system: freeing a large one piece by
    // piece takes longer than reading it into parts.
    if (options.process_ends_next) static_cast<void>(importer.release());
    return read;
}

bool import_mesh_memory(const void* data, std::size_t size, const std::string& format,
                        const MeshReadOptions& options, MeshSink* sink, std::string* err,
                        bool* out_of_memory) {
    *out_of_memory = false;
    if (!options.uv_name.empty() && !names_uv_sets("." + format)) {
        *err = "this format names no UV sets, use -uv N";
        return false;
    }
    Assimp::Importer importer;
    use_file_names(&importer);
    const aiScene* scene = importer.ReadFileFromMemory(data, size, 0, format.c_str());
    return finish_import(importer, scene, options, sink, err, out_of_memory);
}

}  // namespace ostrel
