// The texture cache: one entry per source, keyed by its kind and name (and, for bytes in memory,
// their address), each decoded under the entry's own lock so that workers asking for other
// textures never wait for it.
#include "read/texture_cache.h"

#include <cstdio>

#include "platform/platform.h"

namespace ostrel {
namespace {

// Decodes textures and shares the results between workers. TextureCache::get finds or creates the
// source's entry under the map's lock, lets that lock go, and holds the entry's own lock for the
// rest of the call. It answers from a remembered failure, the pinned image or an image still in
// use, in that order, and otherwise calls decode_texture_source. That function picks the file
// reader, the memory reader or copy_texels by the source's kind, and its outcome is stored in the
// entry for later calls.
bool copy_texels(const TextureSource& source, TextureImage* image, std::string* err) {
    const int width = source.width;
    const int height = source.height;
    // Comes before the casts below, where a negative side would turn into a huge size.
    if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide) {
        *err = "texels of " + std::to_string(width) + "x" + std::to_string(height) +
               " are not supported (1 to " + std::to_string(kMaxTextureSide) + " a side)";
        return false;
    }
    // Both sides are at most kMaxTextureSide, so the product (at most 2^30) cannot wrap.
    const std::size_t expected =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // A 2x3 image needs exactly 24 bytes; a null buffer is reported as 0 given. The image has not
    // been touched yet, so a refusal leaves it empty.
    if (!source.bytes || source.bytes->size() != expected) {
        *err = "texels of " + std::to_string(width) + "x" + std::to_string(height) + " need " +
               std::to_string(expected) + " bytes, " +
               std::to_string(source.bytes ? source.bytes->size() : 0) + " given";
        return false;
    }
    image->width = width;
    image->height = height;
    image->rgba = *source.bytes;
    return true;
}

// The cache's key: what the texture is, so that two sources of the same texture share it.
std::string cache_key(const TextureSource& source) {
    switch (source.kind) {
    case TextureSource::Kind::kFile: return "file:" + normalised_path(source.path);
    case TextureSource::Kind::kMemory:
    case TextureSource::Kind::kTexels: {
        // The address separates buffers that carry the same name, and the kind's prefix separates
        // encoded bytes from texels.
        char address[32];
        std::snprintf(address, sizeof address, "%p:",
                      static_cast<const void*>(source.bytes.get()));
        return (source.kind == TextureSource::Kind::kMemory ? "memory:" : "texels:") +
               std::string(address) + source.path;
    }
    case TextureSource::Kind::kNone: break;
    }
    return "";
}

}  // namespace

bool decode_texture_source(const TextureSource& source, TextureImage* image, std::string* err) {
    *image = TextureImage();
    switch (source.kind) {
    case TextureSource::Kind::kFile: return read_texture_file(source.path, image, err);
    case TextureSource::Kind::kMemory: {
        if (!source.bytes) {
            *err = "the file is empty";
            return false;
        }
        // Turns a hint such as "tga" into ".tga", the form of a file extension; an empty hint
        // stays empty.
        const std::string hint = source.format_hint.empty() ? "" : "." + source.format_hint;
        return read_texture_memory(source.bytes->data(), source.bytes->size(), hint, image, err);
    }
    case TextureSource::Kind::kTexels: return copy_texels(source, image, err);
    case TextureSource::Kind::kNone: break;
    }
    *err = "no texture";
    return false;
}

std::shared_ptr<TextureCache::Entry> TextureCache::entry(const TextureSource& source) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A first request inserts a null pointer, filled on the next line while the map is still
    // locked. The caller gets its own reference to the entry, so it can use it after this lock is
    // released.
    std::shared_ptr<Entry>& found = entries_[cache_key(source)];
    if (!found) found = std::make_shared<Entry>();
    return found;
}

TextureLookup TextureCache::get(const TextureSource& source,
                                std::shared_ptr<const TextureImage>* image, std::string* err) {
    const std::shared_ptr<Entry> slot = entry(source);
    const std::lock_guard<std::mutex> lock(slot->mutex);
    // Only kMissing and kFailed are answered here. A kFound entry goes on, because its image may
    // have been released since.
    if (slot->tried && slot->outcome != TextureLookup::kFound) {
        *err = slot->err;
        return slot->outcome;
    }
    if (slot->pinned) {
        *image = slot->pinned;
        return TextureLookup::kFound;
    }
    // Gives null once the last user has dropped the image, and the texture is then decoded again.
    if (std::shared_ptr<const TextureImage> held = slot->image.lock()) {
        *image = std::move(held);
        return TextureLookup::kFound;
    }
    // The outcome is still kFound here, so if decoding throws std::bad_alloc the entry holds no
    // failure and the next request tries again.
    slot->tried = true;
    if (source.optional && source.kind == TextureSource::Kind::kFile) {
        PathInfo info;
        // Only a file known not to exist counts as missing. When the inspection itself fails,
        // decoding goes ahead and supplies the reason.
        if (inspect_path(source.path.c_str(), &info) && !info.exists) {
            slot->outcome = TextureLookup::kMissing;
            return slot->outcome;
        }
    }
    auto decoded = std::make_shared<TextureImage>();
    if (!decode_texture_source(source, decoded.get(), &slot->err)) {
        slot->outcome = TextureLookup::kFailed;
        *err = slot->err;
        return slot->outcome;
    }
    slot->outcome = TextureLookup::kFound;
    if (source.pinned) slot->pinned = decoded;
    // Held weakly, so the caller's pointer is what keeps an unpinned image alive. It is stored
    // before decoded is moved from.
    slot->image = decoded;
    *image = std::move(decoded);
    return TextureLookup::kFound;
}

}  // namespace ostrel
