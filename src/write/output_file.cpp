// Atomic output: a temporary file beside the target, flushed, closed and renamed over it; direct
// writes for devices, pipes and standard output; cleanup that says when it could not clean up.
#include "write/output_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>

#include "plan/output_name.h"

namespace ostrel {
namespace {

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

// The temporary file's name: short and fixed in length, so that any target whose name the
// folder takes has a temporary file beside it; never one that directory mode would read.
std::string temporary_name() {
    std::string name = ".";
    name += random_suffix();
    name += ".tmp";
    return name;
}

}  // namespace

bool OutputFile::asked_first() {
    const CommitCheck check = std::move(commit_check_);
    commit_check_ = nullptr;
    return !check || check();
}

bool OutputFile::open(const std::string& path, const FileIdentity* input,
                      const std::string& input_path, const CommitCheck& commit_check,
                      Failures* failures) {
    commit_check_ = commit_check;
    if (path == "-") {
        if (!asked_first()) return false;
        use_binary_stdout();
        std::clearerr(stdout);  // judge each image on its own, not on an earlier failure
        stream_ = stdout;
        mode_ = Mode::kStdout;
        subject_ = "standard output";
        return true;
    }
    subject_ = path;
    target_ = resolve_final_link(path);
    PathInfo existing;
    const bool known = inspect_path(target_.c_str(), &existing);
    if (known && existing.exists && input != nullptr && existing.identity == *input) {
        failures->push_back({path, "would overwrite the layout " + printable(input_path)});
        return false;
    }
    if (known && existing.exists && !existing.regular) {
        if (!asked_first()) return false;
        mode_ = Mode::kDirect;  // a device, a FIFO, a folder (to be refused by the system)
        return open_in_place(failures);
    }
    // A regular file may be replaced only where it could have been written.
    if (existing.exists && !may_write(target_.c_str())) {
        failures->push_back(Failure::system(path, SystemError::access_denied()));
        return false;
    }
    SystemError error;
    if (open_temporary(existing, &error)) return true;
    // Only a folder that refuses new files, beside a target that takes writing, is written in
    // place; any other failure (a name too long, a missing folder) is the image's.
    if (!(error.folder_refuses_writing() && existing.exists)) {
        failures->push_back(Failure::system(path, error));
        return false;
    }
    if (!asked_first()) return false;
    mode_ = Mode::kInPlace;
    return open_in_place(failures);
}

bool OutputFile::open_in_place(Failures* failures) {
    stream_ = std::fopen(target_.c_str(), "wb");
    if (stream_ == nullptr) {
        failures->push_back(Failure::system(subject_, SystemError::last()));
        mode_ = Mode::kClosed;
        return false;
    }
    // Decided now, while the stream is open: a failed image written in place is removed only
    // when it is a regular file that the path itself names.
    removable_in_place_ =
        mode_ == Mode::kInPlace && path_names_stream_directly(target_.c_str(), stream_);
    return true;
}

bool OutputFile::open_temporary(const PathInfo& existing, SystemError* error) {
    const std::size_t name_at = last_component_start(target_);
    target_name_ = target_.substr(name_at);
    if (!folder_.open(target_.substr(0, name_at), error)) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = temporary_name();
        stream_ = folder_.create_tracked_file(temporary_, 0600, error);
        if (stream_ != nullptr) break;
        if (!error->file_exists()) return false;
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

bool OutputFile::finish(bool written, const std::optional<SystemError>& write_error,
                        Failures* failures) {
    std::optional<SystemError> error = written ? std::nullopt : write_error;
    if (written && commit_check_) written = asked_first();  // refused: no failure of its own
    if (written) {
        SystemError commit_error;
        written = commit(&commit_error);
        if (!written) error = commit_error;
    }
    if (!written && error) {
        // A reader that closed standard output ends the run, as it ends any program there.
        if (mode_ == Mode::kStdout && error->broken_pipe()) end_as_broken_pipe();
        failures->push_back(Failure::system(subject_, *error));
    }
    if (written) return true;
    std::string left;
    SystemError cleanup;
    if (!abandon(&left, &cleanup)) {
        failures->push_back(
            {left, "partly written and could not be removed: " + cleanup.message()});
    }
    return false;
}

bool OutputFile::commit(SystemError* error) {
    if (std::fflush(stream_) != 0 || std::ferror(stream_)) {
        *error = SystemError::last();
        return false;
    }
    if (mode_ == Mode::kStdout) {
        mode_ = Mode::kClosed;
        return true;
    }
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0) {
        *error = SystemError::last();
        return false;  // abandon() removes the file
    }
    if (mode_ == Mode::kTemporary && !folder_.replace(temporary_, target_name_, error)) {
        return false;
    }
    mode_ = Mode::kClosed;
    return true;
}

bool OutputFile::abandon(std::string* left, SystemError* error) {
    const Mode mode = mode_;
    mode_ = Mode::kClosed;
    if (stream_ != nullptr && mode != Mode::kStdout) std::fclose(stream_);
    stream_ = nullptr;
    if (mode == Mode::kTemporary) {
        if (folder_.remove(temporary_, error)) return true;
        *left = target_.substr(0, target_.size() - target_name_.size()) + temporary_;
        return false;
    }
    if (mode != Mode::kInPlace || !removable_in_place_) return true;
    if (remove_file(target_.c_str(), error)) return true;
    *left = target_;
    return false;
}

OutputFile::~OutputFile() {
    if (mode_ == Mode::kClosed) return;
    std::string left;
    SystemError error;
    abandon(&left, &error);
}

}  // namespace ostrel
