// Isolated runs: the input and the child's result handed over whole (also from several threads
// at once), a crash, an abort and an early end told apart, a hang killed at the time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mesh/isolated_run.h"

namespace ostrel {
namespace {

// The reference for echo_changed: each byte turned, the order reversed.
std::string changed(std::string_view input) {
    std::string result(input.rbegin(), input.rend());
    for (char& c : result) c = static_cast<char>(c ^ 0x5a);
    return result;
}

void echo_changed(std::string_view input, std::string* result) { *result = changed(input); }

void crash_by_signal(std::string_view, std::string* result) {
    *result = "never sent";
    std::raise(SIGSEGV);
}

// A write to an address no process maps: an access violation (0xC0000005) on Windows, SIGSEGV
// on POSIX. The address is read from a volatile so the compiler cannot see the fault coming.
volatile std::uintptr_t g_unmapped_address = 16;
void crash_by_access(std::string_view, std::string* result) {
    *result = "never sent";
    *reinterpret_cast<volatile int*>(g_unmapped_address) = 1;
}

void abort_run(std::string_view, std::string*) { std::abort(); }

void end_early(std::string_view, std::string*) { std::_Exit(0); }

void hang(std::string_view, std::string*) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

const IsolatedTask kEcho("test-echo-changed", echo_changed);
const IsolatedTask kCrashBySignal("test-crash-by-signal", crash_by_signal);
const IsolatedTask kCrashByAccess("test-crash-by-access", crash_by_access);
const IsolatedTask kAbort("test-abort", abort_run);
const IsolatedTask kEndEarly("test-end-early", end_early);
const IsolatedTask kHang("test-hang", hang);

// size bytes that no short period repeats, different for each seed.
std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u + seed;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST(IsolatedRun, InputAndResultHandedOverWhole) {
    // Larger than a pipe holds at once, so parent and child must take turns both ways.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5'000'000}}) {
        const std::string input = pattern(size, 1);
        std::string result;
        std::string err;
        ASSERT_TRUE(run_isolated(kEcho, input, 10, &result, &err)) << err;
        EXPECT_EQ(result, changed(input)) << size;
    }
}

TEST(IsolatedRun, RunsFromSeveralThreadsAtOnce) {
    // The worker pool imports several files at once: each child gets its own input and hands
    // back its own result, and no child holds another's pipe open.
    constexpr unsigned kThreads = 4;
    constexpr int kRunsEach = 3;
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int run = 0; run < kRunsEach; ++run) {
                const std::string input = pattern(1'500'000 + t * 1000 + run, t * 10 + run);
                std::string result;
                std::string err;
                if (!run_isolated(kEcho, input, 30, &result, &err)) {
                    failures[t] += "run " + std::to_string(run) + ": " + err + "; ";
                } else if (result != changed(input)) {
                    failures[t] += "run " + std::to_string(run) + ": wrong result; ";
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (unsigned t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

TEST(IsolatedRun, CrashAbortAndEarlyEndAreFailures) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    const struct {
        const IsolatedTask& task;
        const char* err;
    } kCases[] = {
        {kCrashBySignal, "the importer crashed"},
        {kCrashByAccess, "the importer crashed"},
        {kAbort, "the importer crashed"},
        {kEndEarly, "the importer ended without a result"},
    };
    for (const auto& c : kCases) {
        std::string result = "untouched";
        std::string err;
        EXPECT_FALSE(run_isolated(c.task, "input", 10, &result, &err)) << c.task.name();
        EXPECT_EQ(err, c.err) << c.task.name();
        EXPECT_EQ(result, "untouched") << c.task.name();
    }
    // The process goes on, and the next run works.
    std::string result;
    std::string err;
    EXPECT_TRUE(run_isolated(kEcho, "abc", 10, &result, &err)) << err;
    EXPECT_EQ(result, changed("abc"));
}

TEST(IsolatedRun, HangIsKilledAtTheTimeLimit) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    std::string result;
    std::string err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(run_isolated(kHang, "", 0.25, &result, &err));
    EXPECT_EQ(err, "the importer took longer than 0.25 s");
    // The kill does not wait for the task: well under the second the task sleeps at a time
    // would already tell, but a busy machine may start the child slowly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(IsolatedRun, TasksAreFoundByName) {
    EXPECT_EQ(IsolatedTask::find("test-echo-changed"), &kEcho);
    EXPECT_EQ(IsolatedTask::find("test-hang"), &kHang);
    const IsolatedTask* import = IsolatedTask::find("mesh-import");
    ASSERT_NE(import, nullptr);
    EXPECT_EQ(import->name(), std::string("mesh-import"));
    EXPECT_EQ(IsolatedTask::find("test-echo"), nullptr);
    EXPECT_EQ(IsolatedTask::find(""), nullptr);
}

}  // namespace
}  // namespace ostrel
