// Isolated runs on Windows: the program starts itself (GetModuleFileNameW, CreateProcessW) with
// a hidden first argument and the task's name; the child takes the two pipes' ends from the
// parent by DuplicateHandle, reads its input (length-prefixed) and writes its result through a
// buffer as the task makes it; a thread of the parent's hands the input over and has the
// consumer read the result as it comes, while the parent waits under a deadline
// (TerminateProcess) and tells a crash (an exception status) from an ordinary end by the exit
// code.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mesh/isolated_run.h"
#include "mesh/pipe_buffers.h"

namespace ostrel {
namespace {

// The first argument that makes the program an isolated child. Only main's hook knows it: it
// is in no option table, so the help, the manual page and the completions never show it, and
// its shape (colons round a word) is nothing a user would type as an option or a file name.
constexpr char kChildArgument[] = "::ostrel-isolated-child::";
// argv: program, kChildArgument, task name, parent's process id, the parent's handles of the
// input pipe's reading end and the result pipe's writing end.
constexpr int kChildArgc = 6;

// The child's exit statuses besides 0. 3 is taken: the C runtime's abort() ends with it.
constexpr int kChildBadArguments = 4;
constexpr int kChildNoPipes = 5;
constexpr int kChildNoInput = 6;
constexpr int kChildWriteFailed = 7;
constexpr int kChildParentGone = 8;
constexpr int kChildOutOfMemory = 9;
constexpr int kChildFailed = 10;
constexpr DWORD kAbortStatus = 3;
// Exception statuses (NTSTATUS) have the severity bits set: 0x8... warnings such as a
// breakpoint, 0xC... errors such as an access violation (0xC0000005).
constexpr DWORD kExceptionStatusBit = 0x80000000u;
constexpr UINT kKilledForTime = 0xDEAD;
constexpr UINT kKilledForDamage = 0xBAD;

constexpr std::size_t kReadChunk = std::size_t{1} << 20;
constexpr DWORD kPipeBuffer = 1 << 20;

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
    void close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

std::string system_message(DWORD error) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

bool write_all(HANDLE pipe, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(size, kReadChunk));
        DWORD written = 0;
        if (!WriteFile(pipe, data, part, &written, nullptr)) return false;
        data += written;
        size -= written;
    }
    return true;
}

// The message: its length as 8 bytes in this machine's order (both ends are one program), then
// its bytes.
bool write_message(HANDLE pipe, std::string_view bytes) {
    const std::uint64_t length = bytes.size();
    return write_all(pipe, reinterpret_cast<const char*>(&length), sizeof length) &&
           write_all(pipe, bytes.data(), bytes.size());
}

// Reads the pipe until its writers are gone, or until a whole message (length and bytes) is
// in *bytes. The announced length is reserved up to 4 GiB, so that a large result is not copied
// by every doubling of the string; past that the string grows as it comes.
void read_message(HANDLE pipe, std::string* bytes) {
    std::vector<char> buffer(kReadChunk);
    std::uint64_t length = 0;
    bool known = false;
    for (;;) {
        std::size_t want = buffer.size();
        if (known) {
            const std::uint64_t left = length - (bytes->size() - sizeof length);
            if (left == 0) return;
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, left));
        } else {
            want = std::min(want, sizeof length - bytes->size());
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(want), &got, nullptr) || got == 0) {
            return;
        }
        bytes->append(buffer.data(), got);
        if (!known && bytes->size() == sizeof length) {
            std::memcpy(&length, bytes->data(), sizeof length);
            known = true;
            if (length <= (std::uint64_t{1} << 32)) {
                bytes->reserve(sizeof length + static_cast<std::size_t>(length));
            }
        }
    }
}

// True when bytes hold one whole message; *payload is its bytes.
bool whole_message(const std::string& bytes, std::string_view* payload) {
    std::uint64_t length = 0;
    if (bytes.size() < sizeof length) return false;
    std::memcpy(&length, bytes.data(), sizeof length);
    if (length != bytes.size() - sizeof length) return false;
    *payload = std::string_view(bytes).substr(sizeof length);
    return true;
}

// The child's end of the result.
class PipeWriter final : public BufferedResultWriter {
public:
    explicit PipeWriter(HANDLE pipe) : BufferedResultWriter(kReadChunk), pipe_(pipe) {}

private:
    bool send(const char* data, std::size_t size) override {
        return write_all(pipe_, data, size);
    }

    HANDLE pipe_;
};

// The parent's end: reads through a buffer for small reads and straight into the caller's
// memory for large ones. A read returns once the child has ended and the parent's copy of the
// writing end is closed, or when the child is terminated.
class PipeReader final : public BufferedResultReader {
public:
    explicit PipeReader(HANDLE pipe) : BufferedResultReader(kReadChunk), pipe_(pipe) {}

private:
    // One read: the bytes read, 0 when the pipe ended or failed.
    std::size_t fill(char* into, std::size_t size) override {
        if (ended_) return 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, kReadChunk));
        DWORD got = 0;
        if (!ReadFile(pipe_, into, want, &got, nullptr) || got == 0) {
            ended_ = true;
            return 0;
        }
        return got;
    }

    HANDLE pipe_;
    bool ended_ = false;
};

// This program's own file, at any length.
bool own_program(std::wstring* path, std::string* err) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            *err = system_message(GetLastError());
            return false;
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            *path = buffer;
            return true;
        }
        if (buffer.size() >= 32768) {  // the longest path Windows has
            *err = system_message(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring number_text(std::uint64_t value) { return std::to_wstring(value); }

std::wstring widen_ascii(const char* text) {
    std::wstring wide;
    for (; *text != '\0'; ++text) wide += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return wide;
}

// The child's command line. A Windows path holds no quote, and it ends in the program's name,
// so quotes round it keep it one argument for the C runtime's parser; the other words are
// letters, digits, '-' and ':'.
std::wstring child_command_line(const std::wstring& program, const IsolatedTask& task,
                                HANDLE input, HANDLE output) {
    return L"\"" + program + L"\" " + widen_ascii(kChildArgument) + L" " +
           widen_ascii(task.name()) + L" " + number_text(GetCurrentProcessId()) + L" " +
           number_text(reinterpret_cast<std::uintptr_t>(input)) + L" " +
           number_text(reinterpret_cast<std::uintptr_t>(output));
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// Waits for the process to end, at most until deadline; false when the deadline came first.
bool wait_until(HANDLE process, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const DWORD wait =
            static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 60'000));
        if (WaitForSingleObject(process, wait) == WAIT_OBJECT_0) return true;
        if (left.count() <= 0) return false;
    }
}

// What the parent's thread of pipes reports.
struct PipeWork {
    bool whole = false;          // the consumer read a whole result, and nothing followed it
    bool refused = false;        // it refused the bytes, or bytes followed: the child was ended
    bool out_of_memory = false;  // it ran out of memory: the child was ended
};

// Sends the input, then has the consumer read the result as it comes, and checks that the
// pipe ends there (once the child has ended and the parent closed its copy). A result refused
// ends the child at once: it may still be writing into a full pipe.
void exchange(HANDLE input_pipe, HANDLE result_pipe, HANDLE child, std::string_view input,
              const ResultConsumer* consume, PipeWork* work) {
    write_message(input_pipe, input);  // a child that reads nothing gives no result anyway
    PipeReader reader(result_pipe);
    try {
        const bool consumed = (*consume)(reader);
        // Bytes left after a refusal, or past the result, tell a damaged result from one that
        // only ended early.
        const bool ends_here = reader.at_end();
        work->whole = consumed && ends_here;
        work->refused = !ends_here;
        if (work->refused) TerminateProcess(child, kKilledForDamage);
    } catch (const std::bad_alloc&) {
        work->out_of_memory = true;
        TerminateProcess(child, kChildWriteFailed);  // nobody reads it any more
    }
}

// --- The child's side ------------------------------------------------------------------------

bool parse_number(const char* text, std::uint64_t* value) {
    if (*text == '\0') return false;
    std::uint64_t number = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
        const unsigned digit = static_cast<unsigned>(*text - '0');
        if (number > (UINT64_MAX - digit) / 10) return false;
        number = number * 10 + digit;
    }
    *value = number;
    return true;
}

// Takes the parent's handle value into this process; the copy must be a pipe.
bool take_handle(HANDLE parent, std::uint64_t value, Handle* handle) {
    if (!DuplicateHandle(parent, reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value)),
                         GetCurrentProcess(), handle->out(), 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return false;
    }
    return GetFileType(handle->get()) == FILE_TYPE_PIPE;
}

// A fault that nothing handled ends the child at once with the exception's status, which the
// parent reads as a crash: no error report dialog waits for someone to close it, and Wine
// starts no debugger (it does for SEM_NOGPFAULTERRORBOX alone).
LONG WINAPI end_on_fault(EXCEPTION_POINTERS* fault) {
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Ends this child as soon as its parent ends: nobody would read the result, and only the
// parent would have stopped a task that loops.
void end_with_parent(HANDLE parent) {
    WaitForSingleObject(parent, INFINITE);
    TerminateProcess(GetCurrentProcess(), kChildParentGone);
}

}  // namespace

bool runs_isolated() { return true; }

bool run_isolated(const IsolatedTask& task, std::string_view input, double seconds,
                  const ResultConsumer& consume, std::string* err) {
    std::wstring program;
    if (!own_program(&program, err)) return false;
    // The pipes are not inheritable: the child takes its ends from this process, so that no
    // other child started meanwhile holds them, and this child holds nothing else of ours
    // (such as an output file another thread is writing, which Windows could not rename).
    Handle input_read, input_write, result_read, result_write;
    const DWORD input_buffer =
        static_cast<DWORD>(std::min<std::size_t>(input.size() + 64, kPipeBuffer));
    if (!CreatePipe(input_read.out(), input_write.out(), nullptr, input_buffer) ||
        !CreatePipe(result_read.out(), result_write.out(), nullptr, kPipeBuffer)) {
        *err = system_message(GetLastError());
        return false;
    }
    std::wstring command_line =
        child_command_line(program, task, input_read.get(), result_write.get());
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::clamp(seconds, 0.0, 1e7)));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No console: the child has nothing to say there, and keeps no console of its own open.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS, nullptr, nullptr, &startup, &started)) {
        *err = system_message(GetLastError());
        return false;
    }
    const Handle child(started.hProcess);
    Handle(started.hThread).close();

    PipeWork work;
    std::thread pipes;
    try {
        pipes = std::thread(exchange, input_write.get(), result_read.get(), child.get(), input,
                            &consume, &work);
    } catch (const std::system_error& error) {
        TerminateProcess(child.get(), kKilledForTime);
        *err = error.what();
        return false;
    }
    const bool ended = wait_until(child.get(), deadline);
    if (!ended) {
        TerminateProcess(child.get(), kKilledForTime);
        WaitForSingleObject(child.get(), INFINITE);
    }
    // The child's ends held here close, so that the pipes lose their other end and the thread's
    // last read or write returns.
    input_read.close();
    result_write.close();
    pipes.join();
    if (work.out_of_memory) throw std::bad_alloc();

    DWORD status = 0;
    GetExitCodeProcess(child.get(), &status);
    if (!ended) {
        *err = "the importer took longer than " + seconds_text(seconds) + " s";
        return false;
    }
    if (work.refused) {
        *err = "the importer's result is damaged";
        return false;
    }
    if (status == kAbortStatus || (status & kExceptionStatusBit) != 0) {
        *err = "the importer crashed";
        return false;
    }
    if (status == kChildOutOfMemory) throw std::bad_alloc();
    if (status != 0 || !work.whole) {
        *err = "the importer ended without a result";
        return false;
    }
    return true;
}

bool set_aside_heap_in_large_pages(std::size_t) { return false; }

bool is_isolated_child(int argc, char** argv) {
    return argc >= 2 && std::strcmp(argv[1], kChildArgument) == 0;
}

int run_isolated_child(int argc, char** argv) {
    // No dialog box for a fault or a missing disk: nobody is there to answer it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_on_fault);
    std::uint64_t parent_id = 0;
    std::uint64_t input_value = 0;
    std::uint64_t result_value = 0;
    if (argc != kChildArgc || !parse_number(argv[3], &parent_id) ||
        !parse_number(argv[4], &input_value) || !parse_number(argv[5], &result_value) ||
        parent_id > UINT32_MAX) {
        return kChildBadArguments;
    }
    const IsolatedTask* task = IsolatedTask::find(argv[2]);
    if (task == nullptr) return kChildBadArguments;
    // Held until this process ends: the thread below waits on it.
    const HANDLE parent =
        OpenProcess(PROCESS_DUP_HANDLE | SYNCHRONIZE, FALSE, static_cast<DWORD>(parent_id));
    Handle input_pipe, result_pipe;
    if (parent == nullptr || !take_handle(parent, input_value, &input_pipe) ||
        !take_handle(parent, result_value, &result_pipe)) {
        return kChildNoPipes;
    }

    std::string input;
    try {
        std::thread(end_with_parent, parent).detach();
        read_message(input_pipe.get(), &input);
    } catch (const std::exception&) {
        // The input's buffer, or no thread to be had.
        return kChildNoInput;
    }
    std::string_view payload;
    if (!whole_message(input, &payload)) return kChildNoInput;
    try {
        PipeWriter writer(result_pipe.get());
        task->work()(payload, &writer);
        return writer.flush() ? 0 : kChildWriteFailed;
    } catch (const std::bad_alloc&) {
        return kChildOutOfMemory;
    } catch (...) {
        // The task catches its own: nothing else should come here.
        return kChildFailed;
    }
}

}  // namespace ostrel
