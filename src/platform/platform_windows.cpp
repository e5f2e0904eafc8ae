// Windows services: a UTF-8 console, binary standard output, volume and file-index identities,
// exclusive creation, and renames that retry while another process holds the target.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

#include "platform/platform.h"
#include "platform/tracked_files.h"

namespace ostrel {
namespace {

void remove_tracked(int, const char* path) { _unlink(path); }

extern "C" void end_by_signal(int signal_number) {
    for_each_tracked_file(remove_tracked);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// The volume and file index of a file opened by path (links followed when follow is true).
bool identify_windows_path(const char* path, bool follow, FileIdentity* identity,
                           DWORD* attributes) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE |
                    FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    if (attributes != nullptr) *attributes = info.dwFileAttributes;
    return true;
}

// A UTF-8 path (the program's code page, by its manifest) as an absolute wide path with the
// "\\?\" prefix, which lifts the 260-character limit that MoveFileEx would otherwise impose
// even where the C library's own calls accept longer paths.
std::wstring extended_wide_path(const char* path) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (length <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), length);
    const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (full_length == 0) return wide;
    std::wstring full(full_length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), full_length, full.data(), nullptr);
    if (written == 0 || written >= full_length) return wide;
    full.resize(written);
    if (full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

int errno_from_windows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
    }
}

}  // namespace

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

void use_utf8_console_output() { SetConsoleOutputCP(CP_UTF8); }

void use_binary_stdout() { _setmode(_fileno(stdout), _O_BINARY); }

bool stdout_is_terminal() { return _isatty(_fileno(stdout)) != 0; }

void install_signal_handlers() {
    (void)default_permissions();
    std::signal(SIGINT, end_by_signal);
    std::signal(SIGTERM, end_by_signal);
}

void end_as_broken_pipe() {
    for_each_tracked_file(remove_tracked);
    std::_Exit(3);
}

void use_one_malloc_arena() {}  // the C runtime has one heap

std::string normalised_path(const std::string& path) {
    // The full path, which also removes "." and "..", case-folded: Windows ignores case.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    if (length <= 0) return path;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(full_length + 1, L'\0');
    const DWORD written =
        full_length == 0
            ? 0
            : GetFullPathNameW(wide.c_str(), full_length + 1, full.data(), nullptr);
    full.resize(written == 0 || written > full_length ? 0 : written);
    if (full.empty()) full = wide.substr(0, wide.size() - 1);
    for (wchar_t& c : full) {
        if (c == L'/') c = L'\\';
    }
    // Folded as the file system compares names, through KERNEL32 alone (not USER32's
    // CharLower), so that the program still needs no other DLL.
    if (!full.empty()) {
        std::wstring folded_wide(full.size(), L'\0');
        const int mapped = LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, full.data(),
                                        static_cast<int>(full.size()), folded_wide.data(),
                                        static_cast<int>(folded_wide.size()));
        if (mapped == static_cast<int>(full.size())) full = folded_wide;
    }
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string folded(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
        WideCharToMultiByte(CP_UTF8, 0, full.c_str(), static_cast<int>(full.size()),
                            folded.data(), bytes, nullptr, nullptr);
    }
    return folded;
}

bool is_folder(const char* path) {
    // The C runtime's stat refuses "dir\\" and "dir/": the separators go, but a root's stays.
    std::string name = path;
    while (name.size() > 1 && is_path_separator(name.back()) &&
           !(name.size() == 3 && name[1] == ':')) {
        name.pop_back();
    }
    struct _stat64 status {};
    return _stat64(name.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

bool inspect_path(const char* path, PathInfo* info) {
    *info = PathInfo{};
    struct _stat64 status {};
    if (_stat64(path, &status) != 0) return errno == ENOENT;
    info->exists = true;
    info->regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    info->permissions = static_cast<unsigned>(status.st_mode) & 0777u;
    identify_windows_path(path, true, &info->identity, nullptr);
    return true;
}

bool identify_stream(std::FILE* stream, FileIdentity* identity) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

std::string resolve_final_link(const std::string& path) { return path; }

std::FILE* open_input(const char* path, bool regular_only, bool* not_regular,
                      SystemError* error) {
    *not_regular = false;
    if (regular_only) {
        struct _stat64 status {};
        if (_stat64(path, &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG) {
            *not_regular = true;
            return nullptr;
        }
    }
    std::FILE* stream = std::fopen(path, "r");
    if (stream == nullptr) *error = SystemError::last();
    return stream;
}

bool Folder::open(const std::string& path, SystemError* error) {
    // Nothing is opened: names are joined to the folder's path, and a folder that is not there
    // says so when a file is created in it (the C runtime's stat refuses paths that its open
    // still takes, beyond 260 characters).
    (void)error;
    path_ = path;
    if (!path_.empty() && !is_path_separator(path_.back())) path_ += '\\';
    return true;
}

std::FILE* Folder::create_tracked_file(const std::string& name, unsigned permissions,
                                       SystemError* error) {
    (void)permissions;
    untrack();
    const std::string path = path_ + name;
    tracking_ = track_file(-1, path.c_str());
    // The console's handler runs on a thread of its own and waits for a file being created.
    int fd = -1;
    if (begin_tracked_creation()) {
        fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
    } else {
        errno = EINTR;  // the process is ending
    }
    const int creation_error = errno;
    end_tracked_creation();
    errno = creation_error;
    if (fd < 0) {
        *error = SystemError::last();
        untrack();
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        *error = SystemError::last();
        _close(fd);
        _unlink(path.c_str());
        untrack();
    }
    return stream;
}

bool Folder::replace(const std::string& from, const std::string& to, SystemError* error) {
    // Another process may hold the target open for a moment (a viewer, an indexer, a second
    // run replacing it too): Windows then refuses the replacement, so it is tried a few times.
    const std::wstring wide_from = extended_wide_path((path_ + from).c_str());
    const std::wstring wide_to = extended_wide_path((path_ + to).c_str());
    DWORD failure = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
            untrack();
            return true;
        }
        failure = GetLastError();
        if (failure != ERROR_ACCESS_DENIED && failure != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    errno = errno_from_windows(failure);
    *error = SystemError::last();
    return false;
}

bool Folder::remove(const std::string& name, SystemError* error) {
    const bool removed = std::remove((path_ + name).c_str()) == 0 || errno == ENOENT;
    if (!removed) *error = SystemError::last();
    untrack();
    return removed;
}

void Folder::untrack() {
    untrack_file(tracking_);
    tracking_ = -1;
}

Folder::~Folder() { untrack(); }

unsigned default_permissions() { return 0666u; }

void copy_permissions_and_owner(std::FILE* stream, const PathInfo& from) {
    (void)stream;
    (void)from;
}

bool may_write(const char* path) { return _access(path, 2) == 0; }

bool remove_file(const char* path, SystemError* error) {
    if (std::remove(path) == 0 || errno == ENOENT) return true;
    *error = SystemError::last();
    return false;
}

bool path_names_stream_directly(const char* path, std::FILE* stream) {
    if (regular_file_size(stream) < 0) return false;
    FileIdentity opened;
    if (!identify_stream(stream, &opened)) return false;
    FileIdentity named;
    DWORD attributes = 0;
    if (!identify_windows_path(path, false, &named, &attributes)) return false;
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    return (attributes & kNotPlain) == 0 && opened == named;
}

std::int64_t regular_file_size(std::FILE* stream) {
    struct _stat64 info {};
    if (_fstat64(_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

void lower_thread_priority() {}

void advise_filled_in_order(void* block, std::size_t bytes) {
    (void)block;  // no large-page hint for ordinary allocations
    (void)bytes;
}

// Large pages need a privilege that a console program does not hold: every block comes from
// operator new.
void* allocate_working_memory(std::size_t bytes) { return ::operator new(bytes); }

void free_working_memory(void* block, std::size_t) noexcept { ::operator delete(block); }

}  // namespace ostrel
