// The buffering that both systems' pipes between the importer's child and the parent share:
// small writes gathered into a chunk, small reads served from one, large ones passed through.
#pragma once

#include <cstddef>
#include <vector>

#include "mesh/isolated_run.h"

namespace ostrel {

// The child's end: small writes gathered in a buffer of chunk bytes, large ones sent as they
// are. After a send fails, everything is dropped.
class BufferedResultWriter : public ResultWriter {
public:
    explicit BufferedResultWriter(std::size_t chunk);

    void write(const void* data, std::size_t size) final;

    // Sends what the buffer holds; true when everything written so far went out.
    bool flush();

protected:
    ~BufferedResultWriter() = default;

private:
    // Sends all size bytes, or returns false.
    virtual bool send(const char* data, std::size_t size) = 0;

    std::size_t chunk_;
    std::vector<char> buffer_;
    bool failed_ = false;
};

// The parent's end: small reads served from a buffer of chunk bytes, large ones read straight
// into the caller's memory.
class BufferedResultReader : public ResultReader {
public:
    explicit BufferedResultReader(std::size_t chunk);

    bool read(void* data, std::size_t size) final;

    // True when the pipe ends (or fails) right after what was read.
    bool at_end();

protected:
    ~BufferedResultReader() = default;

private:
    // One read of at most size bytes: how many were read, 0 when the pipe ended or failed.
    virtual std::size_t fill(char* into, std::size_t size) = 0;

    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace ostrel
