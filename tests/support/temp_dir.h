// A private temporary folder for one test, removed with everything in it.
#pragma once

#include <string>

namespace ostrel::test {

class TempDir {
public:
    // Creates /tmp/ostrel_e2e_XXXXXX, or ostrel_e2e_<random> in the temporary folder on
    // Windows, where path() has forward slashes; path() is empty if that failed.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + relative
    std::string file(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace ostrel::test
