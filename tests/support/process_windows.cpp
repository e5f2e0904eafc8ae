// CreateProcess with two pipes, stderr drained on a second thread, so neither stream stalls.
#include "support/process.h"

#include <windows.h>

#include <string>
#include <thread>
#include <utility>

namespace ostrel::test {
namespace {

// Closes a handle once, on destruction or on request.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void close() {
        if (valid()) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

// One word of a command line, quoted so that the C runtime's argument parser gives it back
// unchanged: backslashes count only before a quote, where they are doubled.
std::string quote_argument(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    quoted += '"';
    return quoted;
}

// Reads the pipe until the writer's side is closed everywhere.
void drain(HANDLE pipe, std::string* sink) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

std::string system_message(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

}  // namespace

ProcessResult run_process(const std::string& program, const ProcessOptions& options) {
    ProcessResult result;
    std::string command_line = quote_argument(program);
    for (const std::string& arg : options.args) {
        command_line += ' ';
        command_line += quote_argument(arg);
    }

    // The child's ends are inheritable, ours are not: the pipes reach their end once the
    // child and everything it started have closed their copies.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle out_read, out_write, err_read, err_write;
    if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
        !CreatePipe(err_read.out(), err_write.out(), &inherit, 0) ||
        !SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0) ||
        !SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0)) {
        return result;
    }
    Handle null_input(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  &inherit, OPEN_EXISTING, 0, nullptr));
    if (!null_input.valid()) return result;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null_input.get();
    startup.hStdOutput = out_write.get();
    startup.hStdError = err_write.get();
    PROCESS_INFORMATION process{};
    const char* directory =
        options.working_directory.empty() ? nullptr : options.working_directory.c_str();
    const BOOL started = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, directory, &startup, &process);
    const DWORD start_error = GetLastError();
    out_write.close();
    err_write.close();
    null_input.close();
    if (!started) {
        result.exited = true;
        result.exit_status = 127;
        result.err = program + ": " + system_message(start_error) + "\n";
        return result;
    }
    const Handle child(process.hProcess);
    const Handle thread(process.hThread);

    std::thread err_reader(drain, err_read.get(), &result.err);
    drain(out_read.get(), &result.out);
    err_reader.join();

    DWORD code = 0;
    if (WaitForSingleObject(child.get(), INFINITE) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(child.get(), &code)) {
        result.exited = true;
        result.exit_status = static_cast<int>(code);
    }
    return result;
}

}  // namespace ostrel::test
