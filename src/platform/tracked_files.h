// The temporary files that a signal must not leave behind, shared by both systems' signal
// handling.
#pragma once

namespace ostrel {

// Calls remove(path) for every tracked temporary file. Async-signal-safe: it reads nothing but
// lock-free atomics and the slots' own bytes, so a signal handler may call it.
void for_each_tracked_file(void (*remove)(const char* path));

}  // namespace ostrel
