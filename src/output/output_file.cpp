// Atomic output: a temporary file beside the target, flushed, closed and renamed over it; direct
// writes for devices, pipes and standard output; cleanup that says when it could not clean up.
#include "output/output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

namespace ostrel {
namespace {

constexpr const char* kLayoutInfix = ".dds.csv";

// A name part that no two temporary files of this or any other process are likely to share:
// eight base-36 characters from a per-process random seed and a counter.
std::string random_suffix() {
    static const std::uint64_t seed = [] {
        std::random_device device;
        const auto now = static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        return (std::uint64_t{device()} << 32) ^ device() ^ now;
    }();
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value = seed + 0x9E3779B97F4A7C15u * ++counter;
    value ^= value >> 31;
    value *= 0xBF58476D1CE4E5B9u;
    value ^= value >> 27;
    std::string suffix(8, '0');
    for (char& c : suffix) {
        c = "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36];
        value /= 36;
    }
    return suffix;
}

// ".<name>.<random>" in the target's folder. A long name, or one that directory mode would
// take for a layout, is replaced by a fixed one.
std::string temporary_name(const std::string& target) {
    std::size_t slash = target.rfind('/');
#ifdef _WIN32
    const std::size_t backslash = target.rfind('\\');
    if (backslash != std::string::npos && (slash == std::string::npos || backslash > slash)) {
        slash = backslash;
    }
#endif
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > 200 || name.find(kLayoutInfix) != std::string::npos) {
        name = "ostrel_wireframe";
    }
    return folder + "." + name + "." + random_suffix();
}

// The errors for which a temporary file beside the target is impossible but writing the target
// in place may still work (or fail with the same message as before).
bool may_write_in_place(int error) {
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR ||
           error == ENAMETOOLONG;  // the temporary name is a little longer than the target's
}

}  // namespace

bool OutputFile::open(const std::string& path, const FileIdentity* layout, int* error) {
    if (path == "-") {
        use_binary_stdout();
        std::clearerr(stdout);  // judge each image on its own, not on an earlier failure
        stream_ = stdout;
        mode_ = Mode::kStdout;
        return true;
    }
    target_ = resolve_final_link(path);
    PathInfo existing;
    const bool known = inspect_path(target_.c_str(), &existing);
    if (known && existing.exists && layout != nullptr && existing.identity == *layout) {
        *error = kWouldOverwriteLayout;
        return false;
    }
    if (known && !(existing.exists && !existing.regular)) {
        // A regular file may be replaced only where it could have been written.
        if (existing.exists && !may_write(target_.c_str())) {
            *error = EACCES;
            return false;
        }
        if (open_temporary(existing, error)) return true;
        if (!may_write_in_place(*error)) return false;
        mode_ = Mode::kInPlace;
    } else {
        mode_ = Mode::kDirect;  // a device, a FIFO, a folder (to be refused by the system)
    }
    stream_ = std::fopen(target_.c_str(), "wb");
    if (stream_ == nullptr) {
        *error = errno;
        mode_ = Mode::kClosed;
        return false;
    }
    // Decided now, while the stream is open: a failed image written in place is removed only
    // when it is a regular file that the path itself names.
    removable_in_place_ =
        mode_ == Mode::kInPlace && path_names_stream_directly(target_.c_str(), stream_);
    return true;
}

bool OutputFile::open_temporary(const PathInfo& existing, int* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = temporary_name(target_);
        // Tracked before it exists, so that a signal never finds it there but unknown.
        tracking_ = track_temporary_file(temporary_.c_str());
        stream_ = create_new_file(temporary_.c_str(), 0600);
        if (stream_ != nullptr) break;
        *error = errno;
        untrack_temporary_file(tracking_);
        tracking_ = -1;
        if (*error != EEXIST) return false;
    }
    if (stream_ == nullptr) return false;
    if (existing.exists) {
        copy_permissions_and_owner(stream_, existing);
    } else {
        PathInfo fresh;
        fresh.permissions = default_permissions();
        copy_permissions_and_owner(stream_, fresh);
    }
    mode_ = Mode::kTemporary;
    return true;
}

bool OutputFile::commit(int* error) {
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        *error = errno;
        return false;
    }
    if (mode_ == Mode::kStdout) {
        mode_ = Mode::kClosed;
        return true;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        *error = errno;
        return false;  // abandon() removes the file
    }
    if (mode_ == Mode::kTemporary && !replace_file(temporary_.c_str(), target_.c_str())) {
        *error = errno;
        return false;
    }
    untrack_temporary_file(tracking_);
    tracking_ = -1;
    mode_ = Mode::kClosed;
    return true;
}

bool OutputFile::abandon(std::string* left, int* error) {
    const Mode mode = mode_;
    mode_ = Mode::kClosed;
    if (stream_ != nullptr && mode != Mode::kStdout) std::fclose(stream_);
    stream_ = nullptr;
    const bool removable =
        mode == Mode::kTemporary || (mode == Mode::kInPlace && removable_in_place_);
    if (!removable) return true;
    const std::string& partial = mode == Mode::kTemporary ? temporary_ : target_;
    const bool removed = std::remove(partial.c_str()) == 0 || errno == ENOENT;
    if (!removed) {
        *left = partial;
        *error = errno;
    }
    untrack_temporary_file(tracking_);
    tracking_ = -1;
    return removed;
}

OutputFile::~OutputFile() {
    if (mode_ == Mode::kClosed) return;
    std::string left;
    int error = 0;
    abandon(&left, &error);
}

}  // namespace ostrel
