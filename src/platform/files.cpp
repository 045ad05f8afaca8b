// File-system services on Qt and the standard library.
#include "platform/files.h"

#include "platform/file_error.h"

#include <QSaveFile>
#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace velura {

namespace {
QString ToQString(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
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

    std::string data;
    data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break; // the file shrank while we read it
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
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

} // namespace velura
