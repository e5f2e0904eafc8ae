// The few operating-system services that differ between Windows and POSIX systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace ostrel {

// Switches the console's output code page to UTF-8 so that the report line's arrow shows as
// an arrow. The result is ignored. Windows only; elsewhere the console already takes UTF-8.
void use_utf8_console_output();

// Puts standard output in binary mode so that no PNG byte is translated. Windows only;
// elsewhere streams have no text mode.
void use_binary_stdout();

// True when path names the very file that the open stream writes, directly and not through a
// symbolic link; used to make sure a cleanup removes only the file that the tool created.
bool path_names_stream_directly(const char* path, std::FILE* stream);

// The size in bytes of the regular file that the open stream reads, or -1 for anything else.
std::int64_t regular_file_size(std::FILE* stream);

// Tells the system that a large block will be filled from start to end, so that it may back
// it with large pages and take one page fault where it would otherwise take hundreds. A hint
// only; systems without such pages ignore it.
void advise_filled_in_order(void* block, std::size_t bytes);

}  // namespace ostrel
