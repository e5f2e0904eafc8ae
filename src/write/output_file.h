// Where an image goes: written beside its target and renamed over it when whole, or written
// straight to a device, a pipe or standard output.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "convert/failure.h"
#include "platform/platform.h"

namespace ostrel {

// Asked once an image is whole, before it is committed to its target (before anything is
// written, where the output cannot hold it back): false gives the image up, as a failed write
// is (the caller says why). Empty: every whole image is committed.
using CommitCheck = std::function<bool()>;

// One image's output, from open() until finish().
//
// A target that is a regular file, or does not exist yet, is never written in place: the image
// goes to a new temporary file in the target's folder (".<8 random characters>.tmp", created
// and renamed through the open folder, so that it fits wherever the target does), which finish()
// flushes, closes and renames over the target, so that the target holds either its previous
// content or the whole new image. A symbolic link is followed, so the image replaces the link's
// final target and the link stays. The temporary file gets the permission bits (and, where the
// user may give them, the owner and group) of the file it replaces, or those of a new file; a
// signal that ends the process removes it. Only where the folder refuses new files (no
// permission, a read-only file system) and the target exists and takes writing is the target
// written in place; any other failure to make the temporary file fails the image. A device or a
// FIFO is written directly, and "-" is standard output (switched to binary mode where streams
// have one).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons, silently, an output neither committed nor finished
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output at path. input, when not null, is the file being read (input_path names
    // it): an output that is that very file is refused, "<path>: would overwrite the layout
    // <input_path>". Returns false with the failure added to *failures when nothing can be
    // opened, and without one when commit_check refuses an output that cannot hold the image
    // back (it is asked here, before anything is opened, for those; by finish() for the rest).
    bool open(const std::string& path, const FileIdentity* input, const std::string& input_path,
              const CommitCheck& commit_check, Failures* failures);

    std::FILE* stream() const { return stream_; }
    bool is_stdout() const { return mode_ == Mode::kStdout; }
    // What a failed write names: the path as given, or "standard output".
    const std::string& subject() const { return subject_; }

    // Ends the output. When `written` (and the commit check, if still to be asked, agrees),
    // commits it: flushes, closes and, for a temporary file,
    // renames it over the target (a small image may sit wholly in the stream's buffer, so that
    // a failing write shows only here); standard output is flushed, not closed. A failed commit,
    // or write_error when not `written`, is added to *failures as "<subject>: <reason>"; a
    // reader that closed standard output ends the process as SIGPIPE would. A failed output is
    // given up: what was partly written is removed, and a second failure says so when it
    // cannot be. Returns whether the image reached its target whole.
    bool finish(bool written, const std::optional<SystemError>& write_error, Failures* failures);

private:
    enum class Mode { kClosed, kStdout, kTemporary, kInPlace, kDirect };

    // Asks the commit check, once: whether an output that takes the bytes as they come may be
    // opened.
    bool asked_first();
    bool open_temporary(const PathInfo& existing, SystemError* error);
    bool open_in_place(Failures* failures);
    bool commit(SystemError* error);
    // Closes the output and removes what was partly written (a temporary file, or a regular
    // file written in place that the path names directly; never a device, a pipe or a link).
    // Returns false, with the path of the file that stays in *left and the reason in *error,
    // when it could not be removed.
    bool abandon(std::string* left, SystemError* error);

    Mode mode_ = Mode::kClosed;
    std::string subject_;
    std::string target_;     // where the image ends up: the path with its links followed
    std::string target_name_;  // kTemporary: the target's name in its folder
    std::string temporary_;    // kTemporary: the name of the file being written there
    Folder folder_;            // kTemporary: the target's folder
    std::FILE* stream_ = nullptr;
    bool removable_in_place_ = false;
    CommitCheck commit_check_;  // until asked
};

}  // namespace ostrel
