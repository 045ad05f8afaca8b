// Pillow as an independent reader of the files the codecs write (Debian's python3-pil).
#pragma once

#include "support/python_script.h"

namespace velura::testing {

// True when Debian's Python has Pillow (with its PSD plugin); asked once.
inline bool PillowAvailable()
{
    static const bool available = PythonHasModule("PIL.PsdImagePlugin");
    return available;
}

// Runs script (Python, with the file as sys.argv[1]) and returns its standard output; nothing
// when Pillow is missing or the script failed.
inline std::optional<std::string> RunPillow(const std::string& script, const std::filesystem::path& file)
{
    if (!PillowAvailable())
        return std::nullopt;
    return RunPythonScript(script, file);
}

} // namespace velura::testing
