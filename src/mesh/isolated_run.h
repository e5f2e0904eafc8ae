// Running a hostile-input task in a child process, so that a memory fault ends only the task.
#pragma once

#include <string>

namespace ostrel {

// The task: fills *result with the bytes to hand back. It must catch what it throws.
using IsolatedWork = void (*)(const void* context, std::string* result);

// True where run_isolated runs the task in a child process (POSIX: fork); false where it runs
// it in this process (Windows, for now: a child there needs the program to start itself with a
// hidden argument, which only main can offer).
bool runs_isolated();

// Runs work(context, result) in a child process and hands back the child's result bytes, sent
// through a pipe with their length in front and checked on arrival. The child ends with _exit:
// no atexit handler, stream flush or destructor of this process runs twice. A child still
// running after seconds is killed: importers have loops that a damaged file sends round
// forever. Returns false with *err when there is no whole result: "the importer crashed" when
// the child died by a signal, "the importer took longer than N s" when it was killed for time,
// "the importer ended without a result" when it ended early otherwise, or the system's message
// when no pipe or process could be made. May throw std::bad_alloc (the result's buffer).
bool run_isolated(IsolatedWork work, const void* context, double seconds, std::string* result,
                  std::string* err);

}  // namespace ostrel
