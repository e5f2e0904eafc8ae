// Buffered ends of the importer's pipe, shared by both systems.
#include "mesh/pipe_buffers.h"

#include <algorithm>
#include <cstring>

namespace ostrel {

// Gathers small writes into chunks and serves small reads from them, over the send and fill of a
// derived class. Bytes still gathered at the end go out only through flush, whose result also
// tells of any earlier failed send.
BufferedResultWriter::BufferedResultWriter(std::size_t chunk) : chunk_(chunk) {
    buffer_.reserve(chunk_);
}

void BufferedResultWriter::write(const void* data, std::size_t size) {
    if (failed_) return;
    const char* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size <= chunk_) {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return;
    }
    // Held bytes go first to keep the order: with a chunk of 10 and 8 held, writing 5 sends the 8
    // and holds the 5.
    flush();
    if (size >= chunk_) {
        failed_ = failed_ || !send(bytes, size);
    } else {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
    }
}

bool BufferedResultWriter::flush() {
    if (!failed_ && !buffer_.empty()) failed_ = !send(buffer_.data(), buffer_.size());
    buffer_.clear();
    return !failed_;
}

BufferedResultReader::BufferedResultReader(std::size_t chunk) : buffer_(chunk) {}

bool BufferedResultReader::read(void* data, std::size_t size) {
    char* out = static_cast<char*>(data);
    while (size > 0) {
        if (begin_ < end_) {
            const std::size_t n = std::min(size, end_ - begin_);
            std::memcpy(out, buffer_.data() + begin_, n);
            begin_ += n;
            out += n;
            size -= n;
            continue;
        }
        if (size >= buffer_.size()) {
            // The buffer is empty here, so reading past it skips nothing; fill may return less
            // than asked, hence the loop.
            const std::size_t got = fill(out, size);
            if (got == 0) return false;
            out += got;
            size -= got;
        } else {
            begin_ = 0;
            end_ = fill(buffer_.data(), buffer_.size());
            if (end_ == 0) return false;
        }
    }
    return true;
}

bool BufferedResultReader::at_end() {
    if (begin_ < end_) return false;
    char byte = 0;
    // This takes a byte off the pipe if one is left, so no read can follow.
    return fill(&byte, 1) == 0;
}

}  // namespace ostrel
