// Standard output and standard error of velura-cli. File names travel as the bytes the user
// gave or the system holds, so everything is written as bytes: a std::string or a path as it
// is, a QString made from the command line as the bytes it came from (see arguments.h).
#pragma once

#include <QString>

class QJsonObject;

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace velura::cli {

class Output {
public:
    explicit Output(std::FILE* file) : file_(file) {}
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    Output& operator<<(std::string_view bytes);
    Output& operator<<(const char* bytes) { return *this << std::string_view(bytes); }
    Output& operator<<(const std::string& bytes) { return *this << std::string_view(bytes); }
    Output& operator<<(const std::filesystem::path& file) { return *this << std::string_view(file.native()); }
    Output& operator<<(const QString& text);
    Output& operator<<(char c) { return *this << std::string_view(&c, 1); }
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, bool>)
    Output& operator<<(T value)
    {
        return *this << std::to_string(value);
    }
    void Flush() { std::fflush(file_); }

private:
    std::FILE* file_;
};

// A JSON object, indented, as UTF-8.
void PrintJson(Output& out, const QJsonObject& object);

} // namespace velura::cli
