// The exception every file-system or codec failure raises: it names the file and the reason,
// so the command that catches it can show both to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace velura {

class FileError : public std::runtime_error {
public:
    FileError(std::string file, std::string reason)
        : std::runtime_error(file + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}
    const std::string& file() const noexcept { return file_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

} // namespace velura
