// File-system services on Qt and the standard library.
#include "platform/files.h"

#include "platform/file_error.h"
#include "platform/memory.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>
#include <cstring>
#include <system_error>

namespace velura {

namespace {

QString ToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

constexpr std::size_t ReadFailed = static_cast<std::size_t>(-1);
// Files this large are read by several threads at once: a model file of hundreds of
// megabytes then arrives in a fraction of the time one thread needs to fault its pages in.
constexpr std::size_t ParallelReadBytes = std::size_t{32} << 20;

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

std::size_t ReadAt(int fd, char* data, std::size_t size)
{
    const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    if (size < ParallelReadBytes || threads == 1)
        return ReadRange(fd, data, size, 0);
    const std::size_t chunk = (size + threads - 1) / threads;
    std::vector<std::size_t> got(threads, 0);
    {
        std::vector<std::jthread> readers;
        for (unsigned i = 0; i < threads; ++i) {
            const std::size_t offset = std::min(size, i * chunk);
            const std::size_t length = std::min(chunk, size - offset);
            readers.emplace_back([=, &got] { got[i] = ReadRange(fd, data + offset, length, offset); });
        }
    }
    // Whole while every chunk came in full; a short chunk means the file shrank there.
    std::size_t total = 0;
    for (unsigned i = 0; i < threads; ++i) {
        if (got[i] == ReadFailed)
            return ReadFailed;
        const std::size_t length = std::min(chunk, size - std::min(size, i * chunk));
        total += got[i];
        if (got[i] < length)
            break;
    }
    return total;
}

} // namespace

std::filesystem::path LocalDataFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(dir.toStdString());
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
    // O_NONBLOCK so that a FIFO in the file's place cannot hang the open; fstat then refuses
    // anything that is not a regular file before a byte is read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0
        || static_cast<unsigned long long>(st.st_size) > maxBytes)
        return std::nullopt;

    const auto size = static_cast<std::size_t>(st.st_size);
    std::string data;
    data.reserve(size);
    if (size >= ParallelReadBytes)
        PreferLargePages(data.data(), size);
    data.resize(size);
    const std::size_t got = ReadAt(fd, data.data(), size);
    if (got == ReadFailed)
        return std::nullopt;
    data.resize(got); // the file shrank while we read it
    return data;
}

void WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes)
{
    QSaveFile out(ToQString(file));
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(file.string(), out.errorString().toStdString());
    // commit() renames the temporary file over the target even when flushing the write
    // buffer failed (full disk, file size limit), which would replace the previous file by a
    // truncated one; so flush here and give up on any error before committing.
    errno = 0;
    const qint64 written = out.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (written != static_cast<qint64>(bytes.size()) || !out.flush() || out.error() != QFileDevice::NoError) {
        const int code = errno;
        std::string reason = code != 0 ? std::generic_category().message(code) : out.errorString().toStdString();
        out.cancelWriting();
        throw FileError(file.string(), reason.empty() ? "write failed" : reason);
    }
    if (!out.commit())
        throw FileError(file.string(), out.errorString().toStdString());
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
