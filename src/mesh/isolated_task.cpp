// The tasks that an isolated child can run, found by name: a list linked through the task
// objects themselves as they are made at start-up.
#include "mesh/isolated_run.h"

namespace ostrel {
namespace {

// Constant-initialised, so it is empty before any task's constructor runs, whatever the order
// in which the program's source files are initialised.
constinit const IsolatedTask* g_first_task = nullptr;

}  // namespace

IsolatedTask::IsolatedTask(const char* name, IsolatedWork work)
    : name_(name), work_(work), next_(g_first_task) {
    g_first_task = this;
}

const IsolatedTask* IsolatedTask::find(std::string_view name) {
    for (const IsolatedTask* task = g_first_task; task != nullptr; task = task->next_) {
        if (name == task->name_) return task;
    }
    return nullptr;
}

}  // namespace ostrel
