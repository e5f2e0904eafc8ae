// Console, signals, file identity, temporary files and renames, for Windows and POSIX systems.
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace ostrel {
namespace {

// Temporary files that a signal must not leave behind. A slot is claimed (state 1), filled, and
// published (state 2) before its file is created; the signal handler removes only published
// slots, reading nothing but lock-free atomics and the slot's own bytes.
constexpr int kTrackedSlots = 64;
// The size counts the terminating null, so the longest path a slot holds is 4095 bytes;
// track_temporary_file turns down anything longer.
constexpr std::size_t kTrackedPathBytes = 4096;
// The path bytes belong to the caller that moved state from 0 to 1 until it stores 2. Untracking
// leaves the bytes as they are, so they mean something only while state is 2.
struct TrackedFile {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 tracked
    char path[kTrackedPathBytes];
};
TrackedFile tracked_files[kTrackedSlots];
// An atomic built on a lock could hang the signal handler, if the thread it interrupted held that
// lock.
static_assert(std::atomic<int>::is_always_lock_free);

// Async-signal-safe: unlink (POSIX) and plain loads.
void remove_tracked_files() {
    for (TrackedFile& file : tracked_files) {
        // The acquire load pairs with the release store of 2 in track_temporary_file: whoever sees
        // 2 also sees the whole path with its terminating null. A slot in state 1 may hold half a
        // path and is passed over.
        if (file.state.load(std::memory_order_acquire) != 2) continue;
#ifdef _WIN32
        _unlink(file.path);
#else
        unlink(file.path);
#endif
    }
}

extern "C" void end_by_signal(int signal_number) {
    remove_tracked_files();
    // Without this reset the raised signal would come back to this handler instead of ending the
    // process.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);  // delivered with its default action once this handler returns
}

#ifdef _WIN32
// The volume and file index of a file opened by path (links followed when follow is true).
bool identify_windows_path(const char* path, bool follow, FileIdentity* identity,
                           DWORD* attributes) {
    // Backup semantics are what let CreateFile open a folder. The reparse-point flag opens a link
    // itself rather than its target, which path_names_stream_directly relies on to notice a link.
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
    // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
    // undefined. High 1 and low 2 give 0x100000002.
    identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    if (attributes != nullptr) *attributes = info.dwFileAttributes;
    return true;
}

// A UTF-8 path (the program's code page, by its manifest) as an absolute wide path with the
// "\\?\" prefix, which lifts the 260-character limit that MoveFileEx would otherwise impose
// even where the C library's own calls accept longer paths.
std::wstring extended_wide_path(const char* path) {
    // A length of -1 makes the count include the terminating null, so `wide` ends in an extra
    // L'\0'. That does no harm while the string is passed on through c_str(), as replace_file does
    // with the result.
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (length <= 0) return L"";
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), length);
    // The first call returns the size needed with the terminating null, the second the length
    // written without it. For "C:\a\b.png" that is 11, then 10, so a second result that is not
    // below the first means the path did not fit.
    const DWORD full_length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (full_length == 0) return wide;
    std::wstring full(full_length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), full_length, full.data(), nullptr);
    if (written == 0 || written >= full_length) return wide;
    full.resize(written);
    // The order of these tests matters, as a path that already has the prefix also begins with two
    // backslashes. A share such as "\\server\maps\a.png" becomes "\\?\UNC\server\maps\a.png",
    // losing its own two backslashes.
    if (full.rfind(L"\\\\?\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Gives a failed Windows rename an errno value, so that replace_file reports failure the same way
// on both systems. Codes without a case of their own become EIO.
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

bool stdout_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(STDOUT_FILENO) != 0;
#endif
}

void install_signal_handlers() {
    (void)default_permissions();  // reads the umask now, while no other thread creates files
#ifdef _WIN32
    std::signal(SIGINT, end_by_signal);
    std::signal(SIGTERM, end_by_signal);
#else
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &action, nullptr);
    sigaction(SIGPIPE, &action, nullptr);
    action.sa_handler = end_by_signal;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        // A null new action only queries the current one, so the inherited setting is known before
        // anything is changed.
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup, a shell's background job) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
#endif
}

void end_as_broken_pipe() {
    remove_tracked_files();
#ifndef _WIN32
    // install_signal_handlers set SIGPIPE to be ignored, so the default action has to come back
    // before the signal can end the process.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    // Reached on Windows, or where SIGPIPE is blocked and so not delivered. _Exit runs no exit
    // handlers and flushes no streams, so nothing more is written to the closed output.
    std::_Exit(3);
}

void use_one_malloc_arena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

namespace {

// pthread_create passes a single pointer, so the function and its argument travel together in one
// heap object. start_worker_thread owns it until the thread has started; from then on run_worker
// frees it.
struct WorkerStart {
    void (*run)(void*);
    void* argument;
};

// A worker's own thread id and stack; the stack is the program's to give back, so that a joined
// worker holds no address space (the C library would keep its own stacks cached).
struct WorkerHandle {
    pthread_t id;
    void* stack = nullptr;
    std::size_t stack_bytes = 0;
};

constexpr std::size_t kWorkerStackBytes = std::size_t{1} << 20;

void* run_worker(void* start) {
    const WorkerStart work = *static_cast<WorkerStart*>(start);
    delete static_cast<WorkerStart*>(start);
    work.run(work.argument);
    return nullptr;
}

}  // namespace

// Throws nothing: each failure frees what was acquired so far, returns false and leaves
// thread->handle as it was. After success the handle must go to join_worker_thread, which releases
// the stack and the handle.
bool start_worker_thread(void (*run)(void*), void* argument, WorkerThread* thread) {
    auto* start = new (std::nothrow) WorkerStart{run, argument};
    auto* handle = new (std::nothrow) WorkerHandle;
    pthread_attr_t attributes;
    // The attributes are initialised last, and only if both allocations succeeded, so the failure
    // branch has no attributes to destroy. Deleting a null pointer is harmless there.
    bool ready = start != nullptr && handle != nullptr && pthread_attr_init(&attributes) == 0;
    if (!ready) {
        delete start;
        delete handle;
        return false;
    }
#if defined(MAP_ANONYMOUS) && defined(MAP_STACK)
    void* stack = mmap(nullptr, kWorkerStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    // If the mapping fails or is not accepted, handle->stack stays null and the thread starts on a
    // stack the C library provides. join_worker_thread then has nothing to unmap.
    if (stack != MAP_FAILED && pthread_attr_setstack(&attributes, stack, kWorkerStackBytes) == 0) {
        handle->stack = stack;
        handle->stack_bytes = kWorkerStackBytes;
    } else if (stack != MAP_FAILED) {
        munmap(stack, kWorkerStackBytes);
    }
#else
    pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
#endif
    const bool started = pthread_create(&handle->id, &attributes, run_worker, start) == 0;
    pthread_attr_destroy(&attributes);
    // No thread ran, so `start` still belongs to this function and is freed here; after a
    // successful start, deleting it would free it twice.
    if (!started) {
#if defined(MAP_ANONYMOUS) && defined(MAP_STACK)
        if (handle->stack != nullptr) munmap(handle->stack, handle->stack_bytes);
#endif
        delete handle;
        delete start;
        return false;
    }
    thread->handle = handle;
    return true;
}

void join_worker_thread(WorkerThread* thread) {
    auto* handle = static_cast<WorkerHandle*>(thread->handle);
    if (handle == nullptr) return;
    // The worker runs on the mapped stack, so the stack may be unmapped only once the join has
    // returned.
    pthread_join(handle->id, nullptr);
#if defined(MAP_ANONYMOUS) && defined(MAP_STACK)
    if (handle->stack != nullptr) munmap(handle->stack, handle->stack_bytes);
#endif
    delete handle;
    // Clearing the handle makes a later join of the same WorkerThread return at once.
    thread->handle = nullptr;
}

// Returns the slot's index for untrack_temporary_file, or -1 when the path is too long or all 64
// slots are taken. With -1 a signal will not remove the file.
int track_temporary_file(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length >= kTrackedPathBytes) return -1;
    for (int i = 0; i < kTrackedSlots; ++i) {
        // Set afresh for each slot, because a failed exchange overwrites `expected` with the state
        // it found. The exchange lets only one thread claim a free slot.
        int expected = 0;
        if (!tracked_files[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(tracked_files[i].path, path, length + 1);
        // Stored after the copy and with release order, so that the handler cannot see state 2
        // before the path is complete.
        tracked_files[i].state.store(2, std::memory_order_release);
        return i;
    }
    return -1;
}

void untrack_temporary_file(int handle) {
    // The range check lets a caller pass on the -1 of a failed tracking without testing it first.
    if (handle >= 0 && handle < kTrackedSlots) {
        tracked_files[handle].state.store(0, std::memory_order_release);
    }
}

bool inspect_path(const char* path, PathInfo* info) {
    *info = PathInfo{};
#ifdef _WIN32
    struct _stat64 status {};
    // A missing path returns true with `exists` still false; other errors return false, as they
    // leave open whether something is there.
    if (_stat64(path, &status) != 0) return errno == ENOENT;
    info->exists = true;
    info->regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    info->permissions = static_cast<unsigned>(status.st_mode) & 0777u;
    identify_windows_path(path, true, &info->identity, nullptr);
#else
    struct stat status {};
    if (stat(path, &status) != 0) return errno == ENOENT;
    info->exists = true;
    info->regular = S_ISREG(status.st_mode);
    // The mask 07777 also keeps the set-user-ID, set-group-ID and sticky bits, which
    // copy_permissions_and_owner can then put on another file.
    info->permissions = static_cast<unsigned>(status.st_mode) & 07777u;
    info->owner = static_cast<long long>(status.st_uid);
    info->group = static_cast<long long>(status.st_gid);
    info->identity = {static_cast<std::uint64_t>(status.st_dev),
                      static_cast<std::uint64_t>(status.st_ino)};
#endif
    return true;
}

bool identify_stream(std::FILE* stream, FileIdentity* identity) {
#ifdef _WIN32
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
#else
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0) return false;
    *identity = {static_cast<std::uint64_t>(status.st_dev),
                 static_cast<std::uint64_t>(status.st_ino)};
    return true;
#endif
}

std::string resolve_final_link(const std::string& path) {
#ifdef _WIN32
    return path;
#else
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on nested links
        struct stat status {};
        // The walk ends at the first path that is not a link or does not exist, so a dangling link
        // gives the path it points to.
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
        // readlink cuts a long target short without saying so. The spare byte reveals it: for a
        // size of 5 the buffer has 6, a result of 5 is complete, and a result of 6 may be cut, so
        // the buffer doubles and the link is read again.
        std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
        ssize_t length = 0;
        for (;;) {
            length = readlink(current.c_str(), target.data(), target.size());
            if (length < 0) return current;
            if (static_cast<std::size_t>(length) < target.size()) break;
            target.resize(target.size() * 2);  // the link changed since lstat
        }
        target.resize(static_cast<std::size_t>(length));
        const std::size_t slash = current.rfind('/');
        // An absolute target replaces the path, as does any target when the link's path has no
        // folder part. Otherwise the target is joined to the link's folder: "maps/a.png" pointing
        // to "../b.png" gives "maps/../b.png".
        if (target.empty() || target[0] == '/' || slash == std::string::npos) {
            current = target;
        } else {
            current = current.substr(0, slash + 1) + target;
        }
    }
    return path;  // a loop: let the system report it
#endif
}

std::FILE* open_layout(const char* path, bool regular_only, bool* not_regular) {
    *not_regular = false;
#ifdef _WIN32
    if (regular_only) {
        struct _stat64 status {};
        if (_stat64(path, &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG) {
            *not_regular = true;
            return nullptr;
        }
    }
    return std::fopen(path, "r");
#else
    if (!regular_only) return std::fopen(path, "r");
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer that may never come.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // The check is made on the open descriptor, so it applies to the very file that will be read,
    // even if the name is changed meanwhile.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        // close may overwrite errno, so the reason for the failure is kept across it.
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        *not_regular = true;
        close(fd);
        return nullptr;
    }
    // Non-blocking mode was wanted only for the opening; it is cleared so that the stream reads in
    // the ordinary way.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(fd, "r");
    // A failed fdopen leaves the descriptor open, and nobody else would close it.
    if (stream == nullptr) close(fd);
    return stream;
#endif
}

std::FILE* create_new_file(const char* path, unsigned permissions) {
#ifdef _WIN32
    (void)permissions;
    const int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) _close(fd);
    return stream;
#else
    // O_EXCL makes the call fail if the name exists in any form, even as a dangling link, so an
    // existing file is never truncated.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        // O_EXCL has shown that this call created the file, so the empty file is removed rather
        // than left behind.
        unlink(path);
        errno = error;
    }
    return stream;
#endif
}

unsigned default_permissions() {
#ifdef _WIN32
    return 0666u;
#else
    static const unsigned permissions = [] {
        // The umask can be read only by setting it, so it is 0 for a moment between these two
        // calls, and a file created then would get wider permissions. The static keeps the result,
        // so this happens once. A mask of 022 gives 0644.
        const mode_t mask = umask(0);
        umask(mask);
        return 0666u & ~static_cast<unsigned>(mask);
    }();
    return permissions;
#endif
}

void copy_permissions_and_owner(std::FILE* stream, const PathInfo& from) {
#ifdef _WIN32
    (void)stream;
    (void)from;
#else
    const int fd = fileno(stream);
    // Owner first: a change of owner may clear the set-user-ID bits that the mode then restores.
    if (from.owner >= 0) {
        (void)!fchown(fd, static_cast<uid_t>(from.owner), static_cast<gid_t>(from.group));
    }
    // Unlike the mode given to open, this one is not reduced by the umask, so the bits are copied
    // exactly.
    fchmod(fd, static_cast<mode_t>(from.permissions));
#endif
}

bool may_write(const char* path) {
#ifdef _WIN32
    return _access(path, 2) == 0;
#else
    return access(path, W_OK) == 0;
#endif
}

bool replace_file(const char* from, const char* to) {
#ifdef _WIN32
    // Another process may hold the target open for a moment (a viewer, an indexer, a second
    // run replacing it too): Windows then refuses the replacement, so it is tried a few times.
    const std::wstring wide_from = extended_wide_path(from);
    const std::wstring wide_to = extended_wide_path(to);
    DWORD error = 0;
    // Twenty tries with 10 ms pauses make a lasting refusal take at least 200 ms to report. Errors
    // other than the two tested below end the loop at once.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
            return true;
        }
        error = GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    errno = errno_from_windows(error);
    return false;
#else
    return std::rename(from, to) == 0;
#endif
}

bool path_names_stream_directly(const char* path, std::FILE* stream) {
    // Pipes, terminals and other streams that are not regular files give -1 and never match.
    if (regular_file_size(stream) < 0) return false;
    FileIdentity opened;
    if (!identify_stream(stream, &opened)) return false;
#ifdef _WIN32
    FileIdentity named;
    DWORD attributes = 0;
    if (!identify_windows_path(path, false, &named, &attributes)) return false;
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    return (attributes & kNotPlain) == 0 && opened == named;
#else
    struct stat named {};
    // lstat does not follow a link at the end of the path, so such a link fails the regular-file
    // test even when it leads to the same file.
    if (lstat(path, &named) != 0 || !S_ISREG(named.st_mode)) return false;
    return opened == FileIdentity{static_cast<std::uint64_t>(named.st_dev),
                                  static_cast<std::uint64_t>(named.st_ino)};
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
    // The start is rounded up and the end down to whole pages. With 4096-byte pages, a block of
    // 10000 bytes at address 5000 gives 8192 to 12288, one page.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    // A small block may hold no whole page: 1000 bytes at 5000 give first 8192 and end 4096, and
    // the unsigned difference would wrap to a huge length. The result of madvise is ignored, as
    // the block works without the hint.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace ostrel
