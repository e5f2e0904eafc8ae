// Isolated runs: the child's result handed back whole, a crash and an early end told apart.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "mesh/isolated_run.h"

namespace ostrel {
namespace {

void echo_large(const void* context, std::string* result) {
    const auto size = *static_cast<const std::size_t*>(context);
    result->resize(size);
    for (std::size_t i = 0; i < size; ++i) (*result)[i] = static_cast<char>(i * 31 % 251);
}

void crash(const void*, std::string* result) {
    *result = "never sent";
    std::raise(SIGSEGV);
}

void end_early(const void*, std::string*) { std::_Exit(0); }

void abort_run(const void*, std::string*) { std::abort(); }

void hang(const void*, std::string*) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

TEST(IsolatedRun, ResultHandedBackWhole) {
    // Larger than a pipe holds at once, so parent and child must take turns.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{5'000'000}}) {
        std::string result;
        std::string err;
        ASSERT_TRUE(run_isolated(echo_large, &size, 10, &result, &err)) << err;
        std::string expected;
        echo_large(&size, &expected);
        EXPECT_EQ(result, expected);
    }
}

TEST(IsolatedRun, CrashAndEarlyEndAreFailures) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    const struct {
        IsolatedWork work;
        const char* err;
    } kCases[] = {
        {crash, "the importer crashed"},
        {abort_run, "the importer crashed"},
        {end_early, "the importer ended without a result"},
    };
    for (const auto& c : kCases) {
        std::string result;
        std::string err;
        EXPECT_FALSE(run_isolated(c.work, nullptr, 10, &result, &err));
        EXPECT_EQ(err, c.err);
    }
    // The process goes on, and the next run works.
    const std::size_t size = 3;
    std::string result;
    std::string err;
    EXPECT_TRUE(run_isolated(echo_large, &size, 10, &result, &err));
    EXPECT_EQ(result.size(), 3u);
}

TEST(IsolatedRun, HangIsKilledAtTheTimeLimit) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    std::string result;
    std::string err;
    EXPECT_FALSE(run_isolated(hang, nullptr, 0.25, &result, &err));
    EXPECT_EQ(err, "the importer took longer than 0.25 s");
}

}  // namespace
}  // namespace ostrel
