// File-system services of the operating system: the per-user local data folder, folder
// creation, bounded reading of small files and writing through a temporary file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velura {

// The per-user local data folder: on Linux $XDG_DATA_HOME, or ~/.local/share without it.
std::filesystem::path LocalDataFolder();

// Creates the folder with every missing parent; throws FileError when it cannot.
void EnsureFolder(const std::filesystem::path& folder);

// The whole content of a regular file of at most maxBytes bytes. Anything else (missing,
// a directory, a FIFO, a device, too large, unreadable) yields nothing, without blocking.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::size_t maxBytes);

// Writes bytes to a temporary file beside the target and renames it over the target, so an
// interrupted write leaves the previous file intact. Throws FileError naming the file and
// the reason on any failure; no partial file is left behind.
void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The file name without its folder, as the status bar shows it.
std::string FileNameOnly(const std::filesystem::path& file);

// The extension that chooses a reader or writer: the characters of the file name from its
// last "." to the end, the dot included, with A-Z in lower case ("photo.JPG" gives ".jpg");
// empty when the name has no dot.
std::string LowerExtension(const std::filesystem::path& file);

} // namespace velura
