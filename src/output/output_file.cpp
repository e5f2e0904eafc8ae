// Opening, flushing and closing an image's output, and removing what a failed write left.
#include "output/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace ostrel {

bool OutputFile::open(const std::string& path, std::string* err) {
    path_ = path;
    if (path == "-") {
        use_binary_stdout();
        std::clearerr(stdout);  // judge each image on its own, not on an earlier failure
        stream_ = stdout;
        is_stdout_ = true;
        return true;
    }
    stream_ = std::fopen(path.c_str(), "wb");
    if (stream_ == nullptr) {
        *err = std::strerror(errno);
        return false;
    }
    return true;
}

const char* OutputFile::subject() const { return is_stdout_ ? "standard output" : path_.c_str(); }

bool OutputFile::commit(std::string* err) {
    std::FILE* stream = stream_;
    stream_ = nullptr;
    bool written = std::fflush(stream) == 0 && !std::ferror(stream);
    if (!written) *err = std::strerror(errno);
    if (is_stdout_) return written;
    // Decided before closing: remove only a regular file that the path itself names.
    const bool removable = path_names_stream_directly(path_.c_str(), stream);
    if (std::fclose(stream) != 0 && written) {
        *err = std::strerror(errno);
        written = false;
    }
    if (!written && removable) std::remove(path_.c_str());
    return written;
}

OutputFile::~OutputFile() {
    if (stream_ == nullptr || is_stdout_) return;
    const bool removable = path_names_stream_directly(path_.c_str(), stream_);
    std::fclose(stream_);
    if (removable) std::remove(path_.c_str());
}

}  // namespace ostrel
