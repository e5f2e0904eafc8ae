// POSIX services: signals that clean up, stat and fstat identities, O_EXCL creation, rename.
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/platform.h"
#include "platform/sanitizers.h"
#include "platform/tracked_files.h"

namespace ostrel {
namespace {

// Async-signal-safe: unlinkat and unlink only.
void remove_tracked(int folder, const char* name) {
    if (folder >= 0) {
        unlinkat(folder, name, 0);
    } else {
        unlink(name);
    }
}

extern "C" void end_by_signal(int signal_number) {
    for_each_tracked_file(remove_tracked);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);  // delivered with its default action once this handler returns
}

FileIdentity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

bool is_path_separator(char c) { return c == '/'; }

void use_utf8_console_output() {}  // the terminal takes UTF-8 already

void use_binary_stdout() {}  // streams have no text mode

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

void install_signal_handlers() {
    (void)default_permissions();  // reads the umask now, while no other thread creates files
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &action, nullptr);
    sigaction(SIGPIPE, &action, nullptr);
    action.sa_handler = end_by_signal;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal ignored by whoever started us (nohup, a shell's background job) stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
}

void end_as_broken_pipe() {
    for_each_tracked_file(remove_tracked);
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    std::_Exit(3);
}

void use_one_malloc_arena() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

namespace {

// Removes ".", "..", and repeated separators from an absolute path, lexically.
std::string lexically_normal(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normal;
    for (const std::string& part : parts) normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

std::string current_folder() {
    std::string folder(4096, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

}  // namespace

std::string normalised_path(const std::string& path) {
    const std::string absolute =
        lexically_normal(!path.empty() && path[0] == '/' ? path : current_folder() + "/" + path);
    const std::size_t slash = absolute.rfind('/');
    const std::string folder = slash == 0 ? "/" : absolute.substr(0, slash);
    const std::string name = absolute.substr(slash + 1);
    char* real = realpath(folder.c_str(), nullptr);
    if (real == nullptr) return absolute;
    std::string resolved = real;
    std::free(real);
    if (resolved != "/") resolved += "/";
    return resolved + name;
}

bool is_folder(const char* path) {
    struct stat status {};
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool inspect_path(const char* path, PathInfo* info) {
    *info = PathInfo{};
    struct stat status {};
    if (stat(path, &status) != 0) return errno == ENOENT;
    info->exists = true;
    info->regular = S_ISREG(status.st_mode);
    info->permissions = static_cast<unsigned>(status.st_mode) & 07777u;
    info->owner = static_cast<long long>(status.st_uid);
    info->group = static_cast<long long>(status.st_gid);
    info->identity = identity_of(status);
    return true;
}

bool identify_stream(std::FILE* stream, FileIdentity* identity) {
    struct stat status {};
    if (fstat(fileno(stream), &status) != 0) return false;
    *identity = identity_of(status);
    return true;
}

std::string resolve_final_link(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {  // the kernel's own limit on nested links
        struct stat status {};
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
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
        if (target.empty() || target[0] == '/' || slash == std::string::npos) {
            current = target;
        } else {
            current = current.substr(0, slash + 1) + target;
        }
    }
    return path;  // a loop: let the system report it
}

std::FILE* open_input(const char* path, bool regular_only, bool* not_regular,
                      SystemError* error) {
    *not_regular = false;
    if (!regular_only) {
        std::FILE* stream = std::fopen(path, "r");
        if (stream == nullptr) *error = SystemError::last();
        return stream;
    }
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer that may never come.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = SystemError::last();
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        *error = SystemError::last();
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        *not_regular = true;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* stream = fdopen(fd, "r");
    if (stream == nullptr) {
        *error = SystemError::last();
        close(fd);
    }
    return stream;
}

bool Folder::open(const std::string& path, SystemError* error) {
    const char* name = path.empty() ? "." : path.c_str();
    fd_ = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
    // A folder the user may write to and search but not list still takes new files.
    if (fd_ < 0 && errno == EACCES) fd_ = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (fd_ >= 0) return true;
    *error = SystemError::last();
    return false;
}

std::FILE* Folder::create_tracked_file(const std::string& name, unsigned permissions,
                                       SystemError* error) {
    untrack();
    // Tracked before it exists, so that a signal never finds it there but unknown.
    tracking_ = track_file(fd_, name.c_str());
    // An ending signal waits for a file being created; this thread holds such signals back
    // meanwhile, so that their handler never waits on the thread it interrupted.
    sigset_t ending_signals;
    sigset_t previous;
    sigemptyset(&ending_signals);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&ending_signals, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &ending_signals, &previous);
    int fd = -1;
    if (begin_tracked_creation()) {
        fd = openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    } else {
        errno = EINTR;  // the process is ending
    }
    const int creation_error = errno;
    end_tracked_creation();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = creation_error;
    if (fd < 0) {
        *error = SystemError::last();
        untrack();
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, "wb");
    if (stream == nullptr) {
        *error = SystemError::last();
        close(fd);
        unlinkat(fd_, name.c_str(), 0);
        untrack();
    }
    return stream;
}

bool Folder::replace(const std::string& from, const std::string& to, SystemError* error) {
    if (renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) {
        *error = SystemError::last();
        return false;
    }
    untrack();
    return true;
}

bool Folder::remove(const std::string& name, SystemError* error) {
    const bool removed = unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT;
    if (!removed) *error = SystemError::last();
    untrack();
    return removed;
}

void Folder::untrack() {
    untrack_file(tracking_);
    tracking_ = -1;
}

Folder::~Folder() {
    untrack();
    if (fd_ >= 0) close(fd_);
}

unsigned default_permissions() {
    static const unsigned permissions = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666u & ~static_cast<unsigned>(mask);
    }();
    return permissions;
}

void copy_permissions_and_owner(std::FILE* stream, const PathInfo& from) {
    const int fd = fileno(stream);
    // Owner first: a change of owner may clear the set-user-ID bits that the mode then restores.
    if (from.owner >= 0) {
        (void)!fchown(fd, static_cast<uid_t>(from.owner), static_cast<gid_t>(from.group));
    }
    fchmod(fd, static_cast<mode_t>(from.permissions));
}

bool may_write(const char* path) { return access(path, W_OK) == 0; }

bool remove_file(const char* path, SystemError* error) {
    if (unlink(path) == 0 || errno == ENOENT) return true;
    *error = SystemError::last();
    return false;
}

bool path_names_stream_directly(const char* path, std::FILE* stream) {
    if (regular_file_size(stream) < 0) return false;
    FileIdentity opened;
    if (!identify_stream(stream, &opened)) return false;
    struct stat named {};
    if (lstat(path, &named) != 0 || !S_ISREG(named.st_mode)) return false;
    return opened == identity_of(named);
}

std::int64_t regular_file_size(std::FILE* stream) {
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

void lower_thread_priority() {
#if defined(__linux__)
    // On Linux a nice value is the calling thread's own (and its new threads'); 19 is the
    // lowest. getpriority gives -1 for a nice value of -1 as well as for a failure.
    constexpr int kLowered = 5;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return;
    setpriority(PRIO_PROCESS, 0, std::min(nice + kLowered, 19));
#endif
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

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

bool mapped_working_block(std::size_t bytes) {
// The sanitizers keep watch over operator new's blocks only: under them every block comes from it.
#if defined(MADV_HUGEPAGE) && !defined(OSTREL_SANITIZED_ALLOCATOR)
    // Blocks from this size on are mapped on their own: at 64 pages and more, one large page's
    // fault costs less than theirs (a fault takes microseconds under a hypervisor), for at
    // most 1.75 MiB of memory that the block does not use.
    constexpr std::size_t kMappedWorkingBlock = std::size_t{1} << 18;
    return bytes >= kMappedWorkingBlock &&
           bytes <= std::numeric_limits<std::size_t>::max() / 2 - kLargePage;
#else
    (void)bytes;
    return false;
#endif
}

std::size_t mapped_size(std::size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

}  // namespace

void* allocate_working_memory(std::size_t bytes) {
    if (!mapped_working_block(bytes)) return ::operator new(bytes);
#if defined(MADV_HUGEPAGE)
    // Mapped with a large page's worth to spare, then cut to a large page's boundary.
    const std::size_t size = mapped_size(bytes);
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) munmap(mapped, aligned - start);
    const std::uintptr_t spare = start + kLargePage - aligned;
    if (spare > 0) munmap(reinterpret_cast<void*>(aligned + size), spare);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);
    return block;
#else
    return ::operator new(bytes);
#endif
}

void free_working_memory(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (!mapped_working_block(bytes)) {
        ::operator delete(block);
        return;
    }
    munmap(block, mapped_size(bytes));
}

}  // namespace ostrel
