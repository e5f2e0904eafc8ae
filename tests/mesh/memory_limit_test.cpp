// Running out of memory in the importer: assimp catches std::bad_alloc itself and keeps only
// its text, which read_mesh turns into the out-of-memory flag. The test runs under an
// address-space limit set in a child process of its own, so the test program keeps its memory.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "mesh/isolated_run.h"
#include "mesh_files.h"
#include "mesh/mesh_reader.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ADDRESS_SANITIZER 1
#endif
#endif

namespace ostrel {
namespace {

// Reads the file under a 1 GiB address-space limit; hands back "1" or "0" for the flag, then
// the message.
void read_under_limit(std::string_view path, ResultWriter* result) {
    std::string text;
    const rlimit limit{1u << 30, 1u << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        text = "setrlimit failed";
    } else {
        MeshFile mesh;
        std::string err;
        bool out_of_memory = false;
        const bool read =
            read_mesh(std::string(path), MeshReadOptions(), &mesh, &err, &out_of_memory);
        text = read ? "read" : (out_of_memory ? "1" : "0") + err;
    }
    const std::uint64_t length = text.size();
    result->write(&length, sizeof length);
    result->write(text.data(), text.size());
}

const IsolatedTask kReadUnderLimit("test-read-under-limit", read_under_limit);

bool receive(ResultReader& in, std::string* text) {
    std::uint64_t length = 0;
    if (!in.read(&length, sizeof length) || length > 4096) return false;
    text->resize(static_cast<std::size_t>(length));
    return in.read(text->data(), text->size());
}

TEST(MeshMemory, ImporterOutOfMemoryIsFlagged) {
#ifdef OSTREL_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    test::MeshFolder folder;
    // Two thousand million vertices declared, twelve bytes given.
    const std::string path = folder.write(
        "huge.ply",
        "ply\nformat binary_little_endian 1.0\nelement vertex 2000000000\nproperty float x\n"
        "property float y\nproperty float z\nend_header\nabcdabcdabcd");
    std::string result;
    std::string err;
    ASSERT_TRUE(run_isolated(
        kReadUnderLimit, path, 60, [&result](ResultReader& in) { return receive(in, &result); },
        &err))
        << err;
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result[0], '1') << result;
    EXPECT_NE(result.find("bad_alloc"), std::string::npos) << result;
}

}  // namespace
}  // namespace ostrel
