// Where an image goes: a file that is created or truncated, or standard output.
#pragma once

#include <cstdio>
#include <string>

namespace ostrel {

// One image's output, open from open() until commit() or destruction. An output that was opened
// and not committed (the image failed part-way) is closed, and a partly written regular file
// that the path names directly is removed: never a device such as /dev/full, a pipe, or a file
// reached through a symbolic link.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens path for writing in binary mode: "-" is standard output (switched to binary mode
    // where streams have one), anything else is created or truncated. Returns false, with the
    // system's message in *err, when it cannot be opened.
    bool open(const std::string& path, std::string* err);

    std::FILE* stream() const { return stream_; }

    // What messages about this output name: the path, or "standard output".
    const char* subject() const;

    // Flushes the stream and, for a file, closes it: a small image may sit wholly in the
    // stream's buffer, so that a failing write shows only here. Standard output is flushed but
    // not closed. Returns false, with the system's message in *err, when anything failed.
    bool commit(std::string* err);

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
    bool is_stdout_ = false;
};

}  // namespace ostrel
