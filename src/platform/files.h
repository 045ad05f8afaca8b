// File-system services of the operating system: the per-user local data folder, folder
// creation, bounded reading of small files with the reason when they cannot be read, and
// writing through a temporary file that a commit makes visible whole under a free name.
#pragma once

#include "platform/block_pool.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velura {

// The per-user local data folder: on Linux $XDG_DATA_HOME, or ~/.local/share without it.
// Names that are not UTF-8 come back byte for byte.
std::filesystem::path LocalDataFolder();

// Creates the folder with every missing parent; throws FileError when it cannot.
void EnsureFolder(const std::filesystem::path& folder);

// The whole content of a regular file of at most maxBytes bytes. Anything else (missing,
// a directory, a FIFO, a device, too large, unreadable) yields nothing, without blocking.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::size_t maxBytes);

// The same bytes in a block of their own that is not zeroed first: a block of megabytes is
// read on all cores a huge page at a time, each reading thread taking the page faults of its
// own pages as it writes them, so a file of many megabytes costs no pass before its read.
// size is the count read.
struct TFileBytes {
    TBlockArray<char> data; // a kept block (platform/block_pool.h)
    std::size_t size = 0;
};
std::optional<TFileBytes> ReadSmallFileBytes(const std::filesystem::path& file, std::size_t maxBytes);

// The same as ReadSmallFile, or a FileError naming the file and saying why it cannot be read
// (see ReadFailureReason).
std::string ReadFileOrThrow(const std::filesystem::path& file, std::size_t maxBytes);

// Why ReadSmallFile gives nothing for the file, in words a user can act on: "no such file",
// "is a folder", "is not a regular file", "too many levels of symbolic links", "permission
// denied", "the file is larger than 1 GiB" (for maxBytes of 1 GiB), or the system's reason.
std::string ReadFailureReason(const std::filesystem::path& file, std::size_t maxBytes);

// How a finished file takes its name.
enum class SaveRule {
    Replace,      // the name asked for, over any file of that name (through a symbolic link)
    KeepExisting, // the first free name of its numbering (see NumberedFileName); never replaces
};

// Candidate `attempt` of the numbering of a name, given without its extension, and the
// extension with its dot: attempt 0 is base + ext itself, then "tex" + ".png" gives
// "tex_001.png", "tex_002.png", ... (at least three digits); a base that already ends in "_"
// and three digits above 000 counts on from there ("tex_001" gives "tex_002.png" first).
std::filesystem::path NumberedFileName(const std::filesystem::path& base, std::string_view ext, int attempt);

// A file on its way to the disk: its bytes go to a temporary file in the folder of the name
// asked for, which only Commit makes visible, whole, under a name. Until then, and when it
// is dropped uncommitted (a failed or interrupted save), nothing shows under that name and
// the temporary file is removed.
class PendingFile {
public:
    // Creates the temporary file; throws FileError naming target and the reason.
    explicit PendingFile(std::filesystem::path target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::filesystem::path& Target() const noexcept { return target_; }
    // For a codec that writes straight into the file; stays open until Commit.
    int Descriptor() const noexcept { return fd_; }
    // Appends bytes; throws FileError naming the target and the reason (a full disk, ...).
    void Write(std::string_view bytes);

    // Flushes the file to the disk and gives it its name by the rule: with KeepExisting the
    // first candidate of the target's numbering (base: the target without its extension)
    // that no entry of the folder holds, taken atomically, so that saves running at the same
    // time each get their own file. The name written; throws FileError naming the file and
    // the reason, and then nothing is left.
    std::filesystem::path Commit(SaveRule rule);

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
};

// Writes bytes to a temporary file beside the target and commits it by the rule, so an
// interrupted write leaves the previous file intact. The name written. Throws FileError
// naming the file and the reason on any failure; no partial file is left behind.
std::filesystem::path WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                          SaveRule rule = SaveRule::Replace);

// The file name without its folder, as the status bar shows it.
std::string FileNameOnly(const std::filesystem::path& file);

// The extension that chooses a reader or writer: the characters of the file name from its
// last "." to the end, the dot included, with A-Z in lower case ("photo.JPG" gives ".jpg");
// empty when the name has no dot.
std::string LowerExtension(const std::filesystem::path& file);

} // namespace velura
