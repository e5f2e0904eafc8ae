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

void use_utf8_console_output() {
#ifdef _WIN32
    SetConsoleOutputCP(65001);
#endif
}

void use_binary_stdout() {
#ifdef _WIN32
    _setmode(_fileno(stdout), 0x8000);  // _O_BINARY
#endif
}

bool is_regular_file(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0) return false;
    return S_ISREG(info.st_mode);
}

bool path_names_stream_directly(const char* path, std::FILE* stream) {
#ifdef _WIN32
    (void)path;
    return is_regular_file(stream);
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
