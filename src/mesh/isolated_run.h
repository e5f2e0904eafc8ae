// Running a hostile-input task in a child process, so that a memory fault ends only the task.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// The child's end of the result: bytes written here reach the parent's ResultReader in order,
// without being gathered first (the writer keeps a buffer of its own). A write that cannot be
// sent (the parent stopped reading) is dropped, as are the writes after it; the child then
// ends with a failure status.
class ResultWriter {
public:
    virtual void write(const void* data, std::size_t size) = 0;

protected:
    ~ResultWriter() = default;
};

// The parent's end: read fills all size bytes at data and returns true, or returns false when
// the bytes end first (the child ended, or was killed at the time limit) or the pipe failed.
// Nothing the child sends is trusted: the reader of the bytes checks every count it is given.
class ResultReader {
public:
    virtual bool read(void* data, std::size_t size) = 0;

protected:
    ~ResultReader() = default;
};

// The task: reads its input bytes and writes its result to *result. It must catch what it
// throws, but for std::bad_alloc: running out of memory ends the child with a status that the
// parent reads as such.
using IsolatedWork = void (*)(std::string_view input, ResultWriter* result);

// What the parent does with the result as it comes: reads it from the reader into its own
// structures, checking each count against what it may allocate before the bytes are there.
// Returns true when it read a whole result, false when the bytes are damaged or end early.
// May throw std::bad_alloc.
using ResultConsumer = std::function<bool(ResultReader& result)>;

// A task that run_isolated can run, known by its name. On POSIX the child is a fork and runs
// the function directly; on Windows the child is a fresh start of this program, which finds
// the task by its name among those the program made. So a task is an object of static storage
// duration, made at start-up in a source file that the program links anyway:
//   const IsolatedTask kImport("mesh-import", import_in_child);   // at namespace scope
// The name is letters, digits and '-', unique within the program. Tasks are only made before
// main runs, so the list they form needs no lock.
class IsolatedTask {
public:
    IsolatedTask(const char* name, IsolatedWork work);
    IsolatedTask(const IsolatedTask&) = delete;
    IsolatedTask& operator=(const IsolatedTask&) = delete;

    const char* name() const { return name_; }
    IsolatedWork work() const { return work_; }

    // The task made under this name in this program, or nullptr.
    static const IsolatedTask* find(std::string_view name);

private:
    const char* name_;
    IsolatedWork work_;
    const IsolatedTask* next_;
};

// True where run_isolated runs the task in a child process: POSIX (fork) and Windows (the
// program started again, see is_isolated_child).
bool runs_isolated();

// Runs task.work()(input, writer) in a child process and has consume read the child's result
// as the child writes it, through a pipe: neither side holds the result whole. A child still
// running after seconds is killed: importers have loops that a damaged file sends round
// forever. Returns true when consume read a whole result, no byte followed it and the child
// ended normally. Otherwise returns false with *err: "the importer crashed" when the child died
// abnormally (POSIX: by a signal; Windows: an exception's status such as 0xC0000005, or the C
// runtime's abort), "the importer took longer than N s" when it was killed for time, "the
// importer's result is damaged" when consume refused the bytes (or bytes followed the result:
// the child is then killed, not waited for), "the importer ended without a result" when it ended
// early otherwise, or the system's message when no pipe or process could be made. Throws
// std::bad_alloc when the child ran out of memory (its task threw it) or consume threw it; the
// child is ended first.
//
// POSIX: the child is a fork and ends with _exit, so no atexit handler, stream flush or
// destructor of this process runs twice. Windows: the child is this program's own file
// (GetModuleFileNameW) started with a hidden first argument, whose main must hand it to
// run_isolated_child; it inherits no handle and has no console.
bool run_isolated(const IsolatedTask& task, std::string_view input, double seconds,
                  const ResultConsumer& consume, std::string* err);

// For a task, in its child: readies the child's heap for one large burst of allocations, such
// as an importer reading a big file. About `bytes` (at most 1 GiB) are set aside at the heap's
// end in one piece, advised for large pages, and kept; every later block, however large, is
// taken from the heap rather than mapped on its own. Where each page fault is dear (virtual
// machines) this makes an allocation-heavy import several times faster; memory is only used as
// it is touched. The child's heap is never given back, which costs nothing in a process that
// ends after its task. True when the heap was set aside (Linux with glibc's allocator); false,
// changing nothing, elsewhere: Windows, other allocators, or a heap that cannot grow there.
bool set_aside_heap_in_large_pages(std::size_t bytes);

// The hook for main, before anything else runs:
//   if (ostrel::is_isolated_child(argc, argv)) return ostrel::run_isolated_child(argc, argv);
// True when this process is a child that run_isolated started (Windows: argv[1] is the hidden
// argument); always false on POSIX, where the child is a fork and main never sees it.
bool is_isolated_child(int argc, char** argv);

// Runs the task that the arguments name, on the input that the parent sends, sends the result
// back as it is written, and returns the process's exit status: 0 when the result went out
// whole, another small number when the arguments, the parent's pipes or the sending failed or
// the task ran out of memory. Call it only when is_isolated_child is true.
int run_isolated_child(int argc, char** argv);

}  // namespace ostrel
