// The operating-system services the tool needs: the console, signals, file identity, temporary
// files, renames and the system's error codes. One implementation per system, chosen by CMake
// (platform_posix.cpp, platform_windows.cpp); no other file asks which system it runs on, and
// no other file reads errno.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace ostrel {

// What the system said when a call failed, kept so that it can be said: only its message and a
// few named conditions are asked for.
class SystemError {
public:
    SystemError() = default;

    // The reason the last failed C library or system call on this thread gave (an I/O error
    // when it gave none).
    static SystemError last();
    static SystemError out_of_memory();
    static SystemError io_error();
    static SystemError access_denied();

    // The system's own message for it, as strerror gives it.
    std::string message() const;

    bool file_exists() const;      // something is already there
    bool broken_pipe() const;      // the reader went away
    bool no_such_file() const;     // nothing is there
    // No new file may be made there, though an existing one might still be written: no
    // permission, a missing folder on the way, or a name too long for the folder.
    bool refuses_new_file() const;
    // The folder refuses a new file though an existing one there might still be written: no
    // permission, or a read-only file system.
    bool folder_refuses_writing() const;

private:
    explicit SystemError(int code) : code_(code) {}
    int code_ = 0;
};

// True for the characters that separate a path's components: '/', and '\\' on Windows.
bool is_path_separator(char c);

// Where the last component of path begins: after its last separator, or 0.
std::size_t last_component_start(std::string_view path);

// Switches the console's output code page to UTF-8 so that the report line's arrow shows as
// an arrow. The result is ignored. Windows only; elsewhere the console already takes UTF-8.
void use_utf8_console_output();

// Puts standard output in binary mode so that no PNG byte is translated. Windows only;
// elsewhere streams have no text mode.
void use_binary_stdout();

// True when standard output is a terminal (a console on Windows).
bool stdout_is_terminal();

// Signals, set once at start-up before any thread runs: a file-size limit becomes an ordinary
// write error (SIGXFSZ ignored), a write into a closed pipe an ordinary EPIPE (SIGPIPE ignored;
// see end_as_broken_pipe), and SIGINT and SIGTERM first remove every temporary file still
// tracked, then end the process as the signal would have.
void install_signal_handlers();

// Ends the process as an unhandled SIGPIPE would (on Windows: exit status 3), after removing
// every tracked temporary file: what a write into a closed standard output means on POSIX.
[[noreturn]] void end_as_broken_pipe();

// Lets every thread allocate from one malloc arena, where the C library has per-thread arenas
// that each reserve tens of MiB of address space for good: under an address-space limit those
// reservations would otherwise outlast the threads that made them.
void use_one_malloc_arena();

// Makes room to track `count` temporary files at once for a signal's cleanup. Called once at
// start-up, before any thread runs; without it one file is tracked at a time.
void reserve_temporary_file_tracking(std::size_t count);

// What identifies a file on its volume: device and inode, or on Windows the volume serial
// number and the file index.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The path as one comparable string: absolute, its folder with links followed where it exists,
// "." and ".." and repeated separators removed, and case-folded where the system ignores case.
// Two paths to one place give the same string (hard links aside).
std::string normalised_path(const std::string& path);

// Whether path names a folder (links followed).
bool is_folder(const char* path);

// What a path names, symbolic links followed.
struct PathInfo {
    bool exists = false;    // false: nothing is there (ENOENT)
    bool regular = false;   // a regular file
    FileIdentity identity;  // when it exists
    unsigned permissions = 0;  // the permission bits of a regular file
    long long owner = -1;      // user and group ids where the system has them
    long long group = -1;
};

// Looks at path, following symbolic links. Returns false when the system cannot say (a path
// through a file, a path too long, no permission); a missing path is not a failure.
bool inspect_path(const char* path, PathInfo* info);

// The identity of the file an open stream reads or writes; false when the system cannot say.
bool identify_stream(std::FILE* stream, FileIdentity* identity);

// The path with every symbolic link at its end followed, as far as links go (a link to a
// missing file gives the missing file's path); relative link targets are taken from the link's
// folder. The path itself where there is no link, on Windows, or when the links loop.
std::string resolve_final_link(const std::string& path);

// Opens a layout for reading as a text stream. With regular_only, what is not a regular file
// (after following links: a folder, a FIFO, a device) is not read at all and *not_regular is
// set; the opening itself never blocks on a FIFO then. Returns null, with the reason in *error
// unless *not_regular, on failure.
std::FILE* open_input(const char* path, bool regular_only, bool* not_regular, SystemError* error);

// A folder opened once, in which files are created, renamed and removed by their names alone:
// a target whose path the system accepts always has a temporary file beside it that fits.
class Folder {
public:
    Folder() = default;
    ~Folder();  // forgets every tracked file, then closes the folder
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at path ("" for the current one). False with the reason in *error.
    bool open(const std::string& path, SystemError* error);

    // Creates the file `name` in the folder as a new, empty file for binary writing, failing if
    // anything is there already (O_EXCL), with the given permission bits (before the process's
    // umask on POSIX), and tracks it first, so that a signal that ends the process removes it.
    // Returns null with the reason in *error on failure.
    std::FILE* create_tracked_file(const std::string& name, unsigned permissions,
                                   SystemError* error);

    // Renames the tracked file `from` over `to` in the folder, replacing what `to` names,
    // atomically where the system can, and stops tracking it. False with the reason in *error.
    bool replace(const std::string& from, const std::string& to, SystemError* error);

    // Removes the tracked file `name` (one already gone counts as removed) and stops tracking
    // it. False with the reason in *error.
    bool remove(const std::string& name, SystemError* error);

private:
    void untrack();

    int fd_ = -1;         // the open folder, where names are resolved against one
    std::string path_;    // the folder's path with its separator, where they are not
    int tracking_ = -1;   // the slot of the tracked file
};

// The permission bits a newly created file gets: 0666 less the process's umask.
unsigned default_permissions();

// Gives the open file the permission bits, owner and group of another (best effort: a user may
// not give a file away). No effect on Windows.
void copy_permissions_and_owner(std::FILE* stream, const PathInfo& from);

// True when this process may write to the existing file at path.
bool may_write(const char* path);

// Removes the file at path; a file already gone counts as removed. False with the reason in
// *error otherwise.
bool remove_file(const char* path, SystemError* error);

// True when path names the very file that the open stream writes, directly and not through a
// symbolic link; used to make sure a cleanup removes only the file that the tool created.
bool path_names_stream_directly(const char* path, std::FILE* stream);

// The size in bytes of the regular file that the open stream reads, or -1 for anything else.
std::int64_t regular_file_size(std::FILE* stream);

// Tells the system that a large block will be filled from start to end, so that it may back
// it with large pages and take one page fault where it would otherwise take hundreds. A hint
// only; systems without such pages ignore it.
void advise_filled_in_order(void* block, std::size_t bytes);

// Lowers the calling thread's priority a little (its nice value by 5 on Linux), so that work
// done beside the run's main work yields to it where the processors are short, without
// waiting behind everything else the machine runs. Elsewhere it does nothing: Windows
// schedules by strict priority, where a lower thread can wait behind any busy one.
void lower_thread_priority();

// Memory for a large working array that lives for one computation: blocks of 256 KiB or more
// are mapped on their own, aligned to and advised for large pages, so that filling one takes a
// page fault every 2 MiB rather than every 4 KiB; smaller ones come from operator new.
// Throws std::bad_alloc when there is no room. free_working_memory takes the same size back.
void* allocate_working_memory(std::size_t bytes);
void free_working_memory(void* block, std::size_t bytes) noexcept;

}  // namespace ostrel
