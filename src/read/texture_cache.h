// The textures drawn under the lines: a texture source decoded (from a file, from bytes in
// memory, or texels copied), and the run's cache that decodes each source once for every worker.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "plan/texture_source.h"
#include "texture/texture_reader.h"

namespace ostrel {

// Decodes a source that is not kNone into *image: kFile reads and decodes the file, kMemory
// decodes its bytes (format_hint only helps tell a TGA), kTexels checks that the bytes hold
// exactly width × height × 4 (sides 1 to kMaxTextureSide) and copies them. On failure returns
// false with *err set to the reason alone, without the texture's name, and *image empty.
bool decode_texture_source(const TextureSource& source, TextureImage* image, std::string* err);

// What a cache lookup found.
enum class TextureLookup {
    kFound,    // *image holds the decoded texture
    kMissing,  // an optional file (-under auto) that does not exist: draw without a texture
    kFailed,   // the texture cannot be had: *err says why
};

// The run's decoded textures, shared by -j's workers. Each source is decoded at most once at a
// time: a worker that asks for a texture another is decoding waits for it. A pinned source
// (the explicit -under FILE) and every failure are kept for the whole run, so that each is
// decoded, or tried, once per run; any other decoded texture lives as long as some image in
// progress holds it, so that a run over many layouts never holds all their textures at once.
class TextureCache {
public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Looks the source (not kNone) up, decoding it when needed. Thread-safe. May throw
    // std::bad_alloc.
    TextureLookup get(const TextureSource& source, std::shared_ptr<const TextureImage>* image,
                      std::string* err);

private:
    struct Entry {
        std::mutex mutex;  // held while the texture is decoded
        bool tried = false;
        TextureLookup outcome = TextureLookup::kFound;
        std::string err;
        std::shared_ptr<const TextureImage> pinned;
        std::weak_ptr<const TextureImage> image;
    };

    std::shared_ptr<Entry> entry(const TextureSource& source);

    std::mutex mutex_;  // guards entries_
    std::unordered_map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace ostrel
