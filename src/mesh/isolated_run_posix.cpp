// Isolated runs on POSIX: fork, the task in the child, its result length-prefixed through a
// pipe read under a deadline (poll), waitpid telling a crash (death by a signal) from an
// ordinary end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "mesh/isolated_run.h"

namespace ostrel {
namespace {

constexpr int kChildWriteFailed = 3;
// A large mesh's result is hundreds of MiB: large pipe buffers and reads let parent and child
// take turns a few hundred times instead of thousands, which counts on a busy machine.
constexpr std::size_t kReadChunk = std::size_t{1} << 20;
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

[[noreturn]] void run_child(const IsolatedTask& task, std::string_view input, int fd) {
    // The parent's handlers remove the parent's temporary files; the child has none.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    std::string result;
    task.work()(input, &result);
    const std::uint64_t length = result.size();
    const bool sent = write_all(fd, reinterpret_cast<const char*>(&length), sizeof length) &&
                      write_all(fd, result.data(), result.size());
    _exit(sent ? 0 : kChildWriteFailed);
}

enum class ReadEnd { kWhole, kError, kTimeOut };

// Reserves the length that the child announces in front of its result, so that a large result
// is not copied by every doubling of the string; past 4 GiB the string grows as it comes.
void reserve_announced(std::string* bytes) {
    std::uint64_t length = 0;
    std::memcpy(&length, bytes->data(), sizeof length);
    if (length <= (std::uint64_t{1} << 32)) {
        bytes->reserve(sizeof length + static_cast<std::size_t>(length));
    }
}

// Reads the pipe to its end into *bytes, waiting at most until deadline; kError leaves errno.
ReadEnd read_all(int fd, std::chrono::steady_clock::time_point deadline, std::string* bytes) {
    std::vector<char> buffer(kReadChunk);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ReadEnd::kTimeOut;
        pollfd wait_for{fd, POLLIN, 0};
        const int ready = poll(&wait_for, 1, static_cast<int>(std::min<long long>(
                                                 left.count(), 60'000)));
        if (ready < 0 && errno != EINTR) return ReadEnd::kError;
        if (ready <= 0) continue;
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got == 0) return ReadEnd::kWhole;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return ReadEnd::kError;
        }
        const bool first = bytes->size() < sizeof(std::uint64_t);
        bytes->append(buffer.data(), static_cast<std::size_t>(got));
        if (first && bytes->size() >= sizeof(std::uint64_t)) reserve_announced(bytes);
    }
}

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

}  // namespace

bool runs_isolated() { return true; }

bool run_isolated(const IsolatedTask& task, std::string_view input, double seconds,
                  std::string* result, std::string* err) {
    int fds[2];
    if (pipe(fds) != 0) {
        *err = std::strerror(errno);
        return false;
    }
    FdGuard reader{fds[0]};
    FdGuard writer{fds[1]};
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
    close(writer.fd);
    writer.fd = -1;
    std::string bytes;
    const ReadEnd end = read_all(reader.fd, deadline, &bytes);
    const int read_errno = errno;
    if (end == ReadEnd::kTimeOut) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (end == ReadEnd::kTimeOut) {
        *err = "the importer took longer than " + seconds_text(seconds) + " s";
        return false;
    }
    if (WIFSIGNALED(status)) {
        *err = "the importer crashed";
        return false;
    }
    if (end == ReadEnd::kError) {
        *err = std::strerror(read_errno);
        return false;
    }
    std::uint64_t length = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || bytes.size() < sizeof length) {
        *err = "the importer ended without a result";
        return false;
    }
    std::memcpy(&length, bytes.data(), sizeof length);
    if (length != bytes.size() - sizeof length) {
        *err = "the importer ended without a result";
        return false;
    }
    // In place: a copy would touch as many fresh pages again.
    bytes.erase(0, sizeof length);
    *result = std::move(bytes);
    return true;
}

// The child is a fork: main is never entered again.
bool is_isolated_child(int, char**) { return false; }

int run_isolated_child(int, char**) { return 2; }

}  // namespace ostrel
