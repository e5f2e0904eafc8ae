// The temporary files that a signal must not leave behind, shared by both systems' signal
// handling.
#pragma once

namespace ostrel {

// Calls remove(folder, name) for every tracked temporary file: the name in the open folder
// (POSIX), or the whole path with folder -1 (Windows). First it stops the creation of new
// tracked files and waits for any being created by another thread, so that none appears after
// the removal while the process ends. Async-signal-safe: it reads nothing but lock-free
// atomics and the slots' own bytes, so a signal handler may call it (once: the process is
// ending).
void for_each_tracked_file(void (*remove)(int folder, const char* name));

// Brackets the creation of a tracked file: begin returns false once the process is ending (the
// file must then not be created); end is called whatever begin returned. On POSIX the thread
// holds the ending signals back in between, so that the handler never waits on its own thread.
bool begin_tracked_creation();
void end_tracked_creation();

// Tracks a file for removal should the process be ended by a signal: called before the file is
// created, so that no moment exists when it is there but untracked. Returns a handle for
// untrack_file, or -1 when it cannot be tracked (too long a name, every slot taken).
int track_file(int folder, const char* name);
void untrack_file(int handle);

}  // namespace ostrel
