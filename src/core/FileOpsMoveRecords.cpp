// The records that let a later start remove the hidden copy of a move across
// mounts that stopped before its final rename.
//
// A record is written (not synced) before the hidden copy is made, holds an
// exclusive lock for as long as the move runs, and goes as soon as the copy
// has its final name. Losing a record in a crash only leaves a hidden copy in
// place (nothing is lost); a record whose copy is gone is simply dropped.
// A hidden copy is removed only while its record shows the original still
// at its place, as the same object: until the final rename nothing of the
// original is removed, so that proves the original whole.

#include "FileOps.h"
#include "FileOpsInternal.h"

#include "AppPaths.h"
#include "Json.h"
#include "Log.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::FileOps {
namespace detail {
namespace {

QByteArray recordsDirectory()
{
    return QFile::encodeName(AppPaths::dataDir() + QStringLiteral("/Moves"));
}

bool writeAll(int fd, const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

std::optional<QByteArray> readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            return bytes;
        bytes.append(buffer, int(n));
        if (bytes.size() > 1 << 16)
            return std::nullopt;
    }
}

QByteArray base64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

// Birth time in nanoseconds where the file system keeps one: with the device
// and inode it tells the original from a later object reusing its inode.
std::optional<qint64> birthTime(const QByteArray &path, const struct stat &expected)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_BTIME) || sx.stx_ino != expected.st_ino)
        return std::nullopt;
    return qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

} // namespace

MoveRecord::~MoveRecord()
{
    finish();
}

MoveRecord MoveRecord::open(const QByteArray &key, const QByteArray &source, const struct stat &sourceStatus,
                            const QByteArray &temporaryPath)
{
    MoveRecord record;
    if (!source.startsWith('/') || !temporaryPath.startsWith('/') || !AppPaths::ensureDir(QFile::decodeName(recordsDirectory())))
        return record;
    const QByteArray path = recordsDirectory() + '/' + key;
    Descriptor fd(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        return record;
    record.m_name = path;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        ::unlink(path.constData());
        return MoveRecord{};
    }
    json contents = {
        {"source", base64(source).toStdString()},
        {"device", quint64(sourceStatus.st_dev)},
        {"inode", quint64(sourceStatus.st_ino)},
        {"temporary", base64(temporaryPath).toStdString()},
    };
    if (const auto birth = birthTime(source, sourceStatus))
        contents["birth"] = *birth;
    if (!writeAll(fd.get(), contents.dump())) {
        ::unlink(path.constData());
        return MoveRecord{};
    }
    record.m_fd = std::move(fd);
    return record;
}

void MoveRecord::finish()
{
    if (!m_fd.valid())
        return;
    ::unlink(m_name.constData()); // no sync: a record that comes back is dropped at the next start
    m_fd.reset();
}

} // namespace detail

std::expected<int, FileOpError> cleanInterruptedMoves()
{
    using namespace detail;
    const QString component = QStringLiteral("FileOps");
    const QByteArray directory = recordsDirectory();
    Descriptor dirFd(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dirFd.valid())
        return errno == ENOENT ? std::expected<int, FileOpError>(0) : fail(QStringLiteral("list move records"));

    std::vector<QByteArray> names;
    {
        const int listed = ::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0);
        DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
        if (!dir) {
            if (listed >= 0)
                ::close(listed);
            return fail(QStringLiteral("list move records"));
        }
        for (;;) {
            errno = 0;
            const dirent *entry = readDirectory(dir);
            if (!entry) {
                const int code = errno;
                ::closedir(dir);
                if (code != 0)
                    return fail(code, QStringLiteral("list move records"));
                break;
            }
            const QByteArray name(entry->d_name);
            if (isTemporaryName(temporaryName(name)))
                names.push_back(name);
        }
    }

    int removed = 0;
    for (const QByteArray &key : names) {
        Descriptor fd(::openat(dirFd.get(), key.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue; // a move still running (in this or another instance)
        const auto bytes = readAll(fd.get());
        const json contents = json::parse(bytes ? bytes->toStdString() : std::string(), nullptr, false);
        if (!contents.is_object() || !contents.contains("source") || !contents.contains("temporary") ||
            !contents["source"].is_string() || !contents["temporary"].is_string() ||
            !contents.value("device", json()).is_number_unsigned() || !contents.value("inode", json()).is_number_unsigned())
            continue;
        const QByteArray source = QByteArray::fromBase64(QByteArray::fromStdString(contents["source"].get<std::string>()));
        const QByteArray temporary = QByteArray::fromBase64(QByteArray::fromStdString(contents["temporary"].get<std::string>()));
        const QByteArray tempName = lastComponent(temporary);
        if (tempName != temporaryName(key) || !source.startsWith('/') || !temporary.startsWith('/'))
            continue; // not a record this program wrote

        auto dropRecord = [&] { ::unlinkat(dirFd.get(), key.constData(), 0); };
        Descriptor tempDir(::open(parentOf(temporary).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat tempStatus {};
        if (!tempDir.valid() || ::fstatat(tempDir.get(), tempName.constData(), &tempStatus, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                dropRecord(); // its copy was placed or removed
            continue;
        }
        struct stat original {};
        const json birth = contents.value("birth", json());
        const bool intact = ::lstat(source.constData(), &original) == 0 &&
                            quint64(original.st_dev) == contents["device"].get<quint64>() &&
                            quint64(original.st_ino) == contents["inode"].get<quint64>() &&
                            (!birth.is_number_integer() || birthTime(source, original) == birth.get<qint64>());
        if (!intact) {
            Log::warning(component, QStringLiteral("kept the copy of an interrupted move, its original is not in place: %1")
                                        .arg(QFile::decodeName(temporary)));
            continue;
        }
        removeCreated(tempDir.get(), tempName, tempStatus);
        if (::fstatat(tempDir.get(), tempName.constData(), &tempStatus, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
            dropRecord();
            ++removed;
        }
    }
    if (removed > 0)
        Log::info(component, QStringLiteral("removed %1 copies of interrupted moves").arg(removed));
    return removed;
}

} // namespace quimo::FileOps
