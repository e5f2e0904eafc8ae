// Running a hostile-input task in a child process, so that a memory fault ends only the task.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The task: reads its input bytes and fills *result with the bytes to hand back. It must catch
// what it throws.
using IsolatedWork = void (*)(std::string_view input, std::string* result);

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

// Runs task.work()(input, result) in a child process and hands back the child's result bytes,
// sent through a pipe with their length in front and checked on arrival. A child still running
// after seconds is killed: importers have loops that a damaged file sends round forever.
// Returns false with *err when there is no whole result: "the importer crashed" when the child
// died abnormally (POSIX: by a signal; Windows: an exception's status such as 0xC0000005, or
// the C runtime's abort), "the importer took longer than N s" when it was killed for time,
// "the importer ended without a result" when it ended early otherwise, or the system's message
// when no pipe or process could be made. May throw std::bad_alloc (the result's buffer).
//
// POSIX: the child is a fork and ends with _exit, so no atexit handler, stream flush or
// destructor of this process runs twice. Windows: the child is this program's own file
// (GetModuleFileNameW) started with a hidden first argument, whose main must hand it to
// run_isolated_child; it inherits no handle and has no console.
bool run_isolated(const IsolatedTask& task, std::string_view input, double seconds,
                  std::string* result, std::string* err);

// The hook for main, before anything else runs:
//   if (ostrel::is_isolated_child(argc, argv)) return ostrel::run_isolated_child(argc, argv);
// True when this process is a child that run_isolated started (Windows: argv[1] is the hidden
// argument); always false on POSIX, where the child is a fork and main never sees it.
bool is_isolated_child(int argc, char** argv);

// Runs the task that the arguments name, on the input that the parent sends, sends the result
// back, and returns the process's exit status: 0 when the result went out whole, another small
// number when the arguments, the parent's pipes or the sending failed. Call it only when
// is_isolated_child is true.
int run_isolated_child(int argc, char** argv);

}  // namespace ostrel
