#include "StashManager.h"

#include "CanonicalPath.h"
#include "CheckedPath.h"
#include "FileAccessPolicy.h"
#include "FolderMaker.h"
#include "VaultManager.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Log.h"

#include <QFile>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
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
    case Kind::notRecorded:
        return QStringLiteral("not recorded: %1").arg(file.message);
    case Kind::file:
        return file.isRefusal() ? QStringLiteral("refused (%1)").arg(file.code) : file.message;
    }
    return {};
}

namespace StashManager {
namespace {

std::mutex directoryLock;
std::optional<QString> fixedDirectory;

// Removes the copy a move across file systems left in the stash folder while
// it kept the original: only a regular file that is not the held file itself.
void removeOwnCopy(int folder, const QByteArray &name, const struct stat &held)
{
    struct stat copy {};
    if (::fstatat(folder, name.constData(), &copy, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISREG(copy.st_mode) || (copy.st_dev == held.st_dev && copy.st_ino == held.st_ino))
        return;
    ::unlinkat(folder, name.constData(), 0);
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
    // Made through what the gate holds of the nearest folder that exists
    // (the home, or the folder it lies in), each missing one with mkdirat in
    // the one before and opened without following a link: a folder on the
    // way swapped for a link meanwhile never has the stash made elsewhere.
    const auto made = FolderMaker::makeThrough(CanonicalPath::standardize(stashDirectory()), CheckedPath::permitted, true);
    if (made)
        return {};
    FileOpError error = made.error();
    // With parents made, an existing name refuses only as something other than a folder.
    if (error.code == EEXIST)
        error = FileOpError::fromErrno(ENOTDIR, QStringLiteral("create stash folder"));
    return std::unexpected(FileAccessError::fromFileOp(error));
}

QString freeDestination(const QString &folder, const QString &filename)
{
    const FileOps::Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return freeDestination(dir.get(), folder, filename);
}

QString freeDestination(int dir, const QString &folder, const QString &filename)
{
    const auto taken = [dir](const QString &name) {
        struct stat st {};
        return ::fstatat(dir, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    const QString plain = folder + QLatin1Char('/') + filename;
    if (!taken(filename))
        return plain;
    const QString extension = VaultManager::pathExtension(filename);
    const QString stem = extension.isEmpty() ? filename : filename.left(filename.size() - extension.size() - 1);
    for (int n = 1; n <= kNumberedNames; ++n) {
        QString candidate = QStringLiteral("%1 (%2)").arg(stem).arg(n);
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
        if (!taken(candidate))
            return folder + QLatin1Char('/') + candidate;
    }
    // Every numbered name is taken: the move to the plain name fails rather
    // than replace what is there.
    return plain;
}

struct PreparedStash::State {
    QString source;
    std::optional<StashReadiness> readiness;
    std::optional<CheckedPath> from;
    FileOps::Descriptor file;
    FileOps::Descriptor stash;
    struct stat held {};
    QString filename;
    QByteArray toName;
    StashedFile planned;
    bool finished = false;

    ~State()
    {
        if (!finished && !planned.vaultFilename.isEmpty())
            VaultManager::deleteVaultFile(planned.vaultFilename);
    }

    // The open file still matches the readiness it was found with.
    std::expected<void, StashError> stillReady()
    {
        struct stat now {};
        if (::fstat(file.get(), &now) != 0)
            return std::unexpected(StashError::from(StashReadiness::Failure::unavailable));
        if (readiness && StashReadiness::of(now) != *readiness)
            return std::unexpected(StashError::from(StashReadiness::Failure::stillWriting));
        held = now;
        return {};
    }

    quint64 heldDevice() const { return FileOps::identityDevice(held.st_dev); }
};

PreparedStash::PreparedStash(std::unique_ptr<State> state) : m_state(std::move(state)) {}
PreparedStash::PreparedStash(PreparedStash &&) noexcept = default;
PreparedStash &PreparedStash::operator=(PreparedStash &&) noexcept = default;
PreparedStash::~PreparedStash() = default;

const StashedFile &PreparedStash::planned() const
{
    return m_state->planned;
}

std::expected<PreparedStash, StashError> prepareStash(const QString &source, const std::optional<StashReadiness> &readiness)
{
    // A name that lost bytes on its way here would name a sibling.
    if (!source.startsWith(QLatin1Char('/')) || !CanonicalPath::fromOutside(source))
        return std::unexpected(StashError::from(StashReadiness::Failure::unavailable));
    const QString folder = stashDirectory();
    auto state = std::make_unique<PreparedStash::State>();
    state->source = source;
    state->readiness = readiness;
    state->from = CheckedPath::permitted(source);
    const auto &from = state->from;
    if (!from || !FileAccessPolicy::permits(folder))
        return std::unexpected(StashError::from(FileAccessError::readNoPermission()));
    if (from->heldRefused())
        return std::unexpected(StashError::from(FileAccessError::readNoPermission()));

    // Opened once, through the folder the gate held: the readiness test, the
    // backup and the check after the move all concern this file, whatever
    // the path names meanwhile.
    auto opened = from->openFile(&state->held);
    if (!opened)
        return std::unexpected(StashError::from(StashReadiness::Failure::unavailable));
    state->file = std::move(*opened);
    if (auto ready = state->stillReady(); !ready)
        return std::unexpected(ready.error());
    if (auto made = ensureStashDirectory(); !made)
        return std::unexpected(StashError::from(made.error()));
    // The stash folder as the gate holds it: the free name is found, and the
    // file renamed, in that folder.
    const auto into = CheckedPath::permitted(folder);
    if (!into || into->heldRefused())
        return std::unexpected(StashError::from(FileAccessError::readNoPermission()));
    state->stash = FileOps::Descriptor(
        ::openat(into->heldFolder(), into->heldName().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!state->stash.valid() || !into->sameEntry())
        return std::unexpected(StashError::from(FileAccessError::readNoPermission()));
    // The record names the file held: the entry at the source must still be it.
    const auto identity = FileOps::captureIdentityAt(from->heldFolder(), from->heldName());
    if (!identity || identity->device != state->heldDevice() || identity->inode != quint64(state->held.st_ino))
        return std::unexpected(StashError::from(StashReadiness::Failure::stillWriting));

    const auto backup = VaultManager::backupOpenFile(state->file.get(), source);
    if (!backup)
        return std::unexpected(StashError::from(backup.error()));
    state->planned.vaultFilename = backup->vaultFilename;
    state->planned.isLargeFile = backup->isLargeFile;

    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    state->filename = source.mid(slash + 1);
    state->planned.destination = freeDestination(state->stash.get(), folder, state->filename);
    state->toName = QFile::encodeName(state->planned.destination.mid(state->planned.destination.lastIndexOf(QLatin1Char('/')) + 1));
    if (auto ready = state->stillReady(); !ready)
        return std::unexpected(ready.error());
    state->planned.fileSize = qint64(state->held.st_size);
    state->planned.identity = StashFileIdentity::of(*identity);
    if (!FileAccessPolicy::permits(state->planned.destination))
        return std::unexpected(StashError::from(FileAccessError::readNoPermission()));
    return PreparedStash(std::move(state));
}

std::expected<StashedFile, StashError> finishStash(PreparedStash prepared)
{
    PreparedStash::State &state = *prepared.m_state;
    const auto &from = state.from;
    const QString &destination = state.planned.destination;
    const QByteArray &toName = state.toName;
    const struct stat &held = state.held;
    const auto fail = [](StashError error) { return std::unexpected(std::move(error)); };

    if (auto ready = state.stillReady(); !ready)
        return fail(ready.error());
    if (auto moved = FileOps::moveNoReplaceAt(from->heldFolder(), from->heldName(), state.stash.get(), toName); !moved) {
        // Across file systems the move is a copy, then the original's
        // removal if it did not change since it was copied. A kept original
        // was still being written: the copy goes again, the original stays.
        if (moved.error().sourceKept)
            removeOwnCopy(state.stash.get(), toName, held);
        if (moved.error().sourceKept || moved.error().originalChanged)
            return fail(StashError::from(StashReadiness::Failure::stillWriting));
        FileAccessError error = FileAccessError::fromFileOp(moved.error());
        if (error.code == EEXIST)
            error.message = QStringLiteral("no free name for \"%1\" in the stash folder").arg(state.filename);
        return fail(StashError::from(error));
    }
    const quint64 heldDevice = state.heldDevice();
    const auto arrived = FileOps::captureIdentityAt(state.stash.get(), toName);
    const bool renamed = arrived && arrived->device == heldDevice && arrived->inode == quint64(held.st_ino);
    // Copied across file systems, the file arrives as another inode with the
    // held file's size and time, and the held file is no longer at the source.
    const auto atSource = FileOps::captureIdentityAt(from->heldFolder(), from->heldName());
    const bool heldStillThere = atSource && atSource->device == heldDevice && atSource->inode == quint64(held.st_ino);
    const bool copied = arrived && !renamed && !heldStillThere && arrived->isRegularFile() &&
                        arrived->size == qint64(held.st_size) &&
                        arrived->modificationTimeNs == qint64(held.st_mtim.tv_sec) * 1'000'000'000 + held.st_mtim.tv_nsec;
    if (!renamed && !copied) {
        // Another file put at the source's name meanwhile went instead of
        // the one held. On the same file system it goes back where it was;
        // a copy is never carried back across.
        if (arrived && arrived->device == heldDevice) {
            if (auto back = FileOps::renameNoReplaceAt(state.stash.get(), toName, from->heldFolder(), from->heldName()); !back)
                Log::error(QStringLiteral("StashManager"), QStringLiteral("a file replaced during stashing stays at %1: %2").arg(destination, back.error().message));
        } else {
            Log::error(QStringLiteral("StashManager"), QStringLiteral("a file replaced during stashing stays at %1").arg(destination));
        }
        return fail(StashError::from(StashReadiness::Failure::stillWriting));
    }
    state.finished = true;
    StashedFile stashed = state.planned;
    stashed.fileSize = qint64(held.st_size);
    stashed.identity = StashFileIdentity::of(*arrived);
    return stashed;
}

std::expected<StashedFile, StashError> stashFile(const QString &source, const std::optional<StashReadiness> &readiness)
{
    auto prepared = prepareStash(source, readiness);
    if (!prepared)
        return std::unexpected(prepared.error());
    return finishStash(std::move(*prepared));
}

} // namespace StashManager
} // namespace quimo
