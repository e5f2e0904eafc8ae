// A private temporary folder under /tmp for one test, removed with everything in it.
#pragma once

#include <string>

namespace ostrel::test {

class TempDir {
public:
    TempDir();  // creates /tmp/ostrel_e2e_XXXXXX; path() is empty if that failed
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
