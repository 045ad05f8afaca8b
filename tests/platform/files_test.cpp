// Bounded reading and writing through a temporary file.
#include "support/temp_dir.h"
#include "support/file_bytes.h"
#include "platform/file_error.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace velura {
namespace {

using testing::TempDir;

using testing::Slurp;

// The bytes of a block read, as a string to compare.
std::optional<std::string> BytesOf(const std::optional<TFileBytes>& block)
{
    if (!block)
        return std::nullopt;
    return std::string(block->data.get(), block->size);
}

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
    EXPECT_EQ(BytesOf(ReadSmallFileBytes(dir.path() / "ok.txt", 100)), std::string("a\0b", 3));
    EXPECT_EQ(BytesOf(ReadSmallFileBytes(dir.path() / "empty.txt", 100)), std::string());
    // Each of these must come back at once with nothing: no hang on the FIFO, no endless read.
    for (const std::filesystem::path& p : {dir.path() / "big.txt", dir.path() / "folder", dir.path() / "fifo",
                                           dir.path() / "missing", std::filesystem::path("/dev/zero")}) {
        EXPECT_FALSE(ReadSmallFile(p, 100).has_value()) << p;
        EXPECT_FALSE(ReadSmallFileBytes(p, 100).has_value()) << p;
    }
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
    const std::optional<std::string> block = BytesOf(ReadSmallFileBytes(dir.path() / "big.bin", bytes.size()));
    ASSERT_TRUE(block.has_value());
    EXPECT_TRUE(*block == bytes);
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

// Each way a file can fail to be a readable regular file has its own words, the file named
// byte for byte.
TEST(ReadFileOrThrow, SaysWhatTheNameIsInstead)
{
    TempDir dir;
    const auto d = dir.path();
    std::ofstream(d / "big.txt") << std::string(101, 'x');
    std::filesystem::create_directory(d / "folder");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("loop_b", d / "loop_a");
    std::filesystem::create_symlink("loop_a", d / "loop_b");
    std::filesystem::create_symlink("nowhere", d / "dangling");
    struct Case {
        std::filesystem::path file;
        std::string reason;
    };
    const Case cases[] = {
        {d / "missing", "no such file"},
        {d / "missing" / "below", "no such file"},
        {d / "big.txt" / "below", "no such file"},
        {d / "dangling", "no such file"},
        {d / "folder", "is a folder"},
        {d / "fifo", "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {d / "loop_a", "too many levels of symbolic links"},
        {d / "big.txt", "the file is larger than 100 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(ReadFailureReason(c.file, 100), c.reason);
        try {
            ReadFileOrThrow(c.file, 100);
            ADD_FAILURE() << "read";
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), c.file.string());
            EXPECT_EQ(e.reason(), c.reason);
        }
    }
    EXPECT_EQ(ReadFailureReason(d / "big.txt", std::size_t{1} << 30), "cannot be read");
    EXPECT_EQ(ReadFileOrThrow(d / "big.txt", 101), std::string(101, 'x'));
}

// A name that is not UTF-8 is written, read and reported as the very bytes given.
TEST(WriteFileAtomically, NamesThatAreNotUtf8StayByteForByte)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / std::string("o\xfe\xff.png");
    EXPECT_EQ(WriteFileAtomically(file, "data", SaveRule::KeepExisting), file);
    EXPECT_EQ(ReadFileOrThrow(file, 100), "data");
    const std::filesystem::path second = WriteFileAtomically(file, "more", SaveRule::KeepExisting);
    EXPECT_EQ(second.native(), dir.path().native() + "/o\xfe\xff_001.png");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().native());
    EXPECT_EQ(names, (std::set<std::string>{"o\xfe\xff.png", "o\xfe\xff_001.png"}));
    try {
        ReadFileOrThrow(dir.path() / std::string("in\xff.png"), 100);
        ADD_FAILURE() << "read";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), dir.path().native() + "/in\xff.png");
        EXPECT_EQ(e.what(), dir.path().native() + "/in\xff.png: no such file");
    }
}

TEST(NumberedFileName, CountsFromTheNameOrItsOwnNumber)
{
    struct Case {
        const char* base;
        const char* ext;
        int attempt;
        const char* name;
    };
    const Case cases[] = {
        {"tex", ".png", 0, "tex.png"},      {"tex", ".png", 1, "tex_001.png"},   {"tex", ".png", 12, "tex_012.png"},
        {"tex", ".png", 1000, "tex_1000.png"}, {"tex_001", ".png", 0, "tex_001.png"}, {"tex_001", ".png", 1, "tex_002.png"},
        {"tex_000", ".png", 1, "tex_000_001.png"}, {"a/b_7", "", 2, "a/b_7_002"},   {"v1.2", ".tga", 1, "v1.2_001.tga"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberedFileName(c.base, c.ext, c.attempt).string(), c.name) << c.base << " " << c.attempt;
}

// Threads saving to one name at the same moment: every one commits a whole file of its own
// under a different name, and no temporary file is left.
TEST(WriteFileAtomically, SimultaneousSavesToOneNameEachGetTheirOwnFile)
{
    TempDir dir;
    const auto file = dir.path() / "out.png";
    constexpr int Threads = 16;
    std::vector<std::filesystem::path> written(Threads);
    std::atomic<int> ready{0};
    {
        std::vector<std::jthread> savers;
        for (int i = 0; i < Threads; ++i)
            savers.emplace_back([&, i] {
                const std::string bytes(1000 + i, static_cast<char>('a' + i));
                ready.fetch_add(1);
                while (ready.load() < Threads) {
                }
                written[static_cast<std::size_t>(i)] = WriteFileAtomically(file, bytes, SaveRule::KeepExisting);
            });
    }
    std::set<std::filesystem::path> names(written.begin(), written.end());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(Threads));
    EXPECT_EQ(names.count(file), 1u);
    EXPECT_EQ(names.count(dir.path() / "out_016.png"), 0u);
    for (int i = 0; i < Threads; ++i)
        EXPECT_EQ(Slurp(written[static_cast<std::size_t>(i)]), std::string(1000 + i, static_cast<char>('a' + i)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), Threads);
}

// Replacing keeps what the user set up: a symbolic link stays a link to the replaced file,
// and the file keeps its permissions. A new file gets the usual mode, and an abandoned one
// leaves nothing behind.
TEST(PendingFile, ReplaceKeepsLinkAndModeAndAnAbandonedFileLeavesNothing)
{
    TempDir dir;
    const auto target = dir.path() / "target.ini";
    WriteFileAtomically(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::filesystem::create_symlink("target.ini", dir.path() / "link.ini");
    EXPECT_EQ(WriteFileAtomically(dir.path() / "link.ini", "new"), dir.path() / "link.ini");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.ini"));
    EXPECT_EQ(Slurp(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const mode_t mask = ::umask(022);
    WriteFileAtomically(dir.path() / "fresh", "x", SaveRule::KeepExisting);
    ::umask(mask);
    ASSERT_EQ(::stat((dir.path() / "fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    {
        PendingFile abandoned(dir.path() / "never.png");
        abandoned.Write("half");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "never.png"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3); // target, link, fresh

    // A dangling link is a taken name: a numbered file is written, the link stays.
    std::filesystem::create_symlink("nowhere", dir.path() / "dangling.png");
    EXPECT_EQ(WriteFileAtomically(dir.path() / "dangling.png", "x", SaveRule::KeepExisting),
              dir.path() / "dangling_001.png");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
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
