// A fresh folder per test (mkdtemp, or a random name in Windows's temp folder), removed whole.
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace ostrel::test {
namespace {

#ifdef _WIN32
// GetTempPath's folder, with forward slashes so that the paths built on it read alike on
// every platform. create_directory fails on a name already taken: the first free one wins.
std::string make_temp_folder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return "";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("ostrel_e2e_" + std::to_string(random() % 1000000000000u));
        if (std::filesystem::create_directory(candidate, error)) {
            return candidate.generic_string();
        }
    }
    return "";
}
#else
std::string make_temp_folder() {
    std::string pattern = "/tmp/ostrel_e2e_XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) != nullptr ? buffer.data() : "";
}
#endif

}  // namespace

TempDir::TempDir() : path_(make_temp_folder()) {}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ignored;
#ifndef _WIN32
    // A test may have left a folder without permissions; give them back first so that the
    // removal does not depend on running as root.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            chmod(it->path().c_str(), 0700);
        }
    }
#endif
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

}  // namespace ostrel::test
