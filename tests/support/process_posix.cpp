// fork/exec with two pipes drained by poll, so neither stream can stall the other.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ostrel::test {
namespace {

// Writes a failure message to the child's stderr (already the pipe) and leaves; only
// async-signal-safe calls from here on.
[[noreturn]] void child_fail(const char* what) {
    const char* reason = std::strerror(errno);
    (void)!write(STDERR_FILENO, what, std::strlen(what));
    (void)!write(STDERR_FILENO, ": ", 2);
    (void)!write(STDERR_FILENO, reason, std::strlen(reason));
    (void)!write(STDERR_FILENO, "\n", 1);
    _exit(127);
}

[[noreturn]] void run_child(const std::string& program, const ProcessOptions& options,
                            char* const* argv, int out_fd, int err_fd) {
    if (dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(127);
    if (!options.stdout_path.empty()) {
        const int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) child_fail(options.stdout_path.c_str());
    }
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0) child_fail("/dev/null");
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
        child_fail("chdir");
    }
    if (options.file_size_limit) {
        const rlimit limit{*options.file_size_limit, *options.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) child_fail("setrlimit");
    }
    signal(SIGXFSZ, SIG_DFL);  // the default, whatever this test process does with it
    if (options.before_exec && !options.before_exec()) child_fail("before_exec");
    execv(program.c_str(), argv);
    child_fail(program.c_str());
}

// Reads what is available on fd into sink; returns false once the pipe is at its end.
bool drain(int fd, std::string* sink) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink->append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    return n < 0 && errno == EINTR;
}

}  // namespace

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
    ProcessResult result;
    // argv is built before fork so that the child allocates nothing.
    std::vector<std::string> words{program};
    words.insert(words.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    std::fflush(nullptr);  // nothing buffered here may be written twice
    const pid_t pid = fork();
    if (pid == 0) run_child(program, options, argv.data(), out_pipe[1], err_pipe[1]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (options.stdout_closed) {
        close(out_pipe[0]);
        out_pipe[0] = -1;
    }
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = options.stdout_closed ? 1 : 2;
    bool signalled = false;
    while (open_count > 0) {
        const bool watching = options.signal_when && !signalled;
        if (watching && options.signal_when()) {
            kill(pid, options.signal_number);
            signalled = true;
        }
        if (poll(fds, 2, watching ? 10 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            if (!drain(fds[i].fd, sinks[i])) {
                close(fds[i].fd);
                fds[i].fd = -1;  // poll ignores negative descriptors
                --open_count;
            }
        }
    }
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    result.exited = WIFEXITED(status);
    if (result.exited) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal_number = WTERMSIG(status);
    }
    return result;
}

}  // namespace ostrel::test
