// psd-tools as an independent reader of layered PSD files: Debian's python3-psd-tools reads
// each layer's channels by their ids, where Pillow does not.
#pragma once

#include "support/python_script.h"

namespace velura::testing {

// True when Debian's Python has psd-tools; asked once.
inline bool PsdToolsAvailable()
{
    static const bool available = PythonHasModule("psd_tools");
    return available;
}

// Runs script (Python without double quotes, the file as sys.argv[1]) and returns its
// standard output; nothing when psd-tools is missing or the script failed.
inline std::optional<std::string> RunPsdTools(const std::string& script, const std::filesystem::path& file)
{
    if (!PsdToolsAvailable())
        return std::nullopt;
    return RunPythonScript(script, file);
}

} // namespace velura::testing
