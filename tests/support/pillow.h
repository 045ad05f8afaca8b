// Pillow as an independent reader of the files the codecs write: Debian's /usr/bin/python3
// with python3-pil runs a short script on one file, and the test reads what it printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velura::testing {

// True when Debian's Python has Pillow (with its PSD plugin).
inline bool PillowAvailable()
{
    return std::filesystem::exists("/usr/bin/python3")
           && std::system("/usr/bin/python3 -c 'import PIL.PsdImagePlugin' >/dev/null 2>&1") == 0;
}

// Runs script (Python, with the file as sys.argv[1]) and returns its standard output; nothing
// when Pillow is missing or the script failed.
inline std::optional<std::string> RunPillow(const std::string& script, const std::filesystem::path& file)
{
    if (!PillowAvailable())
        return std::nullopt;
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    if (::pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

} // namespace velura::testing
