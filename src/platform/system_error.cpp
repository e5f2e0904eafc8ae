// The system's error codes, as the C library numbers them on both systems, behind named
// conditions; and the path separators.
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace ostrel {

// Each condition compares one stored errno value, and EIO stands in for zero both when last()
// captures it and when message() words it. Call last() before anything else can change errno.
SystemError SystemError::last() { return SystemError(errno != 0 ? errno : EIO); }

SystemError SystemError::out_of_memory() { return SystemError(ENOMEM); }

SystemError SystemError::io_error() { return SystemError(EIO); }

SystemError SystemError::access_denied() { return SystemError(EACCES); }

std::string SystemError::message() const { return std::strerror(code_ != 0 ? code_ : EIO); }

bool SystemError::file_exists() const { return code_ == EEXIST; }

bool SystemError::broken_pipe() const { return code_ == EPIPE; }

bool SystemError::no_such_file() const { return code_ == ENOENT; }

bool SystemError::refuses_new_file() const {
    return code_ == EACCES || code_ == EPERM || code_ == ENOENT || code_ == ENOTDIR ||
           code_ == ENAMETOOLONG;
}

// EACCES and EPERM satisfy refuses_new_file() too, but EROFS counts only here.
bool SystemError::folder_refuses_writing() const {
    return code_ == EACCES || code_ == EPERM || code_ == EROFS;
}

// Counting i one past the character examined keeps the unsigned index from wrapping; "a/bc" gives
// 2, and a trailing separator gives path.size().
std::size_t last_component_start(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (is_path_separator(path[i - 1])) return i;
    }
    return 0;
}

}  // namespace ostrel
