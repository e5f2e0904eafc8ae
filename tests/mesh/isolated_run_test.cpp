// Isolated runs: the input and the child's result handed over whole (also in pieces, and from
// several threads at once), a crash, an abort and an early end told apart, a short, a long and
// a refused result told apart, running out of memory thrown, a hang killed at the time limit;
// a child's heap set aside for an import, and left as it was when it cannot be.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "mesh/isolated_run.h"
#include "platform/sanitizers.h"
#include "support/memory_map.h"

namespace ostrel {
namespace {

// The reference for echo_changed: each byte turned, the order reversed.
std::string changed(std::string_view input) {
    std::string result(input.rbegin(), input.rend());
    for (char& c : result) c = static_cast<char>(c ^ 0x5a);
    return result;
}

// A result as the tests send it: its length as 8 bytes, then its bytes.
void send(ResultWriter* result, std::string_view bytes) {
    const std::uint64_t length = bytes.size();
    result->write(&length, sizeof length);
    result->write(bytes.data(), bytes.size());
}

void echo_changed(std::string_view input, ResultWriter* result) {
    send(result, changed(input));
}

// The result sent in pieces of every size from 1 byte up, as a mesh's records are.
void echo_in_pieces(std::string_view input, ResultWriter* result) {
    const std::string bytes = changed(input);
    const std::uint64_t length = bytes.size();
    result->write(&length, sizeof length);
    for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
        piece = std::min(piece, bytes.size() - at);
        result->write(bytes.data() + at, piece);
    }
}

void crash_by_signal(std::string_view, ResultWriter* result) {
    send(result, "never sent whole");
    std::raise(SIGSEGV);
}

// A write to an address no process maps: an access violation (0xC0000005) on Windows, SIGSEGV
// on POSIX. The address is read from a volatile so the compiler cannot see the fault coming.
volatile std::uintptr_t g_unmapped_address = 16;
void crash_by_access(std::string_view, ResultWriter* result) {
    send(result, "never sent whole");
    *reinterpret_cast<volatile int*>(g_unmapped_address) = 1;
}

void abort_run(std::string_view, ResultWriter*) { std::abort(); }

void end_early(std::string_view, ResultWriter*) { std::_Exit(0); }

void hang(std::string_view, ResultWriter*) {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Announces more than it sends, and ends normally.
void send_short(std::string_view, ResultWriter* result) {
    const std::uint64_t length = 1000;
    result->write(&length, sizeof length);
    result->write("ten bytes.", 10);
}

// A whole result with bytes after it.
void send_more(std::string_view, ResultWriter* result) {
    send(result, "abc");
    result->write("more", 4);
}

// Far more than a pipe holds, announced as an impossible length: the parent refuses it at
// once, while the child is still writing.
void send_endless(std::string_view, ResultWriter* result) {
    const std::uint64_t length = UINT64_MAX;
    result->write(&length, sizeof length);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 4096; ++i) result->write(block.data(), block.size());
}

void run_out_of_memory(std::string_view, ResultWriter* result) {
    send(result, "partly");
    throw std::bad_alloc();
}

#if !defined(_WIN32)
// Where the block lies: "heap" below the heap's end, "mapped" elsewhere.
std::string place_of(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) < reinterpret_cast<std::uintptr_t>(sbrk(0))
               ? "heap"
               : "mapped";
}

// Whether the system backs the mapping that holds the block with large pages where it can.
std::string large_pages_of(const void* block) {
    const test::Mapping mapping = test::mapping_of(block);
    if (!mapping.found) return "unknown";
    return mapping.large_pages ? "large" : "small";
}
#endif

// Sets aside the heap (as much as the input says, in MiB; the address space limited to the
// program's own and 64 MiB more when the input begins with '-'), then takes a 40 MiB block,
// more than the allocator ever serves from the heap by default, and writes all of it.
// Sends "set <0|1>" and, on POSIX, where the block lay, whether its pages may be large, and
// whether the heap kept its end once the block was freed.
void set_aside_then_allocate(std::string_view input, ResultWriter* result) {
    std::string report;
#if !defined(_WIN32)
    if (!input.empty() && input.front() == '-') {
        input.remove_prefix(1);
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        const rlim_t own = static_cast<rlim_t>(pages) * static_cast<rlim_t>(getpagesize());
        const rlimit limit{own + (rlim_t{64} << 20), own + (rlim_t{64} << 20)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) report = "setrlimit failed ";
    }
#endif
    const std::size_t mib = std::strtoul(std::string(input).c_str(), nullptr, 10);
    const bool set = set_aside_heap_in_large_pages(mib << 20);
    report += set ? "set 1" : "set 0";
#if !defined(_WIN32)
    constexpr std::size_t kBlock = std::size_t{40} << 20;
    void* block = std::malloc(kBlock);
    if (block == nullptr) {
        report += " no block";
    } else {
        std::memset(block, 1, kBlock);
        // The block's first bytes may share a page with what lay before the set-aside block.
        report += " " + place_of(block) + " " +
                  large_pages_of(static_cast<char*>(block) + kBlock / 2);
        const void* end = sbrk(0);
        std::free(block);
        report += sbrk(0) == end ? " kept" : " given back";
    }
#endif
    send(result, report);
}

const IsolatedTask kEcho("test-echo-changed", echo_changed);
const IsolatedTask kEchoInPieces("test-echo-in-pieces", echo_in_pieces);
const IsolatedTask kCrashBySignal("test-crash-by-signal", crash_by_signal);
const IsolatedTask kCrashByAccess("test-crash-by-access", crash_by_access);
const IsolatedTask kAbort("test-abort", abort_run);
const IsolatedTask kEndEarly("test-end-early", end_early);
const IsolatedTask kHang("test-hang", hang);
const IsolatedTask kSendShort("test-send-short", send_short);
const IsolatedTask kSendMore("test-send-more", send_more);
const IsolatedTask kSendEndless("test-send-endless", send_endless);
const IsolatedTask kOutOfMemory("test-out-of-memory", run_out_of_memory);
const IsolatedTask kSetAside("test-set-aside", set_aside_then_allocate);

// Reads a result that send wrote into *result, refusing a length past 64 MiB before reading on.
bool receive(ResultReader& in, std::string* result) {
    std::uint64_t length = 0;
    if (!in.read(&length, sizeof length) || length > (std::uint64_t{64} << 20)) return false;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!in.read(bytes.data(), bytes.size())) return false;
    *result = std::move(bytes);
    return true;
}

bool run_receiving(const IsolatedTask& task, std::string_view input, double seconds,
                   std::string* result, std::string* err) {
    return run_isolated(
        task, input, seconds, [result](ResultReader& in) { return receive(in, result); }, err);
}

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
        ASSERT_TRUE(run_receiving(kEcho, input, 10, &result, &err)) << err;
        EXPECT_EQ(result, changed(input)) << size;
    }
}

TEST(IsolatedRun, ResultWrittenInPiecesArrivesWhole) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{3'000'000}}) {
        const std::string input = pattern(size, 2);
        std::string result;
        std::string err;
        ASSERT_TRUE(run_receiving(kEchoInPieces, input, 10, &result, &err)) << err;
        EXPECT_EQ(result, changed(input)) << size;
    }
}

// What the parent makes of a result that is short, too long or refused: a clean failure that
// says which, with nothing taken from it; a refused child is ended at once, not at the limit.
TEST(IsolatedRun, ShortLongAndRefusedResultsAreFailures) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    const struct {
        const IsolatedTask& task;
        const char* err;
    } kCases[] = {
        {kSendShort, "the importer ended without a result"},
        {kSendMore, "the importer's result is damaged"},
        {kSendEndless, "the importer's result is damaged"},
    };
    for (const auto& c : kCases) {
        std::string result = "untouched";
        std::string err;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(run_receiving(c.task, "input", 120, &result, &err)) << c.task.name();
        EXPECT_EQ(err, c.err) << c.task.name();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
            << c.task.name();
        if (c.task.name() != std::string("test-send-more")) {
            EXPECT_EQ(result, "untouched") << c.task.name();
        }
    }
}

// A child that runs out of memory: the parent throws std::bad_alloc, as when it runs out
// itself, and the next run works.
TEST(IsolatedRun, ChildOutOfMemoryIsThrown) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    std::string result;
    std::string err;
    EXPECT_THROW(run_receiving(kOutOfMemory, "", 10, &result, &err), std::bad_alloc);
    // The parent's consumer running out is thrown the same way, after the child is ended.
    EXPECT_THROW(run_isolated(
                     kEcho, "abc", 10,
                     [](ResultReader&) -> bool { throw std::bad_alloc(); }, &err),
                 std::bad_alloc);
    EXPECT_TRUE(run_receiving(kEcho, "abc", 10, &result, &err)) << err;
    EXPECT_EQ(result, changed("abc"));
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
                if (!run_receiving(kEcho, input, 30, &result, &err)) {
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
        EXPECT_FALSE(run_receiving(c.task, "input", 10, &result, &err)) << c.task.name();
        EXPECT_EQ(err, c.err) << c.task.name();
        EXPECT_EQ(result, "untouched") << c.task.name();
    }
    // The process goes on, and the next run works.
    std::string result;
    std::string err;
    EXPECT_TRUE(run_receiving(kEcho, "abc", 10, &result, &err)) << err;
    EXPECT_EQ(result, changed("abc"));
}

TEST(IsolatedRun, HangIsKilledAtTheTimeLimit) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    std::string result;
    std::string err;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(run_receiving(kHang, "", 0.25, &result, &err));
    EXPECT_EQ(err, "the importer took longer than 0.25 s");
    // The kill does not wait for the task: well under the second the task sleeps at a time
    // would already tell, but a busy machine may start the child slowly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// Whether this build sets a child's heap aside: Linux with glibc's allocator, not under a
// sanitizer (which brings an allocator of its own).
#if defined(__linux__) && defined(__GLIBC__) && !defined(OSTREL_SANITIZED_ALLOCATOR)
constexpr bool kSetsAside = true;
#else
constexpr bool kSetsAside = false;
#endif

TEST(IsolatedRun, HeapSetAsideServesLargeBlocksAndIsKept) {
    if (!runs_isolated()) GTEST_SKIP() << "this system runs the task in-process";
    std::string result;
    std::string err;
    ASSERT_TRUE(run_receiving(kSetAside, "256", 10, &result, &err)) << err;
    if (!kSetsAside) {
        EXPECT_EQ(result.substr(0, 5), "set 0");  // and nothing else changed
        return;
    }
    std::istringstream words(result);
    std::string set, one, place, pages, end;
    words >> set >> one >> place >> pages >> end;
    EXPECT_EQ(set + " " + one, "set 1") << result;
    EXPECT_EQ(place, "heap") << result;  // not mapped on its own, as a 40 MiB block would be
    if (test::large_pages_offered()) {
        EXPECT_EQ(pages, "large") << result;
    }
    EXPECT_EQ(end, "kept") << result;
}

TEST(IsolatedRun, HeapThatCannotBeSetAsideIsLeftAsItWas) {
    if (!runs_isolated() || !kSetsAside) GTEST_SKIP() << "no heap is set aside here";
    std::string result;
    std::string err;
    // 512 MiB cannot be had within 64 MiB more address space: the allocator keeps mapping
    // large blocks on their own, and gives them back when they are freed.
    ASSERT_TRUE(run_receiving(kSetAside, "-512", 10, &result, &err)) << err;
    EXPECT_EQ(result.substr(0, 12), "set 0 mapped") << result;
    EXPECT_NE(result.find("kept"), std::string::npos) << result;  // the heap's end never moved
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
