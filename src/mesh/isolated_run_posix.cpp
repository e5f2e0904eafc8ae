// Isolated runs on POSIX: fork, the task in the child writing its result through a buffer into
// a pipe, the parent reading it as it comes under a deadline (poll), waitpid telling a crash
// (death by a signal) from an ordinary end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "mesh/isolated_run.h"
#include "mesh/pipe_buffers.h"
#include "platform/sanitizers.h"

namespace ostrel {
namespace {

constexpr int kChildWriteFailed = 3;
constexpr int kChildOutOfMemory = 4;
constexpr int kChildFailed = 5;
// A large mesh's result is tens of MiB: large pipe buffers and reads let parent and child take
// turns a few dozen times a second instead of thousands, which counts on a busy machine.
constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr int kPipeBuffer = 1 << 20;

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The child's end.
class PipeWriter final : public BufferedResultWriter {
public:
    explicit PipeWriter(int fd) : BufferedResultWriter(kChunk), fd_(fd) {}

private:
    bool send(const char* data, std::size_t size) override { return write_all(fd_, data, size); }

    int fd_;
};

[[noreturn]] void run_child(const IsolatedTask& task, std::string_view input, int fd) {
    // The parent's handlers remove the parent's temporary files; the child has none.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    int status = kChildFailed;
    try {
        PipeWriter writer(fd);
        task.work()(input, &writer);
        status = writer.flush() ? 0 : kChildWriteFailed;
    } catch (const std::bad_alloc&) {
        status = kChildOutOfMemory;
    } catch (...) {
        status = kChildFailed;
    }
    _exit(status);
}

// The parent's end: reads the pipe under the deadline.
class PipeReader final : public BufferedResultReader {
public:
    enum class State { kReading, kEnded, kError, kTimeOut };

    PipeReader(int fd, std::chrono::steady_clock::time_point deadline)
        : BufferedResultReader(kChunk), fd_(fd), deadline_(deadline) {}

    State state() const { return state_; }
    int error() const { return error_; }

private:
    // One read under the deadline: the bytes read, or 0 with state_ telling why.
    std::size_t fill(char* into, std::size_t size) override {
        while (state_ == State::kReading) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                state_ = State::kTimeOut;
                break;
            }
            pollfd wait_for{fd_, POLLIN, 0};
            const int ready =
                poll(&wait_for, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
            if (ready < 0 && errno != EINTR) {
                fail();
                break;
            }
            if (ready <= 0) continue;
            const ssize_t got = ::read(fd_, into, size);
            if (got > 0) return static_cast<std::size_t>(got);
            if (got == 0) {
                state_ = State::kEnded;
            } else if (errno != EINTR && errno != EAGAIN) {
                fail();
            }
        }
        return 0;
    }

    void fail() {
        error_ = errno;
        state_ = State::kError;
    }

    int fd_;
    std::chrono::steady_clock::time_point deadline_;
    State state_ = State::kReading;
    int error_ = 0;
};

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Closes a descriptor when it goes out of scope.
struct FdGuard {
    int fd = -1;
    ~FdGuard() {
        if (fd >= 0) close(fd);
    }
};

int wait_for_child(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Kills the child, unless it is known to have ended, and waits for it. Reaping a killed child
// is quick: it cannot block on the pipe any more.
int end_child(pid_t child, bool kill_it) {
    if (kill_it) kill(child, SIGKILL);
    return wait_for_child(child);
}

}  // namespace

bool runs_isolated() { return true; }

bool run_isolated(const IsolatedTask& task, std::string_view input, double seconds,
                  const ResultConsumer& consume, std::string* err) {
    int fds[2];
    if (pipe(fds) != 0) {
        *err = std::strerror(errno);
        return false;
    }
    FdGuard reader_fd{fds[0]};
    FdGuard writer_fd{fds[1]};
    // Neither end leaks into a program that another thread starts meanwhile. (A child that
    // another thread forks meanwhile does hold the writing end until it ends: that only
    // delays the end of this pipe until that import is over.)
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
#ifdef F_SETPIPE_SZ
    fcntl(fds[1], F_SETPIPE_SZ, kPipeBuffer);  // Linux; a refusal keeps the default size
#endif
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::clamp(seconds, 0.0, 1e7)));
    const pid_t child = fork();
    if (child < 0) {
        *err = std::strerror(errno);
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        run_child(task, input, fds[1]);
    }
    close(writer_fd.fd);
    writer_fd.fd = -1;
    PipeReader reader(reader_fd.fd, deadline);
    bool whole = false;
    try {
        whole = consume(reader) && reader.at_end() && reader.state() == PipeReader::State::kEnded;
    } catch (const std::bad_alloc&) {
        end_child(child, true);
        throw;
    }
    // A child whose result was refused or timed out may still be writing: it is killed. One
    // whose pipe ended has ended, or is about to.
    const bool killed = reader.state() != PipeReader::State::kEnded;
    const int status = end_child(child, killed);
    if (reader.state() == PipeReader::State::kTimeOut) {
        *err = "the importer took longer than " + seconds_text(seconds) + " s";
        return false;
    }
    if (!killed && WIFSIGNALED(status)) {
        *err = "the importer crashed";
        return false;
    }
    if (reader.state() == PipeReader::State::kError) {
        *err = std::strerror(reader.error());
        return false;
    }
    if (!killed && WIFEXITED(status) && WEXITSTATUS(status) == kChildOutOfMemory) {
        throw std::bad_alloc();
    }
    if (whole && !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    *err = killed ? "the importer's result is damaged" : "the importer ended without a result";
    return false;
}

bool set_aside_heap_in_large_pages(std::size_t bytes) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE) && !defined(OSTREL_SANITIZED_ALLOCATOR)
    constexpr std::size_t kMost = std::size_t{1} << 30;
    constexpr int kDefaultMmapMax = 65536;  // glibc's defaults, put back when nothing is set aside
    constexpr int kDefaultTrimThreshold = 128 * 1024;
    bytes = std::min(bytes, kMost);
    // A free block at the heap's end is given back once it outgrows the trim threshold, and a
    // large block is mapped on its own unless mapping is off: with both changed, the block
    // set aside stays the heap's end, and later blocks come from it.
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    mallopt(M_MMAP_MAX, 0);
    const auto end_before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* block = std::malloc(bytes);
    const auto end_after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // The allocator maps a block when the heap cannot grow (or the thread's heap is not the
    // main one): such a block leaves the heap's end where it was, and is given back when freed.
    const bool at_heap_end = block != nullptr && end_after > end_before &&
                             start + bytes > end_before && start + bytes <= end_after;
    if (at_heap_end) {
        // Only whole pages inside the block may be advised.
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const std::uintptr_t first = (start + page - 1) / page * page;
        const std::uintptr_t end = (start + bytes) / page * page;
        if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
    std::free(block);
    if (!at_heap_end) {
        mallopt(M_MMAP_MAX, kDefaultMmapMax);
        mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    }
    return at_heap_end;
#else
    (void)bytes;
    return false;
#endif
}

// The child is a fork: main is never entered again.
bool is_isolated_child(int, char**) { return false; }

int run_isolated_child(int, char**) { return 2; }

}  // namespace ostrel
