// Console code page, stdout mode and file identity, for Windows and for POSIX systems.
#include "platform/platform.h"

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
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

}  // namespace ostrel
