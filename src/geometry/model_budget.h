// What reading a model costs in memory, weighed against the memory budget before the readers
// allocate the model, and the cap on the names a model file gives its objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velura {

// The peak memory one face of a loaded model costs: the face as read (216 bytes), then
// either the corner index the smoothed normals are found with (some 70 bytes a corner while
// it lives) or the turned copy of the model the program shows, and the reader's word views.
// Measured peaks run from 420 to 640 bytes a face; the larger figure is taken.
inline constexpr std::uint64_t LoadBytesPerFace = 640;

// What loading a model of this many faces takes, with the reader's other working memory.
constexpr std::uint64_t ModelLoadBytes(std::uint64_t faces, std::uint64_t workingBytes) noexcept
{
    return faces * LoadBytesPerFace + workingBytes;
}

// Nothing when needBytes fits the budget; otherwise the refusal to show, naming the file
// (when there is one), what needs the memory ("loading this model") and how much.
std::optional<std::string> RefuseOverBudget(std::string_view file, std::string_view what, std::uint64_t needBytes);

// The refusal of a file whose bytes alone exceed the budget, before they are read; nothing
// when they fit or the size cannot be told (the read then reports what is wrong).
std::optional<std::string> RefuseFileOverBudget(const std::filesystem::path& file);

// Names of objects and materials longer than this are cut to it: a longer name helps
// nobody, and every copy of it costs its whole length again.
inline constexpr std::size_t MaxNameBytes = std::size_t{64} << 10;

// The name, cut to MaxNameBytes when longer; a cut never splits a UTF-8 sequence.
std::string_view CapName(std::string_view name) noexcept;

// The warning shown after a read that cut names.
std::string NamesCutWarning(std::string_view file, std::size_t names);

} // namespace velura
