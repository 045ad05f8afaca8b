// File-system services on POSIX and the standard library.
#include "platform/files.h"

#include <tbb/blocked_range.h> // before Qt, whose emit macro they would meet
#include <tbb/parallel_for.h>

#include "platform/file_error.h"
#include "platform/memory.h"

#include <QStandardPaths>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <vector>

namespace velura {

namespace {

constexpr std::size_t ReadFailed = static_cast<std::size_t>(-1);
// Files this large are read by several threads at once: a model file of megabytes then
// arrives in a fraction of the time one thread needs to copy it.
constexpr std::size_t ParallelReadBytes = std::size_t{4} << 20;

struct FdCloser {
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::string SystemReason(int code) { return std::generic_category().message(code); }

// The reason of a failed open or stat, for a file that was to be read.
std::string OpenFailureReason(int code)
{
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case ELOOP:
        return "too many levels of symbolic links";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "is a folder";
    default:
        return SystemReason(code);
    }
}

// The reason of a failed creation or rename, for a file that was to be written.
std::string WriteFailureReason(int code)
{
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return "the folder does not exist";
    case EISDIR:
        return "is a folder";
    case EACCES:
    case EPERM:
        return "permission denied";
    case ELOOP:
        return "too many levels of symbolic links";
    default:
        return SystemReason(code);
    }
}

std::string SizeLimitText(std::size_t bytes)
{
    constexpr std::size_t MiB = std::size_t{1} << 20;
    if (bytes >= MiB * 1024 && bytes % (MiB * 1024) == 0)
        return std::to_string(bytes / (MiB * 1024)) + " GiB";
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    return DescribeBytes(bytes);
}

// Opens a regular file of at most maxBytes for reading, or gives -1 and the reason. O_NONBLOCK
// so that a FIFO in the file's place cannot hang the open; fstat then refuses anything that
// is not a regular file before a byte is read.
int OpenRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::size_t& size, std::string& reason)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = OpenFailureReason(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        reason = OpenFailureReason(errno);
    else if (S_ISDIR(st.st_mode))
        reason = "is a folder";
    else if (!S_ISREG(st.st_mode) || st.st_size < 0)
        reason = "is not a regular file";
    else if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        reason = "the file is larger than " + SizeLimitText(maxBytes);
    else {
        size = static_cast<std::size_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

// Reads [offset, offset + size) of the file into data; the count read, short only at the
// end of the file, or ReadFailed.
std::size_t ReadRange(int fd, char* data, std::size_t size, std::size_t offset)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadFailed;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// A large file is read in pieces on the worker threads, each piece a huge page of the
// block (the first and last ones parts of one), so that every piece's page faults are taken
// by its own thread as it copies, and no two threads meet in one huge page.
std::size_t ReadAt(int fd, char* data, std::size_t size)
{
    if (size < ParallelReadBytes)
        return ReadRange(fd, data, size, 0);
    constexpr std::size_t Piece = std::size_t{2} << 20;
    const std::size_t head = (Piece - reinterpret_cast<std::uintptr_t>(data) % Piece) % Piece;
    std::vector<std::size_t> starts{0};
    for (std::size_t at = head > 0 ? head : Piece; at < size; at += Piece)
        starts.push_back(at);
    starts.push_back(size);
    const std::size_t pieces = starts.size() - 1;
    std::vector<std::size_t> got(pieces, 0);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, pieces, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i)
                got[i] = ReadRange(fd, data + starts[i], starts[i + 1] - starts[i], starts[i]);
        },
        tbb::simple_partitioner());
    // Whole while every piece came in full; a short piece means the file shrank there.
    std::size_t total = 0;
    for (std::size_t i = 0; i < pieces; ++i) {
        if (got[i] == ReadFailed)
            return ReadFailed;
        total += got[i];
        if (got[i] < starts[i + 1] - starts[i])
            break;
    }
    return total;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes, std::string& reason)
{
    std::size_t size = 0;
    const int fd = OpenRegularFile(file, maxBytes, size, reason);
    if (fd < 0)
        return std::nullopt;
    const FdCloser closer{fd};
    std::string data;
    data.reserve(size);
    if (size >= ParallelReadBytes) {
        // The system clears the fresh pages on all cores, so that the one thread that sizes the
        // text only writes its zeros.
        PreferLargePages(data.data(), size);
        TouchPagesOnAllCores(data.data(), size);
    }
    data.resize(size);
    const std::size_t got = ReadAt(fd, data.data(), size);
    if (got == ReadFailed) {
        reason = "cannot be read"; // the error arose on a reading thread of its own
        return std::nullopt;
    }
    data.resize(got); // the file shrank while we read it
    return data;
}

std::optional<TFileBytes> ReadRegularFileBytes(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::size_t size = 0;
    std::string reason;
    const int fd = OpenRegularFile(file, maxBytes, size, reason);
    if (fd < 0)
        return std::nullopt;
    const FdCloser closer{fd};
    TFileBytes bytes;
    bytes.data = MakeBlockArray<char>(std::max<std::size_t>(size, 1));
    const std::size_t got = ReadAt(fd, bytes.data.get(), size);
    if (got == ReadFailed)
        return std::nullopt;
    bytes.size = got; // short when the file shrank while we read it
    return bytes;
}

// The number of a "_ddd" suffix above 0, or 0 when the name carries none.
int SuffixNumber(const std::string& name)
{
    const std::size_t n = name.size();
    if (n <= 4 || name[n - 4] != '_')
        return 0;
    int k = 0;
    for (std::size_t i = n - 3; i < n; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        k = k * 10 + (name[i] - '0');
    }
    return k;
}

std::string ThreeDigits(int k)
{
    std::string digits = std::to_string(k);
    if (digits.size() < 3)
        digits.insert(0, 3 - digits.size(), '0');
    return digits;
}

// The file a symbolic link finally points at, so that replacing the file through the link
// replaces its target and keeps the link; the name itself when it is no link, or a loop.
std::filesystem::path ResolveLinks(const std::filesystem::path& file)
{
    std::filesystem::path current = file;
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec)))
            return current;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec)
            return current;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return file;
}

enum class Take { Done, Taken };

// Gives the finished temporary file the name, unless an entry of that name exists; the test
// and the taking are one step of the file system, so two savers never get the same name.
Take TakeName(const std::filesystem::path& temporary, const std::filesystem::path& name)
{
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
        return Take::Done;
    int code = errno;
    if (code == EEXIST)
        return Take::Taken;
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // A file system without the no-replace rename: a hard link is as exclusive.
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return Take::Done;
        }
        code = errno;
        if (code == EEXIST)
            return Take::Taken;
        if (code == EPERM || code == ENOTSUP) {
            // Nor hard links: an empty file created exclusively holds the name until the
            // finished file replaces it.
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                code = errno;
                if (code == EEXIST)
                    return Take::Taken;
                throw FileError(name.string(), WriteFailureReason(code));
            }
            ::close(fd);
            if (::rename(temporary.c_str(), name.c_str()) == 0)
                return Take::Done;
            code = errno;
            ::unlink(name.c_str());
        }
    }
    throw FileError(name.string(), WriteFailureReason(code));
}

constexpr int MaxNumberedAttempts = 1'000'000;

} // namespace

std::filesystem::path LocalDataFolder()
{
    // From the environment as bytes: a name that is not UTF-8 would not survive a QString.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share";
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(QFile::encodeName(dir).toStdString());
}

void EnsureFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw FileError(folder.string(), "cannot create the folder: " + ec.message());
    if (!std::filesystem::is_directory(folder, ec))
        throw FileError(folder.string(), "is not a folder");
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::string reason;
    return ReadRegularFile(file, maxBytes, reason);
}

std::optional<TFileBytes> ReadSmallFileBytes(const std::filesystem::path& file, std::size_t maxBytes)
{
    return ReadRegularFileBytes(file, maxBytes);
}

std::string ReadFileOrThrow(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::string reason;
    std::optional<std::string> bytes = ReadRegularFile(file, maxBytes, reason);
    if (!bytes)
        throw FileError(file.string(), reason);
    return std::move(*bytes);
}

std::string ReadFailureReason(const std::filesystem::path& file, std::size_t maxBytes)
{
    std::size_t size = 0;
    std::string reason;
    const int fd = OpenRegularFile(file, maxBytes, size, reason);
    if (fd >= 0) {
        ::close(fd);
        return "cannot be read";
    }
    return reason;
}

std::filesystem::path NumberedFileName(const std::filesystem::path& base, std::string_view ext, int attempt)
{
    std::string name = base.native();
    if (attempt > 0) {
        const int k = SuffixNumber(name);
        if (k > 0)
            name.resize(name.size() - 4);
        name += '_';
        name += ThreeDigits(k + attempt);
    }
    name += ext;
    return name;
}

PendingFile::PendingFile(std::filesystem::path target) : target_(std::move(target))
{
    // A hidden name beside the target, in the same file system so that the commit is a
    // rename; the name is cut so that a long target name still leaves room for the suffix.
    thread_local std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(::getpid()));
    std::string stem = target_.filename().native();
    if (stem.size() > 200)
        stem.resize(200);
    const std::filesystem::path folder = target_.parent_path();
    for (int tries = 0; tries < 100; ++tries) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%012llx.part",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFull));
        const std::filesystem::path candidate = folder / ("." + stem + suffix);
        // 0666 less the umask: the mode any new file of the user gets.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
            return;
        }
        if (errno != EEXIST)
            throw FileError(target_.string(), WriteFailureReason(errno));
    }
    throw FileError(target_.string(), "no temporary file can be created beside it");
}

PendingFile::~PendingFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

void PendingFile::Write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(target_.string(), SystemReason(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::filesystem::path PendingFile::Commit(SaveRule rule)
{
    const std::filesystem::path replaced = rule == SaveRule::Replace ? ResolveLinks(target_) : std::filesystem::path();
    if (rule == SaveRule::Replace) {
        // The file replaced keeps its permissions.
        struct stat st {};
        if (::stat(replaced.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd_, st.st_mode & 07777);
    }
    // Only a file whose every byte reached the disk takes the name: a full disk or a failed
    // flush leaves the previous file, not a truncated one.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
        const int code = errno;
        fd_ = -1;
        throw FileError(target_.string(), SystemReason(code));
    }
    fd_ = -1;

    if (rule == SaveRule::Replace) {
        if (::rename(temporary_.c_str(), replaced.c_str()) != 0)
            throw FileError(target_.string(), WriteFailureReason(errno));
        temporary_.clear();
        return target_;
    }
    const std::string& whole = target_.native();
    const std::string ext = target_.extension().native();
    const std::filesystem::path base = whole.substr(0, whole.size() - ext.size());
    for (int attempt = 0; attempt < MaxNumberedAttempts; ++attempt) {
        std::filesystem::path name = NumberedFileName(base, ext, attempt);
        if (TakeName(temporary_, name) == Take::Done) {
            temporary_.clear();
            return name;
        }
    }
    throw FileError(target_.string(), "every numbered name is taken");
}

std::filesystem::path WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes, SaveRule rule)
{
    PendingFile pending(file);
    pending.Write(bytes);
    return pending.Commit(rule);
}

std::string FileNameOnly(const std::filesystem::path& file) { return file.filename().string(); }

std::string LowerExtension(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

} // namespace velura
