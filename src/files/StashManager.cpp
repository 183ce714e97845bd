#include "StashManager.h"

#include "FileAccessPolicy.h"
#include "VaultManager.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"

#include <QFile>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>

namespace quimo {

StashError StashError::from(StashReadiness::Failure failure)
{
    switch (failure) {
    case StashReadiness::Failure::unavailable:
        return {Kind::unavailable, {}};
    case StashReadiness::Failure::stillWriting:
        return {Kind::stillWriting, {}};
    case StashReadiness::Failure::cancelled:
        return {Kind::cancelled, {}};
    }
    return {Kind::unavailable, {}};
}

QString StashError::description() const
{
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("unavailable");
    case Kind::stillWriting:
        return QStringLiteral("stillWriting");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::file:
        return file.isRefusal() ? QStringLiteral("refused (%1)").arg(file.code) : file.message;
    }
    return {};
}

namespace StashManager {
namespace {

std::mutex directoryLock;
std::optional<QString> fixedDirectory;

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

FileAccessError systemError(const QString &what)
{
    return FileAccessError::fromFileOp(FileOpError::fromErrno(errno, what));
}

} // namespace

QString stashDirectory()
{
    std::lock_guard lock(directoryLock);
    if (!fixedDirectory)
        fixedDirectory = AppPaths::home() + QStringLiteral("/Stash");
    return *fixedDirectory;
}

void setStashDirectoryForTesting(const std::optional<QString> &path)
{
    std::lock_guard lock(directoryLock);
    fixedDirectory = path;
}

std::expected<void, FileAccessError> ensureStashDirectory()
{
    QString built;
    for (const QStringView part : QStringView(stashDirectory()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/');
        built += part;
        const QByteArray bytes = QFile::encodeName(built);
        if (::mkdir(bytes.constData(), 0777) == 0)
            continue;
        if (errno != EEXIST)
            return std::unexpected(systemError(QStringLiteral("create stash folder")));
        struct stat st {};
        if (::stat(bytes.constData(), &st) != 0)
            return std::unexpected(systemError(QStringLiteral("create stash folder")));
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return std::unexpected(systemError(QStringLiteral("create stash folder")));
        }
    }
    return {};
}

QString freeDestination(const QString &folder, const QString &filename)
{
    const QString plain = folder + QLatin1Char('/') + filename;
    if (!exists(plain))
        return plain;
    const QString extension = VaultManager::pathExtension(filename);
    const QString stem = extension.isEmpty() ? filename : filename.left(filename.size() - extension.size() - 1);
    for (int n = 1; n <= kNumberedNames; ++n) {
        QString candidate = QStringLiteral("%1 (%2)").arg(stem).arg(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        candidate = folder + QLatin1Char('/') + candidate;
        if (!exists(candidate))
            return candidate;
    }
    // Every numbered name is taken: the move to the plain name fails rather
    // than replace what is there.
    return plain;
}

std::expected<StashedFile, StashError> stashFile(const QString &source, const std::optional<StashReadiness> &readiness)
{
    const QString folder = stashDirectory();
    if (!FileAccessPolicy::permits(source) || !FileAccessPolicy::permits(folder))
        return std::unexpected(StashError::from(FileAccessError::readNoPermission()));

    const auto stillReady = [&]() -> std::expected<void, StashError> {
        if (!readiness)
            return {};
        const auto sample = StashReadiness::read(source);
        if (!sample)
            return std::unexpected(StashError::from(sample.error()));
        if (*sample != *readiness)
            return std::unexpected(StashError::from(StashReadiness::Failure::stillWriting));
        return {};
    };
    if (auto ready = stillReady(); !ready)
        return std::unexpected(ready.error());
    if (auto made = ensureStashDirectory(); !made)
        return std::unexpected(StashError::from(made.error()));

    const auto backup = VaultManager::backupFile(source);
    if (!backup)
        return std::unexpected(StashError::from(backup.error()));
    const auto undo = [&](StashError error) {
        VaultManager::deleteVaultFile(backup->vaultFilename);
        return std::unexpected(std::move(error));
    };

    struct stat st {};
    const qint64 size = ::lstat(QFile::encodeName(source).constData(), &st) == 0 ? qint64(st.st_size) : 0;

    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString filename = source.mid(slash + 1);
    const QString destination = freeDestination(folder, filename);

    if (auto ready = stillReady(); !ready)
        return undo(ready.error());
    if (auto moved = FileAccessPolicy::moveItem(source, destination); !moved) {
        FileAccessError error = moved.error();
        if (error.code == EEXIST)
            error.message = QStringLiteral("no free name for \"%1\" in the stash folder").arg(filename);
        return undo(StashError::from(error));
    }
    const auto identity = FileOps::captureIdentity(destination);
    if (!identity)
        return std::unexpected(StashError::from(FileAccessError::fromFileOp(identity.error())));
    return StashedFile{destination, backup->vaultFilename, backup->isLargeFile, size, StashFileIdentity::of(*identity)};
}

} // namespace StashManager
} // namespace quimo
