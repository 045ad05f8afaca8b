// Bounded reading and writing through a temporary file.
#include "support/temp_dir.h"
#include "support/file_bytes.h"
#include "platform/file_error.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

namespace velura {
namespace {

using testing::TempDir;

using testing::Slurp;

TEST(ReadSmallFile, RefusesWhatIsNotASmallRegularFile)
{
    TempDir dir;
    std::ofstream(dir.path() / "ok.txt", std::ios::binary) << std::string("a\0b", 3);
    std::ofstream(dir.path() / "big.txt", std::ios::binary) << std::string(101, 'x');
    std::ofstream(dir.path() / "empty.txt", std::ios::binary);
    std::filesystem::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

    EXPECT_EQ(ReadSmallFile(dir.path() / "ok.txt", 100), std::string("a\0b", 3));
    EXPECT_EQ(ReadSmallFile(dir.path() / "empty.txt", 100), std::string());
    EXPECT_EQ(ReadSmallFile(dir.path() / "big.txt", 101), std::string(101, 'x'));
    // Each of these must come back at once with nothing: no hang on the FIFO, no endless read.
    for (const std::filesystem::path& p : {dir.path() / "big.txt", dir.path() / "folder", dir.path() / "fifo",
                                           dir.path() / "missing", std::filesystem::path("/dev/zero")})
        EXPECT_FALSE(ReadSmallFile(p, 100).has_value()) << p;
}

TEST(ReadSmallFile, LargeFilesArriveWholeAndInOrder)
{
    // Past the size at which several threads read parts of the file at once.
    TempDir dir;
    std::string bytes(40u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(dir.path() / "big.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::optional<std::string> read = ReadSmallFile(dir.path() / "big.bin", bytes.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == bytes);
}

TEST(WriteFileAtomically, ReplacesOrLeavesThePreviousFileWhole)
{
    TempDir dir;
    const auto file = dir.path() / "Setup.ini";
    WriteFileAtomically(file, "first");
    EXPECT_EQ(Slurp(file), "first");
    WriteFileAtomically(file, "second, longer");
    EXPECT_EQ(Slurp(file), "second, longer");

    // A folder in the way of the target: the write fails with the file's name, and nothing
    // is left beside it.
    const auto blocked = dir.path() / "blocked";
    std::filesystem::create_directory(blocked);
    try {
        WriteFileAtomically(blocked, "x");
        FAIL() << "writing over a folder succeeded";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), blocked.string());
        EXPECT_FALSE(e.reason().empty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2); // Setup.ini and the folder, no temporary file

    EXPECT_THROW(WriteFileAtomically(dir.path() / "no" / "such" / "folder" / "f", "x"), FileError);
}

TEST(EnsureFolder, CreatesParentsOrSaysWhy)
{
    TempDir dir;
    EnsureFolder(dir.path() / "a" / "b" / "c");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));
    std::ofstream(dir.path() / "file") << "x";
    EXPECT_THROW(EnsureFolder(dir.path() / "file" / "sub"), FileError);
    EXPECT_THROW(EnsureFolder(dir.path() / "file"), FileError);
}

} // namespace
} // namespace velura
