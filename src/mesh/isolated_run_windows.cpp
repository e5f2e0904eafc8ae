// Isolated runs on Windows, for now in this process: the task runs directly, so an importer
// fault ends the whole program there, and a hang hangs it (there is no time limit). A child of
// our own needs the program to start itself with a hidden argument that main hands to the task
// (CreateProcess on our own path, the input on the command line, the result on a pipe), which
// main does not offer yet.
#include "mesh/isolated_run.h"

namespace ostrel {

bool runs_isolated() { return false; }

bool run_isolated(IsolatedWork work, const void* context, double, std::string* result,
                  std::string*) {
    result->clear();
    work(context, result);
    return true;
}

}  // namespace ostrel
