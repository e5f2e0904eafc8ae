// Console code page, stdout mode and file identity, for Windows and for POSIX systems.
#include "platform/platform.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ostrel {
namespace {

#ifdef _WIN32
// The volume and file index that identify a file on Windows, where st_ino is always 0.
struct FileIdentity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
    DWORD attributes = 0;
};

bool identify(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                 info.dwFileAttributes};
    return true;
}

// The file that path itself names: a symbolic link or junction is opened as the link, not
// followed, and a folder opens too, so that its attributes say what it is.
bool identify_path(const char* path, FileIdentity* identity) {
    const HANDLE handle = CreateFileA(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
        nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identify(handle, identity);
    CloseHandle(handle);
    return known;
}
#endif

}  // namespace

void use_utf8_console_output() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

void use_binary_stdout() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool path_names_stream_directly(const char* path, std::FILE* stream) {
#ifdef _WIN32
    if (regular_file_size(stream) < 0) return false;
    FileIdentity opened;
    FileIdentity named;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (!identify(handle, &opened) || !identify_path(path, &named)) return false;
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    return (named.attributes & kNotPlain) == 0 && opened.volume == named.volume &&
           opened.index_high == named.index_high && opened.index_low == named.index_low;
#else
    struct stat opened {};
    struct stat named {};
    if (fstat(fileno(stream), &opened) != 0 || lstat(path, &named) != 0) return false;
    return S_ISREG(named.st_mode) && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
#endif
}

std::int64_t regular_file_size(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

void advise_filled_in_order(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole pages inside the block may be advised.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace ostrel
