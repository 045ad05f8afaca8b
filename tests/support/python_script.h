// Debian's /usr/bin/python3 as an independent reader: a short script runs on one file, and the
// test reads what it printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace velura::testing {

// True when Debian's Python can import module.
inline bool PythonHasModule(const std::string& module)
{
    return std::filesystem::exists("/usr/bin/python3")
           && std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

// Runs script (Python without double quotes, the file as sys.argv[1]) and returns its standard
// output; nothing when the script failed.
inline std::optional<std::string> RunPythonScript(const std::string& script, const std::filesystem::path& file)
{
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
